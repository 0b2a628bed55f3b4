// Building blocks of the settings pages: rows stacked from the top of a scrolling page, section titles,
// check boxes and radio buttons with their hints. Shared by the pages of the settings dialog only.
#pragma once

#include <initializer_list>

#include "common/vxLanguage.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Build.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.StdCtrls.h"

namespace lqsettingsui {

constexpr float cRowHeight = 24, cIndent = 20;

inline TvxLabel* Title(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, 36);
    label->SetStyleLookup(u"ExLargeLabelStyle");
    label->SetText(lText);
    return label;
}

inline TvxLabel* Section(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, 26);
    TFont font;
    font.Style = TFontStyles{fsBold};
    label->SetFont(font);
    label->GetMargins().SetTop(10);
    label->SetText(lText);
    return label;
}

inline TvxLabel* Text(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText,
                      float lHeight = cRowHeight) {
    auto* label = Make<TvxLabel>(lOwner, lParent, lName, TAlignLayout::Top, lHeight);
    label->SetWordWrap(true);
    label->GetMargins().SetRect({cIndent, 0, 8, 0});
    label->SetText(lText);
    return label;
}

template <class T>
T* Choice(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText, const String& lHint) {
    auto* box = Make<T>(lOwner, lParent, lName, TAlignLayout::Top, cRowHeight);
    box->GetMargins().SetRect({cIndent, 2, 8, 0});
    box->SetText(lText);
    if (!lHint.empty()) {
        box->GetHint().SetText(lHint);
        box->GetHint().SetEnable(true);
    }
    return box;
}

inline TvxRadioButton* Radio(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lGroup,
                             const String& lText, const String& lHint = {}) {
    auto* radio = Choice<TvxRadioButton>(lOwner, lParent, lName, lText, lHint);
    radio->GroupName = lGroup;
    return radio;
}

// The index of the checked button of a group, -1 when none is.
inline int32_t CheckedOf(std::initializer_list<const TvxRadioButton*> lGroup) {
    int32_t i = 0;
    for (const TvxRadioButton* radio : lGroup) {
        if (radio->GetIsChecked()) return i;
        ++i;
    }
    return -1;
}

inline void CheckRadio(std::initializer_list<TvxRadioButton*> lGroup, int32_t lIndex) {
    int32_t i = 0;
    for (TvxRadioButton* radio : lGroup)
        radio->SetIsChecked(i++ == lIndex);
}

// Applies the style of every label under lRoot now, so that the first paint's fitting measures the texts in
// the fonts they are drawn in.
inline void ApplyLabelStyles(TFmxObject& lRoot) {
    for (TFmxObject* child : lRoot.GetChildren()) {
        if (auto* label = dynamic_cast<TvxLabel*>(child)) {
            label->NeedStyleLookup();
            label->ApplyStyleLookup();
        }
        ApplyLabelStyles(*child);
    }
}

inline TVertScrollBox* Content(TFrame* lFrame, const char16_t* lName) {
    auto* box = Make<TVertScrollBox>(lFrame, lFrame, lName, TAlignLayout::Client);
    box->GetMargins().SetRect({16, 8, 0, 0});
    return box;
}

} // namespace lqsettingsui
