# File association, the About dialog, the tips, the browser's local file and the favourite and recent
# lists; tips.htm goes beside the program.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/file_assoc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/about_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tips_dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/browser_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/favourites.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/file_assoc_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/about_dialog_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/tips_dialog_template.cpp)

# The tips file is data that ships beside the program.
configure_file(${PROJECT_SOURCE_DIR}/zuka/res/tips.htm ${CMAKE_BINARY_DIR}/zuka/tips.htm COPYONLY)

zuka_add_test(zuka_app_assoc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/assoc_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
if(TARGET zuka_app_assoc_test)
    target_compile_definitions(zuka_app_assoc_test PRIVATE ZUKA_BUILD_DIR="${CMAKE_BINARY_DIR}")
endif()
