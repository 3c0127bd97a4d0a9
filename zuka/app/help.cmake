# The help file's requests.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/help.cpp)
