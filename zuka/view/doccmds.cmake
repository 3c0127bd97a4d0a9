# The view's document commands: selection conversions, blank lines, whole-text conversions, inserting
# a file, reloading, tofa, and the cipher commands with their password dialog.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/doc_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/doc_commands_crypt.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/crypt_password_dialog_template.cpp)

zuka_add_test(zuka_view_doccmds_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/doccmds_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
