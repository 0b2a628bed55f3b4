// A control that, opened, moves itself (and a detail control) into a borderless see-through window
// placed beside a target control, a rectangle or the mouse, keeps that window on its target while the
// target moves, and goes back when closed. Its look is its style: a frame shape "popupcontainer" and a
// shadow "popupshadoweffect". Main thread only.
//
// The control library has a styled pop-up of the same name for its own forms; this one lives in the
// namespace of its unit, as the two did in the class library.
#pragma once

#include <memory>

#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Popup.h"

namespace FmxVxPopup {

enum TPopupEdgePosition : uint8_t {
    paLeftTop,
    paLeftCenter,
    paLeftBottom,
    paTopLeft,
    paTopCenter,
    paTopRight,
    paRightTop,
    paRightCenter,
    paRightBottom,
    paBottomLeft,
    paBottomCenter,
    paBottomRight
};

// A rectangle painted as a frame: its outline with a second figure inside, shrunk by the padding, so
// that the content area stays clear.
class TvxPopupShape : public TRectangle {
  public:
    explicit TvxPopupShape(TComponent* AOwner = nullptr);
    TPathData GetPath() const;

  protected:
    void Paint() override;
};

class TvxPopup : public TStyledControl, private IFreeNotification {
  public:
    explicit TvxPopup(TComponent* AOwner = nullptr);
    ~TvxPopup() override;

    void Popup();
    void ShowPopup(TControl* AControl, TPlacement APlacement);
    void ClosePopup();
    void HidePopup() { ClosePopup(); }
    bool GetIsOpen() const { return FPopupForm != nullptr; }
    // True opens; false closes at once, StaysOpen or not.
    void SetIsOpen(bool v);
    // Places the open window by the placement.
    void ApplyPlacement();
    TCustomForm* GetPopupForm() const { return FPopupForm; }

    bool GetTransparent() const { return FTransparent; }
    void SetTransparent(bool v);
    bool GetShadow() const { return FShadow; }
    void SetShadow(bool v);
    const TRectF& GetEffectMargins() const { return FEffectMargins; }
    void SetEffectMargins(const TRectF& v) { FEffectMargins = v; }
    const TRectF& GetControlMargins() const { return FControlMargins; }
    bool GetAutoPosition() const { return FAutoPosition; }
    void SetAutoPosition(bool v) { FAutoPosition = v; }
    TControl* GetDetailControl() const { return FDetailControl; }
    void SetDetailControl(TControl* v);
    TPlacement GetPlacement() const { return FPlacement; }
    void SetPlacement(TPlacement v) { FPlacement = v; }
    TControl* GetPlacementTarget() const { return FPlacementTarget; }
    void SetPlacementTarget(TControl* v);
    const TRectF& GetPlacementRectangle() const { return FPlacementRectangle; }
    void SetPlacementRectangle(const TRectF& v) { FPlacementRectangle = v; }
    float GetHorizontalOffset() const { return FHorizontalOffset; }
    void SetHorizontalOffset(float v) { FHorizontalOffset = v; }
    float GetVerticalOffset() const { return FVerticalOffset; }
    void SetVerticalOffset(float v) { FVerticalOffset = v; }
    bool GetStaysOpen() const { return FStaysOpen; }
    void SetStaysOpen(bool v) { FStaysOpen = v; }
    bool GetShowActivated() const { return FShowActivated; }
    void SetShowActivated(bool v) { FShowActivated = v; }
    TPopupEdgePosition GetEdgePosition() const { return FEdgePosition; }
    void SetEdgePosition(TPopupEdgePosition v) { FEdgePosition = v; }
    bool GetDragWithParent() const { return FDragWithParent; }
    void SetDragWithParent(bool v) { FDragWithParent = v; }
    TControl* GetParentControl() const { return FParentControl; }
    void SetParentControl(TControl* v) { FParentControl = v; }

    TNotifyEvent OnClosePopup;

    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  protected:
    void ApplyStyle() override;
    void Resize() override;

  private:
    void FreeNotification(TObject* AObject) override;
    bool Watched(const TFmxObject* AObject) const;
    template <class T> void Watch(T*& AField, T* AValue);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void FormKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void DoClosePopup();
    TSize FormSize() const;

    bool FCreating = false;
    std::unique_ptr<TTimer> FDragTimer;
    bool FDestroying = false;
    TFmxObject* FSaveParent = nullptr;
    TFmxObject* FSaveParentDetail = nullptr;
    TCustomForm* FPopupForm = nullptr;
    TControl* FDetailControl = nullptr;
    TControl* FPlacementTarget = nullptr;
    TPlacement FPlacement = TPlacement::Bottom;
    TRectF FPlacementRectangle;
    float FVerticalOffset = 0;
    float FHorizontalOffset = 0;
    bool FStaysOpen = false;
    TRectF FControlMargins;
    bool FAutoPosition = false;
    TPopupEdgePosition FEdgePosition = paTopCenter;
    bool FDragWithParent = true;
    TRectF FEffectMargins{10, 10, 10, 10};
    bool FShowActivated = false;
    bool FTransparent = false;
    bool FShadow = true;
    TControl* FParentControl = nullptr;
    // Where the control sat before it opened: its layout comes back with it, and without a target the
    // placement counts from its screen origin there.
    TAlignLayout FSaveAlign = TAlignLayout::None;
    TRectF FSaveBounds;
    TAlignLayout FSaveDetailAlign = TAlignLayout::None;
    TPointF FSaveScreenOrigin;
};

} // namespace FmxVxPopup
