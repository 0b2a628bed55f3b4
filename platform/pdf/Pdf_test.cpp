/*
 * Each test makes small PDFs in a temporary folder, mostly by running mutool on page descriptions,
 * opens them through TPdfDocument and compares sizes, boxes, pixels or exception text with numbers
 * worked out by hand. Pixel tests draw into a white buffer with a flipped default matrix, so row 0
 * is the top of the page while the page descriptions count y from the bottom. Tests that run
 * outside programs name them with VX_REQUIRE_PROGRAM before anything else. The saving test also
 * hands its files to qpdf and pdfinfo, so the result is not judged by this reader alone.
 */
#include "platform/pdf/Pdf.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/TestSupport.h"

namespace {

// Writes each page description (mutool create's format: "%%MediaBox ..." lines, then the content) to a file
// and makes a PDF of them with mutool.
std::string MakePdf(const vxtest::TempDir& lDir, const std::vector<std::string>& lPages,
                    const std::string& lName = "made.pdf") {
    // The page files follow the output name in the order of lPages, and that order becomes the
    // page order of the PDF.
    std::vector<std::string> lArgs = {"mutool", "create", "-o", lDir.File(lName)};
    for (size_t i = 0; i < lPages.size(); ++i) {
        const std::string lFile = lDir.File("page" + std::to_string(i) + ".txt");
        // The unnamed stream closes at the end of the statement, so the text is on disk before
        // mutool reads it.
        std::ofstream(lFile) << lPages[i];
        lArgs.push_back(lFile);
    }
    std::string lOutput;
    // An ASSERT cannot be used in a function that returns a value. A failed run is recorded here
    // with mutool's output, and the path is returned all the same.
    EXPECT_EQ(vxtest::RunCommand(lArgs, &lOutput), 0) << lOutput;
    return lDir.File(lName);
}

// A letter page with a red square in its top-left corner (PDF space has its origin at the bottom left).
const std::string cLetterPage = "%%MediaBox 0 0 612 792\n1 0 0 rg 0 692 100 100 re f\n";
// The box is 200 wide and 100 high, but the quarter turn shows it 100 wide and 200 high.
const std::string cTurnedPage = "%%MediaBox 0 0 200 100\n%%Rotate 90\n0 0 1 rg 0 0 10 10 re f\n";

// The members stand in the byte order Rasterize writes for 4 components. Four single bytes leave
// no padding, so a vector of these can serve directly as the drawing buffer.
struct TPixel {
    uint8_t B, G, R, A;
    bool operator==(const TPixel&) const = default;
};
// Blue comes first, so red is {0, 0, 255, 255} and not {255, 0, 0, 255}.
constexpr TPixel cWhite{255, 255, 255, 255}, cRed{0, 0, 255, 255}, cBlue{255, 0, 0, 255};

// The page drawn at one pixel a point, top-down, over white.
std::vector<TPixel> Render(TPdfPage& lPage, int& lWidth, int& lHeight) {
    lWidth = static_cast<int>(lPage.GetPageWidth(TPdfBoxType::btMedia));
    lHeight = static_cast<int>(lPage.GetPageHeight(TPdfBoxType::btMedia));
    // Rasterize composes over what the buffer holds, so it has to start as opaque white for
    // undrawn places to compare equal to cWhite.
    std::vector<TPixel> lPixels(static_cast<size_t>(lWidth * lHeight), cWhite);
    TPdfRasterizer lRasterizer;
    // The stride is in bytes, four for each pixel. The matrix must use the same box as the width
    // and height above, or the page would be shifted or cut in the buffer.
    lRasterizer.Rasterize(lPage, lPixels.data(), lWidth, lHeight, lWidth * 4, 4, false,
                          lPage.GetDefaultMatrix(true, TPdfBoxType::btMedia, TPdfPageRotation::pr0));
    return lPixels;
}

TEST(PdfDocument, PagesFromFileAndMemory) {
    VX_REQUIRE_PROGRAM("mutool");
    vxtest::TempDir lDir;
    const std::string lPath = MakePdf(lDir, {cLetterPage, cTurnedPage});

    TPdfDocument lFromFile(UTF8Decode(lPath));
    std::unique_ptr<TPdfDocument> lFromMemory;
    {
        // The bytes are gone before the document is read.
        const std::string lRaw = vxtest::ReadFileBytes(lPath);
        lFromMemory = std::make_unique<TPdfDocument>(TBytes(lRaw.begin(), lRaw.end()));
    }
    // Both ways of opening must give the same answers, so one set of checks runs over both
    // documents.
    for (TPdfDocument* lDoc : {&lFromFile, lFromMemory.get()}) {
        ASSERT_EQ(lDoc->PageCount(), 2);
        EXPECT_EQ(lDoc->GetPage(0), nullptr);
        EXPECT_EQ(lDoc->GetPage(3), nullptr);
        EXPECT_EQ(lDoc->GetPage(-1), nullptr);
        TPdfPage* lLetter = lDoc->GetPage(1);
        ASSERT_NE(lLetter, nullptr);
        // Asking again gives the same object, because the document owns its pages and keeps them.
        EXPECT_EQ(lDoc->GetPage(1), lLetter);
        EXPECT_DOUBLE_EQ(lLetter->GetPageWidth(TPdfBoxType::btMedia), 612);
        // 612 points * 96 / 72 = 816 pixels, and 792 points * 96 / 72 = 1056.
        EXPECT_DOUBLE_EQ(lLetter->GetPagePixelWidth(TPdfBoxType::btMedia), 816);
        EXPECT_DOUBLE_EQ(lLetter->GetPagePixelHeight(TPdfBoxType::btMedia), 1056);
        // Without a crop box the crop box is the media box.
        EXPECT_DOUBLE_EQ(lLetter->GetPageHeight(TPdfBoxType::btCrop), 792);

        // A page turned a quarter is as wide as its box is high.
        TPdfPage* lTurned = lDoc->GetPage(2);
        ASSERT_NE(lTurned, nullptr);
        EXPECT_DOUBLE_EQ(lTurned->GetPageWidth(TPdfBoxType::btMedia), 100);
        EXPECT_DOUBLE_EQ(lTurned->GetPageHeight(TPdfBoxType::btMedia), 200);
        const TPdfRect lBox = lTurned->GetBox(TPdfBoxType::btMedia);
        // GetBox gives the box unturned, 200 by 100, although the page's width and height above
        // are swapped.
        EXPECT_EQ(std::vector<double>({lBox.X1, lBox.Y1, lBox.X2, lBox.Y2}), std::vector<double>({0, 0, 200, 100}));
    }
    EXPECT_FALSE(lFromFile.IsEncrypted());
    EXPECT_TRUE(lFromFile.InitSecurityHandler());
}

TEST(PdfDocument, UserUnitScalesSizesAndBoxes) {
    VX_REQUIRE_PROGRAM("mutool");
    vxtest::TempDir lDir;
    TPdfDocument lDoc(UTF8Decode(MakePdf(lDir, {cLetterPage})));
    TPdfPage* lPage = lDoc.GetPage(1);
    ASSERT_NE(lPage, nullptr);
    EXPECT_DOUBLE_EQ(lPage->GetUserUnitSize(), 1);
    lPage->SetUserUnitSize(2);
    EXPECT_DOUBLE_EQ(lPage->GetUserUnitSize(), 2);
    // Sizes are multiplied by the user unit: 612 * 2 = 1224 and 792 * 2 = 1584.
    EXPECT_DOUBLE_EQ(lPage->GetPageWidth(TPdfBoxType::btMedia), 1224);
    EXPECT_DOUBLE_EQ(lPage->GetPageHeight(TPdfBoxType::btMedia), 1584);
    EXPECT_DOUBLE_EQ(lPage->GetBox(TPdfBoxType::btMedia).X2, 1224);
    // The square spans x 0 to 100 and y 692 to 792, so at a unit of 2 it ends at x 200 and begins
    // at y 1384. The tolerance of 1 allows for an engine that rounds the bounds outwards.
    const TPdfRect lContent = lPage->GetBoundingBox();
    EXPECT_NEAR(lContent.X2, 200, 1);
    EXPECT_NEAR(lContent.Y1, 1384, 1);

    // A box set in scaled units is stored in the page's own units.
    lPage->SetBox(TPdfBoxType::btCrop, {0, 0, 600, 400});
    // The box was set as 600 by 400 at a unit of 2 and so is stored as 300 by 200. Going back to a
    // unit of 1 makes the stored numbers visible.
    lPage->SetUserUnitSize(1);
    const TPdfRect lCrop = lPage->GetBox(TPdfBoxType::btCrop);
    EXPECT_DOUBLE_EQ(lCrop.X2, 300);
    EXPECT_DOUBLE_EQ(lCrop.Y2, 200);
    // Bleed, trim and art boxes fall back to the crop box.
    EXPECT_DOUBLE_EQ(lPage->GetBox(TPdfBoxType::btTrim).X2, 300);
}

TEST(PdfDocument, DamagedInputRaisesTheExceptionText) {
    vxtest::TempDir lDir;
    const std::string lMissing = lDir.File("missing.pdf");
    const std::string lGarbage = lDir.File("garbage.pdf");
    std::ofstream(lGarbage) << "%PDF-1.4\nthis is no PDF at all\n";
    for (const std::string& lPath : {lMissing, lGarbage}) {
        SCOPED_TRACE(lPath);
        try {
            TPdfDocument lDoc(UTF8Decode(lPath));
            // The exception may come from the constructor or from this call; the test accepts
            // either, but one must come.
            lDoc.PageCount();
            ADD_FAILURE() << "no exception";
        } catch (const EPdfException& e) {
            const String lText = e.Message();
            // Searching backwards from position 0 can match only at the very start, so this tests
            // the prefix.
            EXPECT_EQ(lText.rfind(u"Exception:\r\n  Message: ", 0), 0u);
            EXPECT_FALSE(e.PdfMessage().empty());
            EXPECT_NE(lText.find(u"\r\n  Conditional Expression: "), String::npos);
            EXPECT_NE(lText.find(u"\r\n  Function: pdf_open_document\r\n  Line Number: "), String::npos);
            EXPECT_EQ(lText.back() == u'\n', false);
        }
    }
    // An empty buffer has to raise the same exception type as bytes that are no PDF.
    for (const TBytes& lBytes : {TBytes{}, TBytes{'x', 'y', 'z'}})
        EXPECT_THROW(TPdfDocument{lBytes}, EPdfException);
}

TEST(PdfException, TextHasFiveLinesAfterTheHeading) {
    const EPdfException e(u"bad xref", u"x > 0", u"doc.cpp", u"Open", 42);
    EXPECT_EQ(e.ToString(), String(u"Exception:\r\n  Message: bad xref\r\n  Conditional Expression: x > 0\r\n"
                                   u"  Filename: doc.cpp\r\n  Function: Open\r\n  Line Number: 42"));
    // The base class message is the full text, so a handler that catches only Exception still sees
    // every part.
    EXPECT_EQ(e.Message(), e.ToString());
}

TEST(PdfRasterizer, DrawsTopDownBgraOverWhite) {
    VX_REQUIRE_PROGRAM("mutool");
    vxtest::TempDir lDir;
    TPdfDocument lDoc(UTF8Decode(MakePdf(lDir, {cLetterPage})));
    int w = 0, h = 0;
    const std::vector<TPixel> lPixels = Render(*lDoc.GetPage(1), w, h);
    ASSERT_EQ(w, 612);
    ASSERT_EQ(h, 792);
    // A pixel's index is row * width + column. The square fills rows and columns 0 to 99; row 742
    // is 50 above the bottom edge, where the square would show if the page were drawn upside down.
    EXPECT_EQ(lPixels[static_cast<size_t>(50 * w + 50)], cRed);    // inside the square, top left
    EXPECT_EQ(lPixels[static_cast<size_t>(150 * w + 50)], cWhite); // below it
    EXPECT_EQ(lPixels[static_cast<size_t>(742 * w + 50)], cWhite); // the bottom left stays white
    EXPECT_EQ(lPixels[static_cast<size_t>(50 * w + 300)], cWhite); // right of it

    // Drawn at 96 pixels an inch, the square covers 133 pixels; a clip keeps the rest of the buffer as it was.
    TPdfPage& lPage = *lDoc.GetPage(1);
    const int W = 816, H = 1056;
    std::vector<TPixel> lScaled(static_cast<size_t>(W * H), cWhite);
    TPdfMatrix2D lMatrix = lPage.GetDefaultMatrix(true, TPdfBoxType::btMedia, TPdfPageRotation::pr0);
    // The scaling concatenated with the default matrix: the default matrix runs first.
    lMatrix = TPdfMatrix2D::Make(96.0 / 72, 0, 0, 96.0 / 72, 0, 0) * lMatrix;
    const TPdfRect lClip{0, 0, 100, 1056};
    TPdfRasterizer lRasterizer;
    lRasterizer.Rasterize(lPage, lScaled.data(), W, H, W * 4, 4, false, lMatrix, &lClip);
    EXPECT_EQ(lScaled[static_cast<size_t>(130 * W + 90)], cRed);
    // Column 120 would be red without the clip, which ends at column 100.
    EXPECT_EQ(lScaled[static_cast<size_t>(130 * W + 120)], cWhite); // inside the square but outside the clip
    EXPECT_EQ(lScaled[static_cast<size_t>(137 * W + 90)], cWhite);

    std::vector<uint8_t> lSmall(16);
    // Two pixels of 4 bytes need a stride of 8, so 4 is refused. The next call has a sufficient
    // stride but asks for 2 components, which is neither 3 nor 4.
    EXPECT_THROW(lRasterizer.Rasterize(lPage, lSmall.data(), 2, 2, 4, 4, false, lMatrix), EPdfException);
    EXPECT_THROW(lRasterizer.Rasterize(lPage, lSmall.data(), 2, 2, 8, 2, false, lMatrix), EPdfException);
}

TEST(PdfWriter, PictureOverPageSavesAValidPdf) {
    VX_REQUIRE_PROGRAM("mutool");
    VX_REQUIRE_PROGRAM("qpdf");
    VX_REQUIRE_PROGRAM("pdfinfo");
    vxtest::TempDir lDir;
    // The old content moves the origin and leaves it moved: the picture still lands at the page's corner.
    TPdfDocument lDoc(UTF8Decode(MakePdf(lDir, {"%%MediaBox 0 0 40 30\n1 0 0 1 20 20 cm 1 0 0 rg 0 0 5 5 re f\n"})));
    TPdfPage* lPage = lDoc.GetPage(1);
    ASSERT_NE(lPage, nullptr);
    // Blue over its top half, transparent red below: alpha is dropped, so the bottom half is opaque red.
    std::vector<TPixel> lPicture(40 * 30, TPixel{0, 0, 255, 0});
    // Rows run top-down, so the first 15 of the 30 rows are the upper half.
    for (int i = 0; i < 40 * 15; ++i)
        lPicture[static_cast<size_t>(i)] = cBlue;
    TPdfWriter lWriter;
    lWriter.WriteBitmapToPage(lDoc, *lPage, reinterpret_cast<const uint8_t*>(lPicture.data()), 40, 30, 40 * 4);

    struct TCase {
        const char* Name;
        TPdfSaveOptions Options;
    };
    // The same changed document is saved twice, once with no options and once with two of them
    // combined, so the first save must leave it usable for the second.
    for (const TCase& c : {TCase{"plain.pdf", {}},
                           TCase{"compact.pdf", {TPdfSaveOption::soRemoveUnused, TPdfSaveOption::soLinearized}}}) {
        SCOPED_TRACE(c.Name);
        const std::string lPath = lDir.File(c.Name);
        lDoc.Save(UTF8Decode(lPath), c.Options);
        std::string lOutput;
        EXPECT_EQ(vxtest::RunCommand({"qpdf", "--check", lPath}, &lOutput), 0) << lOutput;
        EXPECT_EQ(vxtest::RunCommand({"pdfinfo", lPath}, &lOutput), 0) << lOutput;
        // The line break after the 1 keeps a count such as 10 from passing.
        EXPECT_NE(lOutput.find("Pages:           1\n"), std::string::npos) << lOutput;

        TPdfDocument lSaved(UTF8Decode(lPath));
        int w = 0, h = 0;
        const std::vector<TPixel> lPixels = Render(*lSaved.GetPage(1), w, h);
        ASSERT_EQ(w * h, 40 * 30);
        // Had the old content's shift of (20, 20) still applied, the picture would cover only the
        // top right of the page and the two samples at column 2 would be white. The sample at
        // column 37 shows that it reaches across the full width.
        EXPECT_EQ(lPixels[static_cast<size_t>(2 * w + 2)], cBlue);
        EXPECT_EQ(lPixels[static_cast<size_t>(27 * w + 2)], cRed);
        EXPECT_EQ(lPixels[static_cast<size_t>(27 * w + 37)], cRed);
    }
    // soRemoveUnused is option 1 and soLinearized option 4, so the mask is 2 + 16 = 18.
    EXPECT_EQ(PdfSaveOptionMask({TPdfSaveOption::soRemoveUnused, TPdfSaveOption::soLinearized}), 18u);

    // The copy lives on after the original is changed.
    std::unique_ptr<TPdfDocument> lCopy = lDoc.CloneDocument();
    // Shrinking the original's page to 10 by 10 must not reach the copy, which still reports a
    // width of 40.
    lPage->SetBox(TPdfBoxType::btMedia, {0, 0, 10, 10});
    EXPECT_DOUBLE_EQ(lCopy->GetPage(1)->GetPageWidth(TPdfBoxType::btMedia), 40);
}

TEST(PdfDocument, EncryptionAndTheEmptyPassword) {
    VX_REQUIRE_PROGRAM("mutool");
    VX_REQUIRE_PROGRAM("qpdf");
    vxtest::TempDir lDir;
    const std::string lPlain = MakePdf(lDir, {cLetterPage});
    struct TCase {
        const char* Name;
        const char* UserPassword;
        bool Readable;
    };
    // Both files get the same owner password and differ only in the user password. With an empty
    // one the document opens without asking; with "secret" it stays closed to InitSecurityHandler.
    for (const TCase& c : {TCase{"open.pdf", "", true}, TCase{"locked.pdf", "secret", false}}) {
        SCOPED_TRACE(c.Name);
        std::string lOutput;
        ASSERT_EQ(vxtest::RunCommand(
                      {"qpdf", "--encrypt", c.UserPassword, "owner", "256", "--", lPlain, lDir.File(c.Name)}, &lOutput),
                  0)
            << lOutput;
        TPdfDocument lDoc(UTF8Decode(lDir.File(c.Name)));
        // Being readable does not make a document count as unencrypted: this holds for both files.
        EXPECT_TRUE(lDoc.IsEncrypted());
        EXPECT_EQ(lDoc.InitSecurityHandler(), c.Readable);
        if (c.Readable) {
            ASSERT_NE(lDoc.GetPage(1), nullptr);
            EXPECT_DOUBLE_EQ(lDoc.GetPage(1)->GetPageWidth(TPdfBoxType::btMedia), 612);
        }
    }
}

TEST(PdfRasterizer, ReportsRecoveredProblemsToItsHandler) {
    VX_REQUIRE_PROGRAM("mutool");
    vxtest::TempDir lDir;
    // An operator that does not exist: drawing goes on and says so.
    TPdfDocument lDoc(UTF8Decode(MakePdf(lDir, {"%%MediaBox 0 0 20 20\n1 0 0 rg 0 0 10 10 re f\n"
                                                "foo\n"})));
    TPdfRasterizer lRasterizer;
    std::vector<String> lMessages;
    // The handler keeps references to the locals here, so they have to outlive the Rasterize call
    // that invokes it.
    lRasterizer.SetOnError([&](TPdfRasterizer& lSender, const String& lMessage) {
        EXPECT_EQ(&lSender, &lRasterizer);
        lMessages.push_back(lMessage);
    });
    std::vector<TPixel> lPixels(20 * 20, cWhite);
    TPdfPage& lPage = *lDoc.GetPage(1);
    lRasterizer.Rasterize(lPage, lPixels.data(), 20, 20, 80, 4, false,
                          lPage.GetDefaultMatrix(true, TPdfBoxType::btMedia, TPdfPageRotation::pr0));
    EXPECT_FALSE(lMessages.empty());
    // The square covers the bottom ten rows, 10 to 19, so a red pixel in row 19 shows that the
    // unknown operator did not cost the drawing before it.
    EXPECT_EQ(lPixels[19 * 20 + 1], cRed);
}

TEST(PdfDocument, EmptyDocumentHasNoPages) {
    TPdfDocument lDoc;
    EXPECT_EQ(lDoc.PageCount(), 0);
    EXPECT_EQ(lDoc.GetPage(1), nullptr);
}

TEST(PdfMatrix, ComposesInverseAndMapsPoints) {
    // The scale runs first and takes (1, 1) to (2, 3); the translation then gives (12, 23). In the
    // other order the result would be (22, 63).
    TPdfMatrix2D m = TPdfMatrix2D::Identity();
    m.Translate(10, 20);
    m.Scale(2, 3); // applied first
    double x = 1, y = 1;
    m.Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 12);
    EXPECT_DOUBLE_EQ(y, 23);
    m.Inverse().Mult(x, y);
    EXPECT_DOUBLE_EQ(x, 1);
    EXPECT_DOUBLE_EQ(y, 1);
    // The comparison is exact, member by member, with no tolerance for rounding.
    EXPECT_EQ(m * m.Inverse(), TPdfMatrix2D::Identity());
    EXPECT_NE(m, TPdfMatrix2D::Zero());
    const TPdfRect lInch = TPdfRect{0, 0, 1, 2}.InchesToPoints();
    EXPECT_DOUBLE_EQ(lInch.Y2, 144);
}

} // namespace
