# The undo history: the manager, its groups and the concrete records.
target_sources(zuka_document PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/undo.cpp
    ${CMAKE_CURRENT_LIST_DIR}/undo_records.cpp)

zuka_add_test(zuka_document_undo_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/undo_test.cpp LIBS zuka_document)
