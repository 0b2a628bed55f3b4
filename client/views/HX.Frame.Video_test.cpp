// The video area driven through its view interface as the presenter drives it: one tile per DN, the
// conversation style's choice, double clicks on tiles, tabs with floating windows, tiles made from a worker
// thread, and the draggable container on the animation clock (placing, sliding, exchange, fly-back and
// drop-out by synthesised drags).
#include "client/views/HX.Frame.Video.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/views/HX.DragAndDropManager.h"
#include "client/views/HX.DragableContainer.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Frame.VideoView.h"
#include "client/views/testing/FakeVideoLogic.h"
#include "controls/FMX.vxClosableTabControl.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxFlowLayoutWithDrop.h"
#include "controls/FMX.vxTabControlSlider.h"
#include "controls/uControlWrapper.FrameEffectable.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

// The first DN is the user's own, handed to SetMyDN in SetUp. The other three stand for remote
// parties.
const String cMe = u"cn=me", cAda = u"cn=ada", cBob = u"cn=bob", cEve = u"cn=eve";

// Each test starts from an empty area that fills the form, with a fake logic holding users, frames
// and style in place of the real one. Tests act through Logic, Frame or synthesised mouse input,
// then call Advance so that layout and animations catch up before anything is checked.
struct VideoArea : fmxtest::TFormTest {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override {
        // The animations read Now instead of the real time, so nothing slides or fades until
        // Advance moves it, and a test can stop an animation part-way at an exact moment.
        SetAnimationClock([this] { return Now; });
        Logic->SetMyDN(cMe);
        // Some tests depend on this width: two 4:3 tiles lie side by side with free space below
        // them, and the header has room for all its buttons.
        Form.SetBounds(100, 100, 960, 520);
        Frame = new TFrameVideo(&Form);
        Frame->SetParent(&Form);
        Frame->SetAlign(TAlignLayout::Client);
        Logic->SetArea(Frame);
    }
    void TearDown() override {
        // Floating windows are docked while the frame still exists, and a whole second lets the
        // docking slides end before the frame is deleted. The clock is taken off last because its
        // function holds this fixture, which dies after the test.
        Frame->DoVideoDockAll();
        Advance(1);
        delete Frame;
        ProcessMessages();
        SetAnimationClock(nullptr);
    }
    // The clock moves first, then the animations step to the new time, then the messages they
    // posted are handled. A step of 1 goes past the end of the animations used here, so the area
    // is at rest afterwards; a small step leaves them under way.
    void Advance(double lSeconds) {
        Now += lSeconds;
        TAnimation::ProcessAnimations();
        ProcessMessages();
    }
    // The presenter's side of a new video.
    TVideoView* Add(const String& lDN, int lWidth = 640, int lHeight = 480) {
        // The frame and the user are in the logic before the tile is made, so its source size can
        // already be known at the first layout. Every pixel has the same value, since the tests
        // look at sizes and places and not at the picture.
        Logic->SetFrame(lDN, lWidth, lHeight, [](int, int) { return 0xFF808080u; });
        Logic->AddUser(lDN);
        auto* v = dynamic_cast<TVideoView*>(Frame->CreateVideoView(lDN));
        // The event comes after the tile exists, in the order in which the presenter works. The
        // result is null when no tile was made or when it is not a TVideoView.
        EventDispatcher()->NotifyEvent(nullptr, cEventVideoAdded, lDN);
        Advance(1);
        return v;
    }
    // Lists the DNs in the order of the container's layout entries, where the first is the main
    // tile in styles that have one. Tiles in a tab or in a floating window are not among them.
    std::vector<String> Order() {
        std::vector<String> r;
        const IReadOnlyBoundsList& b = Frame->GetContainer()->GetBounds();
        for (int i = 0; i < b.GetCount(); ++i)
            r.push_back(b.Get(i));
        return r;
    }
    // Gives the middle of the tile where it stands now, in the form's coordinates. While the tile
    // slides this point moves, so call it after Advance, and only for a DN that has a wrapper in
    // the container.
    TPointF Centre(const String& lDN) {
        TFrameEffectableControlWrapper* w = Frame->GetContainer()->GetWrapper(lDN);
        return w->LocalToAbsolute({w->GetWidth() / 2, w->GetHeight() / 2});
    }
    // Sends two full clicks, the second press marked with ssDouble. The point is taken once before
    // the first press, so both clicks land on the same spot even if the tile were to move in
    // between.
    void DoubleClick(const String& lDN) {
        const TPointF p = Centre(lDN);
        Form.MouseMove({}, p.X, p.Y);
        Form.MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
        Form.MouseUp(mbLeft, {}, p.X, p.Y);
        Form.MouseDown(mbLeft, {ssLeft, ssDouble}, p.X, p.Y);
        Form.MouseUp(mbLeft, {}, p.X, p.Y);
        Advance(1);
    }
    double Now = 100;
    TFakeVideoLogicScope Logic;
    TFrameVideo* Frame = nullptr;
};

TEST_F(VideoArea, OneTilePerDNAndNoneForAnEmptyDN) {
    EXPECT_TRUE(Frame->LabelEmpty->GetVisible());
    TVideoView* first = Add(cAda);
    ASSERT_NE(first, nullptr);
    // Asking again for a DN that has a tile gives back that tile, and an empty DN gives none. The
    // count therefore stays at 1.
    EXPECT_EQ(Frame->CreateVideoView(cAda), first);
    EXPECT_EQ(Frame->CreateVideoView(u""), nullptr);
    EXPECT_EQ(Frame->GetVideoCanvasCount(), 1);
    EXPECT_EQ(Order(), (std::vector<String>{cAda}));
    first->ReleaseView();
    ProcessMessages();
    EXPECT_EQ(Frame->GetView(cAda), nullptr);
    EXPECT_EQ(Frame->GetVideoCanvasCount(), 0);
}

TEST_F(VideoArea, ConversationShowsTheOtherAsMainInPictureInPictureAndBestFitWithAThird) {
    Logic->SetStyle(vsConversation);
    // The user's own tile is added first on purpose: the other party must still come to the front,
    // so the order of arrival does not decide.
    Add(cMe);
    Add(cAda);
    Frame->UpdateLayout();
    EXPECT_EQ(Frame->GetEffectiveStyle(), vsPIP);
    EXPECT_EQ(Logic->GetMainUserDN(), cAda);
    EXPECT_EQ(Order().front(), cAda);
    EXPECT_TRUE(Frame->ComboBoxSize->GetVisible()) << "the PiP size box in a two-party conversation";
    Add(cBob);
    EXPECT_EQ(Frame->GetEffectiveStyle(), vsBestFit);
    EXPECT_FALSE(Frame->ComboBoxSize->GetVisible());
}

TEST_F(VideoArea, DoubleClicksSwitchBetweenBestFitAndTheLastMainTileStyle) {
    Add(cAda);
    Add(cBob);
    Add(cEve);
    ASSERT_EQ(Logic->GetStyle(), vsBestFit);
    // The double-clicked tile becomes the main one and moves to the front, although it was added
    // second.
    DoubleClick(cBob);
    EXPECT_EQ(Logic->GetStyle(), vsComposition) << "composition before any PiP or composition was chosen";
    EXPECT_EQ(Logic->GetMainUserDN(), cBob);
    EXPECT_EQ(Order().front(), cBob);

    // PiP is chosen here by hand so that it becomes the style to remember. The first double click
    // below hits the main tile and leaves the style; the next hits another tile and must bring
    // back PiP rather than composition.
    Logic->ChangeVideoStyle(vsPIP, cEve);
    Advance(1);
    EXPECT_EQ(Order().front(), cEve);
    DoubleClick(cEve);
    EXPECT_EQ(Logic->GetStyle(), vsBestFit) << "the PiP main tile goes back to Best Fit";
    DoubleClick(cAda);
    EXPECT_EQ(Logic->GetStyle(), vsPIP) << "the last main-tile style";
    EXPECT_EQ(Logic->GetMainUserDN(), cAda);
    EXPECT_EQ(Order().front(), cAda);
}

TEST_F(VideoArea, TabsWithTwoFloatingWindowsCountThreeCanvases) {
    Add(cAda);
    Add(cBob);
    Add(cEve);
    Logic->ChangeVideoStyle(vsTabs, cAda);
    Advance(1);
    EXPECT_TRUE(Order().empty()) << "every tile moved into a tab";
    EXPECT_NE(Frame->GetTabItem(cAda), nullptr);
    for (const String& dn : {cBob, cEve}) {
        TRect r{200, 200, 520, 440};
        // Floating takes the tile out of its tab, and the tab goes with it, as the check on cBob's
        // tab after the loop shows.
        Frame->GetView(dn)->Float(false, r);
        ASSERT_NE(Frame->GetFloatingForm(dn), nullptr);
        EXPECT_TRUE(Frame->GetView(dn)->IsFloating());
    }
    // The tabs, now holding one tile, count as one canvas and each of the two windows as another.
    EXPECT_EQ(Frame->GetVideoCanvasCount(), 3);
    EXPECT_EQ(Frame->GetTabItem(cBob), nullptr);

    // Changing the style brings back only the tile that sat in a tab. The two windows stay afloat,
    // so one docked tile and two windows again make 3.
    Logic->ChangeVideoStyle(vsBestFit, cAda);
    Advance(1);
    EXPECT_EQ(Order(), (std::vector<String>{cAda})) << "the tab's tile back in the container";
    EXPECT_EQ(Frame->GetVideoCanvasCount(), 3);
}

TEST_F(VideoArea, FloatingAtBoundsFarOffScreenMinimisesAndDockingPutsTheTileBack) {
    TVideoView* ada = Add(cAda);
    Add(cBob);
    TRect r{300, 300, 620, 540};
    ada->Float(false, r);
    TvxSamplingFloatedForm* f = Frame->GetFloatingForm(cAda);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetFormStyle(), TFormStyle::StayOnTop);
    EXPECT_EQ(f->GetBounds(), r);
    EXPECT_EQ(Order(), (std::vector<String>{cBob}));
    // The rectangle keeps the size of 320 by 240 and only its place is far away. The tile floats
    // already, so this second call acts on the window it has and f stays valid until Dock.
    TRect away{-20000, -20000, -19680, -19760};
    ada->Float(false, away);
    EXPECT_EQ(f->GetWindowState(), wsMinimized);
    ada->Dock();
    EXPECT_EQ(Frame->GetFloatingForm(cAda), nullptr);
    EXPECT_FALSE(ada->GetVisible()) << "hidden while its picture slides to its slot";
    // A step of 0.2 s is longer than the slide of 0.15 s, so the tile must be visible again.
    Advance(0.2);
    EXPECT_TRUE(ada->GetVisible());
    // A docked tile goes to the end of the order and not back to its old place, which was the
    // first.
    EXPECT_EQ(Order(), (std::vector<String>{cBob, cAda}));
}

TEST_F(VideoArea, TilesMadeFromAWorkerThreadRunOnTheMainThread) {
    // Frames and users are set before the thread starts, so the worker calls nothing but the area
    // itself.
    for (const String& dn : {cAda, cBob}) {
        Logic->SetFrame(dn, 640, 480, [](int, int) { return 0xFF808080u; });
        Logic->AddUser(dn);
    }
    std::atomic<bool> done{false};
    // The worker writes these while the main thread runs, hence the atomics. They are read only
    // after the join.
    std::atomic<IViewVideo*> made[2] = {nullptr, nullptr};
    std::thread worker([&] {
        made[0] = Frame->CreateVideoView(cAda);
        made[1] = Frame->CreateVideoView(cBob);
        Frame->UpdateLayout();
        done = true;
    });
    // The main thread must keep handling messages here, as the worker's calls are carried out on
    // it. Joining first would leave both threads waiting for each other.
    EXPECT_TRUE(RunUntil([&] { return done.load(); }, 20000));
    worker.join();
    EXPECT_EQ(made[0].load(), Frame->GetView(cAda));
    EXPECT_EQ(made[1].load(), Frame->GetView(cBob));
    EXPECT_EQ(Order().size(), 2u);
}

// ---------------------------------------------------------------- the container

TEST_F(VideoArea, ANewTileJumpsToItsSlotWhileTheOthersSlide) {
    Add(cAda);
    Add(cBob);
    // Add has let a second pass, so this is the tile's resting place with two tiles in the area.
    const TRectF adaBefore = Frame->GetContainer()->GetWrapper(cAda)->GetBoundsRect();
    // These are the steps of Add without its last Advance(1), which would finish the slide that
    // this test wants to catch half-way.
    Logic->SetFrame(cEve, 640, 480, [](int, int) { return 0xFF808080u; });
    Logic->AddUser(cEve);
    Frame->CreateVideoView(cEve);
    Advance(0.01);
    TvxDragableContainer& c = *Frame->GetContainer();
    TLayoutBounds* eve = nullptr;
    TLayoutBounds* ada = nullptr;
    ASSERT_TRUE(c.GetBounds().TryGetBounds(cEve, eve));
    ASSERT_TRUE(c.GetBounds().TryGetBounds(cAda, ada));
    // Target bounds are whole numbers while a wrapper's bounds are floats, so they are converted
    // before the two are compared.
    const auto target = [](const TLayoutBounds* b) {
        const TRect& r = b->GetTargetBounds();
        return TRectF(float(r.Left), float(r.Top), float(r.Right), float(r.Bottom));
    };
    EXPECT_EQ(c.GetWrapper(cEve)->GetBoundsRect(), target(eve)) << "placed without sliding";
    // If the third tile did not change this slot, the checks on the slide would prove nothing, so
    // the test stops here.
    ASSERT_NE(target(ada), adaBefore);
    // With the 0.01 s from above this makes 0.075 s, half of the slide. The next step of 0.08 s
    // brings it to 0.155 s, just past the end.
    Advance(0.065);
    const TRectF mid = c.GetWrapper(cAda)->GetBoundsRect();
    EXPECT_NE(mid, adaBefore);
    EXPECT_NE(mid, target(ada)) << "still on its way after 0.075 s";
    Advance(0.08);
    EXPECT_EQ(c.GetWrapper(cAda)->GetBoundsRect(), target(ada)) << "there after 0.15 s";
}

TEST_F(VideoArea, DropsExchangeOnATileFlyBackFromEmptySpaceAndDropOutsideTheArea) {
    Add(cAda);
    Add(cBob);
    TvxDragableContainer& c = *Frame->GetContainer();
    std::vector<std::string> exchanges;
    std::vector<std::string> dropouts;
    // The area's own handler is kept and called from the new one, so the drop is recorded and
    // still takes effect. Without that call the order checked below would not change.
    const TOnControlExchangeEvent areaExchange = c.OnControlExchange;
    c.OnControlExchange = [&](TObject* s, const String& a, const String& b) {
        exchanges.push_back(UTF8Encode(a + u">" + b));
        areaExchange(s, a, b);
    };
    const TDropoutEvent areaDropout = c.OnDropout;
    c.OnDropout = [&](TObject* s, TControl* t, const TRectF& r, const TPointF& p) {
        // The DN is noted before the area's handler takes the tile out of the container.
        dropouts.push_back(UTF8Encode(dynamic_cast<TVideoView*>(t)->GetUserDN()));
        areaDropout(s, t, r, p);
    };
    // A short move with the button held comes first, so that the drag starts on the tile before
    // the pointer jumps to its goal.
    const auto drag = [&](const TPointF& from, const TPointF& to) {
        Form.MouseMove({}, from.X, from.Y);
        Form.MouseDown(mbLeft, {ssLeft}, from.X, from.Y);
        Form.MouseMove({ssLeft}, from.X + 20, from.Y + 20);
        Form.MouseMove({ssLeft}, to.X, to.Y);
        Form.MouseUp(mbLeft, {}, to.X, to.Y);
    };
    drag(Centre(cAda), Centre(cBob));
    Advance(1);
    EXPECT_EQ(exchanges, (std::vector<std::string>{"cn=ada>cn=bob"}));
    EXPECT_EQ(Order(), (std::vector<String>{cBob, cAda}));

    // Below the two tiles (a 2:1 area holds them side by side) lies no tile and no gap.
    const TRectF area = c.GetAbsoluteRect();
    // No time passes between this drop and the checks, so the snapshot is still on its way back.
    // The order is unchanged and no second exchange is recorded.
    drag(Centre(cAda), {Centre(cAda).X, area.Bottom - 8});
    EXPECT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(Order(), (std::vector<String>{cBob, cAda}));
    EXPECT_NE(c.GetDragAndDropManager().GetAnimatedDragedForm(), nullptr) << "the snapshot flies back";
    Advance(1);
    EXPECT_EQ(c.GetDragAndDropManager().GetAnimatedDragedForm(), nullptr);

    // A point 300 to the right of the area counts as outside it, so this drop goes to OnDropout
    // and not to an exchange.
    drag(Centre(cAda), {area.Right + 300, area.Top + 10});
    Advance(1);
    EXPECT_EQ(dropouts, (std::vector<std::string>{"cn=ada"}));
    EXPECT_NE(Frame->GetFloatingForm(cAda), nullptr) << "dropped out: floated at the drop";
    EXPECT_EQ(Order(), (std::vector<String>{cBob}));
}

// The height is tried first: 1000 by 300 at 4:3 needs a width of 400, which fits. For 400 by 400
// at 16:9 the width would be about 711, so the width is held at 400 and the height falls to 225.
TEST(VideoTabFit, TheTileTakesTheTabsHeightUnlessItsRatioMakesItTooWide) {
    const struct {
        int32_t W, H;
        double Ratio;
        TSize Expected;
    } cases[] = {
        {400, 300, 4.0 / 3, {400, 300}},  // exactly
        {1000, 300, 4.0 / 3, {400, 300}}, // bars left and right
        {400, 400, 16.0 / 9, {400, 225}}, // too wide: the width decides
        {100, 5, 0.5, {2, 5}},            // 2.5 rounds to even
        {400, 300, 0, {0, 0}},            // no frame yet: no room
    };
    for (const auto& c : cases) {
        const TSize s = TFrameVideo::TabFitSize(c.W, c.H, c.Ratio);
        // The box and the ratio are printed because all cases share these two lines, and a failure
        // would not tell which one it was.
        EXPECT_EQ(s.cx, c.Expected.cx) << c.W << "x" << c.H << " at " << c.Ratio;
        EXPECT_EQ(s.cy, c.Expected.cy) << c.W << "x" << c.H << " at " << c.Ratio;
    }
}

TEST_F(VideoArea, ATabFitsItsTileToTheAspectAndATileDraggedOutOfTheTabsFloats) {
    Add(cAda, 640, 480);
    Add(cBob, 1280, 720);
    Add(cEve);
    Logic->ChangeVideoStyle(vsTabs, cAda);
    Advance(1);
    // Checks that the tile in a tab has the size TabFitSize gives for its page, and sits in the
    // middle. A failed ASSERT leaves only this lambda, so the test itself goes on.
    const auto fitted = [&](const String& lDN, double lRatio) {
        TvxClosableTabItem* item = Frame->GetTabItem(lDN);
        TFrameEffectableControlWrapper* w = Frame->GetTabWrapper(lDN);
        ASSERT_TRUE(item && w) << UTF8Encode(lDN);
        const TControl* page = item->GetContent();
        const TSize s = TFrameVideo::TabFitSize(int32_t(page->GetWidth()), int32_t(page->GetHeight()), lRatio);
        EXPECT_NEAR(w->GetWidth(), float(s.cx), 0.5f) << UTF8Encode(lDN) << " at " << lRatio;
        EXPECT_NEAR(w->GetHeight(), float(s.cy), 0.5f) << UTF8Encode(lDN) << " at " << lRatio;
        // The tile's offset within the page. When it is centred, twice the offset plus its own
        // size gives the page's size, with 1 allowed for rounding.
        const TPointF at = w->LocalToAbsolute({0, 0}) - page->LocalToAbsolute({0, 0});
        EXPECT_NEAR(at.X * 2 + w->GetWidth(), page->GetWidth(), 1) << "centred";
        EXPECT_NEAR(at.Y * 2 + w->GetHeight(), page->GetHeight(), 1) << "centred";
    };
    fitted(cAda, 4.0 / 3);
    const TControl* page = Frame->GetTabItem(cAda)->GetContent();
    // The page must be wider than a 4:3 tile of its full height, so that the height decides the
    // fit and bars remain at the sides.
    ASSERT_GT(page->GetWidth(), page->GetHeight() * 4 / 3 + 10) << "wide enough for bars beside a 4:3 tile";
    Frame->FTabControl->SetActiveTab(Frame->GetTabItem(cBob));
    Advance(1);
    // The source is 1280 by 720, yet the tile is fitted to 4:3: the aspect setting in force at the
    // start outweighs the source's own ratio, which vaOriginal below brings back.
    fitted(cBob, 4.0 / 3);
    const struct {
        TVideoAspectRatio Aspect;
        double Ratio;
    } aspects[] = {{vaOriginal, 16.0 / 9}, {va16x9Cropped, 16.0 / 9}, {va4x3Cropped, 4.0 / 3}};
    for (const auto& a : aspects) {
        Logic->SetVideoAspectRatio(a.Aspect);
        Advance(1);
        fitted(cBob, a.Ratio);
    }

    // Works like a drag in the container, but starts from the wrapper in the tab. The tab must be
    // the active one, or the press would not reach the tile.
    const auto drag = [&](const String& lDN, const TPointF& to) {
        TFrameEffectableControlWrapper* w = Frame->GetTabWrapper(lDN);
        const TPointF from = w->LocalToAbsolute({w->GetWidth() / 2, w->GetHeight() / 2});
        Form.MouseMove({}, from.X, from.Y);
        Form.MouseDown(mbLeft, {ssLeft}, from.X, from.Y);
        Form.MouseMove({ssLeft}, from.X + 20, from.Y + 20);
        Form.MouseMove({ssLeft}, to.X, to.Y);
        Form.MouseUp(mbLeft, {}, to.X, to.Y);
    };
    // The last tab's tile, dragged within the tabs, stays; dragged out, it floats and the tab before it
    // is shown.
    Frame->FTabControl->SetActiveTab(Frame->GetTabItem(cEve));
    Advance(1);
    TFrameEffectableControlWrapper* eve = Frame->GetTabWrapper(cEve);
    // The goal lies within the tile itself, so the drag starts and ends inside the tabs.
    const TPointF inside = eve->LocalToAbsolute({30, 30});
    drag(cEve, inside);
    Advance(1);
    EXPECT_NE(Frame->GetTabItem(cEve), nullptr);
    EXPECT_EQ(Frame->GetFloatingForm(cEve), nullptr);
    // After a drag that changed nothing, the tile must be fully opaque again.
    EXPECT_EQ(Frame->GetView(cEve)->GetOpacity(), 1);
    const TRectF area = Frame->FTabControl->GetAbsoluteRect();
    drag(cEve, {area.Right + 300, area.Top + 10});
    Advance(1);
    EXPECT_EQ(Frame->GetTabItem(cEve), nullptr);
    ASSERT_NE(Frame->GetFloatingForm(cEve), nullptr);
    EXPECT_EQ(Frame->GetFloatingForm(cEve)->GetControl(), Frame->GetView(cEve));
    ASSERT_NE(Frame->FTabControl->GetActiveTab(), nullptr);
    EXPECT_EQ(Frame->FTabControl->GetActiveTab()->GetTagString(), cBob);
    // Two tabs and one window make 2 canvases: the tabs count once, however many of these tiles
    // they hold.
    EXPECT_EQ(Frame->GetVideoCanvasCount(), 2);
}

TEST_F(VideoArea, ANarrowHeaderPutsTheLayoutButtonBehindItsDropButton) {
    TvxFlowLayoutWithDrop& flow = *Frame->FlowLayoutWithDropHeader;
    // Tells whether the flow layout has moved the control out of the row, going by its own list
    // and not by the control's parent.
    const auto outside = [&](TControl* lControl) {
        for (const auto& d : flow.GetOutsides())
            if (d.Control.Get() == lControl) return true;
        return false;
    };
    Advance(1);
    EXPECT_FALSE(Frame->ButtonFlowLayoutDrop->GetVisible());
    EXPECT_FALSE(outside(Frame->ButtonLayout));
    // At a width of 80 the header cannot hold its buttons in one row, so the layout button is
    // moved out and the drop button appears.
    Form.SetBounds(100, 100, 80, 520);
    Advance(1);
    EXPECT_TRUE(Frame->ButtonFlowLayoutDrop->GetVisible());
    EXPECT_TRUE(outside(Frame->ButtonLayout));
    EXPECT_EQ(Frame->ButtonLayout->GetParent()->GetParent(), &flow.GetOutsideParent()) << "held in the pop-up";
    Form.SetBounds(100, 100, 960, 520);
    Advance(1);
    EXPECT_FALSE(Frame->ButtonFlowLayoutDrop->GetVisible());
    // Once there is room again, the button is a direct child of the flow layout, no longer one
    // level down in the pop-up.
    EXPECT_EQ(Frame->ButtonLayout->GetParent(), &flow);
}

TEST_F(VideoArea, TheFloatingSignFadesInOnEnteringAndOutAWhileAfterLeaving) {
    TRectangle& sign = *Frame->RectangleFloatintSign;
    ASSERT_EQ(sign.GetOpacity(), 0);
    // The handlers are called directly, so the fade does not depend on where the pointer is.
    Frame->FrameMouseEnter(Frame);
    Advance(0.05);
    EXPECT_GT(sign.GetOpacity(), 0.1f);
    EXPECT_LT(sign.GetOpacity(), 1);
    // This makes 0.11 s since entering, by which time the sign must be fully shown.
    Advance(0.06);
    EXPECT_EQ(sign.GetOpacity(), 1);
    Frame->FrameMouseLeave(Frame);
    // At 0.08 s after leaving the sign is still full, at 0.15 s it is part-way, and at 0.25 s it
    // is gone.
    Advance(0.08);
    EXPECT_EQ(sign.GetOpacity(), 1) << "waits before it fades";
    Advance(0.07);
    EXPECT_GT(sign.GetOpacity(), 0);
    EXPECT_LT(sign.GetOpacity(), 1);
    Advance(0.1);
    EXPECT_EQ(sign.GetOpacity(), 0);
}

// A single docked tile has a gap above it and one below, none at its sides: a window let go on the upper
// gap docks first; on the lower one, or anywhere over the tile (its left edge too), at the end.
TEST_F(VideoArea, AWindowOverASingleTileDocksFirstOnlyOnTheGapAboveIt) {
    Add(cAda);
    TVideoView* bob = Add(cBob);
    TRect r{300, 300, 620, 540};
    // Floating the second tile leaves one in the container, while its window serves as the one to
    // be docked.
    bob->Float(false, r);
    Advance(1);
    TvxDragableContainer& c = *Frame->GetContainer();
    ASSERT_EQ(Order(), (std::vector<String>{cAda}));
    // Both gaps are read by index next, so the test must stop if there are not exactly two.
    ASSERT_EQ(c.GetSplitters().size(), 2u);
    const TSplitterInfo above = c.GetSplitters()[0], below = c.GetSplitters()[1];
    EXPECT_EQ(above.PrevDN, u"");
    EXPECT_EQ(above.NextDN, cAda);
    EXPECT_EQ(below.PrevDN, cAda);
    EXPECT_EQ(below.NextDN, u"");
    // FindInsertPosForOuter takes screen coordinates, since the window being dragged lies outside
    // the form. Gaps and tiles are in the container's own, so points are converted first.
    const auto screen = [&](float X, float Y) { return c.LocalToScreen({X, Y}); };
    const auto centre = [&](const TRect& lHit) {
        return screen(float(lHit.Left + lHit.Right) / 2, float(lHit.Top + lHit.Bottom) / 2);
    };
    TLayoutBounds* tile = nullptr;
    ASSERT_TRUE(c.GetBounds().TryGetBounds(cAda, tile));
    const TRect t = tile->GetTargetBounds();
    // The result is the index at which the window's tile would be inserted: 0 before the only
    // tile, 1 after it, and -1 when the point is not over the area.
    EXPECT_EQ(c.FindInsertPosForOuter(centre(above.HitBounds)), 0);
    EXPECT_EQ(c.FindInsertPosForOuter(centre(below.HitBounds)), 1);
    // The tile fills the area (its picture letterboxed inside it): left of the picture is over the tile.
    EXPECT_EQ(c.FindInsertPosForOuter(screen(float(t.Left) + 10, float(t.Top + t.Bottom) / 2)), 1);
    EXPECT_EQ(c.FindInsertPosForOuter(screen(-10, 10)), -1) << "outside the area";
}

} // namespace
