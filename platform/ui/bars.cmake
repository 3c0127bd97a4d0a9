# The status bar, toolbars, dockable control bars, the notification-area icon and desktop services.
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/desktop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dockbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/statusbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/toolbar.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tray.cpp)

ui_test(ui_bars_test SOURCES tests/bars_test.cpp LIBS platform_ui)
ui_test(ui_framebars_test SOURCES tests/framebars_test.cpp LIBS platform_ui)
