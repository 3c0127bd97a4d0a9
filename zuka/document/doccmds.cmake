# The document's commands: counts, whole-text code conversions, reload, tofa, and the enciphered form.
target_sources(zuka_document PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/doc_commands.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cipher.cpp)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
target_link_libraries(zuka_document PUBLIC PkgConfig::SODIUM)

zuka_add_test(zuka_document_doccmds_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/doccmds_test.cpp
    LIBS zuka_document)
