# Line sorting, reversing and the block sort with its dialog and template.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/sort.cpp
    ${CMAKE_CURRENT_LIST_DIR}/block_sort_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/block_sort_dialog_template.cpp)

zuka_add_test(zuka_view_sort_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sort_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
