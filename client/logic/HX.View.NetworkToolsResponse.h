// The answer of another participant's network test.
#pragma once

#include "platform/rtl/SysUtils.h"

class IViewNetworkToolsResponse {
  public:
    virtual void ShowResponse(const String& lHeader, const String& lCaption, const String& lText) = 0;

  protected:
    virtual ~IViewNetworkToolsResponse() = default;
};
