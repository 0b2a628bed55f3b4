// The join form of the main window.
#pragma once

#include "platform/rtl/SysUtils.h"

class IViewJoin {
  public:
    // Modal; true when confirmed with a meeting id.
    virtual bool ShowJoinDialog(String& lConferenceID, String& lPassword) = 0;

  protected:
    virtual ~IViewJoin() = default;
};
