# Opening files with code detection against Vim; included by bench/CMakeLists.txt.
if(TARGET zuka_document)
    add_executable(zuka_open_bench ${CMAKE_CURRENT_LIST_DIR}/open_bench.cpp)
    target_link_libraries(zuka_open_bench PRIVATE zuka_document zuka_bench_util)
endif()
