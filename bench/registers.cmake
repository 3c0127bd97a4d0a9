# The settings a big yank leaves behind: the hive's size and the next start against a fresh
# configuration's; included by bench/CMakeLists.txt.
if(TARGET zuka AND TARGET zuka_app)
    add_executable(zuka_registers_bench ${CMAKE_CURRENT_LIST_DIR}/registers_bench.cpp)
    target_link_libraries(zuka_registers_bench PRIVATE zuka_app zuka_bench_util)
    target_compile_definitions(zuka_registers_bench PRIVATE ZUKA_PROGRAM="$<TARGET_FILE:zuka>"
        ZUKA_SAMPLE="${PROJECT_SOURCE_DIR}/zuka/res/sample.txt")
    add_dependencies(zuka_registers_bench zuka)
endif()
