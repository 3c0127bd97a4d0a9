# The find, fuzzy-detail and replace dialogs of the search commands.
target_sources(zuka_search PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/fuzzy_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/find_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/replace_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/find_dialog_templates.cpp)
zuka_add_test(zuka_search_dialogs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dialogs_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
