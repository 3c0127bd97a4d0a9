# The help: requests for it, and its pages, made at build time from the program's own tables into
# "help" beside the program.
target_sources(zuka_app PRIVATE ${CMAKE_CURRENT_LIST_DIR}/help.cpp)

find_program(ZUKA_PYTHON3 python3 REQUIRED)
set(ZUKA_HELP_DIR ${CMAKE_BINARY_DIR}/zuka/help)
set(ZUKA_HELP_PAGES index commands ex set script tips)
list(TRANSFORM ZUKA_HELP_PAGES PREPEND ${ZUKA_HELP_DIR}/)
list(TRANSFORM ZUKA_HELP_PAGES APPEND .html)
# The settings sheets' tabs get a page each (named as the sheet's help topic of the tab names it),
# written in the same run: from the sheets' help topics and their tabs' dialog templates.
file(GLOB ZUKA_HELP_SHEET_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/zuka/res/*.cpp)
foreach(sheet app_sheet type_sheet customise_sheet)
    list(APPEND ZUKA_HELP_SHEET_SOURCES ${CMAKE_CURRENT_LIST_DIR}/${sheet}.h ${CMAKE_CURRENT_LIST_DIR}/${sheet}.cpp)
endforeach()
add_custom_command(OUTPUT ${ZUKA_HELP_PAGES}
    COMMAND ${ZUKA_PYTHON3} ${PROJECT_SOURCE_DIR}/scripts/gen-help.py ${PROJECT_SOURCE_DIR} ${ZUKA_HELP_DIR}
    DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gen-help.py
        ${PROJECT_SOURCE_DIR}/zuka/settings/command_tables.cpp
        ${PROJECT_SOURCE_DIR}/zuka/vi/ex_table.cpp
        ${PROJECT_SOURCE_DIR}/zkscript/builtins.cpp
        ${PROJECT_SOURCE_DIR}/zkscript/methods.cpp
        ${PROJECT_SOURCE_DIR}/zuka/res/tips.htm
        ${ZUKA_HELP_SHEET_SOURCES}
    COMMENT "Help pages"
    VERBATIM)
add_custom_target(zuka_help ALL DEPENDS ${ZUKA_HELP_PAGES})
add_dependencies(zuka_app zuka_help)
