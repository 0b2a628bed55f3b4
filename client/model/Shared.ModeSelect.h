// The meeting mode dialog's preset blocks: which the vertical market shows, in what order, and the page a
// mode opens on.
#pragma once

#include <array>
#include <vector>

#include "client/logic/Shared.Mode.h"
#include "common/vxConferenceTypes.h"

struct TPresetBlock {
    const char16_t* Layout;
    const char16_t* Title;
    const char16_t* Description;
    const char16_t* CheckBox;
    TPresetModeType Type;
};

// In the order they stand in the dialog.
enum TPresetBlockIndex : uint8_t {
    pbiMeeting,
    pbiCollaboration,
    pbiProject,
    pbiPresentation,
    pbiDesignReview,
    pbiBoardroom
};
inline constexpr size_t cPresetBlockCount = 6;
extern const std::array<TPresetBlock, cPresetBlockCount> cPresetBlocks;

// The AECM vertical shows the working-session and design-review blocks in place of collaboration and
// presentation.
bool PresetBlockVisible(size_t lIndex, TVerticalMarket lVertical);
std::vector<size_t> VisiblePresetBlocks(TVerticalMarket lVertical);

enum TCurrentPageState : uint8_t { cpsUnknown, cpsPreset, cpsCustom };
TCurrentPageState PageStateOf(TPresetModeType lModeType);
