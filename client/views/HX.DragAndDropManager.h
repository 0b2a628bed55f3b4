// Lets the user drag registered controls with the mouse: past a threshold a borderless, see-through
// snapshot follows the mouse, and on release the owner decides what the drop means and whether the
// snapshot slides back to the control. Main thread; registration and appearance setters hand
// themselves to it.
#pragma once

#include <vector>

#include "client/views/HX.Form.ControlImage.h"
#include "platform/fmx/FMX.Controls.h"

using TControlEvent = TDelegate<void(TObject* lSender, TControl* lControl)>;
using TControlMouseMoveEvent =
    TDelegate<void(TObject* lSender, TControl* lControl, TShiftState Shift, float X, float Y)>;
using TControlDragEvent =
    TDelegate<void(TObject* lSender, TControl* lControl, const TRectF& lScreenRect, const TPointF& lScreentPoint)>;
using TControlDragEndEvent = TDelegate<void(TObject* lSender, TControl* lControl, const TRectF& lScreenRect,
                                            const TPointF& lScreentPoint, bool& lReturnAnimation)>;

class TvxDragAndDropManager : public TObject {
  public:
    // How long the snapshot slides back, in seconds.
    static constexpr float cReturnDuration = 0.1f;
    TvxDragAndDropManager();
    // Registered controls keep their handlers: remove them first. A snapshot still shown goes.
    ~TvxDragAndDropManager() override;
    TvxDragAndDropManager(const TvxDragAndDropManager&) = delete;
    TvxDragAndDropManager& operator=(const TvxDragAndDropManager&) = delete;

    void AddControl(TControl* lControl);
    void RemoveControl(TControl* lControl);
    TControl* GetDragedControl() const { return FDraggedControl; }
    TwControlImageForm* GetDraggedForm() const { return FDraggedForm; }
    TwControlImageForm* GetAnimatedDragedForm() const { return FAnimatedDragedForm; }

    float GetOpacityOnDrag() const { return FOpacityOnDrag; }
    void SetOpacityOnDrag(float v);
    int GetFrameSizeOnDrag() const { return FFrameSizeOnDrag; }
    void SetFrameSizeOnDrag(int v);
    TAlphaColor GetFrameColorOnDrag() const { return FFrameColorOnDrag; }
    void SetFrameColorOnDrag(TAlphaColor v);
    bool GetUseOverwrappedFrame() const { return FUseOverwrappedFrame; }
    void SetUseOverwrappedFrame(bool v);
    float GetThresholdOfStartingDrag() const;
    void SetThresholdOfStartingDrag(float v) { FSqrThresholdOfStartingDrag = v * v; }

    TControlEvent OnMouseEnter;
    TControlEvent OnMouseLeave;
    TControlMouseMoveEvent OnMouseMove;
    TControlDragEvent OnDragStart;
    TControlDragEvent OnDrag;
    TControlDragEndEvent OnDragEnd;

  private:
    bool IsRegistered(const TControl* lControl) const;
    void ControlMouseEnter(TObject* Sender);
    void ControlMouseLeave(TObject* Sender);
    void ControlMouseMove(TObject* Sender, TShiftState Shift, float X, float Y);
    void ControlMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void ControlMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void DraggedFormDeactivate(TObject* Sender);
    void StartDrag(TControl& lControl, const TPointF& lScreenPoint);
    void Drop(const TPointF& lScreenPoint);
    void ReturnFinished(TObject* Sender);
    void FreeAnimatedForm();

    std::vector<TControl*> FControls;
    TwControlImageForm* FDraggedForm = nullptr;
    TwControlImageForm* FAnimatedDragedForm = nullptr;
    TControl* FDraggedControl = nullptr;
    TPointF FDraggedOffset;
    TControl* FPressedControl = nullptr;
    TPointF FPressedPos;
    float FSqrThresholdOfStartingDrag = 100;
    float FOpacityOnDrag = 0;
    int FFrameSizeOnDrag = 0;
    TAlphaColor FFrameColorOnDrag = 0;
    bool FUseOverwrappedFrame = false;
};
