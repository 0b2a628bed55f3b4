// A meeting mode of the meeting room as the mode selection lists it: the four presets and the room's own
// custom modes.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

enum TPresetModeType : uint8_t { pmtUnknown, pmtMeeting, pmtCollaboration, pmtPresentation, pmtBoardroom, pmtCustom };

// A custom mode of the room.
class ISharedMode {
  public:
    virtual ~ISharedMode() = default;
    virtual TGUID GetID() = 0;
    virtual String GetName() = 0;
};
