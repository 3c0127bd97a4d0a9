# The grep engine over a generated 1 GiB tree against GNU grep and ripgrep; included by
# bench/CMakeLists.txt.
if(TARGET zuka_search)
    add_executable(zuka_grep_bench ${CMAKE_CURRENT_LIST_DIR}/grep_bench.cpp)
    target_link_libraries(zuka_grep_bench PRIVATE zuka_search zuka_app zuka_bench_util)
endif()
# The ex command "grep" into the Output window of the real application against GNU grep to a file.
if(TARGET zuka_app AND TARGET zuka_search)
    add_executable(zuka_grep_output_bench ${CMAKE_CURRENT_LIST_DIR}/grep_output_bench.cpp)
    target_link_libraries(zuka_grep_output_bench PRIVATE zuka_app zuka_bench_util)
endif()
