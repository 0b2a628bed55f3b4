// The share presenters on the logic's virtual clock: the remote-control mouse throttle, pointer following
// with its lock-in and easing, pages and steps, keys, rotation, and which share is active. The engine holds
// the shares as the server's records would make them; the windows are recording views.
#include "client/logic/HX.Share.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/logic/testing/RecordingViews.h"
#include "client/logic/testing/VirtualClock.h"
#include "common/vxExtensibleStrings.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "conference/vxShares.h"

namespace {

using TLines = std::vector<String>;
const String cSelf = u"cn=self";

TEST(MouseThrottle, MovesFiveMsApartGoOutEveryEighteenMsAndTheLastOneFollowsFromTheTick) {
    TMouseThrottle t;
    std::vector<String> sent;
    for (int64_t now = 0; now <= 100; now += 5) {
        if (now <= 40 && t.Move(TPoint{int32_t(now), 0}, now)) sent.push_back(IntToStr(now) + u"@" + IntToStr(now));
        TPoint p;
        if (now % 10 == 0 && t.TakeDue(now, p)) sent.push_back(IntToStr(p.X) + u"@" + IntToStr(now) + u" tick");
    }
    EXPECT_EQ(sent, (TLines{u"0@0", u"20@20", u"40@40", u"40@60 tick"}));

    // Exactly 18 ms is not yet more than 18 ms.
    TMouseThrottle u;
    EXPECT_TRUE(u.Move(TPoint{1, 1}, 1000));
    EXPECT_FALSE(u.Move(TPoint{2, 2}, 1018));
    TPoint p;
    EXPECT_FALSE(u.TakeDue(1036, p));
    EXPECT_TRUE(u.TakeDue(1037, p));
    EXPECT_EQ(p, (TPoint{2, 2}));
    EXPECT_FALSE(u.TakeDue(2000, p)) << "taken once";
    EXPECT_TRUE(u.Move(TPoint{3, 3}, 1037));
}

TEST(PointerFollow, OnlyAPointerNearTheVisibleEdgeMovesTheView) {
    const TShareScrollInfo h{2000, 800, 0}, v{1500, 600, 0};
    const struct {
        int32_t X, Y;
        TShareScrollInfo H, V;
        bool Moves;
        TPoint From, To;
    } cases[] = {
        {400, 300, h, v, false, {}, {}},                             // the middle three quarters
        {790, 300, h, v, true, {0, 0}, {390, 0}},                    // near the right edge
        {50, 50, h, v, false, {}, {}},                               // near the top left, but the view is there already
        {1999, 1499, h, v, true, {0, 0}, {1200, 900}},               // targets end at the content's end
        {2000, 10, h, v, false, {}, {}},                             // outside the view image
        {599, 300, {2000, 800, 500}, v, true, {500, 0}, {199, 0}},   // 99 px into the visible area: near
        {600, 300, {2000, 800, 500}, v, false, {}, {}},              // 100 px: not near
        {790, 300, {2000, 2000, 0}, {1500, 1500, 0}, false, {}, {}}, // all visible
        {790, 300, {-1, 800, 0}, v, false, {}, {}},                  // no scroll box yet
    };
    for (const auto& c : cases) {
        TPoint from, to;
        EXPECT_EQ(PointerFollowTarget(c.X, c.Y, 2000, 1500, c.H, c.V, from, to), c.Moves) << c.X << "," << c.Y;
        if (c.Moves) {
            EXPECT_EQ(from, c.From) << c.X << "," << c.Y;
            EXPECT_EQ(to, c.To) << c.X << "," << c.Y;
        }
    }
}

class SharePresenterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Engine->SetDN(cSelf);
        SetPrivileges(TPrivileges::FromMask(0xFFFF));
    }
    void SetPrivileges(TPrivileges lPrivileges) {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(1001, cSelf);
        w.SetInteger(1005, int32_t(lPrivileges.Mask()));
        Engine->GetUsers().Add(cSelf);
        Engine->GetUsers().Update(cSelf, w.ToByteArray());
    }
    // The engine's record of a share and the presenter's share made from it.
    void AddShare(const String& lDN, TShareType lType, const String& lOwner = u"cn=other") {
        Engine->GetShares().Add(lDN, u"Whiteboard:Ann", String(), String(), lOwner, lType, 2000, 1500);
        ASSERT_TRUE(Shares->Add(lDN, false, csaNone));
    }
    TLines ViewLines(const String& lPrefix) {
        TLines out;
        for (const String& l : Views.Journal.TakeLines())
            if (l.rfind(lPrefix, 0) == 0) out.push_back(l);
        return out;
    }

    TVirtualClockScope Clock;
    TFakeViews Views;
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    std::unique_ptr<TShares> Shares = std::make_unique<TShares>(Engine.get(), &Views.Shares);
};

} // namespace

TEST_F(SharePresenterTest, AnotherPointerWaitsThreeSecondsAndTheViewEasesThereInHalfASecond) {
    AddShare(u"wb", shWhiteboard);
    Engine->SetShareResampleFitToZoom(u"wb", 100);
    int32_t w = 0, h = 0;
    Engine->GetShareResampleDimensions(u"wb", w, h);
    ASSERT_EQ(w, 2000);
    ASSERT_EQ(h, 1500);
    Views.Journal.AnswerAlways(u"Share#1.IsScrollChecked", true);
    Views.Journal.AnswerAlways(u"Share#1.GetScrollInfo", TViewValue(),
                               {TShareScrollInfo{2000, 800, 0}, TShareScrollInfo{1500, 600, 0}});
    Views.Journal.TakeLines();
    TShare* share = nullptr;
    Shares->WithShare(u"wb", [&](TShare& s) { share = &s; });
    ASSERT_NE(share, nullptr);

    // Participant 7 becomes the followed one only 3000 ms after the followed user last changed (at creation).
    Clock->Advance(2999);
    share->SetPointerPosition(790, 300, 7);
    Clock->Advance(200);
    const TLines early = ViewLines(u"Share#1.SetScroll");
    EXPECT_TRUE(early.empty()) << UTF8Encode(early.front());
    share->SetPointerPosition(790, 300, 7);
    Clock->Advance(250);
    const TLines half = ViewLines(u"Share#1.SetScroll");
    ASSERT_FALSE(half.empty());
    // 0.5 s of easing: on the way, then exactly the target, then no further tick.
    EXPECT_NE(half.back(), u"Share#1.SetScroll(390, 0)");
    Clock->Advance(300);
    const TLines done = ViewLines(u"Share#1.SetScroll");
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back(), u"Share#1.SetScroll(390, 0)");
    Clock->Advance(200);
    EXPECT_TRUE(ViewLines(u"Share#1.SetScroll").empty());

    // Now participant 9 must wait again; the followed one is always taken.
    share->SetPointerPosition(1999, 1499, 9);
    Clock->Advance(1000);
    EXPECT_TRUE(ViewLines(u"Share#1.SetScroll").empty());
    share->SetPointerPosition(1999, 1499, 7);
    Clock->Advance(600);
    const TLines corner = ViewLines(u"Share#1.SetScroll");
    ASSERT_FALSE(corner.empty());
    EXPECT_EQ(corner.back(), u"Share#1.SetScroll(1200, 900)");
}

TEST_F(SharePresenterTest, PagesAndStepsMoveEverybodyOnlyWithThePrivileges) {
    AddShare(u"doc", shDocument);
    TShares& s = *Shares;
    Views.Journal.Clear();
    // With neither privilege the keys do nothing at all.
    SetPrivileges(TPrivileges());
    s.WithShare(u"doc", [](TShare& d) { d.GoToPage(3, 2); });
    s.KeyDown(u"doc", 39);
    s.WithShare(u"doc", [](TShare& d) { EXPECT_EQ(d.GetPage(), 3); });
    EXPECT_TRUE(ViewLines(u"Share#1.SetPage").empty());
    // Viewing any page turns the local view only.
    SetPrivileges(TPrivileges{prViewAnyPage});
    s.WithShare(u"doc", [](TShare& d) { d.GoToPage(2, 1); });
    EXPECT_EQ(ViewLines(u"Share#1.SetPage"), (TLines{u"Share#1.SetPage(2)"}));
}

TEST_F(SharePresenterTest, RotationKeysAndControlledInput) {
    AddShare(u"doc", shDocument);
    AddShare(u"desk", shDesktop);
    TShares& s = *Shares;
    Views.Journal.Clear();
    EXPECT_TRUE(s.Rotate(u"doc", -90, 1));
    EXPECT_EQ(s.GetRotate(u"doc", 5), 270);
    EXPECT_TRUE(s.Rotate(u"doc", 450, 1));
    EXPECT_EQ(s.GetRotate(u"doc", 1), 90);
    EXPECT_FALSE(s.Rotate(u"doc", 90, 1)) << "the same angle again";
    EXPECT_TRUE(s.RotateCCW(u"doc", 1));
    EXPECT_FALSE(s.RotateCW(u"desk", 1)) << "only documents turn by the buttons";
    EXPECT_EQ(ViewLines(u"Share#1.SetRotation"),
              (TLines{u"Share#1.SetRotation(270)", u"Share#1.SetRotation(90)", u"Share#1.SetRotation(0)"}));
    // Keys of a live share go out only while it is controlled; the answer says so.
    EXPECT_FALSE(s.KeyDown(u"desk", 65));
    EXPECT_FALSE(s.KeyUp(u"desk", 18));
    Engine->GetShares().SetControl(u"desk", true);
    EXPECT_TRUE(s.KeyDown(u"desk", 65));
    EXPECT_TRUE(s.KeyUp(u"desk", 18));
    EXPECT_FALSE(s.KeyDown(u"doc", 39)) << "a document's page key is no remote input";
    EXPECT_EQ(s.GetRotate(u"gone", 1), 0);
}

TEST_F(SharePresenterTest, TheFirstShareIsActiveAndDeletingTheActiveOneShowsTheFirstRemaining) {
    Engine->SetActiveMediaShare(true);
    AddShare(u"b", shWhiteboard);
    EXPECT_EQ(Shares->GetActiveShareDN(), u"b");
    EXPECT_FALSE(Engine->GetActiveMediaShare());
    EXPECT_TRUE(Shares->IsScrollUpdateEnabled());
    AddShare(u"a", shWhiteboard);
    AddShare(u"c", shWhiteboard);
    EXPECT_FALSE(Shares->Add(u"c", false, csaNone));
    EXPECT_EQ(Shares->GetActiveShareDN(), u"b");
    Views.Journal.Clear();
    Shares->Show(cWelcomePageDN);
    EXPECT_EQ(Views.Journal.TakeLines(), (TLines{u"Shares.ActivateWelcomePage()"}));
    EXPECT_TRUE(Shares->Delete(u"b"));
    EXPECT_EQ(Shares->GetActiveShareDN(), u"a");
    EXPECT_TRUE(Shares->Delete(u"c"));
    EXPECT_EQ(Shares->GetActiveShareDN(), u"a");
    EXPECT_TRUE(Shares->Delete(u"a"));
    EXPECT_FALSE(Shares->Delete(u"a"));
    EXPECT_FALSE(Shares->IsScrollUpdateEnabled());
    const TLines lines = Views.Journal.TakeLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), u"Share#1.ReleaseShareView()"), 1);
}
