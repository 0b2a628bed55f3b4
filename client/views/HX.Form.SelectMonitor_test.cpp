// The monitor selector over monitor configurations as another computer sends them: the layout of the
// pictures, pointer choices, configurations with missing or hostile entries, and the picture's codec round
// trip.
#include "client/views/HX.Form.SelectMonitor.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include "common/vxExtensibleStrings.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/ExpectLoggedExceptions.h"

using namespace MonitorConfigKeys;

namespace {

TBytes Monitor(bool lSelected, const TRect& lBounds, const TBytes& lThumbnail = {}) {
    TvxExtensibleStringSetter w;
    w.SetBoolean(cSelected, lSelected);
    w.SetInteger(cLeft, lBounds.Left);
    w.SetInteger(cTop, lBounds.Top);
    w.SetInteger(cWidth, lBounds.Width());
    w.SetInteger(cHeight, lBounds.Height());
    if (!lThumbnail.empty()) w.SetByteArray(cThumbnail, lThumbnail);
    return w.ToByteArray();
}

// The desktop with its monitors under keys 6, 7, ... (an empty entry leaves its key out).
TBytes Config(const TRect& lDesktop, int32_t lCount, const std::vector<TBytes>& lMonitors) {
    TvxExtensibleStringSetter w;
    w.SetInteger(cDesktopLeft, lDesktop.Left);
    w.SetInteger(cDesktopTop, lDesktop.Top);
    w.SetInteger(cDesktopWidth, lDesktop.Width());
    w.SetInteger(cDesktopHeight, lDesktop.Height());
    w.SetInteger(cMonitorCount, lCount);
    for (size_t i = 0; i < lMonitors.size(); ++i)
        if (!lMonitors[i].empty()) w.SetByteArray(cFirstMonitor + int32_t(i), lMonitors[i]);
    return w.ToByteArray();
}

const TRect cLeftMonitor = Rect(0, 0, 1920, 1080), cRightMonitor = Rect(1920, 0, 3840, 1080);
const TRect cTwoMonitors = Rect(0, 0, 3840, 1080);

// The selector's pointer handling, reachable from the test.
struct TProbe : TvxMonitorSelector {
    using TvxMonitorSelector::TvxMonitorSelector;
    void ClickMonitor(int lIndex, bool lCtrl) {
        const TRect& t = GetMonitor(lIndex).GetThumbRect();
        ClickAt(float(t.Left + t.Right) / 2, float(t.Top + t.Bottom) / 2, lCtrl);
    }
    void ClickAt(float X, float Y, bool lCtrl) {
        const TShiftState shift = lCtrl ? TShiftState{ssLeft, ssCtrl} : TShiftState{ssLeft};
        MouseDown(mbLeft, shift, X, Y);
        MouseUp(mbLeft, lCtrl ? TShiftState{ssCtrl} : TShiftState{}, X, Y);
    }
};

} // namespace

struct MonitorSelector : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
};

TEST_F(MonitorSelector, ThePicturesStandInTheDesktopsArrangementScaledToThreeQuartersOfTheControl) {
    const struct {
        const char* Name;
        TRect Desktop;
        std::vector<TRect> Monitors;
        float Width, Height;
        std::vector<TRect> Thumbs;
    } cases[] = {
        {"two side by side",
         cTwoMonitors,
         {cLeftMonitor, cRightMonitor},
         590,
         213,
         {Rect(74, 44, 295, 168), Rect(295, 44, 516, 168)}},
        // Scale 0.075: the picture would be 600 wide.
        {"wider than 500", Rect(0, 0, 8000, 1000), {Rect(0, 0, 8000, 1000)}, 800, 800, {TRect{}}},
        {"one above the other, offset desktop",
         Rect(-100, -1080, 1820, 1080),
         {Rect(-100, -1080, 1820, 0), Rect(-100, 0, 1820, 1080)},
         400,
         400,
         {Rect(67, 50, 334, 200), Rect(67, 200, 334, 350)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TBytes> entries;
        for (const TRect& m : c.Monitors)
            entries.push_back(Monitor(false, m));
        TProbe selector(nullptr, TFormSelectMonitor::cNotForRecording,
                        Config(c.Desktop, int32_t(entries.size()), entries));
        selector.SetBounds(0, 0, c.Width, c.Height);
        ASSERT_EQ(selector.GetMonitorCount(), int32_t(c.Thumbs.size()));
        for (size_t i = 0; i < c.Thumbs.size(); ++i)
            EXPECT_EQ(selector.GetMonitor(int32_t(i)).GetThumbRect(), c.Thumbs[i]) << i;
    }
}

TEST_F(MonitorSelector, APictureTooWideIsNeitherDrawnNorClickable) {
    TProbe selector(nullptr, TFormSelectMonitor::cNotForRecording,
                    Config(Rect(0, 0, 8000, 1000), 1, {Monitor(false, Rect(0, 0, 8000, 1000))}));
    selector.SetBounds(0, 0, 800, 800);
    selector.GetMonitor(0).SetSelected(false);
    for (float x : {100.f, 400.f, 700.f})
        selector.ClickAt(x, 400, false);
    EXPECT_EQ(selector.GetSelectedMonitor(), -1);
}

// Ctrl+click toggles one monitor in multi-select; a plain click chooses only the monitor clicked; a press
// on empty space chooses none; without multi-select Ctrl does not toggle.
TEST_F(MonitorSelector, CtrlClicksToggleOnlyInMultiSelect) {
    const TBytes config = Config(cTwoMonitors, 2, {Monitor(true, cLeftMonitor), Monitor(false, cRightMonitor)});
    TProbe selector(nullptr, TFormSelectMonitor::cNotForRecording, config);
    selector.SetBounds(0, 0, 590, 213);
    EXPECT_EQ(selector.GetSelectedMonitors(), std::vector<int32_t>{0});
    selector.SetMultiSelect(true);
    selector.ClickMonitor(1, true);
    EXPECT_EQ(selector.GetSelectedMonitors(), (std::vector<int32_t>{0, 1}));
    selector.ClickMonitor(0, true);
    EXPECT_EQ(selector.GetSelectedMonitors(), std::vector<int32_t>{1});
    selector.ClickMonitor(0, true);
    selector.ClickMonitor(0, false);
    EXPECT_EQ(selector.GetSelectedMonitors(), std::vector<int32_t>{0});
    selector.ClickAt(5, 5, false);
    EXPECT_EQ(selector.GetSelectedMonitor(), -1);
    selector.SetMultiSelect(false);
    selector.ClickMonitor(0, false);
    selector.ClickMonitor(1, true);
    EXPECT_EQ(selector.GetSelectedMonitors(), std::vector<int32_t>{1});
    // With the entire desktop chosen every monitor is drawn chosen and clicks change nothing.
    selector.SetEntireDesktop(true);
    selector.ClickMonitor(0, false);
    EXPECT_EQ(selector.GetSelectedMonitors(), std::vector<int32_t>{1});
    EXPECT_TRUE(selector.GetMonitor(0).GetEntireDesktop());
}

// A configuration that names more monitors than it holds shows those it holds; none selected picks the
// first; a default recording monitor within the count is chosen alone.
TEST_F(MonitorSelector, AConfigurationShowsTheMonitorsItHolds) {
    const TBytes three =
        Config(Rect(0, 0, 5760, 1080), 3, {Monitor(false, cLeftMonitor), Monitor(false, cRightMonitor)});
    TvxMonitorSelector selector(nullptr, TFormSelectMonitor::cNotForRecording, three);
    EXPECT_EQ(selector.GetMonitorCount(), 2);
    EXPECT_EQ(selector.GetSelectedMonitors(), std::vector<int32_t>{0});
    const TBytes gap = Config(cTwoMonitors, 3, {Monitor(true, cLeftMonitor), {}, Monitor(true, cRightMonitor)});
    TvxMonitorSelector withGap(nullptr, 1, gap);
    ASSERT_EQ(withGap.GetMonitorCount(), 2);
    EXPECT_EQ(withGap.GetMonitor(1).GetBounds(), cRightMonitor);
    EXPECT_EQ(withGap.GetSelectedMonitors(), std::vector<int32_t>{1});
}

// Whatever another computer sends, a monitor's sides stay within 1 to 16384 pixels, at most 16 monitors are
// read and no more pixels than four of the largest hold, and a picture that does not decode leaves a blank one.
TEST_F(MonitorSelector, HostileConfigurationsAreClampedAndTheirPicturesChecked) {
    std::vector<TBytes> entries = {Monitor(false, Rect(0, 0, 0, -5)), Monitor(false, Rect(INT_MIN / 2, 0, 0, 0))};
    {
        TvxExtensibleStringSetter w;
        w.SetInteger(cWidth, INT_MAX);
        w.SetInteger(cHeight, 1080);
        w.SetByteArray(cThumbnail, TBytes{0xFF, 0x00, 0x13, 0x37, 0x42});
        entries.push_back(w.ToByteArray());
    }
    {
        TvxExtensibleStringSetter w;
        w.SetInteger(cWidth, 640);
        w.SetInteger(cHeight, 480);
        TBytes junk(5000);
        for (size_t i = 0; i < junk.size(); ++i)
            junk[i] = uint8_t(i * 131 + 7);
        w.SetByteArray(cThumbnail, junk);
        entries.push_back(w.ToByteArray());
    }
    for (int i = 0; i < 40; ++i)
        entries.push_back(Monitor(false, Rect(0, 0, 100, 100)));
    const TBytes config = Config(Rect(0, 0, 0, 0), INT_MAX, entries);
    vxtest::ExpectLoggedExceptions undecodable(u"Create", vxtest::ExpectLoggedExceptions::cAnyTimes);
    TvxMonitorSelector selector(nullptr, TFormSelectMonitor::cNotForRecording, config);
    selector.SetBounds(0, 0, 590, 213);
    ASSERT_EQ(selector.GetMonitorCount(), cMaxMonitors);
    EXPECT_EQ(selector.GetDesktopRect(), Rect(0, 0, 1, 1));
    EXPECT_EQ(selector.GetMonitor(0).GetWidth(), 1);
    EXPECT_EQ(selector.GetMonitor(0).GetHeight(), 1);
    EXPECT_EQ(selector.GetMonitor(0).GetThumbSize(), (TSize{0, 0}));
    EXPECT_EQ(selector.GetMonitor(1).GetLeft(), -cMaxSide);
    EXPECT_EQ(selector.GetMonitor(2).GetWidth(), cMaxMonitorSide);
    EXPECT_EQ(selector.GetMonitor(3).GetThumbSize(), (TSize{64, 48}));
    // Sixteen of the largest monitors: four are read, the thumbnails of the rest are never made.
    const std::vector<TBytes> huge(cMaxMonitors, Monitor(false, Rect(0, 0, INT_MAX / 2, INT_MAX / 2)));
    TvxMonitorSelector large(nullptr, TFormSelectMonitor::cNotForRecording, Config(cTwoMonitors, INT_MAX, huge));
    ASSERT_EQ(large.GetMonitorCount(), 4);
    EXPECT_EQ(large.GetMonitor(3).GetThumbSize(), (TSize{cMaxMonitorSide / 10, cMaxMonitorSide / 10}));
    // An empty configuration entry, a truncated one.
    TBytes cut = Config(cTwoMonitors, 2, {Monitor(false, cLeftMonitor), Monitor(false, cRightMonitor)});
    cut.resize(cut.size() - 3);
    TvxMonitorSelector truncated(nullptr, TFormSelectMonitor::cNotForRecording, cut);
    EXPECT_LE(truncated.GetMonitorCount(), 2);
}

// A monitor's picture goes through the screen-share codec at quality 50 and comes back close to itself.
TEST_F(MonitorSelector, APictureSurvivesTheConfigurationsCodec) {
    TvxMonitorInfo source(nullptr, Monitor(true, Rect(100, 50, 1380, 770)));
    ASSERT_EQ(source.GetThumbSize(), (TSize{128, 72}));
    TBitmapData d;
    ASSERT_TRUE(source.GetThumbnail()->Map(TMapAccess::Write, d));
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 128; ++x)
            reinterpret_cast<uint32_t*>(d.Data + ptrdiff_t(y) * d.Pitch)[x] =
                0xFF000000u | uint32_t(x * 2) << 16 | uint32_t(y * 3) << 8 | uint32_t(x < 64 ? 0x20 : 0xE0);
    source.GetThumbnail()->Unmap(d);
    const TBytes saved = source.SaveConfig();
    TvxExtensibleStringGetter g(saved);
    ASSERT_TRUE(g.GetTypeExist(cThumbnail));
    EXPECT_TRUE(g.GetBoolean(cSelected));
    EXPECT_EQ(g.GetInteger(cLeft), 100);
    EXPECT_EQ(g.GetInteger(cWidth), 1280);

    TvxMonitorInfo copy(nullptr, saved);
    EXPECT_EQ(copy.GetBounds(), Rect(100, 50, 1380, 770));
    EXPECT_TRUE(copy.GetSelected());
    TBitmapData a, b;
    ASSERT_TRUE(source.GetThumbnail()->Map(TMapAccess::Read, a));
    ASSERT_TRUE(copy.GetThumbnail()->Map(TMapAccess::Read, b));
    int worst = 0;
    for (int y = 0; y < 72; ++y)
        for (int x = 0; x < 128 * 4; ++x)
            if (x % 4 != 3)
                worst = std::max(worst, std::abs(int(a.Data[y * a.Pitch + x]) - int(b.Data[y * b.Pitch + x])));
    EXPECT_LT(worst, 40);
    EXPECT_GT(int(b.Data[10 * b.Pitch + 100 * 4]), 0xA0) << "the right half's blue";
}
