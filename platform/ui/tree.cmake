target_sources(platform_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/treewnd.cpp)

ui_test(ui_tree_test SOURCES tests/tree_test.cpp LIBS platform_ui)
