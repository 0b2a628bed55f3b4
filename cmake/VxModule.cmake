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
