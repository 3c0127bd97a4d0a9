# Moves, copies and joins of many lines under :g, whole-text joins and a motion with a huge count, by
# the real view against Vim in its silent mode; included by bench/CMakeLists.txt.
if(TARGET zuka_app AND TARGET zuka_vi)
    add_executable(zuka_lines_bench ${CMAKE_CURRENT_LIST_DIR}/lines_bench.cpp)
    target_link_libraries(zuka_lines_bench PRIVATE zuka_app zuka_vi zuka_bench_util)
endif()
