# Scroll bars, scrolling, the caret, device capabilities and polygons, and the demonstration program.
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/caret.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dccaps.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scroll.cpp)

ui_test(ui_scroll_test SOURCES tests/scroll_test.cpp LIBS platform_ui)

# The demonstration program, and its test that leaves a screenshot in the build folder.
add_executable(ui_demo ${CMAKE_CURRENT_LIST_DIR}/demo/main.cpp ${CMAKE_CURRENT_LIST_DIR}/demo/demo_wnd.cpp)
target_link_libraries(ui_demo PRIVATE platform_ui)
ui_test(ui_demo_test SOURCES tests/demo_test.cpp demo/demo_wnd.cpp LIBS platform_ui)
if(TARGET ui_demo_test)
    target_compile_definitions(ui_demo_test PRIVATE ZUKA_DEMO_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
endif()
