// Loading shared libraries by name and finding their functions (the class library's LoadLibrary family).
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

using HMODULE = void*;

// Loads through the system's library search when the name has no folder, else that file; nullptr on failure.
HMODULE LoadLibrary(const String& lName);
// The function's address, nullptr when the library lacks it.
void* GetProcAddress(HMODULE lModule, const char* lName);
void FreeLibrary(HMODULE lModule);
// The loader's text for the last failure of this thread (empty when there is none).
String GetLastLibraryError();
