// The gaps between laid-out video tiles where a dragged tile can be dropped: a wide hit strip centred on
// each gap, the thin bar shown inside it, and the tiles before and after it.
#pragma once

#include <cstdint>
#include <vector>

#include "client/views/HX.LayoutCalculator.h"

struct TSplitterInfo {
    TRect HitBounds;
    TRect DisplayBounds;
    // A drop inserts before NextDN, at the end when it is empty.
    String NextDN;
    String PrevDN;
};

class TSplitterCalculator : public TvxObject {
  public:
    struct TCalculateArg {
        int32_t SplitterWidth = 0;
        int32_t Rows = 0;
        int32_t Columns = 0;
        TRect ContainerBounds;
        int32_t HitAreaSize = 0;
        int32_t BoundsGap = 0;
    };

    // Starts from lSplitters and hands the gaps of the finished layout back in it.
    void CalculateSplitterBounds(std::vector<TSplitterInfo>& lSplitters, const IReadOnlyBoundsList& lLayoutBoundsList,
                                 int32_t lBoundsGap, int32_t lHitAreaSize, int32_t lSplitterWidth, int32_t lRows,
                                 int32_t lColumns, const TRect& lContainerBounds);

  protected:
    virtual void CalculateSplitters(const IReadOnlyBoundsList& lLayoutBoundsList) = 0;

    enum TSide : uint8_t { sLeft, sRight, sTop, sBottom };
    // The gap beside a tile (none for a missing tile).
    TSplitterInfo Gap(const TLayoutBounds* lTile, TSide lSide, const String& lPrevDN, const String& lNextDN) const;
    // The gaps above each entry from lFirst to lLast and below the last.
    void ColumnOfTiles(const IReadOnlyBoundsList& lList, int lFirst, int lLast, bool lSingleWanted);
    // The gaps left of each entry, right of each row's last and right of the last, written from lSlot on;
    // the result ends after them.
    void RowsOfTiles(const IReadOnlyBoundsList& lList, int lFirst, int lLast, int lSlot, bool lSingleWanted);

    TCalculateArg FCalculateArg;
    std::vector<TSplitterInfo> FOutSplitters;
};
