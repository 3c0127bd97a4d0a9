# The guard around each step of the message loop, the crash file, and the backup of all documents.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/crash_guard.cpp)

# The crash file is judged in a helper process: the test program runs one of its own tests again, in
# which the real application takes a processor fault inside a handler.
zuka_add_test(zuka_app_crash_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/crash_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
