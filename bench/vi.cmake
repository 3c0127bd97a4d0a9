# 100,000 vi keys of motions and small edits replayed over the corpus by the real view and by Vim;
# included by bench/CMakeLists.txt.
if(TARGET zuka_app AND TARGET zuka_vi)
    add_executable(zuka_vi_bench ${CMAKE_CURRENT_LIST_DIR}/vi_bench.cpp)
    target_link_libraries(zuka_vi_bench PRIVATE zuka_app zuka_vi zuka_bench_util)
endif()
