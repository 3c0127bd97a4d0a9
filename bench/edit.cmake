# Typing, Backspace, Enter and Page Down in a large document against a small one and a full repaint;
# included by bench/CMakeLists.txt.
if(TARGET zuka_view)
    add_executable(zuka_edit_bench ${CMAKE_CURRENT_LIST_DIR}/edit_bench.cpp)
    target_link_libraries(zuka_edit_bench PRIVATE zuka_view_bench_util)
endif()
