/*
 * Keeps a small badge sized to its text. Setting the text or AutoSize and applying the style all
 * lead to UpdateBadge, which copies the text into the style's text object and, with AutoSize on,
 * measures it and resizes the control. The class is registered by name, so it can be made from
 * that name.
 */
#include "controls/FMX.vxTMSBadge.h"

#include <algorithm>

#include "platform/fmx/FMX.Styles.h"

namespace {

// Smallest side of a badge with text.
constexpr float cMinBadgeSize = 10;
// Room beside the text of a stretched badge.
constexpr float cBadgeExtraWidth = 5;

const bool cRegistered = [] {
    RegisterFmxClass(u"TvxTMSBadge", [] { return new TvxTMSBadge(nullptr); });
    return true;
}();

} // namespace

TvxTMSBadge::TvxTMSBadge(TComponent* AOwner) : TTMSFMXBaseControl(AOwner) {
    (void)cRegistered;
    SetStyleLookup(u"vxTMSBadgestyle");
    SetSize(10, 10);
}

TControl* TvxTMSBadge::GetContent() const {
    TFmxObject* o = FindStyleResource(u"badge");
    return o ? o->AsControl() : nullptr;
}

TText* TvxTMSBadge::GetTextObject() const {
    return dynamic_cast<TText*>(FindStyleResource(u"text"));
}

void TvxTMSBadge::SetText(const String& v) {
    if (v == FText) return;
    FText = v;
    UpdateBadge();
}

void TvxTMSBadge::SetAutoSize(bool v) {
    if (v == FAutoSize) return;
    FAutoSize = v;
    UpdateBadge();
}

void TvxTMSBadge::ApplyStyle() {
    TTMSFMXBaseControl::ApplyStyle();
    UpdateBadge();
}

TSizeF TvxTMSBadge::MeasureText(const TText& AText) const {
    TText probe;
    probe.WordWrap = AText.WordWrap;
    probe.SetFont(const_cast<TText&>(AText).GetFont());
    probe.SetText(AText.GetText());
    probe.SetAutoSize(true);
    return {probe.GetWidth(), probe.GetHeight()};
}

void TvxTMSBadge::UpdateBadge() {
    TText* t = GetTextObject();
    // Before the style is applied FText just waits; ApplyStyle calls this again.
    if (!t) return;
    t->SetText(FText);
    if (!FAutoSize || FText.empty()) return;
    const TSizeF size = MeasureText(*t);
    const TRectF m = t->GetMargins().GetRect();
    const float height = std::max(cMinBadgeSize, m.Top + size.Height + m.Bottom);
    // Never narrower than high: without margins, text of 8 by 14 gives 14 by 14, and 24 by 14
    // gives 29 by 14.
    SetSize(std::max(height, m.Left + size.Width + m.Right + cBadgeExtraWidth), height);
}
