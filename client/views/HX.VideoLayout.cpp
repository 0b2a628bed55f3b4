/*
 * Owns the layout and splitter calculators of three arrangements and picks a pair by video style.
 * The constructor fills both arrays at the same arrangement index, so GetCalculator needs one
 * index for both. The arrangements share one option object, so a ratio set through SetPiPRatio
 * also shows through option pointers handed out earlier.
 */
#include "client/views/HX.VideoLayout.h"

#include "client/views/HX.LayoutCalculator.Composition.h"
#include "client/views/HX.LayoutCalculator.Overwrapped.h"
#include "client/views/HX.LayoutCalculator.Tiled.h"
#include "client/views/HX.SplitterCalculator.Composition.h"
#include "client/views/HX.SplitterCalculator.Overwrapped.h"
#include "client/views/HX.SplitterCalculator.Tiled.h"

namespace {

constexpr int32_t cMaxRows = 50;
constexpr double cPiPRatio = 0.4;

} // namespace

// One object of the picture-in-picture option type serves all three arrangements, as it carries
// MaxRows as well as the ratio.
TVideoLayout::TVideoLayout() : FLayoutCalculatorOption(std::make_unique<TOverwrappedLayoutOption>()) {
    FLayoutCalculatorOption->MaxRows = cMaxRows;
    FLayoutCalculatorOption->OverwrappedRatio = cPiPRatio;
    FLayoutCalculators[arTiled] = std::make_unique<TTiledLayoutCalculator>();
    FLayoutCalculators[arPictureInPicture] = std::make_unique<TOverwrappedLayoutCalculator>();
    FLayoutCalculators[arComposition] = std::make_unique<TCompositionLayoutCalculator>();
    FSplitterCalculators[arTiled] = std::make_unique<TSplitterCalculatorForTiledLayout>();
    FSplitterCalculators[arPictureInPicture] = std::make_unique<TSplitterCalculatorForOverwrappedLayout>();
    FSplitterCalculators[arComposition] = std::make_unique<TSplitterCalculatorForCompositionLayout>();
}

TVideoLayout::~TVideoLayout() = default;

void TVideoLayout::GetCalculator(TVideoStyle lVideoStyle, TFittedLayoutCalculator*& lLayoutCalculator,
                                 TSplitterCalculator*& lSplitterCalculator, TLayoutOption*& lLayoutOption) const {
    // Cleared first, so the default case can simply return. The pointers set below stay owned by
    // this object and die with it.
    lLayoutCalculator = nullptr;
    lSplitterCalculator = nullptr;
    lLayoutOption = nullptr;
    int lKind;
    switch (lVideoStyle) {
    case vsBestFit:
        lKind = arTiled;
        break;
    case vsPIP:
        lKind = arPictureInPicture;
        break;
    case vsComposition:
        lKind = arComposition;
        break;
    default:
        return;
    }
    lLayoutCalculator = FLayoutCalculators[lKind].get();
    lSplitterCalculator = FSplitterCalculators[lKind].get();
    lLayoutOption = FLayoutCalculatorOption.get();
}

// The letterboxed and cropped modes of a shape give the same ratio, so the result does not tell
// them apart.
double TVideoLayout::GetVideosAspectRatio(TVideoAspectRatio lAspectRatio) {
    switch (lAspectRatio) {
    case va4x3Letterbox:
    case va4x3Cropped:
        return 4.0 / 3.0;
    case va16x9Letterbox:
    case va16x9Cropped:
        return 16.0 / 9.0;
    default:
        return 0;
    }
}

void TVideoLayout::SetPiPRatio(float lValue) {
    // Widening the float keeps its rounding: 0.25f stays exact, while 0.4f becomes about
    // 0.400000006, not the constructor's 0.4.
    FLayoutCalculatorOption->OverwrappedRatio = lValue;
}
