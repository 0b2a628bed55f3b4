// The control tree: TControl with float geometry, Align with margins and padding, opacity, rotation,
// clipping, hit testing, focus and the input the form routes to it; TStyledControl as the base of the
// styled controls. Layout and input need no display. Everything here lives on the main thread.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Types.h"

class TControl;
class TEffect;

class TStyledControl;
// The style object for a lookup name from the application's style (FMX.Styles.cpp), or null.
TControl* FindStyleObject(TStyledControl& AControl, const String& ALookup);
// Brings a freshly applied style's trigger animations to the control's current states at once
// (FMX.Ani.cpp).
void SyncStyleTriggers(TStyledControl& AControl, TFmxObject& AStyle);
// Whether an animation of the style (or of its parts) starts on that state ("IsFocused").
bool StyleReactsTo(const TFmxObject& AStyle, const String& AState);

using TMouseEvent = TDelegate<void(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y)>;
using TMouseMoveEvent = TDelegate<void(TObject* Sender, TShiftState Shift, float X, float Y)>;
using TMouseWheelEvent = TDelegate<void(TObject* Sender, TShiftState Shift, int WheelDelta, bool& Handled)>;
using TKeyEvent = TDelegate<void(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift)>;
using TOnPaintEvent = TDelegate<void(TObject* Sender, TCanvas* Canvas, const TRectF& ARect)>;
// What a drag from outside the program carries: the local files dragged (from a file manager, say).
struct TDragObject {
    TObject* Source = nullptr;
    std::vector<String> Files;
};
enum class TDragOperation : uint8_t { None, Move, Copy, Link };
// Point is in the control's local coordinates; Operation starts as None and says what a drop would do.
using TDragOverEvent =
    TDelegate<void(TObject* Sender, const TDragObject& Data, const TPointF& Point, TDragOperation& Operation)>;
using TDragDropEvent = TDelegate<void(TObject* Sender, const TDragObject& Data, const TPointF& Point)>;

// What a control needs of the form at the root of its tree. Absolute coordinates are the form's client
// coordinates in device-independent pixels.
class IScene {
  public:
    virtual TFmxObject* GetSceneObject() = 0;
    // An absolute rectangle to paint again.
    virtual void AddUpdateRect(const TRectF& R) = 0;
    virtual float GetSceneScale() const = 0;
    virtual TPointF LocalToScreen(const TPointF& P) const = 0;
    virtual TPointF ScreenToLocal(const TPointF& P) const = 0;
    virtual TControl* GetFocused() const = 0;
    virtual void SetFocused(TControl* AControl) = 0;
    virtual TControl* GetCaptured() const = 0;
    virtual void SetCaptured(TControl* AControl) = 0;
    // The control (and its subtree) leaves the scene: the scene forgets it as focused, captured or hovered.
    virtual void ControlLeaving(TControl* AControl) = 0;
    // The tree's geometry changed: the control under a still mouse may be another one now.
    virtual void ChildrenChanged() {}
    // A control at the top of the tree changed how it is laid out.
    virtual void RealignScene() = 0;

  protected:
    ~IScene() = default;
};

// A point with a change event (Position, RotationCenter, Scale).
class TPosition {
  public:
    TPosition() = default;
    TPosition(float X, float Y) : FX(X), FY(Y) {}
    float GetX() const { return FX; }
    float GetY() const { return FY; }
    void SetX(float v) { SetPoint({v, FY}); }
    void SetY(float v) { SetPoint({FX, v}); }
    TPointF GetPoint() const { return {FX, FY}; }
    void SetPoint(const TPointF& P);
    // Without the change event.
    void Assign(const TPointF& P) {
        FX = P.X;
        FY = P.Y;
    }
    std::function<void()> OnChange;

  private:
    float FX = 0;
    float FY = 0;
};

// Four float sides with a change event (Margins, Padding).
class TBounds {
  public:
    TBounds() = default;
    TBounds(float L, float T, float R, float B) : FRect(L, T, R, B) {}
    float GetLeft() const { return FRect.Left; }
    float GetTop() const { return FRect.Top; }
    float GetRight() const { return FRect.Right; }
    float GetBottom() const { return FRect.Bottom; }
    void SetLeft(float v) { SetRect({v, FRect.Top, FRect.Right, FRect.Bottom}); }
    void SetTop(float v) { SetRect({FRect.Left, v, FRect.Right, FRect.Bottom}); }
    void SetRight(float v) { SetRect({FRect.Left, FRect.Top, v, FRect.Bottom}); }
    void SetBottom(float v) { SetRect({FRect.Left, FRect.Top, FRect.Right, v}); }
    const TRectF& GetRect() const { return FRect; }
    void SetRect(const TRectF& R);
    bool IsEmpty() const { return FRect == TRectF{}; }
    // The rectangle reduced by these sides.
    TRectF PaddingRect(const TRectF& R) const {
        return {R.Left + FRect.Left, R.Top + FRect.Top, R.Right - FRect.Right, R.Bottom - FRect.Bottom};
    }
    std::function<void()> OnChange;

  private:
    TRectF FRect;
};

// Lays children out by their Align, Margins and Visible inside a parent of the given size and padding;
// ALastWidth/ALastHeight are the parent's size at its previous layout (for Scale).
void AlignObjects(const std::vector<TFmxObject*>& AChildren, float AWidth, float AHeight, const TRectF& APadding,
                  float ALastWidth, float ALastHeight);

class TControl : public TFmxObject {
  public:
    explicit TControl(TComponent* AOwner = nullptr);
    ~TControl() override;

    // ---- geometry, in the parent's coordinates
    TPosition& GetPosition() { return FPosition; }
    const TPosition& GetPosition() const { return FPosition; }
    void SetPosition(const TPointF& P) { FPosition.SetPoint(P); }
    float GetWidth() const { return FWidth; }
    float GetHeight() const { return FHeight; }
    void SetWidth(float v) { SetSize(v, FHeight); }
    void SetHeight(float v) { SetSize(FWidth, v); }
    void SetSize(float AWidth, float AHeight);
    virtual void SetBounds(float X, float Y, float AWidth, float AHeight);
    TRectF GetBoundsRect() const {
        return {FPosition.GetX(), FPosition.GetY(), FPosition.GetX() + FWidth, FPosition.GetY() + FHeight};
    }
    void SetBoundsRect(const TRectF& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
    TRectF GetLocalRect() const { return {0, 0, FWidth, FHeight}; }
    // Bounding box of the control in absolute coordinates.
    TRectF GetAbsoluteRect() const;
    TBounds& GetMargins() { return FMargins; }
    TBounds& GetPadding() { return FPadding; }
    TAlignLayout GetAlign() const { return FAlign; }
    void SetAlign(TAlignLayout v);
    float GetRotationAngle() const { return FRotationAngle; } // degrees, clockwise
    void SetRotationAngle(float v);
    TPosition& GetRotationCenter() { return FRotationCenter; } // relative to the size, (0.5, 0.5) = centre
    TPosition& GetScale() { return FScale; }

    // ---- coordinates
    TMatrix GetLocalMatrix() const;
    TMatrix GetAbsoluteMatrix() const;
    TPointF LocalToAbsolute(const TPointF& P) const;
    TPointF AbsoluteToLocal(const TPointF& P) const;
    TPointF LocalToScreen(const TPointF& P) const;
    TPointF ScreenToLocal(const TPointF& P) const;
    bool PointInObjectLocal(float X, float Y) const;
    // The point in absolute coordinates.
    bool PointInObject(float X, float Y) const;

    // ---- state
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v);
    // Visible with every parent control.
    bool ParentedVisible() const;
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    // Enabled with every parent control.
    bool GetAbsoluteEnabled() const;
    float GetOpacity() const { return FOpacity; }
    void SetOpacity(float v);
    // Opacity with every parent control, times cDisabledOpacity when it or a parent is disabled.
    float GetAbsoluteOpacity() const;
    static constexpr float cDisabledOpacity = 0.45f;
    bool GetHitTest() const { return FHitTest; }
    void SetHitTest(bool v) { FHitTest = v; }
    bool GetClipChildren() const { return FClipChildren; }
    void SetClipChildren(bool v);
    // The control's own painting covers every pixel of its rectangle with opaque colour (at full opacity):
    // what its parents and the form would paint under it is left out.
    bool GetPaintsOpaque() const { return FPaintsOpaque; }
    void SetPaintsOpaque(bool v) { FPaintsOpaque = v; }
    bool GetAutoCapture() const { return FAutoCapture; }
    void SetAutoCapture(bool v) { FAutoCapture = v; }
    bool GetCanFocus() const { return FCanFocus; }
    void SetCanFocus(bool v) { FCanFocus = v; }
    bool GetTabStop() const { return FTabStop; }
    void SetTabStop(bool v) { FTabStop = v; }
    int GetTabOrder() const { return FTabOrder; }
    void SetTabOrder(int v) { FTabOrder = v; }
    TCursor GetCursor() const { return FCursor; }
    void SetCursor(TCursor v) { FCursor = v; }
    bool GetIsMouseOver() const { return FIsMouseOver; }
    bool GetIsFocused() const;
    bool GetPressed() const { return FPressed; }
    // IsMouseOver, IsPressed, IsFocused and IsVisible for the triggers of styles and animations.
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;

    // ---- the tree
    TControl* AsControl() override { return this; }
    TControl* GetParentControl() const { return FParentControl; }
    int GetControlsCount() const;
    TControl* GetControl(int Index) const;
    IScene* GetScene() const { return FScene; }
    // The visible, enabled control with HitTest under a screen point, searched from the top of the
    // z-order; a clipping control hides its children outside its bounds.
    TControl* ObjectAtPoint(const TPointF& AScreenPoint);
    // The same for a point in absolute coordinates.
    TControl* FindTarget(const TPointF& AAbsolutePoint);

    // ---- layout
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return FUpdating > 0; }
    // Lays the children out again now (later, inside BeginUpdate/EndUpdate).
    void Realign();

    // ---- painting
    void Repaint();
    void InvalidateRect(const TRectF& ALocalRect);
    // Paints the control and its subtree (the pre-paint pass first) with the canvas's current matrix as
    // the control's parent space; used by the form and by snapshots.
    void PaintTo(TCanvas& ACanvas, const TRectF& AUpdateRect);
    // The canvas while the control paints (null otherwise).
    TCanvas* GetCanvas() const { return FCanvas; }

    // ---- focus
    void SetFocus();
    void ResetFocus();

    // ---- input, in local coordinates; the form calls these by the class library's routing rules
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y);
    virtual void MouseMove(TShiftState Shift, float X, float Y);
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y);
    virtual void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled);
    virtual void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift);
    virtual void KeyUp(Word& Key, Char& KeyChar, TShiftState Shift);
    // A release over the control that was pressed; runs Click unless the press was a double click.
    virtual void MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y);
    virtual void Click();
    virtual void DblClick();
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    virtual void DoEnter();
    virtual void DoExit();
    // A context-menu request at a screen point; answers whether it was handled.
    virtual bool ShowContextMenu(const TPointF& AScreenPosition) { return false; }

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TMouseEvent OnMouseUp;
    TMouseWheelEvent OnMouseWheel;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnResize;
    TOnPaintEvent OnPainting;
    TOnPaintEvent OnPaint;
    // A drag from outside over the control and its drop; the form offers them to the control under the
    // point, or to its nearest parent that has a drag handler.
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;

  protected:
    void ParentChanged() override;
    void ChangeChildren() override;
    void ChangeOrder() override;
    virtual void SetNewScene(IScene* AScene);
    // Lays the children out; the default is the Align rules.
    virtual void DoRealign();
    virtual void Resize();
    virtual void VisibleChanged() {}
    virtual void EnabledChanged() {}
    // Painting order per control: PrepareForPaint (a pass over the tree before anything paints), then
    // Painting, Paint and OnPaint, the children, AfterPaint.
    virtual void PrepareForPaint() {}
    virtual void Painting();
    virtual void Paint() {}
    virtual void AfterPaint() {}
    virtual void PaintChildren();
    // Whether the control shows keyboard focus itself; those that do not get the layer's focus ring.
    virtual bool ShowsOwnFocus() const { return false; }
    // Whether a child takes part in painting, pre-painting and hit testing; lists answer false for rows
    // scrolled out of view, so long lists cost only what shows.
    virtual bool ChildInView(const TControl& AChild) const { return true; }
    bool FPressed = false;
    bool FDoubleClick = false;

  private:
    friend class TCommonCustomForm;
    void GeometryChanged(bool lMoved, bool lResized);
    void ChildLayoutChanged();
    void PrepareTree();
    void PaintInternal(TCanvas& ACanvas, const TRectF& AUpdateRect, const TMatrix& AParentMatrix, float AParentOpacity);
    TEffect* ActiveEffect() const;
    // The device rectangles of the subtree's controls that paint opaquely (not turned, at full opacity, under
    // no effect), cut to the parents that clip them.
    void CollectOpaqueCovers(const TMatrix& AParentMatrix, float AParentOpacity, const TRectF& AClip,
                             std::vector<std::pair<const TControl*, TRectF>>& ACovers) const;
    // Leaves out of the clip what opaque descendants will cover; the state to restore, or null.
    TCanvasSaveState* CutOpaqueDescendants(TCanvas& ACanvas, const TRectF& AAbsolute) const;
    void PaintWithEffect(TCanvas& ACanvas, TEffect& AEffect, const TMatrix& AMatrix, float AOpacity);
    void PaintFocusRing(TCanvas& ACanvas);
    TControl* FindTargetIn(const TPointF& AAbsolutePoint, const TMatrix& AParentMatrix);
    void NotifyParentLayout();
    void RealignParent();
    void InvalidatePainted();

    TPosition FPosition;
    float FWidth = 0;
    float FHeight = 0;
    TBounds FMargins;
    TBounds FPadding;
    TAlignLayout FAlign = TAlignLayout::None;
    float FRotationAngle = 0;
    TPosition FRotationCenter{0.5f, 0.5f};
    TPosition FScale{1, 1};
    bool FVisible = true;
    bool FEnabled = true;
    float FOpacity = 1;
    bool FHitTest = true;
    bool FClipChildren = false;
    bool FPaintsOpaque = false;
    bool FAutoCapture = false;
    bool FCanFocus = false;
    bool FTabStop = true;
    int FTabOrder = -1;
    TCursor FCursor = crDefault;
    bool FIsMouseOver = false;
    int FUpdating = 0;
    bool FNeedAlign = false;
    bool FAligning = false;
    // The size at the last layout, for children aligned Scale.
    float FLastAlignWidth = 0;
    float FLastAlignHeight = 0;
    // Where the subtree was painted last, in absolute coordinates: cleared when it moves away.
    TRectF FPaintedRect;
    TControl* FParentControl = nullptr;
    IScene* FScene = nullptr;
    TCanvas* FCanvas = nullptr;
    // Set while the subtree is drawn into an effect's picture.
    bool FInEffect = false;
    friend class TEffect;
};

// While it lives, controls painting on this thread leave out what the given opaque controls cover (a form
// sets it for the painting of its tree).
class TOpaqueCoversScope {
  public:
    explicit TOpaqueCoversScope(const std::vector<std::pair<const TControl*, TRectF>>& ACovers);
    ~TOpaqueCoversScope();
    TOpaqueCoversScope(const TOpaqueCoversScope&) = delete;
    TOpaqueCoversScope& operator=(const TOpaqueCoversScope&) = delete;

  private:
    const std::vector<std::pair<const TControl*, TRectF>>* FPrevious;
};

// A paint effect: a child object (not a control) that changes how its parent control's subtree is drawn.
// The subtree is first drawn into a picture; the effect then draws that picture onto the canvas.
class TEffect : public TFmxObject {
  public:
    using TFmxObject::TFmxObject;
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool v);
    // The local rectangle the effect paints for a control of the given local rectangle.
    virtual TRectF GetEffectRect(const TRectF& ALocalRect) const { return ALocalRect; }
    // APicture holds the subtree over APictureRect (local coordinates) at the canvas's scale.
    virtual void ApplyEffect(TCanvas& ACanvas, const TBitmap& APicture, const TRectF& APictureRect,
                             const TRectF& ALocalRect, float AOpacity) = 0;

  protected:
    void EffectChanged();

  private:
    bool FEnabled = true;
};

// The base of the controls whose look comes from a named style. The style machinery fills the hooks;
// here a control only knows its lookup name and when its style must be applied again.
class TStyledControl : public TControl {
  public:
    explicit TStyledControl(TComponent* AOwner = nullptr);
    ~TStyledControl() override;

    const String& GetStyleLookup() const { return FStyleLookup; }
    void SetStyleLookup(const String& v);
    // The name used when StyleLookup is empty: the class name without its leading T, plus "style".
    virtual String GetDefaultStyleLookupName() const;
    // Asks for the style to be applied again before the next paint.
    void NeedStyleLookup();
    // Applies the style now when it is needed.
    void ApplyStyleLookup();
    // A named part of the applied style.
    TFmxObject* FindStyleResource(const String& AStyleLookup) const;
    TControl* GetResourceLink() const { return FResourceLink; }

    // Makes the style object for a lookup name (a fresh subtree the control takes over), or null.
    using TStyleProvider = std::function<TControl*(TStyledControl& AControl, const String& ALookup)>;
    static void SetStyleProvider(TStyleProvider AProvider);

    TNotifyEvent OnApplyStyleLookup;
    void StartTriggerAnimation(TFmxObject* AInstance, const String& AProperty) override;

  protected:
    // Its style shows focus when an animation of it starts on IsFocused.
    bool ShowsOwnFocus() const override;
    virtual void ApplyStyle() {}
    virtual void FreeStyle() {}
    void Painting() override;
    void DoRealign() override;

  private:
    String FStyleLookup;
    TControl* FResourceLink = nullptr;
    bool FNeedStyle = true;
};
