# A link feature for libraries only some programs of a library's users need: "$<LINK_LIBRARY:AS_NEEDED,lib>".
set(CMAKE_LINK_LIBRARY_USING_AS_NEEDED "LINKER:--push-state,--as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_AS_NEEDED_SUPPORTED TRUE)

# vx_module(<library> DEPS <libs...> [TEST_DEPS <libs...>])
# One static library made of the folder's *.cpp files and one GoogleTest binary of its *_test.cpp files.
function(vx_module name)
    cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
        list(REMOVE_ITEM srcs ${tests})
    endif()
    if(NOT srcs)
        return()  # a folder of headers only has no library
    endif()
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    if(tests AND BUILD_TESTING)
        add_executable(${name}_test ${tests})
        target_link_libraries(${name}_test PRIVATE ${name} vx_testmain ${M_TEST_DEPS})
        gtest_discover_tests(${name}_test
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 300 ENVIRONMENT "VX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    endif()
endfunction()
