# Character input: where a typed character goes, the outdents after ':', '}' and '#', the matching
# bracket's flash, the incremental search and the paging of browse mode.
target_sources(zuka_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/char_input.cpp)

zuka_add_test(zuka_view_input_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/char_input_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
