# The layering of the libraries below the application: vi, search and the outline know the application
# only through zuka/shell (its state and its services), and zuka_app is the one library that links
# them all. A library source of theirs (their test programs aside, which drive the whole application
# through its harness) that includes a header of zuka/app fails the configuration, naming the file and
# the line; so does a source of zuka/shell that includes a header of any of the four.

# Appends to `found_var` every include in the files `files` (paths below the project) that matches
# `include_regex`, as "file:line: include".
function(zuka_find_layer_includes found_var include_regex)
    set(found "${${found_var}}")
    foreach(file IN LISTS ARGN)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${file})
            continue()
        endif()
        file(READ ${PROJECT_SOURCE_DIR}/${file} rest)
        set(line 1)
        while(TRUE)
            string(REGEX MATCH "${include_regex}" hit "${rest}")
            if(hit STREQUAL "")
                break()
            endif()
            string(FIND "${rest}" "${hit}" at)
            string(SUBSTRING "${rest}" 0 ${at} before)
            string(REGEX REPLACE "[^\n]" "" newlines "${before}")
            string(LENGTH "${newlines}" count)
            math(EXPR line "${line} + ${count}")
            string(APPEND found "\n  ${file}:${line}: ${hit}")
            string(LENGTH "${hit}" length)
            math(EXPR after "${at} + ${length}")
            string(SUBSTRING "${rest}" ${after} -1 rest)
        endwhile()
    endforeach()
    set(${found_var} "${found}" PARENT_SCOPE)
endfunction()

# The library sources (test programs aside) of the folders `dirs`.
function(zuka_layer_sources out_var)
    set(sources "")
    foreach(dir IN LISTS ARGN)
        file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${PROJECT_SOURCE_DIR}
            ${PROJECT_SOURCE_DIR}/${dir}/*.h ${PROJECT_SOURCE_DIR}/${dir}/*.hpp
            ${PROJECT_SOURCE_DIR}/${dir}/*.cpp ${PROJECT_SOURCE_DIR}/${dir}/*.cc ${PROJECT_SOURCE_DIR}/${dir}/*.cmake
            ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
        list(FILTER files EXCLUDE REGEX "(^|/)tests/")
        list(APPEND sources ${files})
    endforeach()
    set(${out_var} "${sources}" PARENT_SCOPE)
endfunction()

function(zuka_check_layer_includes)
    set(found "")
    zuka_layer_sources(sources zuka/vi zuka/search zuka/outline)
    # The precompiled headers of the three libraries are read by every one of their files.
    list(APPEND sources cmake/pch/lib_zuka_vi.h cmake/pch/lib_zuka_search.h cmake/pch/lib_zuka_outline.h)
    zuka_find_layer_includes(found "#[ \t]*include[ \t]*[\"<]zuka/app/[^\">\n]*[\">]" ${sources})
    # zuka/shell lies below all four: it includes none of them.
    zuka_layer_sources(sources zuka/shell)
    zuka_find_layer_includes(found "#[ \t]*include[ \t]*[\"<]zuka/(app|vi|search|outline)/[^\">\n]*[\">]"
        ${sources})
    if(found)
        message(FATAL_ERROR "A library source includes a header of a library above it; vi, search and the "
            "outline reach the application through zuka/shell (app_core.h, shell_services.h), which is "
            "below all of them:${found}")
    endif()
endfunction()
