// The tray icon's own rules, with the desktop's reports fed in as they come: the order of its mouse events,
// the tool tip's limit, the animation's wrap and the error without a status area.
#include "controls/FMX.vxTrayIcon.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.TestSupport.h"
#include "platform/fmx/FMX.TrayIcon.h"

namespace {

// Prepares the GUI before each test and builds icons of a single colour, so that reading one pixel
// tells which frame is displayed.
class TrayIcon : public ::testing::Test {
  protected:
    void SetUp() override { fmxtest::InitGui(); }
    static TvxIcon Square(TAlphaColor lColour) {
        TBitmap b(16, 16);
        b.Clear(lColour);
        return TvxIcon(b);
    }
};

// Calls the handlers directly, as the tray's callback would, and records each event in one list,
// so the comparison checks the order as well as the arguments: OnClick comes between OnMouseDown
// and OnMouseUp.
TEST_F(TrayIcon, ALeftClickIsDownClickUpAndAReleaseAloneIsNoClick) {
    TvxTrayIcon icon;
    std::vector<std::string> events;
    icon.OnMouseDown = [&](TObject*, TMouseButton b, TShiftState s, float x, float y) {
        events.push_back("down " + std::to_string(int(b)) + (s.Contains(ssLeft) ? " left" : "") + " " +
                         std::to_string(int(x)) + "," + std::to_string(int(y)));
    };
    icon.OnClick = [&](TObject*) { events.push_back("click"); };
    icon.OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, float, float) {
        events.push_back("up " + std::to_string(int(b)));
    };
    icon.OnDblClick = [&](TObject*) { events.push_back("double"); };
    icon.HandleMouseDown(TMouseButton::mbLeft, 10, 20);
    icon.HandleMouseUp(TMouseButton::mbLeft, 10, 20);
    EXPECT_EQ(events, (std::vector<std::string>{"down 0 left 10,20", "click", "up 0"}));
    events.clear();
    // A press elsewhere released over the icon, and the right button: no click.
    icon.HandleMouseUp(TMouseButton::mbLeft, 1, 1);
    // The right button never sets FIsClicked, and its shift state holds ssRight, so the entry
    // lacks the word left. No menu was imported, so the release opens nothing.
    icon.HandleMouseDown(TMouseButton::mbRight, 1, 1);
    icon.HandleMouseUp(TMouseButton::mbRight, 1, 1);
    icon.HandleDoubleClick();
    EXPECT_EQ(events, (std::vector<std::string>{"up 0", "down 1 1,1", "up 1", "double"}));
}

TEST_F(TrayIcon, TheToolTipShowsTheFirst127CharactersAndBalloonsTheirOwnLimits) {
    TvxTrayIcon icon;
    // 200 characters with the change of letter at 120: the expected tip is 120 times a and 7 times
    // b, so a cut at a wrong place shows in the text itself.
    const String hint = String(120, u'a') + String(80, u'b');
    icon.SetHint(hint);
    EXPECT_EQ(icon.GetHint(), hint);
    EXPECT_EQ(icon.GetTip(), hint.substr(0, 127));
    icon.SetHint(u"short");
    EXPECT_EQ(icon.GetTip(), u"short");
    // Unlike the hint, whose getter returns the full text, balloon texts are cut when stored: 300
    // becomes 255 and 70 becomes 63.
    icon.SetBalloonHint(String(300, u'x'));
    icon.SetBalloonTitle(String(70, u'y'));
    EXPECT_EQ(icon.GetBalloonHint().size(), 255u);
    EXPECT_EQ(icon.GetBalloonTitle().size(), 63u);
}

TEST_F(TrayIcon, AnAnimationTickAfterTheLastFrameShowsTheFirst) {
    TvxTrayIcon icon;
    TvxIcon red = Square(0xFFFF0000), green = Square(0xFF00FF00), blue = Square(0xFF0000FF);
    const std::vector<TvxIcon*> frames{&red, &green, &blue};
    icon.SetIcons(&frames);
    // Starts on the last of three frames, so that the first tick has to wrap to 0 and the second
    // goes on to 1. The ticks are called by hand; neither visibility nor SetAnimate is needed for
    // a step.
    icon.SetIconIndex(2);
    EXPECT_EQ(icon.GetCurrentIcon().GetImage().GetPixel(5, 5), 0xFF0000FFu);
    icon.AnimateTick(nullptr);
    EXPECT_EQ(icon.GetIconIndex(), 0);
    EXPECT_EQ(icon.GetCurrentIcon().GetImage().GetPixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(icon.GetCurrentIcon().GetWidth(), TvxIcon::cIconSize);
    icon.AnimateTick(nullptr);
    EXPECT_EQ(icon.GetIconIndex(), 1);
}

TEST_F(TrayIcon, WithoutAStatusAreaShowingTheIconFails) {
    // The premise of the test: with a status area present, Show could succeed and no error would
    // be due.
    ASSERT_FALSE(TPlatformTrayIcon::Available()) << "offscreen windows have no status area";
    TvxTrayIcon icon;
    try {
        icon.SetVisible(true);
        FAIL() << "no error";
    } catch (const EOutOfResources& e) {
        EXPECT_EQ(e.Message(), u"Cannot create shell notification icon");
    }
    // The failed Show must leave the icon recorded as not visible, or a second attempt would
    // return without trying.
    EXPECT_FALSE(icon.GetVisible());
    EXPECT_TRUE(icon.GetIconRect().IsEmpty());
}

} // namespace
