// The layout record's default arrangements, its travelling form (relative sizes in an extensible string)
// and the monitors that floating panes and world coordinates refer to.
#include "client/logic/Shared.LayoutManagerCommon.h"

#include <cmath>

#include "common/vxBitmap.h"
#include "common/vxExtensibleStrings.h"
#include "platform/fmx/FMX.Forms.h"

namespace {

// Keys of the text form; pane entries add the pane's index.
constexpr int32_t cKeyLayout = 3300;
// Bases stand ten apart and the added index runs from 0 to 4, so the ranges never overlap: the
// share pane's width is 3320 + 3 = 3323. Both ends must agree on these numbers, or a record is
// misread.
constexpr int32_t cKeyState = 3310;
constexpr int32_t cKeyWidth = 3320;
constexpr int32_t cKeyHeight = 3330;
constexpr int32_t cKeyLeft = 3340;
constexpr int32_t cKeyTop = 3350;
constexpr int32_t cKeyMonitor = 3360;
// The index each pane travels under; the further pane (index 2) is never written.
constexpr int32_t cWrittenIndex[] = {4, 0, 1, -1, 3};
// Differs from the written table only for the further pane, which is looked up under index 2. The
// other entries must match that table, or panes would swap places between sender and receiver.
constexpr int32_t cReadIndex[] = {4, 0, 1, 2, 3};
constexpr TScreenLayout cLastLayout = loClassic;

TLayoutMonitorSource& MonitorSource() {
    static TLayoutMonitorSource source; // main thread
    return source;
}

std::vector<TLayoutMonitor> Monitors() {
    // Asked again on every call, so a changed monitor list takes effect at once.
    if (MonitorSource()) return MonitorSource()();
    std::vector<TLayoutMonitor> list;
    for (int i = 0; i < Screen->GetDisplayCount(); ++i) {
        const TDisplay d = Screen->GetDisplay(i);
        list.push_back({d.BoundsRect, d.Primary});
    }
    return list;
}

// The height that the panes below the video pane share in loStyle3.
float BelowVideoHeight(const TLayoutData& lData, float lVideoHeight) {
    // Takes pixels, never a fraction: a dock site 900 high with a video height of 300.6 leaves
    // 600.
    return float(lData.Height) - std::trunc(lVideoHeight);
}

// The side menu runs beside the video pane and so keeps the full dock height as its base.
bool UsesBelowVideoHeight(const TLayoutData& lData, size_t lPane) {
    return lData.Layout == loStyle3 && lPane != cLayoutPaneSideMenu && lPane != cLayoutPaneVideo;
}

// lToRelative: pixels to fractions; otherwise the reverse. lHeight is the dock height that pane uses.
void ConvertPane(TLayoutAreaData& p, float lWidth, float lHeight, bool lToRelative) {
    if (p.State == lpsDocked) {
        if (lToRelative) {
            p.Width /= lWidth;
            // The height is 0 when the video pane fills the dock site in loStyle3; the pane then
            // travels with height 0 instead of an infinity or a NaN.
            p.Height = lHeight != 0 ? p.Height / lHeight : 0;
        } else {
            p.Width *= lWidth;
            p.Height *= lHeight;
        }
    } else if (p.State == lpsFloating) {
        // Here the index may come from another machine; one beyond the local count lands on the
        // primary monitor.
        const TRect m = GetMonitorBounds(p.Monitor);
        const float mw = float(m.Width()), mh = float(m.Height());
        if (mw <= 0 || mh <= 0) return;
        if (lToRelative) {
            p.Width /= mw;
            p.Height /= mh;
            // On a monitor 1920 wide starting at 1920, a left of 2400 becomes (2400 - 1920) / 1920
            // = 0.25, and the reverse gives 0.25 * 1920 + 1920 = 2400.
            p.Left = (p.Left - float(m.Left)) / mw;
            p.Top = (p.Top - float(m.Top)) / mh;
        } else {
            p.Width *= mw;
            p.Height *= mh;
            p.Left = p.Left * mw + float(m.Left);
            p.Top = p.Top * mh + float(m.Top);
        }
    }
}

void ToRelative(TLayoutData& d) {
    // A dock site without area would divide by zero; nothing is converted then, floating panes
    // included.
    if (d.Width == 0 || d.Height == 0) return;
    // Taken before the loop, which turns the video pane's height into a fraction.
    const float below = BelowVideoHeight(d, d.Panes[cLayoutPaneVideo].Height);
    for (size_t i = 0; i < d.Panes.size(); ++i)
        ConvertPane(d.Panes[i], float(d.Width), UsesBelowVideoHeight(d, i) ? below : float(d.Height), true);
}

void ToAbsolute(TLayoutData& d) {
    if (d.Width == 0 || d.Height == 0) return;
    // The video pane first: the panes below it in loStyle3 use the height it leaves.
    ConvertPane(d.Panes[cLayoutPaneVideo], float(d.Width), float(d.Height), false);
    const float below = BelowVideoHeight(d, d.Panes[cLayoutPaneVideo].Height);
    for (size_t i = 0; i < d.Panes.size(); ++i)
        if (i != cLayoutPaneVideo)
            ConvertPane(d.Panes[i], float(d.Width), UsesBelowVideoHeight(d, i) ? below : float(d.Height), false);
}

} // namespace

TLayoutData NewLayoutData(TScreenLayout lLayout, int32_t lWidth, int32_t lHeight, float lSideMenuWidth) {
    TLayoutData d;
    d.Layout = lLayout;
    d.Width = lWidth;
    d.Height = lHeight;
    d.Panes[cLayoutPaneSideMenu].Width = lSideMenuWidth;
    d.Panes[cLayoutPaneSideMenu].Height = float(lHeight);
    // For loClassic only the side menu gets a size; the other panes stay docked at 0 x 0.
    if (lLayout == loClassic) return d;
    // Floating point keeps the thirds exact enough to be rounded later: a width of 1000 gives
    // 333.33, where integers would already drop the fraction.
    const long double w = lWidth, h = lHeight;
    const auto set = [&](size_t lPane, long double lW, long double lH) {
        d.Panes[lPane].Width = float(lW);
        d.Panes[lPane].Height = float(lH);
    };
    const auto hide = [&](size_t lPane) { d.Panes[lPane].State = lpsHidden; };
    switch (lLayout) {
    // A 1200 x 900 dock site gives three panes of 400 x 300, which together fill its height, and a
    // share pane of 800 x 900.
    case loStyle1:
    case loStyle2:
        set(cLayoutPaneVideo, w / 3, h / 3);
        set(cLayoutPaneChat, w / 3, h / 3);
        set(cLayoutPaneFurther, w / 3, h / 3);
        set(cLayoutPaneShare, 2 * w / 3, h);
        break;
    // At 1200 x 900 the video pane takes 1200 x 300, chat and further 400 x 300 each and share 800
    // x 600. In the travelling form chat's height is 300 / 600 = 0.5 and share's is 1.
    case loStyle3:
        set(cLayoutPaneVideo, w, h / 3);
        set(cLayoutPaneChat, w / 3, h / 3);
        set(cLayoutPaneFurther, w / 3, h / 3);
        set(cLayoutPaneShare, 2 * w / 3, 2 * h / 3);
        break;
    case loWebinar:
        set(cLayoutPaneVideo, w / 3, h / 2);
        set(cLayoutPaneChat, w / 3, h / 2);
        hide(cLayoutPaneFurther);
        set(cLayoutPaneShare, 2 * w / 3, h);
        break;
    case loShare:
        hide(cLayoutPaneVideo);
        hide(cLayoutPaneChat);
        hide(cLayoutPaneFurther);
        set(cLayoutPaneShare, w, h);
        break;
    case loVideo:
        set(cLayoutPaneVideo, w, h);
        hide(cLayoutPaneChat);
        hide(cLayoutPaneFurther);
        hide(cLayoutPaneShare);
        break;
    default:
        break;
    }
    return d;
}

TBytes LayoutDataToBytes(const TLayoutData& lData) {
    // Converted on a copy, so the caller's record stays in pixels.
    TLayoutData d = lData;
    ToRelative(d);
    TvxExtensibleStringSetter w;
    w.SetInteger(cKeyLayout, d.Layout);
    // The further pane must stay out of this list: its written index of -1 would give keys below
    // their range.
    for (const size_t pane : {cLayoutPaneSideMenu, cLayoutPaneVideo, cLayoutPaneChat, cLayoutPaneShare}) {
        const TLayoutAreaData& p = d.Panes[pane];
        const int32_t i = cWrittenIndex[pane];
        w.SetInteger(cKeyState + i, p.State);
        // A hidden pane travels as its state alone, and a docked one adds just its size.
        if (p.State == lpsHidden) continue;
        w.SetSingle(cKeyWidth + i, p.Width);
        w.SetSingle(cKeyHeight + i, p.Height);
        if (p.State != lpsFloating) continue;
        w.SetSingle(cKeyLeft + i, p.Left);
        w.SetSingle(cKeyTop + i, p.Top);
        w.SetInteger(cKeyMonitor + i, p.Monitor);
    }
    return w.ToByteArray();
}

bool LayoutDataFromBytes(const TBytes& lBytes, int32_t lWidth, int32_t lHeight, TLayoutData& lData) {
    const TvxExtensibleStringGetter r(lBytes);
    int32_t layout = 0;
    // The range is checked on the integer, before the cast to the enumeration below.
    if (!r.IsComplete() || !r.TryGetInteger(cKeyLayout, layout) || layout < 0 || layout > cLastLayout) return false;
    TLayoutData d;
    d.Layout = TScreenLayout(layout);
    // The receiver's own size, as the sender's does not travel: a docked pane 400 wide of 1200
    // becomes 500 on a dock site 1500 wide.
    d.Width = lWidth;
    d.Height = lHeight;
    for (size_t pane = 0; pane < d.Panes.size(); ++pane) {
        TLayoutAreaData& p = d.Panes[pane];
        const int32_t i = cReadIndex[pane];
        const int32_t state = r.GetInteger(cKeyState + i);
        if (state < lpsDocked || state > lpsHidden) return false;
        p.State = TLayoutPaneState(state);
        p.Width = r.GetSingle(cKeyWidth + i);
        p.Height = r.GetSingle(cKeyHeight + i);
        p.Left = r.GetSingle(cKeyLeft + i);
        p.Top = r.GetSingle(cKeyTop + i);
        p.Monitor = r.GetInteger(cKeyMonitor + i);
        // A sender's value that is no number could not be laid out.
        for (const float v : {p.Width, p.Height, p.Left, p.Top})
            if (!std::isfinite(v)) return false;
    }
    // Runs after every pane is read, because loStyle3 needs the video pane's height for the
    // others.
    ToAbsolute(d);
    // Assigned last, so that no rejected record leaves a half-filled result.
    lData = d;
    return true;
}

void RoundLayoutData(TLayoutData& lData) {
    for (TLayoutAreaData& p : lData.Panes) {
        // Halves go to the even neighbour in the default rounding mode: 2.5 becomes 2 and 3.5
        // becomes 4. Positions are cut toward zero, so -10.7 becomes -10.
        p.Width = std::nearbyint(p.Width);
        p.Height = std::nearbyint(p.Height);
        p.Left = std::trunc(p.Left);
        p.Top = std::trunc(p.Top);
    }
}

TLayoutMonitorSource SetLayoutMonitorSource(TLayoutMonitorSource lSource) {
    // The moved-from source has no defined content until the next line assigns it.
    TLayoutMonitorSource old = std::move(MonitorSource());
    MonitorSource() = std::move(lSource);
    return old;
}

TRect GetMonitorBounds(int32_t lIndex) {
    if (lIndex < 0) throw EListError(Format(RtlConsts::SListIndexError, {lIndex}));
    const std::vector<TLayoutMonitor> list = Monitors();
    if (size_t(lIndex) < list.size()) return list[size_t(lIndex)].BoundsRect;
    for (const TLayoutMonitor& m : list)
        if (m.Primary) return m.BoundsRect;
    // When no monitor is marked primary, the first one listed stands in.
    return list.empty() ? TRect{} : list.front().BoundsRect;
}

TRect ScreenRectToWorld(const TRect& lRect, int32_t lMonitor) {
    const TRect m = GetMonitorBounds(lMonitor);
    const TPoint a = GetPointToWorldCoordinates({lRect.Left - m.Left, lRect.Top - m.Top}, m.Width(), m.Height());
    // The size goes through the point conversion without the monitor's offset. On a 1920 wide
    // monitor starting at 1920, left 2400 and width 960 give 2500 and 5000, hence a right edge of
    // 7500.
    const TPoint b = GetPointToWorldCoordinates({lRect.Width(), lRect.Height()}, m.Width(), m.Height());
    return Rect(a.X, a.Y, a.X + b.X, a.Y + b.Y);
}

TRect WorldRectToScreen(const TRect& lWorld, int32_t lMonitor) {
    const TRect m = GetMonitorBounds(lMonitor);
    const TPoint a = GetWorldCoordinatesToPoint({lWorld.Left, lWorld.Top}, m.Width(), m.Height());
    const TPoint b = GetWorldCoordinatesToPoint({lWorld.Width(), lWorld.Height()}, m.Width(), m.Height());
    // The monitor's offset is added to both corners, while the converted size is a plain distance
    // and takes none.
    return Rect(a.X + m.Left, a.Y + m.Top, a.X + m.Left + b.X, a.Y + m.Top + b.Y);
}
