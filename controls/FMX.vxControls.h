// The program's thin subclasses of the class library's controls: each pins its style lookup name, many
// carry a hover hint, and the settings controls can be bound to one typed setting (XMLDataObject).
#pragma once

#include <memory>

#include "platform/fmx/FMX.ComboEdit.h"
#include "platform/fmx/FMX.Edit.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Memo.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/rtl/Threads.h"

class TvxHint;
class TvxLabel;
class TvxPanel;

// How a control applies the Value of a bound setting.
enum class TvxXMLValueUse : uint8_t {
    None,          // not read
    Checked,       // IsChecked := Value, read as a Boolean
    CheckedIfBool, // IsChecked := Value, only for a Boolean setting
    Text,          // Text := a string, or the decimal text of an integer
};

// Binds a control to a setting (a TvxXMLData<…>): a read-only setting hides the control or shows it
// disabled; a writable one re-enables it when AReEnable; then the value is applied by AUse. Null stores
// nothing and changes nothing. One-way and once per call.
void ApplyXMLDataObject(TControl& AControl, TObject* AData, bool AReEnable, TvxXMLValueUse AUse);

// The hover hint a control owns and publishes as Hint: while enabled it takes over the control's mouse
// enter, leave, down and up handlers (calling the control's own after its work) and, Delay ms after the
// mouse enters, shows a styled, word-wrapped panel next to the control inside its form and work area.
class TvxHint : public TObject, private IFreeNotification {
  public:
    explicit TvxHint(TControl* AOwner);
    ~TvxHint() override;
    TvxHint(const TvxHint&) = delete;
    TvxHint& operator=(const TvxHint&) = delete;

    bool GetEnable() const { return FEnable; }
    void SetEnable(bool Value) { DoSetEnable(Value); }
    const String& GetText() const { return FHintText; }
    void SetText(const String& v) { FHintText = v; }
    bool GetAutoLocate() const { return FAutoLocate; }
    void SetAutoLocate(bool v) { FAutoLocate = v; }
    int GetMaxWidth() const { return FMaxWidth; }
    void SetMaxWidth(int v) { FMaxWidth = v; }
    float GetX() const { return FHintX; }
    void SetX(float v) { FHintX = v; }
    float GetY() const { return FHintY; }
    void SetY(float v) { FHintY = v; }
    int GetDelay() const { return FDelay; }
    void SetDelay(int v) { FDelay = v; }
    TvxLabel* GetHintMessageLabel() const { return FHintMessage; }
    TvxPanel* GetPanel() const { return FPanel; }
    // Whether the panel is up.
    bool GetShown() const;
    // Whether the delay timer is running.
    bool GetWaiting() const { return FTimer != nullptr; }
    // Shows or hides the hint by program (a running delay timer is paused or resumed too).
    void ShowHint(bool Value);

  protected:
    virtual float GetHintX();
    virtual float GetHintY();
    virtual void DoShowHint(bool Visible);
    virtual void DoSetEnable(bool Value);
    TControl* Owner() const { return FOwner; }
    TCommonCustomForm* Form() const { return FForm; }
    void StopTimer();
    bool TimerRunning() const { return FTimer && FTimer->GetEnabled(); }

  private:
    void FreeNotification(TObject* AObject) override;
    void HookForm(TCommonCustomForm* AForm);
    void UnhookForm();
    void HintMouseEnter(TObject* Sender);
    void HintMouseLeave(TObject* Sender);
    void HintMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void HintMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void FormDeactivate(TObject* Sender);
    void TimerFired(TObject* Sender);

    TvxLabel* FHintMessage = nullptr;
    bool FEnable = false;
    String FHintText;
    bool FAutoLocate = true;
    TNotifyEvent FOrigOnMouseLeave, FOrigOnMouseEnter;
    TMouseEvent FOrigOnMouseDown, FOrigOnMouseUp;
    TNotifyEvent FOrigOnFormDeactivate;
    int FMaxWidth = 0;
    float FHintX = 0, FHintY = 0;
    int FDelay = 1000;
    TCommonCustomForm* FForm = nullptr;
    TShadowEffect* FShadow = nullptr;
    TvxPanel* FPanel = nullptr;
    TControl* FOwner;
    std::unique_ptr<TTimer> FTimer;
    TPointF FSuggested;
};

// Adds the Hint property; the hint goes before the control does.
template <class Base> class TvxHinted : public Base {
  public:
    explicit TvxHinted(TComponent* AOwner) : Base(AOwner), FHint(std::make_unique<TvxHint>(this)) {}
    ~TvxHinted() override { FHint.reset(); }
    TvxHint& GetHint() { return *FHint; }

  private:
    std::unique_ptr<TvxHint> FHint;
};

// Adds XMLDataObject with the class's binding rule.
template <class Base, bool ReEnable, TvxXMLValueUse Use> class TvxBound : public Base {
  public:
    using Base::Base;
    TObject* GetXMLDataObject() const { return FXMLDataObject; }
    void SetXMLDataObject(TObject* v) {
        FXMLDataObject = v;
        ApplyXMLDataObject(*this, v, ReEnable, Use);
    }

  private:
    TObject* FXMLDataObject = nullptr;
};

// Leaving the scene while focused runs the focus exit first (OnExit fires while the form still holds it).
template <class Base> class TvxFocusExit : public Base {
  public:
    using Base::Base;

  protected:
    void SetNewScene(IScene* AScene) override {
        if (!AScene && this->GetScene()) this->ResetFocus();
        Base::SetNewScene(AScene);
    }
};

class TvxPanel : public TvxBound<TPanel, true, TvxXMLValueUse::None> {
  public:
    explicit TvxPanel(TComponent* AOwner = nullptr);
};

class TvxCalloutPanel : public TCalloutPanel {
  public:
    explicit TvxCalloutPanel(TComponent* AOwner = nullptr);
};

// Takes its font from the style's "textfont" text when the style has one.
class TvxLabel : public TvxBound<TvxHinted<TLabel>, true, TvxXMLValueUse::None> {
  public:
    explicit TvxLabel(TComponent* AOwner = nullptr);

  protected:
    void ApplyStyle() override;
};

// A double click fires OnDblClick only; it never runs the click action again.
class TvxButton : public TvxBound<TvxHinted<TButton>, true, TvxXMLValueUse::None> {
  public:
    explicit TvxButton(TComponent* AOwner = nullptr);
    void DblClick() override;
};

class TvxSpeedButton : public TvxHinted<TSpeedButton> {
  public:
    explicit TvxSpeedButton(TComponent* AOwner = nullptr);
};

class TvxCheckBox : public TvxBound<TvxHinted<TvxFocusExit<TCheckBox>>, true, TvxXMLValueUse::Checked> {
  public:
    explicit TvxCheckBox(TComponent* AOwner = nullptr);
};

// Before its style goes, each state that is set is cleared for a moment and the style's animations for
// it run, so the style's objects end in their look for the cleared state.
class TvxRadioButton : public TvxBound<TvxHinted<TRadioButton>, true, TvxXMLValueUse::CheckedIfBool> {
  public:
    explicit TvxRadioButton(TComponent* AOwner = nullptr);
    bool GetTriggerState(const String& AProperty, bool& AValue) const override;

  protected:
    void FreeStyle() override;

  private:
    // The state reported cleared while its animations replay (empty: none).
    String FClearedState;
};

class TvxGroupBox : public TvxHinted<TGroupBox> {
  public:
    explicit TvxGroupBox(TComponent* AOwner = nullptr);
};

class TvxStatusBar : public TStatusBar {
  public:
    explicit TvxStatusBar(TComponent* AOwner = nullptr);
};

class TvxToolBar : public TToolBar {
  public:
    explicit TvxToolBar(TComponent* AOwner = nullptr);
};

class TvxSizeGrip : public TSizeGrip {
  public:
    explicit TvxSizeGrip(TComponent* AOwner = nullptr);
};

// ClientMinSize (when 0 or more) is the room that must stay free for the rest of the parent while the
// splitter is dragged; below 0 the base's MinSize rule applies.
class TvxSplitter : public TSplitter {
  public:
    explicit TvxSplitter(TComponent* AOwner = nullptr);
    float GetClientMinSize() const { return FClientMinSize; }
    void SetClientMinSize(float v) { FClientMinSize = v; }
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;

  private:
    float FClientMinSize = -1;
};

class TvxProgressBar : public TProgressBar {
  public:
    explicit TvxProgressBar(TComponent* AOwner = nullptr);
};

class TvxTrackBar : public TvxFocusExit<TTrackBar> {
  public:
    explicit TvxTrackBar(TComponent* AOwner = nullptr);
};

class TvxScrollBar : public TScrollBar {
  public:
    explicit TvxScrollBar(TComponent* AOwner = nullptr);
};

class TvxSmallScrollBar : public TSmallScrollBar {
  public:
    explicit TvxSmallScrollBar(TComponent* AOwner = nullptr);
};

class TvxAniIndicator : public TAniIndicator {
  public:
    explicit TvxAniIndicator(TComponent* AOwner = nullptr);
};

// EnableExpand enables or disables the expand button; OnExpanded / OnCollapsed follow each change.
class TvxExpander : public TExpander {
  public:
    explicit TvxExpander(TComponent* AOwner = nullptr);
    bool GetEnableExpand() const { return FEnableExpand; }
    void SetEnableExpand(bool v);
    TNotifyEvent OnExpanded;
    TNotifyEvent OnCollapsed;

  protected:
    void ApplyStyle() override;
    void DoExpandedChanged() override;

  private:
    void UpdateButton();
    bool FEnableExpand = true;
};

class TvxImage : public TvxHinted<TImage> {
  public:
    using TvxHinted<TImage>::TvxHinted;
};

class TvxRectangle : public TvxHinted<TRectangle> {
  public:
    using TvxHinted<TRectangle>::TvxHinted;
};

class TvxEdit : public TvxBound<TvxHinted<TEdit>, false, TvxXMLValueUse::Text> {
  public:
    explicit TvxEdit(TComponent* AOwner = nullptr);
};

class TvxComboEdit : public TvxBound<TvxHinted<TComboEdit>, false, TvxXMLValueUse::Text> {
  public:
    explicit TvxComboEdit(TComponent* AOwner = nullptr);
};

class TvxMemo : public TvxHinted<TMemo> {
  public:
    explicit TvxMemo(TComponent* AOwner = nullptr);
};

class TvxLayout : public TvxBound<TLayout, false, TvxXMLValueUse::None> {
  public:
    using TvxBound::TvxBound;
};
