// Makes a setup: the setup program, then the package of a folder tree (see Setup.Archive.h).
// vxsetup-pack --stub <setup program> --version <a.b.c.d> --program <name>... --out <setup> <folder>
#include <cstdio>
#include <string>

#include "loader/setup/Setup.Archive.h"

int main(int argc, char** argv) {
    std::string stub, out, folder;
    TSetupInfo info;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--stub" && hasValue)
            stub = argv[++i];
        else if (a == "--version" && hasValue)
            info.Version = argv[++i];
        else if (a == "--program" && hasValue)
            info.Programs.push_back(argv[++i]);
        else if (a == "--out" && hasValue)
            out = argv[++i];
        else
            folder = a;
    }
    if (stub.empty() || out.empty() || folder.empty() || info.Version.empty()) {
        std::fprintf(stderr,
                     "Usage: %s --stub <setup program> --version <a.b.c.d> [--program <name>]... --out "
                     "<setup> <folder>\n",
                     argv[0]);
        return 2;
    }
    std::vector<TSetupEntry> entries;
    std::string error;
    if (!CollectEntries(folder, entries, error) || !WriteSetup(stub, out, info, entries, error)) {
        std::fprintf(stderr, "vxsetup-pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
