// The basic styled controls.
#include "platform/fmx/FMX.StdCtrls.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/FMX.Forms.h"

namespace {

// The length of a scroll bar's thumb never goes below this, so it can still be grabbed.
constexpr float cMinThumbLength = 16;
// Pixels scrolled per wheel notch (120 units).
constexpr float cWheelStep = 48;

// Gives null when the style has no such part or the part is of another type, so callers have to
// check. Asking anew each time avoids keeping a pointer to a part of a style that has since been
// freed.
template <class T> T* StyleObject(const TStyledControl& c, const char16_t* name) {
    return dynamic_cast<T*>(c.FindStyleResource(name));
}

// For a control on a form this is the form; an object without a parent is its own top.
TFmxObject* TopParent(TFmxObject* o) {
    while (o->GetParent())
        o = o->GetParent();
    return o;
}

// Visits all descendants, parents before their children, but not the root itself. The index and
// the size are read again on each turn, so a callback that changes the children does not leave a
// dangling iterator.
template <class T, class F> void ForEachIn(TFmxObject* root, F&& f) {
    for (size_t i = 0; i < root->GetChildren().size(); ++i) {
        TFmxObject* c = root->GetChildren()[i];
        if (auto* t = dynamic_cast<T*>(c)) f(*t);
        ForEachIn<T>(c, f);
    }
}

} // namespace

// ---------------------------------------------------------------- TTextControl

TTextControl::TTextControl(TComponent* AOwner) : TStyledControl(AOwner) {}

void TTextControl::SetText(const String& v) {
    if (v == FText) return;
    FText = v;
    UpdateTextObject();
}

// The flag marks the font as the control's own: from now on ApplyStyle no longer takes the style's
// font but writes this one into the style. Colour, alignment and word wrap work the same way
// through their own flags.
void TTextControl::SetFont(const TFont& v) {
    FFont = v;
    FFontSet = true;
    UpdateTextObject();
}

void TTextControl::SetFontColor(TAlphaColor v) {
    FFontColor = v;
    FFontColorSet = true;
    UpdateTextObject();
}

void TTextControl::SetTextAlign(TTextAlign v) {
    FTextAlign = v;
    FTextAlignSet = true;
    UpdateTextObject();
}

void TTextControl::SetWordWrap(bool v) {
    FWordWrap = v;
    FWordWrapSet = true;
    UpdateTextObject();
}

// Values flow both ways here: attributes the control has not set are read from the style's text
// object, then UpdateTextObject writes the text and the set attributes into it.
void TTextControl::ApplyStyle() {
    FTextObject = StyleObject<TText>(*this, u"text");
    if (FTextObject) {
        // What the control does not set comes from the style.
        if (!FFontSet) FFont = FTextObject->GetFont();
        if (!FFontColorSet) FFontColor = FTextObject->GetColor();
        if (!FTextAlignSet) FTextAlign = FTextObject->HorzTextAlign;
        if (!FWordWrapSet) FWordWrap = FTextObject->WordWrap;
    }
    UpdateTextObject();
}

// The text object goes with the style. Until the next ApplyStyle, the setters just store their
// values and repaint.
void TTextControl::FreeStyle() {
    FTextObject = nullptr;
}

// Writes only attributes the control has set, so the style's own values in the text object are not
// overwritten.
void TTextControl::UpdateTextObject() {
    if (!FTextObject) {
        Repaint();
        return;
    }
    FTextObject->SetText(FText);
    if (FFontSet) FTextObject->SetFont(FFont);
    if (FFontColorSet) FTextObject->SetColor(FFontColor);
    if (FTextAlignSet) FTextObject->HorzTextAlign = FTextAlign;
    if (FWordWrapSet) FTextObject->WordWrap = FWordWrap;
    FTextObject->Repaint();
}

// ---------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* AOwner) : TTextControl(AOwner) {
    // A label takes no mouse hits, so a click on it reaches what lies behind.
    SetHitTest(false);
}

void TLabel::SetAutoSize(bool v) {
    FAutoSize = v;
    FitToText();
}

void TLabel::SetText(const String& v) {
    TTextControl::SetText(v);
    FitToText();
}

// The base comes first, because it supplies the style's font and word wrap that the measuring
// uses.
void TLabel::ApplyStyle() {
    TTextControl::ApplyStyle();
    FitToText();
}

void TLabel::FitToText() {
    if (!FAutoSize) return;
    // Before the style is applied the label's own font measures the text.
    ApplyStyleLookup();
    // Measures with a text object of its own, so nothing on screen changes. Without word wrap the
    // box is practically endless and the text takes one width; with it the label's width is fixed
    // and just the height follows.
    TText probe;
    probe.SetFont(GetFont());
    probe.WordWrap = GetWordWrap();
    probe.SetText(GetText());
    probe.SetSize(GetWordWrap() ? GetWidth() : 1e6f, 1e6f);
    const TSizeF s = probe.TextSize();
    const TRectF pad = GetPadding().GetRect();
    // Sizes are rounded up so that a fraction of a pixel does not cut the last glyph: a text of
    // 40.2 by 15.5 with a padding of 2 all round gives 45 by 20.
    SetSize(GetWordWrap() ? GetWidth() : std::ceil(s.Width) + pad.Left + pad.Right,
            std::ceil(s.Height) + pad.Top + pad.Bottom);
}

// ---------------------------------------------------------------- TCalloutPanel

TCalloutPanel::TCalloutPanel(TComponent* AOwner) : TPanel(AOwner) {}

void TCalloutPanel::SetCalloutPosition(TCalloutPosition v) {
    FPosition = v;
    Update();
}
void TCalloutPanel::SetCalloutWidth(float v) {
    FWidth = v;
    Update();
}
void TCalloutPanel::SetCalloutLength(float v) {
    FLength = v;
    Update();
}
void TCalloutPanel::SetCalloutOffset(float v) {
    FOffset = v;
    Update();
}

void TCalloutPanel::ApplyStyle() {
    Update();
}

// The panel's fields are the master copy. They are written into the style's rectangle after each
// setter and each new style, so values set before a style exists are not lost.
void TCalloutPanel::Update() {
    if (auto* r = StyleObject<TCalloutRectangle>(*this, u"background")) {
        r->CalloutPosition = FPosition;
        r->CalloutWidth = FWidth;
        r->CalloutLength = FLength;
        r->CalloutOffset = FOffset;
        r->Repaint();
    }
    Repaint();
}

// ---------------------------------------------------------------- buttons

TCustomButton::TCustomButton(TComponent* AOwner) : TTextControl(AOwner) {
    SetCanFocus(true);
    // Capture keeps the mouse events coming to the button while it is held, even when the pointer
    // leaves it.
    SetAutoCapture(true);
}

// The field changes before the animation starts, since GetTriggerState reads it to tell which way
// the trigger goes.
void TCustomButton::SetIsPressed(bool v) {
    if (v == FIsPressed) return;
    FIsPressed = v;
    StartTriggerAnimation(this, u"IsPressed");
    Repaint();
}

bool TCustomButton::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (SameText(AProperty, u"IsPressed")) {
        // The pressed look has two sources: the lasting state of a button that stays down and the
        // mouse holding it at this moment.
        AValue = FIsPressed || GetPressed();
        return true;
    }
    return TTextControl::GetTriggerState(AProperty, AValue);
}

// The state flips before the base raises the click, so a handler sees the new one. ModalResult is
// read after the handler, which may therefore still set or clear it.
void TCustomButton::Click() {
    if (StaysPressed) SetIsPressed(!FIsPressed);
    TTextControl::Click();
    if (ModalResult != 0)
        if (auto* form = dynamic_cast<TCommonCustomForm*>(TopParent(this))) form->SetModalResult(ModalResult);
}

void TCustomButton::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    TTextControl::KeyDown(Key, KeyChar, Shift);
    // The base ran first on the same variables, so a handler that cleared the key there prevents
    // the click. Clearing them here marks the key as used before the click does its work.
    if (Key == vkReturn || Key == vkSpace || KeyChar == u' ') {
        Key = 0;
        KeyChar = 0;
        Click();
    }
}

TSpeedButton::TSpeedButton(TComponent* AOwner) : TCustomButton(AOwner) {
    // Without focus of its own, a speed button leaves the focus where it was, for instance in the
    // edit that a tool bar acts on.
    SetCanFocus(false);
}

// Pressing one button of a group releases the others with the same group name, ignoring case,
// anywhere under the same top parent. A button without a group name affects no other.
void TSpeedButton::SetIsPressed(bool v) {
    TCustomButton::SetIsPressed(v);
    if (!v || GroupName.empty()) return;
    StaysPressed = true;
    ForEachIn<TSpeedButton>(TopParent(this), [&](TSpeedButton& b) {
        // The qualified call bypasses this override, so releasing a button does not run the group
        // logic again.
        if (&b != this && SameText(b.GroupName, GroupName)) b.TCustomButton::SetIsPressed(false);
    });
}

void TSpeedButton::Click() {
    if (GroupName.empty()) {
        TCustomButton::Click();
        return;
    }
    // A button of a group is pressed, never toggled, so clicking the one that is down leaves it
    // down. The base class's Click is skipped for that reason: with StaysPressed set it would flip
    // the state back.
    SetIsPressed(true);
    TTextControl::Click();
}

// ---------------------------------------------------------------- check and radio

TCheckBox::TCheckBox(TComponent* AOwner) : TTextControl(AOwner) {
    SetCanFocus(true);
    SetAutoCapture(true);
}

// The mark and the state are up to date before OnChange runs; setting the same state again raises
// nothing.
void TCheckBox::SetIsChecked(bool v) {
    if (v == FIsChecked) return;
    FIsChecked = v;
    UpdateCheckMark();
    StartTriggerAnimation(this, u"IsChecked");
    Repaint();
    if (OnChange) OnChange(this);
}

bool TCheckBox::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (SameText(AProperty, u"IsChecked")) {
        AValue = FIsChecked;
        return true;
    }
    return TTextControl::GetTriggerState(AProperty, AValue);
}

void TCheckBox::Click() {
    // The state changes before the click event, so a click handler reads the new state.
    SetIsChecked(!FIsChecked);
    TTextControl::Click();
}

void TCheckBox::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    TTextControl::KeyDown(Key, KeyChar, Shift);
    if (Key == vkSpace || KeyChar == u' ') {
        Key = 0;
        KeyChar = 0;
        Click();
    }
}

void TCheckBox::ApplyStyle() {
    TTextControl::ApplyStyle();
    // A freshly loaded style brings its mark with its own visibility, which has to be matched to
    // the state.
    UpdateCheckMark();
}

void TCheckBox::UpdateCheckMark() {
    if (TFmxObject* m = FindStyleResource(u"checkmark"))
        if (TControl* c = m->AsControl()) c->SetVisible(FIsChecked);
}

// The others in the group are cleared first, so two are never checked at once, though for a moment
// none is while their OnChange handlers run. Buttons without a group name count as one group,
// unlike speed buttons.
void TRadioButton::SetIsChecked(bool v) {
    if (v == GetIsChecked()) return;
    if (v)
        ForEachIn<TRadioButton>(TopParent(this), [&](TRadioButton& b) {
            // Calling the check box's version directly keeps the group logic from starting again
            // for each button cleared.
            if (&b != this && SameText(b.GroupName, GroupName)) b.TCheckBox::SetIsChecked(false);
        });
    TCheckBox::SetIsChecked(v);
}

// A click can check a radio button but not clear it. TControl's Click is called directly because
// the check box's would toggle the state.
void TRadioButton::Click() {
    SetIsChecked(true);
    TControl::Click();
}

// ---------------------------------------------------------------- progress and activity

TProgressBar::TProgressBar(TComponent* AOwner) : TStyledControl(AOwner) {
    SetHitTest(false);
}

void TProgressBar::SetMin(float v) {
    FMin = v;
    // Max is pushed along so that Min never exceeds it, which std::clamp requires: with a range of
    // 0 to 10, SetMin(20) gives 20 to 20 and a value of 20.
    FMax = std::max(FMax, FMin);
    SetValue(FValue);
    // SetValue lays out only when the value changes, but a new limit moves the indicator even when
    // the value stays.
    Realign();
}

void TProgressBar::SetMax(float v) {
    FMax = v;
    FMin = std::min(FMin, FMax);
    SetValue(FValue);
    Realign();
}

void TProgressBar::SetValue(float v) {
    v = std::clamp(v, FMin, FMax);
    if (v == FValue) return;
    FValue = v;
    Realign();
}

// Sizes the indicator inside the padding of its parent in the style. A value of 50 in 0 to 200
// fills a quarter, so 20 of 80 pixels; an empty range shows nothing. Vertical bars fill from the
// bottom.
void TProgressBar::DoRealign() {
    TStyledControl::DoRealign();
    TControl* ind = StyleObject<TControl>(*this, u"indicator");
    if (!ind) return;
    const TControl* track = ind->GetParentControl();
    if (!track) return;
    const TRectF area = const_cast<TControl*>(track)->GetPadding().PaddingRect(track->GetLocalRect());
    const float f = FMax > FMin ? (FValue - FMin) / (FMax - FMin) : 0;
    if (Orientation == TOrientation::Horizontal)
        ind->SetBounds(area.Left, area.Top, area.Width() * f, area.Height());
    else
        ind->SetBounds(area.Left, area.Bottom - area.Height() * f, area.Width(), area.Height() * f);
}

TAniIndicator::TAniIndicator(TComponent* AOwner) : TStyledControl(AOwner) {
    SetHitTest(false);
    // As in the class library: it spins once enabled.
    SetEnabled(false);
}

// The animation has no owner but is a child of the style object it turns, so it lives and dies
// with the style. Without an indicator part the whole style turns.
void TAniIndicator::ApplyStyle() {
    TControl* target = StyleObject<TControl>(*this, u"indicator");
    if (!target) target = GetResourceLink();
    if (!target) return;
    FSpin = new TFloatAnimation(nullptr);
    FSpin->PropertyName = u"RotationAngle";
    FSpin->StartValue = 0;
    // A full turn ends at the angle where it began, so the loop shows no jump.
    FSpin->StopValue = 360;
    FSpin->Duration = 1;
    FSpin->Loop = true;
    FSpin->SetParent(target);
    UpdateSpin();
}

void TAniIndicator::FreeStyle() {
    // The style, its animation with it, is freed by the caller.
    FSpin = nullptr;
}

void TAniIndicator::EnabledChanged() {
    UpdateSpin();
}

void TAniIndicator::UpdateSpin() {
    // There is no animation before a style is applied; ApplyStyle calls this again, so the enabled
    // state is not lost.
    if (FSpin) FSpin->SetEnabled(GetEnabled());
}

// ---------------------------------------------------------------- track bar

TTrackBar::TTrackBar(TComponent* AOwner) : TStyledControl(AOwner) {
    SetCanFocus(true);
    SetAutoCapture(true);
}

void TTrackBar::SetMin(float v) {
    FMin = v;
    FMax = std::max(FMax, FMin);
    // The steps are counted from Min, so a new Min can move the value to another step even if it
    // was in range.
    ChangeValue(FValue, false);
    Realign();
}

void TTrackBar::SetMax(float v) {
    FMax = v;
    FMin = std::min(FMin, FMax);
    ChangeValue(FValue, false);
    Realign();
}

void TTrackBar::SetValue(float v) {
    ChangeValue(v, false);
}

// The second clamp is needed because the nearest step can lie past Max: in 0 to 10 with a
// Frequency of 4, 10 rounds to step 3, which is 12, and is brought back to 10, while 9 gives 8.
float TTrackBar::Snap(float v) const {
    v = std::clamp(v, FMin, FMax);
    if (Frequency > 0) v = std::clamp(FMin + std::round((v - FMin) / Frequency) * Frequency, FMin, FMax);
    return v;
}

// OnTracking follows every change. OnChange does too, except during a drag with Tracking off,
// where the flag is set instead and MouseUp raises the event once.
void TTrackBar::ChangeValue(float v, bool AUserDrag) {
    v = Snap(v);
    if (v == FValue) return;
    FValue = v;
    Realign();
    if (OnTracking) OnTracking(this);
    if (AUserDrag && !Tracking)
        FChangedWhileDragging = true;
    else if (OnChange)
        OnChange(this);
}

float TTrackBar::ThumbSize() const {
    if (const auto* t = StyleObject<TControl>(*this, u"thumb"))
        return Orientation == TOrientation::Horizontal ? t->GetWidth() : t->GetHeight();
    return 0;
}

// The thumb travels the length of the bar less its own size. On a bar 110 wide with a thumb of 10,
// a value halfway puts it at 50 to 60.
TRectF TTrackBar::GetThumbRect() const {
    const float ts = ThumbSize();
    const float f = FMax > FMin ? (FValue - FMin) / (FMax - FMin) : 0;
    if (Orientation == TOrientation::Horizontal) {
        const float x = (GetWidth() - ts) * f;
        return {x, 0, x + ts, GetHeight()};
    }
    // Vertical bars grow upwards.
    const float y = (GetHeight() - ts) * (1 - f);
    return {0, y, GetWidth(), y + ts};
}

// The inverse of GetThumbRect, taking the point as the centre of the thumb: on the bar of 110 with
// a thumb of 10, X = 55 gives (55 - 5) / 100, the middle. Points beyond the ends give Min or Max,
// and a bar with no room to travel gives Min.
float TTrackBar::ValueFromPoint(float X, float Y) const {
    const float ts = ThumbSize();
    const float len = (Orientation == TOrientation::Horizontal ? GetWidth() : GetHeight()) - ts;
    if (len <= 0) return FMin;
    float f = ((Orientation == TOrientation::Horizontal ? X : Y) - ts / 2) / len;
    if (Orientation == TOrientation::Vertical) f = 1 - f;
    return FMin + std::clamp(f, 0.0f, 1.0f) * (FMax - FMin);
}

// The value decides the position along the bar; across it the thumb keeps its own size and is
// centred.
void TTrackBar::DoRealign() {
    TStyledControl::DoRealign();
    if (auto* t = StyleObject<TControl>(*this, u"thumb")) {
        const TRectF r = GetThumbRect();
        if (Orientation == TOrientation::Horizontal)
            t->SetPosition({r.Left, (GetHeight() - t->GetHeight()) / 2});
        else
            t->SetPosition({(GetWidth() - t->GetWidth()) / 2, r.Top});
    }
}

void TTrackBar::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    const TRectF thumb = GetThumbRect();
    const bool onThumb = thumb.Contains({X, Y});
    // Grabbing the thumb keeps it under the pointer where it was grabbed; elsewhere it jumps there.
    FGrabOffset = !onThumb                                  ? 0
                  : Orientation == TOrientation::Horizontal ? X - (thumb.Left + thumb.Width() / 2)
                                                            : Y - (thumb.Top + thumb.Height() / 2);
    FDragging = true;
    // Reset before the jump below, because that jump may already set the flag.
    FChangedWhileDragging = false;
    if (!onThumb) ChangeValue(ValueFromPoint(X, Y), true);
}

void TTrackBar::MouseMove(TShiftState Shift, float X, float Y) {
    TStyledControl::MouseMove(Shift, X, Y);
    if (!FDragging) return;
    // Taking the grab offset away turns the pointer back into the thumb's centre; without it the
    // thumb would jump by that distance on the first move.
    if (Orientation == TOrientation::Horizontal)
        ChangeValue(ValueFromPoint(X - FGrabOffset, Y), true);
    else
        ChangeValue(ValueFromPoint(X, Y - FGrabOffset), true);
}

void TTrackBar::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !FDragging) return;
    // The drag is over before OnChange runs. A drag that never changed the value raises no event
    // here.
    FDragging = false;
    if (FChangedWhileDragging && OnChange) OnChange(this);
    FChangedWhileDragging = false;
}

void TTrackBar::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    TStyledControl::KeyDown(Key, KeyChar, Shift);
    // Without a Frequency a key moves by a tenth of the range.
    const float step = Frequency > 0 ? Frequency : (FMax - FMin) / 10;
    float v = FValue;
    switch (Key) {
    case vkLeft:
    case vkDown:
        v -= step;
        break;
    case vkRight:
    case vkUp:
        v += step;
        break;
    case vkHome:
        v = FMin;
        break;
    case vkEnd:
        v = FMax;
        break;
    default:
        // Other keys keep their code, so whoever comes next can still use them.
        return;
    }
    Key = 0;
    ChangeValue(v, false);
}

// ---------------------------------------------------------------- scroll bar

TScrollBar::TScrollBar(TComponent* AOwner) : TStyledControl(AOwner) {
    SetAutoCapture(true);
}

void TScrollBar::SetMin(float v) {
    FMin = v;
    FMax = std::max(FMax, FMin);
    SetValue(FValue);
    Realign();
}

void TScrollBar::SetMax(float v) {
    FMax = v;
    FMin = std::min(FMin, FMax);
    SetValue(FValue);
    Realign();
}

void TScrollBar::SetViewportSize(float v) {
    FViewportSize = std::max(0.0f, v);
    // A larger viewport lowers the highest value allowed, so the value is checked again.
    SetValue(FValue);
    Realign();
}

void TScrollBar::SetOrientation(TOrientation v) {
    FOrientation = v;
    Realign();
}

void TScrollBar::SetValue(float v) {
    // The value is the start of the visible part, so it ends one viewport before Max: a content of
    // 500 seen through 100 allows 0 to 400. If the viewport exceeds the range, Min is the one
    // value left.
    v = std::clamp(v, FMin, std::max(FMin, FMax - FViewportSize));
    if (v == FValue) return;
    FValue = v;
    Realign();
    if (OnChange) OnChange(this);
}

float TScrollBar::TrackLength() const {
    return FOrientation == TOrientation::Horizontal ? GetWidth() : GetHeight();
}

// The thumb takes the viewport's share of the range. A track of 200 with a viewport of 100 in a
// range of 500 gives 40; in a range of 5000 the share of 4 is raised to 16. It never exceeds the
// track, and an empty range fills it.
float TScrollBar::ThumbLength() const {
    const float range = FMax - FMin;
    if (range <= 0) return TrackLength();
    return std::min(TrackLength(), std::max(cMinThumbLength, TrackLength() * FViewportSize / range));
}

// Spreads the values over the track that the thumb leaves free: with a track of 200, a thumb of 40
// and values from 0 to 400, the value 200 puts it at 80. With nothing to scroll it rests at the
// start.
TRectF TScrollBar::GetThumbRect() const {
    const float free = TrackLength() - ThumbLength();
    const float span = FMax - FMin - FViewportSize;
    const float at = span > 0 ? free * (FValue - FMin) / span : 0;
    if (FOrientation == TOrientation::Horizontal) return {at, 0, at + ThumbLength(), GetHeight()};
    return {0, at, GetWidth(), at + ThumbLength()};
}

void TScrollBar::DoRealign() {
    TStyledControl::DoRealign();
    if (auto* t = StyleObject<TControl>(*this, u"thumb")) {
        const TRectF r = GetThumbRect();
        const TRectF m = t->GetMargins().GetRect();
        // An aligned thumb would be placed by the layout, which would undo these bounds, so the
        // alignment is taken off and the margins are applied by hand.
        t->SetAlign(TAlignLayout::None);
        t->SetBounds(r.Left + m.Left, r.Top + m.Top, r.Width() - m.Left - m.Right, r.Height() - m.Top - m.Bottom);
    }
}

void TScrollBar::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    const TRectF thumb = GetThumbRect();
    const float p = FOrientation == TOrientation::Horizontal ? X : Y;
    const float start = FOrientation == TOrientation::Horizontal ? thumb.Left : thumb.Top;
    if (thumb.Contains({X, Y})) {
        FDragging = true;
        // Measured from the start of the thumb, not its centre as in the track bar; MouseMove
        // relies on this.
        FGrabOffset = p - start;
        return;
    }
    // A press on the track pages towards it.
    const float page = FViewportSize > 0 ? FViewportSize : SmallChange * 10;
    SetValue(p < start ? FValue - page : FValue + page);
}

void TScrollBar::MouseMove(TShiftState Shift, float X, float Y) {
    TStyledControl::MouseMove(Shift, X, Y);
    if (!FDragging) return;
    const float free = TrackLength() - ThumbLength();
    // A thumb that fills the track cannot move, and the division below needs free space.
    if (free <= 0) return;
    const float at = (FOrientation == TOrientation::Horizontal ? X : Y) - FGrabOffset;
    SetValue(FMin + std::clamp(at / free, 0.0f, 1.0f) * (FMax - FMin - FViewportSize));
}

void TScrollBar::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseUp(Button, Shift, X, Y);
    if (Button == mbLeft) FDragging = false;
}

void TScrollBar::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    TStyledControl::MouseWheel(Shift, WheelDelta, Handled);
    if (Handled) return;
    // One notch of 120 moves by three SmallChange, towards Min for a positive delta. The bars of a
    // scroll box have a SmallChange of 16, which makes 48, the same as the box's own wheel step.
    SetValue(FValue - float(WheelDelta) / 120 * SmallChange * 3);
    Handled = true;
}

// ---------------------------------------------------------------- scroll box

void TScrollContent::DoRealign() {
    TControl::DoRealign();
    // UpdateContent sizes this content in turn, which can lead back here; the box's FUpdating flag
    // ends that round.
    if (auto* box = dynamic_cast<TScrollBox*>(GetParent())) box->UpdateContent();
}

void TScrollContent::DoRemoveObject(TFmxObject* AObject) {
    // The box is told while the object is still a child. A box being destroyed is left out, as it
    // can no longer act on the news.
    if (auto* box = dynamic_cast<TScrollBox*>(GetParent()); box && !box->IsDestroying())
        box->ContentBeforeRemoveObject(AObject);
    TControl::DoRemoveObject(AObject);
}

void TScrollContent::ChangeChildren() {
    if (auto* box = dynamic_cast<TScrollBox*>(GetParent()); box && !box->IsDestroying()) box->ContentChanged();
    TControl::ChangeChildren();
}

bool TScrollContent::ChildInView(const TControl& AChild) const {
    auto* box = dynamic_cast<const TScrollBox*>(GetParent());
    // Content outside a scroll box counts its children as in view.
    return !box || box->ContentChildInView(AChild);
}

TScrollBox::TScrollBox(TComponent* AOwner) : TStyledControl(AOwner) {
    SetClipChildren(true);
    // Each part is stored in its field before SetParent, because DoInsertObject knows the box's
    // own parts by these fields; a bar parented earlier would land inside the content.
    FContent = new TScrollContent(nullptr);
    FContent->SetHitTest(false);
    FContent->SetStored(false);
    FContent->SetParent(this);
    FVScroll = new TSmallScrollBar(nullptr);
    FVScroll->SetOrientation(TOrientation::Vertical);
    FVScroll->SetStyleLookup(u"smallscrollbarstyle");
    FVScroll->SetParent(this);
    FHScroll = new TSmallScrollBar(nullptr);
    FHScroll->SetStyleLookup(u"smallscrollbarstyle");
    FHScroll->SetParent(this);
    // The bars scroll three SmallChange per notch, so a third of the step keeps them in line with
    // the box.
    FVScroll->SmallChange = FHScroll->SmallChange = cWheelStep / 3;
    // Thin bars: a control's default size would take 50 pixels of the viewport.
    FVScroll->SetWidth(10);
    FHScroll->SetHeight(10);
    // A bar and the viewport set each other: the handler moves the viewport, which sets the bar
    // again, and both stop as soon as the value is unchanged.
    FVScroll->OnChange = [this](TObject*) { SetViewportPosition({FViewport.X, FVScroll->GetValue()}); };
    FHScroll->OnChange = [this](TObject*) { SetViewportPosition({FHScroll->GetValue(), FViewport.Y}); };
}

TScrollBox::~TScrollBox() {
    // Marks the box as going before its children are freed, so that the content's callbacks, which
    // ask IsDestroying, no longer reach it.
    BeginDestruction();
}

// While the constructor has not yet made FContent, everything counts as the box's own. Objects
// that are not controls also stay on the box. A redirected control is added through AddObject, so
// Index has no effect on it.
void TScrollBox::DoInsertObject(int Index, TFmxObject* AObject) {
    // Controls placed on the box go into its content; its own parts and its style stay.
    const bool own = !FContent || AObject == FContent || AObject == FVScroll || AObject == FHScroll ||
                     AObject == GetResourceLink() || !AObject->AsControl();
    if (own) {
        TStyledControl::DoInsertObject(Index, AObject);
        return;
    }
    FContent->AddObject(AObject);
}

// Counts only visible bars, so the visibility has to be settled before this is asked.
TSizeF TScrollBox::GetViewportSize() const {
    const float w = GetWidth() - (FVScroll->GetVisible() ? FVScroll->GetWidth() : 0);
    const float h = GetHeight() - (FHScroll->GetVisible() ? FHScroll->GetHeight() : 0);
    return {std::max(0.0f, w), std::max(0.0f, h)};
}

// The furthest scroll offset: a content 500 wide in a viewport of 200 can move by 300, and one
// that fits cannot move.
float TScrollBox::MaxX() const {
    return std::max(0.0f, FContentBounds.Right - GetViewportSize().Width);
}

float TScrollBox::MaxY() const {
    return std::max(0.0f, FContentBounds.Bottom - GetViewportSize().Height);
}

void TScrollBox::SetViewportPosition(const TPointF& P) {
    const TPointF v{std::clamp(P.X, 0.0f, MaxX()), std::clamp(P.Y, 0.0f, MaxY())};
    // This exit also ends the exchange with the bars' OnChange handlers.
    if (v.X == FViewport.X && v.Y == FViewport.Y) return;
    FViewport = v;
    ApplyViewport();
    if (OnViewportPositionChange) OnViewportPositionChange(this);
}

void TScrollBox::ScrollBy(float dx, float dy) {
    SetViewportPosition({FViewport.X + dx, FViewport.Y + dy});
}

// The content moves against the viewport: scrolling down by 30 puts it at -30. FViewport has to be
// set beforehand, as the bars may call back and compare with it.
void TScrollBox::ApplyViewport() {
    FContent->SetPosition({-FViewport.X, -FViewport.Y});
    FVScroll->SetValue(FViewport.Y);
    FHScroll->SetValue(FViewport.X);
    ViewportChanged();
}

void TScrollBox::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    TStyledControl::MouseWheel(Shift, WheelDelta, Handled);
    if (Handled) return;
    const float d = -float(WheelDelta) / 120 * cWheelStep;
    // The wheel scrolls sideways with Shift or when there is nothing to scroll vertically. A
    // positive notch gives -48, towards the start.
    if (Shift.Contains(ssShift) || MaxY() <= 0)
        ScrollBy(d, 0);
    else
        ScrollBy(0, d);
    Handled = true;
}

void TScrollBox::DoRealign() {
    TStyledControl::DoRealign();
    UpdateContent();
}

void TScrollBox::UpdateContent() {
    // Sizing the content and the bars below triggers new layouts that come back here, and the flag
    // cuts them off. The checks for null cover layouts during construction, before all parts
    // exist.
    if (FUpdating || !FContent || !FVScroll || !FHScroll || IsDestroying()) return;
    FUpdating = true;
    const float barV = FVScroll->GetWidth() > 0 ? FVScroll->GetWidth() : 10;
    const float barH = FHScroll->GetHeight() > 0 ? FHScroll->GetHeight() : 10;
    FVScroll->SetWidth(barV);
    FHScroll->SetHeight(barH);
    // Two rounds: showing one bar narrows the viewport and may call for the other.
    bool showV = false, showH = false;
    // For example, a 200 by 200 box with bars of 10 and a content of 195 by 300: round one asks
    // for the vertical bar, round two has 190 left for 195 and asks for the horizontal one as
    // well.
    for (int round = 0; round < 2; ++round) {
        const float vw = GetWidth() - (showV ? barV : 0);
        const float vh = GetHeight() - (showH ? barH : 0);
        if (FitsWidth()) {
            // Rows stacked at the top or bottom need their full heights, whatever the viewport's.
            const TRectF pad = FContent->GetPadding().GetRect();
            float needed = pad.Top + pad.Bottom;
            for (TFmxObject* o : FContent->GetChildren()) {
                TControl* c = o->AsControl();
                if (!c || !c->GetVisible()) continue;
                const TRectF m = c->GetMargins().GetRect();
                switch (c->GetAlign()) {
                case TAlignLayout::Top:
                case TAlignLayout::Bottom:
                case TAlignLayout::MostTop:
                case TAlignLayout::MostBottom:
                    // Stacked rows add up: heights of 30 and 40, each with a top margin of 5, need
                    // 80.
                    needed += c->GetHeight() + m.Top + m.Bottom;
                    break;
                case TAlignLayout::None:
                    // Controls placed freely do not add up; the lowest bottom edge counts.
                    needed = std::max(needed, c->GetBoundsRect().Bottom + m.Bottom);
                    break;
                default:
                    break;
                }
            }
            // Sized before the children are measured below, because aligned children take their
            // bounds from the content.
            FContent->SetSize(vw, std::max(vh, needed));
        }
        TRectF b;
        bool any = false;
        for (TFmxObject* o : FContent->GetChildren()) {
            TControl* c = o->AsControl();
            if (!c || !c->GetVisible()) continue;
            const TRectF m = c->GetMargins().GetRect();
            const TRectF r = c->GetBoundsRect();
            const TRectF withMargins(r.Left - m.Left, r.Top - m.Top, r.Right + m.Right, r.Bottom + m.Bottom);
            b = any ? TRectF::Union(b, withMargins) : withMargins;
            any = true;
        }
        // The bounds start at 0, 0, so children at negative positions cannot be scrolled to.
        FContentBounds = TRectF(0, 0, any ? std::max(0.0f, b.Right) : 0, any ? std::max(0.0f, b.Bottom) : 0);
        // The half pixel keeps a rounding difference from bringing up a bar.
        showV = ShowScrollBars && FContentBounds.Bottom > vh + 0.5f;
        showH = ShowScrollBars && !FitsWidth() && FContentBounds.Right > vw + 0.5f;
    }
    // GetViewportSize reads the visibility, so it is set before the bars are placed and given
    // their ranges.
    FVScroll->SetVisible(showV);
    FHScroll->SetVisible(showH);
    const TSizeF vp = GetViewportSize();
    FVScroll->SetBounds(GetWidth() - barV, 0, barV, vp.Height);
    FHScroll->SetBounds(0, GetHeight() - barH, vp.Width, barH);
    // Max is at least the viewport, so a content that fits leaves the bar a single position, 0.
    FVScroll->SetMax(std::max(FContentBounds.Bottom, vp.Height));
    FVScroll->SetViewportSize(vp.Height);
    FHScroll->SetMax(std::max(FContentBounds.Right, vp.Width));
    FHScroll->SetViewportSize(vp.Width);
    if (!FitsWidth())
        FContent->SetSize(std::max(FContentBounds.Right, vp.Width), std::max(FContentBounds.Bottom, vp.Height));
    // The content may have shrunk below the old position: at 300 in a viewport of 200, a content
    // now 300 high brings the position back to 100.
    FViewport = {std::clamp(FViewport.X, 0.0f, MaxX()), std::clamp(FViewport.Y, 0.0f, MaxY())};
    ApplyViewport();
    FVScroll->BringToFront();
    FHScroll->BringToFront();
    FUpdating = false;
}

// ---------------------------------------------------------------- splitter

TSplitter::TSplitter(TComponent* AOwner) : TStyledControl(AOwner) {
    SetAutoCapture(true);
    SetAlign(TAlignLayout::Left);
    SetSize(5, 5);
    SetCursor(crHSplit);
}

// True when the splitter moves up and down, that is, when it lies as a horizontal strip between
// controls stacked at the top or bottom.
bool TSplitter::Vertical() const {
    switch (GetAlign()) {
    case TAlignLayout::Top:
    case TAlignLayout::Bottom:
    case TAlignLayout::MostTop:
    case TAlignLayout::MostBottom:
        return true;
    default:
        return false;
    }
}

// Takes the last visible sibling before the splitter with the same alignment, which is the one
// laid out right next to it. Siblings added after the splitter are not considered; with none
// found, a drag does nothing.
TControl* TSplitter::GetControlToResize() const {
    const TFmxObject* p = GetParent();
    if (!p) return nullptr;
    TControl* found = nullptr;
    for (TFmxObject* o : p->GetChildren()) {
        if (o == this) break;
        TControl* c = o->AsControl();
        if (c && c->GetVisible() && c->GetAlign() == GetAlign()) found = c;
    }
    return found;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    FTarget = GetControlToResize();
    if (!FTarget) return;
    // The splitter moves along with the control it resizes, so local coordinates would shift
    // during the drag; absolute ones do not.
    const TPointF abs = LocalToAbsolute({X, Y});
    FDownAt = Vertical() ? abs.Y : abs.X;
    FStartSize = Vertical() ? FTarget->GetHeight() : FTarget->GetWidth();
    // The resized control may take what the parent has, less the splitter and MinSize for the rest.
    float room = 0;
    if (const TControl* pc = GetParentControl()) {
        const TRectF pad = const_cast<TControl*>(pc)->GetPadding().GetRect();
        room = Vertical() ? pc->GetHeight() - pad.Top - pad.Bottom : pc->GetWidth() - pad.Left - pad.Right;
    } else if (auto* form = dynamic_cast<TCommonCustomForm*>(GetParent())) {
        room = float(Vertical() ? form->GetClientHeight() : form->GetClientWidth());
    }
    const TRectF m = GetMargins().GetRect();
    // In a parent 400 wide without padding, a splitter of 5 without margins and a MinSize of 20
    // leave at most 375.
    FMaxSize = room - MinSize - (Vertical() ? GetHeight() + m.Top + m.Bottom : GetWidth() + m.Left + m.Right);
}

void TSplitter::CalcSplitSize(float X, float Y) {
    if (!FTarget) return;
    const TPointF abs = LocalToAbsolute({X, Y});
    float delta = (Vertical() ? abs.Y : abs.X) - FDownAt;
    const TAlignLayout a = GetAlign();
    if (a == TAlignLayout::Right || a == TAlignLayout::Bottom || a == TAlignLayout::MostRight ||
        a == TAlignLayout::MostBottom)
        delta = -delta;
    // The size is worked out from the one at the start, so running past a limit and back adds up
    // no error. If the parent is too small for both, MinSize wins and the clamp's bounds stay in
    // order.
    const float size = std::clamp(FStartSize + delta, MinSize, std::max(MinSize, FMaxSize));
    if (Vertical())
        FTarget->SetHeight(size);
    else
        FTarget->SetWidth(size);
}

void TSplitter::MouseMove(TShiftState Shift, float X, float Y) {
    TStyledControl::MouseMove(Shift, X, Y);
    if (GetPressed()) CalcSplitSize(X, Y);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseUp(Button, Shift, X, Y);
    // The target is kept for the length of a drag only, so no pointer to a control outlives it.
    FTarget = nullptr;
}

// ---------------------------------------------------------------- expander

TExpander::TExpander(TComponent* AOwner) : TTextControl(AOwner) {
    SetClipChildren(true);
    // The top padding keeps aligned children below the header.
    GetPadding().SetTop(HeaderHeight);
    SetSize(200, 150);
    FExpandedHeight = 150;
}

TControl* TExpander::GetButton() const {
    TFmxObject* b = FindStyleResource(u"button");
    return b ? b->AsControl() : nullptr;
}

void TExpander::SetIsExpanded(bool v) {
    if (v == FIsExpanded) return;
    FIsExpanded = v;
    // Tells Resize that this height comes from the expander itself; otherwise collapsing would
    // record the header's height as the one to expand to.
    FChanging = true;
    SetHeight(v ? FExpandedHeight : HeaderHeight);
    FChanging = false;
    StartTriggerAnimation(this, u"IsExpanded");
    DoExpandedChanged();
}

void TExpander::DoExpandedChanged() {
    if (OnExpandedChanged) OnExpandedChanged(this);
}

bool TExpander::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (SameText(AProperty, u"IsExpanded")) {
        AValue = FIsExpanded;
        return true;
    }
    return TTextControl::GetTriggerState(AProperty, AValue);
}

void TExpander::Resize() {
    TTextControl::Resize();
    // Resizing while collapsed does not touch the remembered height, so the next expansion
    // restores the last open one.
    if (!FChanging && FIsExpanded) FExpandedHeight = GetHeight();
}

void TExpander::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TTextControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || Y >= HeaderHeight) return;
    const TControl* b = GetButton();
    // A disabled button in the style locks the whole header; a style without a button leaves it
    // clickable.
    if (b && !b->GetEnabled()) return;
    SetIsExpanded(!FIsExpanded);
}

// ---------------------------------------------------------------- frames

TGroupBox::TGroupBox(TComponent* AOwner) : TTextControl(AOwner) {
    // The larger top inset leaves room for the caption above the children.
    GetPadding().SetRect({10, 28, 10, 8});
}

TStatusBar::TStatusBar(TComponent* AOwner) : TStyledControl(AOwner) {
    SetAlign(TAlignLayout::Bottom);
    SetHeight(22);
}

TToolBar::TToolBar(TComponent* AOwner) : TStyledControl(AOwner) {
    SetAlign(TAlignLayout::Top);
    SetHeight(40);
}

TSizeGrip::TSizeGrip(TComponent* AOwner) : TStyledControl(AOwner) {
    SetSize(16, 16);
    SetAutoCapture(true);
    SetCursor(crSizeNWSE);
}

void TSizeGrip::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseDown(Button, Shift, X, Y);
    auto* form = dynamic_cast<TCommonCustomForm*>(TopParent(this));
    if (Button != mbLeft || !form) return;
    FDragging = true;
    // Size and pointer are recorded once at the start, and each move works from them, so rounding
    // does not pile up.
    FDownScreen = LocalToScreen({X, Y});
    FStartSize = {float(form->GetWidth()), float(form->GetHeight())};
}

void TSizeGrip::MouseMove(TShiftState Shift, float X, float Y) {
    TStyledControl::MouseMove(Shift, X, Y);
    auto* form = dynamic_cast<TCommonCustomForm*>(TopParent(this));
    if (!FDragging || !form) return;
    // Screen points: the grip itself moves with the corner it drags.
    const TPointF now = LocalToScreen({X, Y});
    // From 400 by 300, moving 15 right and 10 up gives 415 by 290. The top left corner stays, and
    // neither side goes below one pixel.
    const float w = FStartSize.Width + (now.X - FDownScreen.X);
    const float h = FStartSize.Height + (now.Y - FDownScreen.Y);
    form->SetBounds(form->GetLeft(), form->GetTop(), std::max(1, int(std::lround(w))),
                    std::max(1, int(std::lround(h))));
}

void TSizeGrip::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TStyledControl::MouseUp(Button, Shift, X, Y);
    FDragging = false;
}
