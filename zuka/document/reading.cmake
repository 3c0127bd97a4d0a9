# Reading files into a line list: code detection, line ends, the directives and project file lists.
target_sources(zuka_document PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_reader.cpp)

zuka_add_test(zuka_document_reading_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/reading_test.cpp
    LIBS zuka_document)
