# Keys, the pointer's shape and the view's small services: key-down and key-up, the pointer over text,
# selections and links, the URL under the pointer, the hit tests and the shared update rule of the
# editing commands.
target_sources(zuka_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/keys.cpp)

zuka_add_test(zuka_view_keys_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/keys_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
