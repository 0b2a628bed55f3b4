// The share logic's rules against an engine whose participant list holds the records the server would send,
// with recording views: file types and size limits, handed-out files, the content-storage answers, the
// media analysis, the shared-sound question, the remote-file window of a participant who leaves.
#include "client/logic/HX.Logic.Share.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.RemoteFileAccesses.h"
#include "client/logic/HX.Share.h"
#include "client/logic/HX.ShareMedia.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/testing/RecordingViews.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "conference/vxShares.h"
#include "testing/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using TLines = std::vector<String>;

const String cSelf = u"cn=self,o=example";
const String cPat = u"cn=pat,o=example";
const String cPhone = u"cn=phone,o=example";
// The low 16 privilege bits, all set; a test takes a privilege away by clearing its bit in this
// mask.
const TPrivileges cAll = TPrivileges::FromMask(0xFFFF);

TBytes SysInfo() {
    TvxSystemInformation info;
    info.OperatingSystem().OperatingSystemType = osWindows;
    return CompressBytes(info.SaveToXml(false));
}

// Writes a participant the way the engine reads one: numbered fields packed into a byte array and
// applied to the entry that Add made. Calling it again for the same DN changes that participant,
// which the remote control test uses to take a privilege from the own user. Only a participant of
// kind ukWeb gets system information, so one added as ukCall has none.
void AddPerson(TvxConference& lEngine, const String& lDN, const String& lCN, TUserLevel lLevel, TPrivileges lPrivileges,
               TUserKinds lKinds = TUserKinds{ukWeb}) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(1001, lCN);
    w.SetInteger(1003, lLevel);
    w.SetInteger(1005, int32_t(lPrivileges.Mask()));
    w.SetInteger(1007, int32_t(lKinds.Mask()));
    if (lKinds.Contains(ukWeb)) w.SetByteArray(1400, SysInfo());
    lEngine.GetUsers().Add(lDN);
    lEngine.GetUsers().Update(lDN, w.ToByteArray());
}

// There is no TearDown because the declaration order does its work: Logic is the last member and
// so is destroyed first, while the conference logic, the attendee logic, the engine and the views
// it was given still exist. A member added later that Logic depends on belongs above it.
class ShareLogicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine->SetDN(cSelf);
        Engine->SetCN(u"Self");
        // The participants are in the engine's list before the logic is initialized, and the own
        // DN is set before its record is added.
        AddPerson(*Engine, cSelf, u"Self", ulHost, cAll);
        AddPerson(*Engine, cPat, u"Pat", ulParticipant, cAll);
        AddPerson(*Engine, cPhone, u"Phone", ulParticipant, cAll, TUserKinds{ukCall});
        Logic->SetViews({&Views.Main, &Views.Dialog, &Views.Notification, &Views.Attendees});
        Logic->Initialize(&Views.Shares, &Views.Factory);
        // Forgets the calls that the setup itself caused, so a test can compare the whole journal
        // with what it expects.
        Views.Journal.Clear();
    }
    // Changes the setting in the engine's meeting data, which the logic consults when a file is
    // offered; tests therefore switch features between two calls on the same logic.
    void Feature(const char16_t* lName, bool lOn) {
        Engine->GetData().GetMeetingSettings().SetSettingValue(lName, lOn);
    }
    // A file of that many bytes that takes no room on the disk.
    String MakeFile(const std::string& lName, uint64_t lSize) {
        const std::string path = Dir.File(lName);
        // The temporary stream is closed at the end of this statement, so its byte is on file
        // before resize_file sets the length. With a size of 0 the resize cuts that byte off again
        // and leaves an empty file. A folder named in lName must already exist.
        std::ofstream(path, std::ios::binary).put('x');
        fs::resize_file(path, lSize);
        return UTF8Decode(path);
    }
    // The dialogs shown since the last call, as "title | text".
    TLines Dialogs() {
        // Empties the whole journal, not just the dialog lines, so calls to other views made
        // before this can no longer be checked afterwards.
        TLines out;
        for (const String& l : Views.Journal.TakeLines())
            if (l.rfind(u"Dialog.", 0) == 0) out.push_back(l);
        return out;
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    vxtest::TempDir Dir;
    TFakeViews Views;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    std::unique_ptr<TAttendeeLogic> Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
    std::unique_ptr<TConferenceLogic> Conference = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
    std::unique_ptr<TShareLogic> Logic = std::make_unique<TShareLogic>(Engine.get(), Attendees.get(), Conference.get());
};

// Stops just before the message text, so that a test can append the text it expects and compare
// the beginning of the line.
const String cRefused = u"Dialog.TaskMessageDlg(3, Unable to share the document., ";

} // namespace

// The limit is decimal and inclusive: 100000000 bytes pass and 100000001 are refused. Extensions
// match in either case, and PDF and PowerPoint files each depend on their own feature, so the same
// kind of file is accepted or refused as the two flags change.
TEST_F(ShareLogicTest, DocumentsAreCheckedForSizeAndTypeInThatOrder) {
    const struct {
        const char* Name;
        uint64_t Size;
        bool Document, Presentation;
        const char16_t* Refusal; // null: accepted
    } cases[] = {
        {"empty.pdf", 0, true, true, u"Unable to share an empty document."},
        {"limit.pdf", 100000000, true, false, nullptr},
        {"over.pdf", 100000001, true, true, u"Share Document/PowerPoint\u00AE size is limited to 100 MB."},
        {"CAPS.PDF", 10, true, false, nullptr},
        {"caps2.PDF", 10, false, true, u"Unable to share this document type."},
        {"deck.PPTX", 10, false, true, nullptr},
        {"deck2.pptx", 10, true, false, u"Unable to share this document type."},
        {"tool.exe", 10, true, true, u"Unable to share this document type."},
        {"nothing.pdf", uint64_t(-1), true, true, u"Unable to share an empty document."}, // missing
    };
    for (const auto& c : cases) {
        // Both features are set for every case, because the values of the case before would
        // otherwise still apply.
        Feature(u"FeatureShareDocument", c.Document);
        Feature(u"FeatureSharePowerPoint", c.Presentation);
        // A size of uint64_t(-1) marks a file that is not created at all; the logic reports it
        // with the text for an empty document.
        const String file = c.Size == uint64_t(-1) ? UTF8Decode(Dir.File(c.Name)) : MakeFile(c.Name, c.Size);
        EXPECT_EQ(Logic->DocumentFileSupported(file), c.Refusal == nullptr) << c.Name;
        const TLines shown = Dialogs();
        if (c.Refusal) {
            ASSERT_EQ(shown.size(), 1u) << c.Name;
            // The comma after the refusal text makes sure the message ends there and is not merely
            // the start of a longer one.
            EXPECT_EQ(shown[0].rfind(cRefused + c.Refusal + u",", 0), 0u) << UTF8Encode(shown[0]);
        } else {
            EXPECT_TRUE(shown.empty()) << c.Name;
        }
    }
}

TEST_F(ShareLogicTest, MediaExtensionsNeverReachTheDocumentCheck) {
    std::vector<String> media;
    TShareLogicHooks& hooks = Logic->Hooks();
    // Takes the place of the real opening of the file and records the second argument, the share's
    // name, which is the file name with its case kept, a colon and the own CN.
    hooks.ShareMediaFile = [&](const String&, const String& lCN, const String&) { media.push_back(lCN); };
    // With both document features off, a media file that went to the document check by mistake
    // would be refused with a dialog, and the count of journal lines below would show it.
    Feature(u"FeatureShareDocument", false);
    Feature(u"FeatureSharePowerPoint", false);
    Feature(u"FeatureShareMedia", true);
    const char* const cMediaNames[] = {"a.wav", "b.MP3",  "c.mp4", "d.wma", "e.ac3", "f.ogg", "g.m4a", "h.AVI",
                                       "i.mpg", "j.mpeg", "k.mov", "l.flv", "m.wmv", "n.m2v", "o.M4V"};
    for (const char* name : cMediaNames)
        Logic->ShareFiles(MakeFile(name, 0)); // even empty: the media engine tells what it cannot open
    ASSERT_EQ(media.size(), std::size(cMediaNames));
    EXPECT_EQ(media[1], u"b.MP3:Self");
    // The count of opening notices and the total number of lines are both compared with the number
    // of files. Together they prove that each line is such a notice and that nothing else was
    // shown.
    const TLines opened = Views.Journal.TakeLines();
    EXPECT_EQ(
        std::count(opened.begin(), opened.end(), u"Notification.ShowMessage(16, Opening media file..., true, true, 0)"),
        int(std::size(cMediaNames)));
    EXPECT_EQ(opened.size(), std::size(cMediaNames)) << "no dialog";
    // Anything else is a document; without the document features it is refused as a type.
    for (const char* name : {"p.mkv", "q.docx", "r.mp4.txt"})
        Logic->ShareFiles(MakeFile(name, 5));
    EXPECT_EQ(media.size(), std::size(cMediaNames));
    // The last extension decides, so r.mp4.txt is treated as a text document and not as media.
    const TLines refused = Dialogs();
    ASSERT_EQ(refused.size(), 3u);
    for (const String& l : refused)
        EXPECT_EQ(l.rfind(cRefused + u"Unable to share this document type.,", 0), 0u) << UTF8Encode(l);
    // Without the meeting's media feature a media file is refused the same way, and nothing opens.
    Feature(u"FeatureShareMedia", false);
    Logic->ShareFiles(MakeFile("s.mp3", 5));
    EXPECT_EQ(media.size(), std::size(cMediaNames));
    ASSERT_EQ(Dialogs().size(), 1u);
}

TEST_F(ShareLogicTest, TheMediaNoticeStaysUntilTheEngineAsksForTheSetUp) {
    Feature(u"FeatureShareMedia", true);
    Logic->Hooks().ShareMediaFile = [](const String&, const String&, const String&) {};
    Logic->ShareMediaFile(MakeFile("talk.mp4", 5));
    EXPECT_EQ(Views.Journal.TakeLines(), (TLines{u"Notification.ShowMessage(" + IntToStr(cMessageMediaOpening) +
                                                 u", Opening media file..., true, true, 0)"}));
    TConferenceMediaTranscodeParams params;
    bool abort = false;
    // Calling the handler directly plays the engine's part. With the first flag false the
    // audio-only bitrate is chosen; the test further down passes true for both flags and a picture
    // size, and gets 48000.
    Logic->ConferenceShareMediaSetup(nullptr, nullptr, {false, true, 0, 0}, params, abort);
    EXPECT_EQ(Views.Journal.TakeLines(), (TLines{u"Notification.HideMessage()"}));
    EXPECT_EQ(params.AudioBitrate, TShareLogic::cAudioOnlyBitrate);
    EXPECT_FALSE(abort);
}

// Two things drive the down-scaling, the measured speed factor and the picture size, and the
// stronger one wins: at a factor of 2.5 a 320x240 picture stays as it is, 1024x768 is halved and
// 1920x1080 is quartered. Resolution is reduced before the frame rate. At 0.3 quarter resolution
// lifts the factor to 2.4 and the rate is kept; at 0.2 it only reaches 1.6, so the rate is halved
// too.
TEST(MediaProfiling, SpeedFactorsAndPictureSizesChooseTheDownScaling) {
    const struct {
        double R;
        int32_t W, H;
        TvxVideoResolutionTransform Resolution;
        TvxVideoFrameRateTransform Rate;
        TMediaProfilingVerdict Verdict;
    } cases[] = {
        {2.5, 320, 240, vrtOriginal, vftOriginal, TMediaProfilingVerdict::Share},
        {1, 320, 240, vrtHalfResolution, vftOriginal, TMediaProfilingVerdict::Share},
        {0.5, 320, 240, vrtQuarterResolution, vftOriginal, TMediaProfilingVerdict::Share},
        {0.125, 320, 240, vrtQuarterResolution, vftQuarterRate, TMediaProfilingVerdict::Share},
        {0.0625, 320, 240, vrtQuarterResolution, vftQuarterRate, TMediaProfilingVerdict::TooComplex},
        {0.3, 320, 240, vrtQuarterResolution, vftOriginal, TMediaProfilingVerdict::Share}, // R becomes 2.4
        {0.2, 320, 240, vrtQuarterResolution, vftHalfRate, TMediaProfilingVerdict::Share}, // 1.6, then 2.4
        {2.5, 1920, 1080, vrtQuarterResolution, vftOriginal, TMediaProfilingVerdict::Share},
        {1, 1920, 1080, vrtQuarterResolution, vftOriginal, TMediaProfilingVerdict::Share},
        {2.5, 1024, 768, vrtHalfResolution, vftOriginal, TMediaProfilingVerdict::Share},
        {0, 320, 240, vrtOriginal, vftOriginal, TMediaProfilingVerdict::Share},
        {1e-13, 321, 240, vrtOriginal, vftOriginal, TMediaProfilingVerdict::AskUnanalyzed},
        {0, 1920, 1080, vrtQuarterResolution, vftOriginal, TMediaProfilingVerdict::AskUnanalyzed},
    };
    // The transforms are compared for the refused and the asked cases as well. A factor of 0.0625
    // ends as TooComplex with both reductions at a quarter, and a factor of 0 for 1920x1080 still
    // gets quarter resolution. A factor of 0 needs no question at 320x240, but one more pixel of
    // width brings it, and 1e-13 counts as 0 there.
    for (const auto& c : cases) {
        TConferenceMediaTranscodeParams p;
        EXPECT_EQ(ApplyMediaProfiling(c.R, c.W, c.H, p), c.Verdict) << c.R << " " << c.W;
        EXPECT_EQ(p.VideoResolutionTransform, c.Resolution) << c.R << " " << c.W;
        EXPECT_EQ(p.VideoFrameRateTransform, c.Rate) << c.R << " " << c.W;
    }
}

// The picture is 640x480, large enough that a factor of 0 leads to the question, where answer 6
// continues and 7 aborts. The refusal at 0.0625 is only a notice, so its answer does not change
// the abort. At 4 no dialog may appear.
TEST_F(ShareLogicTest, AnUnanalyzedOrTooComplexMediaFileIsAskedAboutOrRefused) {
    const struct {
        double R;
        int32_t Answer; // of the dialog, when one comes
        bool Abort;
        const char16_t* Title;
    } cases[] = {
        {0, 6, false, u"Media File cannot be analyzed"},
        {0, 7, true, u"Media File cannot be analyzed"},
        {0.0625, 1, true, u"Cannot share Media File"},
        {4, 0, false, nullptr},
    };
    for (const auto& c : cases) {
        // The profiling window is a recording view, so the speed factor the logic gets from it is
        // whatever is queued here.
        Views.Journal.Answer(u"Main.ShowMediaProfiling", c.R);
        // An answer is queued only when a dialog is due, so none is left waiting for the next
        // case.
        if (c.Title) Views.Journal.Answer(u"Dialog.TaskMessageDlg", c.Answer);
        TConferenceMediaTranscodeParams params;
        bool abort = false;
        Logic->ConferenceShareMediaSetup(nullptr, nullptr, {true, true, 640, 480}, params, abort);
        EXPECT_EQ(abort, c.Abort) << c.R;
        // The bitrate is filled in whether or not the set-up is aborted.
        EXPECT_EQ(params.AudioBitrate, 48000);
        const TLines shown = Dialogs();
        ASSERT_EQ(shown.size(), c.Title ? 1u : 0u) << c.R;
        if (c.Title) EXPECT_NE(shown[0].find(c.Title), String::npos) << UTF8Encode(shown[0]);
    }
}

// Six files go in, three are refused with one dialog each and three are uploaded. The limit is
// inclusive and decimal: 15000000 bytes pass, 15000001 do not. Agenda.doc counts as a duplicate of
// AGENDA.DOC, so names are compared without regard to case.
TEST_F(ShareLogicTest, HandoutsAreLimitedPerFileAndDuplicatesNoticedOnce) {
    TvxConference& e = *Engine;
    // Keyed by file DN because two of the uploaded files have the same name. Progress may be
    // reported more than once for a file, and then it only writes the same entry again.
    std::map<String, String> uploads; // file DN -> name
    int ended = 0;
    e.OnFileUploadProgress = [&](TObject*, const String& lDN, const String& lName, int32_t, bool&) {
        uploads[lDN] = ExtractFileName(lName);
    };
    // Counts finished uploads; the wait below ends when it reaches three, so these handlers have
    // to be in place before ShareFilesHandouts is called.
    e.OnFileEndProgress = [&](TObject*, const String&) { ++ended; };
    // MakeFile does not create folders, and the second notes.txt needs one of its own to exist
    // beside the first.
    fs::create_directories(Dir.File("other"));
    const std::vector<String> files = {
        MakeFile("empty.txt", 0), MakeFile("limit.bin", 15000000), MakeFile("over.bin", 15000001),
        MakeFile("notes.txt", 3), MakeFile("other/notes.txt", 4),  MakeFile("Agenda.doc", 5),
    };
    // The second argument holds the names already in the meeting; only these make a file a
    // duplicate, not other files of the same selection.
    Logic->ShareFilesHandouts(files, {u"AGENDA.DOC", u"plan.pdf"});
    const TLines shown = Dialogs();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NE(shown[0].find(u"Empty file, The file \"" + files[0] + u"\" is empty and will not be shared."),
              String::npos);
    EXPECT_NE(shown[1].find(u"Share Handouts size is limited to 15 MB., " + files[2]), String::npos);
    EXPECT_NE(shown[2].find(u"Duplicate files"), String::npos);
    // Two files of one name in one selection both go; the one already in the meeting does not.
    ASSERT_TRUE(RunUntil([&] { return ended == 3; }, 60000));
    TLines names;
    for (const auto& [dn, name] : uploads)
        names.push_back(name);
    // The map is ordered by DN, which says nothing about the order of the names, so they are
    // sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (TLines{u"limit.bin", u"notes.txt", u"notes.txt"}));
}

// For a stored file with no action chosen, the owner is asked in modes 1 and 2, where 6 deletes
// the file and 7 only removes the association; in mode 0, or for someone who is not the owner, the
// association goes without a question. A file not yet stored but waiting for
// csaWillStoreAndAssociate ends as csaNone for the owner and as csaWillStore for others. A pending
// delete or unassociate of such a file is passed through unchanged.
TEST_F(ShareLogicTest, StorageActionsWhenAShareStops) {
    const struct {
        bool Stored;
        TCSAction Action;
        bool Owner;
        int32_t Mode;
        int32_t Answer; // 0: no question expected
        TCSAction Result;
    } cases[] = {
        {true, csaNone, true, 0, 0, csaWillUnassociate},
        {true, csaNone, true, 1, 6, csaWillDelete},
        {true, csaNone, true, 2, 7, csaWillUnassociate},
        {true, csaNone, false, 2, 0, csaWillUnassociate},
        {true, csaWillStore, true, 3, 0, csaNone},
        {false, csaNone, true, 2, 0, csaNone},
        {false, csaWillStoreAndAssociate, true, 0, 0, csaNone},
        {false, csaWillStoreAndAssociate, false, 1, 0, csaWillStore},
        {false, csaWillDelete, false, 2, 0, csaWillDelete},
        {false, csaWillUnassociate, true, 3, 0, csaWillUnassociate},
    };
    // The question names the product in both its title and its text, so the hook must be set
    // before the first case that asks.
    Logic->Hooks().ProductName = [] { return String(u"Quorvane"); };
    for (const auto& c : cases) {
        GetHXSettings()->GetShareStoreMode().SetValue(c.Mode);
        if (c.Answer) Views.Journal.Answer(u"Dialog.TaskMessageDlg", c.Answer);
        EXPECT_EQ(Logic->ConfirmCSAction(c.Stored, c.Action, c.Owner), c.Result)
            << c.Stored << " " << int(c.Action) << " " << c.Owner << " " << c.Mode;
        const TLines shown = Dialogs();
        // Checks the silence as well: a case with answer 0 fails if a question appears.
        ASSERT_EQ(shown.size(), c.Answer ? 1u : 0u);
        if (c.Answer)
            EXPECT_EQ(shown[0], u"Dialog.TaskMessageDlg(1, Do you want to remove this file from Quorvane cloud?, "
                                u"Selecting YES will remove the file from Quorvane cloud., [], [1,3], 4, nil, 2)");
    }
}

// Answer 100 allows the sound, while 101 and 2 refuse it. The check box is stored in each case,
// even together with a refusal, as the second case shows.
TEST_F(ShareLogicTest, TheSharedSoundQuestionKeepsItsCheckBoxWhateverTheAnswer) {
    const struct {
        int32_t Answer;
        bool Checked, Allowed;
    } cases[] = {{100, false, true}, {101, true, false}, {2, false, false}};
    for (const auto& c : cases) {
        // Reset for each case, because the second one stores true and the third would then not ask
        // at all.
        GetHXSettings()->GetShareLiveAudioVerification().SetValue(false);
        Views.Journal.Answer(u"Dialog.TaskMessageDlgWithVerification", c.Answer, {c.Checked});
        // Starts as true, so that a refusal is seen as a change made by the handler.
        bool allow = true;
        Logic->ConferenceShareLiveEnableAudio(nullptr, u"s1", true, allow);
        EXPECT_EQ(allow, c.Allowed) << c.Answer;
        EXPECT_EQ(GetHXSettings()->GetShareLiveAudioVerification().GetValue(), c.Checked) << c.Answer;
    }
    // Once told not to ask, or when sound is turned off, the engine's answer stands.
    GetHXSettings()->GetShareLiveAudioVerification().SetValue(true);
    Views.Journal.Clear();
    bool allow = true;
    Logic->ConferenceShareLiveEnableAudio(nullptr, u"s1", true, allow);
    Logic->ConferenceShareLiveEnableAudio(nullptr, u"s1", false, allow);
    EXPECT_TRUE(allow);
    EXPECT_EQ(Views.Journal.Count(u"Dialog.TaskMessageDlgWithVerification"), 0);
}

// The list form counts entries, not different people, so the same participant given twice is
// refused just like an empty list. The own user and a participant who joined by phone are refused
// as well.
TEST_F(ShareLogicTest, RemoteControlAndFileAccessNeedExactlyOneOtherComputerUser) {
    EXPECT_TRUE(Logic->IsRemoteControlEnable(cPat));
    EXPECT_FALSE(Logic->IsRemoteControlEnable(cSelf));
    EXPECT_FALSE(Logic->IsRemoteControlEnable(cPhone));
    EXPECT_FALSE(Logic->IsRemoteControlEnable(std::vector<String>{cPat, cPat}));
    EXPECT_TRUE(Logic->IsRemoteControlEnable(std::vector<String>{cPat}));
    EXPECT_TRUE(Logic->IsRemoteFileAccessEnable(std::vector<String>{cPat}));
    EXPECT_FALSE(Logic->IsRemoteFileAccessEnable(std::vector<String>{}));
    // Adds the own user again with the prRemotePC bit cleared. Remote control is then refused
    // while file access still works, so the two do not hang on the same privilege.
    AddPerson(*Engine, cSelf, u"Self", ulHost, TPrivileges::FromMask(cAll.Mask() & ~(1u << prRemotePC)));
    EXPECT_FALSE(Logic->IsRemoteControlEnable(cPat));
    EXPECT_TRUE(Logic->IsRemoteFileAccessEnable(cPat));
}

// The presenter learns from the window whom an exchange belongs to, so the recording view has to
// answer GetUserDN before any lookup by participant can succeed. The leaving is then raised as the
// engine would raise it, and the notice has to come before the window closes.
TEST_F(ShareLogicTest, AParticipantWhoLeavesClosesTheRemoteFileWindowOpenWithHim) {
    TRemoteFileAccesses& r = *Logic->GetRemoteFileAccesses();
    EXPECT_TRUE(r.Add(u"f1", cPat));
    Views.Journal.AnswerAlways(u"RemoteFileAccess.GetUserDN", cPat);
    // A second Add with the same DN returns false because no new window was made.
    EXPECT_FALSE(r.Add(u"f1", cPat)) << "an open window is shown again";
    EXPECT_EQ(r.GetFilesDN(cPhone), u"");
    EXPECT_EQ(r.GetFilesDN(cPat), u"f1");
    Views.Journal.Clear();
    // Given again because the journal was just cleared; without an answer the window could not be
    // matched to the participant who leaves.
    Views.Journal.AnswerAlways(u"RemoteFileAccess.GetUserDN", cPat);
    Views.Journal.Answer(u"Dialog.TaskMessageDlg", 1);
    Logic->ConferenceUserDelete(nullptr, cPat);
    const TLines lines = Views.Journal.TakeLines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        u"Dialog.TaskMessageDlg(2, Remote File Access, Pat has left. Your Remote File Access request "
                        u"was denied., [], [0], 4, nil, 2)"),
              lines.end());
    // Closing must be the last call, after the notice that names the participant.
    EXPECT_EQ(lines.back(), u"RemoteFileAccess[f1].Close()");
    // Removes the exchange from the presenter's list, after which a lookup by the same participant
    // finds nothing, even though the view would still answer with his DN.
    Logic->DeleteRemoteFiles(u"f1");
    EXPECT_EQ(r.GetFilesDN(cPat), u"");
}

// The colon, the slash and the question mark each become an underscore, the last one included, and
// the extension is added after that.
TEST_F(ShareLogicTest, TheDefaultFileNameIsAPdfOfTheShareName) {
    Engine->GetShares().Add(u"wb", u"Whiteboard:Ann/Bob?", String(), String(), cSelf, shWhiteboard, 800, 600);
    EXPECT_EQ(Logic->GetDefaultFilename(u"wb"), u"Whiteboard_Ann_Bob_.pdf");
}

// Emptiness is judged from the alpha byte of a sample of pixels, not of all of them. A null bitmap
// and a newly made one both count as empty.
TEST(LiveShareCursor, OnlyAVisibleSampledPixelCounts) {
    EXPECT_TRUE(TShareLogic::IsLiveShareCursorEmpty(nullptr));
    TvxBitmap one(1, 1);
    EXPECT_TRUE(TShareLogic::IsLiveShareCursorEmpty(&one));
    TBitmapData d;
    ASSERT_TRUE(one.Map(TMapAccess::Write, d));
    // Four bytes make a pixel, and the byte at offset 3 is its alpha, so this makes the only pixel
    // opaque. The bitmap is unmapped before it is examined.
    d.Data[3] = 255;
    one.Unmap(d);
    EXPECT_FALSE(TShareLogic::IsLiveShareCursorEmpty(&one));
    // A pixel off every diagonal and quarter line is not looked at.
    TvxBitmap big(32, 32);
    ASSERT_TRUE(big.Map(TMapAccess::Write, d));
    // Row 5, column 3 of a 32x32 picture: the row offset uses Pitch, as a row may be longer than
    // its pixels. The point lies on neither diagonal, since 3 is not 5 and 3 + 5 is not 31, nor on
    // a line at 8, 16 or 24.
    d.Data[ptrdiff_t(5) * d.Pitch + 3 * 4 + 3] = 255;
    big.Unmap(d);
    EXPECT_TRUE(TShareLogic::IsLiveShareCursorEmpty(&big));
    ASSERT_TRUE(big.Map(TMapAccess::Write, d));
    // Column 8 is a quarter of the width of 32, so this pixel is sampled. The address is worked
    // out again because Map has filled d anew.
    d.Data[ptrdiff_t(5) * d.Pitch + 8 * 4 + 3] = 255; // on the first quarter line
    big.Unmap(d);
    EXPECT_FALSE(TShareLogic::IsLiveShareCursorEmpty(&big));
}
