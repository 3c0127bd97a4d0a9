# The application object and its start-up, the main frame with its bars and menus, and the status bar.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/app.cpp
    ${CMAKE_CURRENT_LIST_DIR}/main_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/status_bar.cpp)

# The real application started offscreen with a Shift-JIS file, and the built program run as a process
# (the program's folder makes the test depend on it). Screenshots go to the build folder, for a person
# to look at.
zuka_add_test(zuka_app_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/app_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
if(TARGET zuka_app_test)
    target_compile_definitions(zuka_app_test PRIVATE ZUKA_SAMPLE_TEXT="${PROJECT_SOURCE_DIR}/zuka/res/sample.txt"
        ZUKA_PROGRAM="${CMAKE_BINARY_DIR}/zuka/zuka")
endif()
