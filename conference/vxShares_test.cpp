// The share list on its own: records and their control state, the sizes the fit modes give a view, live
// pictures decoded into the views (before and after the first key frame, with a growing boundary, from damaged
// packets, from packets that came before their share) and the thinning of paint notifications.
#include "conference/vxShares.h"

#include <gtest/gtest.h>

#include <cstring>

#include "conference/vxShareCursors.h"
#include "platform/fmx/FMX.PixelCanvas.h"
#include "share/codec/vxBitmapCodec.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {

// An upper limit for waits that are expected to end early; only a condition that never comes true
// uses it up.
constexpr uint32_t cWaitMs = 20000;
// Left and top lie beyond right and bottom, so this rectangle holds no pixel. The list answers it
// for a share with nothing to repaint, while an unknown share gets the all-zero rectangle.
constexpr TRect cNothing{99999, 99999, 0, 0};

// Frames of the codec of shared screens, with a decoder of our own as the reference for what they show.
class TFrames {
  public:
    // The picture starts as zeros and FShown gets the same size, because the reference decoder
    // writes into it without resizing it.
    TFrames(int lWidth, int lHeight) : FWidth(lWidth), FPixels(size_t(lWidth) * lHeight) {
        FEncoder.InitEncoder(lWidth, lHeight, 32);
        FReference.InitDecoder(lWidth, lHeight, 0);
        FShown.assign(FPixels.size(), 0);
    }
    // Paints a rectangle and encodes the frame.
    TBytes Frame(const TRect& lArea, uint32_t lColor, bool lKey) {
        // FPixels keeps what earlier calls painted, so each frame adds to the one before. A frame
        // that is no key frame builds on the frames encoded earlier, so packets must reach a
        // decoder in the order they were made. Right and Bottom are exclusive.
        for (int y = lArea.Top; y < lArea.Bottom; ++y)
            for (int x = lArea.Left; x < lArea.Right; ++x)
                FPixels[size_t(y) * FWidth + x] = lColor;
        // Encode returns the number of bytes in the encoder's own output. They are copied out, so
        // a test can hold several packets while it encodes further ones.
        const int n = FEncoder.Encode(FPixels.data(), lKey);
        TBytes packet(FEncoder.GetOutput(), FEncoder.GetOutput() + n);
        return packet;
    }
    // What a viewer shows after the packet.
    void Show(const TBytes& lPacket) { FReference.Decode(lPacket.data(), int(lPacket.size()), FShown.data()); }
    const std::vector<uint32_t>& Shown() const { return FShown; }

  private:
    int FWidth;
    std::vector<uint32_t> FPixels, FShown;
    TvxBitmapEncoder FEncoder{true};
    TvxBitmapDecoder FReference{true};
};

// Returns the rows packed without gaps, so pixel (x, y) is at y * width + x whatever the pitch of
// the bitmap. A bitmap that cannot be mapped gives an empty vector.
std::vector<uint32_t> Pixels(TvxBitmap& lBitmap) {
    TBitmapData d;
    std::vector<uint32_t> px;
    if (!lBitmap.Map(TMapAccess::Read, d)) return px;
    px.resize(size_t(d.Width) * d.Height);
    // Row by row, because Pitch is the distance between rows in memory and may be larger than
    // Width * 4.
    for (int y = 0; y < d.Height; ++y)
        std::memcpy(px.data() + size_t(y) * d.Width, d.Data + size_t(y) * d.Pitch, size_t(d.Width) * 4);
    lBitmap.Unmap(d);
    return px;
}

// The view's pixel at (lX, lY) as drawing that one pixel of the view shows it.
uint32_t DrawnPixel(TConferenceShares& lShares, const String& lDN, float lX, float lY) {
    uint32_t px = 0;
    // The surface has px itself as its memory, one pixel with a pitch of 4 bytes. If nothing is
    // drawn, px stays 0.
    std::unique_ptr<TBitmap> surface = CreateBitmapOverPixels(reinterpret_cast<uint8_t*>(&px), 1, 1, 4, true);
    TCanvas& canvas = surface->Canvas();
    canvas.BeginScene();
    // Moves the view's pixel (lX, lY) to the only pixel of the surface at (0, 0); the rectangle
    // drawn below stays in view coordinates.
    canvas.SetMatrix(TMatrix::CreateTranslation(-lX, -lY));
    lShares.DrawResampleBitmap(lDN, &canvas, TRectF(lX, lY, lX + 1, lY + 1));
    canvas.EndScene();
    return px;
}

// The pixels are copied inside the callback, so no reference to the view's bitmap outlives it.
// This reads the whole view, parts out of sight included, whereas DrawnPixel asks for a single
// pixel.
std::vector<uint32_t> ViewPixels(TConferenceShares& lShares, const String& lDN) {
    std::vector<uint32_t> px;
    lShares.GetResampleBitmap(lDN, [&](TvxBitmap& b) { px = Pixels(b); });
    return px;
}

// Fixture with a share list whose paint callback records the DN of each notification. The tests
// feed packets into Shares, compare the views with a TFrames reference and wait on PaintCount for
// notifications.
class ShareListTest : public ::testing::Test {
  protected:
    ShareListTest()
        : Shares(
              [this](const String& lDN) {
                  TLockGuard g(PaintLock);
                  Painted.push_back(lDN);
              },
              nullptr) {}
    // Takes PaintLock itself, so a test calls it before it locks PaintLock to look into Painted.
    size_t PaintCount() {
        TLockGuard g(PaintLock);
        return Painted.size();
    }
    // A 64 x 48 live share "live" with its key frame, its view at 200 % and that change taken.
    void ZoomedLive(TFrames& lFrames) {
        // An ASSERT leaves only this helper, not the calling test. Callers therefore wrap the call
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(AddLive(u"live", 64, 48));
        const TBytes key = lFrames.Frame({0, 0, 64, 48}, 0xFF102030, true);
        Shares.AddLivePacket(u"live", key, {});
        lFrames.Show(key);
        Shares.SetResampleFitToZoom(u"live", 200);
        // 64 x 48 at 200 % gives 128 x 96. Asking for the rectangle also takes it, so what a test
        // reads next stems from its own changes alone.
        ASSERT_EQ(Shares.GetResampleInvalidateRect(u"live"), (TRect{0, 0, 128, 96}));
    }
    // Returns false when the DN is already in the list; the existing share then stays as it is.
    bool AddLive(const String& lDN, int lWidth, int lHeight) {
        return Shares.Add(lDN, u"Screen", u"", u"", u"cn=ada", shDesktop, lWidth, lHeight);
    }

    // Members are destroyed in reverse order, so Shares goes first and its callback never finds
    // PaintLock or Painted already gone. Keep Shares declared last.
    TCriticalSection PaintLock;
    std::vector<String> Painted VX_GUARDED_BY(PaintLock);
    TConferenceShares Shares;
};

} // namespace

TEST_F(ShareListTest, RecordsKeepTheFirstAnnouncementAndTheirControl) {
    EXPECT_TRUE(Shares.Add(u"s1", u"First", u"d", u"f.pdf", u"cn=ada", shDocument, 100, 200));
    // The DN is the key: a second Add under it is refused, and name, owner and type stay those of
    // the first, as the next lines check.
    EXPECT_FALSE(Shares.Add(u"s1", u"Second", u"", u"", u"cn=bob", shDesktop, 1, 1));
    EXPECT_EQ(Shares.GetCN(u"s1"), u"First");
    EXPECT_EQ(Shares.GetOwner(u"s1"), u"cn=ada");
    EXPECT_EQ(Shares.GetType(u"s1"), shDocument);
    EXPECT_EQ(Shares.GetDNs()->GetCount(), 1);
    EXPECT_FALSE(Shares.GetActive(u"s1")) << "a document is active only once it arrived";
    EXPECT_EQ(Shares.GetFirstDN(u"s1"), u"");
    EXPECT_FALSE(Shares.Exists(u"S1")) << "share DNs compare exactly";
    // Getters do not fail on an unknown DN but answer a default, here shDocument and a width of 0.
    EXPECT_EQ(Shares.GetType(u"absent"), shDocument);
    EXPECT_EQ(Shares.GetWidth(u"absent"), 0);

    EXPECT_TRUE(Shares.Add(u"wb", u"Board", u"", u"", u"cn=bob", shWhiteboard, 0, 0));
    EXPECT_TRUE(Shares.GetActive(u"wb"));
    // The whiteboard is active without any packet and is now the answer, although s1 was added
    // before it.
    EXPECT_EQ(Shares.GetFirstDN(u"s1"), u"wb");

    // No controller is named for s1, so with control on it is the owner, cn=ada, who counts as
    // being in control.
    Shares.SetControl(u"s1", true);
    Shares.SetControlDN(u"wb", u"cn=cy"); // control off: the controller does not count
    EXPECT_TRUE(Shares.InControlOfUser(u"cn=ada"));
    EXPECT_FALSE(Shares.InControlOfUser(u"cn=cy"));
    EXPECT_TRUE(Shares.GetControlDNsOfUser(u"cn=dan").empty());
    // The controller set while control was off has been kept, and counts from the moment control
    // is switched on.
    Shares.SetControl(u"wb", true);
    EXPECT_EQ(Shares.GetControlDNsOfUser(u"cn=cy"), std::vector<String>{u"wb"});
    // The owner of wb stays in control beside the controller cn=cy, but only of his own share.
    EXPECT_TRUE(Shares.InControlOfUserAndShare(u"cn=bob", u"wb"));
    EXPECT_FALSE(Shares.InControlOfUserAndShare(u"cn=bob", u"s1"));
    // Setting control on an unknown DN creates no record.
    Shares.SetControl(u"absent", true);
    EXPECT_FALSE(Shares.GetControl(u"absent"));

    // A rate of 0 would give no usable interval; the list takes 30 instead.
    Shares.SetPaintFrameRate(0);
    EXPECT_EQ(Shares.GetPaintFrameRate(), 30);
    EXPECT_TRUE(Shares.Delete(u"s1"));
    EXPECT_FALSE(Shares.Delete(u"s1"));
}

TEST_F(ShareListTest, FitModesGiveTheViewItsSize) {
    struct TCase {
        const char* Name;
        TShareType Type;
        int W, H;
        // Left empty, no packet is sent and the view is measured from the announced W x H.
        TRect Boundary; // sent with a key frame of its size
        TFit Fit;
        int A, B; // box, or zoom in A
        bool Keep;
        int ExpectW, ExpectH;
    };
    // In view, the smaller ratio decides: 900 x 1600 in 800 x 600 gives 600 / 1600 = 0.375, and
    // 900 * 0.375 = 337.5. Without a boundary that is rounded to 338, with a boundary and the
    // aspect kept it is cut to 337. Zoom cuts too: 1001 at 50 % is 500.5 and becomes 500. To
    // height, 1600 * 300 / 900 = 533.3 gives 533.
    const TCase cases[] = {
        {"wide in view", shDesktop, 1600, 900, {}, FitInView, 800, 600, false, 800, 450},
        {"tall in view", shDesktop, 900, 1600, {}, FitInView, 800, 600, false, 338, 600},
        {"whiteboard fills the box", shWhiteboard, 1600, 900, {}, FitInView, 800, 600, false, 800, 600},
        {"boundary, aspect kept", shDesktop, 900, 1600, {0, 0, 900, 1600}, FitInView, 800, 600, true, 337, 600},
        {"boundary, aspect not kept", shDesktop, 900, 1600, {0, 0, 900, 1600}, FitInView, 800, 600, false, 800, 600},
        {"zoom 100", shDesktop, 1001, 601, {}, FitToZoom, 100, 0, false, 1001, 601},
        {"zoom 50 truncates", shDesktop, 1001, 601, {}, FitToZoom, 50, 0, false, 500, 300},
        {"boundary zoom 50", shDesktop, 1280, 720, {0, 0, 1024, 576}, FitToZoom, 50, 0, false, 512, 288},
        {"to width", shDesktop, 1600, 900, {}, FitToWidth, 400, 0, false, 400, 225},
        {"to height", shDesktop, 1600, 900, {}, FitToHeight, 0, 300, false, 533, 300},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every case uses the same DN, so the Delete at the end of the loop is needed; without it
        // the next Add would return false and end the test.
        const String dn = u"fit";
        ASSERT_TRUE(Shares.Add(dn, u"", u"", u"", u"cn=ada", c.Type, c.W, c.H));
        // The boundary replaces the announced size as the base of the fit: 1280 x 720 with a
        // boundary of 1024 x 576 at 50 % gives 512 x 288, not 640 x 360.
        if (!(c.Boundary == TRect{})) {
            TFrames frames(c.Boundary.Width(), c.Boundary.Height());
            Shares.AddLivePacket(dn, frames.Frame(c.Boundary, 0xFF204060, true), c.Boundary);
        }
        switch (c.Fit) {
        case FitInView:
            Shares.SetResampleFitInView(dn, 0, c.A, c.B, c.Keep);
            break;
        case FitToZoom:
            Shares.SetResampleFitToZoom(dn, c.A);
            break;
        case FitToWidth:
            Shares.SetResampleFitToWidth(dn, c.A);
            break;
        case FitToHeight:
            Shares.SetResampleFitToHeight(dn, c.B);
            break;
        }
        EXPECT_EQ(Shares.GetResampleWidth(dn), c.ExpectW);
        EXPECT_EQ(Shares.GetResampleHeight(dn), c.ExpectH);
        if (c.Type == shWhiteboard) {
            // No packet was sent for the whiteboard, so these are the pixels the view was created
            // with.
            const auto px = ViewPixels(Shares, dn);
            EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0xFFFFFFFF; }))
                << "a new view starts white";
        }
        Shares.Delete(dn);
    }
}

TEST_F(ShareListTest, TheFirstKeyFrameActivatesTheShareAndOnlyChangesAreCopied) {
    ASSERT_TRUE(AddLive(u"live", 64, 48));
    TFrames frames(64, 48);
    const TBytes key = frames.Frame({0, 0, 64, 48}, 0xFF102030, true);
    // Encoded after the key frame and dependent on it. It is sent once too early, where it must
    // have no effect, and again after the key frame, where it must apply.
    const TBytes change = frames.Frame({16, 16, 32, 32}, 0xFFC08040, false);

    // Nothing before the first key frame: no picture, no activity, nothing to repaint, no notification.
    EXPECT_EQ(Shares.GetResampleInvalidateRect(u"absent"), TRect{});
    Shares.AddLivePacket(u"live", change, {});
    EXPECT_FALSE(Shares.GetActive(u"live"));
    EXPECT_EQ(Shares.GetResampleInvalidateRect(u"live"), cNothing);

    Shares.AddLivePacket(u"live", key, {});
    frames.Show(key);
    EXPECT_TRUE(Shares.GetActive(u"live"));
    // The notification may come after AddLivePacket has returned, so the test waits for it instead
    // of counting at once.
    ASSERT_TRUE(RunUntil([&] { return PaintCount() >= 1; }, cWaitMs));
    EXPECT_EQ(Shares.GetResampleInvalidateRect(u"live"), (TRect{0, 0, 64, 48}));
    EXPECT_EQ(ViewPixels(Shares, u"live"), frames.Shown());
    EXPECT_EQ(Shares.GetResampleInvalidateRect(u"live"), cNothing) << "taken once";

    Shares.AddLivePacket(u"live", change, {});
    frames.Show(change);
    // The change covers 16 to 32 in both directions. The codec may report whole blocks around it,
    // so the checks ask only that the rectangle contains those columns and is narrower than the
    // picture.
    const TRect changed = Shares.GetResampleInvalidateRect(u"live");
    EXPECT_LE(changed.Left, 16);
    EXPECT_GE(changed.Right, 32);
    EXPECT_LT(changed.Right - changed.Left, 64) << "only the changed macroblocks";
    EXPECT_EQ(ViewPixels(Shares, u"live"), frames.Shown());

    // A scaled view gets the whole picture again, stretched.
    Shares.SetResampleFitToZoom(u"live", 50);
    EXPECT_EQ(Shares.GetResampleInvalidateRect(u"live"), (TRect{0, 0, 32, 24}));
    float zx = 0, zy = 0;
    EXPECT_TRUE(Shares.GetResampleZoom(u"live", zx, zy));
    EXPECT_FLOAT_EQ(zx, 0.5f);
    // View pixel (12, 12) at 50 % stands for picture pixel (24, 24), the middle of the changed
    // square. Being away from its edges, it keeps its plain colour when the picture is scaled
    // down.
    EXPECT_EQ(ViewPixels(Shares, u"live")[size_t(12) * 32 + 12], frames.Shown()[size_t(24) * 64 + 24]);
}

TEST_F(ShareListTest, DrawingTheViewCopiesOnlyTheAskedRectangle) {
    ASSERT_TRUE(AddLive(u"live", 64, 48));
    TFrames frames(64, 48);
    const TBytes key = frames.Frame({0, 0, 64, 48}, 0xFF102030, true);
    Shares.AddLivePacket(u"live", key, {});
    frames.Show(key);
    const TRect dirty = Shares.GetResampleInvalidateRect(u"live");
    ASSERT_EQ(dirty, (TRect{0, 0, 64, 48}));

    // A colour that the frame does not contain, so an untouched pixel can be told from a drawn
    // one.
    constexpr uint32_t cBackground = 0xFF00FF00;
    std::vector<uint32_t> target(size_t(64) * 48, cBackground);
    std::unique_ptr<TBitmap> surface =
        CreateBitmapOverPixels(reinterpret_cast<uint8_t*>(target.data()), 64, 48, 64 * 4, true);
    ASSERT_TRUE(surface);
    TCanvas& canvas = surface->Canvas();
    ASSERT_TRUE(canvas.BeginScene());
    // Right and bottom are exclusive: (23, 19) is the last pixel drawn, while (24, 4) and (23, 20)
    // must keep the background. An unknown share or a null canvas draws nothing and returns false.
    EXPECT_TRUE(Shares.DrawResampleBitmap(u"live", &canvas, TRectF(8, 4, 24, 20)));
    EXPECT_FALSE(Shares.DrawResampleBitmap(u"absent", &canvas, TRectF(0, 0, 64, 48)));
    EXPECT_FALSE(Shares.DrawResampleBitmap(u"live", nullptr, TRectF(0, 0, 64, 48)));
    canvas.EndScene();
    // The surface works directly on target, so it is given up before the pixels are read.
    surface.reset();
    EXPECT_EQ(target[size_t(4) * 64 + 8], frames.Shown()[size_t(4) * 64 + 8]);
    EXPECT_EQ(target[size_t(19) * 64 + 23], frames.Shown()[size_t(19) * 64 + 23]);
    EXPECT_EQ(target[size_t(20) * 64 + 23], cBackground) << "below the rectangle";
    EXPECT_EQ(target[size_t(4) * 64 + 24], cBackground) << "right of the rectangle";
}

// At 200 % the view shows its top left quarter: a change is stretched there at once, elsewhere when the
// view moves over it, or when someone reads the whole picture.
TEST_F(ShareListTest, AZoomedViewStretchesChangesWhereItShowsThemAndTheRestWhenItMovesThere) {
    TFrames frames(64, 48);
    ASSERT_NO_FATAL_FAILURE(ZoomedLive(frames));
    // View coordinates: the quarter 64 x 48 of the 128 x 96 view, which shows the picture's pixels
    // 0 to 32 across and 0 to 24 down.
    Shares.SetResampleVisibleRect(u"live", 0, {0, 0, 64, 48});
    // shownAt takes picture coordinates and viewAt view coordinates, which are twice as large:
    // view (100, 70) belongs to picture (50, 35).
    const auto shownAt = [&](int lX, int lY) { return frames.Shown()[size_t(lY) * 64 + lX]; };
    const auto viewAt = [&](float lX, float lY) { return DrawnPixel(Shares, u"live", lX, lY); };
    // Read before the change is shown, as the colour the view must still have where the change is
    // out of sight.
    const uint32_t before = shownAt(50, 35);

    // A change reaching out of the shown quarter.
    const TBytes change = frames.Frame({20, 10, 60, 44}, 0xFF40C080, false);
    Shares.AddLivePacket(u"live", change, {});
    frames.Show(change);
    // In the view the change spans 40 to 120 across and 20 to 88 down, but the reported rectangle
    // is cut to the visible quarter.
    const TRect drawn = Shares.GetResampleInvalidateRect(u"live");
    EXPECT_LE(drawn.Right, 64);
    EXPECT_LE(drawn.Bottom, 48);
    EXPECT_EQ(viewAt(50, 30), shownAt(25, 15)) << "shown: stretched at once";
    EXPECT_EQ(viewAt(100, 70), before) << "not shown: left as it was";

    // Moving to the bottom right quarter makes the postponed part due: the rectangle must include
    // column 100, and the pixel there now has the new colour.
    Shares.SetResampleVisibleRect(u"live", 0, {64, 48, 128, 96});
    const TRect caught = Shares.GetResampleInvalidateRect(u"live");
    EXPECT_LE(caught.Left, 100);
    EXPECT_GT(caught.Right, 100);
    EXPECT_EQ(viewAt(100, 70), shownAt(50, 35)) << "moved over it";

    // Out of sight again, and read whole.
    const TBytes again = frames.Frame({4, 4, 12, 12}, 0xFF204060, false);
    Shares.AddLivePacket(u"live", again, {});
    frames.Show(again);
    // Taking the rectangle does not settle what was left out of sight: the change at 8 to 24 in
    // the view is still owed and is made good when the view is read whole.
    Shares.GetResampleInvalidateRect(u"live");
    EXPECT_EQ(ViewPixels(Shares, u"live")[size_t(16) * 128 + 16], shownAt(8, 8));
}

// A zoomed view that never tells which part it shows: a change is reported whole and stretched where the view
// draws it, each drawn pixel as stretching the whole picture at once gives it.
TEST_F(ShareListTest, AZoomedViewThatTellsNoVisiblePartStretchesWhatItDraws) {
    TFrames frames(64, 48);
    ASSERT_NO_FATAL_FAILURE(ZoomedLive(frames));
    // a change in two colours, so the blended edges show where it was stretched from
    for (auto [area, colour] : {std::pair{TRect{20, 10, 40, 30}, 0xFF40C080u}, {TRect{30, 20, 60, 44}, 0xFFE02040u}}) {
        const TBytes change = frames.Frame(area, colour, false);
        Shares.AddLivePacket(u"live", change, {});
        frames.Show(change);
    }
    // The two changes together cover 20 to 60 across and 10 to 44 down, doubled 40 to 120 and 20
    // to 88. With no visible part known, nothing is cut off.
    const TRect changed = Shares.GetResampleInvalidateRect(u"live");
    EXPECT_LE(changed.Left, 40);
    EXPECT_GE(changed.Right, 120);
    EXPECT_GE(changed.Bottom, 88);

    // the whole picture stretched at once
    TvxBitmap picture(64, 48), want(128, 96);
    picture.Assign(TBytes(reinterpret_cast<const uint8_t*>(frames.Shown().data()),
                          reinterpret_cast<const uint8_t*>(frames.Shown().data() + frames.Shown().size())),
                   64, 48);
    want.StretchBlt(0, 0, 128, 96, &picture, 0, 0, 64, 48);
    // (50, 30) lies in the first change only. The next three lie around view (60, 40), the corner
    // where the second change begins, so their blending depends on neighbours in both colours.
    // (119, 87) is the last pixel of the second change, and (127, 95) the last of the view,
    // outside both.
    for (auto [x, y] : {std::pair{50, 30}, {59, 40}, {60, 41}, {61, 39}, {100, 70}, {119, 87}, {127, 95}})
        EXPECT_EQ(DrawnPixel(Shares, u"live", float(x), float(y)), Pixels(want)[size_t(y) * 128 + x]) << x << "," << y;
    // Must come after the single pixels: reading the whole view stretches all that is still owed
    // and would hide a mistake in the partial drawing.
    EXPECT_EQ(ViewPixels(Shares, u"live"), Pixels(want)) << "read whole";
}

TEST_F(ShareListTest, AGrowingBoundaryKeepsTheTopLeftPixels) {
    ASSERT_TRUE(AddLive(u"live", 800, 600));
    TFrames frames(800, 600);
    const TBytes key = frames.Frame({0, 0, 800, 600}, 0xFF336699, true);
    frames.Show(key);
    Shares.AddLivePacket(u"live", key, {0, 0, 800, 600});
    const TBytes second = frames.Frame({100, 100, 300, 200}, 0xFFFF0000, false);
    frames.Show(second);
    // An empty boundary leaves the size alone, so the width is still 800 afterwards.
    Shares.AddLivePacket(u"live", second, {});
    EXPECT_EQ(Shares.GetWidth(u"live"), 800);
    TvxBitmap before;
    // Fetches the decoded picture itself, not the view that is scaled from it.
    Shares.AssignLiveBitmap(u"live", &before);
    ASSERT_EQ(Pixels(before), frames.Shown());
    Shares.GetResampleInvalidateRect(u"live");

    // An empty packet carries the larger boundary.
    Shares.AddLivePacket(u"live", TBytes{}, {0, 0, 1024, 768});
    EXPECT_EQ(Shares.GetWidth(u"live"), 1024);
    EXPECT_EQ(Shares.GetHeight(u"live"), 768);
    EXPECT_EQ(Shares.GetResampleWidth(u"live"), 1024);
    EXPECT_EQ(Shares.GetResampleInvalidateRect(u"live"), (TRect{0, 0, 1024, 768}));
    TvxBitmap after;
    Shares.AssignLiveBitmap(u"live", &after);
    ASSERT_EQ(after.Width(), 1024);
    // The rows are now 1024 pixels long instead of 800, so the same point has another index in
    // each array. A plain copy of the old memory would shear the picture.
    const auto grown = Pixels(after);
    const auto& old = frames.Shown();
    // The points are the corners and edges of the old picture and (200, 150), which lies inside
    // the red rectangle of the second frame.
    for (int y : {0, 150, 599})
        for (int x : {0, 200, 799})
            EXPECT_EQ(grown[size_t(y) * 1024 + x], old[size_t(y) * 800 + x]) << x << "," << y;
    EXPECT_EQ(grown[size_t(700) * 1024 + 900], 0u) << "the new area starts empty";

    // No boundary leaves it; a boundary no picture can have is ignored.
    Shares.AddLivePacket(u"live", TBytes{}, {});
    // 2^30 by 2^30 pixels overflow a 32-bit product, and the boundary after it has its right and
    // bottom before its left and top.
    Shares.AddLivePacket(u"live", TBytes{}, {0, 0, 1 << 30, 1 << 30});
    Shares.AddLivePacket(u"live", TBytes{}, {10, 10, 5, 5});
    EXPECT_EQ(Shares.GetWidth(u"live"), 1024);
    EXPECT_EQ(Shares.GetHeight(u"live"), 768);
}

TEST_F(ShareListTest, DamagedPacketsAreDroppedAndTheNextKeyFrameRepairs) {
    ASSERT_TRUE(AddLive(u"live", 48, 32));
    TFrames frames(48, 32);
    const TBytes key = frames.Frame({0, 0, 48, 32}, 0xFF808080, true);
    // Also a key frame, so it can be decoded without the first one.
    const TBytes key2 = frames.Frame({8, 8, 40, 24}, 0xFF00FF00, true);
    {
        // How many of the damaged packets raise an exception is not fixed, so any number is
        // accepted. The block ends before the good packet is sent.
        vxtest::ExpectLoggedExceptions logged(u"AddLivePacket", vxtest::ExpectLoggedExceptions::cAnyTimes);
        // Starts at 1 because an empty packet is valid and carries no picture. The lengths 1, 4, 7
        // and so on stay below the full size.
        for (size_t n = 1; n < key.size(); n += 3) // truncated, each in an array of its own size
            Shares.AddLivePacket(u"live", TBytes(key.begin(), key.begin() + n), {});
        TBytes flipped = key2;
        // Changes every seventh byte from the fifth on and leaves the first four as they are, so
        // the damage begins behind the start of the packet.
        for (size_t i = 4; i < flipped.size(); i += 7)
            flipped[i] ^= 0x5A;
        Shares.AddLivePacket(u"live", flipped, {});
        TBytes version = key;
        version[0] = 0xFF; // a version above the codec's
        Shares.AddLivePacket(u"live", version, {});
    }
    // The reference decodes both key frames while the share gets only the second one whole. The
    // pictures still agree, because a key frame replaces everything before it.
    frames.Show(key);
    frames.Show(key2);
    Shares.AddLivePacket(u"live", key2, {});
    EXPECT_EQ(ViewPixels(Shares, u"live"), frames.Shown());
}

TEST_F(ShareListTest, EarlyPacketsAreAppliedInOrderWhenTheShareArrives) {
    TFrames frames(32, 32);
    const TBytes key = frames.Frame({0, 0, 32, 32}, 0xFF000080, true);
    const TBytes change = frames.Frame({0, 0, 16, 16}, 0xFF800000, false);
    frames.Show(key);
    frames.Show(change);
    // The overload with pointer and length and the one with an array are mixed on purpose; both
    // packets must come out in the order they went in.
    Shares.AddDelayedLivePacket(u"live", key.data(), int32_t(key.size()), {});
    Shares.AddDelayedLivePacket(u"live", change, {});
    ASSERT_TRUE(AddLive(u"live", 32, 32));
    // Add alone has applied the waiting key frame, which makes the share active without a further
    // packet.
    EXPECT_TRUE(Shares.GetActive(u"live"));
    EXPECT_EQ(ViewPixels(Shares, u"live"), frames.Shown());

    // Queued again for a share that already exists: applied to it at once, and a repeated Add applies nothing twice.
    const TBytes more = frames.Frame({16, 16, 32, 32}, 0xFF008000, false);
    frames.Show(more);
    Shares.AddDelayedLivePacket(u"live", more, {});
    // The refused Add must not replay the queue; the view is compared once more to show it.
    EXPECT_FALSE(AddLive(u"live", 32, 32));
    EXPECT_EQ(ViewPixels(Shares, u"live"), frames.Shown());
}

TEST_F(ShareListTest, PaintRequestsWithinOneIntervalGiveOneNotification) {
    Shares.SetPaintFrameRate(2); // 500 ms: two requests right after a notification certainly share its interval
    ASSERT_TRUE(AddLive(u"live", 32, 32));
    TFrames frames(32, 32);
    Shares.AddLivePacket(u"live", frames.Frame({0, 0, 32, 32}, 0xFF445566, true), {});
    // The first notification has to be through before the two requests, otherwise they could merge
    // with it and the count would stay at 1.
    ASSERT_TRUE(RunUntil([&] { return PaintCount() == 1; }, cWaitMs));
    Shares.SetResampleRedraw(u"live");
    Shares.SetResampleRedraw(u"live");
    ASSERT_TRUE(RunUntil([&] { return PaintCount() == 2; }, cWaitMs));
    // The result is ignored: this gives a surplus third notification 1500 ms to turn up, three
    // intervals of 500 ms.
    RunUntil([&] { return PaintCount() > 2; }, 1500);
    EXPECT_EQ(PaintCount(), 2u);
    TLockGuard g(PaintLock);
    EXPECT_EQ(Painted[1], u"live");
}

TEST_F(ShareListTest, PointerShapesComeFromTheStoreAndMapOntoTheView) {
    ASSERT_TRUE(AddLive(u"live", 200, 100));
    TvxBitmap shape(2, -2);
    const TBytes image = shape.ToByteArray();
    // A hash never seen and no image: nothing changes.
    Shares.SetPointer(u"live", {5000, 5000}, 7, true, {}, {});
    EXPECT_FALSE(Shares.GetPointerDown(u"live"));
    Shares.SetPointer(u"live", {5000, 2500}, 7, true, image, {1, 2});
    EXPECT_TRUE(Shares.GetPointerDown(u"live"));
    EXPECT_EQ(Shares.GetPointerHotSpot(u"live"), (TPoint{1, 2}));
    ASSERT_NE(Shares.GetPointerImage(u"live"), nullptr);
    EXPECT_EQ(Shares.GetPointerImage(u"live")->Width(), 2);
    // Pointer positions run from 0 to 10000 across the share whatever its size: 5000 of 200 pixels
    // is 100 and 2500 of 100 pixels is 25.
    EXPECT_EQ(Shares.GetPointerWorldToPoint(u"live"), (TPoint{100, 25}));
    // Later pointers carry the hash alone.
    Shares.SetPointer(u"live", {10000, 10000}, 7, false, {}, {});
    EXPECT_EQ(Shares.GetPointerWorldToPoint(u"live"), (TPoint{200, 100}));
    // The repeated hash found the stored shape and added no second one.
    EXPECT_EQ(Shares.GetCursors().Count(), 1);
    // Holds until the end of the test: the exception for the damaged image is caught and logged
    // once within SetPointer, and nothing is stored under hash 8.
    vxtest::ExpectLoggedExceptions logged(u"SetPointer", 1);
    Shares.SetPointer(u"live", {0, 0}, 8, false, TBytes{1, 2, 3}, {}); // a damaged image
    EXPECT_EQ(Shares.GetCursors().Count(), 1);
}

TEST_F(ShareListTest, TheCursorStoreDropsTheShapesUnusedLongestAndAShownShapeStaysValid) {
    ASSERT_TRUE(AddLive(u"live", 200, 100));
    const TBytes small = TvxBitmap(2, -2).ToByteArray();
    TvxCursors& store = Shares.GetCursors();
    Shares.SetPointer(u"live", {0, 0}, 1000, false, small, {1, 1}); // shown, then pushed out below
    for (int32_t hash = 0; hash < int32_t(TvxCursors::cMaxCursors); ++hash) {
        store.AddCursor(hash, small, {});
        // The lookup counts as a use, which keeps shape 0 young while the others age. The last
        // round is one shape too many, and 1000, unused since the start, goes.
        ASSERT_NE(store.GetCursor(0), nullptr) << "the shape used last stays";
    }
    // Again one too many: 0 was just looked up, so 1 is now the shape unused longest and is
    // dropped, while 2 stays.
    store.AddCursor(int32_t(TvxCursors::cMaxCursors), small, {});
    EXPECT_EQ(store.Count(), int32_t(TvxCursors::cMaxCursors));
    EXPECT_EQ(store.GetCursor(1000), nullptr);
    EXPECT_EQ(store.GetCursor(1), nullptr);
    EXPECT_NE(store.GetCursor(2), nullptr);
    // The shape added last is the current one; the lookups in between have not changed that.
    EXPECT_EQ(store.GetCurrentCursor()->GetHashCode(), int32_t(TvxCursors::cMaxCursors));
    // The store has dropped shape 1000, but the share still shows it, so its image and hot spot
    // must outlive the store's entry.
    ASSERT_NE(Shares.GetPointerImage(u"live"), nullptr);
    EXPECT_EQ(Shares.GetPointerImage(u"live")->Width(), 2);
    EXPECT_EQ(Shares.GetPointerHotSpot(u"live"), (TPoint{1, 1}));

    // Large shapes count by their pixels: a second one of 9 MiB pushes the first out.
    const TBytes large = TvxBitmap(1536, -1536).ToByteArray();
    store.AddCursor(5000, large, {});
    // Together the two need 18 MiB, more than the store keeps, although their number is far from
    // the limit.
    store.AddCursor(5001, large, {});
    EXPECT_EQ(store.GetCursor(5000), nullptr);
    EXPECT_NE(store.GetCursor(5001), nullptr);
    EXPECT_LE(store.Count(), int32_t(TvxCursors::cMaxCursors));
}

namespace {

// Each packet decodes to 320 samples of its first byte's value.
class FakeAudioDecoder : public IvxShareAudioDecoder {
  public:
    int32_t Decode(const TBytes& lPacket, int16_t* lSamples, int32_t lMaxSamples) override {
        // Never writes more than the caller has room for. The value is taken from the first byte,
        // so a packet needs at least one.
        const int32_t n = std::min(lMaxSamples, int32_t(TConferenceShare::cAudioFrameSamples));
        std::fill(lSamples, lSamples + n, int16_t(lPacket[0]));
        return n;
    }
};

} // namespace

TEST_F(ShareListTest, SharedSoundPlaysOnceEnoughIsBufferedAndUnderrunsAreSilent) {
    ASSERT_TRUE(AddLive(u"live", 32, 32));
    int16_t frame[TConferenceShare::cAudioFrameSamples];
    // Each call fetches the next 320 samples and thereby uses them up, so the order of the checks
    // below is part of the test.
    const auto frameIs = [&](int16_t lValue) {
        Shares.GetLiveAudioFrame(u"live", frame);
        return std::all_of(std::begin(frame), std::end(frame), [&](int16_t s) { return s == lValue; });
    };
    Shares.AddLiveAudio(u"live", TBytes{5}); // no sound output: let go
    EXPECT_TRUE(frameIs(0));

    Shares.SetAudioDecoderMaker([] { return std::make_unique<FakeAudioDecoder>(); });
    // While buffering, a fetched frame is silent and takes nothing away: after the silent check,
    // 1, 2 and 3 are still all played.
    for (uint8_t v : {1, 2, 3}) // 960 samples: still buffering
        Shares.AddLiveAudio(u"live", TBytes{v});
    EXPECT_TRUE(frameIs(0));
    Shares.AddLiveAudio(u"live", TBytes{4}); // 1280 samples: playing from the oldest
    for (int16_t v : {1, 2, 3, 4})
        EXPECT_TRUE(frameIs(v)) << v;
    EXPECT_TRUE(frameIs(0)) << "nothing left: silence";
    Shares.AddLiveAudio(u"live", TBytes{}); // the presenter's sound stopped
    // One frame of 320 samples is below the amount needed to start, so it stays in the buffer and
    // silence is played.
    Shares.AddLiveAudio(u"live", TBytes{7});
    EXPECT_TRUE(frameIs(0)) << "buffering again from the start";
    Shares.SetAudioDecoderMaker(nullptr);
}
