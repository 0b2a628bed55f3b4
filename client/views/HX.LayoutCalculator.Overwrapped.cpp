/*
 * Fits the first entry into the container and lays the others over its lower right corner.
 * DoCalculate derives a box from the main tile, then the inherited search calls FitLayout to fill
 * that box from its top left. MirrorSmallTiles finally turns the block round and moves it into the
 * corner.
 */
#include "client/views/HX.LayoutCalculator.Overwrapped.h"

#include <algorithm>

#include "client/views/HX.LayoutCalculator.InternalUtils.h"

namespace {

// The box is this much wider than the ratio gives.
constexpr int32_t cBoxExtraWidth = 5;

} // namespace

void TOverwrappedLayoutCalculator::InitializeCalculator() {
    TFittedLayoutCalculator::InitializeCalculator();
    FOverwrappedRatio = 0.4f;
}

void TOverwrappedLayoutCalculator::DoCalculate() {
    const int32_t B = FArgs.BorderSize;
    TLayoutBounds& lMain = Entry(0);
    FitBoundsInSize(lMain, FArgs.ContainerSize, LayoutRatio(lMain, FArgs.AspectRatio));
    lMain.SetTargetZOrder(11);
    if (auto* o = dynamic_cast<TOverwrappedLayoutOption*>(FArgs.LayoutOption))
        FOverwrappedRatio = float(std::clamp(o->OverwrappedRatio, 0.0, 1.0));
    // The tiles are laid out from the origin and the offset centres them: a main tile 800 wide in
    // a container of 1000 adds 100.
    FArgs.ContainerOffset.X += LayoutHalf(FArgs.ContainerSize.cx - lMain.GetTargetWidth());
    FArgs.ContainerOffset.Y += LayoutHalf(FArgs.ContainerSize.cy - lMain.GetTargetHeight());
    DeflateBounds(lMain, B);
    if (EntryCount() == 1) {
        FUpdateRowsAndColumns = true;
        return;
    }
    // Must be set before the search, as FitLayout places tiles into this box. A main picture of
    // 800 by 600 at 0.4 gives 325 by 240.
    FOverwrappedSize = TSize{LayoutRound(double(lMain.GetTargetWidth()) * double(FOverwrappedRatio)) + cBoxExtraWidth,
                             LayoutRound(double(lMain.GetTargetHeight()) * double(FOverwrappedRatio))};
    TFittedLayoutCalculator::DoCalculate();
    MirrorSmallTiles();
}

// Placed from the last entry backwards and then mirrored on both axes, the small tiles read in list order
// from the top-left with the partly filled row on top, right-aligned.
void TOverwrappedLayoutCalculator::MirrorSmallTiles() {
    int32_t R = 0, D = 0;
    for (int i = 1; i < EntryCount(); ++i) {
        R = std::max(R, Entry(i).GetTargetBounds().Right);
        D = std::max(D, Entry(i).GetTargetBounds().Bottom);
    }
    for (int i = 1; i < EntryCount(); ++i) {
        const TRect r = Entry(i).GetTargetBounds();
        // With R at 300, a tile from 2 to 102 moves to 198 to 298, keeping its size.
        const int32_t lLeft = R - r.Left - r.Width();
        const int32_t lTop = D - r.Top - r.Height();
        Entry(i).SetTargetBounds(TRect{lLeft, lTop, lLeft + r.Width(), lTop + r.Height()});
    }
    const TRect& m = Entry(0).GetTargetBounds();
    // Moves the block so that R and D lie one border inside the main picture's lower right corner.
    const int32_t dx = m.Right - R - FArgs.BorderSize;
    const int32_t dy = m.Bottom - D - FArgs.BorderSize;
    if (dx == 0 && dy == 0) return;
    for (int i = 1; i < EntryCount(); ++i)
        OffsetBounds(Entry(i), dx, dy);
}

bool TOverwrappedLayoutCalculator::FitLayout(int32_t lHeight) {
    return AllocateBoundsAsTiledLayout(*FArgs.Entries, EntryCount() - 1, 1, nullptr, GetMaxRows(), FArgs.BorderSize,
                                       FArgs.AspectRatio, lHeight, FOverwrappedSize);
}
