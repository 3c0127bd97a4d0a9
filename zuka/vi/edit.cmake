# The editing commands of vi: registers, put, join, case, marks and their dialogs.
target_sources(zuka_vi PRIVATE ${CMAKE_CURRENT_LIST_DIR}/edit_stubs.cpp)
