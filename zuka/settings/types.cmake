# The file-type records, their row tables and the file-type collection with its aliases.
target_sources(zuka_settings PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/type_prop.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_prop_tables.cpp
    ${CMAKE_CURRENT_LIST_DIR}/type_prop_array.cpp)
# Outline patterns are compiled by the search engine.
target_link_libraries(zuka_settings PUBLIC zkfind)

zuka_add_test(zuka_settings_type_prop_test SOURCES tests/type_prop_test.cpp tests/fresh_hive.cpp
    LIBS zuka_settings)
zuka_add_test(zuka_settings_type_array_test SOURCES tests/type_array_test.cpp tests/fresh_hive.cpp
    LIBS zuka_settings)
