# The line layout: row breaking, the layout table and its conversions, and the line-head parser that
# indents continuation rows.
target_sources(zuka_view_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/head_symbol.cpp)

zuka_add_test(zuka_view_layout_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/layout_test.cpp LIBS zuka_view_core
    THREADS)
