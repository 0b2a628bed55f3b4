// For tests: another process with top-level windows on the display of DISPLAY, one per argument (see
// ParseXWindowSpec); it keeps them until it is stopped or the display ends.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/screen/testsupport/XTestWindows.h"

int main(int argc, char** argv) {
    std::vector<vxtest::TXWindowSpec> specs;
    for (int i = 1; i < argc; ++i) {
        vxtest::TXWindowSpec spec;
        if (!vxtest::ParseXWindowSpec(argv[i], spec)) {
            std::fprintf(stderr, "bad window: %s\n", argv[i]);
            return 2;
        }
        specs.push_back(spec);
    }
    vxtest::TXTestWindows windows(specs);
    if (!windows.Ready()) return 1;
    windows.ServeUntilTheDisplayEnds();
}
