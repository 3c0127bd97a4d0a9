# Command targets and their tables, menus and accelerator tables.
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/accel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cmdtarget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menu.cpp)

ui_test(ui_command_test SOURCES tests/command_test.cpp LIBS platform_ui)
ui_test(ui_menu_test SOURCES tests/menu_test.cpp LIBS platform_ui)
if(TARGET ui_menu_test)
    # The picture of the selected menu bar is kept in the build folder, to be looked at.
    target_compile_definitions(ui_menu_test PRIVATE ZUKA_MENU_SHOT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
endif()
