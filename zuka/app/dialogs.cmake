# The open and save dialogs and the commands they serve.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/file_dialogs.cpp)
