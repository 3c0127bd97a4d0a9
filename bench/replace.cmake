# Replace-all of a common word of the corpus in one undo group, against sed and Vim; included by
# bench/CMakeLists.txt.
if(TARGET zuka_app_harness)
    add_executable(zuka_replace_bench ${CMAKE_CURRENT_LIST_DIR}/replace_bench.cpp
        ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp)
    target_link_libraries(zuka_replace_bench PRIVATE zuka_app_harness zuka_bench_util)
endif()
