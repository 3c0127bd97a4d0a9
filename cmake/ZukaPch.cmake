# Precompiled headers. A clean build (the one CI makes) spends much of its time reading the same
# headers again for every file; each large library and each kind of test program reads them once.
# Developers who rebuild from a shared compiler cache turn them off (-DZUKA_PCH=OFF): the cache keeps
# no precompiled header, and a build without them also shows any file that forgets an include.
option(ZUKA_PCH "precompiled headers for the large libraries and the tests" ON)

# The headers of cmake/pch/lib_<target>.h, read once for all the files of the library.
function(zuka_library_pch target)
    if(ZUKA_PCH)
        target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/lib_${target}.h)
    endif()
endfunction()

# Unity builds. Each library compiles its files in batches, one translation unit per batch: the
# sanitizer builds of CI then read and instrument the shared headers once per batch instead of once per
# file, which halves the time spent compiling the libraries. The test programs are single files and
# stay as they are. Names private to a file must therefore be unique within its library.
option(ZUKA_UNITY "compile the libraries as unity builds" ON)
# 16 files a batch: on two cores the sanitizer libraries build in a sixth less time than with 8, and in
# a third of the time they take file by file.
set(ZUKA_UNITY_BATCH 16 CACHE STRING "source files per unity batch")

# Called once all folders are added: the libraries of the application, those that exist in this build.
function(zuka_unity_libraries)
    if(NOT ZUKA_UNITY)
        return()
    endif()
    foreach(target IN LISTS ARGN)
        if(TARGET ${target})
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZUKA_UNITY_BATCH})
        endif()
    endforeach()
endfunction()
