// Remote-control questions in the main window's message bar; their buttons answer through the share logic.
#pragma once

#include "platform/rtl/SysUtils.h"

class IViewHXDisplayMessage {
  public:
    // May the user control this computer?
    virtual void AskAllowRemoteControl(const String& lUserDN, const String& lUserName) = 0;
    // May the user control this share?
    virtual void AskAllowRequestedControl(const String& lUserDN, const String& lUserName, const String& lShareDN,
                                          const String& lShareName) = 0;

  protected:
    virtual ~IViewHXDisplayMessage() = default;
};
