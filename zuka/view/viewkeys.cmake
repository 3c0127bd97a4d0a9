# The view's look at keys before the frame's key table, and the keyboard split of its splitter.
target_sources(zuka_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/view_keys.cpp)

zuka_add_test(zuka_view_viewkeys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/viewkeys_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
