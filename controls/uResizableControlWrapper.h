// A control wrapper with eight selection dots: the user moves the wrapped control by its edge (or its
// whole area) and resizes it by the dots, inside a limiting rectangle of the parent. Main thread only.
#pragma once

#include <array>

#include "controls/uControlWrapper.h"

class TResizableControlWrapper : public TControlWrapper {
  public:
    enum TAreaType : uint8_t { gbEdge, gbWhole };
    enum TDotPos : uint8_t { dpNW, dpN, dpNE, dpW, dpE, dpSW, dpS, dpSE, dpNone };

    // A cell of a 3 x 3 grid read row by row (0 NW .. 4 centre .. 8 SE); 9 is none.
    struct TDirectionIndex {
        int FIndex = 9;
        void Clear() { FIndex = 9; }
        bool HasValue() const { return FIndex != 9; }
        bool HasN() const { return FIndex / 3 == 0; }
        bool HasS() const { return FIndex / 3 == 2; }
        bool HasW() const { return FIndex % 3 == 0 && FIndex != 9; }
        bool HasE() const { return FIndex % 3 == 2; }
        void FlipNS();
        void FlipWE();
        void FlipNSWE();
        void FromDotPos(TDotPos lDotPos);
        TDotPos ToDotPos() const;
    };
    using TRectEvent = TDelegate<void(TObject* Sender, const TRectF& ARect)>;

    explicit TResizableControlWrapper(TComponent* AOwner = nullptr);
    ~TResizableControlWrapper() override;

    bool GetSelectionDotVisible() const { return FSelectionDotVisible; }
    void SetSelectionDotVisible(bool v);
    int GetSelectionDotWidth() const { return FSelectionDotWidth; }
    void SetSelectionDotWidth(int v);
    TAlphaColor GetSelectionDotColor() const { return FSelectionDotColor; }
    void SetSelectionDotColor(TAlphaColor v);
    // The wrapper's bounds less half a dot on every side.
    TRectF GetContentBounds() const;
    void SetContentBounds(const TRectF& v);
    bool GetTakebackBoundsInUnassign() const { return FTakebackBoundsInUnassign; }
    void SetTakebackBoundsInUnassign(bool v) { FTakebackBoundsInUnassign = v; }
    TAreaType GetGrabableArea() const { return FGrabableArea; }
    void SetGrabableArea(TAreaType v) { FGrabableArea = v; }
    // In the parent's coordinates; empty for no limit.
    const TRectF& GetLimitScreenBounds() const { return FLimitScreenBounds; }
    void SetLimitScreenBounds(const TRectF& v) { FLimitScreenBounds = v; }
    bool GetEnableResize() const { return FEnableResize; }
    void SetEnableResize(bool v);
    const std::array<TRectF, 8>& GetDotBounds() const { return FDotBounds; }
    TDirectionIndex GetResizeDirection() const { return FResizeDirectionIndex; }
    bool GetIsMoving() const { return FIsMoving; }

    TRectEvent OnNeedRepaintingContainer;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  protected:
    void Resize() override;
    void SaveControlState(TControl& lControl) override;
    void RestoreControlState(TControl& lControl) override;
    void EmbedControl(TControl& lControl) override;
    void ReleaseControl(TControl& lControl) override;
    void PaintLayer(TCanvas& ACanvas, const TRectF& ARect) override;

  private:
    void CalcDots();
    // Grows the wrapped control's margins and the wrapper's bounds by lDelta on every side.
    void GrowBy(float lDelta);
    bool InGrabableArea(float X, float Y) const;
    TRectF Moved(float X, float Y) const;
    TRectF Resized(float X, float Y);
    void Track(float X, float Y);
    void NeedRepaint();

    bool FSelectionDotVisible = false;
    int FSelectionDotWidth = 0;
    bool FTakebackBoundsInUnassign = false;
    TAlphaColor FSelectionDotColor = 0;
    std::array<TRectF, 8> FDotBounds{};
    TDirectionIndex FResizeDirectionIndex;
    bool FIsMoving = false;
    TPointF FKeepPos;
    TAreaType FGrabableArea = gbEdge;
    TRectF FLimitScreenBounds;
    bool FEnableResize = false;
    TRectF FOriginalControlMargin;
    TRectF FOriginalControlBounds;
};
