# Line heads and numbering (bullets stepped, headings demoted and promoted, heads borrowed from other
# lines) and the word assists (key words, completion from the document's words, continuation).
target_sources(zuka_view PRIVATE ${CMAKE_CURRENT_LIST_DIR}/line_heads.cpp ${CMAKE_CURRENT_LIST_DIR}/completion.cpp)

zuka_add_test(zuka_view_heads_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/heads_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
