# Cold start of the editor program to its first paint against a bare Qt program; included by
# bench/CMakeLists.txt.
if(TARGET zuka)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    add_executable(zuka_start_peer ${CMAKE_CURRENT_LIST_DIR}/start_peer.cpp)
    target_link_libraries(zuka_start_peer PRIVATE Qt6::Widgets)
    add_executable(zuka_start_bench ${CMAKE_CURRENT_LIST_DIR}/start_bench.cpp)
    target_link_libraries(zuka_start_bench PRIVATE zuka_bench_util)
    target_compile_definitions(zuka_start_bench PRIVATE ZUKA_PROGRAM="$<TARGET_FILE:zuka>"
        ZUKA_START_PEER="$<TARGET_FILE:zuka_start_peer>" ZUKA_SAMPLE="${PROJECT_SOURCE_DIR}/zuka/res/sample.txt")
    add_dependencies(zuka_start_bench zuka zuka_start_peer)
endif()

# The large corpus on the command line: first paint and fully read against Vim's load.
if(TARGET zuka)
    add_executable(zuka_corpus_start_bench ${CMAKE_CURRENT_LIST_DIR}/corpus_start_bench.cpp)
    target_link_libraries(zuka_corpus_start_bench PRIVATE zuka_bench_util)
    target_compile_definitions(zuka_corpus_start_bench PRIVATE ZUKA_PROGRAM="$<TARGET_FILE:zuka>")
    add_dependencies(zuka_corpus_start_bench zuka)
endif()
