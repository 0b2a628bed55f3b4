// Shared-library loading on the dynamic linker.
#include "platform/rtl/DynLibs.h"

#include <dlfcn.h>

namespace {
thread_local std::string tLastError;
void TakeError() {
    const char* e = dlerror();
    tLastError = e ? e : "";
}
} // namespace

HMODULE LoadLibrary(const String& lName) {
    if (lName.empty()) return nullptr;
    // RTLD_LOCAL keeps a bound library's symbols from standing in for another library's.
    HMODULE h = dlopen(UTF8Encode(lName).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) TakeError();
    return h;
}

void* GetProcAddress(HMODULE lModule, const char* lName) {
    if (!lModule || !lName) return nullptr;
    dlerror();
    void* p = dlsym(lModule, lName);
    if (!p) TakeError();
    return p;
}

void FreeLibrary(HMODULE lModule) {
    if (lModule) dlclose(lModule);
}

String GetLastLibraryError() {
    return UTF8Decode(tLastError);
}
