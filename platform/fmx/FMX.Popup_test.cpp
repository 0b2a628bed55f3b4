// Pop-up windows: placement beside targets on two displays, and opening and closing by input.
#include "platform/fmx/FMX.Popup.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Two displays side by side: a 1000 × 800 one with a 40 pixel panel at the bottom, and an 800 × 600 one
// to its right.
class TTwoDisplays : public IFMXMultiDisplayService {
  public:
    int GetDisplayCount() override { return 2; }
    TDisplay GetDisplay(int Index) override {
        TDisplay d;
        d.Index = Index;
        d.Primary = Index == 0;
        // The displays share the edge x = 1000 and differ in height, so a case can tell which of
        // the two a pop-up was fitted to.
        d.BoundsRect = Index == 0 ? TRect{0, 0, 1000, 800} : TRect{1000, 0, 1800, 600};
        // Only the first display's work area is smaller than its bounds: 800 less the 40 pixel
        // panel gives 760. The second one copies BoundsRect, which must be set before this line.
        d.WorkareaRect = Index == 0 ? TRect{0, 0, 1000, 760} : d.BoundsRect;
        return d;
    }
    // Both overloads answer the first display whatever they are given, so the cases on the second
    // display only come out right when the display is found from the rectangles of GetDisplay.
    TDisplay DisplayFromWindow(const TCommonCustomForm&) override { return GetDisplay(0); }
    TDisplay DisplayFromWindow(const TCommonCustomForm&, const TPointF&) override { return GetDisplay(0); }
    TRect GetDesktopRect() override { return {0, 0, 1800, 800}; }
    TRect GetWorkAreaRect() override { return GetDisplay(0).WorkareaRect; }
};

class TFixedMouse : public IFMXMouseService {
  public:
    TPointF Pos;
    TPointF GetMousePos() override { return Pos; }
};

// Gives each test the two displays, a mouse that stays where the test puts it and a 400 × 300
// form. The fixture keeps its own reference to the mouse so that a test can move it after it is
// registered.
struct FmxPopup : ::testing::Test {
    TForm Form;
    std::shared_ptr<TFixedMouse> Mouse = std::make_shared<TFixedMouse>();
    void SetUp() override {
        fmxtest::InitGui();
        auto displays = std::make_shared<TTwoDisplays>();
        TPlatformServices::Current().AddPlatformService(TPlatformServiceKind::MultiDisplay,
                                                        std::static_pointer_cast<IFMXMultiDisplayService>(displays));
        TPlatformServices::Current().AddPlatformService(TPlatformServiceKind::Mouse,
                                                        std::static_pointer_cast<IFMXMouseService>(Mouse));
        Form.SetPosition(TFormPosition::Designed);
        // With the form at 0, 0 its coordinates equal screen coordinates, which lets the tests
        // compare both directly.
        Form.SetBounds(0, 0, 400, 300);
    }
    void TearDown() override { TPlatformServices::Current().Reset(); }
    // Sends a whole left click in the coordinates of F. The move comes first, as with a real
    // mouse, and ssLeft is set only while the button is down.
    void Click(TCommonCustomForm& F, float X, float Y) {
        F.MouseMove({}, X, Y);
        F.MouseDown(mbLeft, {ssLeft}, X, Y);
        F.MouseUp(mbLeft, {}, X, Y);
    }
};

TEST_F(FmxPopup, PlacementFollowsTheTargetAndStaysOnItsDisplay) {
    struct TCase {
        const char* What;
        TPoint FormAt; // the target's form on the screen
        TRectF Target; // in the form
        TPlacement Placement;
        TRectF Rectangle; // the placement rectangle
        TPointF Offset;
        TRect Expected; // the popup window, 200 × 100
        TPlacement Real;
    };
    // Targets are given in the form, results on the screen. "Flips up": the form at y = 600 puts
    // the target at 730 to 750; below it the window would end at 850, past 760, so it ends at the
    // target's top and starts at 630. "Flips left": the target spans 950 to 990, and 990 + 200
    // passes 1000, so the window starts at 950 - 200 = 750. "Pushed in": 1650 + 200 passes 1800,
    // so it starts at 1600 and still counts as Bottom.
    const TCase cases[] = {
        {"below", {0, 0}, {100, 100, 180, 120}, TPlacement::Bottom, {}, {}, {100, 120, 300, 220}, TPlacement::Bottom},
        {"offsets",
         {0, 0},
         {100, 100, 180, 120},
         TPlacement::Bottom,
         {},
         {5, 7},
         {105, 127, 305, 227},
         TPlacement::Bottom},
        {"centred below",
         {0, 0},
         {100, 100, 180, 120},
         TPlacement::BottomCenter,
         {},
         {},
         {40, 120, 240, 220},
         TPlacement::BottomCenter},
        {"a rectangle of the target",
         {0, 0},
         {100, 100, 180, 120},
         TPlacement::Right,
         {10, 5, 20, 15},
         {},
         {120, 105, 320, 205},
         TPlacement::Right},
        {"above the panel: flips up",
         {0, 600},
         {100, 130, 180, 150},
         TPlacement::Bottom,
         {},
         {},
         {100, 630, 300, 730},
         TPlacement::Top},
        {"at the right edge of the first display: flips left",
         {600, 0},
         {350, 100, 390, 120},
         TPlacement::Right,
         {},
         {},
         {750, 100, 950, 200},
         TPlacement::Left},
        {"on the second display: pushed in from its right edge",
         {1300, 0},
         {350, 100, 390, 120},
         TPlacement::Bottom,
         {},
         {},
         {1600, 120, 1800, 220},
         TPlacement::Bottom},
        {"at the bottom of the second display",
         {1100, 500},
         {10, 60, 50, 80},
         TPlacement::Bottom,
         {},
         {},
         {1110, 460, 1310, 560},
         TPlacement::Top},
        {"absolute ignores edges and offsets",
         {0, 0},
         {},
         TPlacement::Absolute,
         {1750, 580, 0, 0},
         {9, 9},
         {1750, 580, 1950, 680},
         TPlacement::Absolute},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Form.SetBounds(c.FormAt.X, c.FormAt.Y, 400, 300);
        // Declared before the pop-up, so the target outlives it in each round.
        auto target = std::make_unique<fmxtest::TBox>(&Form, u"target", c.Target);
        TCustomPopupForm popup(nullptr, target.get());
        popup.SetPlacement(c.Placement);
        popup.SetPlacementRectangle(c.Rectangle);
        popup.SetOffset(c.Offset);
        popup.SetSize({200, 100});
        // The bounds are calculated before the real placement is read, as the side taken is
        // settled by that calculation; until then it is the default Bottom.
        EXPECT_EQ(popup.CalcScreenBounds(), c.Expected);
        EXPECT_EQ(popup.GetRealPlacement(), c.Real);
    }
    // At the mouse, kept inside the work area.
    TCustomPopupForm popup;
    popup.SetSize({200, 100});
    popup.SetPlacement(TPlacement::Mouse);
    // From 950, 700 the window would reach 1150, 800. Pushed back into the work area, it ends at
    // 1000, 760.
    Mouse->Pos = {950, 700};
    EXPECT_EQ(popup.CalcScreenBounds(), (TRect{800, 660, 1000, 760}));
    popup.SetPlacement(TPlacement::MouseCenter);
    // MouseCenter centres the window across the mouse only: 300 - 100 gives the left edge 200,
    // while the top stays at the mouse's y.
    Mouse->Pos = {300, 200};
    EXPECT_EQ(popup.CalcScreenBounds(), (TRect{200, 200, 400, 300}));
}

TEST_F(FmxPopup, OpensInItsOwnWindowAndGoesBackWhenClosed) {
    auto* anchor = new fmxtest::TBox(&Form, u"anchor", {20, 20, 120, 40});
    auto* popup = new TPopup(&Form);
    // No placement target is set, so the parent serves as one: the anchor's left 20 and bottom 40
    // become the window's corner, and the size 150 × 80 gives 20, 40, 170, 120.
    popup->SetParent(anchor);
    popup->SetSize(150, 80);
    auto* inside = new fmxtest::TBox(popup, u"inside", {0, 0, 150, 80});
    TRect placedAtPopup{};
    // Starts as true so that the check for false below also proves that OnPopup ran.
    bool shownAtPopup = true;
    int closed = 0;
    int formCloses = 0;
    // Each opening makes a new window, so the close handler has to be wrapped again every time;
    // OnPopup is the place where the window exists but is not yet shown.
    popup->OnPopup = [&](TObject*) {
        TCustomPopupForm* f = popup->GetPopupForm();
        placedAtPopup = f->GetBounds();
        shownAtPopup = f->GetVisible();
        // A handler chained to the window's close handler sees every closing.
        TCloseEvent chained = f->OnClose;
        // The earlier handler is captured by value because the local variable is gone when the
        // window closes. It must still be called, or whatever was attached before would miss the
        // closing.
        f->OnClose = [&, chained](TObject* Sender, TCloseAction& Action) {
            ++formCloses;
            if (chained) chained(Sender, Action);
        };
    };
    popup->OnClosePopup = [&](TObject*) { ++closed; };

    popup->Popup();
    ASSERT_TRUE(popup->GetIsOpen());
    TCustomPopupForm* window = popup->GetPopupForm();
    EXPECT_EQ(placedAtPopup, (TRect{20, 40, 170, 120})) << "placed below its parent before OnPopup";
    EXPECT_FALSE(shownAtPopup);
    EXPECT_TRUE(window->GetVisible());
    EXPECT_EQ(window->GetPopupParent(), anchor);
    EXPECT_EQ(window->ObjectAtPoint({30, 50}), inside);
    // While open, the pop-up has left its parent; the anchor is remembered only as the window's
    // PopupParent.
    EXPECT_FALSE(anchor->IsChild(popup));

    // A click in its own window keeps it open; Escape closes it.
    Click(*window, 10, 10);
    EXPECT_TRUE(popup->GetIsOpen());
    Word key = vkEscape;
    Char ch = 0;
    // The key goes to the main form, since the window is not activated by default and the keyboard
    // stays where it was. A handled key comes back as 0 through the reference.
    Form.KeyDown(key, ch, {});
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(key, 0) << "Escape taken";
    EXPECT_EQ(closed, 1);
    // Escape also goes through the window's own close handler, and only once; the later counts
    // check the same for the other ways of closing.
    EXPECT_EQ(formCloses, 1);
    EXPECT_EQ(popup->GetParent(), anchor);
    EXPECT_FALSE(popup->GetVisible());
    EXPECT_EQ(popup->GetBoundsRect(), (TRectF{0, 0, 150, 80}));

    // A click elsewhere closes it and reaches what lies under the mouse.
    auto* button = new TControl(&Form);
    // Lies clear of the window, which spans 20 to 170 across and 40 to 120 down, so a click at
    // 210, 210 is outside it.
    button->SetBoundsRect({200, 200, 260, 230});
    button->SetParent(&Form);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    popup->Popup();
    Click(Form, 210, 210);
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(formCloses, 2);
    // Closing the window itself closes the pop-up.
    popup->Popup();
    popup->GetPopupForm()->Close();
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(closed, 3);
    EXPECT_EQ(formCloses, 3);

    // StaysOpen: neither clicks elsewhere nor Escape close it; IsOpen does.
    popup->SetStaysOpen(true);
    popup->SetIsOpen(true);
    Click(Form, 210, 210);
    // The Escape handled earlier set the key to 0, so it is loaded again.
    key = vkEscape;
    Form.KeyDown(key, ch, {});
    EXPECT_TRUE(popup->GetIsOpen());
    popup->SetIsOpen(false);
    EXPECT_FALSE(popup->GetIsOpen());
}

TEST_F(FmxPopup, AClickInAPopupOpenedFromAPopupKeepsBothOpen) {
    auto* outer = new TPopup(&Form);
    outer->SetParent(&Form);
    outer->SetSize(150, 80);
    auto* inner = new TPopup(&Form);
    inner->SetParent(outer);
    inner->SetSize(100, 50);
    // The outer pop-up opens first, so the inner one is already inside the outer window when it
    // opens. Its PopupParent then leads back to that window, which is how the click below is
    // recognised as belonging to both.
    outer->Popup();
    inner->Popup();
    ASSERT_TRUE(inner->GetIsOpen());
    EXPECT_TRUE(IsFormOrItsPopup(*outer->GetPopupForm(), inner->GetPopupForm()));
    Click(*inner->GetPopupForm(), 5, 5);
    EXPECT_TRUE(outer->GetIsOpen());
    EXPECT_TRUE(inner->GetIsOpen());
    // This point is in the main form and in neither window, so a single click has to close the
    // whole chain.
    Click(Form, 390, 290);
    EXPECT_FALSE(outer->GetIsOpen());
    EXPECT_FALSE(inner->GetIsOpen());
}

TEST_F(FmxPopup, AnOpenPopupFollowsItsTargetWhenTheFormMoves) {
    auto* anchor = new fmxtest::TBox(&Form, u"anchor", {20, 20, 120, 40});
    auto* popup = new TPopup(&Form);
    popup->SetParent(anchor);
    popup->SetSize(100, 50);
    popup->Popup();
    ASSERT_TRUE(popup->GetIsOpen());
    EXPECT_EQ(popup->GetPopupForm()->GetBounds(), (TRect{20, 40, 120, 90}));
    Form.SetBounds(100, 50, 400, 300);
    // The window catches up while messages run, not inside SetBounds, hence the wait. The form's
    // move by 100, 50 takes the corner from 20, 40 to 120, 90.
    ASSERT_TRUE(RunUntil([&] { return popup->GetPopupForm()->GetLeft() == 120; }, 5000));
    EXPECT_EQ(popup->GetPopupForm()->GetBounds(), (TRect{120, 90, 220, 140}));
    popup->ClosePopup();
    Form.SetBounds(0, 0, 400, 300);
}

TEST_F(FmxPopup, PopupModalWaitsForItsResultAndFreeingAnOpenPopupIsSafe) {
    auto* popup = new TPopup(&Form);
    popup->SetParent(&Form);
    // Queued before the call because PopupModal does not return until the pop-up closes.
    // ForceQueue defers the call even on the main thread, so it runs inside the nested loop.
    TThread::ForceQueue(nullptr, [&] { popup->SetModalResult(mrYes); });
    EXPECT_EQ(popup->PopupModal(), mrYes);
    EXPECT_FALSE(popup->GetIsOpen());
    // Closed from outside: cancelled.
    TThread::ForceQueue(nullptr, [&] { popup->ClosePopup(); });
    EXPECT_EQ(popup->PopupModal(), mrCancel);

    popup->Popup();
    delete popup;
    // The condition is never true, so the loop runs for its full time and handles what the
    // deletion left queued.
    RunUntil([] { return false; }, 20); // the window's release runs
}

} // namespace
