/*
 * Works out what a share's frame shows and when it gives up, from plain numbers and lists. The
 * free functions keep no state, so a caller may ask again at any change; the target watch alone
 * remembers something, the tick of the first invisible sync. The two quality mappings must agree
 * with each other: the number an item sets has to fall in that item's own range.
 */
#include "share/live/vxLiveShareFrameRules.h"

#include <algorithm>

namespace {

constexpr int32_t cBalancedFrom = 35, cHighFrom = 75;
constexpr int32_t cLowQuality = 20, cBalancedQuality = 50, cHighQuality = 100;

} // namespace

TLiveShareQualityItem LiveShareQualityItem(int32_t lQuality) {
    if (lQuality < cBalancedFrom) return TLiveShareQualityItem::Low;
    return lQuality < cHighFrom ? TLiveShareQualityItem::Balanced : TLiveShareQualityItem::High;
}

int32_t LiveShareQualityOf(TLiveShareQualityItem lItem) {
    switch (lItem) {
    case TLiveShareQualityItem::Low:
        return cLowQuality;
    case TLiveShareQualityItem::High:
        return cHighQuality;
    default:
        return cBalancedQuality;
    }
}

std::vector<TGiveControlItem> GiveControlItems(const std::vector<TGiveControlParticipant>& lParticipants,
                                               const String& lLocalDN, const String& lControlDN) {
    std::vector<TGiveControlItem> items;
    for (const TGiveControlParticipant& p : lParticipants) {
        // Only desktop systems can be given control; phones and tablets cannot drive a mouse.
        if (!p.Kinds.Contains(ukWeb) || SameText(p.DN, lLocalDN) || (p.OS != osWindows && p.OS != osMacOSX)) continue;
        // The empty check keeps a participant with an empty DN from being checked while nobody has
        // control.
        items.push_back({p.DN, p.CN, !lControlDN.empty() && SameText(p.DN, lControlDN)});
    }
    return items;
}

TLiveShareHeaderRoom LiveShareHeaderRoom(int32_t lFrameWidth, int32_t lLargeHeaderWidth, int32_t lLabelWidth,
                                         int32_t lStopControlWidth, int32_t lSmallHeaderWidth) {
    using R = TLiveShareHeaderRoom;
    R room;
    int32_t lack = std::max(0, lLargeHeaderWidth + R::cHeaderSlack - lFrameWidth);
    const auto give = [&lack](int32_t lWidth) {
        int32_t kept = lWidth - std::min(lack, lWidth);
        // A part left too small goes whole and may free more than was lacking. Frame 160, header
        // 260, label 120: 116 are lacking, 4 would stay, so all 120 go and the button is not
        // touched.
        if (kept < R::cMinHeaderPart) kept = 0;
        lack = std::max(0, lack - (lWidth - kept));
        return kept;
    };
    room.Label = give(lLabelWidth);
    room.StopControl = give(lStopControlWidth);
    room.LargeHeader = lLargeHeaderWidth - (lLabelWidth - room.Label) - (lStopControlWidth - room.StopControl);
    room.SmallHeader = std::max(0, std::min(lSmallHeaderWidth, lFrameWidth - R::cHeaderSlack));
    return room;
}

bool TLiveShareTargetWatch::Sync(bool lVisible, uint64_t lTicks) {
    if (lVisible) {
        FInvisible = false;
        return false;
    }
    if (!FInvisible) {
        FInvisible = true;
        FInvisibleStartTicks = lTicks;
        return false;
    }
    // Counted from the first invisible sync: with 5020 stored, 6020 is still false and 6040 is
    // true.
    return lTicks < FInvisibleStartTicks || lTicks - FInvisibleStartTicks > cInvisibleMs;
}
