# Document templates, views, the multiple-document frame with its document windows, and the splitter.
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/doctemplate.cpp
    ${CMAKE_CURRENT_LIST_DIR}/frame.cpp
    ${CMAKE_CURRENT_LIST_DIR}/splitter.cpp
    ${CMAKE_CURRENT_LIST_DIR}/view.cpp)

ui_test(ui_frame_test SOURCES tests/frame_test.cpp LIBS platform_ui)
ui_test(ui_splitter_test SOURCES tests/splitter_test.cpp LIBS platform_ui)
