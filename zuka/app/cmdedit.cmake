# The repeat count and the status-bar command line, idle work and the status indicators, the status
# bar's caret and font, and the word picker.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/cmd_line.cpp
    ${CMAKE_CURRENT_LIST_DIR}/idle.cpp
    ${CMAKE_CURRENT_LIST_DIR}/word_select_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/word_select_dialog_template.cpp)

zuka_add_test(zuka_app_cmdedit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cmdedit_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
