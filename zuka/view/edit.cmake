# Insertion, replacement and deletion with their undo records, ruled-line protection, box paste and
# the range and selection readers.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/edit_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/insert.cpp
    ${CMAKE_CURRENT_LIST_DIR}/delete.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shift.cpp)

zuka_add_test(zuka_view_edit_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/edit_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
