# Searching the view's text, the find commands, substitution over the line list.
target_sources(zuka_search PRIVATE ${CMAKE_CURRENT_LIST_DIR}/search_commands.cpp ${CMAKE_CURRENT_LIST_DIR}/search_stubs.cpp)
