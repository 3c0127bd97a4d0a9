# The layering of the libraries below the application: vi, search and the outline know the application
# and each other only through zuka/shell (its state, its services, the ex command interface and what
# they share), and zuka_app is the one library that links them all. A library source of theirs (their
# test programs aside, which drive the whole application through its harness) that includes a header of
# zuka/app fails the configuration, naming the file and the line; so does a source of vi that includes
# a header of search or the reverse, a source of the outline that includes one of vi or search, and a
# source of zuka/shell that includes a header of any of the four.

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
    # Each library with the precompiled header that every one of its files reads.
    foreach(area vi search outline)
        zuka_layer_sources(sources_${area} zuka/${area})
        list(APPEND sources_${area} cmake/pch/lib_zuka_${area}.h)
    endforeach()
    zuka_find_layer_includes(found "#[ \t]*include[ \t]*[\"<]zuka/app/[^\">\n]*[\">]"
        ${sources_vi} ${sources_search} ${sources_outline})
    if(found)
        string(PREPEND found "\nvi, search and the outline reach the application through zuka/shell (app_core.h, "
            "shell_services.h), which is below all of them:")
    endif()
    # vi and search reach each other, and the outline reaches both, through zuka/shell (ex_command.h,
    # search_shared.h, shell_services.h): each links without the others.
    set(across "")
    zuka_find_layer_includes(across "#[ \t]*include[ \t]*[\"<]zuka/search/[^\">\n]*[\">]" ${sources_vi})
    zuka_find_layer_includes(across "#[ \t]*include[ \t]*[\"<]zuka/vi/[^\">\n]*[\">]" ${sources_search})
    zuka_find_layer_includes(across "#[ \t]*include[ \t]*[\"<]zuka/(vi|search)/[^\">\n]*[\">]"
        ${sources_outline})
    if(across)
        string(APPEND found "\nvi and search include no header of each other, nor the outline one of either; they "
            "reach each other through zuka/shell (ex_command.h, search_shared.h, shell_services.h):${across}")
    endif()
    # zuka/shell lies below all four: it includes none of them.
    zuka_layer_sources(sources zuka/shell)
    set(below "")
    zuka_find_layer_includes(below "#[ \t]*include[ \t]*[\"<]zuka/(app|vi|search|outline)/[^\">\n]*[\">]"
        ${sources})
    if(below)
        string(APPEND found "\nzuka/shell is below vi, search, the outline and the application, and includes "
            "none of their headers:${below}")
    endif()
    if(found)
        message(FATAL_ERROR "A library source includes a header of a library above it or beside it:${found}")
    endif()
endfunction()
