# vx_sound_tests(<test names...>): tests that play and record sound in real time on a private sound server
# run one at a time. Their pass marks (a tone's level, how far its echo is cancelled) hold only when the
# sound server's periods are met, and two of them side by side on a small machine miss periods. Each also
# claims a processor of its own (see VX_BUSY_TEST_PROPERTIES) beside the tests that only wait.
function(vx_sound_tests)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/vx_sound_tests.cmake")
    set(text "")
    foreach(test IN LISTS ARGN)
        string(APPEND text "set_tests_properties(\"${test}\" PROPERTIES RESOURCE_LOCK vx_realtime_sound ${VX_BUSY_TEST_PROPERTIES})\n")
    endforeach()
    file(WRITE "${script}" "${text}")
    # After the test binary's own discovery script, which adds the tests.
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()
