// Painting of small documents offscreen, checked by sampling pixels, and the loading of their images.
#include "controls/html/FMX.vxHtmlViewer.Internals.Paint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"
#include "net/vxHTTP.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"
#include "testing/LocalHttpServer.h"

namespace {

// Render clears the bitmap to this colour first, so a sample equal to it means that nothing was
// painted at that point.
constexpr TAlphaColor cWhite = 0xFFFFFFFF;

// One container serves a whole test: Errors, the host's event and the switches carry over from one
// Render to the next, while the document is replaced. A test that renders again therefore looks
// its boxes up again with Find.
struct VxHtmlPaint : ::testing::Test {
    void SetUp() override {
        fmxtest::InitGui();
        ForceDirectories(UTF8Decode(fmxtest::Artefact("")));
        // Keeps the kinds of error in the order of their reports and ignores the exception, which
        // may be nil.
        Container.OnError = [this](TvxHtmlErrorType type, const std::exception*) { Errors.push_back(type); };
    }

    // Lays the document out at AWidth and paints it into a bitmap of AWidth x AHeight at AScale.
    TBitmap& Render(const String& AHtml, float AScale = 1, int AWidth = 200, int AHeight = 100,
                    TPointF AScroll = {0, 0}) {
        // Without the body margin the document's origin falls on the corner of the bitmap, so
        // sample points can be worked out from the sizes in the markup.
        Container.SetHtml(u"<body style='margin:0'>" + AHtml + u"</body>");
        Container.SetMaxSize({float(AWidth), 0});
        // Text is measured on a separate bitmap that AScale does not touch, so a document gets the
        // same layout at scale 1 and at scale 2 and the same points can be sampled.
        Container.PerformLayout(&Measure.Canvas());
        // The size is in pixels: 200 x 100 at scale 2 makes a bitmap of 400 x 200.
        Bitmap.SetSize(int(AWidth * AScale), int(AHeight * AScale));
        Bitmap.SetBitmapScale(AScale);
        Bitmap.Clear(cWhite);
        Container.SetScrollOffset(AScroll);
        TCanvas& canvas = Bitmap.Canvas();
        canvas.BeginScene();
        // The rectangle is the visible part in document coordinates. An offset of -25 down the
        // page gives a top of 25 and, with a height of 100, a bottom of 125.
        Container.PerformPaint(canvas, TRectF(-AScroll.X, -AScroll.Y, -AScroll.X + AWidth, -AScroll.Y + AHeight));
        canvas.EndScene();
        // The running number keeps the pictures of a test that renders several times from
        // overwriting each other.
        Bitmap.SaveToFile(UTF8Decode(fmxtest::Artefact(std::string("paint_") +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                                       "_" + std::to_string(++Shots) + ".png")));
        return Bitmap;
    }
    // The colour at a document point (in device-independent pixels).
    TAlphaColor At(float X, float Y) const {
        // At scale 2 the point (5.5, 3) reads pixel (11, 6). The scroll offset is not added, so in
        // a scrolled picture the point counts from the top of the view.
        const float s = Bitmap.GetBitmapScale();
        return Bitmap.GetPixel(int(std::floor(X * s)), int(std::floor(Y * s)));
    }
    // Walks the tree with its own stack and pushes children from last to first, so that the first
    // one is taken next and the match is the first in document order. Boxes without a tag are
    // passed over. A miss is recorded as a failure that does not stop the test.
    TvxCssBox* Find(const String& AName) {
        std::vector<TvxCssBox*> pending{Container.GetRoot()};
        while (!pending.empty()) {
            TvxCssBox* box = pending.back();
            pending.pop_back();
            if (box->GetHtmlTag() && box->GetHtmlTag()->GetName() == AName) return box;
            for (int i = box->GetBoxes().Count() - 1; i >= 0; --i)
                pending.push_back(box->GetBoxes()[i]);
        }
        ADD_FAILURE() << "no " << UTF8Encode(AName);
        return Container.GetRoot();
    }
    // Makes an image address from a bitmap of one colour. Without AWithBase64 just the marker in
    // the header is left out; the payload stays base64, so the header alone decides the outcome.
    static String PngDataUri(int AWidth, int AHeight, TAlphaColor AColor, bool AWithBase64 = true) {
        TBitmap bitmap(AWidth, AHeight);
        bitmap.Clear(AColor);
        TBytesStream stream;
        bitmap.SaveToStream(stream);
        const TBytes encoded = EncodeBase64Bytes(stream.Bytes());
        return String(AWithBase64 ? u"data:image/png;base64," : u"data:image/png,") +
               String(encoded.begin(), encoded.end());
    }

    TvxHtmlContainer Container;
    std::vector<TvxHtmlErrorType> Errors;
    // Used for its canvas alone, to measure text; nothing is painted on it.
    TBitmap Measure{10, 10};
    TBitmap Bitmap;
    int Shots = 0;
};

// The darkened sides have half of each channel of the given colour: 0x80 becomes 0x40. Samples lie
// one unit inside the edge and halfway along each side, away from the corners where two sides
// meet.
TEST_F(VxHtmlPaint, InsetAndOutsetBordersDarkenOppositeSides) {
    struct {
        const char16_t* Style;
        TAlphaColor TopLeft, BottomRight;
    } const cases[] = {{u"inset", 0xFF404040, 0xFF808080}, {u"outset", 0xFF808080, 0xFF404040}};
    for (float scale : {1.0f, 2.0f}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(UTF8Encode(String(c.Style)) + " at scale " + std::to_string(scale));
            Render(u"<div style='border:4px " + String(c.Style) + u" #808080;width:40px;height:20px'></div>", scale);
            const TRectF b = Find(u"div")->GetBounds();
            const float cx = (b.Left + b.Right) / 2, cy = (b.Top + b.Bottom) / 2;
            EXPECT_EQ(At(cx, b.Top + 1), c.TopLeft);
            EXPECT_EQ(At(b.Left + 1, cy), c.TopLeft);
            EXPECT_EQ(At(cx, b.Bottom - 1), c.BottomRight);
            EXPECT_EQ(At(b.Right - 1, cy), c.BottomRight);
            EXPECT_EQ(At(cx, cy), cWhite);
        }
    }
}

TEST_F(VxHtmlPaint, DashedAndSolidBordersAreLinesAlongTheMiddleOfTheSide) {
    Render(u"<div style='border:2px solid #FF0000;border-bottom:2px dashed #0000FF;height:10px'></div>");
    const TRectF b = Find(u"div")->GetBounds();
    // The samples at 0.5 and 1.5 fall in the first and the second unit of the border, so a line
    // that is too thin or drawn off the middle of the side fails one of them.
    EXPECT_EQ(At(b.Left + 50, b.Top + 0.5f), 0xFFFF0000);
    EXPECT_EQ(At(b.Left + 50, b.Top + 1.5f), 0xFFFF0000);
    EXPECT_EQ(At(b.Left + 0.5f, b.Top + 7), 0xFFFF0000);
    int blue = 0, white = 0;
    // Counts colours over 90 points along the middle of the bottom border instead of expecting one
    // at a fixed place, so the test does not depend on where a dash starts. Blended pixels at the
    // ends of dashes count as neither.
    for (int x = 10; x < 100; ++x) {
        const TAlphaColor c = At(b.Left + x + 0.5f, b.Bottom - 1);
        blue += c == 0xFF0000FF;
        white += c == cWhite;
    }
    EXPECT_GT(blue, 20);
    EXPECT_GT(white, 20); // the dashes leave gaps
}

TEST_F(VxHtmlPaint, ASpanOverTwoLinesHasItsLeftBorderOnTheFirstPieceAndItsBackgroundOnBoth) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // The narrow div forces the span to wrap, which gives it one rectangle per line.
        Render(u"<div style='width:120px'>aaaa aaaa <span style='background-color:#00FF00;border-left:3px solid "
               u"#FF0000;border-right:3px solid #0000FF'>bbbb cccc dddd eeee ffff</span></div>",
               scale);
        TvxCssBox* span = Find(u"span");
        // Both rectangles are read below, so the test has to stop here if the span was not cut in
        // exactly two.
        ASSERT_EQ(span->GetRectangles().Count(), 2);
        const TRectF first = span->GetRectangles().Values(0), second = span->GetRectangles().Values(1);
        ASSERT_GT(second.Top, first.Top);
        // The left border is 3 wide: 1 in from the edge is border and 4 in is already background.
        // The right end of the first piece and the left end of the second must show background,
        // because the span goes on there.
        EXPECT_EQ(At(first.Left + 1, first.Top + 2), 0xFFFF0000);
        EXPECT_EQ(At(first.Left + 4, first.Bottom - 1), 0xFF00FF00);
        EXPECT_EQ(At(first.Right - 1, first.Bottom - 1), 0xFF00FF00); // below the text
        EXPECT_EQ(At(second.Left + 1, second.Top + 1), 0xFF00FF00);
        EXPECT_EQ(At(second.Right - 1, second.Top + 2), 0xFF0000FF);
    }
}

TEST_F(VxHtmlPaint, AnUnderlineIsASharpLineAtAWholePixelPlusAHalf) {
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        Render(u"<u style='color:#0000FF'>mmmm mmmm</u>", scale);
        TvxCssBox* u = Find(u"u");
        ASSERT_EQ(u->GetRectangles().Count(), 1);
        const TRectF r = u->GetRectangles().Values(0);
        TFont& font = u->GetActualFont();
        // The expected line lies at the rectangle's top plus the text height less the descent,
        // plus a half, rounded. With a top of 0, a height of 18 and a descent of 4, that is 14.5,
        // which gives 15; the samples are then taken at 15.5 and, for the white below, at 16.5.
        const float y = std::trunc(std::round(r.Top + TvxFontsUtils::GetTextHeight(Measure.Canvas(), u" ", font) -
                                              TvxFontsUtils::GetDescent(font) + 0.5f));
        // Both ends and the middle are checked, so the line has to run under the gap between the
        // words too.
        for (float x : {r.Left + 1, r.Left + r.Width() / 2, r.Right - 1})
            EXPECT_EQ(At(x, y + 0.5f), 0xFF0000FF) << x;
        EXPECT_EQ(At(r.Left + r.Width() / 2, y + 1.5f), cWhite);
    }
}

TEST_F(VxHtmlPaint, AHiddenBoxPaintsNothingAndKeepsItsSpace) {
    Render(u"<div style='visibility:hidden;background-color:#FF0000;height:10px'><div "
           u"style='background-color:#00FF00;height:5px'></div></div><div "
           u"style='background-color:#0000FF;height:10px'></div>");
    // The hidden div covers 0 to 10 and its child 0 to 5. The point at 2 shows that the child is
    // hidden along with its parent, the point at 8 that the parent is, and the one at 15 that the
    // next div still starts at 10.
    EXPECT_EQ(At(5, 2), cWhite);
    EXPECT_EQ(At(5, 8), cWhite);
    EXPECT_EQ(At(5, 15), 0xFF0000FF);
}

TEST_F(VxHtmlPaint, TheScrollOffsetMovesEverything) {
    Render(u"<div style='height:30px'></div><div style='background-color:#0000FF;height:10px'></div>", 1, 200, 100,
           {0, -25});
    // The blue div lies from 30 to 40 in the document; moved up by 25 it shows from 5 to 15, so 8
    // is inside and 2 and 18 are on either side.
    EXPECT_EQ(At(5, 2), cWhite);
    EXPECT_EQ(At(5, 8), 0xFF0000FF);
    EXPECT_EQ(At(5, 18), cWhite);
}

TEST_F(VxHtmlPaint, ImagesFromDataAddresses) {
    Render(u"<img src='" + PngDataUri(6, 4, 0xFFFF0000) + u"'>");
    auto* image = static_cast<TvxCssBoxImage*>(Find(u"img"));
    // No queue is served here: an image from a data address has to be there when Render returns.
    ASSERT_TRUE(image->GetImage());
    EXPECT_TRUE(Errors.empty());
    // Without a width or height in the markup the image keeps its own size of 6 x 4, whose middle
    // is (3, 2).
    const TRectF w = image->GetImageWord().GetRect();
    EXPECT_NEAR(w.Width(), 6, 0.01);
    EXPECT_EQ(At(w.Left + 3, w.Top + 2), 0xFFFF0000);

    // Without the base64 marker: no image, an Image error without an exception, and the broken-image look.
    Render(u"<img width=40 height=40 src='" + PngDataUri(6, 4, 0xFFFF0000, false) + u"'>");
    image = static_cast<TvxCssBoxImage*>(Find(u"img"));
    EXPECT_FALSE(image->GetImage());
    // A failed load counts as complete too; otherwise the box would go on showing the loading
    // placeholder.
    EXPECT_TRUE(image->GetImageLoadingComplete());
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], TvxHtmlErrorType::Image);
    const TRectF d = image->GetImageWord().GetRect();
    EXPECT_EQ(At(d.Left + 1, d.Top + 1), 0xFFA0A0A0); // the broken-image frame
    int icon = 0;                                     // the icon's red cross
    // Counts red pixels over a field of 16 x 16 points, so that the exact place of the icon and
    // its blended edges do not matter.
    for (int x = 4; x < 20; ++x)
        for (int y = 4; y < 20; ++y)
            icon += At(d.Left + x + 0.5f, d.Top + y + 0.5f) == 0xFFD02020;
    EXPECT_GT(icon, 10);
}

TEST_F(VxHtmlPaint, BackgroundImagesArePlacedOnceOrRepeatedOverTheBox) {
    // The host answers for the image, at once.
    std::vector<String> asked;
    // The answer is given inside the event itself, before it returns, so the image is already
    // there for the paint of the same Render.
    Container.OnImageLoad = [&](const String& ASrc, const TvxSimpleCIStringDictionary&, bool& AHandled,
                                const TvxHtmlImageLoadCallback& ACallback) {
        asked.push_back(ASrc);
        auto bitmap = std::make_unique<TBitmap>(10, 10);
        bitmap->Clear(0xFFFF0000);
        AHandled = true;
        ACallback.Callback(std::make_shared<TvxHtmlImage>(std::move(bitmap)));
    };
    // The blanks around the name have to be gone by the time the host is asked, which the last
    // check of this test confirms.
    const String red = u" red.png ";
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        // Not repeated, in the bottom right corner; the colour beneath fills the rest.
        Render(u"<div style='width:100px;height:40px;background-color:#0000FF;background-repeat:no-repeat;"
               u"background-position:right bottom;background-image:url(" +
                   red + u")'></div>",
               scale);
        TvxCssBox* div = Find(u"div");
        ASSERT_TRUE(div->GetBackgroundLoader() && div->GetBackgroundLoader()->GetImage());
        // The image is 10 x 10, so in the corner it covers the last 10 units each way: 5 in from
        // the right is image, 15 in is the colour beneath.
        const TRectF b = div->GetBounds();
        EXPECT_EQ(At(b.Right - 5, b.Bottom - 5), 0xFFFF0000);
        EXPECT_EQ(At(b.Right - 15, b.Bottom - 5), 0xFF0000FF);
        EXPECT_EQ(At(b.Left + 5, b.Top + 5), 0xFF0000FF);
        // Repeated: the image covers the whole box.
        Render(u"<div style='width:100px;height:40px;background-color:#0000FF;background-image:url(" + red +
                   u")'></div>",
               scale);
        const TRectF r = Find(u"div")->GetBounds();
        // A single image would reach at most one of these three points, so all of them being red
        // needs the repeat in both directions.
        for (const TPointF p : {TPointF{r.Left + 2, r.Top + 2}, r.CenterPoint(), TPointF{r.Right - 2, r.Bottom - 2}})
            EXPECT_EQ(At(p.X, p.Y), 0xFFFF0000) << p.X << "," << p.Y;
    }
    EXPECT_TRUE(Errors.empty());
    // Asked once per document, with the address as written and no quotes.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], u"red.png");
}

TEST(VxHtmlBackgroundPosition, WordsAndZerosPlaceTheImage) {
    // The fractions show how each word is brought to a whole pixel. Left gives 11 from 10.6, while
    // an empty text gives 10. Right gives 110.6 - 10 = 100.6 and ends at 100. Centre gives 10.6 +
    // 45 = 55.6, which ends at 56, and a lone center applies to both directions.
    const TRectF r(10.6f, 20.4f, 110.6f, 60.4f); // 100 x 40
    struct {
        const char16_t* Text;
        TPointF At;
    } const cases[] = {
        {u"", {10, 20}},       {u"Left Top", {11, 20}},    {u"right bottom", {100, 50}}, {u"0 0", {10, 20}},
        {u"center", {56, 35}}, {u"left center", {11, 35}}, {u"50% bottom", {10, 50}}, // any zero pins the side
    };
    for (const auto& c : cases) {
        const TPointF p = BackgroundImagePosition(c.Text, r, 10, 10);
        EXPECT_EQ(p.X, c.At.X) << UTF8Encode(String(c.Text));
        EXPECT_EQ(p.Y, c.At.Y) << UTF8Encode(String(c.Text));
    }
}

TEST_F(VxHtmlPaint, DecodingDataAddresses) {
    const String good = PngDataUri(2, 2, 0xFF00FF00);
    // The same valid image data goes into several of the cases, so those differ only in the header
    // or the blanks around the data.
    const String payload = good.substr(good.find(u',') + 1);
    struct {
        String Src;
        bool Image;
    } const cases[] = {
        {good, true},
        {u"data:image/png;base64, " + payload + u" ", true},
        {u"data: IMAGE/PNG ; charset=x ; BASE64," + payload, true},
        {u"data:image/png;base64" + payload, false}, // no comma
        {u"data:text/plain;base64," + payload, false},
        {u"data:image/png;base64,AAAA", false}, // not an image
        {u"data:image/png;base64,", false},
    };
    // The message is cut to 40 characters, enough to show the header without the whole payload.
    for (const auto& c : cases)
        EXPECT_EQ(DecodeDataUri(c.Src) != nullptr, c.Image) << UTF8Encode(c.Src.substr(0, 40));
}

TEST_F(VxHtmlPaint, LocalFilesAreReadOnlyWhenTheHostAllowsThem) {
    const String path = UTF8Decode(fmxtest::Artefact("paint_local_image.png"));
    TBitmap source(5, 5);
    source.Clear(0xFF0000FF);
    // The file has to exist, or the refusal below would prove nothing.
    ASSERT_TRUE(source.SaveToFile(path));
    Render(u"<img src='" + path + u"'>");
    EXPECT_FALSE(static_cast<TvxCssBoxImage*>(Find(u"img"))->GetImage());
    // The switch is looked at when an image is loaded, so it takes effect with the next Render of
    // the same container.
    Container.AllowLocalImages = true;
    Render(u"<img src='" + path + u"'>");
    EXPECT_TRUE(static_cast<TvxCssBoxImage*>(Find(u"img"))->GetImage());
    // A directory is not a file.
    Render(u"<img src='" + UTF8Decode(fmxtest::Artefact("")) + u"'>");
    EXPECT_FALSE(static_cast<TvxCssBoxImage*>(Find(u"img"))->GetImage());
    // Neither the refused file nor the directory is reported as an error, unlike a malformed data
    // address.
    EXPECT_TRUE(Errors.empty());
}

TEST_F(VxHtmlPaint, AHostAnswersImageRequestsLaterOrRaises) {
    // Copies of the callbacks are kept here so that the test can answer after Render has returned.
    std::vector<TvxHtmlImageLoadCallback> pending;
    Container.OnImageLoad = [&](const String& ASrc, const TvxSimpleCIStringDictionary&, bool& AHandled,
                                const TvxHtmlImageLoadCallback& ACallback) {
        // Raises before the request is marked as handled and before a callback is kept, so this
        // request can never be answered.
        if (ASrc == u"raise") throw Exception(u"no images today");
        pending.push_back(ACallback);
        AHandled = true;
    };
    Render(u"<img src='later' width=30 height=30>");
    auto* image = static_cast<TvxCssBoxImage*>(Find(u"img"));
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(image->GetImageLoadingComplete());
    const TRectF d = image->GetImageWord().GetRect();
    EXPECT_EQ(At(std::floor(d.Left) + 8.5f, std::floor(d.Top) + 3.5f), 0xFFD3D3D3); // the loading frame

    auto bitmap = std::make_unique<TBitmap>(8, 8);
    bitmap->Clear(0xFF00FF00);
    // The answer takes effect within the call: the box is complete right after it, with no queue
    // served.
    pending[0].Callback(std::make_shared<TvxHtmlImage>(std::move(bitmap)));
    EXPECT_TRUE(image->GetImageLoadingComplete());
    ASSERT_TRUE(image->GetImage());

    // An answer after the document is gone is dropped.
    Render(u"<img src='later'>");
    // The box that asked goes away with its document while its callback is still held in pending.
    Container.SetHtml(u"<p>x</p>");
    auto late = std::make_unique<TBitmap>(2, 2);
    // Nothing is checked after this call; the step passes if the late answer does not reach the
    // box that is gone.
    pending[1].Callback(std::make_shared<TvxHtmlImage>(std::move(late)));

    Render(u"<img src='raise'>");
    // An exception from the host is turned into one Image error and does not leave Render. The
    // count of one also shows that the late answers above reported nothing.
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], TvxHtmlErrorType::Image);
    EXPECT_TRUE(static_cast<TvxCssBoxImage*>(Find(u"img"))->GetImageLoadingComplete());
}

} // namespace

namespace {

// Serves a PNG, a 404 and an answer held back until the test lets it go.
struct VxHtmlWebImages : VxHtmlPaint {
    // Guards Release, which the test sets while the server's handler waits on it.
    std::mutex Lock;
    std::condition_variable Released;
    bool Release = false;
    std::string Png;
    // Declared after the lock, the flag and the image that its handler uses: members are built in
    // this order and destroyed in reverse, so those outlive the server.
    vxtest::TLocalHttpServer Server{[this](const vxtest::THttpRequest& ARequest) {
        vxtest::THttpAnswer answer;
        if (ARequest.Path == "/slow.png") {
            std::unique_lock<std::mutex> g(Lock);
            // The condition is tested before waiting, so a release that came before the request is
            // not missed. The limit of 30 seconds lets the handler go on and answer even if nobody
            // releases it.
            Released.wait_for(g, std::chrono::seconds(30), [this] { return Release; });
        }
        // The missing image has an empty body as well as the status, but still the content type of
        // an image.
        if (ARequest.Path == "/missing.png")
            answer.Status = 404;
        else
            answer.Body = Png;
        answer.Headers.push_back({"Content-Type", "image/png"});
        return answer;
    }};

    // Its request threads end with the test.
    TvxHTTP Http;

    VxHtmlWebImages() {
        Container.HttpClient = &Http;
        TBitmap bitmap(6, 6);
        bitmap.Clear(0xFFFF0000);
        TBytesStream stream;
        bitmap.SaveToStream(stream);
        const TBytes bytes = stream.Bytes();
        Png.assign(bytes.begin(), bytes.end());
    }
    // Runs before the members are destroyed and lets a held request go, so a test that stopped
    // early at a failed assertion does not leave the server's handler waiting.
    ~VxHtmlWebImages() override {
        std::lock_guard<std::mutex> g(Lock);
        Release = true;
        Released.notify_all();
    }
    String Url(const char* APath) const { return UTF8Decode("http://" + Server.HostPort() + APath); }
    // Serves the main thread's queue until the image box's load completed.
    bool WaitForImage(TvxCssBoxImage& AImage) {
        // The completion arrives through the main thread's queue, so the image would never
        // complete if the test merely slept. The limit of 3000 rounds turns a load that hangs into
        // a failed assertion.
        for (int i = 0; i < 3000 && !AImage.GetImageLoadingComplete(); ++i)
            TThreadQueue::Main()->WaitAndProcess(10);
        return AImage.GetImageLoadingComplete();
    }
};

TEST_F(VxHtmlWebImages, AnImageFromTheWebShowsAndAMissingOneIsBrokenSilently) {
    int refreshes = 0;
    // Adding the bool counts just those refreshes that ask for a new layout.
    Container.OnRefresh = [&](bool ALayout) { refreshes += ALayout; };
    Render(u"<img src='" + Url("/ok.png") + u"'>");
    auto* image = static_cast<TvxCssBoxImage*>(Find(u"img"));
    ASSERT_TRUE(WaitForImage(*image));
    ASSERT_TRUE(image->GetImage());
    // The element gives no size, so its space is known only once the image is there and the layout
    // has to be redone, once.
    EXPECT_EQ(refreshes, 1);
    // The refresh merely notifies the host; the new width shows after the host lays the document
    // out again.
    Container.PerformLayout(&Measure.Canvas());
    EXPECT_NEAR(image->GetImageWord().GetWidth(), 6, 0.01);

    Render(u"<img width=40 height=40 src='" + Url("/missing.png") + u"'>");
    image = static_cast<TvxCssBoxImage*>(Find(u"img"));
    ASSERT_TRUE(WaitForImage(*image));
    EXPECT_FALSE(image->GetImage());
    // A 404 ends the load without an error report, unlike a malformed data address or a host that
    // raises.
    EXPECT_TRUE(Errors.empty());
}

TEST_F(VxHtmlWebImages, ASlowServerDoesNotHoldUpTheDocument) {
    Render(u"<p>text</p><img width=30 height=30 src='" + Url("/slow.png") + u"'>");
    auto* image = static_cast<TvxCssBoxImage*>(Find(u"img"));
    // Laid out and painted with the loading placeholder while the server still holds its answer.
    EXPECT_FALSE(image->GetImageLoadingComplete());
    {
        // The flag changes under the lock, so the handler cannot test it as unset and then miss
        // the notification.
        std::lock_guard<std::mutex> g(Lock);
        Release = true;
        Released.notify_all();
    }
    ASSERT_TRUE(WaitForImage(*image));
    EXPECT_TRUE(image->GetImage());

    // An answer for a document that is gone is dropped.
    Release = false;
    Render(u"<img src='" + Url("/slow.png") + u"'>");
    Container.SetHtml(u"<p>other</p>");
    {
        std::lock_guard<std::mutex> g(Lock);
        Release = true;
        Released.notify_all();
    }
    // Gives the late answer time to reach the main queue and be processed there. No check follows:
    // the test passes if the answer does not touch the box that is gone.
    for (int i = 0; i < 50; ++i)
        TThreadQueue::Main()->WaitAndProcess(10);
}

} // namespace
