# The input method, activation, wheel, context menus, pointer and capture, and top-level placement.
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ime.cpp
    ${CMAKE_CURRENT_LIST_DIR}/input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/placement.cpp)

ui_test(ui_input_test SOURCES tests/input_test.cpp LIBS platform_ui)

# A second instance whose main window the placement test places and raises from the first.
add_executable(ui_placement_helper tests/placement_helper.cpp)
target_link_libraries(ui_placement_helper PRIVATE platform_ui)
if(ZUKA_SANITIZE STREQUAL "thread")
    set_target_properties(ui_placement_helper PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
ui_test(ui_placement_test SOURCES tests/placement_test.cpp LIBS platform_ui)
if(TARGET ui_placement_test)
    target_compile_definitions(ui_placement_test PRIVATE PLACEMENT_HELPER="$<TARGET_FILE:ui_placement_helper>")
    add_dependencies(ui_placement_test ui_placement_helper)
endif()
