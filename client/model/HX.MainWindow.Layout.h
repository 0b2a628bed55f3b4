// The main window's arrangement worked out without widgets: how each screen layout places the video, the
// share and the classic video containers, which dock zone a drag of the video area lights or drops on, the
// outer bounds of a floating window asked for a client rectangle, and one area's entry of the layout data.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "client/logic/Shared.LayoutManagerCommon.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Rect.h"

// ---------------------------------------------------------------- screen layouts

enum class TRegionAlign : uint8_t { None, MostLeft, MostRight, MostTop, Client, Left, Right, Top };

struct TLayoutFacts {
    TScreenLayout Layout = loStyle1;
    TScreenLayout Previous = loStyle1; // the layout the window showed before
    bool VideoFloating = false;
};

// One region's place: its alignment, and a zero size where the layout has no room for it.
struct TRegionPlace {
    TRegionAlign Align = TRegionAlign::None;
    bool ZeroSize = false;
};

enum class TLayoutSize : uint8_t { None, VideoWidth, VideoHeight, ClassicHeight };

struct TLayoutArrangement {
    bool Arranges = true;        // loWebinar changes nothing
    bool VideoInClassic = false; // the video frame's container: the classic one, else the ordinary one
    bool MoveVideoFrame = false; // the frame goes into its container (not while it floats)
    bool CheckSideMenu = false;  // the classic layout opens the side menu when coming from another layout
    bool VideoVisible = false;   // LayoutVideoContainer, and SplitterVideo with it
    bool ClassicVisible = false; // LayoutClassicVideoContainer, and SplitterClassicVideo with it
    TRegionPlace Video, Splitter, Share;
    TLayoutSize SizeFromData = TLayoutSize::None;
};

TLayoutArrangement ArrangeLayout(const TLayoutFacts& lFacts);
// The layout pop-up's entry for a layout (Layout 1 .. 3, Share Only, Video Only, Classic; loWebinar the first).
int32_t LayoutPopupIndex(TScreenLayout lLayout);

// ---------------------------------------------------------------- dock zones

enum TVideoDockZone : uint8_t { vdzTop, vdzLeft, vdzRight, vdzSideMenuTop };
inline constexpr size_t cVideoDockZoneCount = 4;
// A drag must have gone further than this before a zone counts.
inline constexpr float cDockMinDistance = 30;

struct TDockPoint {
    float X = 0, Y = 0;
};
// The zones' rectangles in window coordinates, in zone order; an empty rectangle is a zone not shown.
using TDockZoneRects = std::array<TRect, cVideoDockZoneCount>;
using TDockZoneHits = std::array<bool, cVideoDockZoneCount>;

// The layout a drop on the zone produces.
TScreenLayout DockZoneLayout(TVideoDockZone lZone);
// The zones lit for a point of a drag lDistance long while the window shows lCurrent: none up to the least
// distance, and never the zone of the layout already shown.
TDockZoneHits HitDockZones(const TDockZoneRects& lZones, TDockPoint lPoint, float lDistance, TScreenLayout lCurrent);
// The zone that takes the drop (the first hit in zone order); false when none does.
bool DropDockZone(const TDockZoneHits& lHits, TVideoDockZone& lZone);

// ---------------------------------------------------------------- floating windows

// A client rectangle whose left and top are both below this asks for a minimised window.
inline constexpr int32_t cMinimizedPosition = -10000;
bool IsMinimizeRequest(const TRect& lClient);
// The window rectangle whose client area is lClient, for a window now lOuter big with a client lInner big:
// the side border is half the width difference, the title the height difference less one border.
TRect FloatingWindowBounds(const TRect& lClient, TSize lOuter, TSize lInner);

// ---------------------------------------------------------------- the layout data

struct TAreaFacts {
    bool Available = true;
    bool Floating = false;
    TRect WindowBounds;          // a floating area's window, outer bounds on the screen
    int32_t Monitor = 0;         // its monitor
    float Width = 0, Height = 0; // the docked control
};
TLayoutAreaData AreaPane(const TAreaFacts& lFacts);

// The picture-in-picture size entry whose tag is nearest to lValue (below 100 away, the first best);
// entry 0 when none is near enough.
int32_t NearestPIPEntry(const std::vector<int32_t>& lTags, int32_t lValue);

// ---------------------------------------------------------------- full screen

// The exit strip collapses this long after it appeared or the mouse left it, to a tab of the strip.
inline constexpr uint32_t cFullScreenStripDelayMs = 5000;
inline constexpr float cFullScreenStripCollapsedMargin = 29;
inline constexpr float cFullScreenStripCollapseSeconds = 0.5f;
// F11.
inline constexpr uint16_t cFullScreenKey = 122;
