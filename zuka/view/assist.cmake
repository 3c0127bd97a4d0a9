# Input assists: the auto indent of a new line, heading numbers and the brace line search. The heading
# numbers have no window in them, so the outline analysis can use them with the layout's parser.
# The new line with its auto-indent bookkeeping, the paragraph fill and the editing key commands
# come with them.
target_sources(zuka_view_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/heading.cpp)
target_sources(zuka_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/assist.cpp ${CMAKE_CURRENT_LIST_DIR}/newline.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fill.cpp ${CMAKE_CURRENT_LIST_DIR}/edit_keys.cpp)

zuka_add_test(zuka_view_assist_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/assist_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/newline_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
