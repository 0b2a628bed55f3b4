/*
 * Checks the annotation model in memory: pen, brush and path rules, the document with its pages,
 * client scaling and image resources, the undo list, and the commands that edit a page. The
 * command tests share a fixture holding one two-page document. Where undo matters, a local edit is
 * run with DoOperation and then handed to an undo manager, while an edit from another participant
 * passes through a writer, a reader and LoadCommand before DoOperation applies it. Expected
 * numbers are exact except for decoded pixels and one scale factor.
 */
#include <gtest/gtest.h>

#include "share/annotation/vxAnnotationCommands.h"
#include "share/annotation/vxAnnotationDocument.h"
#include "share/annotation/vxCommonUndoRedo.h"

namespace {

TEST(AnnotationStyles, LocksKeepTheirPartOfTheColourAndWidth) {
    TvxAnnotationPen pen(0xAA0000FF, 2);
    // With the opacity locked only the lower 24 bits of the new colour get in: alpha AA stays, and
    // 0xFF00FF00 ends up as 0xAA00FF00.
    pen.SetLocks({plOpacity});
    pen.SetColor(0xFF00FF00);
    EXPECT_EQ(pen.GetColor(), 0xAA00FF00u);
    // SetLocks replaces the earlier set instead of adding to it. Opacity is free again here, so
    // alpha 11 is taken while the colour part 00FF00 stays.
    pen.SetLocks({plColor});
    pen.SetColor(0x11FFFFFF);
    EXPECT_EQ(pen.GetColor(), 0x1100FF00u);
    pen.SetLocks({plColor, plOpacity, plWidth});
    pen.SetColor(0);
    pen.SetWidth(9);
    EXPECT_EQ(pen.GetColor(), 0x1100FF00u);
    EXPECT_EQ(pen.GetWidth(), 2);

    // 0.6 scaled by 0.1 would be 0.06, but Scale stops at 0.5.
    TvxAnnotationPen thin(0, 0.6f);
    thin.Scale(0.1f, 0.1f);
    EXPECT_EQ(thin.GetWidth(), 0.5f);
    TvxAnnotationPen wide(0, 4);
    wide.Scale(-2, 0.5f);
    EXPECT_EQ(wide.GetWidth(), 5) << "the mean of |8| and 2";

    // The constructor derives the style from the alpha byte: 0 gives a clear brush whatever the
    // other bytes hold, and an alpha of 1 is enough for a solid one.
    EXPECT_EQ(TvxAnnotationBrush(0x00FFFFFF).GetStyle(), bsClear);
    EXPECT_EQ(TvxAnnotationBrush(0x01000000).GetStyle(), bsSolid);
    TvxAnnotationBrush locked(0xFF000000);
    locked.SetLocks({blStyle});
    locked.Assign(TvxAnnotationBrush(0x80123456));
    EXPECT_EQ(locked.GetStyle(), bsSolid) << "a brush's Assign goes through its locks";
    EXPECT_EQ(locked.GetColor(), 0x80123456u);

    try {
        pen.Assign(TvxAnnotationBrush(0));
        FAIL();
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"Do assign an TvxAnnotationPen object");
    }
    EXPECT_THROW(locked.Assign(pen), EInvalidOperation);

    // The line is 10 long and has no height. With a pen of width 2 the bounds grow by 2 on each
    // side, which gives -2 to 12 across and -2 to 2 down.
    TvxAnnotationPath path;
    path.AddLine({0, 0}, {10, 0});
    const TvxAnnotationPen two(0, 2);
    EXPECT_EQ(path.GetBounds(&two), TRectF(-2, -2, 12, 2));
    EXPECT_TRUE(TvxAnnotationPath(std::vector<TPointF>{{0, 0}, {1, 1}, {2, 2}}).IsEmpty());
}

TEST(AnnotationDocument, ClientSizeSetsTheScaleFactorsAndScalesALoadedDocumentOnce) {
    TvxAnnotationDocument doc(1, nullptr, 95);
    doc.Initialize(1024, 768);
    EXPECT_EQ(doc.VirtualToClientScaleX(), 0.25f);
    EXPECT_EQ(doc.VirtualToClientScaleY(), 0.1875f);
    EXPECT_EQ(doc.ClientToVirtualScaleX(), 4);
    EXPECT_FLOAT_EQ(doc.ClientToVirtualScaleY(), 5.3333333f);
    TvxAnnotationDocument tiny(1, nullptr, 95);
    // A size of zero is raised to 1 by 1; the factors back to virtual units divide by the size.
    tiny.Initialize(0, 0);
    EXPECT_EQ(tiny.Size(), (TSizeF{1, 1}));

    // Loaded at the virtual size, then sized: the shapes follow once, not on later resizes.
    TvxAnnotationDocument loaded(1, nullptr, 95);
    loaded.ActivePage()->Add(new TvxAnnotationBox(*NewAnnotationPen(0xFF000000, 0), TRectF(0, 0, 4096, 4096),
                                                  *NewAnnotationBrush(0xFF000000)));
    loaded.Initialize(1024, 768);
    EXPECT_EQ(loaded.ActivePage()->GetItem(0)->GetBounds(), TRectF(-0.5f, -0.5f, 1024.5f, 768.5f));
    loaded.Initialize(512, 384);
    EXPECT_EQ(loaded.ActivePage()->GetItem(0)->GetBounds(), TRectF(-0.5f, -0.5f, 1024.5f, 768.5f));
}

TEST(AnnotationDocument, PagesHandOutIdsFindTheTopmostShapeAndReorderWithinBounds) {
    int deletedPages = 0;
    TvxAnnotationDocument doc(5, nullptr, 95);
    doc.OnDeleteAnnotationPage = [&](TvxAnnotationDocument*, TvxAnnotationPage*) { ++deletedPages; };
    // Choosing a page past the end makes the pages up to it, so index 3 turns one page into four.
    doc.SetActivePageIndex(3);
    EXPECT_EQ(doc.PageCount(), 4);
    EXPECT_EQ(doc.GetActivePageIndex(), 3);
    TvxAnnotationPage& p = *doc.ActivePage();
    const PvxAnnotationPen pen = NewAnnotationPen(0xFF000000, 2);
    auto* under = new TvxAnnotationBox(*pen, TRectF(0, 0, 100, 100), *NewAnnotationBrush(0xFF00FF00));
    auto* over = new TvxAnnotationBox(*pen, TRectF(50, 50, 150, 150), *NewAnnotationBrush(0xFFFF0000));
    auto* frame = new TvxAnnotationBox(*pen, TRectF(300, 300, 400, 400), *NewAnnotationBrush(0));
    p.Add(under);
    p.Add(over);
    p.Add(frame);
    // Add stamps a shape with the document's user id, here 5, and the page's next number, here 1,
    // 2 and 3. The pair finds the shape again through Get.
    EXPECT_EQ(under->UserID(), 5);
    EXPECT_EQ(frame->ShapeID(), 3);
    EXPECT_EQ(p.Get(5, 2), over);

    // The points tested below lie far outside this one-pixel bitmap: Find needs a canvas, but its
    // answer does not depend on the bitmap's size.
    TvxBitmap surface(1, -1);
    TvxAnnotationCanvas canvas(surface);
    EXPECT_EQ(p.Find(canvas, {75, 75}), over) << "the later shape lies on top";
    EXPECT_EQ(p.Find(canvas, {20, 20}), under);
    EXPECT_EQ(p.Find(canvas, {350, 350}), nullptr) << "a clear box is hit only on its frame";
    // The left edge is at 300 and the pen is 2 wide, so the stroke covers 299 to 301 and a point
    // at 299.5 hits it.
    EXPECT_EQ(p.Find(canvas, {299.5f, 350}), frame);

    // The order is under, over, frame. Frame is already last and under already first, so both
    // calls must leave the list alone instead of running past its ends.
    p.Reorder(frame, rmToFront);
    p.Reorder(under, rmBackOne);
    EXPECT_EQ(p.IndexOf(frame), 2);
    EXPECT_EQ(p.IndexOf(under), 0);
    p.Reorder(under, rmToFront);
    EXPECT_EQ(p.Find(canvas, {75, 75}), under);
    p.Reorder(under, rmToBack);
    EXPECT_EQ(p.IndexOf(under), 0);

    EXPECT_TRUE(doc.HasAnnotations(3));
    // An index of -1 asks about all pages together.
    EXPECT_TRUE(doc.HasAnnotations(-1));
    EXPECT_FALSE(doc.HasAnnotations(0));
    doc.ClearPage(3);
    EXPECT_FALSE(doc.HasAnnotations(-1));
    p.Add(new TvxAnnotationLine(*pen, {0, 0}, {1, 1}));
    EXPECT_EQ(p.GetItem(0)->ShapeID(), 1) << "a cleared page starts its ids again";
    doc.Clear();
    // All four pages are reported as deleted, the first included, and the document still ends up
    // with one empty page. The page behind p is among them, so p is not used after Clear.
    EXPECT_EQ(deletedPages, 4);
    EXPECT_EQ(doc.PageCount(), 1);
    EXPECT_TRUE(doc.IsEmpty());
}

// Both sides shrink by the same factor: 2048 by 1024 needs min(0.5, 0.75) = 0.5, and 800 by 1536
// needs min(1.28, 0.5) = 0.5. The 40 by 30 picture is kept as it is, not enlarged.
TEST(AnnotationDocument, ImageResourcesFitInto1024By768AndDecodeBack) {
    TvxAnnotationDocument doc(1, nullptr, 95);
    const struct {
        int W, H, StoredW, StoredH;
    } sizes[] = {{2048, 1024, 1024, 512}, {800, 1536, 400, 768}, {40, 30, 40, 30}};
    for (const auto& s : sizes) {
        auto picture = std::make_shared<TvxBitmap>(s.W, -s.H);
        TBitmapData d;
        picture->Map(TMapAccess::Write, d);
        for (int i = 0; i < s.W * s.H; ++i)
            reinterpret_cast<uint32_t*>(d.Data)[i] = 0xFF2060A0;
        picture->Unmap(d);
        TvxAnnotationResource* r = doc.AddSharedResource({picture, false});
        EXPECT_EQ(r->BitmapWidth(), s.StoredW);
        EXPECT_EQ(r->BitmapHeight(), s.StoredH);
        const TvxAnnotationBitmapResource back = r->DecompressToBitmap();
        ASSERT_TRUE(back.Bitmap->Map(TMapAccess::Read, d));
        // Row StoredH / 2, column StoredW / 2; the index counts on 32-bit pixels with no padding
        // between rows.
        const uint32_t centre = reinterpret_cast<uint32_t*>(d.Data)[(s.StoredH / 2) * s.StoredW + s.StoredW / 2];
        // Blue is the lowest byte and red the third, so swapped channels would show up as 0x20
        // against 0xA0. The margin of 6 allows for small changes of colour on the way through
        // storage.
        EXPECT_NEAR(int(centre & 0xFF), 0xA0, 6);
        EXPECT_NEAR(int((centre >> 16) & 0xFF), 0x20, 6);
        back.Bitmap->Unmap(d);
    }
    EXPECT_EQ(doc.GetResource(1)->ResourceID(), doc.GetResource(0)->ResourceID() + 1);
}

// ---------------------------------------------------------------- undo

struct Counted : TvxUndoableOperation {
    // Log and Alive refer to the test's own variables, which must therefore outlive the manager
    // that frees these operations. Alive rises here and falls in the destructor, so a test can see
    // when an operation is freed.
    Counted(int lId, std::vector<int>& lLog, int& lAlive) : Id(lId), Log(lLog), Alive(lAlive) { ++Alive; }
    ~Counted() override { --Alive; }
    // Undo logs the negative id and Redo the positive one, so the last log entry tells both which
    // operation ran and in which direction.
    void Undo() override { Log.push_back(-Id); }
    void Redo() override { Log.push_back(Id); }
    void GetOperationText(String& lText) override { lText = IntToStr(Id); }
    int Id;
    std::vector<int>& Log;
    int& Alive;
};

TEST(UndoManager, KeepsTenLevelsAndANewOperationDropsTheRedoSide) {
    std::vector<int> log;
    int alive = 0;
    {
        TvxUndoManager m(true);
        EXPECT_EQ(m.Undo(), nullptr);
        EXPECT_FALSE(m.CanUndo());
        // Eleven operations meet a default limit of ten: adding number 11 pushes out number 1 and
        // leaves 2 to 11.
        for (int i = 1; i <= 11; ++i)
            m.AddOperation(new Counted(i, log, alive));
        EXPECT_EQ(alive, 10) << "the first was dropped and freed";
        EXPECT_EQ(m.GetUndoText(), u"11");
        for (int i = 0; i < 10; ++i)
            EXPECT_NE(m.Undo(), nullptr);
        EXPECT_FALSE(m.CanUndo());
        // Ten undos run from 11 down to 2, which makes 2 the next one to redo.
        EXPECT_EQ(log.back(), -2);
        EXPECT_EQ(m.GetRedoText(), u"2");
        m.Redo();
        EXPECT_EQ(log.back(), 2);
        m.AddOperation(new Counted(12, log, alive));
        EXPECT_FALSE(m.CanRedo());
        // Only 2 and 12 are left, because the new operation freed the nine that were waiting for
        // redo, 3 to 11.
        EXPECT_EQ(alive, 2);
        m.SetMaxUndoLevel(10);
        EXPECT_TRUE(m.CanUndo()) << "the same level keeps both sides";
        // 0 is raised to 1, and this change of level empties the list. From here an added
        // operation pushes out the one before it.
        m.SetMaxUndoLevel(0);
        EXPECT_FALSE(m.CanUndo());
        EXPECT_EQ(m.MaxUndoLevel(), 1);
        m.AddOperation(new Counted(13, log, alive));
        m.AddOperation(new Counted(14, log, alive));
        EXPECT_EQ(m.UndoCount(), 1);
    }
    EXPECT_EQ(alive, 0);
}

// ---------------------------------------------------------------- commands on a document

struct CommandFixture : ::testing::Test {
    // Page is the active page at this moment; a test that clears the document has to fetch its
    // pages anew.
    CommandFixture() {
        Doc.PagesNeeded(2);
        Page = Doc.ActivePage();
    }
    // The clear brush and the pen of width 2 give bounds that reach 1.5 beyond the rectangle, so
    // an edge at 100.5 has its bound at 99. Add also gives the box the ids by which a received
    // record names it.
    TvxAnnotationBox* Box(TvxAnnotationPage& lPage, const TRectF& lRect, TAlphaColor lPen = 0xFF000000) {
        auto* b = new TvxAnnotationBox(*NewAnnotationPen(lPen, 2), lRect, *NewAnnotationBrush(0));
        lPage.Add(b);
        return b;
    }
    // Sends a command the way the annotator does and applies it to the other document.
    std::unique_ptr<TvxAnnotationCustomCommand> Received(TvxAnnotationCustomCommand& lCommand,
                                                         TvxAnnotationDocument& lTo,
                                                         TvxAnnotationUndoManager* lManager = nullptr) {
        const std::unique_ptr<TvxAnnotationWriter> w = Doc.CreateWriter();
        lCommand.Save(*w);
        const std::unique_ptr<TvxAnnotationReader> r = lTo.CreateReader(w->ToByteArray());
        return TvxAnnotationUndoManager::LoadCommand(lManager, &lTo, *r);
    }
    // Another participant's deletion of one shape of page 0, as its record arrives here.
    std::unique_ptr<TvxAnnotationCustomCommand> ReceivedDelete(const TvxAnnotationShape& lShape,
                                                               TvxAnnotationUndoManager* lManager) {
        // The fields are laid down by hand in the order the loader expects: command code, page
        // index, mode, number of shapes, then the user id and shape id. All are plain integers, so
        // the scale of 1 plays no part.
        TvxAnnotationWriter w(false, 1, 1);
        for (int32_t v : {int32_t(acDeleteShapes), 0, int32_t(cmNormal), 1, lShape.UserID(), lShape.ShapeID()})
            w.WriteInt(v);
        const std::unique_ptr<TvxAnnotationReader> r = Doc.CreateReader(w.ToByteArray());
        return TvxAnnotationUndoManager::LoadCommand(lManager, &Doc, *r);
    }
    // The undo managers are locals of the test bodies and so are destroyed before this document,
    // whose shapes their commands refer to.
    TvxAnnotationDocument Doc{1, nullptr, 95};
    TvxAnnotationPage* Page;
};

TEST_F(CommandFixture, MovesReportTheAreaTheyTouchedAndOtherPagesReportNone) {
    TvxAnnotationBox* a = Box(*Page, TRectF(100.5f, 100.5f, 149.5f, 149.5f));
    TvxAnnotationBox* b = Box(*Page, TRectF(150.5f, 100.5f, 199.5f, 124.5f));
    EXPECT_EQ(TRectF::Union(a->GetBounds(), b->GetBounds()), TRectF(99, 99, 201, 151));
    TvxAnnotationCommandMoveShapes move(nullptr, &Doc, Page, -10, 5);
    move.AddShape(a);
    move.AddShape(b);
    move.DoOperation();
    // The dirty area joins the old place, 99 to 201 by 99 to 151, with the new one, 89 to 191 by
    // 104 to 156. Repainting only the new place would leave the old image behind.
    EXPECT_EQ(move.DirtyRect(), TRectF(89, 99, 201, 156));
    move.Undo();
    EXPECT_EQ(a->GetRect(), TRectF(100.5f, 100.5f, 149.5f, 149.5f));

    TvxAnnotationBox* hidden = Box(*Doc.GetPage(1), TRectF(0, 0, 10, 10));
    TvxAnnotationCommandMoveShapes elsewhere(nullptr, &Doc, Doc.GetPage(1), 3, 3);
    elsewhere.AddShape(hidden);
    elsewhere.DoOperation();
    EXPECT_TRUE(elsewhere.DirtyRect().IsEmpty());
    EXPECT_EQ(hidden->GetRect(), TRectF(3, 3, 13, 13)) << "the document still changes";
}

TEST_F(CommandFixture, AReceivedAddOnAPageBeyondTheDocumentMakesThePages) {
    TvxAnnotationDocument other(2, nullptr, 95);
    other.PagesNeeded(6);
    TvxAnnotationBox* box = Box(*other.GetPage(5), TRectF(1, 2, 3, 4));
    // The box already lies on its page, so this command is not run; it is only saved, as the
    // record a sender would pass on.
    TvxAnnotationCommandAddShape add(nullptr, &other, other.GetPage(5), box);
    const std::unique_ptr<TvxAnnotationWriter> w = other.CreateWriter();
    add.Save(*w);
    // Clear deletes the page that the fixture's Page points to, so the test goes through
    // Doc.GetPage from here.
    Doc.Clear();
    Doc.PagesNeeded(2);
    const std::unique_ptr<TvxAnnotationReader> r = Doc.CreateReader(w->ToByteArray());
    auto received = TvxAnnotationUndoManager::LoadCommand(nullptr, &Doc, *r);
    ASSERT_NE(received, nullptr);
    received->DoOperation();
    EXPECT_EQ(Doc.PageCount(), 6);
    ASSERT_EQ(Doc.GetPage(5)->Count(), 1);
    EXPECT_EQ(Doc.GetPage(5)->GetItem(0)->UserID(), 2);
    EXPECT_TRUE(received->DirtyRect().IsEmpty()) << "page 5 is not the active page";
}

TEST_F(CommandFixture, UndoingAStyleChangeGivesEachRemainingShapeItsOwnPen) {
    // Three different colours make a mix-up visible: if the pen remembered for the middle box
    // stayed behind after that box is deleted, the last box would come back as 0x222222.
    TvxAnnotationBox* shapes[] = {Box(*Page, {0, 0, 10, 10}, 0xFF111111), Box(*Page, {20, 0, 30, 10}, 0xFF222222),
                                  Box(*Page, {40, 0, 50, 10}, 0xFF333333)};
    TvxAnnotationUndoManager undo(&Doc, nullptr, 0);
    auto* change = new TvxAnnotationCommandChangeLineStyle(&undo, &Doc, Page, 3, NewAnnotationPen(0xFFFF0000, 5));
    for (TvxAnnotationBox* s : shapes)
        change->AddShape(s);
    // AddOperation only records, so the change has to be carried out first.
    change->DoOperation();
    undo.AddOperation(change);
    EXPECT_EQ(shapes[1]->LineStyle()->GetColor(), 0xFFFF0000u);
    EXPECT_EQ(undo.GetUndoText(), u"Change line style");

    // Another participant deletes the second shape.
    auto received = ReceivedDelete(*shapes[1], &undo);
    ASSERT_NE(received, nullptr);
    received->DoOperation();
    EXPECT_EQ(Page->Count(), 2);
    EXPECT_EQ(change->ShapeCount(), 2) << "the deleted shape left the recorded change";
    undo.Undo();
    EXPECT_EQ(shapes[0]->LineStyle()->GetColor(), 0xFF111111u);
    EXPECT_EQ(shapes[2]->LineStyle()->GetColor(), 0xFF333333u);
    EXPECT_EQ(shapes[2]->LineStyle()->GetWidth(), 2);
}

TEST_F(CommandFixture, AReceivedDeleteDropsARecordedMoveOfOnlyThatShape) {
    TvxAnnotationBox* a = Box(*Page, {0, 0, 10, 10});
    TvxAnnotationBox* b = Box(*Page, {20, 0, 30, 10});
    TvxAnnotationUndoManager undo(&Doc, nullptr, 0);
    auto* moveA = new TvxAnnotationCommandMoveShapes(&undo, &Doc, Page, 1, 1);
    moveA->AddShape(a);
    moveA->DoOperation();
    undo.AddOperation(moveA);
    auto* moveB = new TvxAnnotationCommandMoveShapes(&undo, &Doc, Page, 2, 2);
    moveB->AddShape(b);
    moveB->DoOperation();
    undo.AddOperation(moveB);
    auto received = ReceivedDelete(*a, &undo);
    received->DoOperation();
    // The first move lost its only shape and was dropped as a whole; kept as an empty step, it
    // would use up an undo without any effect.
    EXPECT_EQ(undo.UndoCount(), 1);
    undo.Undo();
    EXPECT_EQ(b->GetRect(), TRectF(20, 0, 30, 10));
    EXPECT_FALSE(undo.CanUndo());
}

TEST_F(CommandFixture, AnUndoneDeletionPutsTheShapesOnTopInTheirOrder) {
    TvxAnnotationBox* a = Box(*Page, {0, 0, 10, 10});
    TvxAnnotationBox* b = Box(*Page, {0, 0, 20, 20});
    TvxAnnotationBox* c = Box(*Page, {0, 0, 30, 30});
    TvxAnnotationUndoManager undo(&Doc, nullptr, 0);
    auto* del = new TvxAnnotationCommandDeleteShapes(&undo, &Doc, Page);
    // The order of the AddShape calls counts, not the order on the page: Undo appends b and then a
    // behind c, which gives c, b, a.
    del->AddShape(b);
    del->AddShape(a);
    del->DoOperation();
    undo.AddOperation(del);
    EXPECT_EQ(Page->Count(), 1);
    undo.Undo();
    ASSERT_EQ(Page->Count(), 3);
    // These compare pointers: the command kept the very objects it took off the page and puts them
    // back, ids included.
    EXPECT_EQ(Page->GetItem(0), c);
    EXPECT_EQ(Page->GetItem(1), b);
    EXPECT_EQ(Page->GetItem(2), a);
    // Sent for undo, the others rebuild the shapes from their records.
    del->SetMode(cmForUndo);
    TvxAnnotationDocument other(3, nullptr, 95);
    auto received = Received(*del, other);
    received->DoOperation();
    // This document held no shapes, so ids alone would give it nothing to bring back; both boxes
    // come from the shape data in the record.
    ASSERT_EQ(other.ActivePage()->Count(), 2);
    EXPECT_EQ(other.ActivePage()->GetItem(0)->ShapeID(), b->ShapeID());
    undo.Redo();
    EXPECT_EQ(Page->Count(), 1);
}

TEST_F(CommandFixture, UndoAndRedoFollowTheActivePage) {
    TvxAnnotationUndoManager undo(&Doc, nullptr, 0);
    const auto addOn = [&](int lPage) {
        TvxAnnotationPage* p = Doc.GetPage(lPage);
        auto* shape = new TvxAnnotationLine(*NewAnnotationPen(0xFF000000, 1), {0, 0}, {5, 5});
        auto* add = new TvxAnnotationCommandAddShape(&undo, &Doc, p, shape);
        add->DoOperation();
        undo.AddOperation(add);
    };
    Doc.SetActivePageIndex(0);
    addOn(0);
    Doc.SetActivePageIndex(1);
    addOn(1);
    Doc.SetActivePageIndex(0);
    EXPECT_EQ(undo.GetUndoText(), u"Draw line");
    // The step of page 1 is newer, yet page 0 is active, so its own step is the one undone.
    undo.Undo();
    EXPECT_TRUE(Doc.GetPage(0)->IsEmpty());
    EXPECT_EQ(Doc.GetPage(1)->Count(), 1);
    EXPECT_FALSE(undo.CanUndo()) << "page 0 has nothing more to undo";
    Doc.SetActivePageIndex(1);
    // The step of page 1 was only hidden while page 0 was active, not dropped.
    EXPECT_TRUE(undo.CanUndo());
    EXPECT_FALSE(undo.CanRedo()) << "the redo of page 0 is not this page's";
    undo.Undo();
    EXPECT_TRUE(Doc.GetPage(1)->IsEmpty());
}

} // namespace
