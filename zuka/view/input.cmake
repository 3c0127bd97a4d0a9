# Character input and the view's window procedure: where a typed character goes, the outdents after
# ':', '}' and '#', the matching bracket's flash, the incremental search and the paging of browse mode;
# the private messages scripts and workers send, the input method, the middle button and the wheel,
# and the Output window's append.
target_sources(zuka_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/char_input.cpp ${CMAKE_CURRENT_LIST_DIR}/window_proc.cpp)

zuka_add_test(zuka_view_input_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/char_input_test.cpp ${CMAKE_CURRENT_LIST_DIR}/tests/window_proc_test.cpp
            ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
