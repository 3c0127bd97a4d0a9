# The drop target, the mouse with its drags and auto-scroll, view activation and reconversion, the
# folder listing; their test drives the view with synthesised Qt events and the replaceable drag loop.
target_sources(zuka_view PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/drop_target.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mouse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/mouse_drag.cpp
    ${CMAKE_CURRENT_LIST_DIR}/activation.cpp
    ${CMAKE_CURRENT_LIST_DIR}/list_directory.cpp)

zuka_add_test(zuka_view_mouse_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/mouse_test.cpp ${ZUKA_UI_TEST_ENV}
    LIBS zuka_view_harness)
