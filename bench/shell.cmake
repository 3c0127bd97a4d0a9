# ":%!sort" on the large corpus in the real application against `LC_ALL=C sort` of its UTF-8 form,
# and the same command into the Output window; included by bench/CMakeLists.txt.
if(TARGET zuka_app AND TARGET zuka_vi AND TARGET zuka_search)
    find_package(GTest REQUIRED)
    add_executable(zuka_shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp
        ${PROJECT_SOURCE_DIR}/zuka/app/tests/app_harness.cpp)
    target_link_libraries(zuka_shell_bench PRIVATE zuka_app zuka_vi zuka_search zuka_outline zuka_bench_util
        GTest::gtest)
    target_compile_definitions(zuka_shell_bench PRIVATE ZUKA_APP_SHOT_DIR="${CMAKE_BINARY_DIR}"
        ZUKA_PROGRAM="${CMAKE_BINARY_DIR}/zuka/zuka")
endif()
