// Documents, files, the layout, the local recorder and the room-system invitation: injected events and
// the view calls they make, the file progress windows per file, the first layout skipped once, and the
// recorder's report from its own thread.
#include "client/logic/HX.Logic.ContentEvents.h"

#include <gtest/gtest.h>

#include <thread>

#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxBitmap.h"
#include "common/vxCommonSystem.h"
#include "conference/vxConference.h"
#include "conference/vxEngineTestFixture.h"
#include "testing/TestSupport.h"

namespace {

// The braces fill TContentEventViews by position, so their order has to follow its members: Main,
// Error, Files, Factory, Layout, Printer. The struct only borrows the addresses, so v must outlive
// every handler object given the result.
TContentEventViews ContentViewsOf(TFakeViews& v) {
    return {&v.Main, &v.Error, &v.Files, &v.Factory, &v.Layout, &v.Printer};
}

// Bind is not called here, so the tests call the handlers directly and the engine raises nothing
// into them by itself. The members are destroyed in reverse order: Events goes first, while the
// engine and the views it points to still exist.
class ContentEventsTest : public ::testing::Test {
  protected:
    void SetUp() override { Events.Initialize(ContentViewsOf(Views)); }

    TVirtualClockScope Clock;
    TFakeViews Views;
    TvxConference Engine;
    THXContentEvents Events{&Engine};
};

} // namespace

// The rows share one handler object, one journal and the captured locals, so they depend on their
// order: the status window made by the second row is the one updated, closed and shown again
// later. An empty list of lines means that the handler must not call a view at all.
TEST_F(ContentEventsTest, InjectedEventsReachTheViews) {
    std::vector<String> received;
    bool startupAction = false;
    Events.Hooks().HasStartupAction = [&] { return startupAction; };
    Events.Hooks().ReceiveLayoutData = [&](const TBytes& d) { received.push_back(IntToStr(int(d.size()))); };
    // The hook captures this pointer by reference and so answers null until a row below assigns
    // it, which covers the closed and the open window with one hook.
    TFakeViewInviteMeetingRoom* invite = nullptr;
    Events.Hooks().InviteMeetingRoomView = [&]() -> IViewInviteMeetingRoom* { return invite; };
    bool abort = false;
    const struct {
        std::function<void()> Inject;
        std::vector<String> Lines;
    } cases[] = {
        // No status window before a conversion began.
        {[&] { Events.ConferenceDocumentConvertStep(nullptr, dsConvert); }, {}},
        {[&] { Events.ConferenceDocumentConvertBegin(nullptr); },
         {u"Factory.CreateShareDocumentStatusView()", u"ShareDocumentStatus.ShowStatus()"}},
        {[&] { Events.ConferenceDocumentConvertStep(nullptr, dsOptimize); }, {u"ShareDocumentStatus.UpdateStatus(1)"}},
        {[&] { Events.ConferenceDocumentConvertEnd(nullptr, true); }, {u"ShareDocumentStatus.CloseStatus()"}},
        // The next document reuses the window.
        {[&] { Events.ConferenceDocumentConvertBegin(nullptr); }, {u"ShareDocumentStatus.ShowStatus()"}},
        {[&] { Events.ConferenceDocumentConvertMessage(nullptr, u"Not a document."); },
         {u"Error.ShowMessage(11, Not a document., false, true, 10000)"}},
        {[&] { Events.ConferenceFileAdd(nullptr, u"file-1", u"notes.txt"); }, {u"Files.Add(file-1, notes.txt)"}},
        {[&] { Events.ConferenceFileDelete(nullptr, u"file-1"); }, {u"Files.Delete(file-1)"}},
        {[&] { Events.ConferenceUserFollowLayout(nullptr); }, {u"Layout.SetFollowMyLayoutChecked(true)"}},
        {[&] {
             // The flag stays set for the rows after this one. With a start-up action the same
             // event that ticked the box in the row before makes no view call.
             startupAction = true;
             Events.ConferenceUserFollowLayout(nullptr);
         },
         {}},
        {[&] { Events.ConferenceLSRecordingError(nullptr); }, {u"Main.NotifyLocalRecordingError()"}},
        {[&] { Events.ConferenceLSRecordingWarning(nullptr); }, {u"Main.NotifyLocalRecordingWarning()"}},
        // Without the invitation window the room systems' news go nowhere.
        {[&] { Events.ConferenceProxyStatus(nullptr, u"rs-1", 200, u"sip:room@example.org"); }, {}},
        {[&] {
             // The window stays assigned, so the dial-in row after this one finds it too.
             invite = &Views.Make<TFakeViewInviteMeetingRoom>(u"InviteMeetingRoom", u"InviteMeetingRoom");
             Events.ConferenceProxyStatus(nullptr, u"rs-1", 200, u"sip:room@example.org");
         },
         {u"InviteMeetingRoom.OnStatus(rs-1, 200, sip:room@example.org)"}},
        {[&] { Events.ConferenceRoomSystemDialInInfoUpdate(nullptr); },
         {u"InviteMeetingRoom.UpdateDialInInfrormation()"}},
        // A transfer for which the factory makes no window goes on unseen.
        {[&] {
             // The factory is told to make no window, so there is none to ask for its abort flag.
             // The check after the loop proves that abort then keeps the caller's false.
             Views.Journal.Answer(u"Factory.CreateFileProgressView", false);
             Events.ConferenceFileUploadProgress(nullptr, u"file-9", u"/tmp/a.bin", 0, abort);
         },
         {u"Factory.CreateFileProgressView()"}},
    };
    int row = 0;
    for (const auto& c : cases) {
        c.Inject();
        // Taking the lines also empties the journal, so each row is compared with its own calls
        // only. The row number tells a failure's place, as the lambdas have no printable name.
        EXPECT_EQ(Views.Journal.TakeLines(), c.Lines) << "row " << row;
        ++row;
    }
    EXPECT_FALSE(abort);
    // An empty layout does not get as far as the hook. Only the three bytes of the next call do,
    // which is why the result holds the single size 3.
    Events.ConferenceLayoutData(nullptr, TBytes());
    Events.ConferenceLayoutData(nullptr, TBytes{1, 2, 3});
    EXPECT_EQ(received, std::vector<String>{u"3"});
}

TEST_F(ContentEventsTest, OnlyASucceededCaptureOfALiveShareIsPrinted) {
    TvxBitmap picture;
    // Both conditions are tried apart: here a picture with the error 100, then the error 0 without
    // a picture. Neither may reach the printer.
    Events.ConferenceShareLiveRequestPrint(nullptr, u"share-1", &picture, 100);
    Events.ConferenceShareLiveRequestPrint(nullptr, u"share-1", nullptr, 0);
    EXPECT_TRUE(Views.Journal.TakeLines().empty());
    Events.ConferenceShareLiveRequestPrint(nullptr, u"share-1", &picture, 0);
    // The line is compared only up to the @ that stands for the picture, because what follows it
    // is not fixed.
    const std::vector<String> lines = Views.Journal.TakeLines();
    ASSERT_EQ(lines.size(), 1u);
    // A share the list does not hold has neither description nor name.
    EXPECT_EQ(lines[0].rfind(u"Printer.PrintBitmap(, @", 0), 0u);
}

TEST_F(ContentEventsTest, EachFileHasItsProgressWindowUntilItsEnd) {
    bool abort = false;
    // Sending: the window is made and named once, shown at 0 %, and its cancel stops the transfer.
    Events.ConferenceFileUploadProgress(nullptr, u"up", u"/home/ada/report.pdf", 0, abort);
    // Set only after the report of 0 %, so the cancel is first seen with the report of 40 %.
    Views.Journal.Answer(u"FileProgress#1.GetAbort", true);
    Events.ConferenceFileUploadProgress(nullptr, u"up", u"/home/ada/report.pdf", 40, abort);
    EXPECT_TRUE(abort);
    // The second report adds just SetProgress and GetAbort: the window was found by the file's DN,
    // so it is not made, named or shown again. The title takes the last part of the path,
    // /home/ada/report.pdf giving report.pdf.
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{
                  u"Factory.CreateFileProgressView()", u"FileProgress#1.Initialize(3, Sending..., report.pdf, true)",
                  u"FileProgress#1.SetProgress(0)", u"FileProgress#1.ShowProgress()", u"FileProgress#1.GetAbort()",
                  u"FileProgress#1.SetProgress(40)", u"FileProgress#1.GetAbort()"}));
    // Receiving without the files panel: the window is kept but shows nothing, and the transfer goes on.
    TContentEventViews noFiles = ContentViewsOf(Views);
    noFiles.Files = nullptr;
    Events.Initialize(noFiles);
    // The cancelled upload left the flag true. Without this reset the check below would not show
    // what the download did.
    abort = false;
    Events.ConferenceFileDownloadProgress(nullptr, u"down", 0, abort);
    EXPECT_FALSE(abort);
    // The window made here is the factory's second and is kept under the DN although nothing is
    // shown in it.
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{u"Factory.CreateFileProgressView()"});
    // With the panel every report names the file again.
    Events.Initialize(ContentViewsOf(Views));
    // The name comes back through the call's out parameter. Initialize replaced the views but not
    // the kept windows, so the next report uses window 2 without asking the factory, and it cuts
    // the path to slides.odp.
    Views.Journal.Answer(u"Files.GetFilename", {}, {String(u"/srv/share/slides.odp")});
    Events.ConferenceFileDownloadProgress(nullptr, u"down", 10, abort);
    EXPECT_EQ(
        Views.Journal.TakeLines(),
        (std::vector<String>{u"Files.GetFilename(down)", u"FileProgress#2.Initialize(3, Receiving, slides.odp, false)",
                             u"FileProgress#2.SetProgress(10)", u"FileProgress#2.GetAbort()"}));
    // The end closes the file's own window only, once.
    Events.ConferenceFileEndProgress(nullptr, u"up");
    Events.ConferenceFileEndProgress(nullptr, u"up");
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{u"FileProgress#1.CloseProgress()"});
    // The end event carries the DN but no direction, so the same handler has to close a sent
    // file's window, as above, and a received one's, as here.
    Events.ConferenceFileEndProgress(nullptr, u"down");
    EXPECT_EQ(Views.Journal.TakeLines(), std::vector<String>{u"FileProgress#2.CloseProgress()"});
    // A file sent again gets a new window.
    Events.ConferenceFileUploadProgress(nullptr, u"up", u"report.pdf", 0, abort);
    // Closing also dropped the entry for this DN. Had it stayed, the new transfer would have
    // reported into the closed window 1.
    EXPECT_TRUE(Views.Journal.Has(u"FileProgress#3.ShowProgress()"));
}

TEST_F(ContentEventsTest, TheFirstLayoutIsSkippedOnceWhenAsked) {
    std::vector<String> applied;
    Events.Hooks().ReceiveLayout = [&](TScreenLayout l, bool f) {
        // The layout is noted as its enum number, with the suffix when it is full screen.
        applied.push_back(IntToStr(int(l)) + (f ? u" full" : u""));
    };
    Events.ConferenceLayout(nullptr, loStyle2, false);
    Events.SetSkipInitialLayout(true);
    // This layout uses up the skip: it is not passed on, and the handler itself clears the flag.
    Events.ConferenceLayout(nullptr, loVideo, true);
    EXPECT_FALSE(Events.GetSkipInitialLayout());
    Events.ConferenceLayout(nullptr, loShare, true);
    // loStyle2 came before the flag was set and loShare after it was cleared. The loVideo between
    // them is missing.
    EXPECT_EQ(applied, (std::vector<String>{u"1", u"4 full"}));
}

// In the table test above the same reports, made on the main thread, reach the view at once. From
// another thread they have to wait for the main one.
TEST_F(ContentEventsTest, TheRecordersReportFromItsThreadReachesTheMainViewOnTheMainThread) {
    std::thread recorder([&] {
        Events.ConferenceLSRecordingWarning(nullptr);
        Events.ConferenceLSRecordingError(nullptr);
    });
    recorder.join();
    // Both reports are complete after the join, yet the view has heard nothing, since the main
    // thread has not processed its queue so far.
    EXPECT_TRUE(Views.Journal.GetCalls().empty());
    // GetCalls leaves the calls in the journal, so TakeLines can still check their order below.
    ASSERT_TRUE(RunUntil([&] { return Views.Journal.GetCalls().size() == 2; }, 20000));
    EXPECT_EQ(Views.Journal.TakeLines(),
              (std::vector<String>{u"Main.NotifyLocalRecordingWarning()", u"Main.NotifyLocalRecordingError()"}));
}

namespace {

// A client whose file events go through the controller's handlers on recording views.
struct TFilesPeer {
    explicit TFilesPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Events.Initialize(ContentViewsOf(Views));
        // Unlike in the fixture above, the engine's own events drive the handlers here.
        Events.Bind();
    }
    TFakeViews Views;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    // Built from Engine, so it must stay declared after it.
    THXContentEvents Events{Engine.get()};
    bool Connected = false, Entered = false;
};

class FilesEventsMeetingTest : public vxtest::MeetingFixture<TFilesPeer> {
  protected:
    FilesEventsMeetingTest() : MeetingFixture(u"meeting-9") {}
    vxtest::TempDir Dir;
};

} // namespace

TEST_F(FilesEventsMeetingTest, ASharedFileShowsItsProgressOnBothSidesAndACancelStopsIt) {
    TFilesPeer& ada = Join(u"cn=ada");
    TFilesPeer& bob = Join(u"cn=bob");
    const String path = Dir.UPath() + u"notes.bin";
    // 65537 bytes are one more than 64 KiB, so a copy cut at that size would fail the comparison
    // below.
    WriteFileBytes(path, TBytes(65537, 7));
    ada.Engine->ShareFile(u"file-1", path, true);
    ASSERT_TRUE(WaitFor([&] { return ada.Views.Journal.Has(u"FileProgress#1.CloseProgress()"); }));
    const std::vector<String> sent = ada.Views.Journal.LinesOf(u"FileProgress#1");
    // The opening lines are fixed, but how many reports follow depends on the transfer, so only a
    // minimum is asked. It also guards the indexing.
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[0], u"FileProgress#1.Initialize(3, Sending..., notes.bin, true)");
    EXPECT_EQ(sent[1], u"FileProgress#1.SetProgress(0)");
    EXPECT_EQ(sent[2], u"FileProgress#1.ShowProgress()");
    EXPECT_EQ(ada.Views.Journal.Count(u"FileProgress.Initialize"), 1);
    ASSERT_TRUE(WaitFor([&] { return bob.Views.Journal.Has(u"Files.Add(file-1, notes.bin)"); }));
    // Bob fetches it; the files panel names it.
    bob.Views.Journal.AnswerAlways(u"Files.GetFilename", {}, {String(u"/meeting/notes.bin")});
    bob.Engine->GetFile(u"file-1", Dir.UPath() + u"copy.bin");
    ASSERT_TRUE(WaitFor([&] { return bob.Views.Journal.Has(u"FileProgress#1.CloseProgress()"); }));
    EXPECT_TRUE(bob.Views.Journal.Has(u"FileProgress#1.Initialize(3, Receiving, notes.bin, false)"));
    EXPECT_EQ(ReadFileBytes(Dir.UPath() + u"copy.bin"), TBytes(65537, 7));
    // Ada cancels the next one in its window: the file never reaches Bob.
    ada.Views.Journal.AnswerAlways(u"FileProgress#2.GetAbort", true);
    // The cancel answer is already in place, so the first report can stop the transfer. The path
    // is the same as before; only the DN tells the two files apart at Bob's side.
    ada.Engine->ShareFile(u"file-2", path, true);
    ASSERT_TRUE(WaitFor([&] { return ada.Views.Journal.Has(u"FileProgress#2.CloseProgress()"); }));
    // Everything Ada sent before has reached Bob once her storage answer has.
    bool fenced = false;
    // Without this fence the last check could pass merely because the news of the file was still
    // on its way.
    bob.Engine->OnFileTransferCopyable = [&](TObject*, const String&, bool) { fenced = true; };
    ada.Engine->OutFileTransferStorageSpace(u"fence", u"cn=bob", Dir.UPath(), u"1");
    ASSERT_TRUE(WaitFor([&] { return fenced; }));
    EXPECT_FALSE(bob.Views.Journal.Has(u"Files.Add(file-2, notes.bin)"));
}
