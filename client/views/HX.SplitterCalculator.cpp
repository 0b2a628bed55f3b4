/*
 * Turns the target bounds of laid-out tiles into drop strips. CalculateSplitterBounds parks its
 * arguments and the caller's vector in members, lets the subclass fill FOutSplitters through the
 * column and row helpers, then hands the vector back and resets the members. Gap does the geometry
 * for one side of one tile, while the helpers decide which neighbours it names.
 */
#include "client/views/HX.SplitterCalculator.h"

void TSplitterCalculator::CalculateSplitterBounds(std::vector<TSplitterInfo>& lSplitters,
                                                  const IReadOnlyBoundsList& lLayoutBoundsList, int32_t lBoundsGap,
                                                  int32_t lHitAreaSize, int32_t lSplitterWidth, int32_t lRows,
                                                  int32_t lColumns, const TRect& lContainerBounds) {
    FCalculateArg = TCalculateArg{lSplitterWidth, lRows, lColumns, lContainerBounds, lHitAreaSize, lBoundsGap};
    FOutSplitters = std::move(lSplitters);
    CalculateSplitters(lLayoutBoundsList);
    lSplitters = std::move(FOutSplitters);
    // A moved-from vector has an unspecified state, so clear makes it surely empty.
    FOutSplitters.clear();
    FCalculateArg = TCalculateArg{};
}

TSplitterInfo TSplitterCalculator::Gap(const TLayoutBounds* lTile, TSide lSide, const String& lPrevDN,
                                       const String& lNextDN) const {
    // The struct holds NextDN before PrevDN, the reverse of the parameters.
    TSplitterInfo g{TRect{}, TRect{}, lNextDN, lPrevDN};
    if (!lTile) return g;
    const int32_t A = FCalculateArg.HitAreaSize;
    // How far the strip reaches into the tile, chosen so that its centre lies half a gap outside.
    // With HitAreaSize 40 and BoundsGap 8, d is 16: a tile with Left 332 gets a strip from 308 to
    // 348, centred on 328.
    const int32_t d = (A - FCalculateArg.BoundsGap) / 2;
    const int32_t W = FCalculateArg.SplitterWidth;
    const TRect& t = lTile->GetTargetBounds();
    switch (lSide) {
    case sLeft:
        g.HitBounds = TRect{t.Left + d - A, t.Top, t.Left + d, t.Bottom};
        break;
    case sRight:
        g.HitBounds = TRect{t.Right - d, t.Top, t.Right - d + A, t.Bottom};
        break;
    case sTop:
        g.HitBounds = TRect{t.Left, t.Top + d - A, t.Right, t.Top + d};
        break;
    case sBottom:
        g.HitBounds = TRect{t.Left, t.Bottom - d, t.Right, t.Bottom - d + A};
        break;
    }
    const TRect& h = g.HitBounds;
    if (lSide == sLeft || lSide == sRight) {
        // Trims both sides equally: a strip of 40 and a W of 2 give e = 19. An odd difference
        // rounds down, so a W of 3 gives 18 and a bar of 4.
        const int32_t e = (h.Width() - W) / 2;
        g.DisplayBounds = TRect{h.Left + e, h.Top, h.Right - e, h.Bottom};
    } else {
        const int32_t e = (h.Height() - W) / 2;
        g.DisplayBounds = TRect{h.Left, h.Top + e, h.Right, h.Bottom - e};
    }
    return g;
}

void TSplitterCalculator::ColumnOfTiles(const IReadOnlyBoundsList& lList, int lFirst, int lLast, bool lSingleWanted) {
    FOutSplitters.clear();
    if (lLast < lFirst || (lLast == lFirst && !lSingleWanted)) return;
    FOutSplitters.push_back(Gap(lList.GetBounds(lFirst), sTop, String(), lList.Get(lFirst)));
    for (int k = lFirst + 1; k <= lLast; ++k)
        FOutSplitters.push_back(Gap(lList.GetBounds(k), sTop, lList.Get(k - 1), lList.Get(k)));
    FOutSplitters.push_back(Gap(lList.GetBounds(lLast), sBottom, lList.Get(lLast), String()));
}

void TSplitterCalculator::RowsOfTiles(const IReadOnlyBoundsList& lList, int lFirst, int lLast, int lSlot,
                                      bool lSingleWanted) {
    // Keeps the slots before lSlot and drops the rest, so push_back continues at lSlot.
    FOutSplitters.resize(size_t(lSlot));
    if (lLast < lFirst || (lLast == lFirst && !lSingleWanted)) return;
    int lPrev = -1;
    for (int k = lFirst; k <= lLast; ++k) {
        const TLayoutBounds* lTile = lList.GetBounds(k);
        const TLayoutBounds* lPrevTile = lPrev >= 0 ? lList.GetBounds(lPrev) : nullptr;
        const String lPrevDN = lPrev >= 0 ? lList.Get(lPrev) : String();
        // A changed Top marks a new row, and the break gives two gaps with the same names: right
        // of the old row's last tile and left of the new row's first. Five tiles in rows of three
        // and two give 5 + 1 + 1 = 7 gaps.
        if (lPrevTile && lTile && lTile->GetTargetBounds().Top != lPrevTile->GetTargetBounds().Top)
            FOutSplitters.push_back(Gap(lPrevTile, sRight, lPrevDN, lList.Get(k)));
        FOutSplitters.push_back(Gap(lTile, sLeft, lPrevDN, lList.Get(k)));
        lPrev = k;
    }
    FOutSplitters.push_back(Gap(lList.GetBounds(lLast), sRight, lList.Get(lLast), String()));
}
