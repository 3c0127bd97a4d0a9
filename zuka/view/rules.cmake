# Ruled-line drawing: the pen of the cursor keys, ruled rows and columns, the style commands and the
# dialog of the user string with its template.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ruled_lines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/rule_string_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/rule_string_dialog_template.cpp)

zuka_add_test(zuka_view_rules_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/rules_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
