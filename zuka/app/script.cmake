# The script runner and the script registration dialog.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/script_run.cpp ${CMAKE_CURRENT_LIST_DIR}/script_register_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/script_register_dialog_template.cpp)
target_link_libraries(zuka_app PUBLIC zkscript)
zuka_add_test(zuka_app_script_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/script_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
