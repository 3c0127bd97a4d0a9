# The customise sheet, its keys page and the key list.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/customise_sheet.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_customize_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/key_list_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/key_customize_page_template.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/key_list_dialog_template.cpp)
