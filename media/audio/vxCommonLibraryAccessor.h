// A shared library loaded by name, whose functions are fetched behind an interface.
#pragma once

#include <memory>

#include "platform/rtl/SysUtils.h"

class ILibraryAccessor {
  public:
    virtual ~ILibraryAccessor() = default;
    // lProc gets the function's address (nullptr when the library lacks it); unchanged when not loaded.
    virtual void FetchProc(void*& lProc, const char* lProcName) = 0;
};

class TLibraryAccessor : public TObject, public ILibraryAccessor {
  public:
    TLibraryAccessor() = default;
    ~TLibraryAccessor() override;
    TLibraryAccessor(const TLibraryAccessor&) = delete;
    TLibraryAccessor& operator=(const TLibraryAccessor&) = delete;

    // Frees a library loaded before, then loads lLibName; any failure leaves it unloaded.
    void Init(const String& lLibName);
    void FetchProc(void*& lProc, const char* lProcName) override;
    bool IsLoaded() const { return FHandle != nullptr; }

  private:
    void* FHandle = nullptr;
};

// nullptr when the library cannot be loaded.
std::shared_ptr<ILibraryAccessor> CreateLibraryAccessor(const String& lLibName);
