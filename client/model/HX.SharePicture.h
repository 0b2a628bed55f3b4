// The rules of a share window's picture without any widget: the zoom rates and their steps, what the engine is
// asked to resample for a zoom choice, the rotated placement and invalidation of the picture, and where the live
// pointer of a shared screen sits. The share window and its menus only apply them.
#pragma once

#include <cstdint>

#include "platform/fmx/FMX.Types.h"

// The zoom rates in the order the steps take; each stands for a zoom value.
enum TShareZoomRate : uint8_t { szr25, szr50, szr100, szr125, szr150, szr200, szr250, szr300, szrFitView, szrFitWidth };

// Zoom values besides percentages.
constexpr int32_t cShareZoomFitInView = -1;
constexpr int32_t cShareZoomFitToWidth = -2;
constexpr int32_t cShareZoomActualSize = -3;

int32_t ShareZoomValue(TShareZoomRate lRate);
// The rate standing for a zoom value; actual size for a value no rate has (100 among them).
TShareZoomRate ShareZoomRateOf(int32_t lValue);
bool IsShareFitRate(TShareZoomRate lRate);

// The ten entries of a zoom combo box, in their order: 25 % ... 300 %, "Fit In View", "Fit To Width",
// "Actual Size", each with its tag (fit entries -1, actual size 100).
constexpr int cShareZoomEntryCount = 10;
TShareZoomRate ShareZoomEntryRate(int lIndex);
int32_t ShareZoomEntryTag(int lIndex);
int ShareZoomEntryIndex(TShareZoomRate lRate);
// The limits the list gives: its first entry's rate and the rate of its largest positive tag (a tag of 100 is
// actual size).
TShareZoomRate ShareMinimumZoomRate();
TShareZoomRate ShareMaximumZoomRate();

// One step down or up; false (rate unchanged) at the limit or from a fit rate.
bool ShareZoomOut(TShareZoomRate& lRate);
bool ShareZoomIn(TShareZoomRate& lRate);

// What the zoom controls show for a rate.
struct TShareZoomDisplay {
    int EntryIndex = 0;
    bool FitOriginal = false;
    bool FitSize = false;
    bool FitWidth = false;
    bool ZoomOutEnabled = false;
    bool ZoomInEnabled = false;
    bool operator==(const TShareZoomDisplay&) const = default;
};
TShareZoomDisplay ShareZoomDisplay(TShareZoomRate lRate);

// What a zoom choice asks of the engine's resampled picture. The owner of a live share or presentation sees no
// picture, so it asks nothing but still stores the zoom and passes it on.
enum class TShareResampleKind : uint8_t { None, Zoom, FitInView, FitToWidth, FitToHeight };
struct TShareResampleRequest {
    TShareResampleKind Kind = TShareResampleKind::None;
    int32_t Width = 0;  // the zoom percentage for Zoom, the height for FitToHeight
    int32_t Height = 0; // FitInView only
    bool Redraw = false;
    bool ScrollHome = false;
    bool operator==(const TShareResampleRequest&) const = default;
};
// lClientWidth and lClientHeight: the scroll box's client size; a quarter turn swaps what is fitted.
TShareResampleRequest ShareZoomRequest(int32_t lZoom, bool lIsOwner, int32_t lAngle, float lClientWidth,
                                       float lClientHeight);
// Keeping a fit while the scroll box changes size (its whole size, floored); None when no fit is ticked.
TShareResampleRequest ShareKeepFitRequest(bool lFitWidth, bool lFitView, int32_t lAngle, float lWidth, float lHeight);

// Rotation clockwise about the picture's top left corner: where the corner goes so that the turned picture
// starts at (0, 0), and the size it then takes.
TPointF ShareRotationOffset(int32_t lAngle, float lWidth, float lHeight);
TSizeF ShareRotatedSize(int32_t lAngle, float lWidth, float lHeight);
// A changed rectangle of the resampled picture (lWidth x lHeight) where the turned picture shows it.
TRect ShareRotatedRect(const TRect& lRect, int32_t lAngle, int32_t lWidth, int32_t lHeight);

// The live pointer of a shared screen, from what the engine knows of the owner's cursor.
struct TLiveSharePointerFacts {
    bool IsLiveShare = false;
    bool OwnerUsesAnnotationPointer = false;
    bool HasCursorImage = false;
    bool CursorEmpty = true;
    bool Down = false;
    TPoint Position; // in picture coordinates
    TPoint HotSpot;
};
struct TLiveSharePointerPlace {
    bool Visible = false;
    TPointF At;   // the cursor image's top left
    TPointF Halo; // the 24 x 24 halo's top left, inside the pointer layout
    bool HaloDown = false;
    bool operator==(const TLiveSharePointerPlace&) const = default;
};
TLiveSharePointerPlace LiveSharePointerPlace(const TLiveSharePointerFacts& lFacts);
