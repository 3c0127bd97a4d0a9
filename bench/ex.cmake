# The global delete and the whole-text substitute over the corpus by the real application's view against
# Vim in its silent mode; included by bench/CMakeLists.txt.
if(TARGET zuka_app AND TARGET zuka_vi)
    add_executable(zuka_ex_bench ${CMAKE_CURRENT_LIST_DIR}/ex_bench.cpp)
    target_link_libraries(zuka_ex_bench PRIVATE zuka_app zuka_vi zuka_bench_util)
endif()
