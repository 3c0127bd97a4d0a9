# The main frame's window messages.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/frame_messages.cpp)
