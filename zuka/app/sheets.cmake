# The application property sheet with its nine pages, the copy tables between the settings and the
# sheets' pages, the options-sheet command, and the colour buttons and colour dialogs.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/app_sheet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_sheet_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_sheet_editing.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_sheet_search.cpp
    ${CMAKE_CURRENT_LIST_DIR}/app_sheet_command.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sheet_tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/color_buttons.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_startup_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_file_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_file2_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_edit_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_vi_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_format_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_find_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_cursor_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/app_page_other_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/color_palette_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/web_color_template.cpp)

# The copy tables without windows, and every page, the colour dialogs and the command in the real
# application; a second copy of this program is the other instance of the broadcast.
zuka_add_test(zuka_app_sheets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sheets_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
