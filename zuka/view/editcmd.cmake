# The clipboard and the editing commands: copy, cut and paste with their text forms, the editing
# commands, the insert commands and the editing keys and toggles, with the line-string dialog.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/edit_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/insert_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/view_toggles.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/line_string_dialog_template.cpp)

zuka_add_test(zuka_view_editcmd_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/editcmd_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
