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
