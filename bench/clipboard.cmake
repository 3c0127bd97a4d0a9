# Pasting a large text and undoing it against Vim's read and undo, and copying a whole large
# selection to the clipboard for other programs against iconv; included by bench/CMakeLists.txt.
# The view's undo command is the interpreter's (zuka_vi).
if(TARGET zuka_view AND TARGET zuka_vi)
    add_executable(zuka_clipboard_bench ${CMAKE_CURRENT_LIST_DIR}/clipboard_bench.cpp)
    target_link_libraries(zuka_clipboard_bench PRIVATE zuka_view_bench_util zuka_vi)
endif()
