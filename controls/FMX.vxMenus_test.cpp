// The program's pop-up menus on offscreen forms: frame items, the closing report, the focus cleaner and
// the supplement that keeps sub-menus on their monitor.
#include "controls/FMX.vxMenus.h"

#include <gtest/gtest.h>

#include "controls/FMX.vxPlatform.h"
#include "controls/FMX.vxPopupSupplement.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Steps run one after the other from the main loop, so that they act while a menu loop waits inside
// Popup. A guard ends the menus when a step went wrong.
class TScript {
  public:
    // Only the first step is queued here, so the script has to exist before the test calls Popup,
    // which does not return until the menu closes. If a step leaves the menu open, the guard ends
    // the menu loops after 20 seconds; Popup then returns and the test can go on to its checks
    // instead of hanging.
    explicit TScript(std::vector<std::function<void()>> ASteps) : FState(std::make_shared<TState>()) {
        FState->Steps = std::move(ASteps);
        FGuard.SetInterval(20000);
        FGuard.OnTimer = [](TObject*) {
            if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
        };
        PostNext(FState);
    }
    // A callback that is still queued holds the state through its own pointer. With the list
    // emptied it finds Ran >= 0 steps and returns, so it never calls a lambda whose captured
    // locals are gone.
    ~TScript() { FState->Steps.clear(); }
    // A step counts once it has returned. A failed ASSERT inside a step only leaves that step, so
    // the step still counts as run, but a CloseMenu after the ASSERT is skipped and the guard has
    // to end the menu.
    bool Finished() const { return FState->Ran == FState->Steps.size(); }

  private:
    // Shared by the script and the queued callbacks, so it lives until the last of them lets go.
    struct TState {
        std::vector<std::function<void()>> Steps;
        size_t Ran = 0;
    };
    // Queues one step at a time; the next is queued only after the current one has returned. Each
    // step therefore gets its own pass through the main loop and sees the effects of the one
    // before. ForceQueue defers the call even when it is made from the main thread.
    static void PostNext(std::shared_ptr<TState> AState) {
        TThread::ForceQueue(nullptr, [AState] {
            if (AState->Ran >= AState->Steps.size()) return;
            // A copy, so the function stays alive while it runs even if the list is cleared
            // meanwhile.
            auto step = AState->Steps[AState->Ran];
            step();
            ++AState->Ran;
            if (AState->Ran < AState->Steps.size()) PostNext(AState);
        });
    }
    std::shared_ptr<TState> FState;
    TTimer FGuard;
};

// One 800 × 600 display whose work area leaves a 40 pixel panel at the bottom.
class TOneDisplay : public IFMXMultiDisplayService {
  public:
    int GetDisplayCount() override { return 1; }
    // Any index gets the same primary display; the index is only passed through.
    TDisplay GetDisplay(int Index) override {
        TDisplay d;
        d.Index = Index;
        d.Primary = true;
        d.BoundsRect = {0, 0, 800, 600};
        d.WorkareaRect = {0, 0, 800, 560};
        return d;
    }
    TDisplay DisplayFromWindow(const TCommonCustomForm&) override { return GetDisplay(0); }
    TDisplay DisplayFromWindow(const TCommonCustomForm&, const TPointF&) override { return GetDisplay(0); }
    TRect GetDesktopRect() override { return {0, 0, 800, 600}; }
    TRect GetWorkAreaRect() override { return GetDisplay(0).WorkareaRect; }
};

// Registers the single fake display for each test and takes it away afterwards. The form lies at
// the screen's origin, and the helpers create items owned by it.
struct VxMenus : ::testing::Test {
    TForm Form;
    void SetUp() override {
        fmxtest::InitGui();
        TPlatformServices::Current().AddPlatformService(
            TPlatformServiceKind::MultiDisplay,
            std::static_pointer_cast<IFMXMultiDisplayService>(std::make_shared<TOneDisplay>()));
        // Comes after the change of service, here and in TearDown, so that the monitor data is
        // taken from the service now in place.
        vxPlatform().ResetMonitor();
        Form.SetPosition(TFormPosition::Designed);
        Form.SetBounds(0, 0, 500, 400);
    }
    void TearDown() override {
        TPlatformServices::Current().Reset();
        vxPlatform().ResetMonitor();
    }
    // AParent may be null; the item then belongs to the form only as its owner until something
    // else gives it a parent.
    template <class T = TvxMenuItem> T* Item(TFmxObject* AParent, const String& AText) {
        auto* i = new T(&Form);
        i->SetText(AText);
        i->SetParent(AParent);
        return i;
    }
    // KeyDown takes the key and the character by reference, so it gets local variables that it may
    // change.
    static void Key(TCommonCustomForm& F, Word AKey) {
        Word k = AKey;
        Char c = 0;
        F.KeyDown(k, c, {});
    }
    // The size is added before the cut to whole pixels: a left of 10.5 and a width of 20 give 10
    // and 30.
    static TRect ScreenRect(TControl* C) {
        const TPointF tl = C->LocalToScreen({0, 0});
        return {int(tl.X), int(tl.Y), int(tl.X + C->GetWidth()), int(tl.Y + C->GetHeight())};
    }
};

TEST_F(VxMenus, AFrameItemShowsAtItsSizeAndTheMenuReportsItsClosingOnceUnderItsOldParent) {
    TvxPopupMenu menu(&Form);
    menu.SetParent(&Form);
    TvxMenuItem* settings = Item(&menu, u"Audio settings");
    Item(&menu, u"Leave");
    TvxMenuItem* holder = Item(settings, u"");
    auto* frame = new TFrame(&Form);
    // The name marks the frame as the item's own. The frame below has no such name, and its item
    // keeps a display width of 0.
    frame->SetName(u"vxMenuItem");
    frame->SetSize(200, 40);
    frame->SetParent(holder);
    auto* other = new TFrame(&Form); // not the item's frame: no custom size
    other->SetSize(50, 10);
    TvxMenuItem* plain = Item(settings, u"Plain");
    plain->AddObject(other);
    EXPECT_EQ(holder->GetDispWidth(), 200);
    EXPECT_EQ(holder->GetDispHeight(), 40);
    EXPECT_EQ(plain->GetDispWidth(), 0);

    // The parent is recorded inside the handler, because the test wants the menu back under the
    // form by the time OnCloseUp runs, not just after Popup has returned.
    int closeUps = 0;
    TFmxObject* parentAtCloseUp = nullptr;
    menu.OnCloseUp = [&](TObject*) {
        ++closeUps;
        parentAtCloseUp = menu.GetParent();
    };
    TScript script({
        [&] {
            EXPECT_NE(menu.GetParent(), &Form) << "the cleaner sits between the menu and the form";
            // Down selects the first entry, "Audio settings", and Return opens its sub-menu, which
            // the next step checks.
            Key(Form, vkDown), Key(Form, vkReturn);
        },
        [&] {
            ASSERT_TRUE(settings->GetIsOpen());
            EXPECT_EQ(holder->GetWidth(), 200);
            EXPECT_EQ(holder->GetHeight(), 40);
            menu.CloseMenu();
        },
    });
    // Blocks until the second step closes the menu; both steps run inside this call.
    menu.Popup(100, 100);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(closeUps, 1);
    EXPECT_EQ(parentAtCloseUp, &Form);
    EXPECT_EQ(menu.GetParent(), &Form);
    // While open, the menu shows its items elsewhere; afterwards the holder must be back under its
    // item and no longer selected.
    EXPECT_EQ(holder->GetParentMenuItem(), settings);
    EXPECT_FALSE(holder->GetIsSelected());

    // The next opening works the same way (the item's cleaner was let go).
    TScript again({[&] { Key(Form, vkDown), Key(Form, vkReturn); },
                   [&] {
                       ASSERT_TRUE(settings->GetIsOpen());
                       EXPECT_EQ(holder->GetHeight(), 40);
                       menu.CloseMenu();
                   }});
    menu.Popup(100, 100);
    EXPECT_TRUE(again.Finished());
    // Two openings give two reports in total, so the handler still runs once for each.
    EXPECT_EQ(closeUps, 2);
}

// Entries added and cleared while the program runs: the item's width makes room for the sub-menu mark only
// while it has entries, in a bar's menu and in the bar itself.
TEST_F(VxMenus, AddedAndClearedEntriesGiveTheItemItsMarkAndWidth) {
    auto* bar = new TMainMenu(&Form);
    bar->SetParent(&Form);
    TMenuItem* layout = Item<TMenuItem>(bar, u"Layout");
    TMenuItem* pip = Item<TMenuItem>(layout, u"Picture In Picture");
    Item<TMenuItem>(layout, u"Composition");
    // The style has to be applied before measuring, since the desired width depends on the style's
    // parts.
    for (TMenuItem* i : {layout, pip})
        i->ApplyStyleLookup();
    const float plain = pip->GetDesiredSize().Width;
    for (const char16_t* name : {u"Ada", u"Bob"})
        AddMenuSubItem(pip, Item<TMenuItem>(nullptr, name));
    ASSERT_EQ(pip->GetItemsCount(), 2);
    EXPECT_EQ(pip->GetItem(1)->GetText(), u"Bob");
    // Applied again after each change of the entries, so that the width is measured with the mark
    // shown or hidden.
    pip->ApplyStyleLookup();
    EXPECT_GT(pip->GetDesiredSize().Width, plain);
    ClearMenuItem(pip);
    EXPECT_EQ(pip->GetItemsCount(), 0);
    pip->ApplyStyleLookup();
    // Exactly the starting width: clearing must leave no room reserved for the mark.
    EXPECT_EQ(pip->GetDesiredSize().Width, plain);
    ClearMenuItem(layout);
    EXPECT_EQ(layout->GetItemsCount(), 0);
    AddMenuSubItem(nullptr, nullptr); // nothing
}

TEST_F(VxMenus, TheCleanerTakesTheFocusFromAClosingPopupWindow) {
    // Created without an owner, so the test deletes it itself.
    auto* cleaner = new TvxPopupCleaner(nullptr);
    cleaner->SetParent(&Form);
    auto* popup = new TPopup(&Form);
    popup->SetSize(100, 50);
    popup->SetParent(cleaner);
    auto* box = new fmxtest::TBox(popup, u"box", {0, 0, 100, 50});
    box->SetCanFocus(true);
    int exits = 0, closes = 0;
    box->OnExit = [&](TObject*) { ++exits; };
    popup->Popup();
    ASSERT_TRUE(popup->GetIsOpen());
    TCustomPopupForm* form = popup->GetPopupForm();
    // Counts the closing and then passes it on to the handler that was there before. The old
    // handler is copied into the lambda before the assignment replaces it.
    form->OnClose = [&, chained = form->OnClose](TObject* S, TCloseAction& A) {
        ++closes;
        if (chained) chained(S, A);
    };
    // The focus must be inside the pop-up's own form, or closing would have nothing to take it
    // from.
    form->SetFocused(box);
    ASSERT_EQ(form->GetFocused(), box);
    popup->ClosePopup();
    EXPECT_FALSE(popup->GetIsOpen());
    EXPECT_EQ(exits, 1) << "the focused control is told it lost the focus";
    EXPECT_EQ(closes, 1);
    // The pop-up is a child of the cleaner, so it goes first; deleting the cleaner first would
    // free its children along with it.
    delete popup;
    delete cleaner;
}

TEST_F(VxMenus, TheSupplementHooksMenuItemsButNotSeparators) {
    TPopupMenu menu(&Form);
    menu.SetParent(&Form);
    auto* share = Item<TMenuItem>(&menu, u"Share");
    Item<TMenuItem>(share, u"Screen");
    auto* separator = Item<TMenuItem>(&menu, cMenuSeparatorText);
    int ownHandler = 0;
    // Set before the hook is installed, so the count at the end shows that the hook left the
    // separator's own handler in place.
    separator->OnApplyStyleLookup = [&](TObject*) { ++ownHandler; };
    vxPopupSupplement().SetApplyStyleLookupHook(&Form);

    // Marks the style as due again; without this ApplyStyleLookup could find it already applied
    // and skip the handlers.
    share->NeedStyleLookup();
    share->ApplyStyleLookup();
    separator->NeedStyleLookup();
    separator->ApplyStyleLookup();
    ASSERT_NE(share->GetView(), nullptr);
    // The view points back to its item, which lets code that has only the view find the item.
    EXPECT_EQ(share->GetView()->GetTagObject(), share);
    EXPECT_TRUE(bool(share->GetView()->OnPopup));
    EXPECT_TRUE(bool(share->GetView()->OnClosePopup));
    EXPECT_EQ(ownHandler, 1);
}

TEST_F(VxMenus, ASubMenuAtTheRightEdgeOpensToTheLeftOfItsItem) {
    TPopupMenu menu(&Form);
    menu.SetParent(&Form);
    auto* share = Item<TMenuItem>(&menu, u"Share");
    Item<TMenuItem>(share, u"Screen");
    Item<TMenuItem>(share, u"Window");
    vxPopupSupplement().SetApplyStyleLookupHook(&Form);
    // Filled while the menu is open, because the windows are gone once Popup returns.
    TRect item, sub;
    TScript script({[&] { Key(Form, vkDown), Key(Form, vkReturn); },
                    [&] {
                        ASSERT_TRUE(share->GetIsOpen());
                        item = ScreenRect(share);
                        sub = FormOfObject(share->GetSubView())->GetBounds();
                        menu.CloseMenu();
                    }});
    menu.Popup(790, 100); // the menu itself is moved in to the edge
    ASSERT_TRUE(script.Finished());
    EXPECT_LE(item.Right, 800);
    // Allows the sub-menu to overlap the item's left edge by up to 4 pixels.
    EXPECT_LE(sub.Right, item.Left + 4) << "left of the item";
    EXPECT_GE(sub.Left, 0);
}

// The rules of the opened handler, applied to windows that a placement left past the work area.
TEST_F(VxMenus, TheSupplementMovesWindowsBackOntoTheirMonitor) {
    // SubMenu picks the item's own pop-up instead of a free one. Bounds is where the window is
    // forced to, Placement and RectangleTopLeft are what the handler should leave; the latter is
    // compared only for an Absolute placement.
    struct TCase {
        const char* What;
        bool SubMenu;
        TRect Bounds;
        TPlacement Placement;
        TPointF RectangleTopLeft;
    };
    // The work area as the platform sees it (a desktop's panels may narrow the display's).
    TvxMonitor* monitor = vxPlatform().GetMonitor(100, 100);
    ASSERT_NE(monitor, nullptr);
    const TRect wa = monitor->GetWorkAreaRect();
    const int r = wa.Right, b = wa.Bottom;
    // With a work area of 800 × 560, the low window spans 540 to 600 and is 60 high, so its top
    // moves to 500 and its bottom meets the edge. The wide one spans 750 to 850 and moves left to
    // 700, while a sub-menu there switches to the left side. A window starting at 900 is off the
    // monitor altogether and stays.
    const TCase cases[] = {
        {"sub-menu past the right edge opens left", true, {r - 50, 100, r + 50, 150}, TPlacement::Left, {0, 0}},
        {"sub-menu below the work area is moved up",
         true,
         {100, b - 20, 200, b + 40},
         TPlacement::Absolute,
         {100, float(b - 60)}},
        {"pop-up past the right edge moves left",
         false,
         {r - 50, 100, r + 50, 150},
         TPlacement::Absolute,
         {float(r - 100), 100}},
        {"pop-up below the work area moves up",
         false,
         {100, b - 20, 200, b + 40},
         TPlacement::Absolute,
         {100, float(b - 60)}},
        {"inside the work area: nothing", false, {100, 100, 200, 150}, TPlacement::Absolute, {100, 100}},
        {"off the monitor: nothing", false, {r + 100, 100, r + 200, 150}, TPlacement::Absolute, {float(r + 100), 100}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        auto* item = new TMenuItem(&Form);
        item->SetParent(&Form);
        // The item's pop-up belongs to the item and goes with it; only the free one is deleted
        // separately at the end of the round.
        TPopup* popup = c.SubMenu ? item->GetPopup() : new TPopup(&Form);
        if (!c.SubMenu) popup->SetParent(&Form);
        popup->SetSize(100, 50);
        popup->SetPlacement(c.SubMenu ? TPlacement::Right : TPlacement::Absolute);
        // An empty rectangle at the window's top left corner, so in the cases where nothing should
        // happen the expected corner is simply the one set here.
        popup->SetPlacementRectangle(
            {float(c.Bounds.Left), float(c.Bounds.Top), float(c.Bounds.Left), float(c.Bounds.Top)});
        // Keeps the pop-up from closing by itself before the checks.
        popup->SetStaysOpen(true);
        popup->Popup();
        ASSERT_TRUE(popup->GetIsOpen());
        TCustomPopupForm* form = popup->GetPopupForm();
        // Opening may already have placed the window elsewhere, so the case's bounds are forced
        // afterwards and the handler is then called directly.
        form->SetBounds(c.Bounds.Left, c.Bounds.Top, c.Bounds.Width(), c.Bounds.Height());
        vxPopupSupplement().PopupOpened(popup);
        EXPECT_EQ(popup->GetPlacement(), c.Placement);
        if (c.Placement == TPlacement::Absolute) {
            EXPECT_EQ(popup->GetPlacementRectangle().GetLeft(), c.RectangleTopLeft.X);
            EXPECT_EQ(popup->GetPlacementRectangle().GetTop(), c.RectangleTopLeft.Y);
        }
        popup->ClosePopup();
        if (!c.SubMenu) delete popup;
        delete item;
    }
}

} // namespace
