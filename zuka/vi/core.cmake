# The interpreter: normal mode, operators and repeat, insert mode, motions, key mappings.
target_sources(zuka_vi PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/vi_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/normal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/arguments.cpp
    ${CMAKE_CURRENT_LIST_DIR}/handlers.cpp
    ${CMAKE_CURRENT_LIST_DIR}/operators.cpp
    ${CMAKE_CURRENT_LIST_DIR}/insert_mode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/motions.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mappings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/services.cpp)
zuka_add_test(zuka_vi_core_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/core_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/vim_oracle.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness LONG)
