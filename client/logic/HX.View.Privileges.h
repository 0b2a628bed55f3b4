// The privileges dialog of one participant.
#pragma once

#include "platform/rtl/SysUtils.h"

class IViewPrivileges {
  public:
    // Modal.
    virtual void ShowPrivileges() = 0;
    // Refreshes when lUserDN is the user shown.
    virtual void UpdatePrivileges(const String& lUserDN) = 0;
    virtual void SetUserDN(const String& lUserDN) = 0;
    // Frees the dialog.
    virtual void Release() = 0;

  protected:
    virtual ~IViewPrivileges() = default;
};
