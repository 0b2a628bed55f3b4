// A meeting mode of the meeting room as the windows list it: the four presets and the room's own custom
// modes, each with its template id and its name.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

enum TPresetModeType : uint8_t { pmtUnknown, pmtMeeting, pmtCollaboration, pmtPresentation, pmtBoardroom, pmtCustom };

class ISharedMode {
  public:
    virtual ~ISharedMode() = default;
    virtual TGUID GetID() const = 0;
    virtual String GetName() const = 0;
};
