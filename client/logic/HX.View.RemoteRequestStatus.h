// The status window of a request sent to another participant (remote control, file access).
#pragma once

#include "platform/rtl/SysUtils.h"

class IViewRemoteRequestStatus {
  public:
    virtual void ShowRequest(const String& lRequest, const String& lUserName) = 0;
    // Shows the answer and hides the window after a while.
    virtual void SetStatus(const String& lText) = 0;

  protected:
    virtual ~IViewRemoteRequestStatus() = default;
};
