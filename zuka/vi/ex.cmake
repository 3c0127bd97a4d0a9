# The ex commands: the interpreter and its table, ranges, line commands and settings.
target_sources(zuka_vi PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ex_table.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ex_dispatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ex_ranges.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ex_lines.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ex_settings.cpp)
zuka_add_test(zuka_vi_ex_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/ex_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
