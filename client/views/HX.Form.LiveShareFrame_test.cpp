// The live-share frame on its own, offscreen, driven by the mouse as its window would be: a region frame's
// border resizes the region, the small header gives way to the large one while the pointer is over it, a
// narrow frame's headers give way, and the annotation tool bar stands and moves inside the frame; an
// application frame follows its window on a private X display into the full-screen layout while the window is
// maximised.
#include "client/views/HX.Form.LiveShareFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "conference/vxConference.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Windows.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/annotation/vxAnnotator.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

class LiveShareRegionFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        Open();
    }
    // A new frame around the area it starts with.
    void Open(const TRect& lStart = cStart, TvxAnnotator* lAnnotator = nullptr) {
        Frame = nullptr;
        Made = nullptr;
        TLiveShareFrameParams p;
        p.Conference = &Engine;
        p.ShareDN = u"REGION";
        p.ShareType = shRegion;
        p.RegionBounds = lStart;
        p.Annotator = lAnnotator;
        p.AllowAnnotate = lAnnotator != nullptr;
        Made = TFormLiveShareFrame::CreateForm(p);
        Frame = dynamic_cast<TFormLiveShareFrame*>(Made.get());
        ASSERT_NE(Frame, nullptr);
        Frame->Show();
    }
    // A press of the left button at a point of the screen and its release there.
    void Click(const TPointF& lScreen) {
        const TPointF p = Frame->ScreenToClient(lScreen);
        Frame->MouseMove({}, p.X, p.Y);
        Frame->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
        Frame->MouseUp(mbLeft, {}, p.X, p.Y);
    }
    // A press at one point of the screen, moves to others, the release at the last; each point is taken from
    // where the window stands at that moment.
    void DragThrough(const std::vector<TPointF>& lScreen) {
        TPointF p = Frame->ScreenToClient(lScreen.front());
        Frame->MouseMove({}, p.X, p.Y);
        Frame->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
        for (const TPointF& s : lScreen) {
            p = Frame->ScreenToClient(s);
            Frame->MouseMove({ssLeft}, p.X, p.Y);
        }
        Frame->MouseUp(mbLeft, {}, p.X, p.Y);
    }
    TPointF At(const TPoint& lScreen) const { return Frame->ScreenToClient({float(lScreen.X), float(lScreen.Y)}); }
    // What the pointer is over at that point of the screen.
    TControl* Under(const TPoint& lScreen) { return Frame->ObjectAtPoint({float(lScreen.X), float(lScreen.Y)}); }
    // Pressed at one point of the screen, moved in steps to another and let go there. The window follows a
    // resize of its left and top, so each point is given as the window's new position has it.
    void Drag(const TPoint& lFrom, const TPoint& lTo) {
        TPointF p = At(lFrom);
        Frame->MouseMove({}, p.X, p.Y);
        Frame->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
        for (int step = 1; step <= 4; ++step) {
            p = At({lFrom.X + (lTo.X - lFrom.X) * step / 4, lFrom.Y + (lTo.Y - lFrom.Y) * step / 4});
            Frame->MouseMove({ssLeft}, p.X, p.Y);
            EXPECT_TRUE(Frame->IsResizing() || Frame->GetRegionBounds() == cStart);
        }
        Frame->MouseUp(mbLeft, {}, p.X, p.Y);
        EXPECT_FALSE(Frame->IsResizing());
    }
    static constexpr TRect cStart{300, 200, 700, 500};
    TvxConference Engine;
    std::unique_ptr<ILiveShareFrame> Made;
    TFormLiveShareFrame* Frame = nullptr;
};

// The border lies around the area, three pixels wide; the header tab sits above the top edge from the left.
TEST_F(LiveShareRegionFrame, ItsBorderResizesTheRegionTheOtherSidesStayAndItStopsAt50By16) {
    struct TCase {
        const char* Name;
        TPoint From, To;
        TCursor Cursor;
        TRect Expected;
    };
    const TCase cases[] = {
        {"right edge", {701, 350}, {761, 380}, crSizeWE, {300, 200, 760, 500}},
        {"bottom edge", {500, 501}, {480, 441}, crSizeNS, {300, 200, 700, 440}},
        {"top edge right of the header", {650, 198}, {650, 150}, crSizeNS, {300, 152, 700, 500}},
        {"bottom-left corner", {298, 501}, {248, 551}, crSizeNESW, {250, 200, 700, 550}},
        {"top-right corner", {701, 198}, {731, 178}, crSizeNESW, {300, 180, 730, 500}},
        {"left edge past the right one", {298, 350}, {1000, 350}, crSizeWE, {650, 200, 700, 500}},
        {"top edge past the bottom one", {650, 198}, {650, 900}, crSizeNS, {300, 484, 700, 500}},
        {"bottom edge past the top one", {500, 501}, {500, 0}, crSizeNS, {300, 200, 700, 216}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Open();
        TControl* grip = Under(c.From);
        ASSERT_NE(grip, nullptr);
        EXPECT_EQ(grip->GetCursor(), c.Cursor);
        Drag(c.From, c.To);
        EXPECT_EQ(Frame->GetRegionBounds(), c.Expected);
        // The border lies around the area, the header above it; the window holds room for the tool bar around
        // both.
        EXPECT_EQ(Frame->RectangleFrame->LocalToScreen({0, 0}),
                  (TPointF{float(c.Expected.Left - 3), float(c.Expected.Top - 3)}));
        EXPECT_EQ(Frame->RectangleFrame->GetWidth(), float(c.Expected.Width() + 6));
        EXPECT_EQ(Frame->RectangleFrame->GetHeight(), float(c.Expected.Height() + 6));
        const TSize room = TFormLiveShareFrame::ToolRoom();
        EXPECT_EQ(Frame->GetLeft(), c.Expected.Left - 3 - room.cx);
        EXPECT_EQ(Frame->GetTop(), c.Expected.Top - 3 - int(TFormLiveShareFrame::cHeaderHeight) - room.cy);
        EXPECT_EQ(Frame->GetWidth(),
                  std::max(c.Expected.Width() + 6, int(Frame->RectangleLargeHeader->GetWidth())) + 2 * room.cx);
        EXPECT_EQ(Frame->GetHeight(), c.Expected.Height() + 6 + int(TFormLiveShareFrame::cHeaderHeight) + 2 * room.cy);
    }
}

// Where the header lies above the top edge, and inside the area, nothing resizes.
TEST_F(LiveShareRegionFrame, TheTopEdgeUnderTheHeaderAndTheAreaInsideResizeNothing) {
    for (const TPoint from : {TPoint{400, 198}, TPoint{500, 350}}) {
        SCOPED_TRACE(std::to_string(from.X) + "," + std::to_string(from.Y));
        TControl* under = Under(from);
        EXPECT_TRUE(under == nullptr || under->GetCursor() == crDefault);
        Drag(from, {from.X + 40, from.Y - 40});
        EXPECT_EQ(Frame->GetRegionBounds(), cStart);
    }
}

// The small tab says the state; the pointer over it brings the large header with its buttons, which stays while
// the pointer goes over those buttons and gives way to the small tab on the border or off the header.
TEST_F(LiveShareRegionFrame, TheSmallHeaderGivesWayToTheLargeOneWhileThePointerIsOverIt) {
    Frame->SetShowActive(true);
    EXPECT_TRUE(Frame->RectangleSmallHeader->GetVisible());
    EXPECT_FALSE(Frame->RectangleLargeHeader->GetVisible());
    EXPECT_TRUE(Frame->LabelSmallNowShared->GetVisible());
    EXPECT_FALSE(Frame->LabelSmallNotShared->GetVisible());
    EXPECT_EQ(Frame->RectangleSmallHeader->GetFill().Color, TFormLiveShareFrame::cActiveColor);
    const TPointF tab = Frame->RectangleSmallHeader->LocalToScreen({20, 14});
    EXPECT_EQ(Frame->GetNotifierScreenPosistion().Y, Frame->RectangleSmallHeader->LocalToScreen({0, 28}).Y + 5);
    const auto moveTo = [&](const TPointF& lScreen) {
        const TPointF p = Frame->ScreenToClient(lScreen);
        Frame->MouseMove({}, p.X, p.Y);
    };
    const auto centreOf = [](TControl& c) { return c.LocalToScreen({c.GetWidth() / 2, c.GetHeight() / 2}); };
    for (int round = 0; round < 2; ++round) {
        moveTo(tab);
        ASSERT_TRUE(Frame->GetIsLargeSize());
        EXPECT_TRUE(Frame->RectangleLargeHeader->GetVisible());
        EXPECT_FALSE(Frame->RectangleSmallHeader->GetVisible());
        moveTo(centreOf(*Frame->ButtonLiveShareSetting));
        moveTo(centreOf(*Frame->ButtonClose));
        EXPECT_TRUE(Frame->GetIsLargeSize()) << "over the header's own buttons";
        const TPointF below = Frame->ButtonLiveShareSetting->LocalToScreen(
            {Frame->ButtonLiveShareSetting->GetWidth() / 2, Frame->ButtonLiveShareSetting->GetHeight()});
        EXPECT_EQ(Frame->GetNotifierScreenPosistion(), (TPointF{below.X, below.Y + 5}));
        // First onto the border's right edge, then off the header into the shared area.
        moveTo(round == 0 ? TPointF{701, 350} : TPointF{500, 350});
        EXPECT_FALSE(Frame->GetIsLargeSize());
        EXPECT_TRUE(Frame->RectangleSmallHeader->GetVisible());
    }
}

// A frame narrower than its large header plus 16: the label gives way first, then the stop-control button,
// each gone below 20 pixels, and the small tab is cut to the frame's width less 16. The window always holds
// the header it shows.
TEST_F(LiveShareRegionFrame, ANarrowFramesHeadersGiveWayLabelFirst) {
    const struct {
        int Width; // of the region; the frame is 6 wider
        bool Controlled;
        float Label, Stop, Small;
    } cases[] = {
        {400, true, 120, 30, 140}, {200, false, 80, 0, 140}, {200, true, 50, 30, 140},
        {140, true, 0, 20, 130},   {120, true, 0, 0, 110},   {60, false, 0, 0, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + (c.Controlled ? " controlled" : ""));
        Open(TRect{300, 200, 300 + c.Width, 400});
        Frame->SetShowActive(true);
        Frame->SetControlDN(c.Controlled ? u"cn=bob" : u"");
        EXPECT_EQ(Frame->RectangleSmallHeader->GetWidth(), c.Small);
        const TPointF tab = Frame->ScreenToClient(Frame->RectangleSmallHeader->LocalToScreen({5, 14}));
        Frame->MouseMove({}, tab.X, tab.Y);
        ASSERT_TRUE(Frame->GetIsLargeSize());
        EXPECT_EQ(Frame->LabelLargeNowShared->GetVisible(), c.Label > 0);
        if (c.Label > 0) EXPECT_EQ(Frame->LabelLargeNowShared->GetWidth(), c.Label);
        EXPECT_FALSE(Frame->LabelLargeNotShared->GetVisible());
        EXPECT_EQ(Frame->ButtonStopControl->GetVisible(), c.Stop > 0);
        if (c.Stop > 0) EXPECT_EQ(Frame->ButtonStopControl->GetWidth(), c.Stop);
        EXPECT_TRUE(Frame->ButtonClose->GetVisible());
        EXPECT_LE(Frame->ButtonClose->LocalToScreen({Frame->ButtonClose->GetWidth(), 0}).X,
                  float(Frame->GetLeft() + Frame->GetWidth()))
            << "the close button inside the window";
        EXPECT_EQ(Frame->GetWidth(), std::max(c.Width + 6, int(Frame->RectangleLargeHeader->GetWidth())) +
                                         2 * TFormLiveShareFrame::ToolRoom().cx);
    }
}

// In annotation mode the tool bar stands in the frame's own window, left of the area with its border, its top
// at the border's top; its buttons work there. Its header drags it, inside the window and the screen; it stays
// where it was left when annotation mode comes back, and goes with the area when the header moves the region.
TEST_F(LiveShareRegionFrame, TheToolBarStandsInTheFrameBesideTheAreaAndItsHeaderDragsIt) {
    TvxAnnotator annotator(1, nullptr, true, 95, 65);
    Open(cStart, &annotator);
    Frame->SetShowActive(true);
    EXPECT_FALSE(Frame->LayoutAnnotationTool->GetVisible());
    const auto centreOf = [](TControl& c) { return c.LocalToScreen({c.GetWidth() / 2, c.GetHeight() / 2}); };
    // The large header's annotation button, as the pointer over the small tab brings it.
    const auto annotationButton = [&] {
        const TPointF tab = Frame->ScreenToClient(Frame->RectangleSmallHeader->LocalToScreen({20, 14}));
        Frame->MouseMove({}, tab.X, tab.Y);
        EXPECT_TRUE(Frame->GetIsLargeSize());
        Click(centreOf(*Frame->ButtonAnnotationModeOff));
    };
    annotationButton();
    ASSERT_TRUE(Frame->IsAnnotationMode());
    ASSERT_TRUE(Frame->LayoutAnnotationTool->GetVisible());
    TFormAnnotationTool& tool = *Frame->GetAnnotationTool();
    EXPECT_FALSE(tool.GetVisible()) << "the tool bar's own window stays hidden";
    EXPECT_EQ(FormOfObject(tool.ButtonHighlighter), Frame);
    const auto toolAt = [&] { return Frame->LayoutAnnotationTool->LocalToScreen({0, 0}); };
    const float toolLeft = float(cStart.Left - 3 - TFormAnnotationTool::cWidth - TFormLiveShareFrame::cToolMargin);
    EXPECT_EQ(toolAt(), (TPointF{toolLeft, float(cStart.Top - 3)}));
    EXPECT_EQ(tool.RectangleHeader->GetFill().Color, TFormLiveShareFrame::cAnnotateColor);
    // The whole tool bar inside the window, down to its last button.
    const TRectF close = tool.ButtonClose->GetAbsoluteRect();
    EXPECT_LE(close.Bottom, Frame->LayoutAnnotationTool->GetAbsoluteRect().Bottom);
    EXPECT_GE(Frame->LayoutAnnotationTool->GetAbsoluteRect().Left, 0.0f);
    const auto inside = [](TFmxObject* lObject, TFmxObject* lParent) {
        for (; lObject; lObject = lObject->GetParent())
            if (lObject == lParent) return true;
        return false;
    };
    TControl& highlighter = *tool.ButtonHighlighter;
    EXPECT_TRUE(inside(Under(TPoint{int(centreOf(highlighter).X), int(centreOf(highlighter).Y)}), &highlighter));
    ASSERT_NE(annotator.GetAnnotationMode(), amHighlighter);
    Click(centreOf(highlighter));
    EXPECT_EQ(annotator.GetAnnotationMode(), amHighlighter);

    const auto header = [&](float dx, float dy) {
        const TPointF h = tool.RectangleHeader->LocalToScreen({20, 10});
        return TPointF{h.X + dx, h.Y + dy};
    };
    const TPointF before = toolAt();
    DragThrough({header(0, 0), header(20, 10), header(40, 30)});
    EXPECT_EQ(toolAt(), (TPointF{before.X + 40, before.Y + 30}));
    // Far off to the bottom right: it stops at the window's edge or the screen's, whichever comes first.
    DragThrough({header(0, 0), header(3000, 3000)});
    const TRectF shown = Frame->LayoutAnnotationTool->GetAbsoluteRect();
    const TRect screen = vxPlatform().GetMonitorByIndex(0)->GetBoundsRect();
    const TPointF corner = toolAt();
    EXPECT_EQ(corner.X + float(TFormAnnotationTool::cWidth),
              std::min(float(screen.Right), float(Frame->GetLeft() + Frame->GetWidth())));
    EXPECT_EQ(corner.Y + float(TFormAnnotationTool::cHeight),
              std::min(float(screen.Bottom), float(Frame->GetTop() + Frame->GetHeight())));
    EXPECT_LE(shown.Right, float(Frame->GetWidth()));

    // Closed and opened again: where it was left.
    Click(centreOf(*tool.ButtonClose));
    EXPECT_FALSE(Frame->IsAnnotationMode());
    EXPECT_FALSE(Frame->LayoutAnnotationTool->GetVisible());
    EXPECT_EQ(Frame->GetScheme(), TFormLiveShareFrame::TScheme::Active);
    annotationButton();
    EXPECT_EQ(toolAt(), corner);

    // Back near the area; the region's header then moves the region and the tool bar with it.
    DragThrough({header(0, 0), header(before.X - corner.X, before.Y - corner.Y)});
    ASSERT_EQ(toolAt(), before);
    const TPointF tab = Frame->ScreenToClient(Frame->RectangleSmallHeader->LocalToScreen({20, 14}));
    Frame->MouseMove({}, tab.X, tab.Y);
    ASSERT_TRUE(Frame->GetIsLargeSize());
    // On the header's label, which leaves the press to the header.
    const TPointF grab = Frame->RectangleLargeHeader->LocalToScreen({100, 20});
    DragThrough({grab, {grab.X + 25, grab.Y + 15}, {grab.X + 50, grab.Y + 30}});
    EXPECT_EQ(Frame->GetRegionBounds(),
              (TRect{cStart.Left + 50, cStart.Top + 30, cStart.Right + 50, cStart.Bottom + 30}));
    EXPECT_EQ(toolAt(), (TPointF{before.X + 50, before.Y + 30}));
    Frame->SetViewMode();
    EXPECT_FALSE(Frame->LayoutAnnotationTool->GetVisible());
}

// An application frame around another program's window: a double click on the window's title bar maximises
// it and the frame becomes its header alone, centred at the top of the window without a border; another
// double click gives the window back its size and the frame its border around it. The annotation tool bar
// keeps a place of its own in each layout.
TEST(LiveShareApplicationFrame, AMaximisedWindowHasTheFullScreenLayoutUntilItIsRestored) {
    for (const char* program : {"Xvfb", "openbox", "xlogo", "xdotool", "xprop"})
        VX_REQUIRE_PROGRAM(program);
    fmxtest::InitGui();
    vxtest::TempDir dir;
    vxtest::XDisplay display(dir);
    ASSERT_TRUE(display.Start("640x480x24")) << display.Log();
    ASSERT_TRUE(display.StartWindowManager());
    vxtest::ChildProcess logo;
    ASSERT_TRUE(logo.Start({vxtest::FindProgram("xlogo"), "-geometry", "200x150+200+100"}, dir.File("xlogo.out")));
    const std::string id = vxtest::WaitForWindowId({"--onlyvisible", "--class", "xlogo"}, 20000);
    ASSERT_FALSE(id.empty());
    const uint32_t window = uint32_t(std::stoul(id));
    TRect start;
    ASSERT_TRUE(RunUntil([&] { return XVisibleWindowRect(window, start); }, 20000));

    TvxConference engine;
    TvxAnnotator annotator(1, nullptr, true, 95, 65);
    TLiveShareFrameParams p;
    p.Conference = &engine;
    p.ShareDN = u"APP";
    p.ShareType = shApplication;
    p.Target = window;
    p.Annotator = &annotator;
    p.AllowAnnotate = true;
    auto made = TFormLiveShareFrame::CreateForm(p);
    auto* frame = dynamic_cast<TFormLiveShareFrame*>(made.get());
    ASSERT_NE(frame, nullptr);
    frame->Show();
    frame->SetShowActive(true);
    EXPECT_TRUE(frame->RectangleFrame->GetVisible());
    EXPECT_EQ(frame->GetRegionBounds(), start);
    // In annotation mode the tool bar stands left of the window in window layout, at its top left while it is
    // maximised, and back beside it when restored.
    frame->SetAnnotateMode();
    ASSERT_TRUE(frame->LayoutAnnotationTool->GetVisible());
    const auto toolAt = [&] { return frame->LayoutAnnotationTool->LocalToScreen({0, 0}); };
    const TPointF beside{float(start.Left - 3 - TFormAnnotationTool::cWidth - TFormLiveShareFrame::cToolMargin),
                         float(start.Top - 3)};
    EXPECT_EQ(toolAt(), beside);

    // The title bar lies above the window, as high as the window manager's frame is at the top.
    const auto doubleClickTitle = [&] {
        TRect now;
        ASSERT_TRUE(XVisibleWindowRect(window, now));
        std::string extents;
        vxtest::RunCommand({vxtest::FindProgram("xprop"), "-id", id, "_NET_FRAME_EXTENTS"}, &extents, 20000);
        int l = 0, r = 0, t = 0, b = 0;
        ASSERT_EQ(std::sscanf(extents.c_str() + extents.find('='), "= %d, %d, %d, %d", &l, &r, &t, &b), 4) << extents;
        ASSERT_GT(t, 4) << extents;
        const int x = (now.Left + now.Right) / 2, y = now.Top - t / 2;
        vxtest::RunCommand({vxtest::FindProgram("xdotool"), "mousemove", std::to_string(x), std::to_string(y), "click",
                            "--repeat", "2", "--delay", "60", "1"});
    };
    doubleClickTitle();
    TRect maximised;
    ASSERT_TRUE(RunUntil(
        [&] {
            return XWindowMaximized(window) && XVisibleWindowRect(window, maximised) &&
                   frame->GetRegionBounds() == maximised && !frame->RectangleFrame->GetVisible();
        },
        20000));
    EXPECT_GT(maximised.Width(), 600);
    EXPECT_EQ(toolAt(), (TPointF{float(maximised.Left), float(maximised.Top)}));
    frame->SetViewMode();
    EXPECT_FALSE(frame->LayoutAnnotationTool->GetVisible());
    // The window holds the header alone.
    EXPECT_EQ(frame->GetTop(), maximised.Top) << "the header at the top of the window";
    EXPECT_EQ(frame->GetLeft(), maximised.Left + (maximised.Width() - frame->GetWidth()) / 2);
    EXPECT_EQ(frame->GetHeight(), int(TFormLiveShareFrame::cSmallHeaderHeight));
    frame->SetAnnotateMode();

    doubleClickTitle();
    ASSERT_TRUE(RunUntil(
        [&] {
            return !XWindowMaximized(window) && frame->GetRegionBounds() == start &&
                   frame->RectangleFrame->GetVisible();
        },
        20000));
    EXPECT_EQ(frame->RectangleFrame->LocalToScreen({0, 0}), (TPointF{float(start.Left - 3), float(start.Top - 3)}));
    EXPECT_EQ(toolAt(), beside);
    // The header stands above the window's title bar, which it would cover otherwise.
    const int titleBar = XWindowFrameExtents(window).Top;
    EXPECT_GT(titleBar, 4);
    EXPECT_EQ(frame->GetTop(),
              start.Top - 3 - int(TFormLiveShareFrame::cHeaderHeight) - titleBar - TFormLiveShareFrame::ToolRoom().cy);
    made.reset();
    logo.Stop();
}

} // namespace
