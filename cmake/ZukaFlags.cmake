add_compile_options(-Wall -Wextra -Wno-unused-parameter -fno-strict-aliasing)

if(ZUKA_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(ZUKA_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT ZUKA_SANITIZE STREQUAL "")
    message(FATAL_ERROR "ZUKA_SANITIZE must be address, thread or empty")
endif()

# The sanitizer builds link well over a hundred large test programs; LLVM's linker does that in less than
# half the time of the default one. The release program keeps the system linker its start-up was tuned on.
if(ZUKA_SANITIZE)
    find_program(ZUKA_LLD ld.lld)
    if(ZUKA_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
