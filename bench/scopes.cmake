# The per-type sheet applied to every stored type (64 of them) against a small program writing the same
# values through libsqlite3 in one BEGIN IMMEDIATE transaction; included by bench/CMakeLists.txt.
if(TARGET zuka_app)
    find_package(SQLite3 REQUIRED)
    add_executable(zuka_scopes_peer ${CMAKE_CURRENT_LIST_DIR}/scopes_peer.cpp)
    target_link_libraries(zuka_scopes_peer PRIVATE SQLite::SQLite3)
    add_executable(zuka_scopes_bench ${CMAKE_CURRENT_LIST_DIR}/scopes_bench.cpp)
    target_include_directories(zuka_scopes_bench PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(zuka_scopes_bench PRIVATE zuka_app zuka_bench_util SQLite::SQLite3)
    target_compile_definitions(zuka_scopes_bench PRIVATE
        ZUKA_SCOPES_PEER="$<TARGET_FILE:zuka_scopes_peer>")
    add_dependencies(zuka_scopes_bench zuka_scopes_peer)
endif()
