#include "client/views/HX.Frame.PopupZoomSetting.h"

#include "client/model/HX.SharePicture.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr float cHeaderHeight = 25;
constexpr float cContentPadding = 12;
constexpr TAlphaColor cBorderColor = 0xFFB9B9B9;

String ZoomEntryText(int lIndex) {
    switch (ShareZoomEntryRate(lIndex)) {
    case szrFitView:
        return UILanguage().Translate(u"Fit In View");
    case szrFitWidth:
        return UILanguage().Translate(u"Fit To Width");
    case szr100:
        return UILanguage().Translate(u"Actual Size");
    default:
        return IntToStr(ShareZoomEntryTag(lIndex)) + u"%";
    }
}

} // namespace

TvxComboBox* BuildSharePopupSetting(TFrame& lFrame, const String& lHeader, float lWidth, int lDropDownCount,
                                    TvxLabel*& lLabelHeader) {
    lFrame.SetSize(lWidth, 73);
    auto* border = Make<TvxRectangle>(&lFrame, &lFrame, u"RectangleBorder", TAlignLayout::Client);
    border->SetFillColor(0xFFFFFFFF);
    border->SetStrokeColor(cBorderColor);
    border->SetHitTest(false);
    lLabelHeader = Make<TvxLabel>(&lFrame, &lFrame, u"LabelHeader", TAlignLayout::Top, cHeaderHeight);
    lLabelHeader->GetMargins().SetLeft(cContentPadding);
    lLabelHeader->SetText(lHeader);
    auto* content = Make<TvxLayout>(&lFrame, &lFrame, u"LayoutContent", TAlignLayout::Client);
    content->GetPadding().SetRect({cContentPadding, 6, cContentPadding, cContentPadding});
    auto* combo = Make<TvxComboBox>(&lFrame, content, nullptr, TAlignLayout::Top, 24);
    combo->DropDownCount = lDropDownCount;
    return combo;
}

void FillShareZoomEntries(TComboBox& lComboBox, bool) {
    lComboBox.Clear();
    for (int i = 0; i < cShareZoomEntryCount; ++i) {
        TListBoxItem* item = lComboBox.AddItem(ZoomEntryText(i));
        item->SetTagFloat(float(ShareZoomEntryTag(i)));
    }
}

void TranslateShareZoomEntries(TComboBox& lComboBox) {
    for (int i = 0; i < lComboBox.GetCount() && i < cShareZoomEntryCount; ++i)
        lComboBox.GetListItem(i)->SetText(ZoomEntryText(i));
}

TFramePopupZoomSetting::TFramePopupZoomSetting(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"Create", [&] {
        SetName(u"FramePopupZoomSetting");
        ComboBoxZoom = BuildSharePopupSetting(*this, UILanguage().Translate(u"Zoom"), 190, 10, LabelHeader);
        ComboBoxZoom->SetName(u"ComboBoxZoom");
        FillShareZoomEntries(*ComboBoxZoom, true);
        ComboBoxZoom->OnChange = MakeMethod(this, &TFramePopupZoomSetting::ComboBoxZoomChange);
        UILanguage().RegisterComponent(this, true);
    });
}

TFramePopupZoomSetting::~TFramePopupZoomSetting() {
    Guarded(this, u"Destroy", [&] { UILanguage().UnregisterComponent(this); });
}

void TFramePopupZoomSetting::InitializePage(int lIndex) {
    Guarded(this, u"InitializePage", [&] {
        if (ComboBoxZoom->GetItemIndex() == lIndex) {
            FAllowChange = true;
            return;
        }
        FAllowChange = false;
        ComboBoxZoom->SetItemIndex(lIndex);
    });
}

void TFramePopupZoomSetting::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        LabelHeader->SetText(UILanguage().Translate(u"Zoom"));
        TranslateShareZoomEntries(*ComboBoxZoom);
    });
}

void TFramePopupZoomSetting::ComboBoxZoomChange(TObject*) {
    Guarded(this, u"ComboBoxZoomChange", [&] {
        if (!FAllowChange) {
            FAllowChange = true;
            return;
        }
        if (OnChangeZoom) OnChangeZoom(this, ComboBoxZoom->GetItemIndex());
    });
}
