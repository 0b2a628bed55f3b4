// For tests: what a command wrote, with its exit status checked.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/TestSupport.h"

namespace vxtest {

// Runs a command (argument list, no shell) and answers what it wrote; an exit status other than 0 fails the
// test, with the output.
inline std::string CommandOutput(const std::vector<std::string>& argv) {
    std::string output;
    EXPECT_EQ(RunCommand(argv, &output), 0) << (argv.empty() ? std::string() : argv.front()) << ": " << output;
    return output;
}

} // namespace vxtest
