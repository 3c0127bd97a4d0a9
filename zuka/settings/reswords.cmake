# Colouring rules, the comma-list helpers and the reserved-word sets with their files and sections.
target_sources(zuka_settings PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/keyword_rule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/res_word_set.cpp)
target_link_libraries(zuka_settings PUBLIC zkfind)

zuka_add_test(zuka_settings_keyword_rule_test SOURCES tests/keyword_rule_test.cpp LIBS zuka_settings)
zuka_add_test(zuka_settings_res_word_test SOURCES tests/res_word_set_test.cpp tests/fresh_hive.cpp
    LIBS zuka_settings)
