# The view of one pane (geometry, painting, scrolling, its side of the layout), the document window and
# its splitter, and the tests that drive them in a real main frame under Qt's offscreen platform.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/geometry.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scroll.cpp
    ${CMAKE_CURRENT_LIST_DIR}/layout_view.cpp
    ${CMAKE_CURRENT_LIST_DIR}/paint.cpp
    ${CMAKE_CURRENT_LIST_DIR}/draw_row.cpp
    ${CMAKE_CURRENT_LIST_DIR}/child_frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cursor.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cursor_word.cpp)

# The harness the view, shell and later end-to-end tests share: a main frame, the document template of
# the editor and the accelerators of the default keys, with fresh configuration and runtime folders.
# A test program lists ZUKA_UI_TEST_ENV among its sources (a static library would drop the
# environment's registration, which nothing refers to).
add_library(zuka_view_harness STATIC EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/tests/view_harness.cpp)
set(ZUKA_UI_TEST_ENV ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp)
target_link_libraries(zuka_view_harness PUBLIC zuka_view GTest::gtest)
if(ZUKA_SANITIZE)
    target_compile_options(zuka_view_harness PRIVATE -O0)
endif()
# Screenshots go to the build folder, for a person to look at.
target_compile_definitions(zuka_view_harness PRIVATE ZUKA_VIEW_SHOT_DIR="${CMAKE_BINARY_DIR}")

zuka_add_test(zuka_view_view_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/view_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)

# Cursor motion: characters, rows, words over Japanese, brackets and conditionals, the selecting motions,
# the own key repeat, and word motion checked against Vim.
zuka_add_test(zuka_view_cursor_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/cursor_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
