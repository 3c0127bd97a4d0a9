# Printing and the print preview on Qt Print Support.
find_package(Qt6 REQUIRED COMPONENTS PrintSupport)
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/print.cpp
    ${CMAKE_CURRENT_LIST_DIR}/printdc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/preview.cpp)
target_link_libraries(platform_ui PUBLIC Qt6::PrintSupport)
ui_test(ui_print_test SOURCES tests/print_test.cpp LIBS platform_ui)
