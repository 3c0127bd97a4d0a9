# Single instance and the hand-over between instances: the start-up step, the hand-over records, a
# copy started for a file, and the frame's side of the instances' messages.
target_sources(zuka_app PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/instance.cpp
    ${CMAKE_CURRENT_LIST_DIR}/handover_record.cpp)

# A driver of the real application for the tests that need several instances at once: it runs the
# program's start-up and message loop, and on SIGTERM writes what it has open before it ends. It also
# plays the other processes of those tests (a query, a holder of the mutex, a copy of another user).
add_executable(zuka_instance_driver EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/tests/instance_driver.cpp)
target_link_libraries(zuka_instance_driver PRIVATE zuka_app)

# The records as a table; real processes of the program started together, killed, stopped and
# handing files over; the copy started for a file.
zuka_add_test(zuka_app_instance_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/instance_test.cpp
    ${PROJECT_SOURCE_DIR}/platform/ui/tests/ui_test_env.cpp LIBS zuka_app_harness)
if(TARGET zuka_app_instance_test)
    add_dependencies(zuka_app_instance_test zuka_instance_driver)
    target_compile_definitions(zuka_app_instance_test PRIVATE
        INSTANCE_DRIVER="$<TARGET_FILE:zuka_instance_driver>")
endif()
