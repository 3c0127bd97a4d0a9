# The scoped input hold of code that looks for a key or a click while it works in a loop.
target_sources(platform_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/input_hold.cpp)

ui_test(ui_input_hold_test SOURCES tests/input_hold_test.cpp LIBS platform_ui)
