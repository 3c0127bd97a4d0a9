# The ex commands of substitute and global, of files and windows, and the file-name macros; the ex
# help text goes beside the program (and beside the test that reads it).
target_sources(zuka_vi PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ex_subst.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ex_files.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ex_macros.cpp)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vihelp.txt ${PROJECT_BINARY_DIR}/zuka/vihelp.txt COPYONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vihelp.txt ${CMAKE_CURRENT_BINARY_DIR}/vihelp.txt COPYONLY)
zuka_add_test(zuka_vi_exfiles_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/exfiles_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
