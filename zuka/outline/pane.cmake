# The outline pane: its control-bar base, the pane and its tree, section editing, tree drag and drop,
# and the frame's host of the pane.
target_sources(zuka_outline PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/sizing_bar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outline_bar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outline_pane.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outline_sections.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outline_drag.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/outline_resources.cpp)
zuka_add_test(zuka_outline_pane_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/pane_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
