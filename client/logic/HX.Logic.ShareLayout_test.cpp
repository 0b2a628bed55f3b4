// The share presenters bound to a layout manager, on the logic's virtual clock, with layout messages as a
// leading client's manager would send them: the active share the manager reads, a scroll position held back
// until its document has downloaded, an echo of the own position, and a zoom for a share not yet there.
#include "client/logic/HX.Logic.ShareLayout.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Share.h"
#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"
#include "testing/TestSupport.h"

namespace {

using TLines = std::vector<String>;

class ShareLayoutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine->SetDN(u"cn=self");
        Logic->SetViews({&Views.Main, &Views.Dialog, &Views.Notification, &Views.Attendees});
        Logic->Initialize(&Views.Shares, &Views.Factory);
        Layout->SetViewLayout(&Views.Layout);
        BindShareLayout([this] { return Logic.get(); }, [this] { return Layout.get(); });
    }
    void TearDown() override {
        Logic.reset();
        Layout.reset();
    }
    void AddShare(const String& lDN, TShareType lType) {
        Engine->GetShares().Add(lDN, u"made.pdf:Ann", String(), String(), u"cn=ann", lType, 2000, 1500);
        ASSERT_TRUE(Logic->GetShares()->Add(lDN, false, csaNone));
    }
    // A message of lType about lShareDN from the leading client lSender.
    static TBytes Message(int32_t lType, const String& lSender, const String& lShareDN, double lH, double lV) {
        TvxExtensibleStringSetter w;
        w.SetInteger(100, lType);
        w.SetUnicodeString(99, lSender);
        w.SetUnicodeString(0, lShareDN);
        if (lType == lmScroll) {
            w.SetReal(2, lH);
            w.SetReal(3, lV);
        } else {
            w.SetInteger(1, int32_t(lH));
        }
        return w.ToByteArray();
    }
    TLines Lines(const String& lPrefix) {
        TLines out;
        for (const String& l : Views.Journal.TakeLines())
            if (l.rfind(lPrefix, 0) == 0) out.push_back(l);
        return out;
    }

    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TVirtualClockScope Clock;
    TFakeViews Views;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    std::unique_ptr<TAttendeeLogic> Attendees = std::make_unique<TAttendeeLogic>(Engine.get());
    std::unique_ptr<TConferenceLogic> Conference = std::make_unique<TConferenceLogic>(Engine.get(), Attendees.get());
    std::unique_ptr<TShareLogic> Logic = std::make_unique<TShareLogic>(Engine.get(), Attendees.get(), Conference.get());
    std::unique_ptr<TvxLayoutManager> Layout = TvxLayoutManager::CreateInstance(Links(Engine.get()));
};

} // namespace

TEST_F(ShareLayoutTest, TheManagerReadsTheActiveShareAndNeverTheWelcomePage) {
    TLayoutShareState s;
    EXPECT_FALSE(Layout->Links().Shares.ActiveShare(s)) << "no share yet";
    AddShare(u"doc", shDocument);
    Views.Journal.AnswerAlways(u"Share#1.GetZoom", 150);
    Views.Journal.AnswerAlways(u"Share#1.GetScrollInfo", TViewValue(),
                               {TShareScrollInfo{2000, 800, 600}, TShareScrollInfo{1500, 600, 150}});
    ASSERT_TRUE(Logic->GetShares()->Rotate(u"doc", 270, 1));
    ASSERT_TRUE(Layout->Links().Shares.ActiveShare(s));
    EXPECT_EQ(s.DN, u"doc");
    EXPECT_EQ(s.Zoom, 150);
    EXPECT_DOUBLE_EQ(s.ScrollHorizontal, 0.5);
    EXPECT_DOUBLE_EQ(s.ScrollVertical, 0.3f);
    EXPECT_EQ(s.Rotation, 270);
    Logic->GetShares()->Show(cWelcomePageDN);
    Logic->GetShares()->ActivateShare(cWelcomePageDN);
    EXPECT_FALSE(Layout->Links().Shares.ActiveShare(s));
    EXPECT_FALSE(Layout->Links().Shares.ActiveMediaShare(s)) << "no media share";
    // Once the share logic is gone the manager finds no share and the presenter's hooks were its own.
    Logic.reset();
    EXPECT_FALSE(Layout->Links().Shares.ActiveShare(s));
    EXPECT_FALSE(Layout->Links().Shares.SetZoom(u"doc", 100));
}

TEST_F(ShareLayoutTest, AScrollForADocumentNotThereYetIsAppliedWhenItsDownloadEndsAndAnEchoIsNot) {
    const String leader = u"{4C0F64E5-3D44-4E23-9E0B-6A2C3D5C1A10}";
    Layout->Receive(Message(lmScroll, leader, u"doc", 0.5, 0.25));
    // A zoom finds no share: it is lost, not kept for later.
    Layout->Receive(Message(lmZoom, leader, u"doc", 200, 0));
    AddShare(u"doc", shDocument);
    Views.Journal.AnswerAlways(u"Share#1.GetScrollInfo", TViewValue(),
                               {TShareScrollInfo{1000, 400, 0}, TShareScrollInfo{800, 200, 0}});
    Views.Journal.TakeLines();
    Logic->GetShares()->DownloadEnd(u"doc");
    // The centre goes to half the width and a quarter of the height: 0.5 * 1000 - 200, 0.25 * 800 - 100.
    EXPECT_EQ(Lines(u"Share#1.Set"), (TLines{u"Share#1.SetPage(1)", u"Share#1.SetScroll(300, 100)"}));
    Logic->GetShares()->DownloadEnd(u"doc");
    EXPECT_EQ(Lines(u"Share#1.SetScroll"), TLines{}) << "the held-back message was used up";

    // The leader's next position scrolls at once; the own identity's is an echo.
    Layout->Receive(Message(lmScroll, leader, u"doc", 0.25, 0.5));
    EXPECT_EQ(Lines(u"Share#1.SetScroll"), (TLines{u"Share#1.SetScroll(50, 300)"}));
    Layout->Receive(Message(lmScroll, Layout->GetSelfID(), u"doc", 1, 1));
    EXPECT_EQ(Lines(u"Share#1.SetScroll"), TLines{});
    // A zoom for a share that is there is applied, and again after a later download.
    Layout->Receive(Message(lmZoom, leader, u"doc", 200, 0));
    EXPECT_EQ(Lines(u"Share#1.SetZoom"), (TLines{u"Share#1.SetZoom(200)"}));
    Logic->GetShares()->DownloadEnd(u"doc");
    EXPECT_EQ(Lines(u"Share#1.SetZoom"), (TLines{u"Share#1.SetZoom(200)"}));
}
