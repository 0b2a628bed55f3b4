// Runs one PAC script through the pacparser library for the fallback engine, in a process of its own: the
// library cannot be interrupted, so the program kills this process when the script runs past its budget.
// Standard input holds the fields "<length>\n<bytes>": library, mode ("parse" or "find"), my IP, script, URL
// and host. Standard output holds records "<tag><length>\n<bytes>": E an error the library printed, P the
// script parsed, A the answer.
#include <dlfcn.h>
#include <pacparser.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool ReadField(std::string& lField) {
    size_t length = 0;
    int c;
    while ((c = std::getchar()) != '\n') {
        if (c < '0' || c > '9' || length > (size_t(1) << 30)) return false;
        length = length * 10 + size_t(c - '0');
    }
    lField.resize(length);
    return length == 0 || std::fread(lField.data(), 1, length, stdin) == length;
}

void Record(char lTag, const std::string& lText) {
    std::printf("%c%zu\n", lTag, lText.size());
    std::fwrite(lText.data(), 1, lText.size(), stdout);
    std::fflush(stdout);
}

int PrintError(const char* lFormat, va_list lArguments) {
    char text[1024];
    const int n = std::vsnprintf(text, sizeof text, lFormat, lArguments);
    Record('E', text);
    return n;
}

template <typename T> T Bound(void* lModule, const char* lName) {
    return reinterpret_cast<T>(dlsym(lModule, lName));
}

} // namespace

int main() {
    std::string library, mode, myIP, script, url, host;
    if (!ReadField(library) || !ReadField(mode) || !ReadField(myIP) || !ReadField(script) || !ReadField(url) ||
        !ReadField(host))
        return 2;
    void* module = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) return 3;
    auto init = Bound<decltype(&pacparser_init)>(module, "pacparser_init");
    auto parse = Bound<decltype(&pacparser_parse_pac_string)>(module, "pacparser_parse_pac_string");
    auto find = Bound<decltype(&pacparser_find_proxy)>(module, "pacparser_find_proxy");
    auto setMyIP = Bound<decltype(&pacparser_setmyip)>(module, "pacparser_setmyip");
    auto setPrinter = Bound<decltype(&pacparser_set_error_printer)>(module, "pacparser_set_error_printer");
    if (!init || !parse || !find) return 3;
    if (setPrinter) setPrinter(PrintError);
    if (!myIP.empty() && setMyIP) setMyIP(myIP.c_str());
    if (!init()) return 4;
    if (!parse(script.c_str())) return 0;
    Record('P', {});
    if (mode == "find") {
        const char* answer = find(url.c_str(), host.c_str());
        if (answer) Record('A', answer);
    }
    // The library's engine is not torn down: the process ends here.
    std::fflush(stdout);
    _exit(0);
}
