# The interpreter: normal mode, operators and repeat, insert mode, motions, key mappings.
target_sources(zuka_vi PRIVATE ${CMAKE_CURRENT_LIST_DIR}/vi_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/core_stubs.cpp)
