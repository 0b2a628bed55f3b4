// The room-system invitation window.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// Shows the invitation window, refreshes it and passes it a status per DN; the protected
// destructor keeps callers from deleting it here.
class IViewInviteMeetingRoom {
  public:
    virtual void Show(bool lDialInPage) = 0;
    virtual void UpdateDialInInfrormation() = 0;
    virtual void UpdateControls() = 0;
    virtual void OnStatus(const String& lDN, int32_t lStatus, const String& lAddress) = 0;

  protected:
    virtual ~IViewInviteMeetingRoom() = default;
};
