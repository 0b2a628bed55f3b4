/*
 * Turns facts about the window into plain values for a caller to apply. A fixed table gives the
 * region places of each screen layout, and ArrangeLayout adds visibility and the video's
 * container. For a drag, HitDockZones marks the zones, DropDockZone picks one and DockZoneLayout
 * names the layout it leads to. Nothing is kept between calls, but the table and the zone arrays
 * are indexed by enum value, so their order must match the enums.
 */
#include "client/model/HX.MainWindow.Layout.h"

#include <cstdlib>

namespace {

using A = TRegionAlign;

struct TLayoutRow {
    TRegionPlace Video, Splitter, Share;
    TLayoutSize Size;
};

// The regions of each layout, by its ordinal (loWebinar's row is never used).
const TLayoutRow cLayoutRows[] = {
    /* loStyle1 */ {{A::MostLeft}, {A::Left}, {A::Client}, TLayoutSize::VideoWidth},
    /* loStyle2 */ {{A::MostRight}, {A::Right}, {A::Client}, TLayoutSize::VideoWidth},
    /* loStyle3 */ {{A::MostTop}, {A::Top}, {A::Client}, TLayoutSize::VideoHeight},
    /* loWebinar */ {},
    /* loShare */ {{A::None, true}, {A::None, true}, {A::Client}, TLayoutSize::None},
    /* loVideo */ {{A::Client}, {A::None, true}, {A::None, true}, TLayoutSize::None},
    /* loClassic */ {{A::None, true}, {A::None, true}, {A::Client}, TLayoutSize::ClassicHeight},
};

} // namespace

TLayoutArrangement ArrangeLayout(const TLayoutFacts& lFacts) {
    TLayoutArrangement a;
    // This must come before the table is indexed: a value beyond loClassic would read past its
    // last row.
    if (lFacts.Layout == loWebinar || lFacts.Layout > loClassic) {
        a.Arranges = false;
        return a;
    }
    const bool classic = lFacts.Layout == loClassic;
    a.VideoInClassic = classic;
    a.MoveVideoFrame = !lFacts.VideoFloating;
    // True only on entering the classic layout: loStyle1 to loClassic gives true, loClassic again
    // gives false.
    a.CheckSideMenu = classic && lFacts.Previous != loClassic;
    a.VideoVisible = !classic && !lFacts.VideoFloating;
    a.ClassicVisible = classic && !lFacts.VideoFloating;
    const TLayoutRow& row = cLayoutRows[lFacts.Layout];
    a.Video = row.Video;
    a.Splitter = row.Splitter;
    a.Share = row.Share;
    a.SizeFromData = row.Size;
    return a;
}

int32_t LayoutPopupIndex(TScreenLayout lLayout) {
    switch (lLayout) {
    case loStyle2:
        return 1;
    case loStyle3:
        return 2;
    case loShare:
        return 3;
    case loVideo:
        return 4;
    case loClassic:
        return 5;
    default:
        return 0;
    }
}

TScreenLayout DockZoneLayout(TVideoDockZone lZone) {
    switch (lZone) {
    case vdzTop:
        return loStyle3;
    case vdzLeft:
        return loStyle1;
    case vdzRight:
        return loStyle2;
    default:
        return loClassic;
    }
}

TDockZoneHits HitDockZones(const TDockZoneRects& lZones, TDockPoint lPoint, float lDistance, TScreenLayout lCurrent) {
    TDockZoneHits hits{};
    // A distance of exactly 30 does not count yet.
    if (!(lDistance > cDockMinDistance)) return hits;
    for (size_t i = 0; i < cVideoDockZoneCount; ++i) {
        const TRect& r = lZones[i];
        if (r.IsEmpty() || DockZoneLayout(TVideoDockZone(i)) == lCurrent) continue;
        // Right and bottom edges are excluded, so zones that touch don't both light on their
        // shared edge.
        hits[i] = lPoint.X >= float(r.Left) && lPoint.X < float(r.Right) && lPoint.Y >= float(r.Top) &&
                  lPoint.Y < float(r.Bottom);
    }
    return hits;
}

// When nothing is hit, lZone keeps the caller's value.
bool DropDockZone(const TDockZoneHits& lHits, TVideoDockZone& lZone) {
    for (size_t i = 0; i < cVideoDockZoneCount; ++i)
        if (lHits[i]) {
            lZone = TVideoDockZone(i);
            return true;
        }
    return false;
}

bool IsMinimizeRequest(const TRect& lClient) {
    return lClient.Left < cMinimizedPosition && lClient.Top < cMinimizedPosition;
}

TRect FloatingWindowBounds(const TRect& lClient, TSize lOuter, TSize lInner) {
    // An outer size of 816 by 639 around a client of 800 by 600 gives a border of 8 and a title of
    // 639 - 600 - 8 = 31.
    const int32_t border = (lOuter.cx - lInner.cx) / 2;
    const int32_t title = lOuter.cy - lInner.cy - border;
    return {lClient.Left - border, lClient.Top - title, lClient.Right + border, lClient.Bottom + border};
}

TLayoutAreaData AreaPane(const TAreaFacts& lFacts) {
    TLayoutAreaData p;
    // Availability is tested first, so an unavailable area is hidden even if it is marked as
    // floating.
    if (!lFacts.Available) {
        p.State = lpsHidden;
        return p;
    }
    if (lFacts.Floating) {
        p.State = lpsFloating;
        p.Width = float(lFacts.WindowBounds.Width());
        p.Height = float(lFacts.WindowBounds.Height());
        p.Left = float(lFacts.WindowBounds.Left);
        p.Top = float(lFacts.WindowBounds.Top);
        p.Monitor = lFacts.Monitor;
        return p;
    }
    p.State = lpsDocked;
    p.Width = lFacts.Width;
    p.Height = lFacts.Height;
    return p;
}

int32_t NearestPIPEntry(const std::vector<int32_t>& lTags, int32_t lValue) {
    int32_t best = 0, distance = 100;
    for (size_t i = 0; i < lTags.size(); ++i) {
        const int32_t d = std::abs(lTags[i] - lValue);
        // The strict comparison keeps the first of equal distances: tags 10, 20, 30 and value 25
        // give entry 1.
        if (d < distance) {
            distance = d;
            best = int32_t(i);
        }
    }
    return best;
}
