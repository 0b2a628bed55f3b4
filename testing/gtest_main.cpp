// Test entry point: the thread that runs main is the program's main thread, as in the programs, and an exception
// logged that the running test did not declare fails it.
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "testing/ExpectLoggedExceptions.h"

int main(int argc, char** argv) {
    InitMainThread();
    SetProgramArguments(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    vxtest::InstallLoggedExceptionCheck();
    const int result = RUN_ALL_TESTS();
    vxtest::RemoveLoggedExceptionCheck();
    return result;
}
