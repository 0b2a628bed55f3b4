// Where the video tiles go: the entries (one per user DN with the size of its frames and its computed
// rectangle), their ordered list, the calculation options and the calculator bases. The geometry is pure
// integer arithmetic on the entries and needs no display.
#pragma once

#include <cstdint>
#include <vector>

#include "common/vxClasses.h"
#include "platform/rtl/Rect.h"

class TLayoutBounds : public TvxObject {
  public:
    explicit TLayoutBounds(const String& lDN);
    TLayoutBounds(const String& lDN, int32_t lSourceWidth, int32_t lSourceHeight);

    // Appends a ratio to the process-wide defaults that source ratios snap to, unless it is there already.
    static void AddDefaultAspectRatio(double lAspectRatio);

    const String& GetDN() const { return FDN; }
    void SetDN(const String& v) { FDN = v; }
    int32_t GetSourceWidth() const { return FSourceWidth; }
    int32_t GetSourceHeight() const { return FSourceHeight; }
    double GetSourceAspectRatio() const { return FSourceAspectRatio; }
    void SetSourceSize(int32_t lSourceWidth, int32_t lSourceHeight);
    bool IsAssignedSource() const { return FSourceWidth >= 1 && FSourceHeight >= 1; }

    const TRect& GetTargetBounds() const { return FTargetBounds; }
    void SetTargetBounds(const TRect& v) { FTargetBounds = v; }
    int32_t GetTargetZOrder() const { return FTargetZOrder; }
    void SetTargetZOrder(int32_t v) { FTargetZOrder = v; }
    int32_t GetTargetWidth() const { return FTargetBounds.Width(); }
    void SetTargetWidth(int32_t v) { FTargetBounds.Right = FTargetBounds.Left + v; }
    int32_t GetTargetHeight() const { return FTargetBounds.Height(); }
    TObject* GetUserData() const { return FUserData; }
    void SetUserData(TObject* v) { FUserData = v; }

  private:
    String FDN;
    int32_t FSourceWidth = 0;
    int32_t FSourceHeight = 0;
    double FSourceAspectRatio = 0;
    TRect FTargetBounds;
    int32_t FTargetZOrder = 10;
    TObject* FUserData = nullptr;
};

class IReadOnlyBoundsList : public virtual IvxLockableReadOnlyStringList {
  public:
    virtual TLayoutBounds* GetBounds(int lIdx) const = 0;
    virtual bool TryGetBounds(const String& lDN, TLayoutBounds*& lBounds) const = 0;
};

// The tiles in layout order (index 0 is the main or first tile); each line's object is its entry.
class TDNBoundsList : public TvxLockableStringList, public IReadOnlyBoundsList {
  public:
    TDNBoundsList();

    // Takes nil or a TLayoutBounds; any other object raises EArgumentException.
    int AddObject(const String& S, TObject* AObject) override;
    void AddBounds(const String& lDN, TLayoutBounds* lBounds) { AddObject(lDN, lBounds); }
    void AddOrReplace(const String& lDN);
    void AddOrReplace(const String& lDN, int32_t lSourceWidth, int32_t lSourceHeight);
    void InsertTo(int lIndex, const String& lDN, int32_t lSourceWidth, int32_t lSourceHeight);
    void DeleteByDN(const String& lDN);
    void MoveByDN(const String& lDN, int lInsertPos);
    void ExchangeByDN(const String& lDN1, const String& lDN2);
    void ExchangeForFirstByDn(const String& lDN);

    TLayoutBounds* GetBounds(int lIdx) const override;
    bool TryGetBounds(const String& lDN, TLayoutBounds*& lBounds) const override;
};

class TLayoutOption : public TObject {};

class TFittedLayoutOption : public TLayoutOption {
  public:
    int32_t MaxRows = 0;
};

class TOverwrappedLayoutOption : public TFittedLayoutOption {
  public:
    double OverwrappedRatio = 0;
};

class TLayoutCalculator : public TvxObject {
  public:
    struct TCalculateArgs {
        TDNBoundsList* Entries = nullptr;
        TSize ContainerSize;
        TPoint ContainerOffset;
        // 0: each entry uses its own ratio.
        double AspectRatio = 0;
        int32_t BorderSize = 0;
        TLayoutOption* LayoutOption = nullptr;
    };

    // Writes every entry's TargetBounds and TargetZOrder for the container; an empty list changes nothing.
    void CalculateLayout(const TRect& lContainerBounds, TDNBoundsList* lEntries, double lAspectRatio,
                         int32_t lBorderSize, TLayoutOption* lLayoutOption);

  protected:
    // Construction ends with Initialize (the virtual InitializeCalculator of the most derived class).
    TLayoutCalculator() = default;
    void Initialize() { InitializeCalculator(); }
    virtual void DoCalculate() = 0;
    virtual void InitializeCalculator() {}
    virtual void DoCalculated() {}

    int EntryCount() const { return FArgs.Entries->GetCount(); }
    TLayoutBounds& Entry(int lIdx) const { return *FArgs.Entries->GetBounds(lIdx); }

    TCalculateArgs FArgs;
};

class TFittedLayoutCalculator : public TLayoutCalculator {
  public:
    int32_t GetMaxRows() const { return FMaxRows; }
    void SetMaxRows(int32_t v) { FMaxRows = v; }
    int32_t GetRows() const { return FRows; }
    int32_t GetColumns() const { return FColumns; }

  protected:
    // The largest tile height at which FitLayout succeeds.
    void DoCalculate() override;
    void InitializeCalculator() override { FMaxRows = 50; }
    void DoCalculated() override;
    // Places every entry for tiles of picture height lHeight; answers whether all fit.
    virtual bool FitLayout(int32_t lHeight) = 0;

    // One entry alone fills the container at its ratio from the top-left corner; more are searched.
    void FitSingleEntryOrSearch();
    void UpdateRowsAndColumns();

    bool FUpdateRowsAndColumns = false;

  private:
    int32_t FMaxRows = 0;
    int32_t FRows = 0;
    int32_t FColumns = 0;
};
