// Entries, their list and the calculation frame shared by every arrangement: argument record, the height
// search of the fitted arrangements and their row and column count.
#include "client/views/HX.LayoutCalculator.h"

#include <cmath>

#include "client/views/HX.LayoutCalculator.InternalUtils.h"

namespace {

// A source ratio this close to a default takes the default's exact value.
constexpr double cDefaultRatioSnap = 0.05;

} // namespace

// ---------------------------------------------------------------- TLayoutBounds

TLayoutBounds::TLayoutBounds(const String& lDN) : FDN(lDN) {}

TLayoutBounds::TLayoutBounds(const String& lDN, int32_t lSourceWidth, int32_t lSourceHeight) : FDN(lDN) {
    SetSourceSize(lSourceWidth, lSourceHeight);
}

void TLayoutBounds::AddDefaultAspectRatio(double lAspectRatio) {
    std::vector<double>& lRatios = DefaultAspectRatios();
    // The comparison is exact, so 1.333 and 4.0 / 3.0 would both stay in the list.
    for (double r : lRatios)
        if (r == lAspectRatio) return;
    lRatios.push_back(lAspectRatio);
}

void TLayoutBounds::SetSourceSize(int32_t lSourceWidth, int32_t lSourceHeight) {
    FSourceWidth = lSourceWidth;
    FSourceHeight = lSourceHeight;
    // Returning here avoids a division by zero; the ratio becomes 1.0, though IsAssignedSource
    // still answers false.
    if (lSourceHeight == 0) {
        FSourceAspectRatio = 1.0;
        return;
    }
    FSourceAspectRatio = double(lSourceWidth) / double(lSourceHeight);
    // With 4:3 among the defaults, 130 x 100 gives 1.3, which is 0.033 away and becomes 4:3, while
    // 128 x 100 gives 1.28, 0.053 away, and stays. A later default is compared with the value
    // already snapped.
    for (double r : DefaultAspectRatios())
        if (std::fabs(FSourceAspectRatio - r) <= cDefaultRatioSnap) FSourceAspectRatio = r;
}

// ---------------------------------------------------------------- TDNBoundsList

TDNBoundsList::TDNBoundsList() {
    // The order of the lines is the layout order, so sorting would undo what the insert, move and
    // exchange methods arrange.
    SetSorted(false);
    SetDuplicates(dupError);
}

int TDNBoundsList::AddObject(const String& S, TObject* AObject) {
    // GetBounds casts the stored object without a check and relies on this test.
    if (AObject && !dynamic_cast<TLayoutBounds*>(AObject))
        throw EArgumentException(Format(u"AObject(%s) is not a instance of TLayoutBouds", {AObject->ClassName()}));
    return TvxLockableStringList::AddObject(S, AObject);
}

void TDNBoundsList::AddOrReplace(const String& lDN) {
    if (IndexOf(lDN) < 0) AddObject(lDN, new TLayoutBounds(lDN));
}

void TDNBoundsList::AddOrReplace(const String& lDN, int32_t lSourceWidth, int32_t lSourceHeight) {
    // A known DN keeps its entry, and with it the target rectangle, z-order and user data; only
    // the source size changes. A line whose object is nil stays as it is.
    TLayoutBounds* b = nullptr;
    if (TryGetBounds(lDN, b) && b)
        b->SetSourceSize(lSourceWidth, lSourceHeight);
    else if (IndexOf(lDN) < 0)
        AddObject(lDN, new TLayoutBounds(lDN, lSourceWidth, lSourceHeight));
}

void TDNBoundsList::InsertTo(int lIndex, const String& lDN, int32_t lSourceWidth, int32_t lSourceHeight) {
    if (IndexOf(lDN) < 0) InsertObject(lIndex, lDN, new TLayoutBounds(lDN, lSourceWidth, lSourceHeight));
}

void TDNBoundsList::DeleteByDN(const String& lDN) {
    const int i = IndexOf(lDN);
    if (i >= 0) Delete(i);
}

void TDNBoundsList::MoveByDN(const String& lDN, int lInsertPos) {
    const int i = IndexOf(lDN);
    if (i >= 0) Move(i, lInsertPos);
}

void TDNBoundsList::ExchangeByDN(const String& lDN1, const String& lDN2) {
    const int i = IndexOf(lDN1);
    const int j = IndexOf(lDN2);
    if (i >= 0 && j >= 0) Exchange(i, j);
}

void TDNBoundsList::ExchangeForFirstByDn(const String& lDN) {
    const int i = IndexOf(lDN);
    // Index 0 needs no exchange and -1 means the DN is absent, so one test covers both.
    if (i > 0) Exchange(i, 0);
}

TLayoutBounds* TDNBoundsList::GetBounds(int lIdx) const {
    return static_cast<TLayoutBounds*>(GetObject(lIdx));
}

bool TDNBoundsList::TryGetBounds(const String& lDN, TLayoutBounds*& lBounds) const {
    const int i = IndexOf(lDN);
    // The answer tells whether the line exists: a line added with nil answers true and still gives
    // a null entry, so callers must test both.
    lBounds = i >= 0 ? GetBounds(i) : nullptr;
    return i >= 0;
}

// ---------------------------------------------------------------- TLayoutCalculator

void TLayoutCalculator::CalculateLayout(const TRect& lContainerBounds, TDNBoundsList* lEntries, double lAspectRatio,
                                        int32_t lBorderSize, TLayoutOption* lLayoutOption) {
    FArgs = TCalculateArgs{lEntries,
                           TSize{lContainerBounds.Width(), lContainerBounds.Height()},
                           TPoint{lContainerBounds.Left, lContainerBounds.Top},
                           lAspectRatio,
                           lBorderSize,
                           lLayoutOption};
    if (!lEntries || lEntries->GetCount() == 0) {
        FArgs = TCalculateArgs{};
        return;
    }
    // Old rectangles go first, so a calculation that makes no attempt, as in a container of height
    // 0, leaves empty ones instead of stale ones.
    for (int i = 0; i < EntryCount(); ++i)
        Entry(i).SetTargetBounds(TRect{});
    DoCalculate();
    // DoCalculate works from the origin (0, 0); the container's position is added once,
    // afterwards.
    const TPoint o = FArgs.ContainerOffset;
    if (o.X != 0 || o.Y != 0)
        for (int i = 0; i < EntryCount(); ++i)
            OffsetBounds(Entry(i), o.X, o.Y);
    DoCalculated();
    // Drops the pointers to the caller's list and option. EntryCount and Entry may be used only
    // before this point, as they dereference FArgs.Entries.
    FArgs = TCalculateArgs{};
}

// ---------------------------------------------------------------- TFittedLayoutCalculator

void TFittedLayoutCalculator::DoCalculate() {
    FUpdateRowsAndColumns = true;
    // The option's value stays in FMaxRows for later calls that bring no fitted option.
    if (auto* o = dynamic_cast<TFittedLayoutOption*>(FArgs.LayoutOption)) FMaxRows = o->MaxRows;
    // Binary search, which relies on every height below a fitting one fitting too. Four 4:3 tiles
    // in 640 x 480 try 240, which fits, then 360, 300 and so on down to 241, which fail, so 240 is
    // the best.
    int32_t lLow = 1, lHigh = FArgs.ContainerSize.cy, lBest = 1, lLastTried = 0;
    while (lHigh >= lLow) {
        const int32_t lMid = (lLow + lHigh) / 2;
        lLastTried = lMid;
        if (FitLayout(lMid)) {
            lLow = lMid + 1;
            if (lMid > lBest) lBest = lMid;
        } else {
            lHigh = lMid - 1;
        }
    }
    // A failed try leaves its own rectangles behind, so the best height is laid out again. If
    // nothing fits, the last try was height 1, which equals lBest, and that attempt stays.
    if (lLastTried != 0 && lLastTried != lBest) FitLayout(lBest);
}

void TFittedLayoutCalculator::DoCalculated() {
    if (!FUpdateRowsAndColumns) return;
    FUpdateRowsAndColumns = false;
    UpdateRowsAndColumns();
}

void TFittedLayoutCalculator::FitSingleEntryOrSearch() {
    if (EntryCount() > 1) {
        // The qualified name is needed: a virtual call would reach the derived DoCalculate, which
        // calls this method again without end.
        TFittedLayoutCalculator::DoCalculate();
        return;
    }
    TLayoutBounds& e = Entry(0);
    FitBoundsInSize(e, FArgs.ContainerSize, LayoutRatio(e, FArgs.AspectRatio));
    DeflateBounds(e, FArgs.BorderSize);
    FUpdateRowsAndColumns = true;
}

void TFittedLayoutCalculator::UpdateRowsAndColumns() {
    FRows = 0;
    FColumns = 0;
    if (!FArgs.Entries) return;
    int32_t lInRow = 0;
    for (int i = 0; i < EntryCount(); ++i) {
        // A new row starts where Top differs from the previous entry's, so the entries must be in
        // row order. Five tiles set as three and two give 2 rows and, from the longest row, 3
        // columns.
        if (i == 0 || Entry(i).GetTargetBounds().Top != Entry(i - 1).GetTargetBounds().Top) {
            ++FRows;
            lInRow = 0;
        }
        ++lInRow;
        if (lInRow > FColumns) FColumns = lInRow;
    }
}
