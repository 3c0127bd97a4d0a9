# The program's command line: its option table, the parsing of the arguments and the usage box.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp)

zuka_add_test(zuka_app_cmdline_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/command_line_test.cpp LIBS zuka_app)
