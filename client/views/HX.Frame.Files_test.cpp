// The handouts panel of Ada's window in a meeting of the local meeting server, with Bob as a second engine
// of the meeting: what Bob hands out is listed once and counts as unread off its page, Save All asks per
// existing name, a non-host may not share or remove, and what Ada hands out from the panel reaches Bob.
// Also the rules on chosen files and on names from other computers, without a window.
#include "client/views/HX.Frame.Files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.RemoteFileAccesses.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.RemoteFileAccess.h"
#include "client/views/HX.Frame.Attendees.h"
#include "client/views/HX.Frame.FilesRow.h"
#include "client/views/HX.Frame.PopupShareOpenFile.h"
#include "client/views/testing/MeetingWindow.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.DialogAnswers.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

constexpr uint32_t cWaitMs = 30000;
constexpr uint16_t cFileAdd = 1370;

// ---------------------------------------------------------------- rules without a window

TEST(HandoutRules, TheFirstChosenFileDecidesWhetherAnythingIsShared) {
    const struct {
        const char16_t* File;
        THandoutFileCheck::TKind Kind;
        const char16_t* Message;
    } cases[] = {
        {u"/home/ada/agenda.pdf", THandoutFileCheck::hfcShare, u""},
        {u"/home/ada/README", THandoutFileCheck::hfcNoExtension,
         u"This file name format is invalid. Please enter the extension."},
        {u"agenda.pdf", THandoutFileCheck::hfcPortableDevice, u"Files stored on portable devices are not supported."},
        {u"/home/ada/Tool.app", THandoutFileCheck::hfcExtensionNotSupported,
         u"[.app] This file extensions is not supported."},
        {u"/home/ada/Filter.plugin", THandoutFileCheck::hfcExtensionNotSupported,
         u"[.plugin] This file extensions is not supported."},
        // The comparison is exact.
        {u"/home/ada/Tool.APP", THandoutFileCheck::hfcShare, u""},
    };
    for (const auto& c : cases) {
        const THandoutFileCheck check = CheckHandoutFile(c.File);
        EXPECT_EQ(check.Kind, c.Kind) << UTF8Encode(c.File);
        EXPECT_EQ(check.Message, String(c.Message)) << UTF8Encode(c.File);
    }
}

TEST(HandoutRules, NamesFromOtherComputersBecomePlainFileNames) {
    const std::pair<String, String> cases[] = {
        {u"agenda.pdf", u"agenda.pdf"},
        {u"../../x", u"x"},
        {u"..\\..\\x.txt", u"x.txt"},
        {u"C:x.txt", u"x.txt"},
        {u"C:\\Users\\bob\\plan.doc", u"plan.doc"},
        {u"/etc/passwd", u"passwd"},
        {u"..", u""},
        {u".", u""},
        {u"dir/", u""},
        {String(u"a\0b.txt", 7), u"ab.txt"},
        {u"ab:c?.txt", u"ab_c_.txt"},
        {u"Grüße 日本.txt", u"Grüße 日本.txt"},
    };
    for (const auto& [name, plain] : cases)
        EXPECT_EQ(HandoutSaveName(name), plain) << UTF8Encode(name);
}

// ---------------------------------------------------------------- in a meeting

void Write(const std::string& lPath, const std::string& lText) {
    std::ofstream(lPath, std::ios::binary) << lText;
}

std::string Read(const std::string& lPath) {
    return vxtest::ReadFileBytes(lPath);
}

void Click(TControl& lControl, TMouseButton lButton = mbLeft) {
    TCommonCustomForm* form = FormOfObject(&lControl);
    ASSERT_NE(form, nullptr);
    const TPointF p = form->ScreenToClient(lControl.LocalToScreen({lControl.GetWidth() / 2, lControl.GetHeight() / 2}));
    form->MouseMove({}, p.X, p.Y);
    form->MouseDown(lButton, {lButton == mbLeft ? ssLeft : ssRight}, p.X, p.Y);
    form->MouseUp(lButton, {}, p.X, p.Y);
}

// Runs an action from the main loop once it reports done (tried every few milliseconds, a bounded number of
// times): it acts once the dialog it waits for is up, also inside that dialog's modal loop.
class TWhen {
  public:
    explicit TWhen(std::function<bool()> lAction) : FAction(std::move(lAction)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            if (++FTries > 6000) {
                FTimer.SetEnabled(false);
                ADD_FAILURE() << "a dialog never came up";
                return;
            }
            FTimer.SetEnabled(false);
            if (!FAction())
                FTimer.SetEnabled(true);
            else
                FDone = true;
        };
    }
    bool Done() const { return FDone; }

  private:
    std::function<bool()> FAction;
    TTimer FTimer;
    int FTries = 0;
    bool FDone = false;
};

// Each task dialog that comes up gets the next answer (a custom button's index); its instruction and text are
// kept. A dialog already answered holds its modal result until its loop hides it; the next dialog may be built
// where the freed one was, so its address tells nothing.
class TTaskAnswers {
  public:
    explicit TTaskAnswers(std::vector<int> lAnswers) : FAnswers(std::move(lAnswers)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            TvxTaskForm* f = vxtest::OpenTaskForm();
            if (!f || f->GetModalResult() != mrNone || FAt >= FAnswers.size()) return;
            TvxTaskContent& c = f->GetTaskPanel().GetContent();
            Asked.push_back(c.GetInstruction() + u"|" + c.GetText().GetTextStr());
            f->GetTaskPanel().GetCustomButtons()[FAnswers[FAt++]].GetControl()->Click();
        };
    }
    std::vector<String> Asked;

  private:
    std::vector<int> FAnswers;
    size_t FAt = 0;
    TTimer FTimer;
};

struct TEventLog {
    explicit TEventLog(int32_t lKey) : Key(lKey) {
        EventDispatcher()->RegisterEvent(Key, MakeMethod(this, &TEventLog::On));
    }
    ~TEventLog() { EventDispatcher()->UnRegisterEvent(Key, MakeMethod(this, &TEventLog::On)); }
    void On(TObject*, const String& lDN) { DNs.push_back(lDN); }
    int32_t Key;
    std::vector<String> DNs;
};

// Bob: a bare engine of the meeting that hands files out and hears what others hand out.
struct TBob {
    TBob() {
        Engine->SetDN(u"bob");
        Engine->SetCN(u"Bob");
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Engine->OnFileAdd = [this](TObject*, const String& lDN, const String& lName) {
            Files.emplace_back(lDN, lName);
        };
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false, Entered = false;
    std::vector<std::pair<String, String>> Files;
};

struct HandoutsPanel : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }

    void Join(bool lAdaHosts) {
        ASSERT_TRUE(Meeting.Serve([&](TvxMeetingState::TMeetingConfig& c) {
            c.Hosts = lAdaHosts ? std::vector<String>{u"ada", u"bob"} : std::vector<String>{u"bob"};
        }));
        const int plain = Meeting.Server.AddPort(TvxMeetingServer::pmPlain);
        ASSERT_GT(plain, 0);
        ASSERT_TRUE(Meeting.Open(cWaitMs, lAdaHosts, false));
        Main = Meeting.Main.get();
        Main->SetWindowState(wsNormal);
        Main->SetBounds(0, 0, 1200, 800);
        Main->Show();
        Panel = Main->GetFrameFiles();
        Bob.Engine->Connect(u"127.0.0.1", plain, false, false);
        ASSERT_TRUE(RunUntil([&] { return Bob.Connected; }, cWaitMs));
        Bob.Engine->Open(u"m1");
        ASSERT_TRUE(RunUntil([&] { return Bob.Entered; }, cWaitMs));
        ASSERT_TRUE(RunUntil([&] { return AttendeeLogic()->IsExistingOtherAttendees(); }, cWaitMs));
    }
    void TearDown() override {
        Bob.Engine.reset();
        EXPECT_TRUE(Meeting.Close(cWaitMs));
    }
    // Bob hands out a file of his own with that name and text; true once Ada's panel lists it.
    bool BobShares(const String& lDN, const std::string& lName, const std::string& lText) {
        const std::string path = BobsFiles.File(lName);
        Write(path, lText);
        Bob.Engine->ShareFile(lDN, UTF8Decode(path), false);
        return RunUntil([&] { return Panel->GetRow(lDN) != nullptr; }, cWaitMs);
    }
    void Keep(const std::string& lName) {
        std::filesystem::create_directories(VX_FMX_ARTEFACTS);
        EXPECT_TRUE(Main->MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact(lName + ".png"))));
    }
    // The menu's states while it is open after lOpen.
    std::pair<bool, bool> MenuStates(const std::function<void()>& lOpen) {
        std::pair<bool, bool> states{false, false};
        bool seen = false;
        TThread::ForceQueue(nullptr, [&] {
            if (IMenuView* v = ActiveMenuView()) {
                seen = Panel->PopupMenuActions->GetIsOpen();
                states = {Panel->MenuItemSave->GetEnabled(), Panel->MenuItemRemove->GetEnabled()};
                EndMenuLoops(v);
            }
        });
        lOpen();
        EXPECT_TRUE(seen) << "the menu opened";
        return states;
    }
    void OpenHandoutsPage() {
        Click(*Main->ButtonViewFiles);
        ASSERT_TRUE(RunUntil([&] { return Panel->ParentedVisible() && Panel->GetWidth() > 200; }, cWaitMs));
        Main->Realign();
    }

    vxtest::TMeetingWindow Meeting;
    TFormMain* Main = nullptr;
    TFrameFiles* Panel = nullptr;
    TBob Bob;
    vxtest::TempDir BobsFiles;
};

TEST_F(HandoutsPanel, BobsHandoutsAreListedOnceUnreadOffTheirPageAndSavedAsAdaAnswers) {
    Join(false);
    EXPECT_TRUE(Panel->RectangleNoFiles->GetVisible());
    EXPECT_FALSE(Panel->ButtonSaveAll->GetEnabled());
    EXPECT_FALSE(Panel->ButtonShareFiles->GetEnabled()) << "Ada is neither host nor presenter";

    // The side menu open on the attendees: a new handout is unread. Open means its animation ended (its button
    // takes clicks again): the end marks the handouts read if their page shows by then.
    Click(*Main->ButtonSideMenu);
    ASSERT_TRUE(RunUntil(
        [&] { return Main->ButtonSideMenu->GetHitTest() && Main->GetFrameAttendees()->GetWidth() > 200; }, cWaitMs));
    TEventLog unread(cEventFilesChanged), added(cEventFileAdded);
    ASSERT_TRUE(BobShares(u"f1", "agenda.txt", "Bob's agenda"));
    EXPECT_EQ(Panel->GetUnreadCount(), 1);
    EXPECT_EQ(unread.DNs, std::vector<String>{u""});
    EXPECT_EQ(added.DNs, std::vector<String>{u"agenda.txt"});
    EXPECT_EQ(Main->BadgeFiles->GetText(), u"1");
    // Listed once, also under the DN in other letters.
    EXPECT_FALSE(Panel->AddHandout(u"F1", u"agenda.txt"));
    EXPECT_EQ(Panel->ListBoxFiles->GetCount(), 1);
    EXPECT_FALSE(Panel->RectangleNoFiles->GetVisible());
    EXPECT_TRUE(Panel->ButtonSaveAll->GetEnabled());

    // The handouts page shows: nothing is unread, and what comes now is read at once.
    OpenHandoutsPage();
    EXPECT_EQ(Panel->GetUnreadCount(), 0);
    unread.DNs.clear();
    ASSERT_TRUE(BobShares(u"f2", "notes.txt", "Bob's notes"));
    ASSERT_TRUE(BobShares(u"f3", "plan.txt", "Bob's plan"));
    EXPECT_EQ(Panel->GetUnreadCount(), 0);
    EXPECT_TRUE(unread.DNs.empty());
    // A name that tries to leave the folder arrives as its plain name.
    Meeting.Send(cFileAdd, [](TvxExtensibleStringSetter& w) {
        w.SetUnicodeString(4110, u"f4");
        w.SetUnicodeString(4100, u"../../evil.txt");
    });
    ASSERT_TRUE(RunUntil([&] { return Panel->GetRow(u"f4") != nullptr; }, cWaitMs));
    EXPECT_EQ(Panel->GetRow(u"f4")->GetText(), u"evil.txt");
    String name;
    Panel->GetFilename(u"f2", name);
    EXPECT_EQ(name, u"notes.txt");
    const std::unique_ptr<TStringList> names = Panel->GetDstSharedFiles();
    EXPECT_EQ(names->GetTextStr(), u"agenda.txt\r\nevil.txt\r\nnotes.txt\r\nplan.txt\r\n");
    Main->Realign();
    Keep("handouts-panel-listed");

    // A non-host: Remove is disabled in the list's menu and in the row's.
    Panel->ListBoxFiles->SetItemIndex(0);
    EXPECT_EQ(MenuStates([&] { Click(*Panel->ListBoxFiles->GetListItem(0), mbRight); }), std::make_pair(true, false));
    EXPECT_EQ(MenuStates([&] { Click(*Panel->GetRow(u"f2")->ButtonMore); }), std::make_pair(true, false));

    // Save All into a folder that holds agenda.txt and notes.txt: Cancel keeps the first, Overwrite replaces
    // the second, plan.txt is new; evil.txt stays inside the folder.
    vxtest::TempDir target;
    Write(target.File("agenda.txt"), "old agenda");
    Write(target.File("notes.txt"), "old notes");
    String folderTitle;
    TWhen folder([&] { return AnswerFileDialog(UTF8Decode(target.Path()), &folderTitle); });
    TTaskAnswers answers({1, 0});
    Click(*Panel->ButtonSaveAll);
    ASSERT_TRUE(RunUntil([&] { return folder.Done() && answers.Asked.size() == 2; }, cWaitMs));
    ASSERT_TRUE(RunUntil(
        [&] {
            return Read(target.File("plan.txt")) == "Bob's plan" && Read(target.File("notes.txt")) == "Bob's notes";
        },
        cWaitMs));
    EXPECT_EQ(answers.Asked,
              (std::vector<String>{u"Overwrite file?|agenda.txt already exists.\r\nDo you want to overwrite it?\r\n",
                                   u"Overwrite file?|notes.txt already exists.\r\nDo you want to overwrite it?\r\n"}));
    EXPECT_EQ(folderTitle, u"Please choose a folder where the selected files will be saved...");
    EXPECT_EQ(Read(target.File("agenda.txt")), "old agenda");
    // The server has no bytes for the DN it never announced: nothing is written, inside or outside.
    EXPECT_FALSE(std::filesystem::exists(target.File("evil.txt")));
    EXPECT_FALSE(
        std::filesystem::exists(std::filesystem::path(target.Path()).parent_path().parent_path() / "evil.txt"));
}

TEST_F(HandoutsPanel, AHostHandsOutFromThePanelAndRemovesWhatSheHandedOut) {
    Join(true);
    OpenHandoutsPage();
    ASSERT_TRUE(RunUntil([&] { return Panel->ButtonShareFiles->GetEnabled(); }, cWaitMs));
    vxtest::TempDir mine;
    Write(mine.File("Tool.app"), "bundle");
    Write(mine.File("minutes.txt"), "Ada's minutes");

    // Share Handouts, From My Computer, and a file chosen in the dialog.
    const auto choose = [&] {
        Click(*Panel->ButtonShareFiles);
        ASSERT_TRUE(RunUntil(
            [&] { return Panel->GetFrameOpenFile() && Panel->GetFrameOpenFile()->ButtonMyComputer->ParentedVisible(); },
            cWaitMs));
        EXPECT_EQ(Panel->GetFrameOpenFile()->ButtonMyComputer->GetText(), u"From My Computer");
        Click(*Panel->GetFrameOpenFile()->ButtonMyComputer);
    };
    String refusal, title;
    TWhen pickApp([&] { return AnswerFileDialog(UTF8Decode(mine.File("Tool.app")), &title); });
    TWhen message([&] { return AnswerMessageBox(&refusal); });
    choose();
    ASSERT_TRUE(RunUntil([&] { return message.Done(); }, cWaitMs));
    EXPECT_EQ(title, u"Select Files");
    EXPECT_EQ(refusal, u"[.app] This file extensions is not supported.");
    EXPECT_FALSE(RunUntil([&] { return !Bob.Files.empty(); }, 300)) << "nothing handed out";

    TWhen pickText([&] { return AnswerFileDialog(UTF8Decode(mine.File("minutes.txt"))); });
    choose();
    ASSERT_TRUE(RunUntil([&] { return Bob.Files.size() == 1 && Panel->ListBoxFiles->GetCount() == 1; }, cWaitMs));
    EXPECT_EQ(Bob.Files[0].second, u"minutes.txt");
    const String dn = Bob.Files[0].first;
    ASSERT_NE(Panel->GetRow(dn), nullptr);
    Main->Realign();
    Keep("handouts-panel-host");

    // The host's menu offers Remove; Yes removes it for everyone.
    TTaskAnswers yes({0});
    bool removed = false;
    TThread::ForceQueue(nullptr, [&] {
        if (IMenuView* v = ActiveMenuView()) {
            EXPECT_TRUE(Panel->MenuItemRemove->GetEnabled());
            Click(*Panel->MenuItemRemove);
            removed = true;
            if ((v = ActiveMenuView())) EndMenuLoops(v);
        }
    });
    Click(*Panel->GetRow(dn)->ButtonMore);
    ASSERT_TRUE(removed);
    ASSERT_TRUE(RunUntil([&] { return Panel->ListBoxFiles->GetCount() == 0; }, cWaitMs));
    ASSERT_EQ(yes.Asked.size(), 1u);
    EXPECT_EQ(yes.Asked[0], u"Remove selected file.|Are you sure you want to remove the  selected file?\r\n");
    EXPECT_TRUE(Panel->RectangleNoFiles->GetVisible());
}

// Remote file access between the two: once Bob allows Ada, her window opens, his one root stands for his
// drives and is chosen and listed without a click; closing the window ends the access.
TEST_F(HandoutsPanel, AfterBobAllowsRemoteFileAccessAdasWindowListsTheRootOfHisComputer) {
    Join(true);
    String asked;
    Bob.Engine->OnRequestFileTransfer = [&](TObject*, const String& lUserDN) {
        asked = lUserDN;
        Bob.Engine->SetUserAllowFileTransfer(lUserDN);
    };
    Meeting.Engine().SetUserRequestFileTransfer(u"bob");
    const auto shown = [] {
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (auto* f = dynamic_cast<TFormRemoteFileAccess*>(Screen->GetForm(i)); f && f->GetVisible()) return f;
        return static_cast<TFormRemoteFileAccess*>(nullptr);
    };
    ASSERT_TRUE(
        RunUntil([&] { return shown() && shown()->GetPath() == u"/" && !shown()->RemoteNames().empty(); }, cWaitMs))
        << "window " << (shown() != nullptr);
    TFormRemoteFileAccess& window = *shown();
    EXPECT_EQ(asked, AttendeeLogic()->GetMyDN());
    ASSERT_EQ(window.ComboBoxDrive->GetCount(), 1) << "entries dated before 1980 are no drives";
    EXPECT_EQ(window.ComboBoxDrive->GetListItem(0)->GetText(), u"/");
    const std::vector<String> names = window.RemoteNames();
    EXPECT_NE(std::find(names.begin(), names.end(), u"tmp"), names.end()) << "the root's folders";
    EXPECT_NE(window.LabelStaticRemoteCaption->GetText().find(u"Remote (Bob)"), String::npos);
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    EXPECT_TRUE(window.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("remote-file-access-root.png"))));
    const String filesDN = window.GetFilesDN();
    window.Close();
    ASSERT_TRUE(RunUntil([&] { return shown() == nullptr; }, cWaitMs));
    EXPECT_EQ(ShareLogic()->GetRemoteFileAccesses()->GetFilesDN(u"bob"), u"") << "the access ended";
}

} // namespace
