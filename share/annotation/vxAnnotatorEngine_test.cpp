// Annotators made by the engine for a whiteboard, exchanging their messages through the local meeting server.
#include <gtest/gtest.h>

#include <cmath>

#include "conference/vxEngineTestFixture.h"
#include "share/annotation/vxAnnotator.h"

namespace {

// One participant with its own engine. The callbacks capture this, so a peer must stay at the
// address where it was built for as long as its engine can call back.
struct TPeer {
    explicit TPeer(const String& lDN) {
        Engine->SetDN(lDN);
        Engine->SetCN(lDN);
        Engine->GetShares().SetAnnotatorMaker(AnnotatorMaker());
        Engine->OnConnected = [this](TObject*) { Connected = true; };
        Engine->OnConferenceOpen = [](TObject*, const String&, String&, bool& lAllow) { lAllow = true; };
        Engine->OnConferenceEntered = [this](TObject*) { Entered = true; };
        Engine->OnShareAdd = [this](TObject*, const String& lDN, bool, TCSAction) { Shares.push_back(lDN); };
    }
    // The cast goes from the share's annotator interface to the concrete class. It yields null
    // both when the share has no annotator and when another kind is installed, which is why the
    // test asserts the result.
    TvxAnnotator* Annotator(const String& lShareDN) {
        return dynamic_cast<TvxAnnotator*>(Engine->GetShares().GetAnnotator(lShareDN));
    }
    std::unique_ptr<TvxConference> Engine = std::make_unique<TvxConference>();
    bool Connected = false, Entered = false;
    std::vector<String> Shares;
};

class AnnotatorMeetingTest : public vxtest::MeetingFixture<TPeer> {
  protected:
    AnnotatorMeetingTest() : MeetingFixture(u"meeting-annotations") {}
};

TEST_F(AnnotatorMeetingTest, WhatOneDrawsOnAWhiteboardTheOtherHolds) {
    TPeer& ada = Join(u"cn=ada");
    TPeer& bob = Join(u"cn=bob");
    ada.Engine->OutShareAdd(u"wb", u"Board", String(), String(), shWhiteboard, 800, 600, false);
    // Both peers have to hear of the share before its annotator is asked for. Ada waits for her
    // own notice too, since her OnShareAdd fills the list just as Bob's does.
    const auto knows = [](TPeer& p) { return std::find(p.Shares.begin(), p.Shares.end(), u"wb") != p.Shares.end(); };
    ASSERT_TRUE(WaitFor([&] { return knows(ada) && knows(bob); }));
    TvxAnnotator* mine = ada.Annotator(u"wb");
    TvxAnnotator* theirs = bob.Annotator(u"wb");
    ASSERT_NE(mine, nullptr);
    ASSERT_NE(theirs, nullptr);

    // Ada draws a stroke and a box and moves the box, as her editor would.
    TvxAnnotationDocument& doc = mine->Document();
    // The engine's network thread reads the document for key frames, so the three edits and their
    // sending happen under one hold of the lock.
    doc.Lock();
    auto* stroke = new TvxAnnotationFreehand(*NewAnnotationPen(0xFF0000FF, 3), {{10, 10}, {40, 0}, {60, 30}, {90, 20}});
    auto* box = new TvxAnnotationBox(*NewAnnotationPen(0xFF000000, 2), TRectF(100, 100, 300, 200),
                                     *NewAnnotationBrush(0x80FFFF00));
    TvxAnnotationCommandAddShape addStroke(nullptr, &doc, doc.GetPage(0), stroke);
    TvxAnnotationCommandAddShape addBox(nullptr, &doc, doc.GetPage(0), box);
    // Shifts by 20 across and 30 down, so the box from 100,100 to 300,200 ends at 120,130 to
    // 320,230, the numbers checked below.
    TvxAnnotationCommandMoveShapes move(nullptr, &doc, doc.GetPage(0), 20, 30);
    move.AddShape(box);
    // Order matters: the move refers to the box, which the receiver must already hold when the
    // move arrives.
    for (TvxAnnotationCustomCommand* c : std::vector<TvxAnnotationCustomCommand*>{&addStroke, &addBox, &move}) {
        c->DoOperation();
        mine->SendCommand(*c);
    }
    doc.Unlock();

    // Polled while messages are still coming in. The count is tested first, so item 1 is not
    // touched before it exists. The move is the last command sent, so seeing Left near 120 means
    // the earlier two have been applied.
    const auto same = [&] {
        TvxAnnotationDocument& d = theirs->Document();
        d.Lock();
        TvxAnnotationPage* page = d.GetPage(0);
        const bool moved = page && page->Count() == 2 &&
                           std::fabs(dynamic_cast<TvxAnnotationBox*>(page->GetItem(1))->GetRect().Left - 120) < 0.2f;
        d.Unlock();
        return moved;
    };
    ASSERT_TRUE(WaitFor(same));
    TvxAnnotationDocument& d = theirs->Document();
    d.Lock();
    TvxAnnotationShape* received = d.GetPage(0)->GetItem(0);
    EXPECT_EQ(received->ShapeType(), stFreehand);
    // The expected id is that of Ada's document, not of Bob's, although the shape is read from his
    // copy.
    EXPECT_EQ(received->UserID(), doc.UserID()) << "shapes keep their author";
    EXPECT_EQ(received->LineStyle()->GetColor(), 0xFF0000FFu);
    // The rectangle is copied out under the lock so that the comparisons after Unlock no longer
    // touch the shape.
    const TRectF moved = dynamic_cast<TvxAnnotationBox*>(d.GetPage(0)->GetItem(1))->GetRect();
    d.Unlock();
    // Moves travel in eighths of a virtual unit: the receiver's box lies within one of the sender's.
    for (auto [got, want] : {std::pair{moved.Top, 130.0f}, {moved.Right, 320.0f}, {moved.Bottom, 230.0f}})
        EXPECT_NEAR(got, want, 0.2f);
    EXPECT_TRUE(theirs->HasAnnotations(0));
    EXPECT_FALSE(theirs->HasAnnotations(1));
}

} // namespace
