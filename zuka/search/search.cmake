# Searching the view's text, the find commands, substitution over the line list.
target_sources(zuka_search PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/search_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/search.cpp
    ${CMAKE_CURRENT_LIST_DIR}/find_flags.cpp
    ${CMAKE_CURRENT_LIST_DIR}/substitute.cpp
    ${CMAKE_CURRENT_LIST_DIR}/find_commands.cpp)
zuka_add_test(zuka_search_search_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/search_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
