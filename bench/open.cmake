# Opening files with code detection, by the reader alone and by the whole program, against Vim;
# included by bench/CMakeLists.txt.
if(TARGET zuka_document)
    add_executable(zuka_open_bench ${CMAKE_CURRENT_LIST_DIR}/open_bench.cpp)
    target_link_libraries(zuka_open_bench PRIVATE zuka_document zuka_bench_util)
    # The whole program opened on the corpus, beside the reader alone.
    if(TARGET zuka)
        target_compile_definitions(zuka_open_bench PRIVATE ZUKA_PROGRAM="$<TARGET_FILE:zuka>")
        add_dependencies(zuka_open_bench zuka)
    endif()
endif()
