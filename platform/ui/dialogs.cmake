# Dialogs from templates, their controls, data exchange and property sheets.
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/controls.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ddx.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
    ${CMAKE_CURRENT_LIST_DIR}/propsheet.cpp)

# A second instance that sends one message to a window of the test while its modal dialog runs.
add_executable(ui_dialog_send_helper tests/dialog_send_helper.cpp)
target_link_libraries(ui_dialog_send_helper PRIVATE platform_base)
if(ZUKA_SANITIZE STREQUAL "thread")
    set_target_properties(ui_dialog_send_helper PROPERTIES EXCLUDE_FROM_ALL ON)
endif()

ui_test(ui_dialog_test SOURCES tests/dialog_test.cpp tests/dialog_templates.cpp LIBS platform_ui THREADS)
if(TARGET ui_dialog_test)
    target_compile_definitions(ui_dialog_test PRIVATE DIALOG_SEND_HELPER="$<TARGET_FILE:ui_dialog_send_helper>")
    add_dependencies(ui_dialog_test ui_dialog_send_helper)
endif()
ui_test(ui_propsheet_test SOURCES tests/propsheet_test.cpp tests/dialog_templates.cpp LIBS platform_ui)
