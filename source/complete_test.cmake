# The complete test and the comparison chart. Their plain parts have no window, so they are
# tested on their own. Included by this directory's CMakeLists.txt after frontui.

# A distributor puts their own collector of results here.
set(KORVANIS_REPORT_CONTACT "results@korvanis.invalid"
    CACHE STRING "Address at the end of line 7 of result.txt, to which users send their report")
set(KORVANIS_REPORT_SIGNATURE "The KorVanis project, collector of results"
    CACHE STRING "Signature, line 11 of result.txt")

add_library(frontreport STATIC
  complete_report.cpp
  graph_chart.cpp
)
# The chart's geometry uses the kit's value types (BRect, BPoint, rgb_color), which are headers only.
target_include_directories(frontreport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/kit/include)
target_link_libraries(frontreport PUBLIC frontcore)
korvanis_c_literal(KORVANIS_REPORT_CONTACT)
korvanis_c_literal(KORVANIS_REPORT_SIGNATURE)
configure_file(report_texts.h.in ${CMAKE_CURRENT_BINARY_DIR}/report_texts.h @ONLY)
target_include_directories(frontreport PRIVATE ${CMAKE_CURRENT_BINARY_DIR})

target_link_libraries(frontui PUBLIC frontreport)
