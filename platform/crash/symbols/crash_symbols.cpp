// Adds the symbolised stack trace to a crash report: vx_crash_symbols <report> <pid> [<interrupted instruction>]. The
// dying process starts it after writing its raw trace and waits, so its modules can be read from /proc while it still
// lives; symbols are loaded here, where a broken heap or a held allocator lock of the dying process does not matter.
#include <cxxabi.h>
#include <elfutils/libdwfl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The addresses of the raw trace, from lines ending in "[0x…]".
std::vector<uintptr_t> RawAddresses(const std::string& report) {
    std::vector<uintptr_t> out;
    const size_t start = report.find("\nStack trace:\n");
    if (start == std::string::npos) return out;
    std::istringstream lines(report.substr(start + 14));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        const size_t open = line.rfind("[0x");
        if (open == std::string::npos || line.back() != ']') break;
        out.push_back(uintptr_t(std::strtoull(line.c_str() + open + 1, nullptr, 16)));
    }
    return out;
}

std::string Demangled(const char* name) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && d ? std::string(d.get()) : std::string(name);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) return 2;
    const std::string path = argv[1];
    const pid_t pid = pid_t(std::atoi(argv[2]));
    const uintptr_t interrupted = argc == 4 ? uintptr_t(std::strtoull(argv[3], nullptr, 10)) : 0;
    std::string report;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return 1;
        std::ostringstream s;
        s << in.rdbuf();
        report = s.str();
    }
    const std::vector<uintptr_t> addresses = RawAddresses(report);
    if (addresses.empty()) return 1;

    static char* debuginfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                             &debuginfoPath};
    Dwfl* dwfl = dwfl_begin(&callbacks);
    if (!dwfl) return 1;
    if (dwfl_linux_proc_report(dwfl, pid) != 0 || dwfl_report_end(dwfl, nullptr, nullptr) != 0) {
        dwfl_end(dwfl);
        return 1;
    }
    std::string text = "\nStack trace with symbols:\n";
    for (size_t i = 0; i < addresses.size(); ++i) {
        // A return address points past its call: look the call itself up, except in the frame where the trace
        // was taken and the one the signal interrupted. That one holds the faulting instruction itself, which
        // may be its function's first, and one byte before it lies in another function.
        const bool exact = i == 0 || (interrupted && addresses[i] == interrupted);
        const Dwarf_Addr at = Dwarf_Addr(addresses[i]) - (exact ? 0 : 1);
        Dwfl_Module* module = dwfl_addrmodule(dwfl, at);
        char head[48];
        std::snprintf(head, sizeof head, "#%-2zu 0x%016llx ", i, static_cast<unsigned long long>(addresses[i]));
        text += head;
        const char* name = module ? dwfl_module_addrname(module, at) : nullptr;
        text += name ? Demangled(name) : "??";
        int line = 0;
        const char* file = nullptr;
        if (Dwfl_Line* l = module ? dwfl_module_getsrc(module, at) : nullptr)
            file = dwfl_lineinfo(l, nullptr, &line, nullptr, nullptr, nullptr);
        if (file) {
            text += " at " + std::string(file) + ":" + std::to_string(line);
        } else if (module) {
            const char* object =
                dwfl_module_info(module, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
            if (object) text += " in " + std::string(object);
        }
        text += "\n";
    }
    dwfl_end(dwfl);
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
    return out ? 0 : 1;
}
