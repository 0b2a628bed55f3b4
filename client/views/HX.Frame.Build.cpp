#include "client/views/HX.Frame.Build.h"

TvxLabel* AddCaptionedValue(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lCaption,
                            float lCaptionWidth) {
    auto* row = Make<TvxLayout>(lOwner, lParent, nullptr, TAlignLayout::Top, 20);
    auto* caption = Make<TvxLabel>(lOwner, row, nullptr, TAlignLayout::Left);
    caption->SetWidth(lCaptionWidth);
    caption->SetText(lCaption);
    return Make<TvxLabel>(lOwner, row, lName, TAlignLayout::Client);
}

TMenuItem* AddMenuItem(TComponent* lOwner, TFmxObject* lMenu, const char16_t* lName, const char16_t* lText,
                       TNotifyEvent lClick) {
    auto* item = new TMenuItem(lOwner);
    item->SetName(lName);
    item->SetText(lText);
    item->SetStyleLookup(u"menuitemmrvstyle");
    item->OnClick = std::move(lClick);
    item->SetParent(lMenu);
    return item;
}

void SetBold(TTextControl& lControl) {
    TFont f = lControl.GetFont();
    f.Style = {TFontStyle::fsBold};
    lControl.SetFont(f);
}

TvxLabel* AddPlacedLabel(TComponent* lOwner, TFmxObject* lParent, const String& lText, float lX, float lY, float lWidth,
                         bool lBold) {
    auto* l = Make<TvxLabel>(lOwner, lParent, lX, lY, lWidth, 20);
    l->SetText(lText);
    if (lBold) SetBold(*l);
    return l;
}
