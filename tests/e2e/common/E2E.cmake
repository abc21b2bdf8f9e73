# End-to-end tests: bash scripts that source x11.sh and drive real programs on their own Xvfb.
#
#   include(${CMAKE_CURRENT_SOURCE_DIR}/../common/E2E.cmake)
#   korvanis_e2e_test(NAME kit_e2e_buttons SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/buttons.sh
#                     ENVIRONMENT "KIT_DEMO=$<TARGET_FILE:kit_demo>" [TIMEOUT 120])
#
# Each test gets the label e2e and this environment: E2E_COMMON (the folder of x11.sh), E2E_ARTEFACTS
# (${CMAKE_BINARY_DIR}/e2e-artefacts/NAME, emptied when the test starts), E2E_CLOSE_TOOL (the
# WM_DELETE_WINDOW sender), E2E_BUILD_DIR and KORVANIS_APP_DIR, plus the ENVIRONMENT given.
include_guard(GLOBAL)

set(KORVANIS_E2E_COMMON_DIR ${CMAKE_CURRENT_LIST_DIR})

find_package(PkgConfig REQUIRED)
pkg_check_modules(KORVANIS_E2E_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(korvanis_e2e_close ${KORVANIS_E2E_COMMON_DIR}/close_window.cpp)
target_link_libraries(korvanis_e2e_close PRIVATE PkgConfig::KORVANIS_E2E_XCB)

function(korvanis_e2e_test)
  cmake_parse_arguments(PARSE_ARGV 0 E2E "" "NAME;SCRIPT;TIMEOUT" "ENVIRONMENT")
  if(NOT E2E_NAME OR NOT E2E_SCRIPT)
    message(FATAL_ERROR "korvanis_e2e_test needs NAME and SCRIPT")
  endif()
  if(NOT E2E_TIMEOUT)
    set(E2E_TIMEOUT 120)
  endif()
  add_test(NAME ${E2E_NAME} COMMAND bash ${E2E_SCRIPT})
  set_tests_properties(${E2E_NAME} PROPERTIES
    LABELS e2e
    TIMEOUT ${E2E_TIMEOUT}
    ENVIRONMENT "E2E_COMMON=${CMAKE_CURRENT_FUNCTION_LIST_DIR};E2E_ARTEFACTS=${CMAKE_BINARY_DIR}/e2e-artefacts/${E2E_NAME};E2E_CLOSE_TOOL=$<TARGET_FILE:korvanis_e2e_close>;E2E_BUILD_DIR=${CMAKE_BINARY_DIR};KORVANIS_APP_DIR=${KORVANIS_APP_DIR};${E2E_ENVIRONMENT}")
endfunction()
