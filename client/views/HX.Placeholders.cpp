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

TFrameAttendees::TFrameAttendees(TComponent* AOwner) : TFrame(AOwner) {
    TabControlAttendees = Part<TvxTabControl>(this, u"TabControlAttendees", TAlignLayout::Client);
    TabItemRaise = Part<TvxTabItem>(TabControlAttendees, u"TabItemRaise", TAlignLayout::None);
    TabItemRaise->SetVisible(false);
    PanelDown = Part<TvxPanel>(this, u"PanelDown", TAlignLayout::Bottom);
    PanelDown->SetHeight(32);
    ButtonAdmitNext = Part<TvxButton>(PanelDown, u"ButtonAdmitNext", TAlignLayout::Left);
    ButtonAdmitNext->SetVisible(false);
}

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
