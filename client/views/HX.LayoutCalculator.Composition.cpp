/*
 * Sizes the first entry to two small tiles each way and places the others in two rows to its
 * right, then in full rows beneath. DoCalculate leaves the choice of height to
 * FitSingleEntryOrSearch. FitLayout tries one height and returns false if it does not fit.
 */
#include "client/views/HX.LayoutCalculator.Composition.h"

#include "client/views/HX.LayoutCalculator.InternalUtils.h"

void TCompositionLayoutCalculator::DoCalculate() {
    FitSingleEntryOrSearch();
}

bool TCompositionLayoutCalculator::FitLayout(int32_t lHeight) {
    const int32_t B = FArgs.BorderSize;
    TLayoutBounds& lMain = Entry(0);
    const float lRatio = LayoutRatio(lMain, FArgs.AspectRatio);
    SizeBoundsByHeight(lMain, lHeight, B, lRatio);
    // With height 90, border 2 and ratio 4:3 a small tile takes 124 by 94, so the main one takes
    // 248 by 188.
    const int32_t lDoubleWidth = 2 * lMain.GetTargetWidth();
    // Exactly two small tiles high and two wide, borders included.
    SizeBoundsByHeight(lMain, 2 * (lHeight + B), B, lRatio);
    lMain.SetTargetWidth(lDoubleWidth);
    if (lMain.GetTargetWidth() > FArgs.ContainerSize.cx || lMain.GetTargetHeight() > FArgs.ContainerSize.cy)
        return false;
    DeflateBounds(lMain, B);
    auto lBesideMain = [&](std::vector<TPoint>& lRowStarts, int32_t& lRowCount) {
        lRowStarts[0] = TPoint{lDoubleWidth, 0};
        lRowStarts[1] = TPoint{lDoubleWidth, 2 * B + lHeight};
        lRowCount = 2;
    };
    return AllocateBoundsAsTiledLayout(*FArgs.Entries, 1, EntryCount() - 1, lBesideMain, GetMaxRows(), B,
                                       FArgs.AspectRatio, lHeight, FArgs.ContainerSize);
}
