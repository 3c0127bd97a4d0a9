target_sources(platform_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/treewnd.cpp)
