// Two clients on the local meeting server, each an engine with its own share logic and recording views, the
// engine's share events bound as the data module binds them, and a layout manager bound to its presenters:
// Ada shares a whiteboard and a PDF, Bob's presenters follow her pages, and when she stops the shares his
// windows go; while Ada leads the layout, her share's zoom, scroll position and rotation reach Bob's window.
#include <gtest/gtest.h>

#include <memory>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.ShareEvents.h"
#include "client/logic/HX.Logic.ShareLayout.h"
#include "client/logic/HX.Share.h"
#include "client/logic/testing/RecordingViews.h"
#include "common/vxTestScopes.h"
#include "conference/vxDocumentTestPdf.h"
#include "conference/vxEngineTestFixture.h"

namespace {

constexpr uint32_t cWaitMs = 60000;

struct TSharePeer {
    explicit TSharePeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN == u"cn=ada" ? u"Ada" : u"Bob");
        Events.Bind();
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Logic->SetViews({&Views.Main, &Views.Dialog, &Views.Notification, &Views.Attendees});
        Logic->Initialize(&Views.Shares, &Views.Factory);
        Engine->OnConferenceLayoutData = [this](TObject*, const TBytes& lData) { Layout->Receive(lData); };
        Layout->SetViewLayout(&Views.Layout);
        BindShareLayout([this] { return Logic.get(); }, [this] { return Layout.get(); });
    }
    ~TSharePeer() {
        Logic.reset();
        Layout.reset();
    }
    int Count(const String& lLine) const {
        const auto lines = Views.Journal.Lines();
        return int(std::count(lines.begin(), lines.end(), lLine));
    }
    bool SawMethod(const String& lViewMethod) const { return Views.Journal.Count(lViewMethod) > 0; }

    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    TFakeViews Views;
    std::unique_ptr<TAttendeeLogic> Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
    std::unique_ptr<TConferenceLogic> Conference = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
    std::unique_ptr<TShareLogic> Logic = std::make_unique<TShareLogic>(Engine.get(), Attendees.get(), Conference.get());
    THXShareEvents Events{Engine.get(), Logic.get()};
    std::unique_ptr<TvxLayoutManager> Layout = TvxLayoutManager::CreateInstance(Links(Engine.get()));
    bool Connected = false, Entered = false;
};

class ShareMeetingTest : public vxtest::MeetingFixture<TSharePeer> {
  protected:
    ShareMeetingTest() : MeetingFixture(u"meeting-share", cWaitMs) {}
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    vxtest::TempDir Dir;
};

} // namespace

TEST_F(ShareMeetingTest, ADocumentAndAWhiteboardAreFollowedAndGoWhenStopped) {
    VX_REQUIRE_PROGRAM("mutool");
    TSharePeer& ada = Join(u"cn=ada");
    TSharePeer& bob = Join(u"cn=bob");
    ada.Engine->GetData().GetMeetingSettings().SetSettingValue(u"FeatureShareDocument", true);
    // Settings say "never ask" to keep the content storage out of it.
    GetHXSettings()->GetShareStoreMode().SetValue(0);

    ada.Logic->ShareWhiteboard(800, 600);
    ASSERT_TRUE(WaitFor([&] { return bob.Logic->GetDNs().size() == 1 && ada.Logic->GetDNs().size() == 1; }));
    const String board = ada.Logic->GetDNs()[0];
    EXPECT_EQ(bob.Logic->GetCN(board), u"Whiteboard:Ada");
    EXPECT_EQ(bob.Logic->GetShares()->GetActiveShareDN(), board);
    EXPECT_TRUE(ada.Logic->IsOwner(board));
    EXPECT_FALSE(bob.Logic->IsOwner(board));

    const TBytes pdf = vxtest::MakePdf(Dir, {vxtest::cPortraitPage, vxtest::cLandscapePage, vxtest::cPortraitPage});
    const String file = UTF8Decode(Dir.File("made.pdf"));
    ada.Logic->ShareFiles(file);
    EXPECT_EQ(ada.Views.Journal.Count(u"Dialog.TaskMessageDlg"), 0);
    String doc;
    ASSERT_TRUE(WaitFor([&] {
        for (const String& dn : bob.Logic->GetDNs())
            if (bob.Logic->GetType(dn) == shDocument) doc = dn;
        return !doc.empty() && bob.Engine->GetSharePages(doc) == 3 && ada.Engine->GetSharePages(doc) == 3;
    }));
    EXPECT_EQ(bob.Logic->GetCN(doc), u"made.pdf:Ada");
    // The document became active on both sides, and Bob's window got the whole of it.
    EXPECT_EQ(bob.Logic->GetShares()->GetActiveShareDN(), doc);
    ASSERT_TRUE(WaitFor([&] { return bob.SawMethod(u"Share#2.DownloadEnd"); }));
    EXPECT_EQ(bob.Count(u"Share#2.DownloadEnd(made.pdf:Ada, 3)"), 1);
    EXPECT_EQ(bob.Count(u"Share#2.ShowPage(2)"), 1); // the share page

    // Ada turns the pages; with her host rights everybody follows.
    bob.Views.Journal.Clear();
    // Each key starts from the page the meeting's echo left on Ada's side, so she waits for it as a user would.
    const auto onPage = [&](int32_t lPage) {
        return WaitFor(
            [&] { return bob.Engine->GetSharePage(doc) == lPage && ada.Engine->GetSharePage(doc) == lPage; });
    };
    ada.Logic->GetShares()->KeyDown(doc, 39);
    ASSERT_TRUE(onPage(2));
    ada.Logic->GetShares()->KeyDown(doc, 40);
    ASSERT_TRUE(onPage(3));
    ada.Logic->GetShares()->KeyDown(doc, 39); // the last page stays
    ASSERT_TRUE(onPage(3));
    ada.Logic->GetShares()->KeyDown(doc, 37);
    ASSERT_TRUE(onPage(2));
    EXPECT_GE(bob.Views.Journal.Count(u"Share#2.ActivateShare"), 3);
    EXPECT_EQ(bob.Logic->GetShares()->GetActiveShareDN(), doc);
    // Bob has no right to move the meeting: his key changes nothing there.
    bob.Logic->GetShares()->KeyDown(doc, 39);
    ada.Logic->GetShares()->ShowToEveryone(board);
    ASSERT_TRUE(WaitFor([&] { return bob.Logic->GetShares()->GetActiveShareDN() == board; }));
    EXPECT_EQ(ada.Engine->GetSharePage(doc), 2);

    // Ada stops both; Bob's windows are released and nothing is left.
    EXPECT_TRUE(ada.Logic->IsStopShareEnable(doc));
    EXPECT_FALSE(bob.Logic->IsStopShareEnable(doc));
    ada.Logic->StopShare(doc, false, csaNone);
    ada.Logic->StopShare(board, false, csaNone);
    ASSERT_TRUE(WaitFor([&] { return bob.Logic->GetDNs().empty() && ada.Logic->GetDNs().empty(); }));
    EXPECT_EQ(bob.Count(u"Share#1.ReleaseShareView()"), 1);
    EXPECT_EQ(bob.Count(u"Share#2.ReleaseShareView()"), 1);
    EXPECT_FALSE(bob.Logic->GetShares()->IsScrollUpdateEnabled());
}

TEST_F(ShareMeetingTest, TheLeadersZoomScrollAndRotationReachTheFollowersWindow) {
    TSharePeer& ada = Join(u"cn=ada");
    TSharePeer& bob = Join(u"cn=bob");
    ada.Logic->ShareWhiteboard(800, 600);
    ASSERT_TRUE(WaitFor([&] { return bob.Logic->GetDNs().size() == 1 && ada.Logic->GetDNs().size() == 1; }));
    const String board = ada.Logic->GetDNs()[0];
    ada.Views.Journal.AnswerAlways(u"Layout.IsFollowMyLayoutChecked", true);
    ada.Views.Journal.AnswerAlways(u"Share#1.GetZoom", 150);
    bob.Views.Journal.AnswerAlways(u"Share#1.GetScrollInfo", TViewValue(),
                                   {TShareScrollInfo{1000, 400, 0}, TShareScrollInfo{750, 300, 0}});

    // Ada makes the whiteboard active: its zoom goes with it.
    ada.Logic->GetShares()->ActivateShare(board);
    ASSERT_TRUE(WaitFor([&] { return bob.SawMethod(u"Share#1.SetZoom"); }));
    EXPECT_EQ(bob.Count(u"Share#1.SetZoom(150)"), 1);

    // She scrolls to the middle across and a third down; Bob's view puts its centre there
    // (0.5 * 1000 - 200, 0.3 * 750 - 150) and sends nothing back.
    ada.Views.Journal.AnswerAlways(u"Share#1.GetScrollInfo", TViewValue(),
                                   {TShareScrollInfo{2000, 800, 600}, TShareScrollInfo{1500, 600, 150}});
    ASSERT_TRUE(WaitFor([&] { return bob.SawMethod(u"Share#1.SetScroll"); }));
    EXPECT_EQ(bob.Count(u"Share#1.SetScroll(300, 75)"), 1);
    bob.Logic->GetShares()->WithShare(board,
                                      [&](TShare& s) { EXPECT_EQ(s.GetScrollOriginator(), ada.Layout->GetSelfID()); });

    // A rotation, as the ribbon's button asks for it.
    ASSERT_TRUE(ada.Logic->GetShares()->Rotate(board, 90, 1));
    ada.Layout->SetRotate();
    ASSERT_TRUE(WaitFor([&] { return bob.SawMethod(u"Share#1.SetRotation"); }));
    EXPECT_EQ(bob.Count(u"Share#1.SetRotation(90)"), 1);
    EXPECT_EQ(bob.Logic->GetShares()->GetRotate(board, 1), 90);

    // Bob does not lead: his own scrolling and zoom stay his, nothing of them leaves him.
    bob.Views.Journal.AnswerAlways(u"Share#1.GetScrollInfo", TViewValue(),
                                   {TShareScrollInfo{1000, 400, 600}, TShareScrollInfo{750, 300, 450}});
    bob.Logic->GetShares()->ActivateShare(board);
    bob.Layout->SetRotate();
    int bobData = -1;
    for (const auto& c : Server.Connections())
        if (c.DN == u"cn=bob" && c.SessionType == tcpData && !c.Closed) bobData = c.Id;
    ASSERT_GT(bobData, 0);
    bob.Engine->RaiseHand(); // the server has seen all Bob sent before this
    ASSERT_TRUE(WaitFor([&] { return Server.Received(bobData, 2900) == 1; }));
    EXPECT_EQ(Server.Received(bobData, 1407), 0);
}
