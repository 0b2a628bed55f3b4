// Test entry point: the thread that runs main is the program's main thread, as in the programs.
#include <gtest/gtest.h>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

int main(int argc, char** argv) {
    InitMainThread();
    SetProgramArguments(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
