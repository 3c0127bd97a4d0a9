# The outline analysis against GNU grep counting the same headings; included by bench/CMakeLists.txt.
if(TARGET zuka_outline)
    add_executable(zuka_outline_bench ${CMAKE_CURRENT_LIST_DIR}/outline_bench.cpp)
    target_link_libraries(zuka_outline_bench PRIVATE zuka_outline zuka_bench_util)
endif()
