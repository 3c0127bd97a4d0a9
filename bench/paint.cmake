# A full repaint of a window of coloured text against QPainter::drawText; included by bench/CMakeLists.txt.
if(TARGET zuka_view)
    add_executable(zuka_paint_bench ${CMAKE_CURRENT_LIST_DIR}/paint_bench.cpp)
    target_link_libraries(zuka_paint_bench PRIVATE zuka_view zuka_bench_util)
endif()
