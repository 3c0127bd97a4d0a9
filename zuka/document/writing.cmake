# Writing files and saving.
target_sources(zuka_document PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/file_writer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/save.cpp)

# The helper that saves and stops at a chosen system call; the crash test starts it.
add_executable(zuka_document_save_helper ${CMAKE_CURRENT_LIST_DIR}/tests/save_helper.cpp)
target_link_libraries(zuka_document_save_helper PRIVATE zuka_document)
if(ZUKA_SANITIZE STREQUAL "thread")
    set_target_properties(zuka_document_save_helper PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

zuka_add_test(zuka_document_writing_test SOURCES tests/writing_test.cpp LIBS zuka_document)
zuka_add_test(zuka_document_crash_test SOURCES tests/crash_test.cpp LIBS zuka_document LONG)
if(TARGET zuka_document_crash_test)
    target_compile_definitions(zuka_document_crash_test PRIVATE
        SAVE_HELPER="$<TARGET_FILE:zuka_document_save_helper>")
    add_dependencies(zuka_document_crash_test zuka_document_save_helper)
endif()
# The writing test starts it as another user.
if(TARGET zuka_document_writing_test)
    target_compile_definitions(zuka_document_writing_test PRIVATE
        SAVE_HELPER="$<TARGET_FILE:zuka_document_save_helper>")
    add_dependencies(zuka_document_writing_test zuka_document_save_helper)
endif()
# The reading test starts the helper too: memory running out must not end the reading process.
if(TARGET zuka_document_reading_test)
    target_compile_definitions(zuka_document_reading_test PRIVATE
        SAVE_HELPER="$<TARGET_FILE:zuka_document_save_helper>")
    add_dependencies(zuka_document_reading_test zuka_document_save_helper)
endif()
