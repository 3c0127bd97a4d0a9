# Tag jump (the line forms, tags files, the return stack) and the telnet connection of the Output window.
target_sources(zuka_search PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tag_parse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tag_jump.cpp
    ${CMAKE_CURRENT_LIST_DIR}/telnet.cpp)
# The telnet tests' loopback server is Qt Network's; the program itself links no network library.
find_package(Qt6 REQUIRED COMPONENTS Network)
zuka_add_test(zuka_search_tags_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tags_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness Qt6::Network)
