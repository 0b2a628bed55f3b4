// The meeting password prompt.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// What the prompt asks for: the meeting's password, a host's or presenter's, or the meeting's again after the one sent
// was refused.
inline constexpr int32_t cPasswordMeeting = 0;
inline constexpr int32_t cPasswordRole = 1;
inline constexpr int32_t cPasswordMeetingRefused = 2;

class IViewPassword {
  public:
    // Modal; true with the typed password.
    virtual bool Execute(int32_t lOption, String& lPassword) = 0;
    virtual void ClosePassword() = 0;
    // Frees the prompt.
    virtual void Release() = 0;

  protected:
    virtual ~IViewPassword() = default;
};
