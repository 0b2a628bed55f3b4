// The share picture's rules as tables: zoom steps and their limits, what a zoom choice asks of the engine,
// where a rotated picture and its changed rectangles land, and when a live share shows its owner's pointer.
#include "client/model/HX.SharePicture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Runs both steps from the middle, from the limits and from the fits, and holds the buttons'
// enabled flags to the same answers, since ShareZoomDisplay works them out with its own
// conditions.
TEST(SharePictureZoom, StepsGoThroughTheRatesAndStopAtTheLimitsAndAtFits) {
    // OutMoves and InMoves serve twice: as the step's return value and as the enabled state of its
    // button.
    struct TCase {
        TShareZoomRate From;
        bool OutMoves;
        TShareZoomRate AfterOut;
        bool InMoves;
        TShareZoomRate AfterIn;
    };
    // The fit rows matter because those rates sit directly after szr300 in the enum, where plain
    // arithmetic would step between them.
    const TCase cases[] = {
        {szr100, true, szr50, true, szr125},
        {szr25, false, szr25, true, szr50},
        {szr300, true, szr250, false, szr300},
        {szr50, true, szr25, true, szr100},
        {szrFitView, false, szrFitView, false, szrFitView},
        {szrFitWidth, false, szrFitWidth, false, szrFitWidth},
    };
    for (const TCase& c : cases) {
        // Two copies, because a step changes its argument; zooming in must start from the same
        // rate as zooming out.
        TShareZoomRate out = c.From, in = c.From;
        EXPECT_EQ(ShareZoomOut(out), c.OutMoves) << int(c.From);
        EXPECT_EQ(out, c.AfterOut) << int(c.From);
        EXPECT_EQ(ShareZoomIn(in), c.InMoves) << int(c.From);
        EXPECT_EQ(in, c.AfterIn) << int(c.From);
        // Taken from the untouched starting rate, so a button is enabled exactly when its step
        // would move.
        const TShareZoomDisplay d = ShareZoomDisplay(c.From);
        EXPECT_EQ(d.ZoomOutEnabled, c.OutMoves) << int(c.From);
        EXPECT_EQ(d.ZoomInEnabled, c.InMoves) << int(c.From);
    }
    // Actual size's steps are the percentages 50 and 125.
    EXPECT_EQ(ShareZoomValue(szr50), 50);
    EXPECT_EQ(ShareZoomValue(szr125), 125);
    // The limits are computed from the combo box entries, so this also guards against a reordered
    // list: the minimum is simply the first entry's rate.
    EXPECT_EQ(ShareMinimumZoomRate(), szr25);
    EXPECT_EQ(ShareMaximumZoomRate(), szr300);
}

// The fallback to szr100 covers gaps between rates (175), values past the largest (301), and
// negatives that are no fit value (-7).
TEST(SharePictureZoom, ValuesWithoutARateAndOneHundredAreActualSize) {
    for (const int32_t value : {100, 175, 0, -7, 301})
        EXPECT_EQ(ShareZoomRateOf(value), szr100) << value;
    // The two fit values have rates of their own and must not fall into the fallback.
    for (const auto& [value, rate] : {std::pair{25, szr25}, {300, szr300}, {-1, szrFitView}, {-2, szrFitWidth}})
        EXPECT_EQ(ShareZoomRateOf(value), rate) << value;
    // The way back does not give 100: szr100 stands for -3, which ShareZoomRequest treats
    // differently from a percentage.
    EXPECT_EQ(ShareZoomValue(szr100), cShareZoomActualSize);
}

// The list order differs from the enum order, as szr100 is third in the enum but last in the list.
TEST(SharePictureZoom, TheEntriesListPercentagesThenFitsThenActualSize) {
    const int32_t tags[] = {25, 50, 125, 150, 200, 250, 300, -1, -1, 100};
    for (int i = 0; i < cShareZoomEntryCount; ++i) {
        EXPECT_EQ(ShareZoomEntryTag(i), tags[i]) << i;
        // Going from index to rate and back returns the same index only if no rate is listed
        // twice.
        EXPECT_EQ(ShareZoomEntryIndex(ShareZoomEntryRate(i)), i) << i;
    }
    EXPECT_EQ(ShareZoomEntryIndex(szr100), 9);
    EXPECT_EQ(ShareZoomEntryIndex(szrFitView), 7);
    // Exactly the current rate's check box is ticked.
    const TShareZoomDisplay actual = ShareZoomDisplay(szr100);
    EXPECT_TRUE(actual.FitOriginal);
    EXPECT_FALSE(actual.FitSize || actual.FitWidth);
    const TShareZoomDisplay fit = ShareZoomDisplay(szrFitWidth);
    EXPECT_TRUE(fit.FitWidth);
    EXPECT_FALSE(fit.FitSize || fit.FitOriginal);
    EXPECT_EQ(fit.EntryIndex, 8);
}

// Covers the four angles, the fit kinds and the owner, whose request must equal a default one
// whatever the zoom or angle.
TEST(SharePictureResample, AZoomChoiceAsksTheEngineForItsFitUnlessTheOwnerSeesNoPicture) {
    using K = TShareResampleKind;
    // The last two values of Expected are Redraw and ScrollHome. Zoom -3 and zoom 100 both ask for
    // 100 percent, but only the latter takes the default branch and sets the two flags.
    struct TCase {
        int32_t Zoom;
        bool Owner;
        int32_t Angle;
        TShareResampleRequest Expected;
    };
    // A client area of 801.7 x 500.9.
    const TCase cases[] = {
        {-3, false, 0, {K::Zoom, 100, 0, false, false}},
        {-3, false, 90, {K::Zoom, 100, 0, false, false}},
        {150, false, 0, {K::Zoom, 150, 0, true, true}},
        {100, false, 270, {K::Zoom, 100, 0, true, true}},
        {-1, false, 0, {K::FitInView, 801, 500, true, true}},
        {-1, false, 90, {K::FitInView, 500, 801, true, true}},
        {-1, false, 180, {K::FitInView, 801, 500, true, true}},
        {-1, false, 270, {K::FitInView, 500, 801, true, true}},
        {-2, false, 0, {K::FitToWidth, 801, 0, true, true}},
        {-2, false, 90, {K::FitToHeight, 801, 0, true, true}},
        {-2, false, 270, {K::FitToHeight, 801, 0, true, true}},
        {-1, true, 0, {}},
        {-3, true, 0, {}},
        {200, true, 90, {}},
    };
    // The fractions are chosen to show the cut: rounding would give 802 x 501 instead of 801 x
    // 500.
    for (const TCase& c : cases)
        EXPECT_EQ(ShareZoomRequest(c.Zoom, c.Owner, c.Angle, 801.7f, 500.9f), c.Expected)
            << c.Zoom << " owner " << c.Owner << " at " << c.Angle;
}

// The expected requests leave out Redraw and ScrollHome, so they also check that keeping a fit
// during a resize sets neither flag.
TEST(SharePictureResample, AResizedViewKeepsTheTickedFitOnItsWholeSize) {
    using K = TShareResampleKind;
    EXPECT_EQ(ShareKeepFitRequest(true, false, 0, 640.9f, 480.2f), (TShareResampleRequest{K::FitToWidth, 640}));
    // With the picture on its side its height is what lies across the view.
    EXPECT_EQ(ShareKeepFitRequest(true, false, 90, 640.9f, 480.2f), (TShareResampleRequest{K::FitToHeight, 640}));
    // Fitting in view needs both sizes, and a quarter turn swaps them: 640 x 480 is asked for as
    // 480 x 640 at 270 degrees.
    EXPECT_EQ(ShareKeepFitRequest(false, true, 0, 640.9f, 480.2f), (TShareResampleRequest{K::FitInView, 640, 480}));
    EXPECT_EQ(ShareKeepFitRequest(false, true, 270, 640.9f, 480.2f), (TShareResampleRequest{K::FitInView, 480, 640}));
    // With neither fit ticked the request stays at kind None, whatever the size.
    EXPECT_EQ(ShareKeepFitRequest(false, false, 0, 640, 480), TShareResampleRequest{});
}

// Checks offset, size and rectangle against hand-worked values, then checks that offset and
// rectangle agree with each other by real trigonometry.
TEST(SharePictureRotation, TheTurnedPictureStartsAtTheOriginAndItsChangesLandWhereTheyShow) {
    // A 400 x 300 picture; its top left 10 x 20 corner.
    const TRect corner{0, 0, 10, 20};
    struct TCase {
        int32_t Angle;
        TPointF Offset;
        TSizeF Size;
        TRect Corner;
    };
    // The corner is narrower than it is high, so a mix-up of the axes shows. At 270 degrees its 20
    // rows become columns 0 to 20 and its 10 columns become rows 390 to 400.
    const TCase cases[] = {
        {0, {0, 0}, {400, 300}, {0, 0, 10, 20}},
        {90, {300, 0}, {300, 400}, {280, 0, 300, 10}},
        {180, {400, 300}, {400, 300}, {390, 280, 400, 300}},
        {270, {0, 400}, {300, 400}, {0, 390, 20, 400}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ShareRotationOffset(c.Angle, 400, 300), c.Offset) << c.Angle;
        EXPECT_EQ(ShareRotatedSize(c.Angle, 400, 300), c.Size) << c.Angle;
        EXPECT_EQ(ShareRotatedRect(corner, c.Angle, 400, 300), c.Corner) << c.Angle;
        // A point of the picture turned about the top left by the angle and moved by the offset lands inside
        // the rectangle the rule gives for it.
        const float rad = float(c.Angle) * 3.14159265f / 180;
        // The centre of the 10 x 20 corner, well away from the edges, so float rounding cannot
        // upset the strict comparisons. At 90 degrees it lands on (290, 5), inside {280, 0, 300,
        // 10}.
        const float x = 5, y = 10;
        const float tx = x * std::cos(rad) - y * std::sin(rad) + c.Offset.X;
        const float ty = x * std::sin(rad) + y * std::cos(rad) + c.Offset.Y;
        EXPECT_GT(tx, float(c.Corner.Left)) << c.Angle;
        EXPECT_LT(tx, float(c.Corner.Right)) << c.Angle;
        EXPECT_GT(ty, float(c.Corner.Top)) << c.Angle;
        EXPECT_LT(ty, float(c.Corner.Bottom)) << c.Angle;
    }
}

// Starts from facts that show the pointer and then spoils one at a time, so each hidden case
// proves its own condition.
TEST(SharePicturePointer, TheOwnersPointerShowsOnlyWithAVisibleCursorAwayFromTheOrigin) {
    TLiveSharePointerFacts shown;
    shown.IsLiveShare = true;
    shown.HasCursorImage = true;
    shown.CursorEmpty = false;
    shown.Position = {100, 50};
    shown.HotSpot = {4, 2};
    shown.Down = true;
    const TLiveSharePointerPlace place = LiveSharePointerPlace(shown);
    EXPECT_TRUE(place.Visible);
    // The image is shifted by the hot spot so that the hot spot itself lies on the position: 100 -
    // 4 and 50 - 2.
    EXPECT_EQ(place.At, (TPointF{96, 48}));
    EXPECT_EQ(place.Halo, (TPointF{-8, -10}));
    EXPECT_TRUE(place.HaloDown);

    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    const std::pair<const char*, void (*)(TLiveSharePointerFacts&)> hidden[] = {
        {"at the origin",
         [](TLiveSharePointerFacts& f) {
             f.Position = {0, 0};
         }},
        {"no cursor image", [](TLiveSharePointerFacts& f) { f.HasCursorImage = false; }},
        {"an empty cursor", [](TLiveSharePointerFacts& f) { f.CursorEmpty = true; }},
        {"the annotation pointer", [](TLiveSharePointerFacts& f) { f.OwnerUsesAnnotationPointer = true; }},
        {"not a live share", [](TLiveSharePointerFacts& f) { f.IsLiveShare = false; }},
    };
    for (const auto& [what, change] : hidden) {
        // A fresh copy for each case keeps one change from hiding the next.
        TLiveSharePointerFacts f = shown;
        change(f);
        EXPECT_FALSE(LiveSharePointerPlace(f).Visible) << what;
    }
    // Only one coordinate at 0 is a real place.
    TLiveSharePointerFacts edge = shown;
    edge.Position = {0, 30};
    EXPECT_TRUE(LiveSharePointerPlace(edge).Visible);
}

} // namespace
