# The script engine against python3 and Lua; included by bench/CMakeLists.txt.
if(TARGET zkscript)
    add_executable(zuka_script_bench ${CMAKE_CURRENT_LIST_DIR}/script_bench.cpp)
    target_link_libraries(zuka_script_bench PRIVATE zkscript platform_base zuka_bench_util)
endif()
