/*
 * Ties controls to settings, shows a delayed hint beside a control, and gives the subclassed
 * controls their styles and extra behaviour. A hint replaces its owner's mouse handlers while
 * enabled and passes each event on to the saved ones; a timer or a direct call then leads to
 * DoShowHint, which builds, measures and places the panel. While a hint is shown it also stands in
 * for the form's deactivate handler. The saved handlers must go back before the hint is destroyed.
 */
#include "controls/FMX.vxControls.h"

#include <algorithm>
#include <cmath>

#include "common/Shared.XMLFile.h"
#include "controls/FMX.vxPlatform.h"

// ---------------------------------------------------------------- settings binding

namespace {

// Writes Value into the control as its class asks; the setting's type decides what can be written.
void ApplyXMLValue(TControl& AControl, TObject& AData, TvxXMLValueUse AUse) {
    switch (AUse) {
    case TvxXMLValueUse::None:
        return;
    case TvxXMLValueUse::Checked:
    case TvxXMLValueUse::CheckedIfBool: {
        // Both check values take the same path and need a check box as well as a Boolean setting;
        // with anything else the control keeps its state.
        auto* box = dynamic_cast<TCheckBox*>(&AControl);
        if (!box) return;
        // Binding a check box to a setting that is no Boolean is the caller's fault; it changes nothing.
        if (auto* b = dynamic_cast<TvxXMLData<bool>*>(&AData)) box->SetIsChecked(b->GetValue());
        return;
    }
    // A string is written as it is and whole numbers as decimal text. The unsigned value is
    // widened to 64 bits first, so 4294967295 does not turn into -1. Other setting types leave the
    // text alone.
    case TvxXMLValueUse::Text: {
        auto* edit = dynamic_cast<TCustomEdit*>(&AControl);
        if (!edit) return;
        if (auto* s = dynamic_cast<TvxXMLData<String>*>(&AData))
            edit->SetText(s->GetValue());
        else if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(&AData))
            edit->SetText(IntToStr(i->GetValue()));
        else if (auto* c = dynamic_cast<TvxXMLData<uint32_t>*>(&AData))
            edit->SetText(IntToStr(int64_t(c->GetValue())));
        return;
    }
    }
}

} // namespace

// Applies a setting's access rule and then its value. A null object, or one that is no setting,
// leaves the control untouched. A writable setting enables the control only when AReEnable asks
// for it and never makes a hidden one visible.
void ApplyXMLDataObject(TControl& AControl, TObject* AData, bool AReEnable, TvxXMLValueUse AUse) {
    if (!AData) return;
    auto* setting = dynamic_cast<TvxXMLSetting*>(AData);
    if (!setting) return;
    if (setting->GetReadOnly()) {
        if (setting->GetShowVisible()) {
            AControl.SetVisible(true);
            AControl.SetEnabled(false);
        } else {
            AControl.SetVisible(false);
        }
    } else if (AReEnable) {
        AControl.SetEnabled(true);
    }
    // The value is written in every case, so a disabled or hidden control also holds the current
    // setting.
    ApplyXMLValue(AControl, *AData, AUse);
}

// ---------------------------------------------------------------- TvxHint

TvxHint::TvxHint(TControl* AOwner) : FOwner(AOwner) {}

// The order matters: the owner's handlers go back while FOwner is still set, then the form's
// handler. Removing the free notifications keeps objects that live longer from calling into a
// destroyed hint. The panel, label and shadow are not deleted here, as they were created with the
// owner or the form as their owner.
TvxHint::~TvxHint() {
    DoSetEnable(false);
    UnhookForm();
    FTimer.reset();
    if (FPanel) FPanel->RemoveFreeNotify(this);
    if (FHintMessage) FHintMessage->RemoveFreeNotify(this);
    if (FShadow) FShadow->RemoveFreeNotify(this);
    FOwner = nullptr;
}

bool TvxHint::GetShown() const {
    return FPanel && FPanel->GetVisible();
}

// Forgets an object that is being destroyed elsewhere. DoShowHint finds the pointer empty and
// builds the piece anew at the next showing.
void TvxHint::FreeNotification(TObject* AObject) {
    if (AObject == FPanel) FPanel = nullptr;
    if (AObject == FHintMessage) FHintMessage = nullptr;
    if (AObject == FShadow) FShadow = nullptr;
    if (AObject == FForm) FForm = nullptr;
}

void TvxHint::DoSetEnable(bool Value) {
    // Enabling twice would save the hint's own handlers as the original ones, and each event would
    // then call itself without end. The test for an unchanged value prevents that.
    if (Value == FEnable || !FOwner) return;
    FEnable = Value;
    if (Value) {
        FOrigOnMouseEnter = FOwner->OnMouseEnter;
        FOrigOnMouseLeave = FOwner->OnMouseLeave;
        FOrigOnMouseDown = FOwner->OnMouseDown;
        FOrigOnMouseUp = FOwner->OnMouseUp;
        FOwner->OnMouseEnter = MakeMethod(this, &TvxHint::HintMouseEnter);
        FOwner->OnMouseLeave = MakeMethod(this, &TvxHint::HintMouseLeave);
        FOwner->OnMouseDown = MakeMethod(this, &TvxHint::HintMouseDown);
        FOwner->OnMouseUp = MakeMethod(this, &TvxHint::HintMouseUp);
        // A control without hit testing gets no mouse events, and the hint could never start.
        if (!FOwner->GetHitTest()) FOwner->SetHitTest(true);
    } else {
        FOwner->OnMouseEnter = FOrigOnMouseEnter;
        FOwner->OnMouseLeave = FOrigOnMouseLeave;
        FOwner->OnMouseDown = FOrigOnMouseDown;
        FOwner->OnMouseUp = FOrigOnMouseUp;
        FOrigOnMouseEnter = nullptr;
        FOrigOnMouseLeave = nullptr;
        FOrigOnMouseDown = nullptr;
        FOrigOnMouseUp = nullptr;
    }
}

void TvxHint::ShowHint(bool Value) {
    if (FTimer) FTimer->SetEnabled(Value);
    DoShowHint(Value);
}

// Destroys the timer instead of pausing it, so the next time the mouse enters, the full delay
// starts again.
void TvxHint::StopTimer() {
    FTimer.reset();
    DoShowHint(false);
}

void TvxHint::HintMouseEnter(TObject* Sender) {
    if (!FHintText.empty()) {
        // A delay of 0 or less shows the hint at once. Otherwise an existing timer is left alone,
        // so a repeated enter event does not restart the wait.
        if (FDelay <= 0) {
            DoShowHint(true);
        } else if (!FTimer) {
            FTimer = std::make_unique<TTimer>();
            FTimer->SetInterval(uint32_t(FDelay));
            FTimer->OnTimer = MakeMethod(this, &TvxHint::TimerFired);
            FTimer->SetEnabled(true);
        }
    }
    // The owner's own handler runs in any case, also when the hint has no text.
    if (FOrigOnMouseEnter) FOrigOnMouseEnter(Sender);
}

void TvxHint::TimerFired(TObject*) {
    // The timer fires once. It is only disabled here, because destroying it would free the object
    // whose event is still running; StopTimer removes it later.
    if (FTimer) FTimer->SetEnabled(false);
    DoShowHint(true);
}

void TvxHint::HintMouseLeave(TObject* Sender) {
    StopTimer();
    if (FOrigOnMouseLeave) FOrigOnMouseLeave(Sender);
}

void TvxHint::HintMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y) {
    // A press cancels a waiting hint and hides a shown one. Since the timer is created only on
    // entering, the hint stays away until the mouse has left and come back.
    StopTimer();
    if (FOrigOnMouseDown) FOrigOnMouseDown(Sender, Button, Shift, X, Y);
}

void TvxHint::HintMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y) {
    StopTimer();
    if (FOrigOnMouseUp) FOrigOnMouseUp(Sender, Button, Shift, X, Y);
}

void TvxHint::FormDeactivate(TObject* Sender) {
    // The saved handler must run first: StopTimer hides the hint, which unhooks the form and
    // clears FOrigOnFormDeactivate.
    if (FOrigOnFormDeactivate) FOrigOnFormDeactivate(Sender);
    StopTimer();
}

void TvxHint::HookForm(TCommonCustomForm* AForm) {
    FForm = AForm;
    FForm->AddFreeNotify(this);
    const TNotifyEvent mine = MakeMethod(this, &TvxHint::FormDeactivate);
    // If the form already calls this hint, saving that handler as the original would make
    // FormDeactivate call itself.
    if (!(FForm->OnDeactivate == mine)) {
        FOrigOnFormDeactivate = FForm->OnDeactivate;
        FForm->OnDeactivate = mine;
    }
}

void TvxHint::UnhookForm() {
    if (!FForm) return;
    // The old handler goes back only if the form still has ours; one that was assigned in the
    // meantime stays in place.
    if (FForm->OnDeactivate == MakeMethod(this, &TvxHint::FormDeactivate)) FForm->OnDeactivate = FOrigOnFormDeactivate;
    FOrigOnFormDeactivate = nullptr;
    FForm->RemoveFreeNotify(this);
    FForm = nullptr;
}

namespace {

TCommonCustomForm* SceneForm(const TControl& AControl) {
    IScene* scene = AControl.GetScene();
    // Null when the control is in no scene or the scene's object is not a form; the hint is then
    // not shown.
    return scene ? dynamic_cast<TCommonCustomForm*>(scene->GetSceneObject()) : nullptr;
}

// Measures with a separate text object, so the label keeps its size and text. A wrap width of 0
// means no wrapping: the box is then a million units wide and the result is the natural width. The
// font comes from the label's text object where there is one, since the style may have changed it.
TSizeF MeasureLabelText(TvxLabel& ALabel, const String& AText, float AWrapWidth) {
    TText probe;
    probe.SetFont(ALabel.GetTextObject() ? ALabel.GetTextObject()->GetFont() : ALabel.GetFont());
    probe.WordWrap = AWrapWidth > 0;
    probe.SetText(AText);
    probe.SetSize(AWrapWidth > 0 ? AWrapWidth : 1e6f, 1e6f);
    return probe.TextSize();
}

} // namespace

// Hiding keeps the panel for reuse but lets go of the form. Showing works in a fixed order: hook
// the form, create what is missing, set the text, measure, size the panel, and only then place it,
// because the placement reads the panel's size.
void TvxHint::DoShowHint(bool Visible) {
    if (!Visible) {
        if (FPanel) FPanel->SetVisible(false);
        UnhookForm();
        return;
    }
    if (!FOwner) return;
    TCommonCustomForm* form = SceneForm(*FOwner);
    // True at the first showing and again when the owner has moved to another form; the old form
    // gets its handler back before the new one is hooked.
    if (form != FForm) {
        UnhookForm();
        if (!form) return;
        HookForm(form);
    }
    if (!FForm) return;

    if (!FPanel) {
        FShadow = new TShadowEffect(FForm);
        FShadow->Direction = 45;
        FShadow->Distance = 3;
        FShadow->Opacity = 0.4f;
        FShadow->Softness = 0.2f;
        FShadow->AddFreeNotify(this);
        FPanel = new TvxPanel(FOwner);
        // The panel stays hidden until it has its size and position, so it never appears in the
        // wrong place.
        FPanel->SetVisible(false);
        // If the panel took the mouse, the owner would get a leave event as soon as the hint
        // covered the pointer, and the hint would vanish.
        FPanel->SetHitTest(false);
        FPanel->SetCanFocus(false);
        FShadow->SetParent(FPanel);
        FPanel->GetPadding().SetRect({8, 8, 8, 8});
        FPanel->GetMargins().SetRect({5, 5, 5, 5});
        FPanel->SetStyleLookup(u"vxpanelhintstyle");
        FPanel->AddFreeNotify(this);
    }
    const TRectF abs = FOwner->GetAbsoluteRect();
    // The preferred place is level with the owner's left edge, 3 below its bottom. GetHintX and
    // GetHintY start from it when the hint places itself.
    FSuggested = {abs.Left, abs.Bottom + 3};
    // As a direct child of the form, the panel can be positioned with the owner's absolute
    // coordinates. This is repeated at each showing, so the panel follows its owner to another
    // form.
    FPanel->SetParent(FForm);

    if (!FHintMessage) {
        FHintMessage = new TvxLabel(FOwner);
        FHintMessage->SetStyleLookup(u"labelhintstyle");
        // The style has to be applied before measuring, because it supplies the font the text is
        // measured with.
        FHintMessage->ApplyStyleLookup();
        FHintMessage->SetParent(FPanel);
        FHintMessage->SetWordWrap(true);
        FHintMessage->SetAlign(TAlignLayout::Client);
        FHintMessage->AddFreeNotify(this);
    }
    FHintMessage->SetText(FHintText);

    const TRectF pad = FPanel->GetPadding().GetRect();
    const TRectF margins = FPanel->GetMargins().GetRect();
    float available = float(FForm->GetClientWidth());
    TvxMonitor* monitor = vxPlatform().GetMonitor(FForm);
    if (monitor) {
        const TRect work = monitor->GetWorkAreaRect();
        // Where the form reaches past the right edge of the work area, only the part on the screen
        // counts. A form at 1500 with a client width of 600 and a work area ending at 1920 leaves
        // 420.
        if (FForm->GetLeft() + FForm->GetClientWidth() > work.Right) available = float(work.Right - FForm->GetLeft());
    }
    float maxWidth = available - margins.Left - margins.Right;
    // FMaxWidth can only narrow the hint; 0 or less sets no limit of its own. With 420 available
    // and margins of 5 on both sides the limit is 410.
    if (FMaxWidth > 0) maxWidth = std::min(float(FMaxWidth), maxWidth);

    const TSizeF line = MeasureLabelText(*FHintMessage, FHintText, 0);
    const float natural = pad.Left + line.Width + pad.Right;
    float width, height;
    if (natural >= maxWidth) {
        // The lower bound of 1 keeps the text wrapping on a very narrow form, since 0 or less
        // would tell MeasureLabelText not to wrap at all.
        const TSizeF wrapped =
            MeasureLabelText(*FHintMessage, FHintText, std::max(1.f, maxWidth - pad.Left - pad.Right));
        width = std::trunc(wrapped.Width) + pad.Left + pad.Right;
        height = pad.Top + wrapped.Height + pad.Bottom;
    } else {
        width = natural;
        height = pad.Top + line.Height + pad.Bottom;
    }
    FPanel->SetSize(width, height);
    TPointF pos{GetHintX(), GetHintY()};

    if (monitor) {
        const TRect work = monitor->GetWorkAreaRect();
        // The form may hang over the edge of the screen, so the place is checked once more in
        // screen coordinates and the difference is applied to the client position.
        const TPointF s = FForm->ClientToScreen(pos);
        if (s.X < work.Left) pos.X += work.Left - s.X;
        if (s.Y < work.Top) pos.Y += work.Top - s.Y;
        // A hint 200 wide that would start at 1800 on a work area ending at 1920 moves 80 to the
        // left.
        if (s.X + width > work.Right) pos.X -= s.X + width - work.Right;
        // Moving up by the overlap would cover the owner, so the hint goes above it instead.
        if (s.Y + height > work.Bottom) pos.Y = abs.Top - height;
    }
    FPanel->SetPosition(pos);
    FPanel->BringToFront();
    FPanel->SetVisible(true);
}

float TvxHint::GetHintX() {
    if (!FHintMessage || !FPanel || !FForm) return 0;
    // Without automatic placement FHintX is an offset from the owner's left edge, not a position
    // on the form.
    if (!FAutoLocate) return FOwner->GetAbsoluteRect().Left + FHintX;
    const float excess =
        float(FForm->GetClientWidth()) - (FPanel->GetWidth() + FSuggested.X + FPanel->GetMargins().GetRight());
    // A negative excess is the amount that does not fit. With a client width of 400, a start at
    // 250, a panel 200 wide and a margin of 5 it is -55; the hint starts at 195 and ends 5 before
    // the edge.
    return excess < 0 ? FSuggested.X + excess : FSuggested.X;
}

float TvxHint::GetHintY() {
    if (!FHintMessage || !FPanel || !FForm) return 0;
    const TRectF abs = FOwner->GetAbsoluteRect();
    if (!FAutoLocate) return abs.Top + FHintY;
    const float excess =
        float(FForm->GetClientHeight()) - (FPanel->GetHeight() + FSuggested.Y + FPanel->GetMargins().GetBottom());
    // Downwards the hint is not shifted but flipped to 3 above the owner. With a client height of
    // 300, a start at 280, a height of 30 and a margin of 5 the excess is -15; an owner whose top
    // is at 253 gets its hint at 220.
    return excess < 0 ? abs.Top - FPanel->GetHeight() - 3 : FSuggested.Y;
}

// ---------------------------------------------------------------- the subclasses

TvxPanel::TvxPanel(TComponent* AOwner) : TvxBound(AOwner) {
    SetStyleLookup(u"panelstyle");
}

TvxCalloutPanel::TvxCalloutPanel(TComponent* AOwner) : TCalloutPanel(AOwner) {
    SetStyleLookup(u"calloutpanelstyle");
}

TvxLabel::TvxLabel(TComponent* AOwner) : TvxBound(AOwner) {
    SetStyleLookup(u"labelstyle");
}

// The style can carry a text object named textfont whose font the label takes over. This comes
// after the inherited step, so that the new style's resources can be found, and it is repeated
// each time a style is applied.
void TvxLabel::ApplyStyle() {
    TvxBound::ApplyStyle();
    auto* font = dynamic_cast<TText*>(FindStyleResource(u"textfont"));
    if (font && GetTextObject()) GetTextObject()->SetFont(font->GetFont());
}

TvxButton::TvxButton(TComponent* AOwner) : TvxBound(AOwner) {
    SetStyleLookup(u"buttonstyle");
}

void TvxButton::DblClick() {
    if (OnDblClick) OnDblClick(this);
}

TvxSpeedButton::TvxSpeedButton(TComponent* AOwner) : TvxHinted(AOwner) {
    SetStyleLookup(u"speedbuttonstyle");
}

TvxCheckBox::TvxCheckBox(TComponent* AOwner) : TvxBound(AOwner) {
    SetStyleLookup(u"checkboxstyle");
}

TvxRadioButton::TvxRadioButton(TComponent* AOwner) : TvxBound(AOwner) {
    SetStyleLookup(u"radiobuttonstyle");
}

// While FreeStyle clears a state, that one state reads as false whatever the button's real
// condition; the others still come from the base class.
bool TvxRadioButton::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (!FClearedState.empty() && SameText(AProperty, FClearedState)) {
        AValue = false;
        return true;
    }
    return TvxBound::GetTriggerState(AProperty, AValue);
}

// Plays the switch-off animation of each active state before the style goes away, without changing
// the button itself. A button that is checked and focused runs two: one for IsChecked, then one
// for IsFocused.
void TvxRadioButton::FreeStyle() {
    for (const char16_t* state : {u"IsChecked", u"IsFocused", u"IsPressed", u"IsMouseOver"}) {
        bool set = false;
        // The real value is asked for while FClearedState is still empty; set any earlier, it
        // would make each state read as false and no animation would run.
        if (!GetTriggerState(state, set) || !set) continue;
        FClearedState = state;
        // The state comes back even when an animation raises.
        struct TRestore {
            String& State;
            ~TRestore() { State.clear(); }
        } restore{FClearedState};
        StartTriggerAnimation(this, state);
    }
    TvxBound::FreeStyle();
}

TvxGroupBox::TvxGroupBox(TComponent* AOwner) : TvxHinted(AOwner) {
    SetStyleLookup(u"groupboxstyle");
}

TvxStatusBar::TvxStatusBar(TComponent* AOwner) : TStatusBar(AOwner) {
    SetStyleLookup(u"statusbarstyle");
}

TvxToolBar::TvxToolBar(TComponent* AOwner) : TToolBar(AOwner) {
    SetStyleLookup(u"toolbarstyle");
}

TvxSizeGrip::TvxSizeGrip(TComponent* AOwner) : TSizeGrip(AOwner) {
    SetStyleLookup(u"sizegripstyle");
}

TvxSplitter::TvxSplitter(TComponent* AOwner) : TSplitter(AOwner) {
    SetStyleLookup(u"splitterstyle");
}

void TvxSplitter::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    // The inherited press comes first, because it starts the drag; the limit and split size
    // computed below then replace its results.
    TSplitter::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    // The container's client size: the parent control's, or the form's when the splitter sits on one.
    float containerW = 0, containerH = 0;
    TControl* parent = GetParentControl();
    if (parent) {
        containerW = parent->GetWidth();
        containerH = parent->GetHeight();
    } else if (auto* form = dynamic_cast<TCommonCustomForm*>(GetParent())) {
        containerW = float(form->GetClientWidth());
        containerH = float(form->GetClientHeight());
    } else {
        return;
    }
    // A negative FClientMinSize means that it is not set, and MinSize is used instead; 0 is a
    // valid value and lets the remaining area shrink to nothing.
    const float keep = FClientMinSize >= 0 ? FClientMinSize : MinSize;
    const TRectF m = GetMargins().GetRect();
    // Only a parent control contributes padding; directly on a form it counts as zero.
    const TRectF pad = parent ? parent->GetPadding().GetRect() : TRectF{};
    switch (GetAlign()) {
    case TAlignLayout::Top:
    case TAlignLayout::Bottom:
    case TAlignLayout::MostTop:
    case TAlignLayout::MostBottom:
        // The largest size is what is left after the area to keep, the splitter and the spacing. A
        // container 300 high with 20 to keep, a splitter of 5 and no margins or padding allows
        // 275.
        FMaxSize = containerH - keep - GetHeight() - m.Top - m.Bottom - pad.Top - pad.Bottom;
        break;
    case TAlignLayout::Left:
    case TAlignLayout::Right:
    case TAlignLayout::MostLeft:
    case TAlignLayout::MostRight:
        FMaxSize = containerW - keep - GetWidth() - m.Left - m.Right - pad.Left - pad.Right;
        break;
    default:
        return;
    }
    // The split size has to be worked out again from the press point, as the limit has changed
    // since the inherited call.
    CalcSplitSize(X, Y);
}

TvxProgressBar::TvxProgressBar(TComponent* AOwner) : TProgressBar(AOwner) {
    SetStyleLookup(u"progressbarstyle");
}

TvxTrackBar::TvxTrackBar(TComponent* AOwner) : TvxFocusExit(AOwner) {
    SetStyleLookup(u"trackbarstyle");
}

TvxScrollBar::TvxScrollBar(TComponent* AOwner) : TScrollBar(AOwner) {
    SetStyleLookup(u"scrollbarstyle");
}

TvxSmallScrollBar::TvxSmallScrollBar(TComponent* AOwner) : TSmallScrollBar(AOwner) {
    SetStyleLookup(u"smallscrollbarstyle");
}

TvxAniIndicator::TvxAniIndicator(TComponent* AOwner) : TAniIndicator(AOwner) {
    SetStyleLookup(u"aniindicatorstyle");
}

TvxExpander::TvxExpander(TComponent* AOwner) : TExpander(AOwner) {
    SetStyleLookup(u"expanderstyle");
}

void TvxExpander::SetEnableExpand(bool v) {
    if (v == FEnableExpand) return;
    FEnableExpand = v;
    UpdateButton();
}

void TvxExpander::UpdateButton() {
    // There is no button until a style provides one. The wish is kept in FEnableExpand and applied
    // later by ApplyStyle.
    if (TControl* button = GetButton()) button->SetEnabled(FEnableExpand);
}

void TvxExpander::ApplyStyle() {
    TExpander::ApplyStyle();
    // A newly applied style may bring a new button, which knows nothing of an earlier
    // SetEnableExpand.
    UpdateButton();
}

void TvxExpander::DoExpandedChanged() {
    TExpander::DoExpandedChanged();
    // The state has already changed at this point, so exactly one of the two events applies, and a
    // handler that reads GetIsExpanded sees the new value.
    if (GetIsExpanded()) {
        if (OnExpanded) OnExpanded(this);
    } else if (OnCollapsed) {
        OnCollapsed(this);
    }
}

TvxEdit::TvxEdit(TComponent* AOwner) : TvxBound(AOwner) {
    SetStyleLookup(u"editstyle");
}

// Its own class name finds no style: without this it would show neither its frame nor its list's button.
TvxComboEdit::TvxComboEdit(TComponent* AOwner) : TvxBound(AOwner) {
    SetStyleLookup(u"comboeditstyle");
}

TvxMemo::TvxMemo(TComponent* AOwner) : TvxHinted(AOwner) {
    SetStyleLookup(u"memostyle");
}
