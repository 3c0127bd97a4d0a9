# The frame's placement, bar layout, toolbar layouts and the tray.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frame_layout.cpp)
