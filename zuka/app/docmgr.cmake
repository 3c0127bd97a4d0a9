# The document manager: the registry list of the running instances' main windows under its named lock,
# the owner of a file, and the end of every instance.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/doc_manager.cpp)

# The list against helper processes (killed, stopped, holding the lock, asking while this one waits)
# and the end of every instance, each a real application run in a fresh configuration and runtime folder.
zuka_add_test(zuka_app_docmgr_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/docmgr_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
