// The settings dialog as a user meets it, in this process on offscreen windows: opened from the main
// window's Help menu, its pages show the account's stored values, OK writes what the pages show and Cancel
// drops what a page wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/vxLanguage.h"
#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "contacts/views/LQ.Form.ConnectionSettings.h"
#include "contacts/views/LQ.Form.Login.h"
#include "contacts/views/LQ.Form.Main.h"
#include "contacts/views/LQ.Form.MessageTemplate.h"
#include "contacts/views/LQ.Form.Settings.h"
#include "contacts/views/LQ.Frame.ImageList.h"
#include "contacts/views/LQ.Frame.Messages.h"
#include "contacts/views/LQ.Frame.MyAccount.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "net/vxSocketTCP.h"
#include "platform/fmx/FMX.DialogAnswers.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/http/HttpTransfer.h"
#include "testing/ProxyPeers.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/presence_server/vxPresencePeer.h"
#include "testing/presence_server/vxPresenceServer.h"

namespace {

// Steps run one after the other from the main loop, so that they act while a menu or a modal dialog
// waits; a step may wait for its condition first. The guard ends open menus and the dialog after 20 s.
class TSteps {
  public:
    // An empty Ready counts as ready, so such a step runs on its first turn in the queue.
    struct TStep {
        std::function<bool()> Ready;
        std::function<void()> Do;
    };
    // Queues the first step and returns; nothing runs until the main loop is pumped. A test can
    // therefore build the steps first and then make the click whose menu or modal loop blocks it:
    // that loop is what drives them.
    explicit TSteps(std::vector<TStep> lSteps) : FState(std::make_shared<TState>()) {
        FState->Steps = std::move(lSteps);
        PostNext(FState);
    }
    // Emptying the list disarms a closure that is still queued: it holds the state alive through
    // its shared pointer, finds 0 steps and returns. The steps' lambdas refer to the test's
    // locals, so they must not run once this object is gone.
    ~TSteps() { FState->Steps.clear(); }
    // Ran is raised before a step's Do is called, so this turns true when the last step starts,
    // not when its effect is complete. The tests therefore also wait for the dialog to be gone.
    bool Finished() const { return FState->Ran == FState->Steps.size(); }

  private:
    // Shared by the object and the queued closures, so that a closure that outlives the object
    // still has valid memory to look at.
    struct TState {
        std::vector<TStep> Steps;
        size_t Ran = 0;
    };
    // Queues one look at the next step. A step that is not ready queues another look, so the
    // condition is polled once per turn of the main loop while the loop goes on handling input and
    // paints. It is static and takes the state by value, so it never touches the TSteps object
    // itself.
    static void PostNext(std::shared_ptr<TState> lState) {
        TThread::ForceQueue(nullptr, [lState] {
            if (lState->Ran >= lState->Steps.size()) return;
            // A copy, so that the running function stays valid even if the list is cleared while
            // it runs.
            const TStep step = lState->Steps[lState->Ran];
            if (step.Ready && !step.Ready()) {
                PostNext(lState);
                return;
            }
            ++lState->Ran;
            // The following step is queued after Do returns. A Do that blocks until a later step
            // has acted would therefore wait in vain; it must start something and return, and the
            // next step's Ready waits for the result.
            step.Do();
            if (lState->Ran < lState->Steps.size()) PostNext(lState);
        });
    }
    std::shared_ptr<TState> FState;
};

// Presses and releases the left button in the middle of the control. The events go to the
// control's form in that form's client coordinates, so the form's own hit testing chooses the
// receiver, as for a real mouse. The position is worked out at the time of the click, so the
// control must already be laid out; a row in an open list is hit in the popup's form.
void Click(TControl* lControl) {
    TCommonCustomForm* form = FormOfObject(lControl);
    const TPointF p =
        form->ScreenToClient(lControl->LocalToScreen({lControl->GetWidth() / 2, lControl->GetHeight() / 2}));
    // The move comes first, so the form knows what lies under the pointer before the press
    // arrives.
    form->MouseMove({}, p.X, p.Y);
    form->MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
    form->MouseUp(mbLeft, {}, p.X, p.Y);
}

// Typed into the focused control of lControl's form, key by key.
void Type(TControl* lControl, const String& lText) {
    // The keys below are handed to the form, which passes them to its focused control; without the
    // focus they would go elsewhere.
    lControl->SetFocus();
    TCommonCustomForm* form = FormOfObject(lControl);
    for (Char c : lText) {
        // KeyDown takes both by reference and a handler may zero them to mark the key as used, so
        // each character gets fresh variables. A key code of 0 with a character stands for plain
        // text input.
        Word key = 0;
        Char ch = c;
        form->KeyDown(key, ch, {});
    }
}

// Answers the next file dialog with lPath, as a user picks and confirms it, from a timer of its modal loop.
class TFileAnswer {
  public:
    // The timer captures this object, which must therefore live until the dialog is answered.
    // Create it before the click that opens the dialog, because the dialog's modal loop may run
    // inside that click.
    explicit TFileAnswer(String lPath) : FPath(std::move(lPath)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            // False means that no dialog could be answered yet, and the next tick tries again
            // after 5 ms. After the first success the timer stops, so a second dialog would not be
            // answered by the same object.
            if (AnswerFileDialog(FPath, &FTitle)) {
                FTimer.SetEnabled(false);
                FAnswered = true;
            }
        };
    }
    bool Answered() const { return FAnswered; }
    const String& Title() const { return FTitle; }

  private:
    String FPath, FTitle;
    bool FAnswered = false;
    TTimer FTimer;
};

// The text on the box's face. A box with no choice gives "(none)" instead of a null access, so a
// test can compare that case like the others.
String Shown(const TvxComboBox* lBox) {
    return lBox->GetSelected() ? lBox->GetSelected()->GetText() : u"(none)";
}

// A signed-in account's settings over files in a data folder of the test's own.
class LQSettingsDialog : public ::testing::Test, protected lqviewstest::TSignedInAccount {
  protected:
    // The tests write through the Dao straight away, which needs an active setting, so a sign-in
    // without one stops the test here.
    void SetUp() override {
        SignIn();
        ASSERT_TRUE(Dao->HasActiveSetting());
    }
    // The interface language belongs to the whole process, and OK in the dialog may switch it; the
    // culture found at the start is put back so that the next test sees English texts again.
    void TearDown() override {
        SignOut();
        UILanguage().SetCulture(FCulture);
    }
    // The account's settings file as it lies on disk.
    int32_t StoredOnDisk(const char16_t* lKey) {
        // Reloading first replaces what is in memory by what the file holds, so the answer proves
        // that the value was saved. The price is that a value set through the Dao but not yet
        // saved is dropped by this call.
        Logic.ReloadLQSettings();
        TXMLLQSettings* active = GetLQSettingsFiles().Settings->GetActiveSettings();
        // -999 stands for "no active settings" and for a key this helper does not know; no
        // expectation in the tests uses that number, so either case fails the comparison.
        if (!active) return -999;
        if (String(lKey) == u"PopupMessageMaxCount") return active->GetPopupMessageMaxCount().GetValue();
        if (String(lKey) == u"ShowMainWindowAtStartUp") return active->GetShowMainWindowAtStartUp().GetValue();
        return -999;
    }

    TActiveSettingsDao* Dao = GetActiveSettingsDao();
    // Read when the fixture is built, before SetUp and the test body can change the language.
    String FCulture = UILanguage().GetCulture();
};

// The whole way through the program: the Help menu, its Settings item, the modal dialog, a change
// on one page, a switch to another page, and OK. The click on Help blocks in the menu loop, so
// everything after it is done by queued steps. These note what they see in locals, and the checks
// follow once the dialog has closed.
TEST_F(LQSettingsDialog, HelpSettingsOpensTheGeneralPageWhoseChoicesOkStoresInTheAccountsFile) {
    // Go by the stored key and not by the method's name: after true the page's check box is
    // expected unticked. The click then ticks it, and OK stores 0 for "ShowMainWindowAtStartUp".
    Dao->SetMinimizeOnStartup(true); // "ShowMainWindowAtStartUp"
    // 300 is not a limit the page can show. The page falls back to "100 messages", and OK then
    // stores 100 although nobody touched the list.
    Dao->SetPopupMessageMaxCount(300);
    Dao->SetDefaultMessageType(1);
    // With text chats off, the stored action 1 must not show as chosen: the page is expected to
    // disable the chat button and to tick the message button instead.
    GetLQSettingsFiles().Settings->GetActiveSettings()->GetAllowTextChats().SetProductValue(false);
    TFormLogin login(nullptr);
    TFormMain main(nullptr);
    main.Initialize(&login, {});
    main.ShowConnected(true);
    // Lays the window out, since Click works out its point from the menu's position and size.
    main.Realign();

    TMenuItem& settingsItem = main.GetMenuItemSettingsWin();
    TMenuItem* help = &main.GetMenuItemHelp();
    TFormSettings* dialog = nullptr;
    std::vector<String> entries;
    // These start with the values that would fail the checks below, so a step that did not run
    // cannot pass for a good result.
    bool generalOnly = false, chatOnly = false;
    String minimizeBefore, historyShown;
    bool startChatEnabled = true, sendMessageChecked = false;
    // The steps' conditions chain them: the menu is open, then the dialog is visible, then the
    // chat page is current. Each one waits for what the step before it set going.
    TSteps steps({
        {[&] { return help->GetIsOpen(); }, [&] { Click(&settingsItem); }},
        {[&] { return main.GetFormSettings() && main.GetFormSettings()->GetVisible(); },
         [&] {
             dialog = main.GetFormSettings();
             for (int i = 0; i < dialog->ListBoxSettingItems->GetCount(); ++i)
                 entries.push_back(dialog->ListBoxSettingItems->GetListItem(i)->GetText());
             generalOnly = dialog->FrameSettingsGeneral->GetVisible() &&
                           !dialog->FrameSettingsMessageChat->GetVisible() &&
                           !dialog->FrameSettingsState->GetVisible() && !dialog->FrameSettingsPriority->GetVisible();
             // Kept as a word and not as a bool, so that an empty string still tells "not read"
             // apart from both answers.
             minimizeBefore =
                 dialog->FrameSettingsGeneral->CheckBoxMinimuizeOnStartup->GetIsChecked() ? u"ticked" : u"unticked";
             dialog->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-general.png")));
             Click(dialog->FrameSettingsGeneral->CheckBoxMinimuizeOnStartup);
             Click(dialog->GetItem(stsMessageChat));
         }},
        {[&] { return dialog->GetCurrentTabState() == stsMessageChat; },
         [&] {
             chatOnly = dialog->FrameSettingsMessageChat->GetVisible() && !dialog->FrameSettingsGeneral->GetVisible();
             historyShown = Shown(dialog->FrameSettingsMessageChat->ComboBoxHistoryLimit);
             startChatEnabled = dialog->FrameSettingsMessageChat->RadioButtonChat->GetEnabled();
             sendMessageChecked = dialog->FrameSettingsMessageChat->RadioButtonMessage->GetIsChecked();
             dialog->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-chat.png")));
             Click(dialog->ButtonOK);
         }},
    });
    Click(help); // the bar's menu loop runs inside the press
    // The steps count as finished as soon as the last one starts, so the dialog's disappearance is
    // awaited too.
    const bool closed = RunUntil([&] { return steps.Finished() && !main.GetFormSettings(); }, 20000);
    // After a time-out the modal dialog would still hold its loop; Cancel ends it before the
    // assertion below leaves the test.
    if (!closed && main.GetFormSettings()) main.GetFormSettings()->SetModalResult(mrCancel);
    ASSERT_TRUE(closed) << "steps run: " << (steps.Finished() ? "all" : "not all");
    ASSERT_TRUE(RunUntil([&] { return !main.GetFormSettings(); }, 5000));

    EXPECT_EQ(entries,
              (std::vector<String>{u"General", u"Account", u"Chat & Message", u"State", u"Priority", u"Connection"}));
    EXPECT_TRUE(generalOnly);
    EXPECT_EQ(minimizeBefore, u"unticked");
    EXPECT_TRUE(chatOnly);
    EXPECT_EQ(historyShown, u"100 messages");
    EXPECT_FALSE(startChatEnabled) << "text chats are not allowed";
    EXPECT_TRUE(sendMessageChecked) << "the action in effect while chats are not allowed";
    // The page's box was ticked by the click, which means the main window is not shown at
    // start-up, hence 0. Both reads reload the file, so they check the disk and not the memory.
    EXPECT_EQ(StoredOnDisk(u"ShowMainWindowAtStartUp"), 0);
    EXPECT_EQ(StoredOnDisk(u"PopupMessageMaxCount"), 100);
    main.ShowConnected(false);
    // The main window is a local of this test, so the application must let go of it before it is
    // destroyed.
    Application->SetMainForm(nullptr);
}

// Makes the same changes twice, first with Cancel and then with OK. The order matters: Cancel must
// leave the stored values as they were, which is also the starting point the OK round needs,
// whereas OK changes them for good.
TEST_F(LQSettingsDialog, CancelDropsWhatThePagesShowedAndOkSwitchesAChangedLanguageOnce) {
    TLanguage& language = UILanguage();
    // Two catalogues of this program beside whatever the list holds.
    for (const char* lang : {"de", "fr"}) {
        // The gettext layout: a folder per language, LC_MESSAGES in it, and there a catalogue
        // named after the text domain.
        const std::string folder = UTF8Encode(language.GetUserLanguageDirectory()) + lang + "/LC_MESSAGES";
        std::filesystem::create_directories(folder);
        // A minimal source catalogue. The entry with the empty msgid is the header that gives the
        // character set, and "OK" is the one text translated, as "OK de" or "OK fr".
        const std::string po = folder + "/messages.po";
        std::ofstream(po) << "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                             "msgid \"OK\"\nmsgstr \"OK "
                          << lang << "\"\n";
        // The domain is the running program's file name, here the test program's own, so the
        // compiled catalogue must carry that name to be found.
        const std::string domain = UTF8Encode(ExtractFileName(GetModuleFileName()));
        std::string output;
        ASSERT_EQ(vxtest::RunCommand({"msgfmt", "-o", folder + "/" + domain + ".mo", po}, &output), 0) << output;
    }
    // A destructor does the clean-up, so it also happens when a later assertion leaves the test.
    // After removing the folders it refreshes the language list, which would otherwise still name
    // the two languages.
    struct TRemoveCatalogues {
        TLanguage& Language;
        ~TRemoveCatalogues() {
            for (const char* lang : {"de", "fr"})
                std::filesystem::remove_all(UTF8Encode(Language.GetUserLanguageDirectory()) + lang);
            Language.UpdateUserLanguages();
        }
    } removeCatalogues{language};
    language.UpdateUserLanguages();
    // The choice below picks index 0 or 1, so the list must have both.
    ASSERT_GE(language.GetLanguageCount(), 2) << UTF8Encode(language.GetUserLanguageDirectory());
    Dao->SetPopupMessageMaxCount(500);
    Dao->SetLanguage(u"");
    // Cancel reloads from disk, so the starting values have to be there first. Without these saves
    // the reload would lose the 500 together with the page's choice, and the check after Cancel
    // would fail.
    Logic.GetLQSettingsData()->Save();
    Logic.GetCommonSettingsData()->Save();
    // A language that is not the system's: with the system language at index 0 this gives 1, with
    // any other index it gives 0. Choosing the system language would not show whether a switch
    // took place.
    const int32_t other = language.GetSystemLanguageIndex() == 0 ? 1 : 0;
    const String otherCulture = language.GetCulture(other);
    for (TModalResult result : {mrCancel, mrOk}) {
        SCOPED_TRACE(result == mrOk ? "OK" : "Cancel");
        // A new dialog in each round, because the pages read the settings when the dialog is made.
        TFormSettings dialog(nullptr);
        dialog.SetCurrentTabState(stsGeneral);
        dialog.Show();
        TFrameSettingsGeneral& general = *dialog.FrameSettingsGeneral;
        EXPECT_TRUE(general.CheckBoxUseDefaultLanguage->GetIsChecked());
        EXPECT_FALSE(general.ComboBoxLanguage->GetEnabled());
        Click(general.CheckBoxUseDefaultLanguage);
        EXPECT_TRUE(general.ComboBoxLanguage->GetEnabled());
        // The box lists the languages in the order of the language list, so the same index serves
        // for both; the OK branch confirms this by comparing the culture stored.
        general.ComboBoxLanguage->SetItemIndex(other);
        Click(dialog.GetItem(stsMessageChat));
        // Entry 1 is "100 messages"; OK stores it as 100, while Cancel must leave the 500.
        dialog.FrameSettingsMessageChat->ComboBoxHistoryLimit->SetItemIndex(1);
        // Put straight into the controller, past the page, whose hot key stays empty. OK must
        // overwrite it with what the page shows, so the key is 0 afterwards.
        Logic.FHotKeyShowLQ = {uint16_t('L'), false, false, true};
        Click(result == mrOk ? dialog.ButtonOK : dialog.ButtonCancel);
        EXPECT_EQ(dialog.GetModalResult(), result);
        dialog.Hide();
        if (result == mrCancel) {
            EXPECT_EQ(Dao->GetPopupMessageMaxCount(), 500);
            EXPECT_EQ(Dao->GetLanguage(), u"");
            // The language is expected to change on OK and not at the moment it is chosen in the
            // list.
            EXPECT_NE(language.GetCulture(), otherCulture);
        } else {
            EXPECT_EQ(Dao->GetPopupMessageMaxCount(), 100);
            EXPECT_EQ(Dao->GetLanguage(), otherCulture);
            EXPECT_EQ(language.GetCulture(), otherCulture);
            EXPECT_EQ(Dao->GetHotKeyShowLQ(), u"");
            EXPECT_EQ(Logic.FHotKeyShowLQ.Key, 0) << "an empty hot key gives the controller none";
        }
    }
}

// Each state's and each priority's stored notifications as the frames show them, and what OK stores again.
TEST_F(LQSettingsDialog, StateAndPriorityPagesShowEachFramesStoredValuesAndOkStoresWhatTheyShow) {
    // The file has to exist, because the pages choose an own sound only when it is there; its
    // content plays no part, as the test does not play it.
    const String ownSound = UTF8Decode(Home.Path() + "/own.wav");
    std::ofstream(UTF8Encode(ownSound)) << "RIFF";
    Dao->SetStatusAwayIfInactive(true);
    // Stored in seconds and shown in minutes: 180 appears as "3".
    Dao->SetAwaySeconds(180);
    // The durations tell the kind of notification. 5000 shows as a balloon and 20000 as the dialog
    // box; OK writes the page's own value for the kind, so 5000 comes back as 10000 and 20000 as
    // -1.
    Dao->SetChatBalloonDisplayDurationForState(stOnline, 5000);
    Dao->SetChatBalloonDisplayDurationForState(stBusy, 20000);
    Dao->SetChatPlaySoundForState(stOnline, false);
    Dao->SetChatSoundForState(stOnline, u"");
    // -1 means no presence balloon and unticks the box, while 0 still counts as one and leaves it
    // ticked.
    Dao->SetPresenceDisplayDurationForState(stOnline, -1);
    Dao->SetPresenceDisplayDurationForState(stBusy, 0);
    // A path whose last part is a built-in sound's name chooses that built-in sound, and OK stores
    // the bare name.
    Dao->SetPopupSoundForState(stOnline, u"x/message.wav");
    Dao->SetChatSoundForState(stAway, ownSound);
    Dao->SetInviteBalloonDisplayDurationForPriority(prHigh, 0);
    Dao->SetInviteDisplayType(prHigh, 1);
    // A file that does not exist: the list then has no choice, and OK stores an empty name in
    // place of the lost path.
    Dao->SetChatSoundForPriority(prLow, u"/gone/chime.wav");

    TFormSettings dialog(nullptr);
    dialog.SetCurrentTabState(stsGeneral);
    dialog.Show();
    Click(dialog.GetItem(stsState));
    TFrameSettingsState& state = *dialog.FrameSettingsState;
    EXPECT_EQ(dialog.GetCurrentTabState(), stsState);
    EXPECT_TRUE(state.GetVisible());
    EXPECT_FALSE(dialog.FrameSettingsGeneral->GetVisible());
    // The Online tab first, its frame alone.
    EXPECT_TRUE(state.TabButtons[0]->GetIsPressed());
    EXPECT_TRUE(state.Frames[0]->GetVisible());
    EXPECT_FALSE(state.Frames[1]->GetVisible());
    EXPECT_EQ(state.EditAwayTime->GetText(), u"3");
    EXPECT_TRUE(state.EditAwayTime->GetEnabled());
    dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-state.png")));

    // Frames and tab buttons share one order: 0 is Online, 1 is Busy and 2 is Away, as the values
    // set above show up in them.
    TFrameSettingsNotificationDefinition& online = *state.Frames[0];
    TFrameSettingsNotificationDefinition& busy = *state.Frames[1];
    TFrameSettingsNotificationDefinition& away = *state.Frames[2];
    EXPECT_EQ(Shown(online.ComboBoxChatNotification), u"Show balloon");
    EXPECT_EQ(Shown(busy.ComboBoxChatNotification), u"Show confirmation dialog box (first time only)");
    EXPECT_FALSE(online.CheckBoxShowBalloon->GetIsChecked());
    EXPECT_TRUE(busy.CheckBoxShowBalloon->GetIsChecked());
    EXPECT_EQ(Shown(online.ComboBoxMessageSoundFile), u"message.wav");
    EXPECT_EQ(Shown(online.ComboBoxChatSoundFile), u"nudge.wav") << "no sound stored";
    EXPECT_FALSE(online.ComboBoxChatSoundFile->GetEnabled()) << "\"Play sound\" unticked";
    EXPECT_FALSE(online.ButtonRecieveChatSoundPlay->GetEnabled());
    EXPECT_EQ(Shown(away.ComboBoxChatSoundFile), u"own.wav");
    EXPECT_EQ(away.ComboBoxChatSoundFile->GetCount(), 6) << "four built in, the own file, \"Other...\"";

    // Ticks the presence balloon that -1 had switched off, so OK is expected to store 10000 for
    // Online.
    Click(online.CheckBoxShowBalloon);
    // Switching the sound on enables the list, which already shows "nudge.wav"; OK then stores
    // that name although none was stored before.
    Click(online.CheckBoxChatPlaySound);
    EXPECT_TRUE(online.ComboBoxChatSoundFile->GetEnabled());
    Click(state.TabButtons[1]);
    EXPECT_TRUE(state.TabButtons[1]->GetIsPressed());
    EXPECT_FALSE(state.TabButtons[0]->GetIsPressed());
    EXPECT_TRUE(busy.GetVisible());
    EXPECT_FALSE(online.GetVisible());
    // The field holds two characters, so "123" is cut to "12", which OK stores as 12 x 60 = 720
    // seconds.
    state.EditAwayTime->SetText(u"123");
    EXPECT_EQ(state.EditAwayTime->GetText(), u"12");
    // Unticking disables the minutes but does not empty them, so the 720 seconds are stored even
    // though the feature is now off.
    Click(state.CheckBoxShowMeAway);
    EXPECT_FALSE(state.EditAwayTime->GetEnabled());

    Click(dialog.GetItem(stsPriority));
    TFrameSettingsPriority& priority = *dialog.FrameSettingsPriority;
    EXPECT_TRUE(priority.GetVisible());
    EXPECT_FALSE(state.GetVisible());
    EXPECT_TRUE(priority.Frames[0]->GetVisible());
    // Frame 0 is the high priority, whose stored duration 0 with display type 1 appears as this
    // choice. Frame 2, checked next, is the low priority with the missing sound file.
    EXPECT_EQ(Shown(priority.Frames[0]->ComboBoxInvitationNotification), u"Show notification dialog box");
    EXPECT_EQ(Shown(priority.Frames[2]->ComboBoxChatSoundFile), u"(none)") << "a missing file chooses nothing";
    dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-priority.png")));
    // The third choice changes both stored numbers together: the duration from 0 to 10000 and the
    // display type from 1 to 0.
    priority.Frames[0]->ComboBoxInvitationNotification->SetItemIndex(2);

    Click(dialog.ButtonOK);
    EXPECT_EQ(dialog.GetModalResult(), mrOk);
    dialog.Hide();
    Logic.ReloadLQSettings(); // what the files on disk hold
    EXPECT_FALSE(Dao->GetStatusAwayIfInactive());
    EXPECT_EQ(Dao->GetAwaySeconds(), 720);
    EXPECT_EQ(Dao->GetChatBalloonDisplayDurationForState(stOnline), 10000);
    EXPECT_EQ(Dao->GetChatBalloonDisplayDurationForState(stBusy), -1);
    // Online was ticked by the click above, and Busy was ticked from the start for its stored 0. A
    // ticked box stores the same 10000 for both, so Busy's 0 is not kept.
    EXPECT_EQ(Dao->GetPresenceDisplayDurationForState(stOnline), 10000);
    EXPECT_EQ(Dao->GetPresenceDisplayDurationForState(stBusy), 10000);
    EXPECT_TRUE(Dao->GetChatPlaySoundForState(stOnline));
    EXPECT_EQ(Dao->GetChatSoundForState(stOnline), u"nudge.wav");
    EXPECT_EQ(Dao->GetPopupSoundForState(stOnline), u"message.wav");
    // An own file keeps its full path, unlike the built-in sounds, which are stored by name.
    EXPECT_EQ(Dao->GetChatSoundForState(stAway), ownSound);
    EXPECT_EQ(Dao->GetInviteBalloonDisplayDurationForPriority(prHigh), 10000);
    EXPECT_EQ(Dao->GetInviteDisplayType(prHigh), 0);
    EXPECT_EQ(Dao->GetChatSoundForPriority(prLow), u"");
}

// An own sound file's row in the open list shows the file's full name; its face shows the name part, and a
// click on the row chooses the file.
TEST_F(LQSettingsDialog, AnOwnSoundFilesRowShowsItsFullNameAndAClickOnItChoosesIt) {
    const std::string folder = Home.Path() + "/sounds of my own";
    std::filesystem::create_directories(folder);
    const String ownSound = UTF8Decode(folder + "/bell.wav");
    std::ofstream(UTF8Encode(ownSound)) << "RIFF";
    Dao->SetChatPlaySoundForState(stOnline, true);
    Dao->SetChatSoundForState(stOnline, ownSound);
    TFormSettings dialog(nullptr);
    dialog.SetCurrentTabState(stsState);
    dialog.Show();
    TFrameSettingsNotificationDefinition& online = *dialog.FrameSettingsState->Frames[0];
    TvxComboBox* list = online.ComboBoxChatSoundFile;
    // Rows 0 to 3 are the built-in sounds, row 4 is the own file and row 5 is "Other...". The
    // indices used further down rest on this.
    ASSERT_EQ(list->GetCount(), 6);
    EXPECT_EQ(Shown(list), u"bell.wav");
    // Finds the sound content among a row's children. A row without such a child gives null, so
    // callers must check before they use it.
    const auto contentOf = [](TListBoxItem* lRow) -> TFrameComboBoxSound* {
        for (int i = 0; i < lRow->GetChildrenCount(); ++i)
            if (auto* content = dynamic_cast<TFrameComboBoxSound*>(lRow->GetChild(i))) return content;
        return nullptr;
    };
    TListBoxItem* own = list->GetListItem(4);
    TFrameComboBoxSound* row = contentOf(own);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetFileName(), ownSound);

    // A click on the face opens the list (once the last closing press has passed, as between two clicks).
    const auto drop = [&] {
        // Lets the events left over from the last closing press run first; otherwise the new press
        // could be taken as part of the old one.
        ProcessMessages();
        Click(list);
        return list->GetDroppedDown();
    };
    // Moves the choice away from the own file, so that the click on its row below has something to
    // change.
    list->SetItemIndex(2); // "invite.wav"
    ASSERT_TRUE(drop());
    // An open list lives in a form of its own, so the picture is taken from that form and not from
    // the dialog.
    TCustomPopupForm* popup = list->GetPopup()->GetPopupForm();
    ASSERT_NE(popup, nullptr);
    popup->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-own-sound.png")));
    Click(own);
    EXPECT_FALSE(list->GetDroppedDown());
    EXPECT_EQ(Shown(list), u"bell.wav");
    // The face shows the name part, yet the frame still gives the full path, which is what OK
    // stores.
    EXPECT_EQ(online.GetSound(ntChat), ownSound);

    // "Other..." picks a file of the same name from another folder: both rows stay apart.
    const std::string otherFolder = Home.Path() + "/more sounds";
    std::filesystem::create_directories(otherFolder);
    const String otherSound = UTF8Decode(otherFolder + "/bell.wav");
    std::ofstream(UTF8Encode(otherSound)) << "RIFF";
    ASSERT_TRUE(drop());
    // Made before the click, since the file dialog's modal loop may start inside it.
    TFileAnswer answer(otherSound);
    Click(list->GetListItem(5));
    ASSERT_TRUE(RunUntil([&] { return answer.Answered(); }, 10000));
    EXPECT_EQ(answer.Title(), u"Select sound file");
    // The new row goes in just before "Other...", at index 5, and pushes "Other..." to 6. Two
    // files both called bell.wav must make two rows, so rows are told apart by path and not by the
    // name shown.
    ASSERT_EQ(list->GetCount(), 7);
    EXPECT_EQ(list->GetItemIndex(), 5);
    EXPECT_EQ(online.GetSound(ntChat), otherSound);
    EXPECT_EQ(list->GetListItem(6)->GetText(), u"Other...");
    ASSERT_TRUE(drop());
    list->GetPopup()->GetPopupForm()->MakeScreenshot(1)->SaveToFile(
        UTF8Decode(fmxtest::Artefact("lq-settings-own-sounds.png")));
    // The long names lose their starts: the folders that tell them apart stay.
    std::vector<String> rows;
    // Rows 4 and 5 are the two own files, read while the list is open.
    for (int i : {4, 5})
        if (TFrameComboBoxSound* content = contentOf(list->GetListItem(i)))
            rows.push_back(content->LabelFileName->GetText());
    ASSERT_EQ(rows.size(), 2u);
    // The size is compared first: the sizes are unsigned, and subtracting a longer ending from a
    // shorter text would wrap round to a huge position.
    const auto endsWith = [](const String& lText, const String& lEnd) {
        return lText.size() >= lEnd.size() && lText.compare(lText.size() - lEnd.size(), lEnd.size(), lEnd) == 0;
    };
    EXPECT_TRUE(endsWith(rows[0], u"sounds of my own/bell.wav")) << UTF8Encode(rows[0]);
    EXPECT_TRUE(endsWith(rows[1], u"more sounds/bell.wav")) << UTF8Encode(rows[1]);
    // The second path does not fit its row, so it must start with the ellipsis.
    EXPECT_EQ(rows[1].substr(0, 1), u"\u2026");
    Click(list->GetListItem(5));
    Click(dialog.ButtonOK);
    dialog.Hide();
    EXPECT_EQ(Dao->GetChatSoundForState(stOnline), otherSound);

    // Fitting a text from its end: whole when it fits; else an ellipsis and the longest end that fits, a
    // surrogate pair kept whole.
    TFont font;
    const String path = u"/home/alice/sounds/bell.wav";
    EXPECT_EQ(FitTextFromEnd(path, font, 1000), path);
    // Too narrow for the whole path, so the start goes and the file name, the part that matters
    // most, remains.
    const String cut = FitTextFromEnd(path, font, 80);
    EXPECT_EQ(cut.substr(0, 1), u"\u2026");
    EXPECT_TRUE(endsWith(cut, u"bell.wav")) << UTF8Encode(cut);
    EXPECT_LT(cut.size(), path.size());
    // Each bell takes two UTF-16 units, D83D and DD14, so the text has 6 x 2 + 4 = 16 units and a
    // cut can fall inside a pair.
    const String pairs = u"\U0001F514\U0001F514\U0001F514\U0001F514\U0001F514\U0001F514.wav";
    // Several widths put the cut at different places. They must stay below the width of the whole
    // text: uncut, its second unit is DD14, which the check below would take for a parted pair.
    for (float width : {20.f, 30.f, 40.f, 50.f, 60.f}) {
        const String fitted = FitTextFromEnd(pairs, font, width);
        ASSERT_GE(fitted.size(), 2u);
        // The unit after the ellipsis must not be a low surrogate (DC00 to DFFF), since that would
        // be the second half of a bell whose first half was cut away.
        EXPECT_FALSE(fitted[1] >= 0xDC00 && fitted[1] <= 0xDFFF) << width << ": a pair parted";
    }
}

// Checks the page first inside the dialog and then on its own for a row of ports. Under automatic
// detection the proxy kind and the port are shown but not editable, and OK must still carry them
// through.
TEST_F(LQSettingsDialog, TheConnectionPageShowsTheStoredProxyAndOkStoresWhatItShows) {
    Dao->SetAutoProxy(true);
    // Kind 2 is shown as the "Sock4" button. It stays stored although automatic detection is on,
    // so switching back to manual finds it again.
    Dao->SetProxyType(2);
    Dao->SetProxyPort(3128);
    Dao->SetProxyAutoConfigUrl(u"http://127.0.0.1/proxy.pac");
    Dao->SetCustomHostAddress(u"portal.local");
    {
        TFormSettings dialog(nullptr);
        dialog.SetCurrentTabState(stsGeneral);
        dialog.Show();
        Click(dialog.GetItem(stsConnection));
        EXPECT_TRUE(dialog.FrameSettingsConnection->GetVisible());
        EXPECT_FALSE(dialog.FrameSettingsGeneral->GetVisible());
        // The page wraps the same item frame that the sign-in window's connection dialog uses.
        // There the test button is visible, here it is not.
        TFrameSettingsConnectionItems& items = *dialog.FrameSettingsConnection->FrameSettingsConnectionItems;
        EXPECT_TRUE(items.RadioButtonAutoProxy->GetIsChecked());
        EXPECT_TRUE(items.RadioButtonSock4->GetIsChecked()) << "the stored kind under automatic detection";
        EXPECT_FALSE(items.LayoutManualProxyOptions->GetEnabled());
        EXPECT_EQ(items.EditPort->GetText(), u"3128");
        EXPECT_TRUE(items.EditProxyConfigurationURL->GetEnabled());
        EXPECT_EQ(items.EditDedicatedAddress->GetText(), u"portal.local");
        EXPECT_FALSE(items.ButtonConnectionTest->ParentedVisible()) << "the page runs no test";
        dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-connection.png")));
        // Unticking disables the address field, and OK then stores no script address whatever the
        // field still holds.
        Click(items.CheckBoxProxyConfigurationURL);
        EXPECT_FALSE(items.EditProxyConfigurationURL->GetEnabled());
        // Not a number as a whole. OK stores 80, the value that the table below also expects for
        // text it cannot use as a port.
        items.EditPort->SetText(u"80a");
        items.EditDedicatedAddress->SetText(u"portal2.local");
        Click(dialog.ButtonOK);
        dialog.Hide();
    }
    EXPECT_TRUE(Dao->GetAutoProxy());
    EXPECT_EQ(Dao->GetProxyType(), 2);
    EXPECT_EQ(Dao->GetProxyPort(), 80);
    EXPECT_EQ(Dao->GetProxyAutoConfigUrl(), u"") << "the unticked box stores no script";
    // The checks above read memory; after this reload the host address comes from the file.
    Logic.ReloadLQSettings();
    EXPECT_EQ(Dao->GetCustomHostAddress(), u"portal2.local");

    // The port as typed; "Manual proxy settings" with a kind.
    const struct {
        const char16_t* Port;
        int32_t Stored;
    } ports[] = {{u"8080", 8080}, {u"65535", 65535}, {u"65536", 80}, {u"0", 80}, {u"", 80}, {u"x", 80}};
    for (const auto& port : ports) {
        SCOPED_TRACE(UTF8Encode(port.Port));
        // The frame works without a dialog: it reads the stored values when it is made, and Save
        // writes what it shows through the same Dao.
        TFrameSettingsConnectionItems items(nullptr);
        items.RadioButtonManualProxy->SetIsChecked(true);
        EXPECT_TRUE(items.LayoutManualProxyOptions->GetEnabled());
        // The kind belongs to the manual options, so "Manual proxy settings" is chosen first;
        // Sock5 is stored as 3.
        items.RadioButtonSock5->SetIsChecked(true);
        items.EditPort->SetText(port.Port);
        items.Save();
        EXPECT_FALSE(Dao->GetAutoProxy());
        EXPECT_EQ(Dao->GetProxyType(), 3);
        EXPECT_EQ(Dao->GetProxyPort(), port.Stored);
    }
}

// An account whose service blocks the connection settings gets no Connection entry. The page
// object still exists but must stay hidden, even when the tab state is asked for directly, as the
// last two lines do.
TEST_F(LQSettingsDialog, ASettingsServiceThatBlocksTheConnectionSettingsLeavesFiveEntries) {
    // Set before the dialog is made, because the list is already complete after construction: the
    // entries are read here without showing the dialog.
    GetLQSettingsFiles().Accounts->GetActiveAccount()->GetCustomBlockConnectionSettings().SetValue(true);
    TFormSettings dialog(nullptr);
    std::vector<String> entries;
    for (int i = 0; i < dialog.ListBoxSettingItems->GetCount(); ++i)
        entries.push_back(dialog.ListBoxSettingItems->GetListItem(i)->GetText());
    EXPECT_EQ(entries, (std::vector<String>{u"General", u"Account", u"Chat & Message", u"State", u"Priority"}));
    dialog.SetCurrentTabState(stsConnection);
    EXPECT_FALSE(dialog.FrameSettingsConnection->GetVisible());
}

// Translations longer than the designed widths: the first paint fits every page to its texts, the hidden ones
// too, and a row's next control moves aside instead of covering the grown one.
TEST_F(LQSettingsDialog, TheFirstPaintGrowsControlsToTheirTranslatedTextsOnEveryPage) {
    TFormSettings dialog(nullptr);
    TFrameSettingsGeneral& general = *dialog.FrameSettingsGeneral;
    TFrameSettingsState& state = *dialog.FrameSettingsState;
    // One case without a neighbour and two with one, on the page visible at the first paint and on
    // a hidden page.
    const struct {
        TSettingsTabState Page;
        TTextControl* Control;
        TControl* Next; // the control to its right in its row, if any
        const char16_t* Text;
    } cases[] = {
        {stsGeneral, general.ButtonCheckUpdates, nullptr, u"Jetzt nach neuen Programmversionen suchen"},
        {stsGeneral, general.LabelLanguage, general.ComboBoxLanguage, u"Sprache der Oberfläche"},
        {stsState, state.CheckBoxShowMeAway, state.EditAwayTime, u"Als „Abwesend“ anzeigen, wenn inaktiv seit"},
    };
    // Measures the text independently of the control's size. The font is that of the control's
    // text object where there is one, since that is the font drawn; otherwise it is the control's
    // own.
    const auto textWidth = [](TTextControl& lControl) {
        TTextLayout layout;
        layout.Text = lControl.GetText();
        layout.Font = lControl.GetTextObject() ? lControl.GetTextObject()->GetFont() : lControl.GetFont();
        return layout.TextWidth();
    };
    // The texts must be in place before the first paint, since that is when the controls are
    // fitted.
    for (const auto& c : cases)
        c.Control->SetText(c.Text);
    dialog.SetCurrentTabState(stsGeneral);
    dialog.Show();
    // Makes the first paint happen; the picture itself is dropped. The General page is the visible
    // one at this point, so the State page is fitted while hidden.
    dialog.MakeScreenshot(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Text));
        Click(dialog.GetItem(c.Page));
        // Settles the layout of the page just shown, so that the rectangles below are final.
        dialog.Realign();
        const TRectF text = c.Control->GetTextObject()->GetAbsoluteRect();
        // Half a pixel is allowed for rounding, here and at the right edge.
        EXPECT_GE(text.Width() + 0.5f, textWidth(*c.Control)) << "the whole text shows";
        EXPECT_LE(text.Right, c.Control->GetAbsoluteRect().Right + 0.5f);
        if (c.Next) EXPECT_GE(c.Next->GetAbsoluteRect().Left, c.Control->GetAbsoluteRect().Right);
    }
    dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-state-long-texts.png")));
    Click(dialog.GetItem(stsGeneral));
    dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-general-long-texts.png")));
    dialog.Hide();
}

// The messages page shows what the history limit keeps: OK reloads it when the limit now keeps fewer
// messages, and leaves it alone otherwise.
TEST_F(LQSettingsDialog, ALowerHistoryLimitReloadsTheMessageListsAfterOkAndAHigherOneDoesNot) {
    Dao->SetPopupMessageMaxCount(250);
    MyAccountLogic().SetLoginID(u"alice@local"); // signed in
    {
        // The list exists in this block alone, so it is gone before the page loads the same file.
        TPopupList store(u"alice@local", GetPopupsFileName(false));
        for (int i = 0; i < 120; ++i) {
            auto m = std::make_unique<TPopupInfo>();
            m->FPopupType = ptReceived;
            m->FSubject = u"message " + IntToStr(i);
            m->FSenderCN = u"Bob";
            // The time stamps are one day apart and rise with the number, so message 0 is the
            // oldest and the first to go when the limit falls.
            m->FTimeStamp = TDateTime(46000.0 + i);
            m->FHasBeenRead = true;
            store.Add(std::move(m));
        }
    }
    // These stores belong to the process and would carry the test's messages into the next test.
    // Declared before the page, this object is destroyed after it, so the page does not lose its
    // store while it still exists.
    struct TDropStores {
        ~TDropStores() {
            Historys().Popups.reset();
            TemplateStore().reset();
        }
    } dropStores;
    TForm holder(nullptr);
    holder.SetBounds(0, 0, 600, 400);
    TFrameMessages page(nullptr);
    page.SetParent(&holder);
    int loads = 0;
    page.FOnUpdateBadgeCount = [&](int32_t) { ++loads; }; // every load reports the unread count
    page.LoadMessages(u"alice@local");
    // 120 messages and the header row.
    ASSERT_EQ(page.GetGridReceiveMessageList().GetRowCount(), 121);
    // The cases build on one another, because each dialog starts from the limit the case before it
    // stored: 250, 100, 250, no limit, 100, 100. Their order cannot be changed. The 20 messages
    // dropped in the first case do not come back when the limit rises, so the rows stay at 101.
    const struct {
        int Steps; // the history list's arrow presses from the stored limit: 0 none, 1 "100", 2 "250"
        const char16_t* Shown;
        int32_t Stored;
        bool Reloaded;
        int Rows; // the received list's rows after OK, the header's included
    } cases[] = {
        {-1, u"100 messages", 100, true, 101}, // 250 -> 100: the oldest 20 go
        {1, u"250 messages", 250, false, 101}, {-2, u"No limit (not recommended)", 0, false, 101},
        {1, u"100 messages", 100, true, 101}, // from no limit down to 100
        {0, u"100 messages", 100, false, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(UTF8Encode(c.Shown));
        TFormSettings dialog(nullptr);
        dialog.SetCurrentTabState(stsGeneral);
        dialog.Show();
        Click(dialog.GetItem(stsMessageChat));
        TvxComboBox* limit = dialog.FrameSettingsMessageChat->ComboBoxHistoryLimit;
        // The keys go to the form, so the list must have the focus to receive them.
        limit->SetFocus();
        for (int i = 0; i < std::abs(c.Steps); ++i) {
            // Set anew in each pass, since KeyDown takes the key by reference and may zero it. Up
            // goes towards "No limit", which stands above "100 messages" in the list.
            Word key = c.Steps < 0 ? vkUp : vkDown;
            Char ch = 0;
            dialog.KeyDown(key, ch, {});
        }
        EXPECT_EQ(Shown(limit), c.Shown);
        // Reset just before OK, so that the loads counted are those OK caused.
        loads = 0;
        Click(dialog.ButtonOK);
        dialog.Hide();
        EXPECT_EQ(Dao->GetPopupMessageMaxCount(), c.Stored);
        EXPECT_EQ(loads > 0, c.Reloaded);
        EXPECT_EQ(page.GetGridReceiveMessageList().GetRowCount(), c.Rows);
    }
    // Row 0 is the header, so row 1 is the oldest message left: of 0 to 119 the newest 100 begin
    // at 120 - 100 = 20.
    EXPECT_EQ(page.GetGridReceiveMessageList().GetCells(2, 1), u"message 20") << "the newest 100 stay";
}

// The sign-in window's connection settings run the test against the presence server's web address and tell
// the answer; the settings dialog waits meanwhile, its test button disabled.
TEST_F(LQSettingsDialog, TheConnectionTestTellsWhatTheServiceAnswered) {
    const vxtest::TTestPki& pki = vxtest::TestPki();
    TvxPresenceServer server;
    // The test connection uses TLS, so the server needs a certificate and, below, the HTTP client
    // needs the authority that signed it; without that the connection would fail before any status
    // arrives.
    ASSERT_TRUE(pki.Ok && server.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
    ASSERT_GT(server.StartTLS(), 0);
    SetHttpCAFile(UTF8Decode(pki.File("ca.crt")));
    // The authority file is set for the whole process, so it is taken back even when an assertion
    // leaves the test.
    struct TResetCA {
        ~TResetCA() { SetHttpCAFile(u""); }
    } resetCA;
    // A direct connection, so that the answer comes from the server itself and not from a proxy.
    Dao->SetAutoProxy(false);
    Dao->SetProxyType(0);
    const String live = UTF8Decode("127.0.0.1:" + std::to_string(server.TLSPort()));
    // An answer of 200 is a success. 404 has a text of its own, another HTTP error such as 503 is
    // told by its number, and without a server there is no number to tell.
    const struct {
        const char* Name;
        int Fault;
        bool NoServer;
        const char16_t* Instruction;
        const char16_t* Text;
    } cases[] = {
        {"200", 0, false, u"Success!", u"This configuration works"},
        {"503", 503, false, u"Test Failed", u"HTTP error = 503"},
        {"404", 404, false, u"Test Failed", u"No APS was found at the specified address"},
        {"no server", 0, true, u"Test Failed", u"No response from server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Faults stay with the server, so the 503 of one case must be removed before the next one.
        server.ClearFaults();
        if (c.Fault) server.AddFault({"root", TvxPresenceServer::TFaultKind::Status, c.Fault});
        // A port nobody listens on: the server's, once it is stopped.
        Dao->SetHostName(c.NoServer ? u"127.0.0.1:1" : live);
        TFormConnectionSettings dialog(nullptr);
        dialog.Show();
        TFrameSettingsConnectionItems& items = dialog.GetFrameSettingsConnectionItems();
        ASSERT_TRUE(items.ButtonConnectionTest->ParentedVisible());
        if (!c.Fault && !c.NoServer)
            dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-connection-settings.png")));
        // These start with values that differ from what is expected, so that a result box that did
        // not appear shows up in the checks.
        String instruction, text;
        TvxTaskIconType icon = itNone;
        TFormPosition place = TFormPosition::Designed;
        bool disabledMeanwhile = false;
        // Set up before the click, since this handler both notes the result box's content and
        // closes it; otherwise the modal box would wait for a user.
        vxtest::TaskDialogAnswer answer([&](TvxTaskForm& f) {
            place = f.GetPosition();
            instruction = f.GetTaskPanel().GetContent().GetInstruction();
            icon = f.GetTaskPanel().GetContent().GetIcon().GetIconType();
            text = f.GetTaskPanel().GetContent().GetText().GetTextStr();
            f.SetModalResult(mrOk);
        });
        Click(items.ButtonConnectionTest);
        // Read straight after the click, before the loop is pumped again: the test runs on in the
        // background while the button is disabled against a second start.
        disabledMeanwhile = !items.ButtonConnectionTest->GetEnabled() && items.GetTesting();
        // Waits for the result box and for the end of the test, which are separate events. The
        // time-out constant is in seconds, so 5 seconds of margin are added before it is turned
        // into milliseconds.
        ASSERT_TRUE(RunUntil([&] { return !instruction.empty() && !items.GetTesting(); },
                             (TFrameSettingsConnectionItems::cConnectionTestTimeout + 5) * 1000));
        EXPECT_TRUE(disabledMeanwhile);
        EXPECT_EQ(instruction, c.Instruction);
        EXPECT_EQ(icon, c.Fault == 0 && !c.NoServer ? itConfirmation : itError);
        // The text may end in white space, which does not count here.
        EXPECT_EQ(TrimRight(text), c.Text);
        EXPECT_EQ(place, TFormPosition::MainFormCenter) << "over the main window, as every dialog of the program";
        EXPECT_TRUE(items.ButtonConnectionTest->GetEnabled());
        dialog.Hide();
    }
    bool asked = false;
    // The server's requests from all cases are searched together; one GET of the root is enough to
    // show that the test asks the server's web address.
    for (const auto& request : server.Requests())
        asked = asked || (request.Method == "GET" && request.Path == "/");
    EXPECT_TRUE(asked);
}

// A connection test puts the values shown in force while it runs; Cancel gives back those that were there,
// to the account and to the HTTP client, and OK keeps the tested ones.
TEST_F(LQSettingsDialog, CancelAfterAConnectionTestGivesBackTheConnectionThatWasThere) {
    // A port where no server is expected. Whether the test succeeds is of no interest here, only
    // which values are in force during it and after it.
    Dao->SetHostName(u"127.0.0.1:1");
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // Both rounds must start from the same direct connection, in the account and in the HTTP
        // client alike; otherwise a value left over could pass for one given back.
        Dao->SetAutoProxy(false);
        Dao->SetProxyType(0);
        Dao->SetProxyAddress(u"");
        Dao->SetProxyPort(80);
        GlobalHTTP().SetProxyAddress(u"");
        {
            TFormConnectionSettings dialog(nullptr);
            dialog.Show();
            TFrameSettingsConnectionItems& items = dialog.GetFrameSettingsConnectionItems();
            // Nobody picks a kind of proxy here: with the stored kind 0, manual settings give kind
            // 1, as the check after OK shows.
            Click(items.RadioButtonManualProxy);
            items.EditAddress->SetText(u"127.0.0.1");
            items.EditPort->SetText(u"1");
            vxtest::TaskDialogAnswer answer([](TvxTaskForm& f) { f.SetModalResult(mrOk); });
            Click(items.ButtonConnectionTest);
            ASSERT_TRUE(RunUntil([&] { return !items.GetTesting(); },
                                 (TFrameSettingsConnectionItems::cConnectionTestTimeout + 5) * 1000));
            // The values are already in the account before OK, so Cancel has something to undo and
            // cannot simply close the window.
            EXPECT_EQ(Dao->GetProxyAddress(), u"127.0.0.1") << "the test ran with the values shown";
            Click(ok ? &dialog.GetButtonOK() : &dialog.GetButtonCancel());
            dialog.Hide();
        }
        EXPECT_EQ(Dao->GetProxyAddress(), ok ? u"127.0.0.1" : u"");
        EXPECT_EQ(Dao->GetProxyPort(), ok ? 1 : 80);
        EXPECT_EQ(Dao->GetProxyType(), ok ? 1 : 0);
        EXPECT_EQ(GlobalHTTP().GetProxyAddress(), ok ? u"127.0.0.1" : u"");
    }
    // The OK round left the tested proxy behind. The HTTP client is shared by the process, so
    // later requests would otherwise go through it.
    Dao->SetProxyType(0);
    Dao->SetProxyAddress(u"");
    GlobalHTTP().SetProxyAddress(u"");
}

// Alice signed in at the local presence server, through the global session.
class LQSettingsAccount : public LQSettingsDialog {
  protected:
    // The order counts: the account must be known to the server before it starts, the session must
    // exist before it gets its address, and the address comes from the running server. Connect
    // returns 0 for success, and its session id is put into the global variable the views use.
    void SetUp() override {
        LQSettingsDialog::SetUp();
        Peer.Server.AddAccount({"alice", "pw", "Alice", {}, true});
        ASSERT_TRUE(Peer.Start());
        CreateAPSSession({}, {}, {}, {}, {});
        APSAddress = Peer.Base();
        GetAPSSession()->SetURL(APSAddress + u"u/requestresponse");
        TAPSConnectAnswer answer;
        ASSERT_EQ(GetAPSSession()->Connect(u"alice", u"pw", 1, csOnline, answer), 0);
        APSSessionID = answer.SessionID;
    }
    // Undoes the global state before the base class signs out. The session goes here, while the
    // server still runs, because Peer is a member and is destroyed after TearDown.
    void TearDown() override {
        GetLQAccountData().Clear();
        SetAPSSession(nullptr);
        APSAddress.clear();
        APSSessionID.clear();
        MyAccountLogic().GetSelfPicture().Clear();
        LQSettingsDialog::TearDown();
    }
    // Counts the requests of one command since the log was last cleared; each comparison adds 1 or
    // 0.
    size_t Sent(const std::string& lCommand) const {
        size_t n = 0;
        for (const auto& r : Peer.Server.Requests())
            n += r.Command == lCommand;
        return n;
    }
    vxtest::PresencePeer Peer;
};

// Two dialogs on the same record. The first changes nothing and must send nothing; the second
// changes fields and puts them back, so that a single check box differs at the end. What counts is
// the difference between the record and the fields at the time of OK.
TEST_F(LQSettingsAccount, TheAccountPageShowsTheServicesRecordAndOkSendsItOnlyWhenAFieldChanged) {
    TAccountData& record = GetLQAccountData();
    // Fetches the record before changing it, so that the fields not set below go back to the
    // service with the values they had.
    ASSERT_EQ(GetAPSSession()->GetAccount(u"", record), 0);
    record.SetFirstName(u"Alice");
    record.SetCity(u"Paris");
    record.SetListed(false);
    ASSERT_EQ(GetAPSSession()->SetAccount(record), 0);
    // Empties the local copy, so that the texts on the page must come from the service. The
    // request log is cleared next, so that the counts below cover the dialog alone.
    record.Clear();
    Peer.Server.ClearRequests();
    {
        TFormSettings dialog(nullptr);
        dialog.SetCurrentTabState(stsAccount);
        dialog.Show();
        EXPECT_TRUE(dialog.FrameSettingsAccount->GetVisible());
        for (TSettingsTabState other : {stsGeneral, stsMessageChat, stsState, stsPriority, stsConnection})
            EXPECT_FALSE(dialog.GetPage(other)->GetVisible()) << int(other);
        TFrameSettingsAccount& page = *dialog.FrameSettingsAccount;
        EXPECT_EQ(page.EditFirstName->GetText(), u"Alice");
        EXPECT_EQ(page.EditCity->GetText(), u"Paris");
        EXPECT_FALSE(page.CheckBoxListInGlobalDirectory->GetIsChecked());
        dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-account.png")));
        // Leaves the Account page before OK, which shows that a hidden page is still compared with
        // the record.
        Click(dialog.GetItem(stsGeneral));
        EXPECT_FALSE(page.GetVisible());
        Click(dialog.ButtonOK);
        dialog.Hide();
    }
    EXPECT_EQ(Sent("getaccount"), 1u);
    EXPECT_EQ(Sent("setaccount"), 0u) << "an unchanged record is not sent";

    {
        TFormSettings dialog(nullptr);
        dialog.SetCurrentTabState(stsAccount);
        dialog.Show();
        TFrameSettingsAccount& page = *dialog.FrameSettingsAccount;
        // A 33rd typed character is refused; 40 pasted keep their first 32; the city takes 64.
        page.EditLastName->SetText(String(31, u'l'));
        Type(page.EditLastName, u"xy");
        EXPECT_EQ(page.EditLastName->GetText(), String(31, u'l') + u"x");
        page.EditDepartment->SetText(String(40, u'd'));
        EXPECT_EQ(page.EditDepartment->GetText(), String(32, u'd'));
        page.EditCity->SetText(String(70, u'c'));
        EXPECT_EQ(page.EditCity->GetText(), String(64, u'c'));
        // Puts back what the length checks changed; otherwise these fields would count as changed
        // too.
        page.EditCity->SetText(u"Paris");
        page.EditDepartment->SetText(u"");
        page.EditLastName->SetText(u"");
        Click(page.CheckBoxListInGlobalDirectory);
        Click(dialog.ButtonOK);
        dialog.Hide();
    }
    ASSERT_EQ(Sent("setaccount"), 1u) << "only \"List me in global directory\" changed";
    for (const auto& r : Peer.Server.Requests())
        if (r.Command == "setaccount")
            for (const auto& [name, value] : r.Params) {
                if (name == "Listed") EXPECT_EQ(value, "1");
                if (name == "FirstName") EXPECT_EQ(value, "Alice");
            }
}

// Follows a picture from the file to the account: each of two shapes is opened, reduced to 100 x
// 100 and stored with OK. The second one is then looked at on the account page and finally
// cleared. Keep the tall image last, as the later checks expect its blue upper part.
TEST_F(LQSettingsAccount, APictureFileBecomesTheOwnSquarePictureAndClearingHandsAnEmptyOne) {
    const struct {
        int W, H;
        bool Squared; // the centred square of a wider image, else the whole image
    } images[] = {{400, 300, true}, {300, 400, false}};
    for (const auto& image : images) {
        SCOPED_TRACE(std::to_string(image.W) + " x " + std::to_string(image.H));
        // Red left and right quarters of the wide image fall outside its centred square; the tall image is
        // blue above and green below, and scaled whole keeps both.
        TBitmap source(image.W, image.H);
        source.Clear(TAlphaColors::White);
        TCanvas& canvas = source.Canvas();
        if (canvas.BeginScene()) {
            canvas.Fill.Color = TAlphaColors::Red;
            if (image.Squared) {
                // Bands 50 pixels wide on both sides, (400 - 300) / 2, which is exactly what the
                // centred square leaves out.
                canvas.FillRect(TRectF(0, 0, 50, 300), 1);
                canvas.FillRect(TRectF(350, 0, 400, 300), 1);
            } else {
                canvas.Fill.Color = TAlphaColors::Blue;
                canvas.FillRect(TRectF(0, 0, 300, 200), 1);
                canvas.Fill.Color = TAlphaColors::Lime;
                canvas.FillRect(TRectF(0, 200, 300, 400), 1);
            }
            canvas.EndScene();
        }
        const std::string file = Home.Path() + "/picture.png";
        ASSERT_TRUE(source.SaveToFile(UTF8Decode(file)));

        TFormSettingsMyPicture dialog(nullptr);
        dialog.Show();
        TFrameSettingsMyPicturePage1& choice = *dialog.FrameSettingsMyPicturePage1;
        // Holds on a computer without a camera; with one, other choices are open and these checks
        // are passed over.
        if (choice.GetCapture().GetVideoDevices().empty()) {
            EXPECT_TRUE(choice.RadioButtonOpenFile->GetIsChecked()) << "no camera: the file choice";
            EXPECT_FALSE(choice.RadioButtonTakePicture->GetEnabled());
            EXPECT_FALSE(dialog.ButtonOK->GetEnabled()) << "no file opened yet";
        }
        {
            TFileAnswer answer(UTF8Decode(file));
            Click(choice.ButtonOpenFile);
            // Checked without waiting, since the file dialog runs inside the click and has closed
            // when the click returns.
            ASSERT_TRUE(answer.Answered());
        }
        EXPECT_EQ(choice.LabelFilePath->GetText(), UTF8Decode(file));
        EXPECT_TRUE(choice.RadioButtonOpenFile->GetIsChecked());
        EXPECT_TRUE(dialog.ButtonOK->GetEnabled());
        EXPECT_EQ(dialog.ButtonOK->GetText(), u"OK");
        ASSERT_NE(choice.GetNewPicture(), nullptr);
        const TBitmap& picture = *choice.GetNewPicture();
        EXPECT_EQ(picture.GetWidth(), 100);
        EXPECT_EQ(picture.GetHeight(), 100);
        if (image.Squared) {
            // Three source pixels make one here, so x = 2 comes from 50 + 2 x 3 = 56, just inside
            // the white part. Had the whole width been squeezed in, it would come from 2 x 4 = 8,
            // which is red.
            EXPECT_EQ(picture.GetPixel(2, 50), TAlphaColors::White) << "the left quarter is cut off";
            EXPECT_EQ(picture.GetPixel(97, 50), TAlphaColors::White);
        } else {
            // The full height of 400 becomes 100, so row 20 comes from about 80, in the blue part,
            // and row 80 from about 320, in the green part.
            EXPECT_EQ(picture.GetPixel(50, 20), TAlphaColors::Blue);
            EXPECT_EQ(picture.GetPixel(50, 80), TAlphaColors::Lime) << "the whole height, scaled";
        }
        dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-my-picture.png")));
        Click(dialog.ButtonOK);
        EXPECT_EQ(dialog.GetModalResult(), mrOk);
        dialog.Hide();
        TBitmap own;
        // Loading reads from the stream's current position, so it is set back to the start first.
        MyAccountLogic().GetSelfPicture().SetPosition(0);
        ASSERT_TRUE(own.LoadFromStream(MyAccountLogic().GetSelfPicture()));
        EXPECT_EQ(own.GetWidth(), 100);
    }

    {
        // The account page shows the new picture as a circle: its colour inside, the page's background in
        // the preview's corners.
        TForm holder(nullptr);
        holder.SetBounds(0, 0, 500, 300);
        TFrameSettingsAccount page(nullptr);
        page.SetAlign(TAlignLayout::Client);
        page.SetParent(&holder);
        holder.Show();
        std::unique_ptr<TBitmap> shot = holder.MakeScreenshot(1);
        shot->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-settings-account-picture.png")));
        // The corner is compared with a point just left of the preview and not with a fixed
        // colour, so the check holds whatever background the page has.
        const TPointF corner = holder.ScreenToClient(page.PreviewImage->LocalToScreen({2, 2}));
        const TPointF centre = holder.ScreenToClient(page.PreviewImage->LocalToScreen({50, 30}));
        const TPointF beside = holder.ScreenToClient(page.PreviewImage->LocalToScreen({-4, 2}));
        EXPECT_EQ(shot->GetPixel(int(corner.X), int(corner.Y)), shot->GetPixel(int(beside.X), int(beside.Y)))
            << "outside the circle";
        EXPECT_EQ(shot->GetPixel(int(centre.X), int(centre.Y)), TAlphaColors::Blue) << "the picture's upper part";
        holder.Hide();
    }

    TFormSettingsMyPicture dialog(nullptr);
    dialog.Show();
    TFrameSettingsMyPicturePage1& choice = *dialog.FrameSettingsMyPicturePage1;
    // Clearing is on offer because the loop above stored a picture.
    ASSERT_TRUE(choice.RadioButtonClear->GetEnabled()) << "there is a picture to clear";
    Click(choice.RadioButtonClear);
    EXPECT_TRUE(dialog.ButtonOK->GetEnabled());
    Click(dialog.ButtonOK);
    dialog.Hide();
    EXPECT_EQ(MyAccountLogic().GetSelfPicture().GetSize(), 0) << "an empty picture";
    // Made after the clearing, so it shows the empty picture's substitute. The widths are compared
    // before a pixel is, to be sure that both images are of the same kind.
    TFrameSettingsAccount page(nullptr);
    const TBitmap& none = GetFrameImageList()->ImageNoPicture->GetBitmap();
    ASSERT_EQ(page.CircleTransitionEffect->GetTarget().GetWidth(), none.GetWidth());
    EXPECT_EQ(page.CircleTransitionEffect->GetTarget().GetPixel(50, 50), none.GetPixel(50, 50))
        << "the no-picture image";
}

// The camera page with the file camera: a clip whose red outer bands fall outside the centred square of its
// 320 x 240 frames, so a still taken from it is blue throughout.
TEST_F(LQSettingsAccount, TheCameraPageTakesTheCentredSquareOfTheRunningPictureAndTryAgainRunsItOn) {
    VX_REQUIRE_PROGRAM("ffmpeg");
    const std::string clip = Home.Path() + "/camera.mkv";
    // Three seconds at 30 frames a second. The bands are 40 pixels wide, (320 - 240) / 2, so the
    // centred square from 40 to 280 is blue throughout. The codec is lossless, which keeps the
    // colours from bleeding across the edges.
    ASSERT_EQ(vxtest::RunCommand({"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                  "color=c=blue:size=320x240:rate=30,drawbox=x=0:y=0:w=40:h=240:color=red:t=fill,"
                                  "drawbox=x=280:y=0:w=40:h=240:color=red:t=fill",
                                  "-t", "3", "-c:v", "ffv1", "-pix_fmt", "bgr0", clip}),
              0);
    // The file camera is set for the whole process and must not appear in later tests' camera
    // lists.
    struct TNoFileCamera {
        ~TNoFileCamera() { SetVideoCaptureFile(""); }
    } noFileCamera;
    // Set before the dialog is made, so that the file camera is in its list.
    SetVideoCaptureFile(clip);
    // Bounds instead of one exact value, because the colour passes through video conversion and
    // scaling. The shifts pick red, green and blue out of an ARGB value.
    const auto isBlue = [](TAlphaColor c) {
        return ((c >> 16) & 0xFF) < 40 && ((c >> 8) & 0xFF) < 40 && (c & 0xFF) > 200;
    };

    TFormSettingsMyPicture dialog(nullptr);
    dialog.Show();
    TFrameSettingsMyPicturePage1& choice = *dialog.FrameSettingsMyPicturePage1;
    TFrameSettingsMyPicturePage2& camera = *dialog.FrameSettingsMyPicturePage2;
    ASSERT_GE(choice.ComboBoxCamera->GetCount(), 1);
    // The file camera is the last in the list: End chooses it.
    choice.ComboBoxCamera->SetFocus();
    // KeyDown takes its arguments by reference, so constants cannot be passed.
    Word end = vkEnd;
    Char none = 0;
    dialog.KeyDown(end, none, {});
    EXPECT_EQ(Shown(choice.ComboBoxCamera), choice.GetCapture().GetVideoDevices().back().Name);
    EXPECT_TRUE(choice.RadioButtonTakePicture->GetIsChecked());
    // Taking a picture needs the second page, so the button leads on instead of closing the dialog
    // as it does for a file.
    EXPECT_EQ(dialog.ButtonOK->GetText(), u"Next >");
    ASSERT_TRUE(dialog.ButtonOK->GetEnabled());
    Click(dialog.ButtonOK);
    EXPECT_TRUE(camera.GetVisible());
    EXPECT_FALSE(choice.GetVisible());
    EXPECT_EQ(dialog.ButtonOK->GetText(), u"OK");
    EXPECT_FALSE(dialog.ButtonOK->GetEnabled()) << "no picture taken yet";
    EXPECT_FALSE(camera.ButtonTakePicture->GetEnabled()) << "while the camera starts";
    EXPECT_TRUE(camera.LabelMessage->GetVisible());
    dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-my-picture-camera-starting.png")));

    // The running picture fills the camera area.
    TStillImageCapture& capture = choice.GetCapture();
    // The button shows that the camera has started and the bitmap that a first frame has arrived;
    // the still below needs both.
    ASSERT_TRUE(RunUntil([&] { return camera.ButtonTakePicture->GetEnabled() && capture.HasBitMap(); }, 10000));
    EXPECT_FALSE(camera.LabelMessage->GetVisible());
    // The colour at a fraction of the area's width, half-way down. A new picture of the dialog is
    // taken at every call, so it can be used to wait for a frame to be painted.
    const auto areaPixel = [&](float lX) {
        const TPointF at = dialog.ScreenToClient(camera.PaintBoxWebCamera->LocalToScreen(
            {camera.PaintBoxWebCamera->GetWidth() * lX, camera.PaintBoxWebCamera->GetHeight() / 2}));
        std::unique_ptr<TBitmap> shot = dialog.MakeScreenshot(1);
        return shot->GetPixel(int(at.X), int(at.Y));
    };
    ASSERT_TRUE(RunUntil([&] { return isBlue(areaPixel(0.5f)); }, 5000)) << std::hex << areaPixel(0.5f);
    // The bands take 40 / 320 = 0.125 of the width at each side, so 0.02 lies well inside the left
    // one. The live view shows the whole frame; the square is cut when the picture is taken.
    EXPECT_FALSE(isBlue(areaPixel(0.02f))) << "the red band, stretched over the area";
    dialog.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-my-picture-camera.png")));

    Click(camera.ButtonTakePicture);
    EXPECT_EQ(camera.ButtonTakePicture->GetText(), u"Try Again");
    EXPECT_TRUE(capture.GetPaused()) << "the taken picture stays in the area";
    EXPECT_TRUE(dialog.ButtonOK->GetEnabled());
    ASSERT_NE(camera.GetNewPicture(), nullptr);
    EXPECT_EQ(camera.GetNewPicture()->GetWidth(), 100);
    EXPECT_EQ(camera.GetNewPicture()->GetHeight(), 100);
    // One pixel stands for 240 / 100 = 2.4 of the frame. x = 1 comes from about 42 and x = 98 from
    // about 275, both just inside the blue part; without the cut x = 1 would fall into the red
    // band.
    for (int x : {1, 50, 98})
        EXPECT_TRUE(isBlue(camera.GetNewPicture()->GetPixel(x, 50))) << x;

    Click(camera.ButtonTakePicture);
    EXPECT_EQ(camera.ButtonTakePicture->GetText(), u"Take Picture");
    EXPECT_FALSE(capture.GetPaused());
    // Frames that arrive after this point prove that the camera really runs, which the paused flag
    // alone would not.
    const int32_t frames = capture.GetFrameCount();
    EXPECT_TRUE(RunUntil([&] { return capture.GetFrameCount() > frames; }, 5000)) << "the camera runs again";
    // Trying again took the first picture back into question, so a second one is taken before OK.
    Click(camera.ButtonTakePicture);
    EXPECT_EQ(camera.ButtonTakePicture->GetText(), u"Try Again");

    Click(dialog.ButtonOK);
    EXPECT_EQ(dialog.GetModalResult(), mrOk);
    dialog.Hide();
    TBitmap own;
    MyAccountLogic().GetSelfPicture().SetPosition(0);
    ASSERT_TRUE(own.LoadFromStream(MyAccountLogic().GetSelfPicture()));
    EXPECT_EQ(own.GetWidth(), 100);
    EXPECT_TRUE(isBlue(own.GetPixel(1, 50)));
}

// A camera that does not come on (here a file camera whose file is gone) leaves the choice page with an error.
TEST_F(LQSettingsAccount, ACameraThatDoesNotStartShowsTheErrorAndKeepsTheChoicePage) {
    struct TNoFileCamera {
        ~TNoFileCamera() { SetVideoCaptureFile(""); }
    } noFileCamera;
    // No such file is made, yet the camera is still listed and can be chosen; the failure comes
    // when it is started.
    SetVideoCaptureFile(Home.Path() + "/gone.mkv");
    TFormSettingsMyPicture dialog(nullptr);
    dialog.Show();
    TFrameSettingsMyPicturePage1& choice = *dialog.FrameSettingsMyPicturePage1;
    choice.ComboBoxCamera->SetFocus();
    Word end = vkEnd;
    Char none = 0;
    dialog.KeyDown(end, none, {});
    ASSERT_EQ(dialog.ButtonOK->GetText(), u"Next >");
    String instruction, text;
    TvxTaskIconType icon = itNone;
    // Must be in place before the click: the error box opens and closes inside it, as the checks
    // below follow without a wait.
    vxtest::TaskDialogAnswer answer([&](TvxTaskForm& f) {
        instruction = f.GetTaskPanel().GetContent().GetInstruction();
        icon = f.GetTaskPanel().GetContent().GetIcon().GetIconType();
        text = f.GetTaskPanel().GetContent().GetText().GetTextStr();
        f.SetModalResult(mrOk);
    });
    Click(dialog.ButtonOK);
    EXPECT_EQ(instruction, u"Error");
    EXPECT_EQ(icon, itError);
    EXPECT_EQ(Trim(text),
              u"Selected video device may be in use by another application.  Please close that application and "
              u"try again.");
    // The dialog goes back to the choice, with the button again leading on, so that the user can
    // pick another camera or a file.
    EXPECT_TRUE(choice.GetVisible());
    EXPECT_FALSE(dialog.FrameSettingsMyPicturePage2->GetVisible());
    EXPECT_EQ(dialog.ButtonOK->GetText(), u"Next >");
    EXPECT_NE(dialog.GetModalResult(), mrOk);
    dialog.Hide();
}

// The own-account balloon of the main window: the state after sign-in, the tagline and the way to the
// Account page.
TEST_F(LQSettingsAccount, TheOwnAccountBalloonChangesTheStateOnceAndTheTaglineAndOpensTheAccountPage) {
    TMyAccountLogic& me = MyAccountLogic();
    me.SetSelfCN(u"Alice");
    me.SetSelfMessage(u"At lunch");
    me.SetSelfState(csOnline);
    TFormLogin login(nullptr);
    TFormMain main(nullptr);
    main.Initialize(&login, {});
    main.ShowConnected(true);
    main.Show();
    main.Realign();
    int stateChanges = 0;
    // Taken once the main window is set up, and called from the counter, so that what the program
    // does on a change of state still happens.
    const auto shown = me.FOnShowSelfState;
    me.FOnShowSelfState = [&](TPresenceState lState) {
        ++stateChanges;
        if (shown) shown(lState);
    };
    // The handler is removed first, because it refers to this test's counter and the resets that
    // follow would call it. Declared after the main window, this object runs before the window is
    // destroyed.
    struct TRestore {
        TMyAccountLogic& Me;
        ~TRestore() {
            Me.FOnShowSelfState = {};
            Me.SetSelfMessage(u"");
            Me.SetSelfCN(u"");
            Me.SetSelfState(csOnline);
        }
    } restore{me};

    Click(&main.GetSelfPictureArea());
    ASSERT_NE(main.GetFrameMyAccount(), nullptr);
    ASSERT_TRUE(main.GetFormMyAccount()->GetVisible());
    TFrameMyAccount& frame = *main.GetFrameMyAccount();
    TvxComboBox& status = *frame.FrameStatusComboBox->ComboBoxStatus;
    EXPECT_EQ(status.GetCount(), 4) << "no last sign-in's state after sign-in";
    EXPECT_EQ(Shown(&status), u"Online");
    EXPECT_EQ(frame.EditName->GetText(), u"Alice");
    EXPECT_EQ(frame.MemoMessage->GetText(), u"At lunch");
    // A condition that stays false turns the wait into a plain pause of 600 ms in which the main
    // loop goes on.
    RunUntil([] { return false; }, 600); // the balloon fades in
    main.GetFormMyAccount()->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-my-account.png")));
    // A click on a row of the open list: "Appear offline", then the state the user already has.
    const auto choose = [&](int lIndex) {
        // Sets the index and then calls the click handler, which is where the state is changed.
        // The short pause lets queued work finish before the state is read.
        status.SetItemIndex(lIndex);
        status.GetOnItemClick()(nullptr, status.GetListItem(lIndex));
        RunUntil([] { return false; }, 50);
    };
    choose(3);
    EXPECT_EQ(me.GetSelfState(), csInvisible);
    EXPECT_EQ(stateChanges, 1);
    choose(3);
    EXPECT_EQ(stateChanges, 1) << "the current state sends nothing";

    // The tagline cleared and left: an empty tagline, and the hint again.
    frame.MemoMessage->SetFocus();
    frame.MemoMessage->SetText(u"");
    // Moving the focus away is what takes over the text; setting it alone would leave the tagline
    // as it was.
    frame.EditName->SetFocus();
    EXPECT_EQ(me.GetSelfMessage(), u"");
    // The hint is put into the memo as ordinary text, so the frame keeps this flag to tell it from
    // a tagline of the user's own.
    EXPECT_TRUE(frame.GetIsMessageEmpty());
    EXPECT_EQ(frame.MemoMessage->GetText(), u"Click here to add a personal tagline");
    // Entering the hint clears it.
    frame.MemoMessage->SetFocus();
    EXPECT_EQ(frame.MemoMessage->GetText(), u"");
    frame.EditName->SetFocus();

    // "Account Settings" opens the settings dialog on the Account page.
    bool accountOnly = false;
    // Queued before the click, since the settings dialog is modal and the click may not return
    // until a step has closed it.
    TSteps steps({
        {[&] { return main.GetFormSettings() && main.GetFormSettings()->GetVisible(); },
         [&] {
             TFormSettings* dialog = main.GetFormSettings();
             accountOnly = dialog->GetCurrentTabState() == stsAccount && dialog->FrameSettingsAccount->GetVisible() &&
                           !dialog->FrameSettingsGeneral->GetVisible();
             Click(dialog->ButtonCancel);
         }},
    });
    Click(frame.ButtonAccountSettings);
    EXPECT_TRUE(RunUntil([&] { return steps.Finished() && !main.GetFormSettings(); }, 20000));
    EXPECT_TRUE(accountOnly);
    main.GetFormMyAccount()->Hide();
    main.ShowConnected(false);
    Application->SetMainForm(nullptr);
}

// While the own-account balloon is open the own picture stays lit and marked and takes no clicks; once the
// balloon closes (the main window taking the focus back) it goes back, and the next click opens it marked again.
TEST_F(LQSettingsAccount, TheOwnPictureStaysMarkedWhileItsBalloonIsOpenAndGoesBackWhenItCloses) {
    TFormLogin login(nullptr);
    TFormMain main(nullptr);
    main.Initialize(&login, {});
    main.ShowConnected(true);
    main.Show();
    main.Realign();
    auto& area = static_cast<TvxRectangle&>(main.GetSelfPictureArea());
    TvxRectangle& selected = main.GetRectangleSelectedSelfImage();
    // The three signs that belong together: the lit area, the selection frame and the hit test.
    // The hit test goes off while the balloon is open, so a further click on the picture does not
    // reach it.
    const auto marked = [&](bool lOpen) {
        EXPECT_EQ(area.GetOpacity(), lOpen ? 1 : 0);
        EXPECT_EQ(selected.GetVisible(), lOpen);
        EXPECT_EQ(area.GetHitTest(), !lOpen);
    };
    marked(false);
    // The second round shows that the first one put everything back, hit testing included, since
    // its click would otherwise miss.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Click(&area);
        ASSERT_NE(main.GetFormMyAccount(), nullptr);
        ASSERT_TRUE(main.GetFormMyAccount()->GetVisible());
        marked(true);
        // The pointer leaving the picture for the balloon keeps it lit.
        area.OnMouseLeave(&area);
        marked(true);
        // The balloon closes when it loses the focus to the main window, and not at once, hence
        // the wait.
        main.Activate();
        ASSERT_TRUE(RunUntil([&] { return !main.GetFormMyAccount()->GetVisible(); }, 10000));
        marked(false);
    }
    main.ShowConnected(false);
    Application->SetMainForm(nullptr);
}

// A proxy that asks for credentials during the test is answered by the handler the controller gave the
// session, before the result shows.
TEST_F(LQSettingsDialog, TheConnectionTestThroughAProxyAskingForCredentialsIsAnsweredByTheSessionsHandler) {
    vxtest::SquidPeer squid(vxtest::SquidPeer::Basic);
    // Without the proxy program the test is skipped on a developer's computer but fails on the
    // build server, so that it cannot go unrun there unnoticed.
    if (!squid.Start()) {
        ASSERT_FALSE(vxtest::UnderCI()) << "squid is missing";
        GTEST_SKIP() << "squid is not installed";
    }
    const vxtest::TTestPki& pki = vxtest::TestPki();
    TvxPresenceServer server;
    ASSERT_TRUE(pki.Ok && server.SetCertificate(pki.File("server.crt"), pki.File("server.key")));
    ASSERT_GT(server.StartTLS(), 0);
    SetHttpCAFile(UTF8Decode(pki.File("ca.crt")));
    // Atomic, so that the count holds whichever thread calls the handler.
    std::atomic<int> asked{0};
    // The last argument is the handler for a proxy that asks for credentials. It gives them to the
    // shared HTTP client and clears lAbort, which lets the request be tried again.
    CreateAPSSession({}, {}, {}, {}, [&](TObject*, bool& lAbort) {
        ++asked;
        GlobalHTTP().SetProxyUser(u"alice");
        GlobalHTTP().SetProxyPassword(u"s3cret");
        lAbort = false;
    });
    // Puts back the session and the shared client's proxy settings. The client's handler goes too,
    // because the one given to the session refers to the counter above, which is destroyed after
    // this object.
    struct TReset {
        ~TReset() {
            SetAPSSession(nullptr);
            TvxHTTP& http = GlobalHTTP();
            http.SetProxyType(ptNone);
            http.SetProxyAddress(u"");
            http.SetProxyPort(0);
            http.SetProxyUser(u"");
            http.SetProxyPassword(u"");
            http.SetProxyCredentialsHost(u"");
            http.SetOnHTTPUnauthorized({});
            SetHttpCAFile(u"");
        }
    } reset;
    Dao->SetHostName(UTF8Decode("127.0.0.1:" + std::to_string(server.TLSPort())));
    Dao->SetAutoProxy(false);
    Dao->SetProxyType(1);
    Dao->SetProxyAddress(u"127.0.0.1");
    Dao->SetProxyPort(squid.Port());

    TFormConnectionSettings dialog(nullptr);
    dialog.Show();
    TFrameSettingsConnectionItems& items = dialog.GetFrameSettingsConnectionItems();
    EXPECT_TRUE(items.RadioButtonManualProxy->GetIsChecked());
    EXPECT_TRUE(items.RadioButtonHTTP->GetIsChecked());
    String instruction;
    // -1 until the result box appears, so "not asked" (0) and "no result" stay apart.
    int askedBeforeResult = -1;
    vxtest::TaskDialogAnswer answer([&](TvxTaskForm& f) {
        askedBeforeResult = asked;
        instruction = f.GetTaskPanel().GetContent().GetInstruction();
        f.SetModalResult(mrOk);
    });
    Click(items.ButtonConnectionTest);
    ASSERT_TRUE(RunUntil([&] { return !instruction.empty() && !items.GetTesting(); },
                         (TFrameSettingsConnectionItems::cConnectionTestTimeout + 5) * 1000));
    // Read when the result box opened: the proxy asked once, and the question was settled before
    // the user saw a result.
    EXPECT_EQ(askedBeforeResult, 1);
    EXPECT_EQ(instruction, u"Success!");
    // The proxy's log entry for a tunnel it opened, which proves that the success came through the
    // proxy and not by a direct connection.
    EXPECT_TRUE(squid.Logged("TCP_TUNNEL/200")) << squid.AccessLog();
    dialog.Hide();
}

} // namespace
