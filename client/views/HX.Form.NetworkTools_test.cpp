// The diagnostics windows as their logic feeds them: the network tools' meters, pie, grid and reset rules
// (with a real latency test over loopback), the hidden debug page's key sequence and processor usage, and
// the bandwidth monitor's meters.
#include "client/views/HX.Form.NetworkTools.h"

#include <gtest/gtest.h>

#include <chrono>

#include "client/logic/HX.NetworkTools.h"
#include "client/views/HX.Form.Bandwidth.h"
#include "client/views/HX.Form.NetworkToolsResponse.h"
#include "client/views/HX.Frame.DebugInfo.h"
#include "client/views/Shared.MonitoringProcessor.h"
#include "common/vxTestScopes.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// Every test starts the GUI support and works on a temporary data folder of its own.
class Diagnostics : public ::testing::Test {
  protected:
    void SetUp() override { fmxtest::InitGui(); }
    // KeyDown takes the key and the character by reference and may change them, so it gets local
    // copies. The call goes through TForm because TFormNetworkTools declares its override
    // protected.
    static void Press(TForm& lForm, Word lKey, TShiftState lShift) {
        Word key = lKey;
        Char ch = 0;
        lForm.KeyDown(key, ch, lShift);
    }
    vxtest::TempDir Home;
    // Must stay below Home: members are built in declaration order and destroyed in reverse, so
    // the folder exists before the scope reads its path and outlasts it.
    vxtest::DataFolderScope Scope{Home.Path()};
};

TEST_F(Diagnostics, MetersPieAndNumbersFollowTheRates) {
    // Declared before the form, which holds a bare pointer to it, so the form is destroyed first.
    TNetworkTools tools(nullptr);
    TFormNetworkTools form(nullptr, &tools);
    form.UpdateUpstream(1600, 4, u"Great", 100);
    form.UpdateDownStream(1600, 2, u"Poor", 100);
    for (int i = 0; i < 2; ++i) {
        // The same 1600 lights 24 LEDs upstream but 9 downstream, since each direction has its own
        // scale. Both bars of a panel must agree.
        EXPECT_EQ(form.Upstream().Leds[i]->LitCount(), 24);
        EXPECT_EQ(form.Downstream().Leds[i]->LitCount(), 9);
    }
    EXPECT_EQ(form.Upstream().BarsLabel->GetText(), u"4 Bars");
    EXPECT_EQ(form.Upstream().Rating->GetText(), u"Great");

    const struct {
        int32_t Rate;
        // The last row checks the cap: 1234567 shows as 999,999. The expected commas rely on the
        // thousands separator in force being a comma.
        const char16_t* Shown;
    } rates[] = {{0, u"0"}, {1600, u"1,600"}, {999999, u"999,999"}, {1234567, u"999,999"}};
    for (const auto& r : rates) {
        form.UpdateUpstream(r.Rate, 5, u"", 100);
        EXPECT_EQ(form.Upstream().Number->GetText(), r.Shown) << r.Rate;
    }
    const struct {
        double ErrorRate;
        int32_t Degrees;
    } pies[] = {{0, 1}, {0.1, 1}, {50, 180}, {100, 360}, {250, 360}};
    for (const auto& p : pies) {
        form.UpdateLatency(20, 20, u"", u"", p.ErrorRate, 100, 5);
        EXPECT_EQ(form.GetErrorPie().GetValue(), p.Degrees) << p.ErrorRate;
    }
}

TEST_F(Diagnostics, ShowingAgainKeepsFinishedResultsAndResetsInterruptedOnes) {
    TNetworkTools tools(nullptr);
    TFormNetworkTools form(nullptr, &tools);
    tools.Show(&form, u"127.0.0.1", u"", false, TNetworkTool::ntLatency);
    EXPECT_EQ(form.GetTabs().GetTabIndex(), 1);
    // Before any routing test the grid is empty, whatever the hop list holds.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            EXPECT_EQ(form.GetRoutingGrid().GetCells(c, r), u"");

    // Starts a real test against the loopback address given to Show above; the button has to be
    // disabled by the time Click returns.
    form.Latency().RunTest->Click();
    EXPECT_FALSE(form.Latency().RunTest->GetEnabled());
    // Full progress and the button's return are awaited separately, as the bar can reach 100
    // before the test has wound up. Both are assertions because the checks below need a finished
    // test.
    ASSERT_TRUE(RunUntil([&] { return form.Latency().RatingBar->GetValue() >= 100; }, 30000));
    ASSERT_TRUE(RunUntil([&] { return form.Latency().RunTest->GetEnabled(); }, 5000));
    // Copied now, so that the label can be compared with it after the window is shown again.
    const String average = form.GetLatencyAverage().GetText();
    ASSERT_FALSE(tools.GetLatencyReport().GetText().empty());
    EXPECT_NE(tools.GetLatencyReport().GetText().find(u"Ping complete, Average = "), String::npos);
    EXPECT_TRUE(form.GetSaveButton().GetEnabled());

    // A bandwidth test interrupted half-way, then the window shown again.
    form.UpdateUpstream(800, 3, u"Testing", 40);
    form.Show(TNetworkTool::ntNone);
    // Progress decides what survives: upstream stopped at 40 and goes back to its untested state,
    // while latency stands at 100 and keeps its bar and average.
    EXPECT_EQ(form.Upstream().Rating->GetText(), u"Not Tested");
    EXPECT_EQ(form.Upstream().Number->GetText(), u"0");
    EXPECT_EQ(form.Upstream().Leds[0]->LitCount(), 0);
    EXPECT_EQ(form.Latency().RatingBar->GetValue(), 100);
    EXPECT_EQ(form.GetLatencyAverage().GetText(), average);
    EXPECT_EQ(form.GetTabs().GetTabIndex(), 1); // no tool: the page stays
    form.Close();
}

TEST_F(Diagnostics, TenCtrlKeysOpenTheInformationPageAndAnyOtherModifierClearsThem) {
    TNetworkTools tools(nullptr);
    TFormNetworkTools form(nullptr, &tools);
    const auto typeSequence = [&](TShiftState lShift, size_t lCount) {
        for (size_t i = 0; i < lCount; ++i)
            Press(form, TFormNetworkTools::cDebugSequence[i], lShift);
    };
    // The right ten keys with the wrong modifier must not count.
    typeSequence({ssAlt}, 10);
    EXPECT_FALSE(form.GetInformationTab().GetVisible());
    // Seven right, one with Alt as well: the memory is cleared, the rest does not open it.
    typeSequence({ssCtrl}, 7);
    // This press comes between the seventh and eighth keys of the sequence. If it were merely
    // ignored, the seven before it and the three after it would add up to the full ten and open
    // the page.
    Press(form, 'K', {ssCtrl, ssAlt});
    for (size_t i = 7; i < 10; ++i)
        Press(form, TFormNetworkTools::cDebugSequence[i], {ssCtrl});
    EXPECT_FALSE(form.GetInformationTab().GetVisible());
    // The three keys typed after the clearing are still remembered, so with this one four strays
    // precede the sequence. The page opens only if the newest ten keys are compared.
    Press(form, 'X', {ssCtrl}); // older keys drop out as new ones come
    typeSequence({ssCtrl}, 10);
    ASSERT_TRUE(form.GetInformationTab().GetVisible());
    EXPECT_EQ(form.GetTabs().GetActiveTab(), &form.GetInformationTab());
    TFrameDebugInfo& debug = form.GetDebugInfo();
    EXPECT_TRUE(debug.GetMonitor().GetEnabled());
    // Right after enabling there is no usage yet: two samples are needed.
    EXPECT_EQ(debug.GetUsageLabel().GetText(), u"0.00 %");
    EXPECT_EQ(debug.GetMemo().GetLines().Get(0), u"[General]");

    // Showing the window leaves the debug mode: the page hides and the monitor stops.
    form.Show(TNetworkTool::ntBandwidth);
    EXPECT_FALSE(form.GetInformationTab().GetVisible());
    EXPECT_FALSE(debug.GetMonitor().GetEnabled());
    // A stopped monitor reads "Invalid %", unlike the "0.00 %" of a running one that has no usage
    // yet.
    EXPECT_EQ(debug.GetUsageLabel().GetText(), u"Invalid %");
    EXPECT_EQ(debug.GetUsageBar().GetValue(), 0);
    form.Close();
}

TEST_F(Diagnostics, TheDebugPanelShowsTheOwnProcessorUsageOnceTwoSamplesExist) {
    TFrameDebugInfo debug(nullptr);
    // Set before enabling, so that the first samples already come at the short interval.
    debug.GetMonitor().SetInterval(100);
    debug.EnableDebugInformation();
    // Keeps this process busy between the samples, so that its usage shows in two decimals.
    ASSERT_TRUE(RunUntil(
        [&] {
            // Each poll spins for 30 ms, which gives the monitor processor time to measure. The
            // 0.01 awaited below is the smallest usage that two decimals can show.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
            while (std::chrono::steady_clock::now() < until) {
            }
            return debug.GetMonitor().GetOwnProcessUsage() >= 0.01;
        },
        10000));
    // Called by hand to bring the label and bar up to date without waiting for the panel's timer.
    debug.TimerCPUUsageTimer(nullptr);
    EXPECT_NE(debug.GetUsageLabel().GetText(), u"0.00 %");
    // Only the ending is compared, because the number differs from run to run.
    EXPECT_EQ(debug.GetUsageLabel().GetText().substr(debug.GetUsageLabel().GetText().size() - 2), u" %");
    EXPECT_GT(debug.GetUsageBar().GetValue(), 0);
    debug.DisableDebugInformation();
    EXPECT_EQ(debug.GetUsageLabel().GetText(), u"Invalid %");
    EXPECT_EQ(TFrameDebugInfo::StoreRuleText(2), u"Everyone");
    EXPECT_EQ(TFrameDebugInfo::StoreRuleText(7), u"Unknown");
}

TEST_F(Diagnostics, TheBandwidthMonitorLightsItsMetersAndKeepsPeaks) {
    TFormBandwidth form(nullptr);
    int32_t total = 2000, video = 1600;
    // Captures the two rates by reference, so assigning them later changes what the next Sample
    // reads. Other channels report 0.
    form.RateSource = [&](TFormBandwidth::TChannel c) {
        return c == TFormBandwidth::chTotal ? total : c == TFormBandwidth::chVideo ? video : 0;
    };
    form.GetScope().Sample();
    // The total fits one LED per 50 in both rounds: 2000 lights 40 here and 100 lights 2 below.
    // Video has another scale, where 1600 lights 27.
    EXPECT_EQ(form.GetLeds(TFormBandwidth::chTotal, 0).LitCount(), 40);
    EXPECT_EQ(form.GetLeds(TFormBandwidth::chVideo, 1).LitCount(), 27);
    EXPECT_EQ(form.GetLeds(TFormBandwidth::chAudio, 0).LitCount(), 0);
    EXPECT_EQ(form.GetNumber(TFormBandwidth::chVideo).GetText(), u"1600");
    total = 100;
    video = 57;
    form.GetScope().Sample();
    EXPECT_EQ(form.GetLeds(TFormBandwidth::chTotal, 0).LitCount(), 2);
    EXPECT_EQ(form.GetLeds(TFormBandwidth::chVideo, 0).LitCount(), 1);
    EXPECT_EQ(form.GetPeak(TFormBandwidth::chTotal).GetText(), u"2000");
    EXPECT_EQ(form.GetLeds(TFormBandwidth::chTotal, 0).GetPeak(), 40);
    // Starts at 2 because two samples were taken above; the loop brings the count to exactly
    // cPeakResetSamples, where the marks drop to 0.
    for (int i = 2; i < TFormBandwidth::cPeakResetSamples; ++i)
        form.GetScope().Sample();
    EXPECT_EQ(form.GetLeds(TFormBandwidth::chTotal, 0).GetPeak(), 0);    // the marks start again
    EXPECT_EQ(form.GetPeak(TFormBandwidth::chTotal).GetText(), u"2000"); // the labels keep theirs
    EXPECT_EQ(form.GetScope().GetValues(TFormBandwidth::chVideo).back(), 57);

    const struct {
        int Button;
        // Neighbouring rows have different maxima, so a button that changed nothing would leave
        // the previous row's value and fail.
        double Max;
    } scales[] = {{0, 256}, {1, 102400}, {3, 1000}, {2, 1540}};
    for (const auto& s : scales) {
        form.GetScaleButton(s.Button).SetIsChecked(true);
        EXPECT_EQ(form.GetScope().GetMax(), s.Max) << s.Button;
    }
}

TEST_F(Diagnostics, AResponseWindowShowsTheReportAndFreesItselfWhenClosed) {
    // Allocated with new and never deleted here, because closing frees it; the weak reference
    // shows when that has happened.
    auto* response = new TFormNetworkToolsResponse(nullptr);
    TFmxWeakRef alive(response);
    response->ShowResponse(u"Bob's Response to Network Test", u"Bob - Results", u"line 1\r\nline 2");
    EXPECT_EQ(response->GetCaption(), u"Bob - Results");
    EXPECT_EQ(response->GetHeader().GetText(), u"Bob's Response to Network Test");
    EXPECT_EQ(response->GetMemo().GetLines().Get(1), u"line 2");
    response->GetOKButton().Click();
    // The freeing may come after Click returns, hence the wait. From the click on, only the weak
    // reference is used, not the pointer.
    EXPECT_TRUE(RunUntil([&] { return alive.Get() == nullptr; }, 5000));
}

} // namespace
