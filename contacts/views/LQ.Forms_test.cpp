// The sign-in window and the main window as a user meets them, in this process on offscreen windows: what
// the login ID and password boxes keep while typing, what the logon entries store, and the main window's
// badges, pages, stored geometry and the hot key's show-or-hide.
#include <gtest/gtest.h>

#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Main.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

// Fontconfig keeps the fonts it found for characters outside the test fonts (typed here) to the process's end.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer reads this hook at start-up. Each "leak:" line names a pattern, and a leak
    // whose call stack matches it in a module, function or source name is not reported.
    return "leak:libfontconfig.so\n";
}

namespace {

// The controller over settings files in a data folder of the test's own.
class LQForms : public ::testing::Test {
  protected:
    // The members below are already built when this runs, so the data folder scope is in force
    // before the settings files are opened.
    void SetUp() override {
        fmxtest::InitGui();
        SetLQLogic(&Logic);
        Logic.InitializeSettingsFiles();
    }
    void TearDown() override {
        // Test locals are gone by the time this runs, so a view pointer set by a test would dangle
        // here. Both are cleared before the controller does its closing work.
        Logic.FViewMain = nullptr;
        Logic.FViewLogin = nullptr;
        Logic.FinalizeSettingsFiles();
        SetLQLogic(nullptr);
        // The fixture does not own the account object, so the ID and password a test typed are
        // emptied by hand; otherwise the next test would start with them.
        MyAccountLogic().SetLoginID(u"");
        MyAccountLogic().SetPassword(u"");
    }
    // Keys as the window gets them, one character at a time, into the focused control.
    static void Type(TCommonCustomForm& lForm, const String& lText) {
        // KeyDown takes its key and character by reference and may change them, so each character
        // gets fresh variables. Key 0 marks plain text input; Press does the reverse, with a key
        // code and no character.
        for (Char ch : lText) {
            Word key = 0;
            Char c = ch;
            lForm.KeyDown(key, c, {});
        }
    }
    static void Press(TCommonCustomForm& lForm, Word lKey) {
        Word key = lKey;
        Char c = 0;
        lForm.KeyDown(key, c, {});
    }
    // Reads the IDs from the account settings rather than from a window's list, so a test can tell
    // what was stored from what is merely shown.
    TStringList StoredLogins() {
        TStringList logins;
        GetLQSettingsFiles().Accounts->GetStrings(&logins);
        return logins;
    }

    // Declaration order matters: the scope needs the folder's path, and destruction runs
    // backwards, so the controller goes first, then the scope, then the folder.
    vxtest::TempDir Home;
    vxtest::DataFolderScope Scope{Home.Path()};
    TLQLogic Logic;
};

TEST_F(LQForms, ALoginIDDropsEveryCharacterAboveCode128AsItIsTyped) {
    TFormLogin form(nullptr);
    TvxComboEdit& id = form.GetComboEditLoginID();
    id.SetFocus();
    const struct {
        String Typed, Kept;
    } steps[] = {{u"al", u"al"},
                 {u"\u00e9", u"al"},
                 {u"i\u0080", u"ali\u0080"},
                 {u"\u4e2dce", u"ali\u0080ce"},
                 {u"\u0081@", u"ali\u0080ce@"}};
    for (const auto& s : steps) {
        Type(form, s.Typed);
        EXPECT_EQ(id.GetText(), s.Kept);
        // The account must follow the box at every keystroke, so it holds the filtered text and
        // not what was typed.
        EXPECT_EQ(MyAccountLogic().GetLoginID(), s.Kept);
    }
    // The caret stays after the last character kept: typing goes on at the end.
    Type(form, u"x");
    EXPECT_EQ(id.GetText(), u"ali\u0080ce@x");
}

// The limit is tighter than for the login ID: "~" is code 126 and the last one accepted, while 127
// is already refused. The box keeps the refused character on view, but the account's password is
// emptied until it is removed.
TEST_F(LQForms, APasswordCharacterFrom127OnShowsInvalidCharacterUntilItIsCorrected) {
    TFormLogin form(nullptr);
    form.GetEditPassword().SetFocus();
    Type(form, u"se~cret");
    EXPECT_FALSE(form.GetLayoutError().GetVisible());
    EXPECT_EQ(MyAccountLogic().GetPassword(), u"se~cret");
    for (const String& bad : {String(u"\u007f"), String(u"\u00e9")}) {
        Type(form, bad);
        EXPECT_TRUE(form.GetLayoutError().GetVisible());
        EXPECT_EQ(form.GetLabelError().GetText(), u"Invalid Character");
        EXPECT_EQ(MyAccountLogic().GetPassword(), u"") << "a refused password is not kept";
        EXPECT_TRUE(form.GetIlleagalCharactorError());
        // Backspace takes away just the bad character, so the full "se~cret" returns to the
        // account and the second round starts from the same state as the first.
        Press(form, vkBack);
        EXPECT_FALSE(form.GetLayoutError().GetVisible());
        EXPECT_EQ(MyAccountLogic().GetPassword(), u"se~cret");
    }
    // Another error shown meanwhile stays: only the character error goes with the correction.
    form.ShowError(u"Network connection error", false);
    // A valid character makes the password check pass again, which is the moment a careless
    // clean-up would also hide the network error.
    Type(form, u"!");
    EXPECT_TRUE(form.GetLayoutError().GetVisible());
}

TEST_F(LQForms, LogonEntriesAreStoredForAKnownIDOrWhenAddingAndRemovingTheLastEmptiesTheText) {
    const String file = GetLQSettingsFiles().Accounts->GetXMLFileName();
    {
        TFormLogin form(nullptr);
        form.GetComboEditLoginID().SetText(u"alice@local");
        form.GetEditPassword().SetText(u"alice");
        // With false an unknown ID is neither stored nor written, so the settings file does not
        // even come into being. The later calls with true add the ID.
        form.SaveLogonInfo(false);
        EXPECT_EQ(StoredLogins().GetCount(), 0);
        EXPECT_FALSE(FileExists(file));
        // Chosen before the save so that it is stored with alice; the second window reads it back
        // as csBusy.
        form.GetComboBoxStatus().SetItemIndex(1); // Busy
        form.SaveLogonInfo(true);
        ASSERT_EQ(StoredLogins().GetCount(), 1);
        EXPECT_TRUE(FileExists(file));
        EXPECT_EQ(form.GetComboEditLoginID().GetItems().GetCount(), 1);
        form.GetComboEditLoginID().SetText(u"bob@local");
        form.SaveLogonInfo(true);
        // The newest entry goes to the front, so bob, saved second, comes before alice.
        EXPECT_EQ(StoredLogins()[0], u"bob@local");
        EXPECT_EQ(StoredLogins()[1], u"alice@local");
    }
    // A new window finds both, the latest first, with alice's remembered password and status.
    TFormLogin form(nullptr);
    TvxComboEdit& id = form.GetComboEditLoginID();
    ASSERT_EQ(id.GetItems().GetCount(), 2);
    EXPECT_EQ(id.GetText(), u"bob@local");
    // Picking an entry from the list also fills in the password and status stored with it.
    id.SetItemIndex(1);
    EXPECT_EQ(form.GetEditPassword().GetText(), u"alice");
    EXPECT_EQ(form.GetLoginStatus(), csBusy);
    EXPECT_TRUE(form.GetButtonDeleteLoginID().GetEnabled());
    int asked = 0;
    // Stands in for the question to the user: it counts the calls and answers yes each time, since
    // the count is above 0 after the first increment.
    form.FConfirmRemove = [&] { return ++asked > 0; };
    // Alice is selected, so she is removed first and the text falls back to bob. The second click
    // removes bob, and with no entry left the text, the password and the button's enabled state
    // all go.
    form.ButtonDeleteLoginIDClick(nullptr);
    EXPECT_EQ(id.GetText(), u"bob@local");
    form.ButtonDeleteLoginIDClick(nullptr);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(id.GetItems().GetCount(), 0);
    EXPECT_EQ(id.GetText(), u"");
    EXPECT_EQ(form.GetEditPassword().GetText(), u"");
    EXPECT_FALSE(form.GetButtonDeleteLoginID().GetEnabled());
    EXPECT_EQ(StoredLogins().GetCount(), 0);
}

// The main view of the controller while the sign-in window's Login is clicked: Shift down or up.
struct TKeys : IViewMain {
    bool Shift = false;
    void ShowConnected(bool) override {}
    void ShowReConnecting(bool) override {}
    void Disconnect(bool, bool) override {}
    void BringToFrontOrHide() override {}
    // Code 16 is the Shift key; any other key reads as up, whatever the flag says.
    bool IsKeyDown(uint16_t k) override { return k == 16 && Shift; }
    void ExecuteProcessMessages() override {}
    void InitializeMeetingInformation() override {}
    void ShowMessageDialog(const String&, const String&, const String&) override {}
    void Close() override {}
    void QuitApplication() override {}
    void ShowLoginForm() override {}
};

TEST_F(LQForms, ShiftHeldAtTheLoginClickLogsThatSignInsXML) {
    TFormLogin form(nullptr);
    TKeys keys;
    Logic.FViewMain = &keys;
    // Without a password the sign-in stops at once; the logging choice is made before.
    form.GetButtonLogin().Click();
    EXPECT_FALSE(Logic.FTempXMLLogging);
    EXPECT_EQ(form.GetLabelError().GetText(), u"Login ID and Password are required.");
    keys.Shift = true;
    form.GetButtonLogin().Click();
    EXPECT_TRUE(Logic.FTempXMLLogging);
}

TEST_F(LQForms, ABadgeShowsEveryCountButZero) {
    TFormMain form(nullptr);
    const struct {
        int32_t Count;
        bool Shown;
        String Text;
    } cases[] = {{3, true, u"3"}, {0, false, u"0"}, {-2, true, u"-2"}, {120, true, u"120"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Count);
        form.OnUpdateChatBadgeCount(c.Count);
        form.OnUpdateMessageBadgeCount(c.Count);
        form.OnUpdateBadgeCount(c.Count);
        for (TvxTMSBadge* b : {&form.GetBadgeChats(), &form.GetBadgeMessages(), &form.GetBadgeNotification()}) {
            EXPECT_EQ(b->GetVisible(), c.Shown);
            EXPECT_EQ(b->GetText(), c.Text);
        }
    }
}

TEST_F(LQForms, APageButtonTheAccountMayNotUseGivesWayToTheFirstVisiblePage) {
    Logic.SetCredentials(u"alice@local", u"");
    // The active settings are fetched after alice is both signed in and added; the assertion stops
    // the test before the pointer is used if there are none.
    GetLQSettingsFiles().Settings->AddUser(0, u"alice@local");
    TXMLLQSettings* settings = GetLQSettingsFiles().Settings->GetActiveSettings();
    ASSERT_TRUE(settings);
    TFormMain form(nullptr);
    form.SetCurrentPageState(TFormMain::cpsChats);
    EXPECT_TRUE(form.GetPageFrame(TFormMain::cpsChats).GetVisible());
    // A click on the checked button leaves it checked.
    TvxImageCheckbox& chats = form.GetPageButton(TFormMain::cpsChats);
    // The checked button takes no mouse hits, and unchecking it from code is undone, so one page
    // stays current.
    EXPECT_FALSE(chats.GetHitTest());
    chats.SetIsChecked(false);
    EXPECT_TRUE(chats.GetIsChecked());
    EXPECT_EQ(form.GetCurrentPageState(), TFormMain::cpsChats);

    settings->GetAllowTextChats().SetProductValue(false);
    // The changed permission is applied to the menu here. Chats was the current page and its
    // button disappears, so Contacts takes over as the first one still visible; once Contacts is
    // barred too, Meet Now is next.
    form.UpdateControlsForSideMenu();
    EXPECT_FALSE(chats.GetVisible());
    EXPECT_EQ(form.GetCurrentPageState(), TFormMain::cpsContacts);
    EXPECT_TRUE(form.GetPageFrame(TFormMain::cpsContacts).GetVisible());
    EXPECT_FALSE(form.GetPageFrame(TFormMain::cpsChats).GetVisible());
    settings->GetAllowContacts().SetProductValue(false);
    form.UpdateControlsForSideMenu();
    EXPECT_EQ(form.GetCurrentPageState(), TFormMain::cpsMeetNow);
    // A button the user clicks switches the page.
    form.GetPageButton(TFormMain::cpsNotification).SetIsChecked(true);
    EXPECT_EQ(form.GetCurrentPageState(), TFormMain::cpsNotification);
    EXPECT_FALSE(form.GetPageButton(TFormMain::cpsMeetNow).GetIsChecked());
    EXPECT_TRUE(form.GetLayoutContent().GetVisible());
}

TEST_F(LQForms, AStoredGeometryOfZeroKeepsTheWindowsOwnValue) {
    Logic.SetCredentials(u"alice@local", u"");
    GetLQSettingsFiles().Settings->AddUser(0, u"alice@local");
    TActiveSettingsDao* dao = GetActiveSettingsDao();
    ASSERT_TRUE(dao->HasActiveSetting());
    TFormLogin login(nullptr);
    TFormMain form(nullptr);
    form.Initialize(&login, {});
    form.ShowConnected(true);
    // These are the window's own values: left 40, top 30, width 500, height 660.
    form.SetBounds(40, 30, 500, 660);
    form.ShowConnected(false);
    // Stored while the window is hidden, because the next ShowConnected(true) applies them. Top 0
    // and width 0 leave 30 and 500 alone, while left becomes 120 and height 700.
    dao->SetMainFormTop(0);
    dao->SetMainFormLeft(120);
    dao->SetMainFormWidth(0);
    dao->SetMainFormHeight(700);
    form.ShowConnected(true);
    EXPECT_EQ(form.GetTop(), 30);
    EXPECT_EQ(form.GetLeft(), 120);
    EXPECT_EQ(form.GetWidth(), 500);
    EXPECT_EQ(form.GetHeight(), 700);
    EXPECT_TRUE(form.GetVisible());
    EXPECT_FALSE(login.GetVisible());
    form.ShowConnected(false);
    EXPECT_FALSE(form.GetVisible());
    EXPECT_TRUE(login.GetVisible());
    // ShowConnected(true) made the form the application's main form. It is a local of this test,
    // so the pointer is cleared before the form is destroyed.
    Application->SetMainForm(nullptr);
}

TEST_F(LQForms, TheShowOrHideKeyMinimisesTheActiveWindowAndRestoresItAgain) {
    TFormLogin login(nullptr);
    TFormMain form(nullptr);
    form.Initialize(&login, {});
    form.ShowConnected(true);
    form.Activate();
    // Activation may arrive later through the message loop, so wait for it. BringToFrontOrHide
    // decides by whether the window is in front, and would take the other branch if called too
    // early.
    ASSERT_TRUE(RunUntil([&] { return form.GetActive(); }, 5000));
    ASSERT_EQ(Application->GetMainForm(), &form);
    EXPECT_TRUE(IsForeground(&form));
    form.BringToFrontOrHide();
    EXPECT_EQ(form.GetWindowState(), TWindowState::wsMinimized);
    EXPECT_FALSE(IsForeground(&form)) << "a minimised window is not the one the user works in";
    // The same call now finds the window minimised and restores it instead.
    form.BringToFrontOrHide();
    EXPECT_EQ(form.GetWindowState(), TWindowState::wsNormal);
    EXPECT_TRUE(form.GetVisible());
    form.ShowConnected(false);
    EXPECT_FALSE(IsForeground(&form)) << "nor is a hidden one";
    EXPECT_FALSE(IsForeground(nullptr));
    Application->SetMainForm(nullptr);
}

TEST_F(LQForms, TheStatusChoiceOffersTheLastSignInsStateBeforeSignInOnly) {
    const auto items = [](const TFrameStatusComboBox& lFrame) {
        std::vector<String> texts;
        for (int i = 0; i < lFrame.ComboBoxStatus->GetCount(); ++i)
            texts.push_back(lFrame.ComboBoxStatus->GetListItem(i)->GetText());
        return texts;
    };
    const auto shown = [](const TFrameStatusComboBox& lFrame) {
        const TListBoxItem* item = lFrame.ComboBoxStatus->GetSelected();
        // Nothing selected gives a readable mark instead of a null dereference, so a failed
        // comparison still prints something useful.
        return item ? item->GetText() : String(u"(none)");
    };
    TFormLogin login(nullptr);
    TFrameStatusComboBox& before = login.GetFrameStatusComboBox();
    EXPECT_EQ(items(before),
              (std::vector<String>{u"Online", u"Busy", u"Away", u"Appear offline", u"Appear as Last Login Status"}));
    EXPECT_EQ(login.GetLoginStatus(), csDefault) << "no account yet: the last state";

    Logic.SetCredentials(u"alice@local", u"");
    GetLQSettingsFiles().Accounts->AddUser(0, u"alice@local", u"");
    TXMLAccountInfo* account = GetLQSettingsFiles().Accounts->GetActiveAccount();
    ASSERT_TRUE(account);
    const struct {
        bool UseDefault;
        int32_t LoginStatus;
        String Shown;
        int32_t Status;
    } rows[] = {{true, 1, u"Appear as Last Login Status", 5},
                {false, 2, u"Away", 2},
                {false, 3, u"Appear offline", 3},
                {false, 9, u"Online", 0}};
    for (const auto& r : rows) {
        account->GetUseDefaultStatus().SetValue(r.UseDefault);
        account->GetLoginStatus().SetValue(r.LoginStatus);
        // Writing the account does not by itself move the selection in this test; this call makes
        // the frame read both values again.
        before.UpdateIndex(false);
        EXPECT_EQ(shown(before), r.Shown) << r.LoginStatus;
        EXPECT_EQ(before.GetStatus(), r.Status) << r.LoginStatus;
    }

    // After sign-in: four items and the own state; a new language keeps the choice.
    TFrameStatusComboBox after(nullptr);
    // Set before FillItem, which selects the item for the own state as it fills the list.
    MyAccountLogic().SetSelfState(csBusy);
    after.FillItem();
    EXPECT_EQ(items(after), (std::vector<String>{u"Online", u"Busy", u"Away", u"Appear offline"}));
    EXPECT_EQ(shown(after), u"Busy");
    after.ComboBoxStatus->SetItemIndex(3);
    // The texts are filled anew for the language. The count of 4 checks that the old items were
    // replaced and not added to, and index 3 that the choice survived.
    after.OnChangeLanguage(nullptr);
    EXPECT_EQ(after.GetStatus(), 3);
    EXPECT_EQ(after.ComboBoxStatus->GetCount(), 4);
    after.SetStatus(5);
    EXPECT_EQ(after.GetStatus(), 3) << "the last sign-in's state is no item after sign-in";
    // TearDown resets just the ID and password, so the own state is put back here for the tests
    // that follow.
    MyAccountLogic().SetSelfState(csOnline);

    // Each item shows its state's picture before its text, the last sign-in's none; so does the face.
    const auto content = [](TListBoxItem* lItem) -> TFrameStatusComboBoxItem* {
        for (int i = 0; i < lItem->GetChildrenCount(); ++i)
            if (auto* frame = dynamic_cast<TFrameStatusComboBoxItem*>(lItem->GetChild(i))) return frame;
        return nullptr;
    };
    for (int i = 0; i < before.ComboBoxStatus->GetCount(); ++i) {
        SCOPED_TRACE(i);
        TFrameStatusComboBoxItem* item = content(before.ComboBoxStatus->GetListItem(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->LabelStatus->GetText(), before.ComboBoxStatus->GetListItem(i)->GetText());
        // Picture numbers start one above the item index: Online at index 0 uses picture 1, Busy
        // at index 1 uses picture 2.
        const TBitmap* expected = StatusPicture(i + 1);
        if (i == 4) {
            EXPECT_TRUE(item->ImageStatus->GetBitmap().IsEmpty()) << "no picture";
        } else {
            ASSERT_NE(expected, nullptr);
            EXPECT_EQ(item->ImageStatus->GetBitmap().GetPixel(8, 8), expected->GetPixel(8, 8));
        }
    }
    TForm holder(nullptr);
    holder.SetBounds(0, 0, 240, 80);
    after.SetBounds(10, 20, 200, 24);
    after.SetParent(&holder);
    holder.Show();
    after.ComboBoxStatus->SetItemIndex(1); // Busy
    std::unique_ptr<TBitmap> face = holder.MakeScreenshot(1);
    face->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-status-choice.png")));
    // The frame sits at (10, 20), so the sampled point is (26, 32). It must match the picture's
    // own pixel (8, 8), which puts the picture 8 to the right of and 4 below the frame's corner.
    EXPECT_EQ(face->GetPixel(10 + 8 + 8, 20 + 12), StatusPicture(2)->GetPixel(8, 8)) << "the busy picture";
    after.ComboBoxStatus->DropDown();
    // The popup form is used right after this, so the test stops here if the list did not open.
    ASSERT_TRUE(after.ComboBoxStatus->GetDroppedDown());
    after.ComboBoxStatus->GetPopup()->GetPopupForm()->MakeScreenshot(1)->SaveToFile(
        UTF8Decode(fmxtest::Artefact("lq-status-choice-open.png")));
    after.ComboBoxStatus->CloseDropDown();
    // The holder is declared later and so destroyed first. Detaching the frame keeps the holder
    // from freeing a child that is itself a local of this test.
    after.SetParent(nullptr);
}

} // namespace
