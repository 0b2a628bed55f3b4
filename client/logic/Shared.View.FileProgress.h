// A progress window for one file sent or received.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

class IViewFileProgress {
  public:
    // Whether the user pressed cancel; reading clears the flag.
    virtual bool GetAbort() = 0;
    // lKind: the logic passes 3.
    virtual void Initialize(int32_t lKind, const String& lTitle, const String& lFileName, bool lUpload) = 0;
    // Shows the window and clears the abort flag.
    virtual void ShowProgress() = 0;
    virtual void CloseProgress() = 0;
    virtual void SetProgress(int32_t lPercent) = 0;

  protected:
    virtual ~IViewFileProgress() = default;
};
