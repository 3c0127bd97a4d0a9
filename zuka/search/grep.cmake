# grep: the engine, the dialog with its folder and drive lists, the run with its progress dialog and
# worker, and the ex command.
target_sources(zuka_search PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/grep_engine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grep_run.cpp
    ${CMAKE_CURRENT_LIST_DIR}/grep_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/folder_list.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/grep_dialog_templates.cpp)

# The worker runs while the user-interface thread serves it: also built and run under ThreadSanitizer.
zuka_add_test(zuka_search_grep_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/grep_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness THREADS)
if(TARGET zuka_search_grep_test AND ZUKA_SANITIZE STREQUAL "thread")
    set_property(TEST zuka_search_grep_test APPEND PROPERTY ENVIRONMENT
        "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/tests/tsan_qt.supp")
endif()
