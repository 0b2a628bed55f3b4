// Menus on offscreen forms: the menu loop driven by keys and the mouse, radio and check items,
// shortcuts, the menu bar and items that hold a control.
#include "platform/fmx/FMX.Menus.h"

#include <gtest/gtest.h>

#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Steps that run one after the other from the main loop, so that they act while a menu loop waits
// inside Popup or a press on the menu bar. A step may wait for a condition first (a hovered item opens
// its sub-menu once the menu loop has run again). A guard closes the menus when a step went wrong.
class TScript {
  public:
    struct TStep {
        template <class D> TStep(D ADo) : Do(std::move(ADo)) {}
        template <class R, class D> TStep(R AReady, D ADo) : Ready(std::move(AReady)), Do(std::move(ADo)) {}
        std::function<bool()> Ready;
        std::function<void()> Do;
    };
    explicit TScript(std::vector<TStep> ASteps) : FState(std::make_shared<TState>()) {
        FState->Steps = std::move(ASteps);
        FGuard.SetInterval(20000);
        FGuard.OnTimer = [this](TObject*) {
            FState->TimedOut = true;
            if (IMenuView* v = ActiveMenuView()) EndMenuLoops(v);
        };
        PostNext(FState);
    }
    ~TScript() { FState->Steps.clear(); } // a step still queued does nothing
    bool Finished() const { return FState->Ran == FState->Steps.size(); }
    bool TimedOut() const { return FState->TimedOut; }

  private:
    struct TState {
        std::vector<TStep> Steps;
        size_t Ran = 0;
        bool TimedOut = false;
    };
    static void PostNext(std::shared_ptr<TState> AState) {
        TThread::ForceQueue(nullptr, [AState] {
            if (AState->Ran >= AState->Steps.size() || AState->TimedOut) return;
            const TStep step = AState->Steps[AState->Ran];
            if (step.Ready && !step.Ready()) {
                PostNext(AState);
                return;
            }
            step.Do();
            ++AState->Ran;
            if (AState->Ran < AState->Steps.size()) PostNext(AState);
        });
    }
    std::shared_ptr<TState> FState;
    TTimer FGuard;
};

struct FmxMenus : ::testing::Test {
    TForm Form;
    std::vector<std::string> Clicked;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetPosition(TFormPosition::Designed);
        Form.SetBounds(0, 0, 500, 400);
    }
    TMenuItem* Item(TFmxObject* AParent, const String& AText, TShortCut AShortCut = scNone) {
        auto* i = new TMenuItem(&Form);
        i->SetText(AText);
        i->SetName(AText.empty() || AText == cMenuSeparatorText ? String() : AText);
        i->SetShortCut(AShortCut);
        i->OnClick = [this, i](TObject*) { Clicked.push_back(UTF8Encode(i->GetText())); };
        i->SetParent(AParent);
        return i;
    }
    static TPointF Centre(TControl* C, TCommonCustomForm*& AForm) {
        AForm = FormOfObject(C);
        return AForm->ScreenToClient(C->LocalToScreen({C->GetWidth() / 2, C->GetHeight() / 2}));
    }
    static void Hover(TControl* C) {
        TCommonCustomForm* f;
        const TPointF p = Centre(C, f);
        f->MouseMove({}, p.X, p.Y);
    }
    static void Click(TControl* C) {
        TCommonCustomForm* f;
        const TPointF p = Centre(C, f);
        f->MouseMove({}, p.X, p.Y);
        f->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
        f->MouseUp(mbLeft, {}, p.X, p.Y);
    }
    static void Key(TCommonCustomForm& F, Word AKey, TShiftState AShift = {}) {
        Word k = AKey;
        Char c = 0;
        F.KeyDown(k, c, AShift);
    }
    static String SelectedText(IMenuView* V) { return V && V->GetSelected() ? V->GetSelected()->GetText() : u"(none)"; }
};

TEST_F(FmxMenus, APopupMenuIsDrivenByKeysAndReturnsAfterTheChosenItemIsClicked) {
    TPopupMenu menu(&Form);
    menu.SetParent(&Form);
    Item(&menu, u"Cut", scCtrl | 'X');
    Item(&menu, cMenuSeparatorText);
    Item(&menu, u"Copy");
    TMenuItem* share = Item(&menu, u"Share");
    Item(share, u"Screen");
    Item(share, u"Window");
    Item(&menu, u"Hidden")->SetVisible(false);
    bool openWhenClicked = true;
    menu.GetItem(3)->GetItem(1)->OnClick = [&](TObject*) {
        Clicked.push_back("Window");
        openWhenClicked = menu.GetIsOpen();
    };

    std::vector<String> seen;
    TRect window;
    TScript script({
        [&] {
            ASSERT_TRUE(menu.GetIsOpen());
            window = FormOfObject(menu.GetView())->GetBounds();
            for (Word k : {vkDown, vkDown, vkDown, vkDown, vkUp}) {
                Key(Form, k);
                seen.push_back(SelectedText(menu.GetView()));
            }
            Key(Form, vkReturn); // opens the sub-menu
        },
        {[&] { return share->GetIsOpen(); },
         [&] {
             EXPECT_EQ(ActiveMenuView(), share->GetSubView());
             Key(Form, vkDown);
             seen.push_back(SelectedText(share->GetSubView()));
             Key(Form, vkEscape); // closes only the sub-menu
         }},
        {[&] { return !share->GetIsOpen(); },
         [&] {
             EXPECT_TRUE(menu.GetIsOpen());
             seen.push_back(SelectedText(menu.GetView()));
             Key(Form, vkReturn);
         }},
        {[&] { return share->GetIsOpen(); },
         [&] {
             Key(Form, vkUp); // wraps to the last
             Key(Form, vkReturn);
         }},
    });
    menu.Popup(100, 50);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(window.Left, 100);
    EXPECT_EQ(window.Top, 50);
    EXPECT_EQ(seen, (std::vector<String>{u"Cut", u"Copy", u"Share", u"Cut", u"Share", u"Screen", u"Share"}))
        << "the separator and the hidden item are skipped; selection wraps";
    EXPECT_EQ(Clicked, std::vector<std::string>{"Window"});
    EXPECT_FALSE(openWhenClicked) << "clicked once the menu has closed";
    EXPECT_EQ(ActiveMenuView(), nullptr);
    ASSERT_EQ(menu.GetItemsCount(), 5);
    EXPECT_EQ(menu.GetItem(0)->GetParent(), &menu) << "items are back in the menu";
    EXPECT_EQ(share->GetItemsCount(), 2);
    EXPECT_EQ(share->GetItem(0)->GetParentMenuItem(), share);
}

TEST_F(FmxMenus, TheMouseOpensSubMenusAndAClickOutsideClosesTheMenuAndReachesTheControlThere) {
    TPopupMenu menu(&Form);
    menu.SetParent(&Form);
    TMenuItem* copy = Item(&menu, u"Copy");
    TMenuItem* share = Item(&menu, u"Share");
    TMenuItem* screen = Item(share, u"Screen");
    auto* button = new fmxtest::TBox(&Form, u"button", {380, 300, 460, 330});
    int buttonClicks = 0;
    button->OnClick = [&](TObject*) { ++buttonClicks; };

    TScript script({
        [&] { Hover(share); },
        {[&] { return share->GetIsOpen(); }, // hovering an item with sub-items opens them
         [&] { Hover(copy); }},              // back in the parent menu: the sub-menu closes
        {[&] { return !share->GetIsOpen(); },
         [&] {
             EXPECT_EQ(SelectedText(menu.GetView()), u"Copy");
             Click(button);
         }},
    });
    menu.Popup(20, 20);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(Clicked.empty());
    EXPECT_EQ(buttonClicks, 1) << "the click that closed the menu reached the control under it";

    // A click on an item of a sub-menu chooses it.
    TScript second({
        [&] { Hover(share); },
        {[&] { return share->GetIsOpen(); }, [&] { Click(screen); }},
    });
    menu.Popup(20, 20);
    EXPECT_TRUE(second.Finished());
    EXPECT_EQ(Clicked, std::vector<std::string>{"Screen"});
    EXPECT_FALSE(menu.GetIsOpen());
}

TEST_F(FmxMenus, RadioItemsOfAGroupAreExclusiveAndAutoCheckToggles) {
    TPopupMenu menu(&Form);
    TMenuItem* items[4];
    const int groups[4] = {1, 1, 1, 2};
    for (int i = 0; i < 4; ++i) {
        items[i] = Item(&menu, u"Radio " + IntToStr(i));
        items[i]->SetRadioItem(true);
        items[i]->SetGroupIndex(groups[i]);
        items[i]->SetAutoCheck(true);
    }
    TMenuItem* check = Item(&menu, u"Check");
    check->SetAutoCheck(true);
    TMenuItem* plain = Item(&menu, u"Plain");
    auto checked = [&] {
        std::string s;
        for (TMenuItem* i : items)
            s += i->GetIsChecked() ? '1' : '0';
        return s;
    };
    struct TStep {
        TMenuItem* Click;
        const char* Radios;
    };
    for (const TStep& s : {TStep{items[0], "1000"}, TStep{items[1], "0100"}, TStep{items[3], "0101"},
                           TStep{items[1], "0101"}, TStep{items[2], "0011"}}) {
        s.Click->Click();
        EXPECT_EQ(checked(), s.Radios);
    }
    items[0]->SetIsChecked(true); // by code, too
    EXPECT_EQ(checked(), "1001");
    check->Click();
    EXPECT_TRUE(check->GetIsChecked());
    check->Click();
    EXPECT_FALSE(check->GetIsChecked());
    plain->Click();
    EXPECT_FALSE(plain->GetIsChecked());

    // The check mark of the style follows, also for an item unchecked by its group.
    items[0]->ApplyStyleLookup();
    items[2]->ApplyStyleLookup();
    auto mark = [](TMenuItem* i) { return static_cast<TControl*>(i->FindStyleResource(u"checkmark"))->GetVisible(); };
    EXPECT_TRUE(mark(items[0]));
    items[2]->Click();
    EXPECT_FALSE(mark(items[0]));
    EXPECT_TRUE(mark(items[2]));
}

TEST_F(FmxMenus, ShortCutsShowTheirTextAndWorkFromTheMainMenu) {
    auto* mainMenu = new TMainMenu(&Form);
    mainMenu->SetParent(&Form);
    TMenuItem* file = Item(mainMenu, u"File");
    TMenuItem* save = Item(file, u"Save", scCtrl | 'S');
    TMenuItem* print = Item(file, u"Print", scCtrl | scShift | 'P');
    TMenuItem* quit = Item(file, u"Quit", scAlt | (vkF1 + 3));
    TMenuItem* del = Item(file, u"Delete", vkDelete);
    del->SetEnabled(false);
    EXPECT_EQ(save->GetShortCutText(), u"Ctrl+S");
    EXPECT_EQ(print->GetShortCutText(), u"Shift+Ctrl+P");
    EXPECT_EQ(quit->GetShortCutText(), u"Alt+F4");
    EXPECT_EQ(del->GetShortCutText(), u"Del");
    EXPECT_EQ(Item(file, u"None")->GetShortCutText(), u"");
    save->ApplyStyleLookup();
    EXPECT_EQ(static_cast<TText*>(save->FindStyleResource(u"shortcut"))->GetText(), u"Ctrl+S");

    Key(Form, 'S', {ssCtrl});
    Key(Form, 'P', {ssCtrl, ssShift});
    Key(Form, 'P', {ssCtrl}); // not a shortcut of the menu
    Key(Form, vkDelete);      // disabled
    EXPECT_EQ(Clicked, (std::vector<std::string>{"Save", "Print"}));
    // The bar lies at the top of the form, its items side by side.
    Form.Realign();
    EXPECT_EQ(mainMenu->GetBoundsRect().Top, 0);
    EXPECT_EQ(mainMenu->GetWidth(), 500);
    EXPECT_EQ(file->GetPosition().GetX(), 0);
}

TEST_F(FmxMenus, TheMenuBarOpensMenusByMouseAndMovesBetweenThemByKeys) {
    auto* bar = new TMainMenu(&Form);
    bar->SetParent(&Form);
    TMenuItem* file = Item(bar, u"File");
    Item(file, u"Open");
    TMenuItem* edit = Item(bar, u"Edit");
    Item(edit, u"Undo");
    TMenuItem* help = Item(bar, u"Help");
    Item(help, u"About");
    Form.Realign();
    TRect fileMenu;
    TScript script({
        [&] {
            ASSERT_TRUE(file->GetIsOpen()) << "a press on a bar item opens its menu";
            fileMenu = FormOfObject(file->GetSubView())->GetBounds();
            Key(Form, vkLeft); // in a menu below the bar: the previous bar item's menu, wrapping
        },
        {[&] { return help->GetIsOpen(); },
         [&] {
             EXPECT_FALSE(file->GetIsOpen());
             Key(Form, vkRight);
         }},
        {[&] { return file->GetIsOpen(); },
         [&] {
             Hover(edit); // the mouse moves along the bar: the menus follow
         }},
        {[&] { return edit->GetIsOpen(); },
         [&] {
             EXPECT_FALSE(file->GetIsOpen());
             Key(Form, vkEscape); // closes the menu; the bar keeps its selection
         }},
        {[&] { return !edit->GetIsOpen(); },
         [&] {
             EXPECT_EQ(SelectedText(bar), u"Edit");
             EXPECT_EQ(ActiveMenuView(), bar);
             Key(Form, vkDown); // opens it again
         }},
        {[&] { return edit->GetIsOpen(); },
         [&] {
             Key(Form, vkDown);
             Key(Form, vkReturn);
         }},
    });
    TCommonCustomForm* f;
    const TPointF p = Centre(file, f);
    Form.MouseMove({}, p.X, p.Y);
    Form.MouseDown(mbLeft, {ssLeft}, p.X, p.Y); // returns when the bar's loop ended
    Form.MouseUp(mbLeft, {}, p.X, p.Y);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.TimedOut());
    const TRectF fileOnScreen(file->LocalToScreen({0, 0}), file->GetWidth(), file->GetHeight());
    EXPECT_EQ(fileMenu.Left, int(fileOnScreen.Left)) << "the menu drops down below its bar item";
    EXPECT_EQ(fileMenu.Top, int(fileOnScreen.Bottom));
    EXPECT_EQ(Clicked, std::vector<std::string>{"Undo"});
    EXPECT_EQ(ActiveMenuView(), nullptr);
    EXPECT_EQ(bar->GetSelected(), nullptr);

    // Pressing the open bar item again closes its menu.
    TScript toggle({[&] {
        ASSERT_TRUE(help->GetIsOpen());
        const TPointF q = Centre(help, f);
        Form.MouseDown(mbLeft, {ssLeft}, q.X, q.Y);
    }});
    const TPointF h = Centre(help, f);
    Form.MouseDown(mbLeft, {ssLeft}, h.X, h.Y);
    EXPECT_TRUE(toggle.Finished());
    EXPECT_FALSE(help->GetIsOpen());
    EXPECT_EQ(ActiveMenuView(), nullptr);
}

// What is wrong with an open menu as it shows: rows outside its window, texts cut by their room.
std::vector<std::string> MenuFaults(TMenuView& AView) {
    std::vector<std::string> faults;
    TCommonCustomForm* window = FormOfObject(&AView);
    const TRectF shown(0, 0, float(window->GetWidth()), float(window->GetHeight()));
    for (int i = 0; i < AView.GetItemsCount(); ++i) {
        auto* item = dynamic_cast<TMenuItem*>(AView.GetItem(i));
        if (!item || !item->GetVisible()) continue;
        const TRectF r = item->GetAbsoluteRect();
        const std::string name = UTF8Encode(item->GetText());
        if (r.Top < shown.Top || r.Bottom > shown.Bottom + 0.5f || r.Right > shown.Right + 0.5f)
            faults.push_back(name + " outside the window");
        TText* text = item->GetTextObject();
        if (item->IsSeparator() || !text) continue;
        TTextLayout l;
        l.Font = text->GetFont();
        l.Text = item->GetText();
        if (l.TextWidth() > text->GetWidth() + 0.5f) faults.push_back(name + " cut");
        if (auto* mark = dynamic_cast<TControl*>(item->FindStyleResource(u"submark")); mark && mark->GetVisible()) {
            const float textEnd = text->GetPosition().GetX() + l.TextWidth();
            if (textEnd > mark->GetPosition().GetX()) faults.push_back(name + " under the sub-menu mark");
        }
    }
    return faults;
}

TEST_F(FmxMenus, AMenuWindowTakesTheSizeOfItsRowsAndTheirTextsAndALongMenuScrollsToTheKeysRow) {
    TPopupMenu menu(&Form);
    menu.SetParent(&Form);
    Item(&menu, u"Meeting Mode...");
    TMenuItem* invite = Item(&menu, u"Invite to Meeting by");
    Item(invite, u"My Email");
    Item(&menu, cMenuSeparatorText);
    Item(&menu, u"Save", scCtrl | 'S');
    Item(&menu, u"A row whose text is far wider than any menu's least width");
    for (int i = 0; i < 6; ++i)
        Item(&menu, u"Row " + IntToStr(i));
    std::vector<std::string> faults;
    TSizeF window;
    TScript script({[&] {
        TMenuView& view = *menu.GetView();
        TCommonCustomForm* f = FormOfObject(&view);
        window = {float(f->GetWidth()), float(f->GetHeight())};
        faults = MenuFaults(view);
        EndMenuLoops(&view);
    }});
    menu.Popup(10, 10);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(faults, std::vector<std::string>{});
    EXPECT_EQ(window.Height, 10 * 24 + 9 + 2 * 4) << "every row shows";
    EXPECT_GT(window.Width, 300);

    // Taller than the screen: the window ends at the screen, and the keys' row scrolls into it.
    TPopupMenu tall(&Form);
    tall.SetParent(&Form);
    for (int i = 0; i < 200; ++i)
        Item(&tall, u"Row " + IntToStr(i));
    const TRect wa = PopupWorkArea({10, 10});
    ASSERT_FALSE(wa.IsEmpty());
    bool lastShown = false, firstShown = false;
    TScript scroll({[&] {
        TMenuView& view = *tall.GetView();
        TCommonCustomForm* f = FormOfObject(&view);
        window = {float(f->GetWidth()), float(f->GetHeight())};
        Key(Form, vkUp); // wraps to the last row
        const TRectF last = view.GetSelected()->GetAbsoluteRect();
        lastShown = view.GetSelected() == tall.GetItem(199) && last.Top >= 0 && last.Bottom <= window.Height + 0.5f;
        Key(Form, vkDown); // and round to the first
        const TRectF first = view.GetSelected()->GetAbsoluteRect();
        firstShown = view.GetSelected() == tall.GetItem(0) && first.Top >= 0 && first.Bottom <= window.Height + 0.5f;
        EndMenuLoops(&view);
    }});
    tall.Popup(10, 10);
    EXPECT_TRUE(scroll.Finished());
    EXPECT_LE(window.Height, float(wa.Height()));
    EXPECT_TRUE(lastShown);
    EXPECT_TRUE(firstShown);
}

TEST_F(FmxMenus, TheBarPlacesItsItemsAgainWhenOneIsShownHiddenOrRenamed) {
    auto* bar = new TMainMenu(&Form);
    bar->SetParent(&Form);
    TMenuItem* file = Item(bar, u"File");
    TMenuItem* edit = Item(bar, u"Edit");
    TMenuItem* help = Item(bar, u"Help");
    file->SetVisible(false);
    Form.Realign();
    const auto sideBySide = [&] {
        float x = 0;
        for (TMenuItem* i : {file, edit, help}) {
            if (!i->GetVisible()) continue;
            if (i->GetPosition().GetX() != x) return false;
            x += i->GetWidth();
        }
        return true;
    };
    EXPECT_EQ(edit->GetPosition().GetX(), 0);
    file->SetVisible(true);
    EXPECT_EQ(file->GetPosition().GetX(), 0);
    EXPECT_TRUE(sideBySide());
    edit->SetVisible(false);
    EXPECT_TRUE(sideBySide());
    edit->SetVisible(true);
    const float helpAt = help->GetPosition().GetX();
    edit->SetText(u"Edit and more");
    EXPECT_GT(help->GetPosition().GetX(), helpAt);
    EXPECT_TRUE(sideBySide());
}

// From the keyboard: F10, or Alt pressed and released alone, selects the bar's first shown title with no menu
// open; Left and Right move along the bar, Down or Return open the menu, Return chooses, Escape closes the
// menu and then leaves the bar. Alt held for another key, or while the focus went away, opens nothing; the
// loop keeps the key releases.
TEST_F(FmxMenus, F10OrAltAloneSelectsTheBarAndTheArrowsReturnAndEscapeDriveIt) {
    auto* bar = new TMainMenu(&Form);
    bar->SetParent(&Form);
    Item(bar, u"Hidden")->SetVisible(false);
    TMenuItem* file = Item(bar, u"File");
    Item(file, u"Open");
    TMenuItem* edit = Item(bar, u"Edit");
    Item(edit, u"Undo");
    Item(edit, u"Redo");
    Form.Realign();
    int keyUps = 0;
    Form.OnKeyUp = [&](TObject*, Word&, Char&, TShiftState) { ++keyUps; };
    auto release = [&](Word AKey) {
        Word k = AKey;
        Char c = 0;
        Form.KeyUp(k, c, {});
    };
    struct TCase {
        const char* Name;
        std::function<void()> Start;
    };
    const TCase cases[] = {
        {"F10", [&] { Key(Form, vkF1 + 9); }},
        {"Alt",
         [&] {
             Key(Form, vkMenu, {ssAlt});
             release(vkMenu);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Clicked.clear();
        keyUps = 0;
        std::vector<String> seen;
        TScript script({
            [&] {
                ASSERT_EQ(ActiveMenuView(), bar);
                seen.push_back(SelectedText(bar));
                EXPECT_FALSE(file->GetIsOpen()) << "no menu opens by itself";
                Key(Form, vkRight);
                seen.push_back(SelectedText(bar));
                Key(Form, vkRight); // wraps past the hidden title
                seen.push_back(SelectedText(bar));
                Key(Form, vkLeft);
                release(vkLeft);
                Key(Form, vkDown);
            },
            {[&] { return edit->GetIsOpen(); },
             [&] {
                 Key(Form, vkEscape); // the menu closes, the bar stays selected
             }},
            {[&] { return !edit->GetIsOpen(); },
             [&] {
                 EXPECT_EQ(ActiveMenuView(), bar);
                 seen.push_back(SelectedText(bar));
                 Key(Form, vkReturn);
             }},
            {[&] { return edit->GetIsOpen(); },
             [&] {
                 Key(Form, vkDown);
                 Key(Form, vkDown);
                 Key(Form, vkReturn);
             }},
        });
        c.Start(); // returns once the bar's loop has ended
        EXPECT_TRUE(script.Finished());
        EXPECT_FALSE(script.TimedOut());
        EXPECT_EQ(seen, (std::vector<String>{u"File", u"Edit", u"File", u"Edit"}));
        EXPECT_EQ(Clicked, std::vector<std::string>{"Redo"});
        EXPECT_EQ(keyUps, 0) << "releases inside the loop are the loop's";
        EXPECT_EQ(ActiveMenuView(), nullptr);
        EXPECT_EQ(bar->GetSelected(), nullptr);
    }

    // Escape with no menu open leaves the bar; F10 with a modifier and Alt held for another key open nothing.
    TScript leave({[&] {
        ASSERT_EQ(ActiveMenuView(), bar);
        Key(Form, vkEscape);
    }});
    Key(Form, vkF1 + 9);
    EXPECT_TRUE(leave.Finished());
    EXPECT_EQ(ActiveMenuView(), nullptr);
    EXPECT_EQ(bar->GetSelected(), nullptr);
    bool opened = false;
    // Runs only when a loop pumps the main loop, and ends it.
    TScript none({[&] {
        if (IMenuView* v = ActiveMenuView()) {
            opened = true;
            EndMenuLoops(v);
        }
    }});
    Key(Form, vkF1 + 9, {ssShift});
    Key(Form, vkMenu, {ssAlt});
    Key(Form, 'X', {ssAlt});
    release('X');
    release(vkMenu);
    // Alt+Tab: the window lost the focus while Alt was down, and got it back.
    Form.WindowActivated(true);
    Key(Form, vkMenu, {ssAlt});
    Form.WindowActivated(false);
    Form.WindowActivated(true);
    release(vkMenu);
    EXPECT_FALSE(opened);
    EXPECT_EQ(bar->GetSelected(), nullptr);
}

TEST_F(FmxMenus, AfterEscapeAClickOnTheTitleOpensItsMenuAndLosingTheFocusClosesIt) {
    auto* bar = new TMainMenu(&Form);
    bar->SetParent(&Form);
    TMenuItem* file = Item(bar, u"File");
    Item(file, u"Open");
    Form.Realign();
    Form.WindowActivated(true);
    TCommonCustomForm* f;
    bool reopened = false;
    TScript script({
        [&] {
            ASSERT_TRUE(file->GetIsOpen());
            Key(Form, vkEscape);
        },
        [&] {
            ASSERT_FALSE(file->GetIsOpen());
            ASSERT_EQ(ActiveMenuView(), bar);
            Click(file);
        },
        [&] {
            reopened = file->GetIsOpen();
            // Another program's window took the focus.
            Form.WindowActivated(false);
        },
    });
    const TPointF p = Centre(file, f);
    Form.MouseMove({}, p.X, p.Y);
    Form.MouseDown(mbLeft, {ssLeft}, p.X, p.Y); // returns when the bar's loop ended
    Form.MouseUp(mbLeft, {}, p.X, p.Y);
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.TimedOut()) << "the menus closed with the focus";
    EXPECT_TRUE(reopened);
    EXPECT_EQ(ActiveMenuView(), nullptr);
}

// The window loses the focus (a notice of the program takes it) while a click on a row is already on its way:
// the row, still shown when it was clicked, runs once, after the menus have closed.
TEST_F(FmxMenus, ARowClickedAsTheFocusGoesRunsOnceAfterTheMenusClosed) {
    auto* bar = new TMainMenu(&Form);
    bar->SetParent(&Form);
    TMenuItem* file = Item(bar, u"File");
    TMenuItem* open = Item(file, u"Open");
    bool menusShownAtTheClick = true;
    open->OnClick = [&](TObject*) {
        Clicked.push_back("Open");
        menusShownAtTheClick = ActiveMenuView() != nullptr || file->GetIsOpen();
    };
    Form.Realign();
    Form.WindowActivated(true);
    TScript script({
        {[&] { return file->GetIsOpen(); },
         [&] {
             Form.WindowActivated(false);
             Click(open); // delivered with the focus change, before the loops have returned
         }},
    });
    Click(file); // its press returns when the bar's loop ended
    EXPECT_TRUE(script.Finished());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(Clicked, std::vector<std::string>{"Open"});
    EXPECT_FALSE(menusShownAtTheClick);
    EXPECT_EQ(ActiveMenuView(), nullptr);
}

TEST_F(FmxMenus, AnItemHoldingAControlTakesItsSizeAndTheControlGetsTheMouse) {
    TPopupMenu menu(&Form);
    menu.SetParent(&Form);
    TMenuItem* settings = Item(&menu, u"Audio settings");
    auto* holder = new TMenuItem(&Form);
    holder->SetParent(settings);
    auto* frame = new TFrame(&Form);
    frame->SetName(u"vxMenuItem");
    frame->SetSize(200, 40);
    frame->SetParent(holder);
    auto* slider = new fmxtest::TBox(frame, u"slider", {10, 10, 190, 30});
    int sliderClicks = 0;
    slider->OnClick = [&](TObject*) { ++sliderClicks; };
    EXPECT_EQ(holder->GetCustomControl(), frame);

    TScript script({
        [&] { Key(Form, vkDown), Key(Form, vkReturn); },
        [&] {
            ASSERT_TRUE(settings->GetIsOpen());
            EXPECT_EQ(holder->GetWidth(), 200);
            EXPECT_EQ(holder->GetHeight(), 40);
            Click(slider);
        },
        [&] {
            EXPECT_EQ(sliderClicks, 1);
            EXPECT_TRUE(settings->GetIsOpen()) << "a click on the held control keeps the menu open";
            menu.CloseMenu();
        },
    });
    menu.Popup(10, 10);
    EXPECT_TRUE(script.Finished());
    EXPECT_TRUE(Clicked.empty());
    EXPECT_EQ(holder->GetParentMenuItem(), settings);
}

} // namespace
