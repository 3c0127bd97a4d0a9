# The settings text file and the stored forms of the vi key map.
target_sources(zuka_settings PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/settings_text_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/vi_key_map.cpp)

zuka_add_test(zuka_settings_settings_text_test
    SOURCES tests/settings_text_test.cpp tests/vi_key_map_test.cpp tests/fresh_hive.cpp
    LIBS zuka_settings)
