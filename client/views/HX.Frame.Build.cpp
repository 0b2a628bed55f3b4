#include "client/views/HX.Frame.Build.h"

TvxLabel* AddCaptionedValue(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lCaption,
                            float lCaptionWidth) {
    auto* row = Make<TvxLayout>(lOwner, lParent, nullptr, TAlignLayout::Top, 20);
    auto* caption = Make<TvxLabel>(lOwner, row, nullptr, TAlignLayout::Left);
    caption->SetWidth(lCaptionWidth);
    caption->SetText(lCaption);
    return Make<TvxLabel>(lOwner, row, lName, TAlignLayout::Client);
}
