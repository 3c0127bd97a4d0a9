# Sorting and reversing the corpus' first million lines in the view against sort and tac; included by
# bench/CMakeLists.txt.
if(TARGET zuka_view)
    add_executable(zuka_sort_bench ${CMAKE_CURRENT_LIST_DIR}/sort_bench.cpp)
    target_link_libraries(zuka_sort_bench PRIVATE zuka_view_bench_util)
endif()
