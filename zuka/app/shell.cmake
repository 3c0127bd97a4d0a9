# Shell commands and filters, their wait dialog, the external-command dialog and the profiler.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/shell_command.cpp
    ${CMAKE_CURRENT_LIST_DIR}/external_command_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profiler.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/external_command_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/shell_wait_dialog_template.cpp)

zuka_add_test(zuka_app_shell_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/shell_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
# The profiler is free of the window system: its test links platform/base alone and also runs under
# ThreadSanitizer.
zuka_add_test(zuka_app_profiler_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/profiler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/profiler.cpp LIBS platform_base THREADS)
