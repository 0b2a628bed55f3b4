# A link feature for libraries only some programs of a library's users need: "$<LINK_LIBRARY:AS_NEEDED,lib>".
set(CMAKE_LINK_LIBRARY_USING_AS_NEEDED "LINKER:--push-state,--as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_AS_NEEDED_SUPPORTED TRUE)

# vx_module(<library> [SEPARATE_LIBRARY_FILES] [SEPARATE_TEST_FILES] DEPS <libs...> [TEST_DEPS <libs...>])
# One static library made of the folder's *.cpp files and one GoogleTest binary of its *_test.cpp files.
# Each test binary's tests carry its name as a CTest label, so CI can run one binary's tests alone.
#
# Both are unity builds: cUnityBatch files at a time compile as one, which parses their shared headers and
# emits their shared inline code once instead of once a file (most of a sanitizer build's time). The files of
# a batch then share one scope: a name a file keeps to itself (an unnamed namespace, static) must not be
# defined by another file of the module too. SEPARATE_LIBRARY_FILES and SEPARATE_TEST_FILES keep a module's
# library or test files compiled one by one until such clashes are renamed. VX_UNITY=OFF turns it off for all.

# The standard and runtime headers that nearly every file includes, compiled once per target instead of
# once per file; test binaries add GoogleTest and the test support. A library of fewer files than
# cPrecompileFrom gains less than its header costs to build. Only with clang: it spends a third to two
# thirds of a file's time on these headers and loads its precompiled form cheaply, while GCC's
# (about 100 MB with debug information) costs as much to load as it saves.
set(VX_PRECOMPILED_HEADERS
    <algorithm> <chrono> <cstring> <functional> <memory> <mutex> <string> <thread> <vector>
    "${CMAKE_SOURCE_DIR}/platform/rtl/SysUtils.h"
    "${CMAKE_SOURCE_DIR}/platform/rtl/Classes.h")
set(VX_TEST_PRECOMPILED_HEADERS <gtest/gtest.h> ${VX_PRECOMPILED_HEADERS} "${CMAKE_SOURCE_DIR}/testing/TestSupport.h")
set(cPrecompileFrom 4)
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()

option(VX_UNITY "Unity builds of the modules' libraries and test binaries" ON)
set(cUnityBatch 8)
function(vx_unity target)
    if(VX_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${cUnityBatch})
    endif()
endfunction()

function(vx_module name)
    cmake_parse_arguments(M "SEPARATE_LIBRARY_FILES;SEPARATE_TEST_FILES" "" "DEPS;TEST_DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
    if(tests)
        list(REMOVE_ITEM srcs ${tests})
    endif()
    if(NOT srcs)
        return()  # a folder of headers only has no library
    endif()
    add_library(${name} STATIC ${srcs})
    list(LENGTH srcs count)
    if(count GREATER_EQUAL cPrecompileFrom)
        target_precompile_headers(${name} PRIVATE ${VX_PRECOMPILED_HEADERS})
    endif()
    if(NOT M_SEPARATE_LIBRARY_FILES)
        vx_unity(${name})
    endif()
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    if(tests AND BUILD_TESTING)
        add_executable(${name}_test ${tests})
        target_link_libraries(${name}_test PRIVATE ${name} vx_testmain ${M_TEST_DEPS})
        target_precompile_headers(${name}_test PRIVATE ${VX_TEST_PRECOMPILED_HEADERS})
        if(NOT M_SEPARATE_TEST_FILES)
            vx_unity(${name}_test)
        endif()
        gtest_discover_tests(${name}_test
            WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
            DISCOVERY_TIMEOUT 120
            PROPERTIES TIMEOUT 300 LABELS ${name}_test ENVIRONMENT "VX_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
    endif()
endfunction()
