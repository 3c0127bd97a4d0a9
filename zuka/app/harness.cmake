# The harness of the end-to-end tests of the application (every test program of the shell and the
# later areas that drives the real application links it). Screenshots go to the build folder.
add_library(zuka_app_harness STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/tests/app_harness.cpp)
target_link_libraries(zuka_app_harness PUBLIC zuka_app GTest::gtest)
if(ZUKA_SANITIZE)
    target_compile_options(zuka_app_harness PRIVATE -O0)
endif()
target_compile_definitions(zuka_app_harness PRIVATE ZUKA_APP_SHOT_DIR="${CMAKE_BINARY_DIR}"
    ZUKA_PROGRAM="${CMAKE_BINARY_DIR}/zuka/zuka")
