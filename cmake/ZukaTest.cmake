find_package(GTest REQUIRED)
enable_testing()

# Every test runs with its findings fatal, and with a configuration folder of its own so that no test
# reads or writes the developer's settings.
set(ZUKA_TEST_ENV
    "ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1"
    "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1"
    "QT_QPA_PLATFORM=offscreen"
    "ZUKA_TEST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")

if(ZUKA_SANITIZE STREQUAL "thread" AND NOT TARGET tsan-tests)
    add_custom_target(tsan-tests)
endif()

# zuka_add_test(name SOURCES ... LIBS ... [THREADS])
# THREADS marks a test whose code runs several threads: it is also built and run under ThreadSanitizer.
function(zuka_add_test name)
    cmake_parse_arguments(T "THREADS" "" "SOURCES;LIBS" ${ARGN})
    if(ZUKA_SANITIZE STREQUAL "thread" AND NOT T_THREADS)
        return()
    endif()
    # The windows' test environment comes compiled once, from its own object library.
    set(sources ${T_SOURCES})
    set(libs ${T_LIBS})
    list(FILTER sources EXCLUDE REGEX "platform/ui/tests/ui_test_env\\.cpp$")
    if(NOT sources STREQUAL T_SOURCES)
        list(APPEND libs ui_test_env)
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main GTest::gmock)
    # The tests' own code builds without optimisation: it compiles in little more than half the time,
    # and the libraries it tests keep their flags.
    if(ZUKA_SANITIZE)
        target_compile_options(${name} PRIVATE -O0)
    endif()
    if(ZUKA_SANITIZE STREQUAL "thread")
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        add_dependencies(tsan-tests ${name})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set(labels unit)
    if(T_THREADS)
        list(APPEND labels threads)
    endif()
    set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${ZUKA_TEST_ENV};ZUKA_HOME=${CMAKE_BINARY_DIR}/testhome/${name}"
        LABELS "${labels}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
        TIMEOUT 600)
endfunction()
