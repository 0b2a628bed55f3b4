// The timers, the colour average, the stroke hit test, the clipboard, the font and style choices and
// the deferred repaint.
#include "controls/FMX.vxTypes.h"

#include <gtest/gtest.h>

#include <fstream>

#include <future>
#include <thread>

#include "controls/FMX.vxClipboard.h"
#include "controls/FMX.vxCommonFMXUtils.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.DelayFormInvalidate.h"
#include "controls/vxCommonDPI.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Styles.h"
#include "testing/TestSupport.h"

namespace {

// Starts the offscreen application with the tests' own font configuration, so that font results do
// not depend on the fonts set up on the machine.
void InitGui() {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
}

// Checks both sides of SetEnabled off the main thread: a change waits until the main thread
// carries it out, while a call that changes nothing must not wait.
TEST(VxTimer, EnablingFromAWorkerWaitsForTheMainThreadAndAnUnchangedValueDoesNot) {
    TvxTimer timer;
    timer.SetEnabled(false);
    timer.SetInterval(1);
    std::atomic<int> ticks{0};
    std::atomic<bool> onMain{true};
    timer.OnTimer = [&](TObject*) {
        onMain = onMain && IsMainThread();
        ++ticks;
    };
    std::promise<bool> done;
    auto returned = done.get_future();
    std::thread worker([&] {
        timer.SetEnabled(true);
        // Read after SetEnabled has returned, so a true value shows that the change was complete
        // by then, not merely queued.
        done.set_value(timer.GetEnabled());
    });
    // The main thread does not serve its queue here, so the worker cannot have returned.
    EXPECT_EQ(returned.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // RunUntil serves the main queue while it polls the future. Joining the worker before this
    // would block for good, each thread waiting for the other.
    ASSERT_TRUE(
        RunUntil([&] { return returned.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_TRUE(returned.get());
    worker.join();
    ASSERT_TRUE(RunUntil([&] { return ticks >= 2; }, 20000));
    EXPECT_TRUE(onMain);

    // Asking for what holds already returns at once, with nobody serving the main queue.
    std::promise<void> again;
    auto againDone = again.get_future();
    std::thread worker2([&] {
        timer.SetEnabled(true);
        again.set_value();
    });
    // This wait serves no messages, so a SetEnabled that needed the main thread would end in a
    // timeout here.
    EXPECT_EQ(againDone.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    worker2.join();

    std::thread worker3([&] { timer.SetEnabled(false); });
    // The main thread has to serve its queue until the change is made; only then can the join
    // return.
    ASSERT_TRUE(RunUntil([&] { return !timer.GetEnabled(); }, 20000));
    worker3.join();
    // The count is taken after the timer is off; serving the messages once more would bring out a
    // tick still waiting.
    const int stopped = ticks;
    ProcessMessages();
    EXPECT_EQ(ticks, stopped);
}

// The timer runs without a SetEnabled call, as it starts enabled. Two reported errors prove that
// the first one did not stop it.
TEST(VxTimer, AHandlerThatRaisesKeepsTheTimerGoingAndReachesTheApplication) {
    InitGui();
    int reported = 0;
    SetApplicationExceptionHandler([&](std::exception_ptr) { ++reported; });
    TvxUserDataTimer<int> timer;
    timer.SetInterval(1);
    timer.SetUserData(41);
    int seen = 0;
    timer.SetOnUserDataTimer([&](TObject* sender, int& data) {
        EXPECT_EQ(sender, &timer);
        // data refers to the timer's own value, so increments last from tick to tick: 41 becomes
        // 42, then 43 at the second tick, the least the test accepts.
        seen = ++data;
        throw Exception(u"tick failed");
    });
    EXPECT_TRUE(RunUntil([&] { return reported >= 2; }, 20000));
    EXPECT_GE(seen, 43);
    // The handler captures the local reported, so it must be gone before the test returns.
    SetApplicationExceptionHandler(nullptr);
}

// The end of the inner scope runs the destructor, which calls the handler with 7. The handler
// stores the value before it throws; an exception leaving the destructor would end the program.
TEST(VxTimer, AUserDataTimerSaysGoodbyeWithItsDataAndSwallowsItsError) {
    int goodbye = 0;
    {
        TvxUserDataTimer<int> timer;
        timer.SetEnabled(false);
        timer.SetUserData(7);
        timer.SetOnDeleting([&](TObject*, int& data) {
            goodbye = data;
            throw Exception(u"too late");
        });
    }
    EXPECT_EQ(goodbye, 7);
}

// Worked by channel: 0x00 and 0xFF give 255 / 2 = 127, which is 0x7F, and 0x30 with 0x31 gives 97
// / 2 = 48, which is 0x30 again. Alpha is averaged like the colours.
TEST(VxTypes, MixAlphaColorsAveragesEachChannelDownwards) {
    const struct {
        TAlphaColor A, B, Mixed;
    } cases[] = {
        {0xFF000000, 0xFFFFFFFF, 0xFF7F7F7F}, // opaque black and white: alpha 255, 127 per colour
        {0x00000000, 0xFFFFFFFF, 0x7F7F7F7F},
        {0x80102030, 0x80102031, 0x80102030},
        {0xFF0000FF, 0x00FF0000, 0x7F7F007F},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MixAlphaColors(c.A, c.B), c.Mixed) << std::hex << c.A << " " << c.B;
        // Swapping the colours must change nothing, as the channels are added before halving.
        EXPECT_EQ(MixAlphaColors(c.B, c.A), c.Mixed);
    }
}

TEST(VxTypes, StrokeHitTestFollowsTheFiguresAndNeverLeavesThePathsBounds) {
    InitGui();
    TPathData open, closed, line, curve;
    for (TPathData* p : {&open, &closed}) {
        p->MoveTo({0, 0});
        p->LineTo({100, 0});
        p->LineTo({100, 100});
    }
    // Adds the edge from (100,100) back to (0,0), which runs through (50,50): the same point
    // misses the open path and hits the closed one.
    closed.ClosePath();
    // A horizontal line has bounds without height, so only points with Y exactly 50 can hit,
    // however wide the stroke is.
    line.MoveTo({10, 50});
    line.LineTo({90, 50});
    curve.MoveTo({0, 100});
    // At its middle the curve is at X = (0 + 0 + 300 + 100) / 8 = 50 and Y = (100 + 0 + 0 + 100) /
    // 8 = 25, the point expected on the stroke below. (50,60) lies within the bounds but far from
    // the curve.
    curve.CurveTo({0, 0}, {100, 0}, {100, 100});
    const struct {
        const TPathData* Path;
        TPointF Point;
        float Width;
        bool On;
    } cases[] = {
        {&open, {50, 1}, 4, true},    {&open, {99, 50}, 4, true},
        {&open, {50, 10}, 4, false},  {&open, {50, 50}, 4, false}, // the edge back to the start exists only when closed
        {&closed, {50, 50}, 4, true}, {&closed, {70, 30}, 4, false},
        {&line, {50, 50}, 6, true},   {&line, {50, 52}, 6, false}, // within the width but off the bounds
        {&line, {8, 50}, 6, false},                                // beyond the end: outside the bounds
        {&curve, {50, 25}, 2, true},  {&curve, {50, 60}, 2, false},
    };
    TPathData empty;
    EXPECT_FALSE(PathStrokeContainsPoint(nullptr, {0, 0}, empty, 10));
    for (const auto& c : cases)
        EXPECT_EQ(PathStrokeContainsPoint(nullptr, c.Point, *c.Path, c.Width), c.On)
            << c.Point.X << "," << c.Point.Y << " width " << c.Width;
}

TEST(VxClipboard, TextGoesOnAndComesBack) {
    InitGui();
    // The clipboard outlives the test, so its text is kept and put back at the end.
    const String before = vxFMXClipboard().GetText();
    EXPECT_FALSE(SetClipboardText(u""));
    EXPECT_TRUE(SetClipboardText(u"Join: room 42 \u00e9"));
    EXPECT_EQ(GetClipboardText(), u"Join: room 42 \u00e9");
    EXPECT_TRUE(vxFMXClipboard().HasText());
    EXPECT_EQ(vxFMXClipboard().GetText(), u"Join: room 42 \u00e9");
    EXPECT_FALSE(vxFMXClipboard().HasBitmap());
    EXPECT_EQ(vxFMXClipboard().GetBitmap(), nullptr);
    // Goes to the service directly, because the saved text may be empty, and SetClipboardText
    // answers false for that.
    ClipboardService()->SetText(before);
}

TEST(VxDpi, TheSystemFontIsSegoeUi12MappedToAnInstalledFace) {
    InitGui();
    // The default font and the font service are shared by the whole process. Both are saved here
    // and restored below, and the checks between are EXPECTs, which let the test run on to the
    // restoring lines.
    const String family = TFont::DefaultFamily();
    const float size = TFont::DefaultSize();
    const auto oldService = TPlatformServices::Current().GetService(TPlatformServiceKind::SystemFont);
    InstallSystemFontService();
    EXPECT_EQ(SystemFontService()->GetDefaultFontFamilyName(), u"Segoe UI");
    EXPECT_EQ(SystemFontService()->GetDefaultFontSize(), 12);
    EXPECT_EQ(TFont().Family, u"Segoe UI");
    EXPECT_EQ(TFont().Size, 12);
    EXPECT_EQ(GetSystemFontFace(), u"DejaVu Sans"); // the tests' font configuration maps it so
    EXPECT_FALSE(IsProcessDpiUnaware());
    TPlatformServices::Current().AddPlatformService(TPlatformServiceKind::SystemFont, oldService);
    TFont::SetDefault(family, size);
}

// Of the versions in the table, 6.2 and 6.3 take the Win8 file and the rest the Win7 one, with
// 10.0 among them: a higher version does not mean the newer file.
TEST(VxStyleManager, TheStyleFileFollowsTheVersionRuleAndGoesToTheLoader) {
    const struct {
        uint32_t Major, Minor;
        const char16_t* File;
    } cases[] = {{6, 1, u"QuorvaneStyleWin7.fsf"},
                 {6, 2, u"QuorvaneStyleWin8.fsf"},
                 {6, 3, u"QuorvaneStyleWin8.fsf"},
                 {10, 0, u"QuorvaneStyleWin7.fsf"},
                 {5, 2, u"QuorvaneStyleWin7.fsf"}};
    for (const auto& c : cases)
        EXPECT_EQ(TvxStyleManager::GetStyleFileName(c.Major, c.Minor), c.File) << c.Major << "." << c.Minor;
    EXPECT_EQ(TvxStyleManager::GetStyleFileName(), u"QuorvaneStyleWin8.fsf");

    EXPECT_FALSE(TvxStyleManager::SetStyleFromFile(u"/nowhere/x.fsf")); // the layer cannot read it
    String loaded;
    // The installed loader receives the path unchanged and its answer becomes the result, so the
    // file named below need not exist.
    TvxStyleManager::SetStyleFileLoader([&](const String& f) {
        loaded = f;
        return true;
    });
    EXPECT_TRUE(TvxStyleManager::SetStyleFromFile(u"/opt/hx/QuorvaneStyleWin8.fsf"));
    EXPECT_EQ(loaded, u"/opt/hx/QuorvaneStyleWin8.fsf");
    // The loader captures the local loaded and must not outlive it.
    TvxStyleManager::SetStyleFileLoader(nullptr);
}

TEST(StyleManager, AStyleFileIsMergedOverTheBuiltInStyle) {
    vxtest::TempDir dir;
    const std::string file = dir.File("QuorvaneStyleWin8.fsf");
    // The temporary stream is destroyed at the end of this statement, so the file is written out
    // and closed before it is loaded.
    std::ofstream(file) << "vxstyle 1\nTLayout mergetestonlystyle\n  TRectangle background Align=Contents\n";
    ASSERT_TRUE(TvxStyleManager::SetStyleFromSystemDefaultMergedFile(UTF8Decode(file)));
    EXPECT_TRUE(TStyleManager::ActiveStyle().Contains(u"mergetestonlystyle"));
    EXPECT_TRUE(TStyleManager::ActiveStyle().Contains(u"panelstyle")); // the built-in ones stay
    EXPECT_FALSE(TvxStyleManager::SetStyleFromSystemDefaultMergedFile(u"/nowhere/x.fsf"));
    EXPECT_TRUE(TStyleManager::ActiveStyle().Contains(u"mergetestonlystyle")); // a failed load changes nothing
    // The active style is shared, so the merged entry is removed for the tests that follow.
    TStyleManager::ResetStyle();
}

// A form that counts its repaint requests.
class TCountingForm : public TForm {
  public:
    using TForm::TForm;
    // Counts and then passes the rectangle on, so the form still repaints as usual.
    void AddUpdateRect(const TRectF& R) override {
        ++FRequests;
        TForm::AddUpdateRect(R);
    }
    int FRequests = 0;
};

TEST(DelayFormInvalidate, ABurstIsServedInOneTickAndAFreedFormIsLeftAlone) {
    InitGui();
    EXPECT_EQ(EraseBackground(nullptr, true), 1);
    TCountingForm form(nullptr);
    // An earlier test may have made the collector already, so the check compares with this pointer
    // instead of expecting null.
    TDelayFormInvalidate* const before = SharedDelayFormInvalidate();
    EXPECT_EQ(EraseBackground(&form, true), 1); // composited: nothing queued, no collector made
    EXPECT_EQ(SharedDelayFormInvalidate(), before);

    // Created with new so that it can be deleted while its entries are still queued.
    auto* freed = new TCountingForm(nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(EraseBackground(&form, false), 1);
        EXPECT_EQ(EraseBackground(freed, false), 1);
    }
    ASSERT_NE(SharedDelayFormInvalidate(), nullptr);
    EXPECT_EQ(SharedDelayFormInvalidate()->GetTimeMsec(), 100);
    // Three rounds over two forms make six entries: repeated requests for one form are not merged.
    // Deleting one form then leaves three.
    EXPECT_EQ(SharedDelayFormInvalidate()->GetCount(), 6);
    delete freed; // every entry of it goes
    EXPECT_EQ(SharedDelayFormInvalidate()->GetCount(), 3);
    // Set to zero so that only the repaints made by the tick are counted, one for each of the
    // three remaining entries.
    form.FRequests = 0;
    ASSERT_TRUE(RunUntil([&] { return SharedDelayFormInvalidate()->GetCount() == 0; }, 20000));
    EXPECT_EQ(form.FRequests, 3);
    ProcessMessages();
    EXPECT_EQ(form.FRequests, 3); // the timer stopped after its tick
}

TEST(FormList, LowerAcitvationPriorityMovesTheFormToTheFrontFromAnyThread) {
    InitGui();
    TForm a(nullptr), b(nullptr), c(nullptr);
    EXPECT_FALSE(LowerAcitvationPriority(nullptr));
    // Makes sure that c does not already stand first; otherwise finding it at 0 would prove
    // nothing.
    ASSERT_GT(Screen->IndexOfForm(&c), Screen->IndexOfForm(&a));
    EXPECT_TRUE(LowerAcitvationPriority(&c));
    EXPECT_EQ(Screen->IndexOfForm(&c), 0);
    std::promise<bool> result;
    auto answer = result.get_future();
    std::thread worker([&] { result.set_value(LowerAcitvationPriority(&b)); });
    // The main queue is served until the worker has its answer; joining first would stop the main
    // thread from serving it.
    ASSERT_TRUE(RunUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    worker.join();
    EXPECT_TRUE(answer.get());
    EXPECT_EQ(Screen->IndexOfForm(&b), 0);
    // Moving b to the front pushes c back by one place and does not send it to the end.
    EXPECT_EQ(Screen->IndexOfForm(&c), 1);
}

} // namespace
