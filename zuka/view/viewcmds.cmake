# Number statistics, the character-code dump and control-code dialogs, and further view commands with
# the fallback context menu.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/number_stats.cpp
    ${CMAKE_CURRENT_LIST_DIR}/code_dump_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/control_code_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/view_commands_more.cpp
    ${CMAKE_CURRENT_LIST_DIR}/join_command.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/code_dump_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/control_code_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/view_context_menu.cpp)
# The join calls vi's CZukaView::JoinLines: the file stays an archive member of its own, which only
# programs with vi take in, and out of the unity batches.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/join_command.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

zuka_add_test(zuka_view_viewcmds_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/viewcmds_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
