# The frame's placement, bar layout, toolbar layouts and the tray; the command pictures; menu 169.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frame_layout.cpp ${CMAKE_CURRENT_LIST_DIR}/command_images.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/tray_menu.cpp)
zuka_add_test(zuka_app_frame_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/frame_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
