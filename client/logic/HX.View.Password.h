// The meeting password prompt.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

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
