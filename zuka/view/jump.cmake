# Pages, jumps and the keep-cursor scrolls, the scroll-bar requests, the jump dialog with its template,
# and comparison scrolling.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/jump.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jump_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/jump_dialog_template.cpp)

zuka_add_test(zuka_view_scroll_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/scroll_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
