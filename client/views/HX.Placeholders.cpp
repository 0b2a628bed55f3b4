#include "client/views/HX.Placeholders.h"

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

void THTMLViewer::LoadFromString(const String& lHtml) {
    FHtml = lHtml;
    SetText(lHtml);
}
