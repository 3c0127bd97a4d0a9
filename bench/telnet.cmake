# A telnet host that sends lines without pause for a minute: the resident memory and the window's
# longest event gap; included by bench/CMakeLists.txt.
if(TARGET zuka_app)
    add_executable(zuka_telnet_bench ${CMAKE_CURRENT_LIST_DIR}/telnet_bench.cpp)
    target_link_libraries(zuka_telnet_bench PRIVATE zuka_app zuka_bench_util)
endif()
