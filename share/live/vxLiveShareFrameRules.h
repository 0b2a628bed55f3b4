// The rules of a live share's frame that need no window: which quality item its settings menu checks, whom
// "Give Control" lists, how a narrow frame's headers give way, and when an application share's frame gives
// up a target window that stays invisible.
#pragma once

#include <cstdint>
#include <vector>

#include "common/vxCommonSysInfo.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/SysUtils.h"

enum class TLiveShareQualityItem : uint8_t { Low, Balanced, High };
// "Low quality / Low bandwidth" below 35, "Balanced" from 35 to 74, "High quality / High bandwidth" above.
TLiveShareQualityItem LiveShareQualityItem(int32_t lQuality);
// The quality an item sets: 20, 50 or 100.
int32_t LiveShareQualityOf(TLiveShareQualityItem lItem);

struct TGiveControlParticipant {
    String DN, CN;
    TUserKinds Kinds;
    TvxOperatingSystemType OS = osUnknown;
};
struct TGiveControlItem {
    String DN, CN;
    bool Checked = false; // the share's controller now
};
// The participants who can take control: web participants other than the local user on Windows or macOS, in
// the order given, the controller's item checked (DNs compared without case).
std::vector<TGiveControlItem> GiveControlItems(const std::vector<TGiveControlParticipant>& lParticipants,
                                               const String& lLocalDN, const String& lControlDN);

// The widths a frame's headers keep. A frame narrower than its large header plus cHeaderSlack takes the
// difference from the large header's label first, then from its stop-control button (0 when that is not
// shown); either goes (0) once narrower than cMinHeaderPart. The small header is cut to the frame's width
// less cHeaderSlack.
struct TLiveShareHeaderRoom {
    static constexpr int32_t cHeaderSlack = 16, cMinHeaderPart = 20;
    int32_t Label = 0, StopControl = 0, SmallHeader = 0;
    int32_t LargeHeader = 0; // the large header's width with the parts above
};
TLiveShareHeaderRoom LiveShareHeaderRoom(int32_t lFrameWidth, int32_t lLargeHeaderWidth, int32_t lLabelWidth,
                                         int32_t lStopControlWidth, int32_t lSmallHeaderWidth);

// An application share's watch over its target window, asked on every sync with the tick count: a target
// that stays invisible (minimised counts as visible) for more than cInvisibleMs, or a tick count that went
// back, closes the share.
class TLiveShareTargetWatch {
  public:
    static constexpr uint64_t cInvisibleMs = 1000;
    // True when the share is to close.
    bool Sync(bool lVisible, uint64_t lTicks);

  private:
    uint64_t FInvisibleStartTicks = 0;
    bool FInvisible = false;
};
