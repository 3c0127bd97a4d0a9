# The search engine against GNU grep; included by bench/CMakeLists.txt.
if(TARGET zkfind)
    add_executable(zuka_find_bench ${CMAKE_CURRENT_LIST_DIR}/find_bench.cpp)
    target_link_libraries(zuka_find_bench PRIVATE zkfind zuka_bench_util)
endif()
