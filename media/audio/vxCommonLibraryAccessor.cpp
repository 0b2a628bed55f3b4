/*
 * Loads a shared library by name, looks up its functions and frees it with the accessor, which the
 * factory hands out only when loading succeeded.
 */
#include "media/audio/vxCommonLibraryAccessor.h"

#include "common/vxLog.h"
#include "platform/rtl/DynLibs.h"

TLibraryAccessor::~TLibraryAccessor() {
    FreeLibrary(FHandle);
}

void TLibraryAccessor::Init(const String& lLibName) {
    FreeLibrary(FHandle);
    // Cleared before loading, so that a failed load does not leave the freed handle behind for the
    // destructor to free again.
    FHandle = nullptr;
    Guarded(this, u"Init", [&] { FHandle = LoadLibrary(lLibName); });
}

void TLibraryAccessor::FetchProc(void*& lProc, const char* lProcName) {
    if (FHandle) lProc = GetProcAddress(FHandle, lProcName);
}

std::shared_ptr<ILibraryAccessor> CreateLibraryAccessor(const String& lLibName) {
    auto accessor = std::make_shared<TLibraryAccessor>();
    accessor->Init(lLibName);
    if (!accessor->IsLoaded()) return nullptr;
    return accessor;
}
