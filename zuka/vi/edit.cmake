# The editing commands of vi: registers, put, join, case, marks and their dialogs.
target_sources(zuka_vi PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/registers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/put.cpp
    ${CMAKE_CURRENT_LIST_DIR}/marks.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mark_jump_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/yank_buffer_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/mark_jump_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/yank_buffer_dialog_template.cpp)

zuka_add_test(zuka_vi_edit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/edit_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
