# Laying out a loaded document in rows against fold; included by bench/CMakeLists.txt.
if(TARGET zuka_view)
    add_executable(zuka_layout_bench ${CMAKE_CURRENT_LIST_DIR}/layout_bench.cpp)
    target_link_libraries(zuka_layout_bench PRIVATE zuka_view zuka_bench_util)
endif()
