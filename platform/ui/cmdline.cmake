# The class library's command-line record, which the program's own record extends.
target_sources(platform_ui PRIVATE ${CMAKE_CURRENT_LIST_DIR}/cmdline.cpp)
