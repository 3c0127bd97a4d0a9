# Comparing two documents: partner link, compare blocks, line marks and the diff text.
target_sources(zuka_document PRIVATE ${CMAKE_CURRENT_LIST_DIR}/compare.cpp)

zuka_add_test(zuka_document_compare_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/compare_test.cpp
    LIBS zuka_document)
