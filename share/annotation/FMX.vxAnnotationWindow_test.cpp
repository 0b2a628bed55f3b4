// The overlay editor as a user drives it: gestures per mode, selection moves, pastes in a row, the pointer's
// message pacing, undo reaching the other participant, and the pointer sprites' frames and label.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <thread>
#include <tuple>

#include "controls/uResizableControlWrapper.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "share/annotation/FMX.vxAnnotationPointer.h"
#include "share/annotation/FMX.vxAnnotationWindow.h"
#include "share/annotation/vxAnnotator.h"

namespace {

// Sent gains one record per command that Ada sends out. Action stays at -1 for commands that are
// not pointer commands, so a search for a specific pointer action cannot match them.
struct TSent {
    TvxAnnotationCommand Command;
    TvxAnnotationCommandMode Mode;
    int Action = -1; // pointer commands
};

// Two participants are joined without a network: what Ada sends is applied to Bob inside the same
// call, so a test may look at Bob's document right after a gesture. The fixture opens an editor
// for Ada alone; Bob just receives.
class AnnotationEditor : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { InitOffscreenApplication(VX_FMX_FONTS_CONF); }
    // Order matters here. Both documents get the same page count and size before anything is sent,
    // and Show has to come before the Clock line because Window() dereferences the window that
    // Show creates.
    AnnotationEditor() {
        Ada.NewDocument(2, 800, 600);
        Bob.NewDocument(2, 800, 600);
        Ada.OnSendAnnotations = [this](TvxAnnotator*, const TBytes& lData, TvxAnnotationCustomCommand* lCommand) {
            TSent s{lCommand->Command(), lCommand->Mode()};
            if (auto* p = dynamic_cast<TvxAnnotationCommandMoveablePointer*>(lCommand)) s.Action = p->Action();
            Sent.push_back(s);
            Bob.SetAnnotations(lData, false);
        };
        Ada.Show(nullptr, false);
        // The window reads its time from Now, so a test advances time by adding to Now instead of
        // sleeping.
        Window().Clock = [this] { return Now; };
    }
    TvxAnnotationWindow& Window() { return *Ada.Window(); }
    // Ada's editor over an 800 x 600 paint box filling the form, where the text editor has a parent.
    void ShowOnPaintBoxOf(TForm& lForm) {
        // With the form and the box both at 0,0 and 800 x 600, a point on the form equals the same
        // point of the document at zoom 1. The constructor has already opened the editor without a
        // parent, hence the Hide before the second Show.
        lForm.SetBounds(0, 0, 800, 600);
        auto* box = new TPaintBox(&lForm);
        box->SetParent(&lForm);
        box->SetBounds(0, 0, 800, 600);
        Ada.Hide();
        Ada.Show(box, false);
    }
    // One whole gesture: press, a single move to the midpoint, release. No move is made to lTo
    // itself, so the tool has to take its end point from the release. Equal points make a click.
    void Drag(TvxAnnotationMode lMode, TPointF lFrom, TPointF lTo, TShiftState lShift = {}) {
        Ada.SetAnnotationMode(lMode);
        Window().MouseDown(mbLeft, lShift, lFrom.X, lFrom.Y);
        Window().MouseMove(lShift, (lFrom.X + lTo.X) / 2, (lFrom.Y + lTo.Y) / 2);
        Window().MouseUp(mbLeft, lShift, lTo.X, lTo.Y);
    }
    // Gives null for a page that does not exist or an index past the last shape, but lIndex must
    // not be negative. The document keeps ownership, so the pointer is good until the shape is
    // deleted.
    TvxAnnotationShape* Shape(TvxAnnotator& lWho, int lIndex, int lPage = 0) {
        TvxAnnotationPage* page = lWho.Document().GetPage(lPage);
        return page && lIndex < page->Count() ? page->GetItem(lIndex) : nullptr;
    }
    // Unlike Shape, this does not check the page, so lPage must exist.
    int Count(TvxAnnotator& lWho, int lPage = 0) { return lWho.Document().GetPage(lPage)->Count(); }
    // Counts since the fixture was built. A test that has already sent something takes the count
    // beforehand and compares the difference. A negative lAction matches any action.
    int SentOf(TvxAnnotationCommand lCommand, int lAction = -1) {
        int n = 0;
        for (const TSent& s : Sent)
            n += s.Command == lCommand && (lAction < 0 || s.Action == lAction);
        return n;
    }

    // The callback supplies the name that travels with Ada's pointer; the pointer pacing test
    // reads it back on Bob's side.
    TvxAnnotator Ada{1, [](TvxAnnotationDocument*, String& lCN) { lCN = u"Ada"; }, false, 95, 65};
    TvxAnnotator Bob{2, nullptr, false, 95, 65};
    std::vector<TSent> Sent;
    // Milliseconds. The pacing test relies on this start value for the time of the first move.
    uint64_t Now = 100000;
};

TEST_F(AnnotationEditor, EachModeKeepsOnlyGesturesThatMakeAShape) {
    // Geometry is compared just for kept rectangles, ellipses and lines. Rejected gestures and
    // freehand strokes leave it empty.
    struct TCase {
        const char* Name;
        TvxAnnotationMode Mode;
        TPointF From, To;
        TShiftState Shift;
        bool Kept;
        TRectF Geometry; // box rectangle, or line start and stop
    };
    // Shift squares a box by its longer side: 50 by 20 becomes 50 by 50, ending at 60,60. Alt
    // takes the start as the centre: 20 by 10 away from 100,100 gives 80,90 to 120,110. A line
    // from 0,0 to 2,2 is about 2.83 long, under the limit of 3. A Shift diagonal takes the shorter
    // extent, so 100,80 ends at 80,80.
    const TCase cases[] = {
        {"click with the box tool", amBox, {10, 10}, {10, 10}, {}, false, {}},
        {"box 0.5 wide", amBox, {10, 10}, {10.5f, 50}, {}, false, {}},
        {"box", amBox, {10, 10}, {60, 50}, {}, true, {10, 10, 60, 50}},
        {"square with Shift", amBox, {10, 10}, {60, 30}, {ssShift}, true, {10, 10, 60, 60}},
        {"ellipse about its centre with Alt", amEllipse, {100, 100}, {120, 110}, {ssAlt}, true, {80, 90, 120, 110}},
        {"line shorter than 3", amLine, {0, 0}, {2, 2}, {}, false, {}},
        {"line of 3", amLine, {0, 0}, {3, 0}, {}, true, {0, 0, 3, 0}},
        {"Shift 100,30 is horizontal", amLine, {0, 0}, {100, 30}, {ssShift}, true, {0, 0, 100, 0}},
        {"Shift 30,100 is vertical", amLine, {0, 0}, {30, 100}, {ssShift}, true, {0, 0, 0, 100}},
        {"Shift 100,80 is diagonal", amLine, {0, 0}, {100, 80}, {ssShift}, true, {0, 0, 80, 80}},
        {"pen click", amPen, {50, 50}, {50, 50}, {}, false, {}},
        {"pen stroke", amPen, {50, 50}, {150, 90}, {}, true, {}},
        {"highlighter stroke", amHighlighter, {50, 50}, {150, 90}, {}, true, {}},
        {"nothing in view mode", amView, {50, 50}, {150, 90}, {}, false, {}},
        {"nothing in pointer mode", amPointer, {50, 50}, {150, 90}, {}, false, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The deletion reaches Bob as well, which is why his count can be 1 again in each kept
        // case. The send count is taken after the clean-up so that it covers the gesture alone.
        Ada.DeleteAll();
        Ada.SetAnnotationMode(amSelect);
        const int before = SentOf(acAddShape);
        Drag(c.Mode, c.From, c.To, c.Shift);
        ASSERT_EQ(Count(Ada), c.Kept ? 1 : 0);
        EXPECT_EQ(SentOf(acAddShape) - before, c.Kept ? 1 : 0);
        if (!c.Kept) continue;
        EXPECT_EQ(Count(Bob), 1) << "the other participant gets it";
        TvxAnnotationShape* s = Shape(Ada, 0);
        // Pen and highlighter have styles of their own; every other mode in the table draws with
        // the common shape style.
        EXPECT_EQ(s->LineStyle()->GetColor(), (c.Mode == amPen           ? Ada.LineStylePen()
                                               : c.Mode == amHighlighter ? Ada.LineStyleHighlighter()
                                                                         : Ada.LineStyleShape())
                                                  ->GetColor());
        // The casts sort the shapes by kind: boxes and ellipses share the rectangle base, while
        // lines and freehand strokes fall through to their own checks below.
        if (auto* r = dynamic_cast<TvxAnnotationRectShape*>(s)) EXPECT_EQ(r->GetRect(), c.Geometry);
        if (auto* l = dynamic_cast<TvxAnnotationLine*>(s)) {
            EXPECT_EQ(l->GetStart(), c.Geometry.TopLeft());
            EXPECT_EQ(l->GetStop(), c.Geometry.BottomRight());
        }
        if (auto* f = dynamic_cast<TvxAnnotationFreehand*>(s)) {
            const std::vector<TPointF> points = f->GetPoints();
            // This must stop the test when it fails, since front() and back() need a point to
            // exist.
            ASSERT_GE(points.size(), 4u);
            EXPECT_EQ(points.front(), c.From);
            EXPECT_EQ(points.back(), c.To);
        }
    }
}

TEST_F(AnnotationEditor, ASelectionMovesOnlyBeyondATenthOfAUnitAndUndoReachesTheOthers) {
    Drag(amBox, {100, 100}, {200, 160});
    // Taken after the box is drawn, so that both drags below are measured against the same number.
    const int moves = SentOf(acMoveShapes);
    // The box has no fill: it is taken by its outline.
    Drag(amSelect, {100, 130}, {100.05f, 130.08f});
    EXPECT_EQ(Ada.GetSelectionCount(), 1);
    EXPECT_EQ(SentOf(acMoveShapes), moves) << "a move of 0.1 or less records nothing";
    EXPECT_EQ(dynamic_cast<TvxAnnotationBox*>(Shape(Ada, 0))->GetRect(), TRectF(100, 100, 200, 160));

    // The drag is 20 right and 30 up, so 100,100,200,160 becomes 120,70,220,130.
    Drag(amSelect, {100, 130}, {120, 100});
    EXPECT_EQ(SentOf(acMoveShapes), moves + 1);
    EXPECT_EQ(dynamic_cast<TvxAnnotationBox*>(Shape(Ada, 0))->GetRect(), TRectF(120, 70, 220, 130));
    // Bob's copy went through the stream's virtual coordinates, where 4096 units span the page.
    // One unit is 800 / 4096, about 0.195 document units, so 0.2 allows for rounding that Ada's
    // own shape does not have.
    EXPECT_NEAR(dynamic_cast<TvxAnnotationBox*>(Shape(Bob, 0))->GetRect().Left, 120, 0.2f);

    // Ctrl+Z and Ctrl+Shift+Z undo; the others repeat each step.
    Word z = 'Z';
    Char none = 0;
    Window().KeyDown(z, none, {ssCtrl});
    // An undo is sent as a command of its own, marked by its mode, and Bob applies it like any
    // other.
    EXPECT_EQ(Sent.back().Mode, cmForUndo);
    EXPECT_NEAR(dynamic_cast<TvxAnnotationBox*>(Shape(Bob, 0))->GetRect().Left, 100, 0.2f);
    // The list holds two steps, the drawing and the move. This second undo takes back the drawing,
    // and nothing is left to undo.
    Window().KeyDown(z, none, {ssCtrl, ssShift});
    EXPECT_EQ(Count(Ada), 0);
    EXPECT_EQ(Count(Bob), 0) << "the undone drawing leaves the other side too";
    EXPECT_FALSE(Ada.CanUndo());
    Word y = 'Y';
    // One redo repeats the drawing but not the move, so the box is back with its left edge at x =
    // 100. The click at 100,130 below relies on that to hit the outline.
    Window().KeyDown(y, none, {ssCtrl});
    EXPECT_EQ(Count(Bob), 1);
    EXPECT_EQ(Sent.back().Mode, cmForRedo);

    // Delete with a modifier held deletes nothing.
    Drag(amSelect, {100, 130}, {100, 130});
    Word del = vkDelete;
    Window().KeyDown(del, none, {ssCtrl});
    EXPECT_EQ(Count(Ada), 1);
    Window().KeyDown(del, none, {});
    EXPECT_EQ(Count(Ada), 0);
    EXPECT_EQ(Count(Bob), 0);
}

// A handle drag scales about the side opposite the handle. The expected positions are computed
// from the selection's outer frame, since the anchor is that frame's edge and not the edge of a
// box.
TEST_F(AnnotationEditor, HandlesScaleTheSelectionAboutTheOppositeSide) {
    Drag(amBox, {100, 100}, {200, 160});
    Drag(amBox, {300, 100}, {400, 160});
    // The marquee starts at 90,90, outside both boxes, so it selects instead of moving a shape.
    Drag(amSelect, {90, 90}, {420, 170});
    ASSERT_EQ(Ada.GetSelectionCount(), 2);
    const TRectF outer = Window().Selection().Bounds().Inflate(4, 4); // two thirds of the 6-unit dots
    // The south-east handle, dragged to twice the width and the same height.
    Drag(amSelect, outer.BottomRight(), {outer.Left + 2 * outer.Width(), outer.Bottom});
    // Two shapes are scaled but one command goes out, and the single Undo below restores them
    // together.
    EXPECT_EQ(SentOf(acScaleShapes), 1);
    const TRectF second = dynamic_cast<TvxAnnotationBox*>(Shape(Ada, 1))->GetRect();
    // Each x moves to Left + (x - Left) * 2. If the frame began at 96, the box edge at 300 would
    // go to 96 + 204 * 2 = 504.
    EXPECT_NEAR(second.Left, outer.Left + (300 - outer.Left) * 2, 0.01f);
    EXPECT_NEAR(second.Right, outer.Left + (400 - outer.Left) * 2, 0.01f);
    EXPECT_NEAR(second.Top, 100, 0.01f) << "the height stays";
    EXPECT_NEAR(dynamic_cast<TvxAnnotationBox*>(Shape(Bob, 1))->GetRect().Right, second.Right, 0.2f);
    // The next drag needs the original sizes back, as its expected width starts from a box of 100.
    Ada.Undo();
    EXPECT_NEAR(dynamic_cast<TvxAnnotationBox*>(Shape(Ada, 1))->GetRect().Right, 400, 0.01f);

    // The east handle dragged past the anchor flips the selection and keeps it 20 pixels wide.
    Drag(amSelect, {90, 90}, {420, 170});
    const TRectF again = Window().Selection().Bounds().Inflate(4, 4);
    // The release is one unit past the anchor, which would leave a width of 1; the minimum of 20
    // applies instead.
    Drag(amSelect, {again.Right, again.CenterPoint().Y}, {again.Left - 1, again.CenterPoint().Y});
    const TRectF flipped = dynamic_cast<TvxAnnotationBox*>(Shape(Ada, 0))->GetRect();
    // The whole frame shrinks to 20, so each box shrinks by 20 / again.Width(). For a frame 308
    // wide, a box of 100 ends about 6.5 wide. The absolute value accepts the edges in either order
    // after the flip.
    EXPECT_NEAR(std::fabs(flipped.Width()), 100 * 20 / again.Width(), 0.01f);
    EXPECT_LE(flipped.Right, again.Left + 0.01f) << "mirrored to the anchor's other side";
    EXPECT_NEAR(flipped.Top, 100, 0.01f);
}

TEST_F(AnnotationEditor, AMarqueeSelectsOnlyWhatItWhollyCovers) {
    Drag(amBox, {100, 100}, {200, 160});
    Drag(amBox, {300, 100}, {400, 160});
    // The right side at 350 cuts through the second box, which spans 300 to 400, so that box is
    // left out.
    Drag(amSelect, {90, 90}, {350, 170});
    EXPECT_EQ(Ada.GetSelectionCount(), 1);
    // The selection refers to the document's own shape and not to a copy, so the pointers
    // themselves are compared.
    EXPECT_EQ(Window().Selection().GetAnnotation(0), Shape(Ada, 0));
    Drag(amSelect, {90, 90}, {420, 170});
    EXPECT_EQ(Ada.GetSelectionCount(), 2);
}

TEST_F(AnnotationEditor, PastesInARowMoveFurtherAndNeverEnterTheUndoList) {
    Drag(amBox, {100, 100}, {200, 160});
    Drag(amSelect, {100, 130}, {100, 130});
    const TRectF original = Shape(Ada, 0)->GetBounds();
    Ada.CopyToClipboard();
    ASSERT_TRUE(SysClipboardHasFormat(cAnnotationClipboardFormat));
    // The factor depends on how far the shape's far edge is across the page. An edge at 200 of 800
    // gives 1 - 200 / 1600 = 0.875, and 160 of 600 gives about 0.867.
    const float fx = PasteEdgeFactor(original.Right, 800), fy = PasteEdgeFactor(original.Bottom, 600);
    // Bounds may reach past the drawn edge at 200. Each extra unit lowers the factor by 1 / 1600,
    // which the second term takes into account.
    EXPECT_FLOAT_EQ(fx, 0.875f - (original.Right - 200) / 1600);
    const int undo = Ada.Window()->UndoManager().UndoCount();
    // Offsets are measured from the original, not from the previous copy: paste i lies 10 * i *
    // factor away. With a factor of 0.875 the third is 26.25 to the right.
    for (int i = 1; i <= 3; ++i) {
        Word v = 'V';
        Char none = 0;
        Window().KeyDown(v, none, {ssCtrl});
        ASSERT_EQ(Count(Ada), 1 + i);
        const TRectF pasted = Shape(Ada, i)->GetBounds();
        // Within the stream's resolution of an eighth of a virtual unit.
        EXPECT_NEAR(pasted.Left - original.Left, 10.0f * float(i) * fx, 0.03f) << "paste " << i;
        EXPECT_NEAR(pasted.Top - original.Top, 10.0f * float(i) * fy, 0.03f) << "paste " << i;
        EXPECT_EQ(Ada.GetSelectionCount(), 1) << "the copy is selected";
    }
    EXPECT_EQ(Ada.Window()->UndoManager().UndoCount(), undo);
    // The pastes stay out of the undo list but are still sent, so Bob holds the original and three
    // copies.
    EXPECT_EQ(Count(Bob), 4);
    EXPECT_NE(Shape(Ada, 3)->ShapeID(), Shape(Ada, 0)->ShapeID()) << "copies get ids of their own";

    // Zoomed in, the copies still step by document units: the step does not grow with the view.
    Ada.ChangeView(2, 2);
    Word v = 'V';
    Char none = 0;
    Window().KeyDown(v, none, {ssCtrl});
    // This is the fourth paste in the row. With a factor of 0.875 the copy lies 35 units away,
    // whatever the zoom.
    EXPECT_NEAR(Shape(Ada, 4)->GetBounds().Left - original.Left, 40 * fx, 0.03f);

    // On another page the first paste lies in place.
    Ada.SetActivePage(1);
    Ada.PasteFromClipboard();
    ASSERT_EQ(Count(Ada, 1), 1);
    const TRectF inPlace = Shape(Ada, 0, 1)->GetBounds();
    EXPECT_NEAR(inPlace.Left, original.Left, 0.03f);
    EXPECT_NEAR(inPlace.Top, original.Top, 0.03f);
}

TEST_F(AnnotationEditor, TheTextToolPlacesAnEditorWhoseTextBecomesAShape) {
    TForm form(nullptr);
    ShowOnPaintBoxOf(form);
    struct TCase {
        const char* Name;
        TPointF From, To;
        const char16_t* Text;
        TRectF Box;
    };
    // The expected boxes follow from the start point. A click at 700,560 would reach 850,620 and
    // is cut to 800,600. The drag of 10 by 9 is raised to 25 by 30, giving 325,330.
    const TCase cases[] = {
        {"a click opens a box of 150 by 60", {100, 100}, {100, 100}, u"Hello", {100, 100, 250, 160}},
        {"a small drag gives at least 25 by 30", {300, 300}, {310, 309}, u"Hi", {300, 300, 325, 330}},
        {"clipped to the view", {700, 560}, {700, 560}, u"Edge", {700, 560, 800, 600}},
        {"an empty text makes nothing", {50, 400}, {50, 400}, u"", {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Ada.DeleteAll();
        Drag(amText, c.From, c.To);
        // The text tool returns to select mode by itself once the editor is open. The editor
        // survives this change, whereas the later switch to amPen closes it.
        EXPECT_EQ(Ada.GetAnnotationMode(), amSelect);
        ASSERT_TRUE(Ada.IsTextEditingMode());
        ASSERT_NE(Window().TextEditor(), nullptr);
        Window().TextEditor()->SetText(c.Text);
        Ada.SetAnnotationMode(amPen); // commits the text
        EXPECT_FALSE(Ada.IsTextEditingMode());
        EXPECT_EQ(Window().TextEditor(), nullptr);
        ASSERT_EQ(Count(Ada), *c.Text ? 1 : 0);
        if (!*c.Text) continue;
        auto* text = dynamic_cast<TvxAnnotationText*>(Shape(Ada, 0));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetText(), c.Text);
        EXPECT_EQ(text->GetRect(), c.Box);
        EXPECT_EQ(text->TextFontStyle()->GetSize(), 12);
        ASSERT_EQ(Count(Bob), 1);
        EXPECT_EQ(dynamic_cast<TvxAnnotationText*>(Shape(Bob, 0))->GetText(), c.Text);
    }
    // The form is local and is destroyed before the fixture's Ada, so the editor has to be taken
    // off it first.
    Ada.Hide();
}

// The editor sits in a resizable wrapper: its dots size the box and its edge moves it, and the text shape takes
// the box where the user left it.
TEST_F(AnnotationEditor, TheTextEditorIsSizedByItsDotsAndMovedByItsEdge) {
    TForm form(nullptr);
    ShowOnPaintBoxOf(form);
    // These events go in through the form and not through the annotation window, so the form's own
    // dispatch has to find the wrapper. The coordinates can be document units because the box
    // fills the form at zoom 1.
    const auto drag = [&](TPointF lFrom, TPointF lTo) {
        form.MouseMove({}, lFrom.X, lFrom.Y);
        form.MouseDown(mbLeft, {ssLeft}, lFrom.X, lFrom.Y);
        form.MouseMove({ssLeft}, (lFrom.X + lTo.X) / 2, (lFrom.Y + lTo.Y) / 2);
        form.MouseMove({ssLeft}, lTo.X, lTo.Y);
        form.MouseUp(mbLeft, {}, lTo.X, lTo.Y);
    };
    Drag(amText, {100, 100}, {100, 100}); // a box of 150 by 60
    ASSERT_NE(Window().TextEditor(), nullptr);
    // The text control sits directly inside the wrapper, so its parent is the object that carries
    // the dots.
    auto* wrapper = dynamic_cast<TResizableControlWrapper*>(Window().TextEditor()->GetParent());
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->GetSelectionDotVisible());
    EXPECT_EQ(wrapper->GetSelectionDotWidth(), 6);
    EXPECT_EQ(wrapper->GetContentBounds(), (TRectF{100, 100, 250, 160}));

    // The corner moves by 40,20 and the top left corner stays.
    drag({250, 160}, {290, 180}); // the south-east dot
    EXPECT_EQ(wrapper->GetContentBounds(), (TRectF{100, 100, 290, 180}));
    // The press at y = 98 is two units above the content, on the wrapper's edge. The drag of 20,30
    // shifts all four sides: 100,100,290,180 becomes 120,130,310,210.
    drag({200, 98}, {220, 128}); // the top edge
    EXPECT_EQ(wrapper->GetContentBounds(), (TRectF{120, 130, 310, 210}));
    // A zoom keeps the box on its place of the picture, a rotation turns it with the picture.
    Window().ChangeView(2, 2);
    EXPECT_EQ(wrapper->GetContentBounds(), (TRectF{240, 260, 620, 420}));
    Window().ChangeView(1, 1);
    Window().ChangeViewRotate(90);
    // The wrapper turns with the sign opposite to the view's angle.
    EXPECT_EQ(wrapper->GetRotationAngle(), -90);
    Window().ChangeViewRotate(0);

    Window().TextEditor()->SetText(u"Moved");
    Ada.SetAnnotationMode(amPen); // commits the text
    EXPECT_EQ(Window().TextEditor(), nullptr);
    ASSERT_EQ(Count(Ada), 1);
    auto* text = dynamic_cast<TvxAnnotationText*>(Shape(Ada, 0));
    ASSERT_NE(text, nullptr);
    // The shape matches the box from before the zoom and the rotation, so going there and back
    // must not shift it.
    EXPECT_EQ(text->GetRect(), (TRectF{120, 130, 310, 210}));
    Ada.Hide();
}

// The factor is 1 - edge / (2 * size), with 0.5 as its floor: 900 of 800 would give 0.4375. For
// the last rectangle, paste 3 moves the right edge from 798 to about 813, so the copy is pushed
// back to end at 800 and keeps its width of 98.
TEST(AnnotationPaste, TheOffsetShrinksTowardsTheFarEdgeAndStaysInside) {
    const TSizeF doc{800, 600};
    EXPECT_FLOAT_EQ(PasteEdgeFactor(0, 800), 1);
    EXPECT_FLOAT_EQ(PasteEdgeFactor(400, 800), 0.75f);
    EXPECT_FLOAT_EQ(PasteEdgeFactor(800, 800), 0.5f);
    EXPECT_FLOAT_EQ(PasteEdgeFactor(900, 800), 0.5f) << "kept within 0.5";
    EXPECT_EQ(PasteBounds(TRectF(0, 0, 100, 60), 1, doc),
              TRectF(10 * 0.9375f, 10 * 0.95f, 100 + 10 * 0.9375f, 60 + 9.5f));
    // Beyond the far edge the copy is pushed back inside.
    EXPECT_EQ(PasteBounds(TRectF(700, 500, 798, 598), 3, doc), TRectF(702, 502, 800, 600));
}

TEST_F(AnnotationEditor, PointerMovesGoOutAtMostOncePerIntervalTheFirstAtOnce) {
    Ada.SetAnnotationMode(amPointer);
    // Entering the mode announces the pointer, before any mouse movement.
    EXPECT_EQ(SentOf(acMoveablePointer, paStart), 1);
    ASSERT_TRUE(Bob.IsUserAnnotationPointerVisible(1));
    std::vector<uint64_t> sentAt;
    for (int i = 0; i <= 20; ++i) {
        // A single move can send more than one message, so each new one is looked at and the
        // paMove messages are picked out.
        const size_t before = Sent.size();
        Window().MouseMove({}, 100 + float(i), 100);
        for (size_t k = before; k < Sent.size(); ++k)
            if (Sent[k].Action == paMove) sentAt.push_back(Now);
        Now += 10;
    }
    ASSERT_FALSE(sentAt.empty());
    EXPECT_EQ(sentAt.front(), 100000u) << "the first move goes at once";
    for (size_t i = 1; i < sentAt.size(); ++i)
        EXPECT_GE(sentAt[i] - sentAt[i - 1], 65u);
    // Moves come every 10 ms. After the one at 0, the first that is at least 65 ms later is at 70,
    // then 140; the next would be at 210, past the last move at 200.
    EXPECT_EQ(sentAt.size(), 3u) << "0, 70 and 140 ms of 200";
    EXPECT_EQ(SentOf(acMoveablePointer, paVisible), 1) << "shown on the first move";
    // Bob sees the pointer at the virtual point of the last sent move (140 ms: x = 114 of 800).
    const std::vector<TvxAnnotationPointer> seen = Bob.Pointers();
    ASSERT_EQ(seen.size(), 1u);
    // The move at 140 ms is number 14, so x = 114, which is 583.68 in virtual units.
    EXPECT_NEAR(seen[0].Virtual.X, 114 * 4096.0f / 800, 0.2f);
    EXPECT_EQ(seen[0].AnnotatorName, u"Ada");

    // A key frame carries the local pointer; leaving the mode finishes it on the other side.
    TvxAnnotator cy(3, nullptr, false, 95, 65);
    cy.NewDocument(2, 800, 600);
    cy.SetAnnotations(Ada.GetAnnotations(), false);
    EXPECT_TRUE(cy.IsUserAnnotationPointerVisible(1));
    Ada.SetAnnotationMode(amPen);
    EXPECT_EQ(SentOf(acMoveablePointer, paFinish), 1);
    EXPECT_FALSE(Bob.IsUserAnnotationPointerVisible(1));
}

TEST_F(AnnotationEditor, HideAndShowKeepTheStylesModeAndPointer) {
    Ada.Window()->PenLineStyle()->SetWidth(7);
    Ada.SetAnnotationMode(amPointer);
    Ada.SetPointerID(6);
    Ada.SetAnnotationMode(amSelect);
    Ada.SetAnnotationMode(amPointer); // restarts with the new sprite
    Ada.Hide();
    EXPECT_FALSE(Ada.GetEditMode());
    EXPECT_EQ(Ada.LineStylePen()->GetWidth(), 7);
    EXPECT_EQ(Ada.GetAnnotationMode(), amPointer);
    // The window reports the pointer id, so it reads 0 while hidden. The chosen 6 is still
    // remembered and comes back with the next Show.
    EXPECT_EQ(Ada.GetPointerID(), 0) << "without window";
    // Without a window every editing call does nothing.
    Ada.Undo();
    Ada.DeleteAll();
    EXPECT_FALSE(Ada.CanUndo());
    EXPECT_EQ(Ada.GetSelectionCount(), 0);
    EXPECT_EQ(Ada.GetUndoText(), u"");
    Ada.Show(nullptr, false);
    EXPECT_TRUE(Ada.GetEditMode());
    EXPECT_EQ(Ada.GetAnnotationMode(), amPointer);
    EXPECT_EQ(Ada.GetPointerID(), 6);
    EXPECT_EQ(Ada.Window()->PenLineStyle()->GetWidth(), 7);
    Ada.Hide();
    // The second argument overrides the remembered pointer mode.
    Ada.Show(nullptr, true);
    EXPECT_EQ(Ada.GetAnnotationMode(), amView) << "forced view mode";
}

TEST_F(AnnotationEditor, ThePageDocumentIsDrawnByTheOpenEditorNotIntoTheShareImage) {
    Drag(amBox, {10, 10}, {60, 50});
    TvxBitmap image(80, 80);
    // Counts the pixels that are not white and whitens them in the same pass, so every call also
    // prepares the image for the next drawing. Rows are found by Pitch, which need not equal Width
    // * 4.
    const auto inked = [&] {
        TBitmapData d;
        image.Map(TMapAccess::ReadWrite, d);
        int n = 0;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                uint32_t& p = reinterpret_cast<uint32_t*>(d.Data + size_t(y) * d.Pitch)[x];
                n += p != 0xFFFFFFFFu;
                p = 0xFFFFFFFFu;
            }
        image.Unmap(d);
        return n;
    };
    // This call serves to blank the image; its count means nothing yet.
    inked();
    Ada.Draw(image, 1, 1);
    EXPECT_EQ(inked(), 0) << "nothing drawn while the editor is open";
    Ada.Hide();
    Ada.Draw(image, 1, 1);
    // The outline of a 50 by 40 box is about 180 pixels long, so more than 300 inked pixels also
    // asks for a line wider than one pixel.
    EXPECT_GT(inked(), 300) << "the outline of the box";
}

// Key frames are built on the engine's network thread while the main thread starts and ends the local pointer
// and receives the others' pointers: the document lock is always taken before the pointer lock.
// The pointers a key frame lists, as another participant reads them.
std::vector<std::tuple<int32_t, int32_t, String, float, float, bool>> PointersIn(const TBytes& lKeyFrame) {
    // A new reader has seen nothing else, so its pointers come from this key frame alone. The
    // sprite is left out of the tuple because frames are compared by value.
    TvxAnnotator reader(4, nullptr, false, 95, 65);
    reader.NewDocument(2, 800, 600);
    reader.SetAnnotations(lKeyFrame, false);
    std::vector<std::tuple<int32_t, int32_t, String, float, float, bool>> out;
    for (const TvxAnnotationPointer& p : reader.Pointers())
        out.emplace_back(p.AnnotatorID, p.PointerID, p.AnnotatorName, p.Virtual.X, p.Virtual.Y, p.Visible);
    return out;
}

// Without ThreadSanitizer a wrong lock order shows as a hang here, and a frame built outside the locks as one
// whose pointers match no state the main thread left.
TEST_F(AnnotationEditor, KeyFramesBuiltOnAnotherThreadMeetPointerChangesInLockOrder) {
    TvxAnnotator cy(3, nullptr, false, 95, 65);
    cy.NewDocument(2, 800, 600);
    Bob.OnSendAnnotations = nullptr;
    std::vector<TBytes> fromCy;
    // Cy serves to produce three messages, kept in the order start, move, finish; step picks among
    // them by i % 3.
    cy.OnSendAnnotations = [&](TvxAnnotator*, const TBytes& lData, TvxAnnotationCustomCommand*) {
        fromCy.push_back(lData);
    };
    cy.SendCommand(*TvxAnnotationCommandMoveablePointer::CreateStart(3, 4, u"Cy"));
    cy.SendCommand(*TvxAnnotationCommandMoveablePointer::CreateMove(3, 2048, 1024));
    cy.SendCommand(*TvxAnnotationCommandMoveablePointer::CreateFinish(3));
    for (const TBytes& m : fromCy)
        Ada.SetAnnotations(m, false);
    // The loop above ended with Cy's finish. Sending the start again puts the pointer back, so
    // that the key frame taken next lists it.
    Ada.SetAnnotations(fromCy[0], false);
    const TBytes withCysPointer = Ada.GetAnnotations();

    // The steps repeat every 30; the states each change leaves, read on this thread before the other one starts.
    const auto step = [&](int i, const std::function<void()>& lAfterEachChange) {
        // Periods of 2 for the mode, 3 for Cy's messages and 5 for the key frame give the cycle of
        // 30.
        Ada.SetAnnotationMode(i % 2 ? amPointer : amSelect);
        lAfterEachChange();
        Ada.SetAnnotations(fromCy[size_t(i % 3)], false);
        lAfterEachChange();
        if (i % 5 == 0) Ada.SetAnnotations(withCysPointer, false);
        lAfterEachChange();
    };
    // A state is recorded after every single change, not just after each step, since the other
    // thread may build its frame between two changes.
    std::vector<decltype(PointersIn({}))> states{PointersIn(Ada.GetAnnotations())};
    for (int i = 0; i < 30; ++i)
        step(i, [&] { states.push_back(PointersIn(Ada.GetAnnotations())); });
    // Both kinds of state must occur. If the list were always empty or always filled, finding a
    // frame among the states would show little.
    EXPECT_GT(std::count_if(states.begin(), states.end(), [](const auto& s) { return s.empty(); }), 0);
    EXPECT_GT(std::count_if(states.begin(), states.end(), [](const auto& s) { return !s.empty(); }), 0);

    constexpr int cFrames = 50;
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::vector<TBytes> kept;
    std::thread network([&] {
        while (!stop) {
            TBytes k = Ada.GetAnnotations();
            if (!TvxAnnotator::IsKeyframe(k)) continue;
            // Keeping stops at 50 while counting goes on. The frame is stored before the counter
            // rises, so once frames reaches 50, kept is full.
            if (kept.size() < cFrames) kept.push_back(std::move(k));
            ++frames;
        }
    });
    // However the threads are scheduled, the changes go on until the other thread built its frames among them.
    for (int i = 0; i < 200 || frames < cFrames; ++i)
        step(i, [] {});
    stop = true;
    // The join has to come before kept is read, as the vector has no lock of its own and the other
    // thread writes to it until then.
    network.join();

    ASSERT_EQ(kept.size(), size_t(cFrames));
    for (const TBytes& k : kept)
        EXPECT_NE(std::find(states.begin(), states.end(), PointersIn(k)), states.end());
}

TEST(AnnotationPointerSprite, AKeyFrameReplacesTheSpritesOfOthersPointers) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TForm layer(nullptr);
    TvxAnnotator bob(2, nullptr, false, 95, 65), cy(3, nullptr, false, 95, 65);
    for (TvxAnnotator* a : {&bob, &cy})
        a->NewDocument(1, 800, 600);
    bob.SetOwnerLayerOfPointer(&layer);
    // Turns virtual units into screen pixels: 800,400 becomes 100 + 100, 50 + 50, that is 200,100.
    // The later pointers at 1600 and 2400 land on x = 300 and 400.
    bob.OnUpdatePointerPos = [](TvxAnnotator*, TvxAnnotatorUpdatePointerPosArgs& a) {
        a.OutScreenX = 100 + int32_t(a.InX / 8);
        a.OutScreenY = 50 + int32_t(a.InY / 8);
    };
    std::vector<TBytes> sent;
    cy.OnSendAnnotations = [&](TvxAnnotator*, const TBytes& lData, TvxAnnotationCustomCommand*) {
        sent.push_back(lData);
    };
    // Cy encodes a command on behalf of user 1 and Bob receives the bytes, so his sprite is made
    // the way a remote message would make it.
    const auto apply = [&](std::unique_ptr<TvxAnnotationCommandMoveablePointer> c) {
        cy.SendCommand(*c);
        bob.SetAnnotations(sent.back(), false);
    };
    apply(TvxAnnotationCommandMoveablePointer::CreateStart(1, 8, u"Ada"));
    apply(TvxAnnotationCommandMoveablePointer::CreateMove(1, 800, 400));
    ASSERT_EQ(bob.Pointers().size(), 1u);
    // A weak pointer does not keep the sprite alive, so it can show below that Bob let go of it.
    const std::weak_ptr<TvxAnnotationPointerSprite> ada = bob.Pointers()[0].Sprite;
    ASSERT_FALSE(ada.expired());
    EXPECT_EQ(ada.lock()->Location(), (TPoint{200, 100}));
    EXPECT_TRUE(ada.lock()->GetVisible());

    // Cy's key frame lists two pointers of its own: they replace Ada's, each where it is listed.
    TvxAnnotator dee(4, nullptr, false, 95, 65);
    dee.NewDocument(1, 800, 600);
    // Dee gathers both pointers without Bob hearing of them. He learns of them from the key frame
    // alone.
    for (auto [user, x] : {std::pair{7, 1600.0f}, {8, 2400.0f}}) {
        cy.SendCommand(*TvxAnnotationCommandMoveablePointer::CreateStart(user, 6, u"P"));
        dee.SetAnnotations(sent.back(), false);
        cy.SendCommand(*TvxAnnotationCommandMoveablePointer::CreateMove(user, x, 800));
        dee.SetAnnotations(sent.back(), false);
    }
    // The returned area is the whole virtual page, not the surroundings of the two pointers.
    EXPECT_EQ(bob.SetAnnotations(dee.GetAnnotations(), false), TRectF(0, 0, 4096, 4096));
    EXPECT_TRUE(ada.expired()) << "Ada's sprite is gone";
    const std::vector<TvxAnnotationPointer> now = bob.Pointers();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].Sprite->Location(), (TPoint{300, 150}));
    EXPECT_EQ(now[1].Sprite->Location(), (TPoint{400, 150}));
}

TEST(AnnotationPointerSprite, FramesHotSpotsTimersAndTheFadingLabel) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TvxAnnotationPointerSprite arrow(1, 6, u"", true, false, nullptr);
    EXPECT_EQ(arrow.FrameSize(), (TSize{28, 28})) << "56 at scale 2";
    EXPECT_EQ(arrow.HotSpot(), (TPoint{8, 2}));
    EXPECT_FALSE(arrow.Animated()) << "one frame and no label";
    EXPECT_FALSE(arrow.Placed());
    arrow.Move(300, 200);
    EXPECT_TRUE(arrow.Placed());
    EXPECT_TRUE(arrow.GetVisible()) << "the first move shows it";
    // The hot spot lies on the given point: 300 - 8 and 200 - 2 give the corner 292,198, and the
    // frame of 28 leads to 320,226.
    EXPECT_EQ(arrow.Form()->GetBounds(), (TRect{292, 198, 320, 226}));

    uint64_t now = 1000;
    TvxAnnotationPointerSprite ring(1, 1, u"Ada", true, false, nullptr);
    // Ticks stays at 1000 throughout, while the later times are passed to Step directly.
    ring.Ticks = [&] { return now; };
    EXPECT_TRUE(ring.Animated());
    EXPECT_GT(ring.LayerSize().Width(), ring.FrameSize().Width()) << "the label widens the layer";
    ring.Move(10, 10);
    ring.Step(now); // the first step only starts the clock
    const int32_t frame = ring.FrameIndex();
    ring.Step(now + 70); // a tick late by 3.5 intervals of 20 ms
    // 70 / 20 is 3.5, so three whole frames pass. The modulo covers a start near the end of the 18
    // frames.
    EXPECT_EQ(ring.FrameIndex(), (frame + 3) % 18);
    EXPECT_EQ(ring.LabelAlphaDelta(), 0) << "fully shown while it moves";
    ring.Step(now + 2100);
    EXPECT_LT(ring.LabelAlphaDelta(), 0) << "two seconds still: the label fades";
    ring.Move(10, 10);
    EXPECT_LT(ring.LabelAlphaDelta(), 0) << "a move to the same place does not bring it back";
    TBitmap target(200, 60);
    // The label's alpha changes while painting, so the fade is driven by repeated frames without
    // any Step. Sixty are enough to reach 0, where it must stay.
    for (int i = 0; i < 60; ++i) {
        target.Canvas().BeginScene();
        ring.PaintFrame(target.Canvas());
        target.Canvas().EndScene();
    }
    EXPECT_EQ(ring.LabelAlpha(), 0);
    ring.Move(20, 10);
    EXPECT_GT(ring.LabelAlphaDelta(), 0) << "the next movement fades it in";
}

} // namespace
