/*
 * Holds the dialog's six preset blocks and answers which of them a vertical market shows and which
 * page a mode opens on. Blocks are addressed by their place in cPresetBlocks, which must stay in
 * step with TPresetBlockIndex. Two blocks can share a mode type, so a type does not identify a
 * block.
 */
#include "client/model/Shared.ModeSelect.h"

// The texts are the product's own, the doubled blank and the trailing one included.
const std::array<TPresetBlock, cPresetBlockCount> cPresetBlocks = {{
    {u"LayoutModeMeeting", u"Meeting ",
     u"A standard setting for smaller  sized meetings where participants' privileges are limited to the minimum "
     u"necessary.",
     u"ImageCheckboxModeMeeting", pmtMeeting},
    {u"LayoutModeCollaboration", u"Collaboration",
     u"An open environment for group discussion and collaboration with video, audio and sharing on.",
     u"ImageCheckboxModeCollaboration", pmtCollaboration},
    {u"LayoutModeProject", u"Working Session",
     u"For project working sessions where everyone can share documents and design tools such as AutoCAD\u00AE "
     u"and other design applications.",
     u"ImageCheckboxModeProject", pmtCollaboration},
    {u"LayoutPresentation", u"Presentation",
     u"Ideal for larger meetings where one person is presentating to many attendees - no video, attendees will "
     u"be muted.",
     u"ImageCheckboxModePresentation", pmtPresentation},
    {u"LayoutDesignReview", u"Design Review Presentation",
     u"Ideal for larger review meetings and presentations for many attendees, where attendee privileges are "
     u"limited, audio is muted and video is disabled.",
     u"ImageCheckboxModeDesignReview", pmtPresentation},
    {u"LayoutBoardroom", u"Boardroom",
     u"A setting that provides HD quality video and sharing to corporate meeting rooms equipped with high-end "
     u"conference hardware.",
     u"ImageCheckboxModeBoardroom", pmtBoardroom},
}};

// Meeting and Boardroom show in both cases; the other four form two pairs that replace each other.
bool PresetBlockVisible(size_t lIndex, TVerticalMarket lVertical) {
    const bool aecm = lVertical == vmAECM;
    switch (lIndex) {
    case pbiCollaboration:
    case pbiPresentation:
        return !aecm;
    case pbiProject:
    case pbiDesignReview:
        return aecm;
    default:
        // Meeting and Boardroom end up here and are visible; an index of 6 or more is not.
        return lIndex < cPresetBlockCount;
    }
}

// Returns indices into cPresetBlocks in dialog order: 0, 2, 4, 5 for vmAECM and 0, 1, 3, 5
// otherwise.
std::vector<size_t> VisiblePresetBlocks(TVerticalMarket lVertical) {
    std::vector<size_t> shown;
    for (size_t i = 0; i < cPresetBlockCount; ++i)
        if (PresetBlockVisible(i, lVertical)) shown.push_back(i);
    return shown;
}

TCurrentPageState PageStateOf(TPresetModeType lModeType) {
    switch (lModeType) {
    case pmtUnknown:
        return cpsUnknown;
    case pmtCustom:
        return cpsCustom;
    // Any type other than unknown and custom counts as a preset, so a newly added type opens the
    // preset page without a change here.
    default:
        return cpsPreset;
    }
}
