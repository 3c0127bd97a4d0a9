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

# The tests' own code builds without optimisation: it compiles in little more than half the time, and
# the libraries it tests keep their flags. Under the address checker it also leaves out the checks for
# undefined behaviour, which cost a test file two fifths of its compile time: the libraries keep them, and
# every byte the tests touch is still watched for overruns, use after free and leaks.
function(zuka_test_code_options target)
    if(ZUKA_SANITIZE)
        target_compile_options(${target} PRIVATE -O0)
    endif()
    if(ZUKA_SANITIZE STREQUAL "address")
        target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
endfunction()

# Test programs of one kind share one set of precompiled headers, made by a small program of that kind
# linked like them (the same flags and definitions, so the compiler takes the headers as they are):
# "app" for the tests of the whole application, "view" for the view's harness, "ui" for the other tests
# that open windows (and those linking a library that does), "base" for the rest. A program with further definitions of its own still builds:
# the compiler then reads the headers in the ordinary way.
function(zuka_test_pch_host kind lib)
    set(host zuka_test_pch_${kind})
    if(TARGET ${host})
        return()
    endif()
    add_executable(${host} ${PROJECT_SOURCE_DIR}/cmake/pch/host.cpp)
    target_link_libraries(${host} PRIVATE ${lib} GTest::gtest)
    target_include_directories(${host} PRIVATE ${PROJECT_SOURCE_DIR})
    zuka_test_code_options(${host})
    target_precompile_headers(${host} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/test_${kind}.h)
    set_target_properties(${host} PROPERTIES EXCLUDE_FROM_ALL ON)
endfunction()

# zuka_add_test(name SOURCES ... LIBS ... [THREADS] [LONG])
# THREADS marks a test whose code runs several threads: it is also built and run under ThreadSanitizer.
# LONG marks one of the few tests that take minutes: ctest starts those first, so that a clean build's
# run, which has no times of an earlier run to go by, does not end on one of them running alone.
function(zuka_add_test name)
    cmake_parse_arguments(T "THREADS;LONG" "" "SOURCES;LIBS" ${ARGN})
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
    # A test is one file (and a helper or two): a unity batch would save nothing and would let the
    # helpers' private names meet the test's.
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
    zuka_test_code_options(${name})
    if(ZUKA_SANITIZE STREQUAL "thread")
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        add_dependencies(tsan-tests ${name})
    endif()
    if(NOT ZUKA_PCH)
        set(kind "")
    elseif("zuka_app_harness" IN_LIST libs)
        set(kind app)
        set(kindlib zuka_app_harness)
    elseif("zuka_view_harness" IN_LIST libs)
        set(kind view)
        set(kindlib zuka_view_harness)
    elseif(libs MATCHES "(^|;)(ui_test_env|platform_ui|zuka_view|zuka_app|zuka_vi|zuka_search|zuka_outline)(;|$)")
        set(kind ui)
        set(kindlib platform_ui)
    else()
        set(kind base)
        set(kindlib "")
    endif()
    if(kind)
        zuka_test_pch_host(${kind} "${kindlib}")
        target_precompile_headers(${name} REUSE_FROM zuka_test_pch_${kind})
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
    if(T_LONG)
        # Minutes of work even on an idle machine: a loaded one must not cut them off half-way.
        set_tests_properties(${name} PROPERTIES COST 100 TIMEOUT 1200)
    endif()
endfunction()
