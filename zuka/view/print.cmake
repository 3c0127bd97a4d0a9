# Printing of the view on the print protocol: page geometry, page table, sheets, ruled lines as strokes.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/print.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preview_view.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/preview_bar_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/preview_accel_table.cpp)

zuka_add_test(zuka_view_print_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/print_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
if(TARGET zuka_view_print_test)
    target_compile_definitions(zuka_view_print_test PRIVATE ZUKA_PRINT_SHOT_DIR="${CMAKE_BINARY_DIR}")
endif()
