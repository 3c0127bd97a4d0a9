# Printing a 1,000-page text to PDF against paps and enscript; included by bench/CMakeLists.txt.
if(TARGET zuka_view)
    add_executable(zuka_print_bench ${CMAKE_CURRENT_LIST_DIR}/print_bench.cpp)
    target_link_libraries(zuka_print_bench PRIVATE zuka_view_bench_util)
endif()
