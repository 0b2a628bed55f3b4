# lld links the sanitizer builds' test programs, each tens of megabytes of static libraries, in a fraction of
# the time and memory GNU ld needs. Only with clang, which finds it by name; without it the default linker.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    find_program(VX_LLD ld.lld)
    if(VX_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()
