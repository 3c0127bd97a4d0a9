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
    ${CMAKE_CURRENT_LIST_DIR}/type_sheet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_sheet_pages.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_sheet_color.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_sheet_command.cpp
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
    ${PROJECT_SOURCE_DIR}/zuka/res/web_color_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_view_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_input_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_sentence_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_layout_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_color_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_color2_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_outline_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_print_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_page_other_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/print_macro_menu.cpp)

# The copy tables without windows, and every page, the colour dialogs and the command in the real
# application; a second copy of this program is the other instance of the broadcast. The per-type
# sheet's tests come first (their suite shares the application the other file's suite stops) and inject
# a registry failure through the hive's own database.
find_package(SQLite3 REQUIRED)
zuka_add_test(zuka_app_sheets_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/typesheet_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sheets_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness SQLite::SQLite3)
