# Tag jump (the line forms, tags files, the return stack) and the telnet connection of the Output window.
target_sources(zuka_search PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tag_parse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tag_jump.cpp
    ${CMAKE_CURRENT_LIST_DIR}/telnet.cpp)
zuka_add_test(zuka_search_tags_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/tags_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
