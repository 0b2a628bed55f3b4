#include "client/views/HX.Placeholders.h"

#include "client/views/HX.Form.Privileges.h"

namespace {

template <class T> T* Part(TFmxObject* lParent, const char16_t* lName, TAlignLayout lAlign) {
    auto* control = new T(lParent);
    control->SetName(lName);
    control->SetParent(lParent);
    control->SetAlign(lAlign);
    return control;
}

} // namespace

TFrameFiles::TFrameFiles(TComponent* AOwner) : TFrame(AOwner) {
    PanelButtons = Part<TvxPanel>(this, u"PanelButtons", TAlignLayout::Bottom);
    PanelButtons->SetHeight(32);
}

std::unique_ptr<TStringList> TFrameFiles::GetDstSharedFiles() {
    return std::make_unique<TStringList>();
}

TFrameVideo::TFrameVideo(TComponent* AOwner) : TFrame(AOwner) {
    LayoutFloated = Part<TvxLayout>(this, u"LayoutFloated", TAlignLayout::Top);
    LayoutFloated->SetHeight(28);
    ButtonFloat = Part<TvxButton>(LayoutFloated, u"ButtonFloat", TAlignLayout::Right);
    ButtonDock = Part<TvxButton>(LayoutFloated, u"ButtonDock", TAlignLayout::Right);
    ButtonDock->SetVisible(false);
    ComboBoxSize = Part<TvxComboBox>(LayoutFloated, u"ComboBoxSize", TAlignLayout::Left);
    ComboBoxSize->SetVisible(false);
}

void THTMLViewer::LoadFromString(const String& lHtml) {
    FHtml = lHtml;
    SetText(lHtml);
}

IViewPrivileges* TViewsFactory::CreatePrivilegesView() {
    return new TFormPrivileges(Application);
}
