# Input assists: the auto indent of a new line, heading numbers and the brace line search. The heading
# numbers have no window in them, so the outline analysis can use them with the layout's parser.
target_sources(zuka_view_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/heading.cpp)
target_sources(zuka_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/assist.cpp)

zuka_add_test(zuka_view_assist_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/assist_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
