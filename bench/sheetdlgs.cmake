# The font list of the settings pages against fc-list; included by bench/CMakeLists.txt.
if(TARGET platform_ui)
    add_executable(zuka_sheetdlgs_bench ${CMAKE_CURRENT_LIST_DIR}/sheetdlgs_bench.cpp
        ${PROJECT_SOURCE_DIR}/zuka/app/sheets/font_list.cpp)
    target_include_directories(zuka_sheetdlgs_bench PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(zuka_sheetdlgs_bench PRIVATE platform_ui zuka_bench_util)
endif()
