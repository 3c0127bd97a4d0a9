# The common dialogs, the clipboard and drag and drop.
target_sources(platform_ui PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/colordlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/filedlg.cpp
    ${CMAKE_CURRENT_LIST_DIR}/clipboard.cpp
    ${CMAKE_CURRENT_LIST_DIR}/dragdrop.cpp)

ui_test(ui_filedlg_test SOURCES tests/filedlg_test.cpp LIBS platform_ui)
ui_test(ui_clipboard_test SOURCES tests/clipboard_test.cpp LIBS platform_ui)
ui_test(ui_dragdrop_test SOURCES tests/dragdrop_test.cpp LIBS platform_ui)
