# The main frame's window messages.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frame_messages.cpp)
zuka_add_test(zuka_app_messages_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/messages_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
