# Command targets and their tables, menus and accelerator tables.
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/accel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cmdtarget.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menu.cpp)

ui_test(ui_command_test SOURCES tests/command_test.cpp LIBS platform_ui)
ui_test(ui_menu_test SOURCES tests/menu_test.cpp LIBS platform_ui)
