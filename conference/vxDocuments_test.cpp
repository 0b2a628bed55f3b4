// Document shares in the share list: real PDFs made with mutool are shown in views, thumbnails and pictures for
// the application, exported with their annotations, and every share's annotator is bound to the engine.
#include <gtest/gtest.h>

#include "conference/vxDocumentTestPdf.h"
#include "conference/vxShareTestFakes.h"
#include "conference/vxShares.h"
#include "platform/pdf/Pdf.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

using vxtest::cBlue;
using vxtest::cGreen;
using vxtest::cRed;
using vxtest::cWhite;
using vxtest::PixelAt;
using vxtest::TPixel;

// An annotator that writes every call into a journal; it draws and prints a green mark at (1, 1) and
// (200, 200) of page 0.
class TJournalAnnotator : public vxtest::TNullShareAnnotator {
  public:
    // The journal is held by reference, so the annotators of all shares write into the fixture's
    // one list in call order. Params is a copy, which lets a test call the engine callbacks in it
    // as the annotator itself would.
    TJournalAnnotator(std::vector<String>& lJournal, const TShareAnnotatorParams& lParams)
        : Params(lParams), FJournal(lJournal) {}
    void NewDocument(int32_t lPages) override { Log(u"new " + IntToStr(lPages)); }
    void NewDocument(int32_t lPages, int32_t lWidth, int32_t lHeight) override {
        Log(u"new " + IntToStr(lPages) + u" " + IntToStr(lWidth) + u"x" + IntToStr(lHeight));
    }
    // Only the call is journaled, not the bytes, and the rectangle is the same whatever came in.
    TvxRectF SetAnnotations(const TBytes&) override {
        Log(u"set");
        return TvxRectF{0, 0, 10, 10};
    }
    bool GetEditMode() override { return EditMode; }
    // Draw ignores the scale and leaves no journal line, so ViewPixel can be called freely without
    // changing an expected journal. The mark covers pixels 1 and 2 in both directions, well away
    // from the (10, 10) where page colours are probed.
    void Draw(TvxBitmap& lTarget, float, float, const TRect&) override { Mark(lTarget, 1, 1, 2); }
    void Print(int32_t lPage, TvxAnnotationCanvas& lCanvas) override {
        const TRect c = lCanvas.GetClip();
        Log(u"print " + IntToStr(lPage) + u" scale " + FloatToStr(lCanvas.GetScaleX()) + u"," +
            FloatToStr(lCanvas.GetScaleY()) + u" clip " + IntToStr(c.Right) + u"x" + IntToStr(c.Bottom) +
            (lCanvas.GetInScene() ? u"" : u" outside a scene"));
        // The mark is set in target pixels without the canvas scale: it covers 200 to 219 both
        // ways, so a probe at (210, 210) hits it when the page is rendered at one pixel a point.
        if (lPage == 0) Mark(lCanvas.GetTarget(), 200, 200, 20);
    }
    // One byte whatever the DN, so data sent from here shows up in the tests with size 1.
    TBytes GetAnnotations() override { return {uint8_t(Params.ShareDN.size())}; }
    // Pages count from 0 here, so this is the share's page 2.
    bool HasAnnotations(int32_t lPage) override { return lPage == 1; }
    void DeleteUser(int32_t lUserID) override { Log(u"delete user " + IntToStr(lUserID)); }
    void ChangeView(float lScaleX, float lScaleY) override {
        Log(u"view " + FloatToStr(lScaleX) + u"," + FloatToStr(lScaleY));
    }
    void ClearPage(int32_t lPage) override { Log(u"clear " + IntToStr(lPage)); }
    int32_t GetActivePage() override { return ActivePage; }
    void SetActivePage(int32_t lPage) override {
        ActivePage = lPage;
        Log(u"active " + IntToStr(lPage));
    }

    bool EditMode = false;
    int32_t ActivePage = 0;
    const TShareAnnotatorParams Params;

  private:
    // The DN in front keeps the lines of several annotators apart in the shared journal.
    void Log(const String& lLine) { FJournal.push_back(Params.ShareDN + u": " + lLine); }
    static void Mark(TvxBitmap& lTarget, int lX, int lY, int lSide) {
        TBitmapData d;
        // A bitmap that cannot be mapped is left as it is, and the loops below cut the mark off at
        // the bitmap's edges.
        if (!lTarget.Map(TMapAccess::ReadWrite, d)) return;
        for (int y = lY; y < lY + lSide && y < d.Height; ++y)
            for (int x = lX; x < lX + lSide && x < d.Width; ++x) {
                // Rows are Pitch bytes apart, which need not be width times 4. The four bytes read
                // as opaque green both as BGRA and as RGBA.
                uint8_t* p = d.Data + size_t(y) * d.Pitch + size_t(x) * 4;
                p[0] = 0, p[1] = 255, p[2] = 0, p[3] = 255;
            }
        lTarget.Unmap(d);
    }
    std::vector<String>& FJournal;
};

class DocumentShareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        VX_REQUIRE_PROGRAM("mutool");
        // Page 1 is upright with a red square at the top left, page 2 lies across with a blue one.
        // The pixel probes rest on this order and on squares that end at 100 points.
        Pdf = vxtest::MakePdf(Dir, {vxtest::cPortraitPage, vxtest::cLandscapePage});
    }
    // A document share of A4 size with the two-page PDF.
    void AddDocumentShare(const String& lDN) {
        // A failed ASSERT leaves only this helper; the calling test runs on without the share.
        ASSERT_TRUE(Shares.Add(lDN, lDN, String(), String(), u"cn=bob", shDocument, 595, 842));
        Shares.AddDocument(lDN, Pdf);
    }
    void MakeJournalAnnotators() {
        // Ownership goes out with the returned pointer, and Annotators keeps a plain one for the
        // test to look inside. The maker has to be set before a share's annotator is first asked
        // for, or that share does not get a journal annotator.
        Shares.SetAnnotatorMaker([this](const TShareAnnotatorParams& p) {
            auto a = std::make_unique<TJournalAnnotator>(Journal, p);
            Annotators[p.ShareDN] = a.get();
            return a;
        });
    }
    // View 0 of the share, brought up to date.
    TPixel ViewPixel(const String& lDN, int lX, int lY) {
        // The pixel stays zero when the callback is not run. It is captured by reference, so the
        // bitmap must be handed over before GetResampleBitmap returns.
        TPixel p{};
        Shares.GetResampleBitmap(lDN, [&](TvxBitmap& b) { p = PixelAt(b, lX, lY); });
        return p;
    }

    vxtest::TempDir Dir;
    TBytes Pdf;
    TConferenceShares Shares{nullptr, nullptr};
    std::vector<String> Journal;
    // Not owned: an entry is good only as long as the share keeps its annotator.
    std::map<String, TJournalAnnotator*> Annotators;
};

TEST_F(DocumentShareTest, ThumbnailsAndRasterisedPagesFitTheirPage) {
    AddDocumentShare(u"d");
    ASSERT_EQ(Shares.GetDocumentPages(u"d"), 2);
    ASSERT_TRUE(Shares.GetActive(u"d"));

    // For page 1 the thumbnail is 595 x 128 / 842 = 90.45, so 90 wide, and the square picture
    // takes 595 x 1000 / 842 = 706.65, so 707. Page 2 has the same numbers with the sides swapped.
    struct TCase {
        int32_t Page, Width, Height;
        TPixel Corner;
        TSize InSquare;
    };
    // The longer side becomes 128; in a 1000 x 1000 picture s = 1000 / 842 on both pages.
    for (const TCase& c : {TCase{1, 90, 128, cRed, {707, 1000}}, TCase{2, 128, 90, cBlue, {1000, 707}}}) {
        SCOPED_TRACE(c.Page);
        int32_t w = 0, h = 0;
        TvxBitmap* thumbnail = Shares.GetDocumentPageThumbnail(u"d", c.Page, w, h);
        ASSERT_NE(thumbnail, nullptr);
        EXPECT_EQ(w, c.Width);
        EXPECT_EQ(h, c.Height);
        EXPECT_EQ(thumbnail->Width(), c.Width);
        EXPECT_EQ(PixelAt(*thumbnail, 3, 3), c.Corner) << "the square is at the top left";
        // The square ends at 100 x 128 / 842, about 15 pixels, so the opposite corner shows bare
        // page.
        EXPECT_EQ(PixelAt(*thumbnail, c.Width - 3, c.Height - 3), cWhite);
        int32_t w2 = 0, h2 = 0;
        // The same pointer proves that the second call answers the kept bitmap; the size has to be
        // filled in on that path too.
        EXPECT_EQ(Shares.GetDocumentPageThumbnail(u"d", c.Page, w2, h2), thumbnail) << "made once";
        EXPECT_EQ(w2, c.Width);

        TvxBitmap picture(1000, -1000);
        // The answer is the part of the picture that the page takes up, not the size of the
        // picture.
        const TSize taken = Shares.DocumentRasterizePage(u"d", c.Page, picture);
        EXPECT_EQ(taken.cx, c.InSquare.cx);
        EXPECT_EQ(taken.cy, c.InSquare.cy);
        EXPECT_EQ(PixelAt(picture, 110, 110), c.Corner) << "100 points are 118 pixels";
        EXPECT_EQ(PixelAt(picture, 125, 125), cWhite);
        EXPECT_EQ(PixelAt(picture, 999, 999), cWhite) << "the rest is white";
    }

    // Outside the pages, without a picture, or without a document: nothing.
    for (const int32_t page : {-1, 0, 3}) {
        // Both start at 1 so that the zero sum shows that a refused page resets them.
        int32_t w = 1, h = 1;
        EXPECT_EQ(Shares.GetDocumentPageThumbnail(u"d", page, w, h), nullptr) << page;
        EXPECT_EQ(w + h, 0);
        TvxBitmap picture(10, -10);
        EXPECT_EQ(Shares.DocumentRasterizePage(u"d", page, picture).cx, 0) << page;
    }
    TvxBitmap empty;
    EXPECT_EQ(Shares.DocumentRasterizePage(u"d", 1, empty).cx, 0);
    ASSERT_TRUE(Shares.Add(u"later", u"later", String(), String(), u"cn=bob", shDocument, 595, 842));
    int32_t w = 0, h = 0;
    EXPECT_EQ(Shares.GetDocumentPageThumbnail(u"later", 1, w, h), nullptr) << "not loaded yet";
    EXPECT_EQ(Shares.GetDocumentPages(u"later"), 0);
}

TEST_F(DocumentShareTest, ViewsShowTheCurrentPageFittedToTheirWidthUnderTheAnnotations) {
    MakeJournalAnnotators();
    ASSERT_TRUE(Shares.Add(u"d", u"d", String(), String(), u"cn=bob", shDocument, 595, 842));
    // The height follows from the share's size before any document is there: 842 x 298 / 595 =
    // 421.7, of which the fraction is dropped.
    Shares.SetResampleFitToWidth(u"d", 298);
    EXPECT_EQ(Shares.GetResampleHeight(u"d"), 421);
    EXPECT_EQ(Shares.GetDocumentCurrentPage(u"d"), 1) << "never set";
    EXPECT_EQ(Shares.GetDocumentCurrentStep(u"d"), 1);
    Shares.AddDocument(u"d", Pdf);
    // Makes the journal annotator, whose Draw gives the green pixel probed below.
    Shares.GetAnnotator(u"d");

    EXPECT_EQ(ViewPixel(u"d", 10, 10), cWhite) << "page 0 does not exist: white";
    // Page 0 is raised to 1 and from now on drawn. Before this call the getter answered 1 as well,
    // but the view had no page to show.
    Shares.SetDocumentCurrentPage(u"d", 0, 0);
    EXPECT_EQ(Shares.GetDocumentCurrentPage(u"d"), 1);
    EXPECT_EQ(ViewPixel(u"d", 10, 10), cRed) << "page 1 at half size: the square is 50 pixels";
    EXPECT_EQ(ViewPixel(u"d", 60, 60), cWhite);
    EXPECT_EQ(ViewPixel(u"d", 1, 1), cGreen) << "the annotations are drawn over the page";
    Shares.SetDocumentCurrentPage(u"d", 2, 0);
    EXPECT_EQ(Shares.GetDocumentCurrentStep(u"d"), 1);
    // The square is now 100 x 298 / 842, about 35 pixels. At the scale of page 1 it would reach to
    // 50 and cover the (40, 40) probed next, so the pair shows that the scale is taken from each
    // page's own width.
    EXPECT_EQ(ViewPixel(u"d", 10, 10), cBlue) << "page 2 fitted to the same width: 298 / 842 a point";
    EXPECT_EQ(ViewPixel(u"d", 40, 40), cWhite);
    // A page past the end is not pulled back to the last one; the view turns white instead.
    Shares.SetDocumentCurrentPage(u"d", 3, 1);
    EXPECT_EQ(ViewPixel(u"d", 10, 10), cWhite) << "past the last page";

    // A whiteboard is active at once and shows a white page; only document and whiteboard shares have steps.
    ASSERT_TRUE(Shares.Add(u"w", u"w", String(), String(), u"cn=bob", shWhiteboard, 400, 300));
    ASSERT_TRUE(Shares.Add(u"live", u"live", String(), String(), u"cn=bob", shDesktop, 64, 48));
    EXPECT_TRUE(Shares.GetActive(u"w"));
    EXPECT_EQ(ViewPixel(u"w", 200, 150), cWhite);
    EXPECT_EQ(Shares.GetDocumentPages(u"w"), 0);
    EXPECT_EQ(Shares.GetDocumentPageSteps(u"w", 1), 1);
    EXPECT_EQ(Shares.GetDocumentPageSteps(u"live", 1), 0);
    EXPECT_EQ(Shares.GetDocumentPageSteps(u"absent", 1), 0);
}

TEST_F(DocumentShareTest, BytesThatAreNoPdfLeaveTheShareWithoutDocument) {
    // AddDocument does not throw at its caller: the failure is expected as one logged exception.
    // The expectation has to stand before the call.
    vxtest::ExpectLoggedExceptions logged(u"AddDocument", 1);
    ASSERT_TRUE(Shares.Add(u"d", u"d", String(), String(), u"cn=bob", shDocument, 595, 842));
    // The first 40 bytes still begin like a PDF, but the cross-reference table and the trailer
    // stand at the end of a file and are cut off.
    TBytes cut(Pdf.begin(), Pdf.begin() + 40);
    Shares.AddDocument(u"d", cut);
    EXPECT_FALSE(Shares.GetActive(u"d"));
    EXPECT_EQ(Shares.GetDocumentPages(u"d"), 0);
    Shares.SaveDocument(u"d", UTF8Decode(Dir.File("never.pdf")));
    EXPECT_FALSE(FileExists(UTF8Decode(Dir.File("never.pdf"))));
}

TEST_F(DocumentShareTest, SavedDocumentHoldsTheRenderedPagesWithTheirAnnotations) {
    VX_REQUIRE_PROGRAM("qpdf");
    VX_REQUIRE_PROGRAM("pdfinfo");
    VX_REQUIRE_PROGRAM("pdfimages");
    MakeJournalAnnotators();
    AddDocumentShare(u"plain");
    AddDocumentShare(u"annotated");
    // Only this share gets an annotator. The other one is saved without, and the journal at the
    // end shows that saving does not make one for it. Clearing the journal drops the line that
    // making this one wrote.
    Shares.GetAnnotator(u"annotated");
    Journal.clear();

    for (const bool annotated : {false, true}) {
        SCOPED_TRACE(annotated);
        const std::string path = Dir.File(annotated ? "annotated.pdf" : "plain.pdf");
        Shares.SaveDocument(annotated ? u"annotated" : u"plain", UTF8Decode(path));
        std::string output;
        EXPECT_EQ(vxtest::RunCommand({"qpdf", "--check", path}, &output), 0) << output;
        EXPECT_EQ(vxtest::RunCommand({"pdfinfo", path}, &output), 0) << output;
        ASSERT_EQ(vxtest::RunCommand({"pdfimages", "-list", path}, &output), 0) << output;
        // The columns are page, image number, type, width and height: each page is saved as one
        // image with one pixel a point.
        EXPECT_NE(output.find("\n   1     0 image     595   842"), std::string::npos) << output;
        EXPECT_NE(output.find("\n   2     1 image     842   595"), std::string::npos) << output;

        TPdfDocument saved(UTF8Decode(path));
        ASSERT_EQ(saved.PageCount(), 2);
        TConferenceShares reopened{nullptr, nullptr};
        reopened.Add(u"r", u"r", String(), String(), u"cn=bob", shDocument, 595, 842);
        const std::string raw = vxtest::ReadFileBytes(path);
        reopened.AddDocument(u"r", TBytes(raw.begin(), raw.end()));
        // The bitmaps have the pages' own sizes, so a page is rendered at scale 1 and a pixel is a
        // point.
        TvxBitmap page1(595, -842), page2(842, -595);
        reopened.DocumentRasterizePage(u"r", 1, page1);
        reopened.DocumentRasterizePage(u"r", 2, page2);
        EXPECT_EQ(PixelAt(page1, 10, 10), cRed);
        EXPECT_EQ(PixelAt(page2, 10, 10), cBlue);
        EXPECT_EQ(PixelAt(page1, 210, 210), annotated ? cGreen : cWhite);
        EXPECT_EQ(PixelAt(page2, 210, 210), cWhite);
    }
    // One Print a page in page order, counted from 0, with the clip at the page's size in pixels.
    // The missing suffix shows that each call came inside a scene.
    EXPECT_EQ(Journal, (std::vector<String>{u"annotated: print 0 scale 0.75,0.75 clip 595x842",
                                            u"annotated: print 1 scale 0.75,0.75 clip 842x595"}));
    EXPECT_EQ(Shares.GetDocumentPages(u"annotated"), 2) << "the shared document stays as it is";
}

TEST_F(DocumentShareTest, AnnotatorsAreBoundToTheEngineAndFollowThePage) {
    std::vector<String> sent;
    TShareEngineLink link;
    link.SelfUID = [] { return 42; };
    link.SelfName = [] { return String(u"Ada"); };
    link.FreehandSmoothing = [] { return false; };
    // Only the size of the data is noted, followed by the receiver, which is empty when the
    // annotator itself sends.
    link.SendAnnotations = [&](const String& dn, const TBytes& data, const String& user) {
        sent.push_back(u"annotations " + dn + u" " + IntToStr(int32_t(data.size())) + u" to " + user);
    };
    link.ShowShare = [&](const String& dn, int32_t page, int32_t step) {
        sent.push_back(u"show " + dn + u" " + IntToStr(page) + u"." + IntToStr(step));
    };
    // The link must be in place before the first GetAnnotator, because the identity is put into
    // the parameters that the annotator is made with.
    Shares.SetEngineLink(std::move(link));
    MakeJournalAnnotators();
    AddDocumentShare(u"d");
    ASSERT_TRUE(Shares.Add(u"w", u"w", String(), String(), u"cn=bob", shWhiteboard, 400, 300));
    EXPECT_TRUE(Journal.empty()) << "document annotators are made when they are first needed";

    // Made on first use with the engine's identity; a document gets one annotation page a page.
    IvxShareAnnotator* made = Shares.GetAnnotator(u"d");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Shares.GetAnnotator(u"d"), made);
    TJournalAnnotator& d = *Annotators[u"d"];
    EXPECT_EQ(d.Params.AnnotatorId, 42);
    EXPECT_EQ(d.Params.GetUserName(), u"Ada");
    EXPECT_FALSE(d.Params.FreehandSmoothing);
    EXPECT_EQ(d.Params.BitmapQuality, 95);
    EXPECT_EQ(d.Params.PointerUpdateInterval, 65);
    EXPECT_FALSE(Shares.GetDocumentHasAnnotations(u"d", 1));
    EXPECT_TRUE(Shares.GetDocumentHasAnnotations(u"d", 2)) << "page 2 is the annotator's page 1";

    // The annotator's page follows the share's, also after annotations from elsewhere.
    Shares.SetDocumentCurrentPage(u"d", 2, 3);
    // Stands for an annotator that has moved to another page. AddAnnotationData has to bring it
    // back to the share's page, which gives the second "active 1" after "set".
    d.ActivePage = 0;
    Shares.AddAnnotationData(u"d", TBytes{1});
    // Calls the callbacks as the annotator would: being activated shows the share at its current
    // page and step, 2.3, and the three bytes go out under the share's DN.
    d.Params.OnActivated();
    d.Params.OnSendAnnotations(TBytes{1, 2, 3}, 1330);

    Shares.UpdateAnnotator(u"d", 2, 3); // not in edit mode: nothing
    d.EditMode = true;
    Shares.UpdateAnnotator(u"d", 2, 3);
    // Rotating page 2 clears the annotator's page 1, whose marks belonged to the old orientation.
    Shares.SetResampleRotate(u"d", 2, 90);
    TvxBitmap paper(10, -10);
    TvxAnnotationCanvas canvas(paper);
    // The page number reaches the annotator as given here, while the calls above count it down by
    // one. The canvas is fresh, hence scale 1, an empty clip and no scene.
    Shares.PrintAnnotations(u"d", 2, canvas);
    Shares.AddAnnotationData(u"w", TBytes{1}); // made when missing
    Shares.DeleteUserFromAnnotator(7);
    // Each annotator made so far gives its one byte, and both go to the named user.
    Shares.SendAnnotations(u"cn=cy");

    EXPECT_EQ(Journal,
              (std::vector<String>{u"d: new 2 595x842", u"d: active 1", u"d: set", u"d: active 1", u"d: view 2,3",
                                   u"d: clear 1", u"d: print 2 scale 1,1 clip 0x0 outside a scene", u"w: new 1 400x300",
                                   u"w: set", u"d: delete user 7", u"w: delete user 7"}));
    EXPECT_EQ(sent, (std::vector<String>{u"show d 2.3", u"annotations d 3 to ", u"annotations d 1 to cn=cy",
                                         u"annotations w 1 to cn=cy"}));
}

} // namespace
