# The complete test and the comparison chart. Their plain parts have no window, so they are
# tested on their own. Included by this directory's CMakeLists.txt after frontui.
add_library(frontreport STATIC
  complete_report.cpp
  graph_chart.cpp
)
# The chart's geometry uses the kit's value types (BRect, BPoint, rgb_color), which are headers only.
target_include_directories(frontreport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/kit/include)
target_link_libraries(frontreport PUBLIC frontcore)

target_link_libraries(frontui PUBLIC frontreport)
