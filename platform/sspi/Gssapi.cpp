/*
 * Fills a table of GSSAPI function pointers from the shared library on the first call that needs
 * it and hands the same table to later callers. A replacement is looked at first on each call and,
 * while set, hides the system's table. Only its pointer is kept, so it must outlive its use.
 */
#include "platform/sspi/Gssapi.h"

#include <atomic>
#include <mutex>

#include "platform/rtl/DynLibs.h"

gss_OID_desc cGssSpnegoMechanism = {6, const_cast<char*>("\x2b\x06\x01\x05\x05\x02")}; // 1.3.6.1.5.5.2
gss_OID_desc cGssHostBasedService = {10, const_cast<char*>("\x2a\x86\x48\x86\xf7\x12\x01\x02\x01\x04")};

namespace {

const char16_t* const cGssLibraryName = u"libgssapi_krb5.so.2";

template <typename T> bool Bind(HMODULE lib, T& fn, const char* name) {
    fn = reinterpret_cast<T>(GetProcAddress(lib, name));
    return fn != nullptr;
}

// Bound once and kept for the process: contexts of the package may live until its end.
const TGssApi* SystemGssApi() {
    // A failure is remembered as well: null stays the result, with no second attempt.
    static const TGssApi* api = []() -> const TGssApi* {
        HMODULE lib = LoadLibrary(cGssLibraryName);
        if (!lib) return nullptr;
        static TGssApi a;
        if (Bind(lib, a.import_name, "gss_import_name") && Bind(lib, a.release_name, "gss_release_name") &&
            Bind(lib, a.acquire_cred, "gss_acquire_cred") && Bind(lib, a.release_cred, "gss_release_cred") &&
            Bind(lib, a.init_sec_context, "gss_init_sec_context") &&
            Bind(lib, a.delete_sec_context, "gss_delete_sec_context") &&
            Bind(lib, a.release_buffer, "gss_release_buffer"))
            return &a;
        // One missing function discards the whole table, so a table from here has each member set.
        FreeLibrary(lib);
        return nullptr;
    }();
    return api;
}

std::atomic<const TGssApi*> gReplacement{nullptr};

} // namespace

const TGssApi* GssApi() {
    if (const TGssApi* r = gReplacement.load()) return r;
    return SystemGssApi();
}

void SetGssApi(const TGssApi* lApi) {
    gReplacement = lApi;
}
