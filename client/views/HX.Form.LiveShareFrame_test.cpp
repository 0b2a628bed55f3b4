// The live-share frame on its own, offscreen, driven by the mouse as its window would be: a region frame's
// border resizes the region, and the small header gives way to the large one while the pointer is over it.
#include "client/views/HX.Form.LiveShareFrame.h"

#include <gtest/gtest.h>

#include <string>

#include "conference/vxConference.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

class LiveShareRegionFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        Open();
    }
    // A new frame around the area it starts with.
    void Open() {
        Frame = nullptr;
        Made = nullptr;
        TLiveShareFrameParams p;
        p.Conference = &Engine;
        p.ShareDN = u"REGION";
        p.ShareType = shRegion;
        p.RegionBounds = cStart;
        Made = TFormLiveShareFrame::CreateForm(p);
        Frame = dynamic_cast<TFormLiveShareFrame*>(Made.get());
        ASSERT_NE(Frame, nullptr);
        Frame->Show();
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
        // The window is the area with its border and the header above.
        EXPECT_EQ(Frame->GetLeft(), c.Expected.Left - 3);
        EXPECT_EQ(Frame->GetTop(), c.Expected.Top - 3 - int(TFormLiveShareFrame::cHeaderHeight));
        EXPECT_EQ(Frame->RectangleFrame->GetWidth(), float(c.Expected.Width() + 6));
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

} // namespace
