/*
 * Pins the byte format of annotations from both sides: single fields are compared with bytes
 * spelled out here, while documents and commands are written, read back and written again, with
 * equal bytes as the proof. Small helpers take off or put on the version byte, so a test can state
 * a field's own bytes. A filled document with six shapes serves the tests of shapes, truncation
 * and commands, which rely on its user id, its page index and the order of its shapes. Bad input
 * must end in the expected exception or in a partly loaded document that still works.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "share/annotation/vxAnnotationCommands.h"
#include "share/annotation/vxAnnotationDocument.h"
#include "share/annotation/vxAnnotationStream.h"

namespace {

// The bytes a writer of scale 1 produces after its version byte.
template <typename F> TBytes Written(F&& lWrite) {
    TvxAnnotationWriter w(false, 1, 1);
    lWrite(w);
    const TBytes all = w.ToByteArray();
    // The version is the integer 1 in its one-byte form, (1 + 64) * 2 = 0x82. at() throws on an
    // empty stream, so begin() + 1 below stays within the array.
    EXPECT_EQ(all.at(0), 0x82) << "every stream starts with version 1";
    return TBytes(all.begin() + 1, all.end());
}

TvxAnnotationReader ReaderOf(const TBytes& lBody, TvxAnnotationDocument* lDocument = nullptr) {
    // The reader's constructor consumes a version before the first field, so a bare body needs one
    // put in front.
    TBytes all{0x82};
    all.insert(all.end(), lBody.begin(), lBody.end());
    return TvxAnnotationReader(all, lDocument, 1, 1);
}

// The low bits of the first byte give the length: 0 for one byte, 01 for two, 011 for three, 111
// for four. The rest is the value plus an offset of 64, 2^13, 2^20 or 2^28, stored low byte first.
// For 64 that is (64 + 8192) * 4 + 1 = 0x8101, hence 01 81. The cases sit on both edges of each
// length, where a wrong comparison would pick the wrong form.
TEST(AnnotationStream, IntegersTakeOneToFourBytesAndReadBack) {
    const struct {
        int32_t Value;
        TBytes Bytes;
    } cases[] = {
        {-64, {0x00}},
        {63, {0xFE}},
        {0, {0x80}},
        {64, {0x01, 0x81}},
        {-8192, {0x01, 0x00}},
        {8191, {0xFD, 0xFF}},
        {-8193, {0xFB, 0xFF, 0x7E}},
        {(1 << 20) - 1, {0xFB, 0xFF, 0xFF}},
        {1 << 20, {0x07, 0x00, 0x80, 0x80}},
        {-(1 << 28), {0x07, 0x00, 0x00, 0x00}},
        {(1 << 28) - 1, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        const TBytes bytes = Written([&](TvxAnnotationWriter& w) { w.WriteInt(c.Value); });
        EXPECT_EQ(bytes, c.Bytes) << c.Value;
        TvxAnnotationReader r = ReaderOf(bytes);
        EXPECT_EQ(r.ReadInt(), c.Value);
        EXPECT_TRUE(r.Eof());
    }
    TvxAnnotationWriter w(false, 1, 1);
    EXPECT_THROW(w.WriteInt(1 << 28), EWriteError) << "no form in the format: never a partial field";
    EXPECT_THROW(w.WriteInt(-(1 << 28) - 1), EWriteError);
    // Position 1 is just behind the version, so both refused calls left the buffer as it was.
    EXPECT_EQ(w.Position(), 1);
}

TEST(AnnotationStream, PrimitivesHaveTheirWireForms) {
    // Coordinates are counted in eighths: 1 becomes 8 and is stored as (8 + 64) * 2 = 0x90, 2
    // becomes 16 and is stored as 0xA0.
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WritePoint({1, 2}); }), (TBytes{0x90, 0xA0}));
    // Halves go to the even neighbour: 0.0625 * 8 = 0.5 becomes 0 here, and 0.1875 * 8 = 1.5
    // becomes 2 on the next line. Rounding halves upwards would give 1 in this case.
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WriteLowPrecisionFloat(0.0625f); }), (TBytes{0x80}));
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WriteLowPrecisionFloat(0.1875f); }), (TBytes{0x84}));
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WriteUnicodeString(u""); }), (TBytes{0x80}));
    // The length counts bytes, not characters, and includes the three of the byte-order mark: 3 +
    // 1 = 4, stored as 0x88. An empty string has no mark, just the length 0.
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WriteUnicodeString(u"A"); }),
              (TBytes{0x88, 0xEF, 0xBB, 0xBF, 0x41}));
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WriteBool(true); }), (TBytes{0x82}));
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WriteColor(0xAABBCCDD); }), (TBytes{0xDD, 0xCC, 0xBB, 0xAA}));
    // A pen too thin to be written carries no colour, or the reader would take the colour for the next field.
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WritePen(*NewAnnotationPen(0xFF00FF00, 0.01f)); }),
              (TBytes{0x80}));
    // A colour with zero alpha makes a clear brush, which is written as its style alone, with no
    // colour behind it.
    EXPECT_EQ(Written([](TvxAnnotationWriter& w) { w.WriteBrush(*NewAnnotationBrush(0)); }), (TBytes{0x82}));

    // Text without the byte-order mark is the sender's code page.
    TvxAnnotationReader r = ReaderOf({0x84, 0xE9, 0x41});
    EXPECT_EQ(r.ReadUnicodeString(), u"\u00e9A");
    // The scale converts client and virtual units both ways.
    TvxAnnotationWriter w(false, 4, 2);
    // The writer's factors 4 and 2 turn the far corner (3, 5) into (12, 10) virtual units; the
    // reader's 0.25 and 0.5 are their inverses and must be given separately for each axis.
    w.WriteRect(TRectF(1, 1, 3, 5));
    TvxAnnotationReader back(w.ToByteArray(), nullptr, 0.25f, 0.5f);
    EXPECT_EQ(back.ReadRect(), TRectF(1, 1, 3, 5));
}

TEST(AnnotationStream, TheReaderRefusesWhatItCannotRead) {
    try {
        TvxAnnotationReader r(TBytes{0x84}, nullptr, 1, 1);
        FAIL() << "version 2 was accepted";
    } catch (const EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), u"Unsupported annotation stream version 2 (supported: 1)");
    }
    EXPECT_THROW(TvxAnnotationReader(TBytes{}, nullptr, 1, 1), EReadError);
    // The first three are integers cut inside their two-, three- and four-byte forms. The last two
    // let ReadInt succeed and fail in ReadByteArray: 0x8A is a complete 5 and 0xEF then opens a
    // four-byte length, while DD CC is one whole integer with nothing left for the length.
    const TBytes cut[] = {{0x01}, {0x03, 0x00}, {0x07, 0, 0}, {0x8A, 0xEF}, {0xDD, 0xCC}};
    for (const TBytes& bytes : cut) {
        TvxAnnotationReader r = ReaderOf(bytes);
        try {
            r.ReadInt();
            r.ReadByteArray();
            FAIL() << "read past the end";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), u"Cannot read beyond end of stream");
        }
    }
    // A negative length is not a way back into the buffer.
    TvxAnnotationReader negative = ReaderOf({0x7E, 0x41});
    EXPECT_THROW(negative.ReadByteArray(), EReadError);
}

// Whatever the reader takes, a writer of the same scale writes again (a share's annotations are handed on by
// writing them): values near the format's 2^28, and freehand steps or rectangles whose sums get there, are
// refused when read. The body of each shape is given in the format's integers (eighths of a unit).
TEST(AnnotationStream, WhatTheReaderAcceptsCanBeWrittenAgain) {
    // cBig is the largest accepted magnitude, 2^24 eighths or 2^21 units. It lies well below cMax,
    // the largest integer the format holds, which leaves room for sums and differences of accepted
    // values.
    constexpr int32_t cMax = (1 << 28) - 1, cBig = 1 << 24;
    const struct {
        const char* Name;
        int32_t Type;
        std::vector<int32_t> Body;
        bool Accepted;
    } cases[] = {
        {"freehand near 2^28", 0, {1, cMax, 0}, false},
        {"freehand near -2^28", 0, {1, 0, -cMax}, false},
        {"freehand steps adding up", 0, {4, cBig, 0, cBig, 0, cBig, 0, cBig, 0}, false},
        {"freehand at the limit and back", 0, {4, cBig, -cBig, -cBig, cBig, -cBig, -cBig, cBig, cBig}, true},
        {"box of a huge width", 1, {0, 0, cMax, 8}, false},
        {"box whose far corner adds up", 1, {cBig, 0, cBig, 8}, false},
        {"box at the limit", 1, {-cBig, -cBig, cBig, cBig}, true},
        {"line near 2^28", 3, {0, 0, cMax, 0}, false},
        {"ordinary freehand", 0, {4, 80, 80, 8, -8, 8, 8, -8, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TvxAnnotationWriter in(false, 1, 1);
        in.WriteInt(c.Type);
        in.WriteInt(7);                          // user
        in.WriteInt(1);                          // shape
        in.WriteInt(c.Type == 3 ? 16 : 1 << 20); // pen width: huge for the shapes of area, where it is allowed
        in.WriteColor(0xFF000000);
        // The box has a brush between its pen and its rectangle. A clear style brings no colour
        // with it, so the body follows at once.
        if (c.Type == 1) in.WriteInt(bsClear);
        for (int32_t v : c.Body)
            in.WriteInt(v);
        const TBytes bytes = in.ToByteArray();
        TvxAnnotationReader r(bytes, nullptr, 1, 1);
        std::unique_ptr<TvxAnnotationShape> shape;
        try {
            shape.reset(r.ReadShape());
        } catch (const EReadError& e) {
            EXPECT_FALSE(c.Accepted) << UTF8Encode(e.Message());
            EXPECT_EQ(e.Message(), u"Annotation value out of range");
            continue;
        }
        ASSERT_NE(shape, nullptr);
        EXPECT_TRUE(c.Accepted);
        TvxAnnotationWriter out(false, 1, 1);
        EXPECT_NO_THROW(shape->Save(out));
        // Equal bytes also show that the values were not clamped or rounded on the way through the
        // shape's floats.
        EXPECT_EQ(out.ToByteArray(), bytes);
    }
    // A pen, a font or a move beyond the limit is refused where it is read.
    for (int32_t v : {cBig + 1, -cBig - 1, cMax}) {
        TvxAnnotationReader r = ReaderOf(Written([&](TvxAnnotationWriter& w) { w.WriteInt(v); }));
        EXPECT_THROW(r.ReadLowPrecisionFloat(), EReadError) << v;
    }
}

// ---------------------------------------------------------------- documents and shapes

std::shared_ptr<TvxBitmap> Picture(int lWidth, int lHeight, uint32_t lColor) {
    auto b = std::make_shared<TvxBitmap>(lWidth, -lHeight);
    TBitmapData d;
    b->Map(TMapAccess::Write, d);
    // The pixels are filled as one run of 32-bit values, which relies on rows following each other
    // without padding.
    for (int i = 0; i < lWidth * lHeight; ++i)
        reinterpret_cast<uint32_t*>(d.Data)[i] = lColor;
    b->Unmap(d);
    return b;
}

// A document of 1024 x 768 with one shape of each kind on page 1 and a picture for the image.
struct FilledDocument {
    FilledDocument() {
        Doc.Initialize(1024, 768);
        // Page indexes start at 0, so two pages are needed before GetPage(1) can be used.
        Doc.PagesNeeded(2);
        TvxAnnotationPage& p = *Doc.GetPage(1);
        const PvxAnnotationPen pen = NewAnnotationPen(0xFF102030, 3);
        // Four points make one Bezier curve: a start, two control points and an end.
        p.Add(new TvxAnnotationFreehand(*pen, {{10, 10}, {20, 5}, {30, 15}, {40, 10}}));
        p.Add(new TvxAnnotationBox(*pen, TRectF(50, 60, 150, 120), *NewAnnotationBrush(0x80FF0000)));
        p.Add(new TvxAnnotationEllipse(*pen, TRectF(200, 200, 260, 240), *NewAnnotationBrush(0)));
        p.Add(new TvxAnnotationLine(*NewAnnotationPen(0x40FFFFFF, 7.5f), {300, 10}, {310.25f, 400.5f}));
        TvxAnnotationTextFont f{18, TFontStyles{fsBold, fsStrikeOut}, u"Sans \u00e9", 0xFF0000FF};
        p.Add(new TvxAnnotationText(TRectF(400, 100, 600, 180), *NewAnnotationTextFont(f), u"Hello\nw\u00f6rld"));
        // The resource has to be in the document first, because the image shape refers to it by
        // pointer and is saved as a reference to it.
        TvxAnnotationResource* r = Doc.AddSharedResource({Picture(16, 8, 0xFF336699), false});
        p.Add(new TvxAnnotationImage(r, TRectF(700, 500, 732, 516)));
    }
    TvxAnnotationDocument Doc{7, nullptr, 95};
};

// Old streams (version 0) held large integers raw: those the writer has a form for are read, the rest are
// refused where they are read, so a key frame of them never leaves a resource that cannot be written again.
TEST(AnnotationStream, RawIntegersOfOldStreamsAreReadOnlyWhereTheyCanBeWrittenAgain) {
    auto raw = [](int32_t v) {
        const uint32_t u = uint32_t(v);
        return TBytes{0x0F, uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    };
    for (const int32_t v : {(1 << 28) - 1, -(1 << 28), 5000000, 1 << 28, -(1 << 28) - 1, INT32_MAX, INT32_MIN}) {
        // Version 0, one resource of that width, no pages.
        TBytes frame{0x80, 0x82};
        // The fields are user 7, resource id 1, the raw width, height 1, the flag false and one
        // byte of picture data. The 0x80 after them is a page count of 0, and the frame ends there
        // without a pointer count.
        for (const TBytes& field : {TBytes{0x8E}, TBytes{0x82}, raw(v), TBytes{0x82}, TBytes{0x80}, TBytes{0x82, 0}})
            frame.insert(frame.end(), field.begin(), field.end());
        frame.push_back(0x80);
        TvxAnnotationDocument doc(1, nullptr, 95);
        std::vector<TvxAnnotationPointerData> pointers;
        doc.LoadFromString(frame, pointers);
        const bool writable = v >= -(1 << 28) && v < (1 << 28);
        // A refused width does not make LoadFromString throw; the resource is simply left out and
        // the document can still be saved.
        EXPECT_EQ(doc.ResourceCount(), writable ? 1 : 0) << v;
        EXPECT_NO_THROW(doc.SaveToByteArray(pointers)) << v;
    }
    // Another's stream holding a picture under our own user id and the highest id: our next picture still has
    // an id the format can hold.
    TvxAnnotationWriter w(false, 1, 1);
    w.WriteInt(1);
    for (const int32_t field : {7, (1 << 28) - 1, 1, 1})
        w.WriteInt(field);
    w.WriteBool(false);
    w.WriteBytes(TBytes{0});
    w.WriteInt(0);
    TvxAnnotationDocument mine(7, nullptr, 95);
    std::vector<TvxAnnotationPointerData> pointers;
    mine.LoadFromString(w.ToByteArray(), pointers);
    ASSERT_EQ(mine.ResourceCount(), 1);
    TvxAnnotationResource* next = mine.AddSharedResource({Picture(4, 4, 0xFF00FF00), false});
    // Counting on from the highest id would give 2^28, for which WriteInt throws, and the document
    // could then no longer be saved.
    EXPECT_LT(next->ResourceID(), 1 << 28);
    EXPECT_NO_THROW(mine.SaveToByteArray(pointers));
}

TEST(AnnotationStream, EveryShapeComesBackByteForByte) {
    FilledDocument source;
    const std::vector<TvxAnnotationPointerData> pointers{{3, 2, u"Bob", {100, 150}, true}};
    const TBytes saved = source.Doc.SaveToByteArray(pointers);

    TvxAnnotationDocument copy(9, nullptr, 95);
    // The same size as the source gives the same scale, which the comparison of bounds and the
    // byte-for-byte save below both need.
    copy.Initialize(1024, 768);
    std::vector<TvxAnnotationPointerData> read;
    copy.LoadFromString(saved, read);
    EXPECT_EQ(read, pointers);
    ASSERT_EQ(copy.PageCount(), 2);
    ASSERT_EQ(copy.GetPage(1)->Count(), 6);
    EXPECT_EQ(copy.ResourceCount(), 1);
    for (int i = 0; i < 6; ++i) {
        TvxAnnotationShape* a = source.Doc.GetPage(1)->GetItem(i);
        TvxAnnotationShape* b = copy.GetPage(1)->GetItem(i);
        EXPECT_EQ(b->ShapeType(), a->ShapeType());
        // Shapes keep the user id of their author, 7, although the loading document belongs to
        // user 9.
        EXPECT_EQ(b->UserID(), 7);
        EXPECT_EQ(b->ShapeID(), i + 1);
        const TRectF ra = a->GetBounds(), rb = b->GetBounds();
        // An eighth of a virtual unit is 1024 / 4096 / 8 = 0.03 client units across, so the
        // tolerance leaves room for several rounded values in one bound.
        EXPECT_NEAR(rb.Left, ra.Left, 0.3f) << i;
        EXPECT_NEAR(rb.Bottom, ra.Bottom, 0.3f) << i;
    }
    // Rounding to eighths happens in the first save; reading and saving again must not shift a
    // value any further.
    EXPECT_EQ(copy.SaveToByteArray(read), saved);
    copy.LoadFromString(saved, read);
    EXPECT_EQ(copy.ResourceCount(), 1) << "a key frame again does not hold its pictures twice";
    const auto* text = dynamic_cast<TvxAnnotationText*>(copy.GetPage(1)->GetItem(4));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetText(), u"Hello\nw\u00f6rld");
    EXPECT_EQ(text->TextFontStyle()->GetName(), u"Sans \u00e9");
    EXPECT_EQ(text->TextFontStyle()->GetStyles(), (TFontStyles{fsBold, fsStrikeOut}));
    // One reference after two loads: the image of the first load has given up its own.
    EXPECT_EQ(dynamic_cast<TvxAnnotationImage*>(copy.GetPage(1)->GetItem(5))->Resource()->RefCount(), 1);
    // A freehand stroke of one curve is four points: the start from (0, 0), then three distances.
    EXPECT_EQ(dynamic_cast<TvxAnnotationFreehand*>(copy.GetPage(1)->GetItem(0))->GetPoints().size(), 4u);
}

TEST(AnnotationStream, PointerListsOutsideOneToAHundredAndStreamsEndingAfterThePagesReadAsNoPointers) {
    TvxAnnotationDocument doc(1, nullptr, 95);
    // The list starts with a stale entry, so an empty result proves that loading clears it.
    std::vector<TvxAnnotationPointerData> read{{1, 1, u"x", {}, false}};
    TBytes noPointers = doc.SaveToByteArray({});
    noPointers.pop_back(); // the count
    doc.LoadFromString(noPointers, read);
    EXPECT_TRUE(read.empty());
    EXPECT_EQ(doc.PageCount(), 1);

    std::vector<TvxAnnotationPointerData> many(101, TvxAnnotationPointerData{1, 1, u"x", {}, true});
    // Saving writes the 101 pointers as they are; it is the load that drops a list of that length
    // as a whole.
    doc.LoadFromString(doc.SaveToByteArray(many), read);
    EXPECT_TRUE(read.empty());
    many.resize(100);
    doc.LoadFromString(doc.SaveToByteArray(many), read);
    EXPECT_EQ(read.size(), 100u);
}

TEST(AnnotationStream, TruncatedOrDamagedDocumentsKeepWhatWasReadAndNeverReadOutside) {
    FilledDocument source;
    const TBytes saved = source.Doc.SaveToByteArray({{3, 2, u"Bob", {100, 150}, true}});
    TvxAnnotationDocument doc(9, nullptr, 95);
    std::vector<TvxAnnotationPointerData> read;
    int lastShapes = 0;
    // Prefixes start at one byte because an empty stream has no version and makes the reader's
    // constructor throw. The document is reused, so each load must replace the pages of the one
    // before.
    for (size_t n = 1; n < saved.size(); ++n) {
        doc.LoadFromString(TBytes(saved.begin(), saved.begin() + long(n)), read);
        ASSERT_GE(doc.PageCount(), 1) << n;
        ASSERT_NE(doc.ActivePage(), nullptr);
        const int shapes = doc.PageCount() > 1 ? doc.GetPage(1)->Count() : 0;
        EXPECT_GE(shapes, lastShapes) << "a longer prefix never loses shapes";
        lastShapes = shapes;
    }
    // The longest prefix lacks just the last byte, which belongs to the pointer list behind the
    // pages, so the six shapes are complete.
    EXPECT_EQ(lastShapes, 6);
    // Damaged bytes: whatever they say, loading ends and the document stays usable.
    uint32_t seed = 12345;
    for (int round = 0; round < 300; ++round) {
        TBytes damaged = saved;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            // The index runs from 1 to size - 1, which spares the version byte; otherwise many
            // rounds would end at the version check.
            damaged[1 + (seed >> 8) % (damaged.size() - 1)] = uint8_t(seed >> 24);
        }
        try {
            doc.LoadFromString(damaged, read);
        } catch (const Exception&) {
        }
        ASSERT_GE(doc.PageCount(), 1);
        // The page count is read from the damaged stream, so it must not create more pages than
        // the stream has bytes.
        EXPECT_LE(doc.PageCount(), int32_t(damaged.size()));
    }
}

// ---------------------------------------------------------------- commands

// Saves a command, loads it back against the document and saves it again: the two records are equal.
void ExpectRoundTrip(TvxAnnotationDocument& lDoc, TvxAnnotationCustomCommand& lCommand, const char* lWhat) {
    const std::unique_ptr<TvxAnnotationWriter> w = lDoc.CreateWriter();
    lCommand.Save(*w);
    const TBytes first = w->ToByteArray();
    const std::unique_ptr<TvxAnnotationReader> r = lDoc.CreateReader(first);
    const std::unique_ptr<TvxAnnotationCustomCommand> back = TvxAnnotationUndoManager::LoadCommand(nullptr, &lDoc, *r);
    ASSERT_NE(back, nullptr) << lWhat;
    // A byte left over would mean that loading and saving disagree about the fields of this
    // command.
    EXPECT_TRUE(r->Eof()) << lWhat;
    EXPECT_EQ(back->Command(), lCommand.Command());
    EXPECT_EQ(back->Mode(), lCommand.Mode());
    const std::unique_ptr<TvxAnnotationWriter> w2 = lDoc.CreateWriter();
    back->Save(*w2);
    EXPECT_EQ(w2->ToByteArray(), first) << lWhat << " mode " << int(lCommand.Mode());

    // Every shorter record is refused without reading outside it.
    for (size_t n = 1; n < first.size(); ++n) {
        try {
            const std::unique_ptr<TvxAnnotationReader> cut =
                lDoc.CreateReader(TBytes(first.begin(), first.begin() + long(n)));
            TvxAnnotationUndoManager::LoadCommand(nullptr, &lDoc, *cut);
        } catch (const EReadError&) {
        }
    }
}

TEST(AnnotationStream, EveryCommandInEveryModeComesBackByteForByte) {
    FilledDocument f;
    TvxAnnotationDocument& doc = f.Doc;
    TvxAnnotationPage* page = doc.GetPage(1);
    const auto all = [&](TvxAnnotationCustomShapeListCommand& c) {
        for (int i = 0; i < page->Count(); ++i)
            c.AddShape(page->GetItem(i));
    };
    std::vector<std::pair<const char*, std::unique_ptr<TvxAnnotationCustomCommand>>> commands;
    commands.emplace_back("add", new TvxAnnotationCommandAddShape(nullptr, &doc, page, page->GetItem(1)));
    auto del = std::make_unique<TvxAnnotationCommandDeleteShapes>(nullptr, &doc, page);
    all(*del);
    del->DoOperation(); // done and undone: the page has its shapes back, the command no longer owns them
    del->Undo();
    // The Undo above has to come first: with the shapes still deleted, the page would be empty and
    // this list and the later ones would get nothing.
    auto move = std::make_unique<TvxAnnotationCommandMoveShapes>(nullptr, &doc, page, -10.5f, 4);
    all(*move);
    auto scale = std::make_unique<TvxAnnotationCommandScaleShapes>(nullptr, &doc, page, TPointF(5, 6), 1.5f, 0.25f);
    all(*scale);
    auto pen =
        std::make_unique<TvxAnnotationCommandChangeLineStyle>(nullptr, &doc, page, 6, NewAnnotationPen(0xFFABCDEF, 9));
    all(*pen);
    auto brush =
        std::make_unique<TvxAnnotationCommandChangeFillStyle>(nullptr, &doc, page, 6, NewAnnotationBrush(0xFF00FF00));
    all(*brush);
    auto font = std::make_unique<TvxAnnotationCommandChangeTextFontStyle>(
        nullptr, &doc, page, 6, NewAnnotationTextFont({30, {fsItalic}, u"Mono", 0xFF00FF00}));
    all(*font);
    auto reorder = std::make_unique<TvxAnnotationCommandReorderShapes>(nullptr, &doc, page, rmBackOne);
    all(*reorder);
    auto* text = dynamic_cast<TvxAnnotationText*>(page->GetItem(4));
    commands.emplace_back("delete", std::move(del));
    commands.emplace_back("move", std::move(move));
    commands.emplace_back("scale", std::move(scale));
    commands.emplace_back("pen", std::move(pen));
    commands.emplace_back("brush", std::move(brush));
    commands.emplace_back("font", std::move(font));
    commands.emplace_back("reorder", std::move(reorder));
    commands.emplace_back("resource",
                          new TvxAnnotationCommandAddSharedResource(nullptr, &doc, page, doc.GetResource(0)));
    commands.emplace_back("text", new TvxAnnotationCommandChangeText(nullptr, &doc, page, text, NewAnnotationPen(),
                                                                     u"new", NewAnnotationTextFont(), {1, 2, 3, 4}));
    commands.emplace_back("start", TvxAnnotationCommandMoveablePointer::CreateStart(4, 2, u"Cy"));
    commands.emplace_back("move pointer", TvxAnnotationCommandMoveablePointer::CreateMove(4, 2048, 1024.5f));
    commands.emplace_back("finish", TvxAnnotationCommandMoveablePointer::CreateFinish(4));
    commands.emplace_back("visible", TvxAnnotationCommandMoveablePointer::CreateVisible(4, true));
    for (auto& [what, c] : commands)
        for (TvxAnnotationCommandMode mode : {cmNormal, cmForUndo, cmForRedo}) {
            if (c->Command() == acMoveablePointer && mode != cmNormal) continue;
            // One command object serves the three modes. It is saved but not carried out in
            // between, so a mode cannot affect the next one through the document.
            c->SetMode(mode);
            ExpectRoundTrip(doc, *c, what);
        }
    EXPECT_EQ(doc.ResourceCount(), 1) << "a resource announced again is not added twice";
}

TEST(AnnotationStream, UnknownCommandIdsAndHugePageIndexesAreRefused) {
    TvxAnnotationDocument doc(1, nullptr, 95);
    TvxAnnotationWriter w(false, 1, 1);
    w.WriteInt(11);
    std::unique_ptr<TvxAnnotationReader> r = doc.CreateReader(w.ToByteArray());
    // An unknown id gives a null command instead of an exception, unlike a known command with bad
    // fields below.
    EXPECT_EQ(TvxAnnotationUndoManager::LoadCommand(nullptr, &doc, *r), nullptr);
    w.Reset();
    w.WriteInt(acAddShape);
    // 2^27 fits the integer format, so the writer accepts it and the refusal has to come from
    // loading the command.
    w.WriteInt(1 << 27);
    r = doc.CreateReader(w.ToByteArray());
    EXPECT_THROW(TvxAnnotationUndoManager::LoadCommand(nullptr, &doc, *r), EReadError);
    EXPECT_EQ(doc.PageCount(), 1) << "no page is made for it";
}

} // namespace
