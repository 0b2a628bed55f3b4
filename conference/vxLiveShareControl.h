// What the engine tells this client's live shares about remote control beyond the share list's calls: a
// participant who left controls nothing any more. The live-share registry implements it beside IvxLiveShares.
#pragma once

#include "platform/rtl/SysUtils.h"

class IvxLiveShareControl {
  public:
    virtual ~IvxLiveShareControl() = default;
    // Every live share controlled by the participant loses its controller.
    virtual void DeleteControlDN(const String& lControlDN) = 0;
};
