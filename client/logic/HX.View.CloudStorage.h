// The cloud-storage browser.
#pragma once

#include <cstdint>

class IViewCloudStorage {
  public:
    // lLaunchKind: 0 stand-alone, 1 a document to share, 2 files to hand out.
    virtual void ShowCloudStorageView(int32_t lLaunchKind) = 0;
    virtual void Close() = 0;

  protected:
    virtual ~IViewCloudStorage() = default;
};
