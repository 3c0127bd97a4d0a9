# The clipboard history, the window list, the IDE bridge, the frame's own commands, its closing and
# the notification area.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/clipboard_history.cpp
    ${CMAKE_CURRENT_LIST_DIR}/window_list_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ide_bridge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame_commands.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/clipboard_history_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/window_list_dialog_template.cpp)

zuka_add_test(zuka_app_framecmds_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/framecmds_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
