# The customise sheet: the key page and the key list (customise_keys.cmake), the toolbar and menu
# pages and the menu-item dialog (customise_menus.cmake). Their tests are one program.
include(${CMAKE_CURRENT_LIST_DIR}/customise_keys.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/customise_menus.cmake OPTIONAL)

set(customise_tests "")
foreach(part keys menus)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/tests/customise_${part}_test.cpp)
        list(APPEND customise_tests ${CMAKE_CURRENT_LIST_DIR}/tests/customise_${part}_test.cpp)
    endif()
endforeach()
if(customise_tests)
    zuka_add_test(zuka_app_customise_test SOURCES ${customise_tests}
        ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
endif()
