# The reserved-word editor and its command, the type manager, the settings-save and new-set dialogs and
# the font list of the settings dialogs.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/resword_edit_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_manager_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_save_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/font_list.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/resword_edit_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/type_manager_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/settings_save_dialog_template.cpp)

zuka_add_test(zuka_app_sheetdlgs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/sheetdlgs_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
if(TARGET zuka_app_sheetdlgs_test)
    target_compile_definitions(zuka_app_sheetdlgs_test PRIVATE SHEETDLGS_SHOT_DIR="${CMAKE_BINARY_DIR}/screenshots")
endif()
