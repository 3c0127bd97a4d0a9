# The customise sheet's toolbar and menus pages and the menu-item dialog, with their resources.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/toolbar_customize_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menu_customize_page.cpp
    ${CMAKE_CURRENT_LIST_DIR}/menu_item_dialog.cpp
    ${PROJECT_SOURCE_DIR}/zuka/res/customise_menus_resources.cpp)
