// The setup program: run with "--silent --dir=<program folder>" it unpacks the package appended to
// itself into that folder and writes the version files of its programs; nothing else. Exit codes: 0
// done, 2 a wrong command line, 3 a refused or damaged package, 4 the folder could not be written.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "loader/setup/Setup.Archive.h"

int main(int argc, char** argv) {
    bool silent = false;
    std::string dir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--silent")
            silent = true;
        else if (a.rfind("--dir=", 0) == 0)
            dir = a.substr(6);
    }
    // The loader starts the very file it checked, as /proc/self/fd/N; our own image is that file.
    const int self = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    TSetupInfo info;
    std::string error;
    if (self < 0 || !ReadSetupInfo(self, info, error)) {
        std::fprintf(stderr, "setup: %s\n", self < 0 ? "cannot read itself" : error.c_str());
        return 3;
    }
    if (!silent || dir.empty() || dir.front() != '/') {
        std::fprintf(stderr, "Setup of version %s. Usage: %s --silent --dir=<absolute program folder>\n",
                     info.Version.c_str(), argv[0]);
        return 2;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    if (!UnpackSetup(self, dir, error)) {
        std::fprintf(stderr, "setup: %s\n", error.c_str());
        // A refused name is the package's fault; anything else is the folder's.
        return error.rfind("Unable", 0) == 0 ? 4 : 3;
    }
    ::close(self);
    return 0;
}
