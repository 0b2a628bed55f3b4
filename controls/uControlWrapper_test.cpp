// Control wrappers without a display: pointer events reach the wrapped control's child under the
// pointer, the dots resize (flipping past the opposite edge) and move inside a limit, and a released
// control gets its place, margins and bounds back.
#include "controls/uControlWrapper.h"

#include <gtest/gtest.h>

#include "controls/uResizableControlWrapper.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

using fmxtest::TBox;

// A child of the wrapped control that records what reaches it.
class TProbe : public TBox {
  public:
    using TBox::TBox;
    // Entries are written before the base class handles the event, so their order is the order of
    // arrival.
    std::vector<std::string> Log;
    void MouseDown(TMouseButton B, TShiftState S, float X, float Y) override {
        Log.push_back("down " + Pt(X, Y));
        TBox::MouseDown(B, S, X, Y);
    }
    void MouseMove(TShiftState S, float X, float Y) override {
        Log.push_back("move " + Pt(X, Y));
        TBox::MouseMove(S, X, Y);
    }
    void MouseUp(TMouseButton B, TShiftState S, float X, float Y) override {
        Log.push_back("up " + Pt(X, Y));
        TBox::MouseUp(B, S, X, Y);
    }
    void DoMouseEnter() override {
        Log.push_back("enter");
        TBox::DoMouseEnter();
    }
    void DoMouseLeave() override {
        Log.push_back("leave");
        TBox::DoMouseLeave();
    }

  private:
    // Cuts the fractions off, so 5.0 and 5.9 both read as 5.
    static std::string Pt(float X, float Y) { return std::to_string(int(X)) + "," + std::to_string(int(Y)); }
};

// A host that fills the form holds the control to wrap. Its four margins all differ, so that sides
// mixed up on saving or restoring would show.
struct ControlWrapper : fmxtest::TFormTest {
    TBox* Host = nullptr;
    TBox* Wrapped = nullptr;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 400, 400);
        Host = new TBox(&Form, u"Host", {0, 0, 400, 400});
        Wrapped = new TBox(Host, u"Wrapped", {100, 100, 200, 200});
        Wrapped->GetMargins().SetRect({1, 2, 3, 4});
    }
    // Plays a whole drag in form coordinates: a hover without a button, the press, each point of
    // the path, then the release at the last point, or at the start if the path is empty.
    void Drag(float X0, float Y0, std::initializer_list<TPointF> APath) {
        Form.MouseMove({}, X0, Y0);
        Form.MouseDown(mbLeft, {ssLeft}, X0, Y0);
        TPointF last{X0, Y0};
        for (const TPointF& p : APath) {
            Form.MouseMove({ssLeft}, p.X, p.Y);
            last = p;
        }
        Form.MouseUp(mbLeft, {}, last.X, last.Y);
    }
};

TEST_F(ControlWrapper, TakesThePlaceOfItsControlAndGivesItBack) {
    auto* other = new TBox(Host, u"Other", {10, 10, 50, 50});
    auto* wrapper = new TControlWrapper(&Form);
    // Gives the wrapper a parent of its own, which the end of the test expects it to return to.
    wrapper->SetParent(&Form);
    wrapper->AssignControl(Wrapped);
    EXPECT_EQ(wrapper->GetParent(), Host);
    EXPECT_EQ(wrapper->GetBoundsRect(), (TRectF{100, 100, 200, 200}));
    EXPECT_EQ(Wrapped->GetParent(), wrapper);
    EXPECT_EQ(Wrapped->GetAlign(), TAlignLayout::Client);
    EXPECT_EQ(Wrapped->GetIndex(), 0) << "under the event layer";

    wrapper->AssignControl(Wrapped);
    EXPECT_EQ(Wrapped->GetParent(), wrapper) << "the same control again changes nothing";

    // Going straight to another control first releases the old one, which gets back the 100 to 200
    // square the wrapper still occupied.
    wrapper->AssignControl(other);
    EXPECT_EQ(Wrapped->GetParent(), Host);
    EXPECT_EQ(Wrapped->GetAlign(), TAlignLayout::None);
    EXPECT_EQ(Wrapped->GetBoundsRect(), (TRectF{100, 100, 200, 200}));
    EXPECT_EQ(wrapper->GetControl(), other);
    EXPECT_EQ(wrapper->GetBoundsRect(), (TRectF{10, 10, 50, 50}));

    wrapper->AssignControl(nullptr);
    EXPECT_EQ(other->GetParent(), Host);
    EXPECT_EQ(wrapper->GetParent(), &Form) << "back to its first parent";
    // A wrapper that holds nothing shrinks to an empty rectangle.
    EXPECT_EQ(wrapper->GetBoundsRect(), TRectF{});
    EXPECT_EQ(wrapper->GetControl(), nullptr);
}

TEST_F(ControlWrapper, ForwardsToTheChildUnderThePointerAndSkipsOneWithoutHitTest) {
    auto* button = new TProbe(Wrapped, u"Button", {10, 10, 40, 40});
    auto* deaf = new TProbe(Wrapped, u"Deaf", {50, 50, 90, 90});
    // The second probe lies apart from the first, so a point inside it has only the wrapped
    // control behind it.
    deaf->SetHitTest(false);
    // Only a child with AutoCapture on is held as captured after a press.
    button->SetAutoCapture(true);
    auto* wrapper = new TControlWrapper(&Form);
    wrapper->AssignControl(Wrapped);
    Form.Realign();

    // Wrapped at (100, 100) less margins: the button's local (5, 5) is form (101 + 10 + 5, 102 + 10 + 5).
    Form.MouseMove({}, 116, 117);
    EXPECT_EQ(wrapper->GetEntered(), button);
    Form.MouseDown(mbLeft, {ssLeft}, 116, 117);
    EXPECT_EQ(wrapper->GetCaptured(), button);
    EXPECT_FALSE(button->GetAutoCapture()) << "switched off while captured";
    // Far outside the button, whose corner is at form (111, 112): the capture still delivers the
    // move, as local (189, 188).
    Form.MouseMove({ssLeft}, 300, 300);
    Form.MouseUp(mbLeft, {}, 300, 300);
    // The release hands the flag back along with the capture.
    EXPECT_TRUE(button->GetAutoCapture());
    EXPECT_EQ(wrapper->GetCaptured(), nullptr);
    EXPECT_EQ(button->Log,
              (std::vector<std::string>{"enter", "move 5,5", "down 16,17", "move 189,188", "up 189,188", "leave"}))
        << "the press keeps the wrapper's coordinates, the rest are the child's own; released outside, it is left";

    // Less the wrapped control's corner at (101, 102) this is (70, 70), in the middle of the
    // second probe.
    Form.MouseMove({}, 171, 172);
    EXPECT_EQ(wrapper->GetEntered(), Wrapped) << "the deaf child's parent is the target";
    Form.MouseDown(mbLeft, {ssLeft}, 171, 172);
    Form.MouseUp(mbLeft, {}, 171, 172);
    EXPECT_TRUE(deaf->Log.empty()) << "a child without HitTest receives nothing";
    EXPECT_EQ(wrapper->GetCaptured(), nullptr);
}

// Adds a resizable wrapper with dots 6 wide, so half a dot is 3, and collects the rectangles it
// asks its container to repaint. The width is set while nothing is wrapped, so no bounds or
// margins change yet.
struct ResizableWrapper : ControlWrapper {
    TResizableControlWrapper* Wrapper = nullptr;
    std::vector<TRectF> Repaints;
    void SetUp() override {
        ControlWrapper::SetUp();
        Wrapper = new TResizableControlWrapper(&Form);
        Wrapper->SetSelectionDotWidth(6);
        Wrapper->SetEnableResize(true);
        Wrapper->OnNeedRepaintingContainer = [this](TObject*, const TRectF& r) { Repaints.push_back(r); };
    }
};

TEST_F(ResizableWrapper, DotsGrowTheWrapperAndTheMarginsByHalfTheirWidth) {
    Wrapper->AssignControl(Wrapped);
    // Half a dot on each side: 100 - 3 = 97 and 200 + 3 = 203, and the margins of 1 to 4 rise by
    // the same 3.
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{97, 97, 203, 203}));
    EXPECT_EQ(Wrapped->GetMargins().GetRect(), (TRectF{4, 5, 6, 7}));
    EXPECT_EQ(Wrapper->GetContentBounds(), (TRectF{100, 100, 200, 200}));
    // In the wrapper's own coordinates: it is 106 wide, so the last dot runs from 100 to 106.
    EXPECT_EQ(Wrapper->GetDotBounds()[TResizableControlWrapper::dpSE], (TRectF{100, 100, 106, 106}));

    // From 6 to 10 is half a dot more by 2, so 97 becomes 95 and the left margin goes from 4 to 6.
    Wrapper->SetSelectionDotWidth(10);
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{95, 95, 205, 205}));
    EXPECT_EQ(Wrapped->GetMargins().GetRect(), (TRectF{6, 7, 8, 9}));

    Wrapper->AssignControl(nullptr);
    EXPECT_EQ(Wrapped->GetBoundsRect(), (TRectF{100, 100, 200, 200}));
    EXPECT_EQ(Wrapped->GetMargins().GetRect(), (TRectF{1, 2, 3, 4}));
}

TEST_F(ResizableWrapper, TheNorthWestDotDraggedPastTheSouthEastFlipsAndGoesOnAsSouthEast) {
    Wrapper->AssignControl(Wrapped); // (97, 97, 203, 203)
    Form.MouseMove({}, 99, 99);
    Form.MouseDown(mbLeft, {ssLeft}, 99, 99); // the NW dot, grabbed 2 pixels in
    EXPECT_EQ(Wrapper->GetResizeDirection().ToDotPos(), TResizableControlWrapper::dpNW);
    // The grab was at (2, 2) inside the wrapper, and that distance to the corner is kept: 150 - 2
    // = 148.
    Form.MouseMove({ssLeft}, 150, 150);
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{148, 148, 203, 203}));
    // Crosses both edges in a single move, which flips both directions at once.
    Form.MouseMove({ssLeft}, 250, 260);
    // Left 248 and top 258 passed right and bottom 203: normalised, then a dot's width back.
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{197, 197, 242, 252}));
    EXPECT_EQ(Wrapper->GetResizeDirection().ToDotPos(), TResizableControlWrapper::dpSE);
    ASSERT_EQ(Repaints.size(), 1u);
    EXPECT_EQ(Repaints[0], (TRectF{148, 148, 242, 252})) << "the old and the new rectangle";
    // The distance of 2 now counts from the right and bottom edges: 280 + 2 = 282 and 290 + 2 =
    // 292.
    Form.MouseMove({ssLeft}, 280, 290);
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{197, 197, 282, 292})) << "the right and bottom edges follow";
    Form.MouseUp(mbLeft, {}, 280, 290);
    EXPECT_FALSE(Wrapper->GetResizeDirection().HasValue());
    Form.MouseMove({}, 300, 300);
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{197, 197, 282, 292})) << "nothing after the release";
}

TEST_F(ResizableWrapper, MovesByTheEdgeStayInsideTheLimitAndAnEmptyLimitHasNone) {
    Wrapper->AssignControl(Wrapped); // (97, 97, 203, 203)
    // Presses at (23, 2) in the wrapper, within the top edge band but between two dots, so it
    // moves. Two steps of -20 take 97 to 57.
    Drag(120, 99, {{100, 79}, {80, 59}});
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{57, 57, 163, 163})) << "no limit";

    // Local (93, 93) of 106 lies short of the edge band, which begins at 100.
    Drag(150, 150, {{300, 300}});
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{57, 57, 163, 163})) << "the middle is not the edge";

    Wrapper->SetLimitScreenBounds({50, 50, 300, 250});
    // Unlimited, the move would end at (17, 47); left and top are pushed back to 50 and the size
    // of 106 stays.
    Drag(60, 100, {{20, 90}});
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{50, 50, 156, 156})) << "pushed back at the left and top";
    // The right edge would come to 504 and is moved back by 204 to 300; the bottom goes from 436
    // to 250.
    Drag(52, 120, {{400, 400}});
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{194, 144, 300, 250})) << "and at the right and bottom";

    Wrapper->SetGrabableArea(TResizableControlWrapper::gbWhole);
    // Local (56, 56) is neither on a dot nor near an edge, so only the whole-area setting lets
    // this drag move the wrapper.
    Drag(250, 200, {{240, 190}});
    EXPECT_EQ(Wrapper->GetBoundsRect(), (TRectF{184, 134, 290, 240})) << "the whole area grabs";
}

TEST_F(ResizableWrapper, TakebackBoundsInUnassignRestoresTheBoundsItWasWrappedWith) {
    for (bool takeback : {false, true}) {
        // The first pass leaves the control resized, so each pass starts from the same bounds
        // again.
        Wrapped->SetBoundsRect({100, 100, 200, 200});
        Wrapper->SetTakebackBoundsInUnassign(takeback);
        Wrapper->AssignControl(Wrapped);
        // Drags the north-west dot by (-20, -10). The wrapper's corner goes from (97, 97) to (77,
        // 87), which without the half dot of 3 is the (80, 90) expected below.
        Drag(99, 99, {{79, 89}});
        Wrapper->AssignControl(nullptr);
        EXPECT_EQ(Wrapped->GetParent(), Host);
        EXPECT_EQ(Wrapped->GetBoundsRect(), takeback ? TRectF(100, 100, 200, 200) : TRectF(80, 90, 200, 200))
            << "takeback " << takeback;
        EXPECT_EQ(Wrapped->GetMargins().GetRect(), (TRectF{1, 2, 3, 4}));
    }
}

// Checks each dot against its cell in a 3 by 3 grid and its three mirror images. Index 4, the
// centre, is absent from the table because no dot stands for it.
TEST(DirectionIndex, FlipsAndDotPositions) {
    using W = TResizableControlWrapper;
    W::TDirectionIndex d;
    EXPECT_FALSE(d.HasValue());
    EXPECT_FALSE(d.HasW() || d.HasE() || d.HasN() || d.HasS());
    const struct {
        W::TDotPos Dot;
        int Index;
        W::TDotPos NS, WE, Both;
    } cases[] = {
        {W::dpNW, 0, W::dpSW, W::dpNE, W::dpSE}, {W::dpN, 1, W::dpS, W::dpN, W::dpS},
        {W::dpNE, 2, W::dpSE, W::dpNW, W::dpSW}, {W::dpW, 3, W::dpW, W::dpE, W::dpE},
        {W::dpE, 5, W::dpE, W::dpW, W::dpW},     {W::dpSW, 6, W::dpNW, W::dpSE, W::dpNE},
        {W::dpS, 7, W::dpN, W::dpS, W::dpN},     {W::dpSE, 8, W::dpNE, W::dpSW, W::dpNW},
    };
    for (const auto& c : cases) {
        d.FromDotPos(c.Dot);
        EXPECT_EQ(d.FIndex, c.Index);
        EXPECT_EQ(d.ToDotPos(), c.Dot);
        // Each flip gets its own copy, since flips change the index in place.
        auto ns = d, we = d, both = d;
        ns.FlipNS();
        we.FlipWE();
        both.FlipNSWE();
        EXPECT_EQ(ns.ToDotPos(), c.NS) << c.Index;
        EXPECT_EQ(we.ToDotPos(), c.WE) << c.Index;
        EXPECT_EQ(both.ToDotPos(), c.Both) << c.Index;
    }
}

} // namespace
