# The document object and its lifecycle, and the delayed reading of large files.
target_sources(zuka_document PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/doc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/delayed_read.cpp
    ${CMAKE_CURRENT_LIST_DIR}/typed_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/doc_shell.cpp
    ${CMAKE_CURRENT_LIST_DIR}/command_output.cpp)
find_package(Threads REQUIRED)
target_link_libraries(zuka_document PUBLIC Threads::Threads)

zuka_add_test(zuka_document_doc_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/doc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/doc_shell_test.cpp LIBS zuka_document)
zuka_add_test(zuka_document_delayed_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/delayed_test.cpp
    LIBS zuka_document THREADS)
zuka_add_test(zuka_document_roundtrip_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/roundtrip_test.cpp
    LIBS zuka_document)

# The Output window's typed-input buffer, shared with the shell-output and script threads.
zuka_add_test(zuka_document_typed_input_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/typed_input_test.cpp
    LIBS zuka_document THREADS)
