// One arrangement of the conference window: the screen layout, the dock site's size and its five panes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"

enum TLayoutPaneState : uint8_t { lpsDocked, lpsFloating, lpsHidden };

struct TLayoutAreaData {
    TLayoutPaneState State = lpsDocked;
    // Pixels, or fractions of the dock site (or of a floating pane's monitor) in the form that travels.
    float Width = 0, Height = 0;
    // A floating pane's position; 0 otherwise.
    float Left = 0, Top = 0;
    int32_t Monitor = 0;
};

// The panes by index.
inline constexpr size_t cLayoutPaneSideMenu = 0;
inline constexpr size_t cLayoutPaneVideo = 1;
inline constexpr size_t cLayoutPaneChat = 2;
// A further pane the main window does not use.
inline constexpr size_t cLayoutPaneFurther = 3;
inline constexpr size_t cLayoutPaneShare = 4;

struct TLayoutData {
    TScreenLayout Layout{};
    // The dock site in pixels.
    int32_t Width = 0, Height = 0;
    std::array<TLayoutAreaData, 5> Panes{};
};

// ---------------------------------------------------------------- conversions

// The default record of a layout for a dock site of lWidth x lHeight and a side menu lSideMenuWidth wide.
TLayoutData NewLayoutData(TScreenLayout lLayout, int32_t lWidth, int32_t lHeight, float lSideMenuWidth);
// The record in the form that travels: relative to the sender's dock site (and to the monitor of a floating
// pane), written as an extensible string.
TBytes LayoutDataToBytes(const TLayoutData& lData);
// The travelling form made absolute for a dock site of lWidth x lHeight; false when lBytes is not a whole
// record (a truncated or damaged one, or one without its layout), leaving lData untouched.
bool LayoutDataFromBytes(const TBytes& lBytes, int32_t lWidth, int32_t lHeight, TLayoutData& lData);
// Every pane's size rounded, its position truncated.
void RoundLayoutData(TLayoutData& lData);

// The monitors as the window system lists them; tests install their own list.
struct TLayoutMonitor {
    TRect BoundsRect;
    bool Primary = false;
};
using TLayoutMonitorSource = std::function<std::vector<TLayoutMonitor>()>;
// Null restores the window system's list; answers the source it replaces.
TLayoutMonitorSource SetLayoutMonitorSource(TLayoutMonitorSource lSource);
// The bounds of monitor lIndex, of the primary monitor when lIndex is not below the count, an empty rectangle
// without monitors; raises EListError for a negative index.
TRect GetMonitorBounds(int32_t lIndex);
// A screen rectangle on monitor lMonitor as world coordinates of that monitor, and back: the top-left relative
// to the monitor and the size are each converted to ten-thousandths of the monitor's sides.
TRect ScreenRectToWorld(const TRect& lRect, int32_t lMonitor);
TRect WorldRectToScreen(const TRect& lWorld, int32_t lMonitor);
