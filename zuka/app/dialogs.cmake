# The open and save dialogs, the document information dialog and the commands they serve.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/file_dialogs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/zk_file_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/doc_info_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/zk_file_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/doc_info_dialog_template.cpp)

zuka_add_test(zuka_app_dialogs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dialogs_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
