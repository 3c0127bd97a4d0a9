# The Output window: shown, made and appended to from every thread, and the texts of a grep run.
target_sources(zuka_search PRIVATE ${CMAKE_CURRENT_LIST_DIR}/output.cpp ${CMAKE_CURRENT_LIST_DIR}/output_grep.cpp)

# Worker threads append while the user-interface thread runs: also built and run under ThreadSanitizer.
zuka_add_test(zuka_search_output_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/output_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness THREADS)
if(TARGET zuka_search_output_test AND ZUKA_SANITIZE STREQUAL "thread")
    set_property(TEST zuka_search_output_test APPEND PROPERTY ENVIRONMENT
        "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_CURRENT_LIST_DIR}/tests/tsan_qt.supp")
endif()
