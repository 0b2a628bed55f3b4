// The basic styled controls: text controls, buttons, check and radio boxes, bars, scroll boxes,
// splitter, expander and the frames (panel, callout panel, group box, status bar, tool bar, size grip).
#pragma once

#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.Objects.h"

enum class TOrientation : uint8_t { Horizontal, Vertical };

// A styled control with a text shown in its style's "text" object. Font and colour come from the style
// unless set on the control.
class TTextControl : public TStyledControl {
  public:
    explicit TTextControl(TComponent* AOwner = nullptr);
    const String& GetText() const { return FText; }
    virtual void SetText(const String& v);
    const TFont& GetFont() const { return FFont; }
    void SetFont(const TFont& v);
    TAlphaColor GetFontColor() const { return FFontColor; }
    void SetFontColor(TAlphaColor v);
    TTextAlign GetTextAlign() const { return FTextAlign; }
    void SetTextAlign(TTextAlign v);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool v);
    // The style's text object (null before the style is applied).
    TText* GetTextObject() const { return FTextObject; }

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void UpdateTextObject();

  private:
    String FText;
    TFont FFont;
    TAlphaColor FFontColor = TAlphaColors::Black;
    TTextAlign FTextAlign = TTextAlign::Leading;
    bool FWordWrap = false;
    bool FFontSet = false;
    bool FFontColorSet = false;
    bool FTextAlignSet = false;
    bool FWordWrapSet = false;
    TText* FTextObject = nullptr;
};

class TLabel : public TTextControl {
  public:
    explicit TLabel(TComponent* AOwner = nullptr);
    bool GetAutoSize() const { return FAutoSize; }
    void SetAutoSize(bool v);
    void SetText(const String& v) override;

  protected:
    void ApplyStyle() override;

  private:
    void FitToText();
    bool FAutoSize = false;
};

class TPanel : public TStyledControl {
  public:
    using TStyledControl::TStyledControl;
};

// A panel whose style background is a callout rectangle ("background"); the callout settings pass on.
class TCalloutPanel : public TPanel {
  public:
    explicit TCalloutPanel(TComponent* AOwner = nullptr);
    TCalloutPosition GetCalloutPosition() const { return FPosition; }
    void SetCalloutPosition(TCalloutPosition v);
    void SetCalloutWidth(float v);
    void SetCalloutLength(float v);
    void SetCalloutOffset(float v);
    float GetCalloutWidth() const { return FWidth; }
    float GetCalloutLength() const { return FLength; }
    float GetCalloutOffset() const { return FOffset; }

  protected:
    void ApplyStyle() override;

  private:
    void Update();
    TCalloutPosition FPosition = TCalloutPosition::Top;
    float FWidth = 23;
    float FLength = 11;
    float FOffset = 0;
};

class TCustomButton : public TTextControl {
  public:
    explicit TCustomButton(TComponent* AOwner = nullptr);
    // A button that stays pressed toggles IsPressed on each click.
    bool StaysPressed = false;
    bool GetIsPressed() const { return FIsPressed; }
    virtual void SetIsPressed(bool v);
    int ModalResult = 0;
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;
    void Click() override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  private:
    bool FIsPressed = false;
};

class TButton : public TCustomButton {
  public:
    using TCustomButton::TCustomButton;
};

// A flat button without focus; buttons of one GroupName under one form are pressed one at a time.
class TSpeedButton : public TCustomButton {
  public:
    explicit TSpeedButton(TComponent* AOwner = nullptr);
    String GroupName;
    void SetIsPressed(bool v) override;
    // In a group a click presses the button; it stays pressed until another of the group is.
    void Click() override;
};

class TCheckBox : public TTextControl {
  public:
    explicit TCheckBox(TComponent* AOwner = nullptr);
    bool GetIsChecked() const { return FIsChecked; }
    virtual void SetIsChecked(bool v);
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;
    void Click() override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;
    TNotifyEvent OnChange;

  protected:
    void ApplyStyle() override;
    // Shows the style's "checkmark" for the state.
    void UpdateCheckMark();

  private:
    bool FIsChecked = false;
};

// Checking one radio button unchecks the others of its GroupName under the same form (or top parent).
class TRadioButton : public TCheckBox {
  public:
    using TCheckBox::TCheckBox;
    String GroupName;
    void SetIsChecked(bool v) override;
    // A click checks; it never unchecks.
    void Click() override;
};

// Value between Min and Max; the style's "indicator" shows it.
class TProgressBar : public TStyledControl {
  public:
    explicit TProgressBar(TComponent* AOwner = nullptr);
    float GetMin() const { return FMin; }
    float GetMax() const { return FMax; }
    float GetValue() const { return FValue; }
    void SetMin(float v);
    void SetMax(float v);
    void SetValue(float v);
    TOrientation Orientation = TOrientation::Horizontal;

  protected:
    void DoRealign() override;
    void ApplyStyle() override { Realign(); }

  private:
    float FMin = 0, FMax = 100, FValue = 0;
};

// A spinning indicator: its style's "indicator" turns while the control is enabled (it starts disabled).
class TAniIndicator : public TStyledControl {
  public:
    explicit TAniIndicator(TComponent* AOwner = nullptr);

  protected:
    void ApplyStyle() override;
    void FreeStyle() override;
    void EnabledChanged() override;

  private:
    void UpdateSpin();
    TFloatAnimation* FSpin = nullptr;
};

// A value picked with a thumb ("thumb" in the style) along a track; arrows and Home/End move it.
class TTrackBar : public TStyledControl {
  public:
    explicit TTrackBar(TComponent* AOwner = nullptr);
    float GetMin() const { return FMin; }
    float GetMax() const { return FMax; }
    float GetValue() const { return FValue; }
    void SetMin(float v);
    void SetMax(float v);
    void SetValue(float v);
    // Values snap to multiples of Frequency from Min (0: no snapping); also the key step.
    float Frequency = 0;
    TOrientation Orientation = TOrientation::Horizontal;
    // OnChange fires while dragging too when Tracking, else once at the release.
    bool Tracking = true;
    bool GetIsTracking() const { return FDragging; }
    TNotifyEvent OnChange;
    TNotifyEvent OnTracking;
    // The value at a local point (the thumb's centre there).
    float ValueFromPoint(float X, float Y) const;
    // The thumb's rectangle in local coordinates.
    TRectF GetThumbRect() const;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) override;

  protected:
    void DoRealign() override;
    void ApplyStyle() override { Realign(); }

  private:
    float ThumbSize() const;
    float Snap(float v) const;
    void ChangeValue(float v, bool AUserDrag);
    float FMin = 0, FMax = 10, FValue = 0;
    bool FDragging = false;
    bool FChangedWhileDragging = false;
    float FGrabOffset = 0;
};

// A scroll bar: Value from Min to Max − ViewportSize; the thumb's length shows the viewport's share.
class TScrollBar : public TStyledControl {
  public:
    explicit TScrollBar(TComponent* AOwner = nullptr);
    float GetMin() const { return FMin; }
    float GetMax() const { return FMax; }
    float GetValue() const { return FValue; }
    float GetViewportSize() const { return FViewportSize; }
    void SetMin(float v);
    void SetMax(float v);
    void SetValue(float v);
    void SetViewportSize(float v);
    float SmallChange = 1;
    TOrientation GetOrientation() const { return FOrientation; }
    void SetOrientation(TOrientation v);
    TNotifyEvent OnChange;
    TRectF GetThumbRect() const;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;

  protected:
    void DoRealign() override;
    void ApplyStyle() override { Realign(); }

  private:
    float TrackLength() const;
    float ThumbLength() const;
    float FMin = 0, FMax = 100, FValue = 0, FViewportSize = 0;
    TOrientation FOrientation = TOrientation::Horizontal;
    bool FDragging = false;
    float FGrabOffset = 0;
};

class TSmallScrollBar : public TScrollBar {
  public:
    using TScrollBar::TScrollBar;
};

// The content of a scroll box: its children are the scroll box's own.
class TScrollContent : public TControl {
  public:
    using TControl::TControl;

  protected:
    void DoRealign() override;
    void DoRemoveObject(TFmxObject* AObject) override;
    void ChangeChildren() override;
    bool ChildInView(const TControl& AChild) const override;
};

// Children added to a scroll box go into its content, which moves under a viewport; scroll bars show
// when the content bounds exceed the viewport; the wheel scrolls.
class TScrollBox : public TStyledControl {
  public:
    explicit TScrollBox(TComponent* AOwner = nullptr);
    ~TScrollBox() override;
    TScrollContent* GetContent() const { return FContent; }
    // The content's top left point shown at the viewport's top left.
    TPointF GetViewportPosition() const { return FViewport; }
    void SetViewportPosition(const TPointF& P);
    void ScrollBy(float dx, float dy);
    // The union of the children's bounds with their margins, in content coordinates.
    TRectF GetContentBounds() const { return FContentBounds; }
    // The visible part of the box, less the scroll bars.
    TSizeF GetViewportSize() const;
    bool ShowScrollBars = true;
    TScrollBar* GetVScrollBar() const { return FVScroll; }
    TScrollBar* GetHScrollBar() const { return FHScroll; }
    TNotifyEvent OnViewportPositionChange;
    void MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) override;
    // Recomputes the content bounds and the scroll bars.
    void UpdateContent();

  protected:
    void DoInsertObject(int Index, TFmxObject* AObject) override;
    void DoRealign() override;
    // The vertical box keeps the content as wide as the viewport.
    virtual bool FitsWidth() const { return false; }
    // The content is about to lose a child; then its children changed.
    virtual void ContentBeforeRemoveObject(TFmxObject* AObject) {}
    virtual void ContentChanged() {}
    virtual bool ContentChildInView(const TControl& AChild) const { return true; }
    // The viewport moved.
    virtual void ViewportChanged() {}

  private:
    friend class TScrollContent;
    void ApplyViewport();
    float MaxX() const;
    float MaxY() const;
    TScrollContent* FContent = nullptr;
    TScrollBar* FVScroll = nullptr;
    TScrollBar* FHScroll = nullptr;
    TPointF FViewport;
    TRectF FContentBounds;
    bool FUpdating = false;
};

class TVertScrollBox : public TScrollBox {
  public:
    using TScrollBox::TScrollBox;

  protected:
    bool FitsWidth() const override { return true; }
};

// Dragged, it resizes the control beside it on its aligned side (the last one before it in child order
// with the same alignment), keeping MinSize for that control.
class TSplitter : public TStyledControl {
  public:
    explicit TSplitter(TComponent* AOwner = nullptr);
    float MinSize = 20;
    TControl* GetControlToResize() const;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  protected:
    // Set by MouseDown for the drag: the largest size the resized control may take.
    float FMaxSize = 0;
    // Resizes for the pointer at a local point of the drag.
    void CalcSplitSize(float X, float Y);

  private:
    bool Vertical() const;
    TControl* FTarget = nullptr;
    float FDownAt = 0;
    float FStartSize = 0;
};

// A header with a button ("button" in the style) that shows or hides the content below it.
class TExpander : public TTextControl {
  public:
    explicit TExpander(TComponent* AOwner = nullptr);
    bool GetIsExpanded() const { return FIsExpanded; }
    virtual void SetIsExpanded(bool v);
    float HeaderHeight = 25;
    // The height when expanded.
    float GetContentHeight() const { return FExpandedHeight; }
    TControl* GetButton() const;
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    TNotifyEvent OnExpandedChanged;

  protected:
    void Resize() override;
    // After the expanded state changed.
    virtual void DoExpandedChanged();

  private:
    bool FIsExpanded = true;
    bool FChanging = false;
    float FExpandedHeight = 0;
};

class TGroupBox : public TTextControl {
  public:
    explicit TGroupBox(TComponent* AOwner = nullptr);
};

class TStatusBar : public TStyledControl {
  public:
    explicit TStatusBar(TComponent* AOwner = nullptr);
};

class TToolBar : public TStyledControl {
  public:
    explicit TToolBar(TComponent* AOwner = nullptr);
};

// Dragged, it resizes its form.
class TSizeGrip : public TStyledControl {
  public:
    explicit TSizeGrip(TComponent* AOwner = nullptr);
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  private:
    bool FDragging = false;
    TPointF FDownScreen;
    TSizeF FStartSize;
};
