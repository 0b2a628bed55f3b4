// Server messages in the main window's message bar.
#pragma once

#include "platform/rtl/SysUtils.h"

class IViewDisplayMessage {
  public:
    // lData: the server's tagged-value payload of the message.
    virtual void DisplayMessage(const TBytes& lData) = 0;

  protected:
    virtual ~IViewDisplayMessage() = default;
};
