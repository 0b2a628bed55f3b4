// A meeting mode as the windows list it: its template id and its name.
#pragma once

#include "platform/rtl/SysUtils.h"

class ISharedMode {
  public:
    virtual ~ISharedMode() = default;
    virtual TGUID GetID() const = 0;
    virtual String GetName() const = 0;
};
