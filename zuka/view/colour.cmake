# Syntax colouring: the scan that turns a display row into runs of one colour, and its tests.
target_sources(zuka_view_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/colour_scan.cpp)

zuka_add_test(zuka_view_colour_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/colour_test.cpp LIBS zuka_view_core)
