// The rectangle in which the docked video tiles are laid out: each tile in a frame-effect wrapper, their
// order and frame sizes in a bounds list, laid out by the chosen calculators; tiles slide to new places,
// the tile under the mouse is framed, and a tile dragged onto another exchanges them, onto a gap moves
// there and out of the rectangle drops out. Floating windows can be dropped back into a gap. Main
// thread; rebuilds and removals asked from other threads are handed to it synchronously.
#pragma once

#include <memory>
#include <vector>

#include "client/views/HX.LayoutCalculator.h"
#include "client/views/HX.LayoutSplitter.h"
#include "client/views/HX.SplitterCalculator.h"
#include "common/vxClassesGenerics.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/rtl/Threads.h"

class TFrameEffectableControlWrapper;
class TvxDragAndDropManager;

using TDropoutEvent = TDelegate<void(TObject* lSender, TControl* lControl, const TRectF& lControlScreenRect,
                                     const TPointF& lCursorScreentPoint)>;
using TOnControlExchangeEvent = TDelegate<void(TObject* lSender, const String& lCurrentDN, const String& lInsertDN)>;
// Asked when a floating window is dropped in: with lCanDropIn the container can take it; the answer
// says whether it does and which control under which DN it inserts.
using TDropProc = std::function<void(bool lCanDropIn, TObject* lUserData, bool& DoDropIn, TControl*& DropedInControl,
                                     String& DropedInDN)>;
// Per wrapper: whether to apply its new rectangle and whether to animate there.
using TUmpireFuncForLocating =
    std::function<void(TFrameEffectableControlWrapper& lWrapper, bool& lApply, bool& lAnimate)>;

class TvxDragableContainer : public TRectangle {
  public:
    // A wrapper's tag while its tile is added but not yet placed: it jumps to its first place.
    static constexpr intptr_t cNewlyAddedTag = 1234;
    // Tiles whose z-order is above this lie under the others (the main tile of picture in picture).
    static constexpr int32_t cBackZOrder = 10;

    explicit TvxDragableContainer(TComponent* AOwner = nullptr);
    ~TvxDragableContainer() override;
    TvxDragableContainer(const TvxDragableContainer&) = delete;
    TvxDragableContainer& operator=(const TvxDragableContainer&) = delete;

    void AddControl(TControl* lControl, const String& lDN);
    void RemoveControl(TControl* lControl);
    void RemoveControl(const String& lDN);
    void MoveControl(const String& lDN, int lInsertPos);
    void ExchangeControl(const String& lDN1, const String& lDN2);
    void ExchangeForFirstControl(const String& lDN);
    void UpdateControlSourceSize(const String& lDN, int32_t lWidth, int32_t lHeight);
    void ChangeLayout(TFittedLayoutCalculator* lLayoutCalculator, TSplitterCalculator* lSplitterCalculator,
                      double lAspectRatio, int32_t lBorderSize, TLayoutOption* lLayoutOption);
    void UpdateLayoutOption(TLayoutOption* lLayoutOption);

    const IReadOnlyBoundsList& GetBounds() const { return *FControlBounds; }
    TFittedLayoutCalculator* GetLayoutCalculator() const { return FLayoutCalculator; }
    int32_t GetLayoutMargin() const { return FLayoutMargin; }
    void SetLayoutMargin(int32_t v) { FLayoutMargin = v; }
    // The wrapper of a DN (null when none).
    TFrameEffectableControlWrapper* GetWrapper(const String& lDN) const;
    TvxDragAndDropManager& GetDragAndDropManager() const { return *FDDManager; }
    TBarSplitter* GetSplitter() const { return FSplitter; }
    const std::vector<TSplitterInfo>& GetSplitters() const { return FSplitters; }

    // -1 outside the container; the insert index of the gap under the point; else the entry count.
    int FindInsertPosForOuter(const TPointF& lScreenPoint);
    // A floating window moves over the container (lDropProc null) or is dropped at lPosition.
    void OuterControlMove(const TPointF& lPosition, const TDropProc& lDropProc, TObject* lDropProcUserData);

    // Appearance.
    int32_t GetSplitterHitAreaSize() const { return FSplitterHitAreaSize; }
    void SetSplitterHitAreaSize(int32_t v);
    TAlphaColor GetSplitterColor() const { return FSplitterColor; }
    void SetSplitterColor(TAlphaColor v);
    float DraggedOpacityOutContainer = 0.5f;
    float DraggedOpacityInContainer = 0.5f;
    float DraggedOpacityOriginalObject = 0.5f;
    float EffectFadeOutDuration = 0.2f;
    float EffectFadeInDuration = 0.2f;
    float EffectMovingDuration = 0.15f;
    int32_t MouseOverEffectBorderSize = 3;
    TAlphaColor MouseOverEffectColor = 0xFF3399FF;
    int32_t DraggedOverEffectBorderSize = 3;
    TAlphaColor DraggedOverEffectColor = 0xFFFF5A39;
    int32_t GetDraggedBorderSize() const { return FDraggedBorderSize; }
    void SetDraggedBorderSize(int32_t v);
    TAlphaColor GetDraggedBorderColor() const { return FDraggedBorderColor; }
    void SetDraggedBorderColor(TAlphaColor v);
    float DraggedBorderOpacityInContainer = 0.5f;
    float DraggedBorderOpacityOutContainer = 0.5f;

    TDropoutEvent OnDropout;
    TNotifyEvent OnDragContainerStart;
    TOnControlExchangeEvent OnControlExchange;
    TNotifyEvent OnChangeControlPosition;

  protected:
    void Resize() override;

  private:
    bool InsertControl(TControl* lControl, const String& lDN, int lIndex);
    void RebuildView(const TUmpireFuncForLocating& lUmpire = nullptr);
    void RebuildViewLocked(const TUmpireFuncForLocating& lUmpire);
    void PlaceWrapper(TFrameEffectableControlWrapper& lWrapper, const TRect& lTarget, bool lAnimate);
    TFrameEffectableControlWrapper* WrapperOf(const TControl* lControl) const;
    TFrameEffectableControlWrapper* WrapperAt(const TPointF& lScreenPoint, const String& lExceptDN) const;
    const TSplitterInfo* GapAt(const TPointF& lLocalPoint) const;
    static int InsertIndexOf(const TSplitterInfo& lGap, const IReadOnlyBoundsList& lList);
    void ShowSplitter(const TSplitterInfo& lGap);
    void EndDragOverFrame(bool lAtOnce);
    void EndMouseOverFrame(bool lAtOnce);
    void SetDragLook(bool lInside);
    void DragMove(TControl* lControl, const TPointF& lScreenPoint, bool lOuter);
    bool ScreenPointInside(const TPointF& lScreenPoint) const;
    void EntriesChanged();

    void DDManagerDragStart(TObject* lSender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint);
    void DDManagerDrag(TObject* lSender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint);
    void DDManagerDragEnd(TObject* lSender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint,
                          bool& lReturnAnimation);
    void DDManagerMouseEnter(TObject* lSender, TControl* lControl);
    void DDManagerMouseLeave(TObject* lSender, TControl* lControl);
    void DDManagerMouseMove(TObject* lSender, TControl* lControl, TShiftState Shift, float X, float Y);
    void MouseOverFrameOn(TFrameEffectableControlWrapper& lWrapper, float lFade);

    // Main thread, under FLock (re-entrant: a rebuild after a removal runs while it is held).
    mutable TCriticalSection FLock;
    TvxDictionary<String, TFrameEffectableControlWrapper*> FControls;
    TFittedLayoutCalculator* FLayoutCalculator = nullptr;
    TLayoutOption* FLayoutOption = nullptr;
    TSplitterCalculator* FSplitterCalculator = nullptr;
    std::unique_ptr<TDNBoundsList> FControlBounds;
    std::vector<TSplitterInfo> FSplitters;
    int32_t FLayoutMargin = 3;
    double FLayoutAspectRatio = 0;
    int32_t FLayoutBorderSize = 0;
    std::unique_ptr<TvxDragAndDropManager> FDDManager;
    TWeak<TFrameEffectableControlWrapper> FDragOveredObj;
    TWeak<TFrameEffectableControlWrapper> FMouseEnteredObj;
    TBarSplitter* FSplitter = nullptr;
    int32_t FSplitterHitAreaSize = 40;
    TAlphaColor FSplitterColor = 0xFFFF5A39;
    int32_t FDraggedBorderSize = 3;
    TAlphaColor FDraggedBorderColor = 0xFF3399FF;
};
