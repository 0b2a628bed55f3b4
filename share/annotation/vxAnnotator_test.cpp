/*
 * Exercises annotators inside one process, with no meeting server: the bytes one sends are handed
 * straight to another, and the saved documents of both are compared. The fixture wires Ada's send
 * event to Bob's SetAnnotations, so Bob has applied a command by the time Ada's SendCommand
 * returns. The link runs one way, and nothing Bob changes reaches Ada. The remaining tests use a
 * single annotator and check coordinate mapping, or read back pixels from bitmaps it has drawn or
 * printed into.
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/fmx/FMX.Offscreen.h"
#include "share/annotation/vxAnnotator.h"

namespace {

// Pitch counts bytes, so the row offset is added before the cast and lX then steps in 32-bit
// pixels. Neither coordinate is checked, so callers must stay inside the bitmap. It maps and
// unmaps on each call.
uint32_t PixelAt(TvxBitmap& lBitmap, int lX, int lY) {
    TBitmapData d;
    lBitmap.Map(TMapAccess::Read, d);
    const uint32_t p = reinterpret_cast<const uint32_t*>(d.Data + size_t(lY) * d.Pitch)[lX];
    lBitmap.Unmap(d);
    return p;
}

void Fill(TvxBitmap& lBitmap, uint32_t lColor) {
    TBitmapData d;
    lBitmap.Map(TMapAccess::Write, d);
    // Writes the pixels as one unbroken run, which relies on rows following each other without
    // padding.
    for (int i = 0; i < d.Width * d.Height; ++i)
        reinterpret_cast<uint32_t*>(d.Data)[i] = lColor;
    lBitmap.Unmap(d);
}

// Does the change locally and then sends it, both under one hold of the lock, because the
// annotator's writer is used under the document lock. A command set to cmForUndo goes through the
// same two steps.
void Send(TvxAnnotator& lFrom, TvxAnnotationCustomCommand& lCommand) {
    lFrom.Document().Lock();
    lCommand.DoOperation();
    lFrom.SendCommand(lCommand);
    lFrom.Document().Unlock();
}

struct TwoAnnotators : ::testing::Test {
    // Both start with the same page count and size; otherwise the byte comparisons of their key
    // frames could not come out equal.
    TwoAnnotators() {
        for (TvxAnnotator* a : {&Ada, &Bob})
            a->NewDocument(3, 800, 600);
        // Sent gathers each message so that a test can inspect or cut one, while Changed holds
        // just the area reported for the latest.
        Ada.OnSendAnnotations = [this](TvxAnnotator*, const TBytes& lData, TvxAnnotationCustomCommand*) {
            Sent.push_back(lData);
            Changed = Bob.SetAnnotations(lData, false);
        };
    }
    // The local user's change as the overlay editor makes it, kept as its undo list would keep it.
    template <typename TCommand, typename... TArgs>
    TCommand& Change(TvxAnnotator& lFrom, int32_t lPage, TArgs&&... lArgs) {
        TvxAnnotationDocument& doc = lFrom.Document();
        auto command = std::make_unique<TCommand>(nullptr, &doc, doc.GetPage(lPage), std::forward<TArgs>(lArgs)...);
        // The reference stays good while Kept grows, because the vector moves the owning pointers
        // and not the commands themselves.
        TCommand& c = *command;
        Kept.push_back(std::move(command));
        return c;
    }
    // The first argument is the annotator id stamped on shapes made here, so the two must differ.
    // 95 is the bitmap quality and 65 the pointer update interval.
    TvxAnnotator Ada{1, nullptr, true, 95, 65};
    TvxAnnotator Bob{2, nullptr, true, 95, 65};
    std::vector<TBytes> Sent;
    TRectF Changed;
    // Declared after the annotators and therefore destroyed before them, while the documents the
    // commands point to still exist.
    std::vector<std::unique_ptr<TvxAnnotationCustomCommand>> Kept;
};

TEST_F(TwoAnnotators, CommandsSentByOneLeaveTheOtherWithTheSameDocument) {
    const PvxAnnotationPen pen = NewAnnotationPen(0xFF0000FF, 4);
    auto* stroke = new TvxAnnotationFreehand(*pen, {{10, 10}, {30, 0}, {50, 20}, {70, 10}});
    Send(Ada, Change<TvxAnnotationCommandAddShape>(Ada, 0, stroke));
    ASSERT_EQ(Sent.size(), 1u);
    EXPECT_EQ(Sent[0][0], cAnnotationCommand);
    const TRectF bounds = stroke->GetBounds(); // an added shape reports its own bounds
    for (auto [got, want] : {std::pair{Changed.Left, bounds.Left},
                             {Changed.Top, bounds.Top},
                             {Changed.Right, bounds.Right},
                             {Changed.Bottom, bounds.Bottom}})
        EXPECT_NEAR(got, want, 0.2f);
    auto* box = new TvxAnnotationBox(*pen, TRectF(100, 100, 200, 180), *NewAnnotationBrush(0x80FF0000));
    Send(Ada, Change<TvxAnnotationCommandAddShape>(Ada, 0, box));
    TvxAnnotationTextFont font{16, {}, u"Sans", 0xFF000000};
    auto* text = new TvxAnnotationText(TRectF(300, 300, 500, 340), *NewAnnotationTextFont(font), u"Hi");
    Send(Ada, Change<TvxAnnotationCommandAddShape>(Ada, 2, text));
    EXPECT_TRUE(Changed.IsEmpty()) << "page 2 is not shown";

    auto& move = Change<TvxAnnotationCommandMoveShapes>(Ada, 0, 15.0f, -5.0f);
    move.AddShape(box);
    move.AddShape(stroke);
    Send(Ada, move);
    auto& style = Change<TvxAnnotationCommandChangeLineStyle>(Ada, 0, 1, NewAnnotationPen(0x8000FF00, 9));
    style.AddShape(box);
    Send(Ada, style);
    Send(Ada, Change<TvxAnnotationCommandChangeText>(Ada, 2, text, NewAnnotationPen(), u"Hello there",
                                                     NewAnnotationTextFont(font), TRectF(300, 300, 560, 380)));
    // Comparing the whole saved documents covers shapes, styles, text and pages at once, without a
    // check for each property.
    EXPECT_EQ(Bob.GetAnnotations(), Ada.GetAnnotations());

    // Undone here and sent for undo: the other side repeats the step.
    for (TvxAnnotationCustomCommand* c : std::vector<TvxAnnotationCustomCommand*>{&style, &move}) {
        // The list runs newest first, style and then move, as an undo list would be walked back.
        // Send then performs the step in undo mode before passing it on.
        c->SetMode(cmForUndo);
        Send(Ada, *c);
    }
    // Page 0 holds the stroke and the box at this point, so the delete leaves 1 shape and undoing
    // it brings the count back to 2.
    auto& del = Change<TvxAnnotationCommandDeleteShapes>(Ada, 0);
    del.AddShape(stroke);
    Send(Ada, del);
    EXPECT_EQ(Bob.Document().GetPage(0)->Count(), 1);
    EXPECT_EQ(Bob.GetAnnotations(), Ada.GetAnnotations());
    del.SetMode(cmForUndo);
    Send(Ada, del);
    EXPECT_EQ(Bob.Document().GetPage(0)->Count(), 2);
    EXPECT_EQ(Bob.GetAnnotations(), Ada.GetAnnotations());

    // Someone who comes in late gets it all in one key frame.
    TvxAnnotator cy(3, nullptr, true, 95, 65);
    // Starts with a single page on purpose: the key frame has to bring the page count along, or
    // the text on page 2 could not be found below.
    cy.NewDocument(1, 800, 600);
    EXPECT_TRUE(TvxAnnotator::IsKeyframe(Ada.GetAnnotations()));
    EXPECT_EQ(cy.SetAnnotations(Ada.GetAnnotations(), false), TRectF(0, 0, 4096, 4096));
    EXPECT_EQ(cy.GetAnnotations(), Ada.GetAnnotations());
    EXPECT_TRUE(cy.HasAnnotations(2));
    cy.ClearPage(2);
    EXPECT_FALSE(cy.HasAnnotations(2));
    EXPECT_TRUE(cy.HasAnnotations(0));
}

TEST_F(TwoAnnotators, MessagesThatAreNotAnnotationsChangeNothingAndBrokenOnesReleaseTheDocument) {
    Send(Ada, Change<TvxAnnotationCommandAddShape>(
                  Ada, 0, new TvxAnnotationLine(*NewAnnotationPen(0xFF000000, 2), {0, 0}, {10, 10})));
    // Taken with a line already on the page, so that a document wrongly emptied by a bad message
    // would show up as a difference.
    const TBytes before = Bob.GetAnnotations();
    int raised = 0;
    Bob.OnBeforeReceiveAnnotations = [&](TvxAnnotator*) { ++raised; };
    // One message is empty, two begin with a byte (0 or 3) that is no message kind, and the last
    // is marked as a command but must still have no effect.
    for (const TBytes& m : {TBytes{}, TBytes{0, 0x82}, TBytes{3, 0x82, 0x80}, TBytes{2, 0x82, 0x96}}) {
        EXPECT_TRUE(Bob.SetAnnotations(m, false).IsEmpty());
        EXPECT_EQ(Bob.GetAnnotations(), before);
    }
    // The event fires before the content is judged, so it counts the messages that were ignored as
    // well, the empty one included.
    EXPECT_EQ(raised, 4);
    // A command cut short is refused; the document's lock is free again for the other threads.
    const TBytes cut(Sent[0].begin(), Sent[0].end() - 3);
    EXPECT_THROW(Bob.SetAnnotations(cut, false), EReadError);
    EXPECT_THROW(Bob.SetAnnotations(TBytes{2, 0x84}, false), EInvalidOperation) << "stream version 2";
    // Asked from a second thread because a lock that its owner may enter again would let this
    // thread through even if the failed calls had left it held.
    auto other = std::async(std::launch::async, [&] { return Bob.GetAnnotations(); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(other.get(), before);
}

TEST_F(TwoAnnotators, PointersOfOthersFollowTheirCommandsAndKeyFrames) {
    std::vector<TPointF> placed;
    // Plays the part of the view, which decides where a pointer lands. Dividing by 4 turns
    // 2048,1024 into 512,256, the screen position expected below.
    Bob.OnUpdatePointerPos = [&](TvxAnnotator*, TvxAnnotatorUpdatePointerPosArgs& a) {
        placed.push_back({a.InX, a.InY});
        a.OutScreenX = int32_t(a.InX / 4);
        a.OutScreenY = int32_t(a.InY / 4);
    };
    // Pointer commands are just sent, not performed on Ada's side, so she keeps no pointer records
    // of her own. The key frame check further down depends on that.
    const auto send = [&](std::unique_ptr<TvxAnnotationCommandMoveablePointer> c) { Ada.SendCommand(*c); };
    send(TvxAnnotationCommandMoveablePointer::CreateMove(1, 5, 5));
    EXPECT_TRUE(placed.empty()) << "no pointer yet";
    send(TvxAnnotationCommandMoveablePointer::CreateStart(1, 3, u"Ada"));
    // A start is enough to make the pointer visible; the explicit visible command comes later.
    EXPECT_TRUE(Bob.IsUserAnnotationPointerVisible(1));
    send(TvxAnnotationCommandMoveablePointer::CreateMove(1, 2048, 1024));
    send(TvxAnnotationCommandMoveablePointer::CreateVisible(1, true));
    ASSERT_EQ(Bob.Pointers().size(), 1u);
    EXPECT_EQ(Bob.Pointers()[0].Screen, (TPoint{512, 256}));
    EXPECT_EQ(Bob.Pointers()[0].AnnotatorName, u"Ada");
    EXPECT_TRUE(Bob.Pointers()[0].Visible);
    send(TvxAnnotationCommandMoveablePointer::CreateStart(1, 4, u"Ada again"));
    EXPECT_EQ(Bob.Pointers().size(), 1u) << "a new start replaces the pointer";
    EXPECT_EQ(Bob.Pointers()[0].PointerID, 4);

    // A key frame with pointers replaces them all; one without leaves them.
    TvxAnnotator cy(3, nullptr, true, 95, 65);
    cy.NewDocument(3, 800, 600);
    // Cy is not wired to Ada, so the messages that give it pointers for users 7 and 8 are put
    // together by hand: the kind byte, then one saved command.
    for (int32_t user : {7, 8}) {
        cy.SetAnnotations(TBytes(), false);
        // A new writer for each message keeps the bytes down to a single record.
        TvxAnnotationWriter w(false, 1, 1);
        TvxAnnotationCommandMoveablePointer::CreateStart(user, user, u"P" + IntToStr(user))->Save(w);
        TBytes m{cAnnotationCommand};
        const TBytes b = w.ToByteArray();
        m.insert(m.end(), b.begin(), b.end());
        cy.SetAnnotations(m, false);
    }
    // Bob knew only user 1, whom this key frame does not list, so that pointer goes and 7 and 8
    // take its place.
    Bob.SetAnnotations(cy.GetAnnotations(), false);
    EXPECT_FALSE(Bob.IsUserAnnotationPointerVisible(1));
    EXPECT_TRUE(Bob.IsUserAnnotationPointerVisible(7));
    EXPECT_TRUE(Bob.IsUserAnnotationPointerVisible(8));
    // Ada's key frame carries no pointers, and this must not be read as an order to remove Bob's
    // two.
    Bob.SetAnnotations(Ada.GetAnnotations(), false);
    EXPECT_EQ(Bob.Pointers().size(), 2u);
    Bob.DeleteUser(7);
    EXPECT_FALSE(Bob.IsUserAnnotationPointerVisible(7));
    // Ada sends this for user 8: the pointer is chosen by the id inside the command, not by who
    // sent it.
    send(TvxAnnotationCommandMoveablePointer::CreateFinish(8));
    EXPECT_FALSE(Bob.IsUserAnnotationPointerVisible(8));
}

TEST(Annotator, VirtualPointsAndRectanglesMapToTheView) {
    // The virtual area is 4096 wide and high: 2048 / 4096 * 800 + 10 = 410 and 1024 / 4096 * 600 +
    // 20 = 170.
    EXPECT_EQ(TvxAnnotator::VirtualToView(TPointF(2048, 1024), 10, 20, 800, 600), (TPoint{410, 170}));
    // The left edge comes to about 19.57 and must give 19, so the fraction is dropped there and
    // not rounded to 20.
    EXPECT_EQ(TvxAnnotator::VirtualToView(TRectF(100.2f, 0, 4096, 4096), 800, 600), (TRect{19, 0, 800, 600}));
}

TEST(Annotator, DrawsTheActivePageIntoTheShareImageAtTheViewScale) {
    TvxAnnotator a(1, nullptr, true, 95, 65);
    a.NewDocument(2, 400, 300);
    TvxAnnotationDocument& doc = a.Document();
    // At scale 2 this line runs from x 20 to 220 around y 100 and is 8 pixels thick, about rows 96
    // to 104. The points probed below follow from that.
    doc.GetPage(0)->Add(new TvxAnnotationLine(*NewAnnotationPen(0xFFFF0000, 4), {10, 50}, {110, 50}));
    // The filled box covers its whole page, so drawing the wrong page would colour every probed
    // point.
    doc.GetPage(1)->Add(new TvxAnnotationBox(*NewAnnotationPen(0xFF0000FF, 2), TRectF(0, 0, 400, 300),
                                             *NewAnnotationBrush(0xFF0000FF)));
    TvxBitmap view(800, -600);
    Fill(view, 0xFFFFFFFF);
    a.Draw(view, 2, 2);
    EXPECT_EQ(PixelAt(view, 120, 100), 0xFFFF0000u) << "the line, twice as large";
    EXPECT_EQ(PixelAt(view, 30, 97), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(view, 120, 110), 0xFFFFFFFFu) << "outside the line's width";
    EXPECT_EQ(PixelAt(view, 240, 100), 0xFFFFFFFFu) << "past its end";
    EXPECT_EQ(PixelAt(view, 600, 400), 0xFFFFFFFFu) << "page 1 is not shown";

    // Only the source rectangle is painted.
    Fill(view, 0xFFFFFFFF);
    // The source rectangle is in view pixels. The line passes through both x 60 and x 150, but the
    // rectangle stops at 100, so the second point stays white.
    a.Draw(view, 2, 2, Rect(0, 0, 100, 600));
    EXPECT_EQ(PixelAt(view, 60, 100), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(view, 150, 100), 0xFFFFFFFFu);
    Fill(view, 0xFFFFFFFF);
    a.Draw(view, 0, 2, Rect(0, 0, 800, 600));
    EXPECT_EQ(PixelAt(view, 60, 100), 0xFFFFFFFFu) << "a scale of 0 draws nothing";

    // Printing any page, at the printed picture's scale.
    TvxBitmap paper(200, -150);
    Fill(paper, 0xFFFFFFFF);
    TvxAnnotationCanvas canvas(paper);
    canvas.BeginScene(Rect(0, 0, 200, 150));
    canvas.SetScale(0.5f, 0.5f);
    // Print takes the page as an argument and ignores the active one, which is still 0. At half
    // scale the 400 by 300 page fills the paper exactly.
    a.Print(1, canvas);
    // The document has two pages, so page 5 does not exist and printing it must leave the picture
    // as it was.
    a.Print(5, canvas);
    canvas.EndScene();
    EXPECT_EQ(PixelAt(paper, 100, 75), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(paper, 197, 147), 0xFF0000FFu);
    Fill(paper, 0xFFFFFFFF);
    canvas.BeginScene(Rect(0, 0, 200, 150));
    canvas.SetScale(0.5f, 0.5f);
    a.Print(0, canvas);
    canvas.EndScene();
    // Halved, the line lies at y 25 between x 5 and 55.
    EXPECT_EQ(PixelAt(paper, 30, 25), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(paper, 30, 60), 0xFFFFFFFFu);
}

// Dark pixels of a picture inside and outside a rectangle.
std::pair<int, int> DarkPixels(TvxBitmap& lBitmap, const TRect& lInside) {
    // Darkness is judged by the lowest byte alone, which is enough for black text on white. Paler
    // pixels at the glyph edges are not counted.
    int in = 0, out = 0;
    for (int y = 0; y < lBitmap.Height(); ++y)
        for (int x = 0; x < lBitmap.Width(); ++x)
            if ((PixelAt(lBitmap, x, y) & 0xFF) < 0x80) {
                // Right and Bottom are exclusive, so with a rectangle from 40 to 240 column 40
                // counts as inside and column 240 as outside.
                const bool inside = x >= lInside.Left && x < lInside.Right && y >= lInside.Top && y < lInside.Bottom;
                (inside ? in : out)++;
            }
    return {in, out};
}

TEST(Annotator, TextIsDrawnInsideItsBoxOnScreenAndInPrint) {
    // Needed before text is drawn; the other drawing tests use lines and boxes only and do without
    // it.
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TvxAnnotator a(1, nullptr, true, 95, 65);
    a.NewDocument(1, 200, 100);
    TvxAnnotationTextFont font{12, {}, String(), 0xFF000000};
    a.Document().GetPage(0)->Add(
        new TvxAnnotationText(TRectF(20, 10, 120, 60), *NewAnnotationTextFont(font), u"Hello annotations"));
    for (bool printer : {false, true}) {
        TvxBitmap picture(400, -200);
        Fill(picture, 0xFFFFFFFF);
        TvxAnnotationCanvas canvas(picture);
        canvas.SetPrinterMode(printer);
        canvas.BeginScene(Rect(0, 0, 400, 200));
        canvas.SetScale(2, 2);
        a.Print(0, canvas);
        canvas.EndScene();
        // The text box from 20,10 to 120,60 doubled by the scale.
        const auto [in, out] = DarkPixels(picture, Rect(40, 20, 240, 120));
        // Without a minimum inside the box, a picture with no text at all would pass the check for
        // stray pixels outside it.
        EXPECT_GT(in, 50) << "printer mode " << printer;
        EXPECT_EQ(out, 0) << "printer mode " << printer;
    }
}

} // namespace
