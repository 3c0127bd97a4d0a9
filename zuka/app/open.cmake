# Opening documents, the recent files, the document iteration, the delete-list dialog and the folder
# picker.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/open_docs.cpp
    ${CMAKE_CURRENT_LIST_DIR}/doc_iter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/recent_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/delete_list_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/browse_folder.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/delete_list_dialog_template.cpp)

# The real application started with files: opening, reopening, the recent-file menu, the lookups,
# save-all and exit with a save that fails, and the dialogs driven through their control numbers.
zuka_add_test(zuka_app_open_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/open_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
if(TARGET zuka_app_open_test)
    # The help pages it opens are the build's own.
    target_compile_definitions(zuka_app_open_test PRIVATE ZUKA_BUILD_DIR="${CMAKE_BINARY_DIR}")
    add_dependencies(zuka_app_open_test zuka_help)
endif()
