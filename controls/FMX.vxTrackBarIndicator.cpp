/*
 * Stretches a style's indicator up to the middle of the thumb and shows the current value in a
 * hint beside it. Applying a style finds the indicator and creates the hint; freeing the style
 * drops both first, since they refer to its parts. A realign resizes the indicator and renews the
 * hint's text, so one path serves both. While enabled, the hint sits in the track bar's mouse-move
 * event and passes each move on to the handler it replaced.
 */
#include "controls/FMX.vxTrackBarIndicator.h"

#include <charconv>
#include <cmath>

// ---------------------------------------------------------------- the value hint

TvxTrackBarIndicator::TShowTrackValue::TShowTrackValue(TControl* AOwner, TControl* AThumb, TOrientation AOrientation,
                                                       int AMarginLength)
    : TvxHint(AOwner), FThumb(AThumb), FOrientation(AOrientation), FMarginLength(AMarginLength) {}

// In a destructor this runs the class's own version, which gives the owner its old handler back
// before this object is gone.
TvxTrackBarIndicator::TShowTrackValue::~TShowTrackValue() {
    DoSetEnable(false);
}

void TvxTrackBarIndicator::TShowTrackValue::DoSetEnable(bool Value) {
    // Enabling twice would save HintMouseMove as the original handler, and it would then call
    // itself without end.
    if (Value == GetEnable() || !Owner()) return;
    if (Value) {
        FOrigOnMouseMove = Owner()->OnMouseMove;
        Owner()->OnMouseMove = MakeMethod(this, &TShowTrackValue::HintMouseMove);
    } else {
        Owner()->OnMouseMove = FOrigOnMouseMove;
        FOrigOnMouseMove = nullptr;
    }
    TvxHint::DoSetEnable(Value);
}

void TvxTrackBarIndicator::TShowTrackValue::HintMouseMove(TObject* Sender, TShiftState Shift, float X, float Y) {
    // While the delay timer runs the hint waits for it; an empty text is not shown.
    if (!TimerRunning() && !GetText().empty()) DoShowHint(true);
    if (FOrigOnMouseMove) FOrigOnMouseMove(Sender, Shift, X, Y);
}

void TvxTrackBarIndicator::TShowTrackValue::DoShowHint(bool Visible) {
    TvxHint::DoShowHint(Visible);
    // The base goes first, and the label is aligned only if it exists by then.
    if (Visible && GetHintMessageLabel()) {
        GetHintMessageLabel()->SetTextAlign(TTextAlign::Center);
        if (TText* t = GetHintMessageLabel()->GetTextObject()) t->VertTextAlign = TTextAlign::Center;
    }
}

// With automatic placing a horizontal bar centres the panel on the thumb: left 100, width 9 and a
// panel 40 wide give 100 + 4.5 - 20 = 84.5. A vertical bar puts it to the right of the thumb.
float TvxTrackBarIndicator::TShowTrackValue::GetHintX() {
    if (!GetPanel() || !GetHintMessageLabel()) return 0;
    if (!GetAutoLocate()) return TvxHint::GetHintX();
    const TRectF t = FThumb->GetAbsoluteRect();
    if (FOrientation == TOrientation::Horizontal) return t.Left + t.Width() / 2 - GetPanel()->GetWidth() / 2;
    return t.Right + float(FMarginLength);
}

float TvxTrackBarIndicator::TShowTrackValue::GetHintY() {
    if (!GetPanel() || !GetHintMessageLabel()) return 0;
    if (!GetAutoLocate()) return TvxHint::GetHintY();
    const TRectF t = FThumb->GetAbsoluteRect();
    // Above the thumb: top 60, a panel 20 high and a margin of 3 give 37.
    if (FOrientation == TOrientation::Horizontal) return t.Top - GetPanel()->GetHeight() - float(FMarginLength);
    return t.Top + t.Height() / 2 - GetPanel()->GetHeight() / 2;
}

// ---------------------------------------------------------------- the track bar

TvxTrackBarIndicator::TvxTrackBarIndicator(TComponent* AOwner)
    : TvxFocusExit(AOwner), FHint(std::make_unique<TvxHint>(this)) {
    SetStyleLookup(u"vxtrackbarindicatorstyle");
    Frequency = 1;
    SetSize(100, 8);
}

TvxTrackBarIndicator::~TvxTrackBarIndicator() {
    // Released while the track bar is still whole, as the hint's destructor writes to the owner's
    // OnMouseMove.
    FTrackValue.reset();
    FHint.reset();
}

// Null when the style has no such part, so callers have to test it.
TControl* TvxTrackBarIndicator::Thumb() const {
    auto* o = FindStyleResource(u"thumb");
    return o ? o->AsControl() : nullptr;
}

void TvxTrackBarIndicator::SetThumbLength(int v) {
    // Stored even without a thumb; ApplyStyle applies it later.
    FThumbLength = v;
    ApplyThumb();
    Realign();
}

void TvxTrackBarIndicator::SetThumbMargin(int AIndex, int AValue) {
    FThumbMargins[AIndex] = AValue;
    ApplyThumb();
}

// The thumb's length along the track is ThumbLength; across it the margins on the long sides apply.
void TvxTrackBarIndicator::ApplyThumb() {
    TControl* thumb = Thumb();
    if (!thumb) return;
    TBounds& m = thumb->GetMargins();
    if (Orientation == TOrientation::Vertical) {
        m.SetLeft(float(FThumbMargins[2]));
        m.SetRight(float(FThumbMargins[3]));
        thumb->SetSize(GetWidth() - m.GetLeft() - m.GetRight(), float(FThumbLength));
    } else {
        m.SetTop(float(FThumbMargins[0]));
        m.SetBottom(float(FThumbMargins[1]));
        // Negative margins make the thumb thicker than the track: height 12 with -2 on both sides
        // gives 16.
        thumb->SetSize(float(FThumbLength), GetHeight() - m.GetTop() - m.GetBottom());
    }
}

void TvxTrackBarIndicator::ApplyStyle() {
    TvxFocusExit::ApplyStyle();
    auto* indicator = FindStyleResource(Orientation == TOrientation::Vertical ? u"vindicator" : u"hindicator");
    FIndicator = indicator ? indicator->AsControl() : nullptr;
    if (TControl* thumb = Thumb()) {
        // The assignment destroys a previous hint, which restores the mouse handler before the new
        // one hooks in at SetEnable. The public hint settings are read only here, so later changes
        // wait for the next style.
        FTrackValue = std::make_unique<TShowTrackValue>(this, thumb, Orientation, TrackValueMarginLength);
        FTrackValue->SetDelay(DelayShowValue);
        FTrackValue->SetAutoLocate(TrackValueAutoLocate);
        FTrackValue->SetEnable(EnableShowValue);
        ApplyThumb();
    }
    Realign();
}

void TvxTrackBarIndicator::FreeStyle() {
    // Must precede the inherited call, because the hint holds a pointer to the style's thumb.
    FTrackValue.reset();
    FIndicator = nullptr;
    TvxFocusExit::FreeStyle();
}

String TvxTrackBarIndicator::ValueText() const {
    if (ShowValueType == TTrackBarShowValueType::tbAudioVolume) {
        // Value / 655.35 in whole numbers: in floating point 65535 / 655.35 falls just below 100.
        const int64_t v = int64_t(std::llround(double(GetValue())));
        // Division rounds down: 655 gives 65500 / 65535 = 0 and 656 gives 65600 / 65535 = 1.
        return IntToStr(v * 100 / 65535);
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, GetValue());
    // to_chars writes no terminating zero, so the end comes from r.ptr.
    return UTF8Decode(std::string(buf, r.ptr));
}

void TvxTrackBarIndicator::DoRealign() {
    // The base has its turn before the thumb's position is read below.
    TvxFocusExit::DoRealign();
    TControl* thumb = Thumb();
    if (FIndicator && thumb) {
        // A thumb at 95 that is 9 wide gives an indicator of 99.5; a negative result is raised to
        // 0.
        const TPointF p = thumb->GetPosition().GetPoint();
        if (Orientation == TOrientation::Horizontal)
            FIndicator->SetWidth(std::max(0.f, p.X + thumb->GetWidth() / 2));
        else
            FIndicator->SetHeight(std::max(0.f, p.Y + thumb->GetHeight() / 2));
    }
    if (FTrackValue) FTrackValue->SetText(ValueText());
}
