// The engine's share events as the data module binds them (THXShareEvents): each raised by the engine reaches
// the share's window through the share logic and its presenters, and remote-file events reach the remote-file
// presenter's window.
#include "client/logic/HX.Logic.ShareEvents.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.RemoteFileAccesses.h"
#include "client/logic/HX.Share.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"
#include "platform/rtl/DateUtils.h"
#include "testing/TestSupport.h"

namespace {

using TLines = std::vector<String>;

// Members are built in the order of their declaration and destroyed in reverse. The share logic
// takes raw pointers to the engine and the two other logics, and Events takes pointers to the
// engine and the share logic, so none may move above something it points to.
class ShareEventsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine->SetDN(u"cn=self");
        // The views go in before Initialize, and Bind comes last, so no engine event can reach a
        // share logic that is not yet set up.
        Logic->SetViews({&Views.Main, &Views.Dialog, &Views.Notification, &Views.Attendees});
        Logic->Initialize(&Views.Shares, &Views.Factory);
        Events.Bind();
    }
    // The share logic goes first, while the engine, the views and the other logics it was given
    // still exist. Events keeps the pointer it got at construction, so a test must raise no engine
    // event after this.
    void TearDown() override { Logic.reset(); }

    vxtest::TempDir Home;
    // Reads Home's path in its initializer, so Home has to stay above it.
    vxtest::DataFolderScope Data{Home.Path()};
    TVirtualClockScope Clock;
    TFakeViews Views;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    std::unique_ptr<TAttendeeLogic> Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
    std::unique_ptr<TConferenceLogic> Conference = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
    std::unique_ptr<TShareLogic> Logic = std::make_unique<TShareLogic>(Engine.get(), Attendees.get(), Conference.get());
    THXShareEvents Events{Engine.get(), Logic.get()};
};

} // namespace

TEST_F(ShareEventsTest, EachShareEventReachesTheSharesWindow) {
    const String dn = u"desk";
    Engine->GetShares().Add(dn, u"Desktop:Ann", String(), String(), u"cn=ann", shDesktop, 1280, 720);
    TvxConference& e = *Engine;
    ASSERT_TRUE(e.OnShareAdd);
    e.OnShareAdd(&e, dn, false, csaNone);
    ASSERT_EQ(Logic->GetDNs(), TLines{dn});
    Engine->GetShares().SetControl(dn, true);
    bool abort = false;
    // All cases use the one window that the add event opened, so their order counts: delete comes
    // last because it releases that window.
    const struct {
        const char* Event;
        std::function<void()> Raise;
        TLines Lines;
    } cases[] = {
        {"snapshot", [&] { e.OnShareLiveSnapshot(&e, dn, 5); }, {u"Share#1.NotifySnapshotResult(5)"}},
        {"save", [&] { e.OnShareLiveSave(&e, dn, u"/tmp/s.png", 0); }, {u"Share#1.NotifySaveResult(/tmp/s.png, 0)"}},
        {"stop", [&] { e.OnShareLiveStopWithConfirmation(&e, dn); }, {u"Share#1.ShareLiveStopWithConfirmation()"}},
        {"paint", [&] { e.OnSharePaint(&e, dn); }, {u"Share#1.InvalidateShare()"}},
        {"clipboard", [&] { e.OnShareClipboard(&e, dn, u"copied"); }, {u"Share#1.SetClipboardText(copied)"}},
        {"progress",
         [&] { e.OnDocumentDownloadProgress(&e, dn, 40, abort); },
         {u"Share#1.ShowPage(1)", u"Share#1.DownloadProgress(40, Desktop:Ann)"}},
        {"welcome page", [&] { e.OnShareShow(&e, cWelcomePageDN); }, {u"Shares.ActivateWelcomePage()"}},
        {"show", [&] { e.OnShareShow(&e, dn); }, {u"Share#1.ActivateShare()"}},
        {"delete", [&] { e.OnShareDelete(&e, dn, false, csaNone, false); }, {u"Share#1.ReleaseShareView()"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Event);
        // Drops what the setup or the previous case left in the journal, so each comparison sees
        // the lines of one event.
        Views.Journal.TakeLines();
        ASSERT_TRUE(c.Raise);
        c.Raise();
        TLines lines;
        // Keeps lines that begin with Share, which covers both the single window (Share#1) and the
        // Shares view; calls to the other views are not compared.
        for (const String& l : Views.Journal.TakeLines())
            if (l.rfind(u"Share", 0) == 0) lines.push_back(l);
        EXPECT_EQ(lines, c.Lines);
    }
    EXPECT_TRUE(Logic->GetDNs().empty());
}

TEST_F(ShareEventsTest, RemoteFileEventsReachTheExchangesWindow) {
    TvxConference& e = *Engine;
    ASSERT_TRUE(Logic->GetRemoteFileAccesses()->Add(u"files1", u"cn=ann"));
    Views.Journal.TakeLines();
    // Year since 1980 from bit 25, month from bit 21, day from bit 16, hour from bit 11, minute
    // from bit 5, and half the seconds in the low five bits, so 10 means 20 seconds and an odd
    // second cannot be kept.
    const int32_t packed = (2026 - 1980) << 25 | 12 << 21 | 17 << 16 | 10 << 11 | 30 << 5 | 10; // 10:30:20
    bool abort = false;
    e.OnFileTransferBeginList(&e, u"files1", u"/home/ann/Desktop");
    e.OnFileTransferAddList(&e, u"files1", u"notes.txt", 1234, 0, packed);
    e.OnFileTransferEndList(&e, u"files1");
    // Sending and receiving end in the same window method, so the percentages 40 and 60 tell the
    // two lines apart.
    e.OnFileTransferSendProgress(&e, u"files1", u"/home/ann/Desktop", u"notes.txt", 40, abort);
    e.OnFileTransferReceiveProgress(&e, u"files1", u"/home/ann/Desktop", u"notes.txt", 60, abort);
    e.OnFileTransferEndProgress(&e, u"files1");
    e.OnFileTransferCopyable(&e, u"files1", true);
    e.OnFileTransferEndList(&e, u"unknown"); // another exchange's event finds no window
    // The packed time is 17 December 2026, 10:30:20 (the journal keeps one decimal of the day).
    EXPECT_EQ(
        Views.Journal.TakeLines(),
        (TLines{u"RemoteFileAccess[files1].BeginList(/home/ann/Desktop)",
                u"RemoteFileAccess[files1].AddList(notes.txt, 1234, 0, 46373.4)", u"RemoteFileAccess[files1].EndList()",
                u"RemoteFileAccess[files1].ConferenceFileUploadProgress(files1, /home/ann/Desktop, notes.txt, "
                u"40, false)",
                u"RemoteFileAccess[files1].ConferenceFileUploadProgress(files1, /home/ann/Desktop, notes.txt, "
                u"60, false)",
                u"RemoteFileAccess[files1].EndProgress(files1)", u"RemoteFileAccess[files1].NotifyCopyable(true)"}));
    // The journal's 46373.4 would hide a wrong minute or second, as 10:30:20 is about 0.4377 of a
    // day; this compares the whole value.
    EXPECT_DOUBLE_EQ(PackedFileDateToDateTime(packed).Value(), EncodeDateTime(2026, 12, 17, 10, 30, 20, 0).Value());
}
