# Opening documents, the recent files, the document iteration.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/doc_iter.cpp)
