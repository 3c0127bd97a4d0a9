# A second copy handing its file to the running primary, until that file's first paint there, against
# a fresh start of the program with the file; included by bench/CMakeLists.txt.
if(TARGET zuka)
    add_executable(zuka_handover_bench ${CMAKE_CURRENT_LIST_DIR}/handover_bench.cpp)
    target_link_libraries(zuka_handover_bench PRIVATE zuka_bench_util platform_base)
    target_compile_definitions(zuka_handover_bench PRIVATE ZUKA_PROGRAM="$<TARGET_FILE:zuka>"
        ZUKA_SAMPLE="${PROJECT_SOURCE_DIR}/zuka/res/sample.txt")
    add_dependencies(zuka_handover_bench zuka)
endif()
