#include "client/views/HX.Frame.Chats.h"

TFrameChats::TFrameChats(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameChats");
    BuildControls();
}

TFrameChats::~TFrameChats() = default;

void TFrameChats::BuildControls() {
    SetSize(320, 616);
    SetAlign(TAlignLayout::Client);
    RectangleCannotChat = new TvxRectangle(this);
    RectangleCannotChat->SetParent(this);
    RectangleCannotChat->SetAlign(TAlignLayout::Contents);
    LayoutChat = new TvxLayout(this);
    LayoutChat->SetParent(this);
    LayoutChat->SetAlign(TAlignLayout::Client);
    PanelTop = new TvxPanel(this);
    PanelTop->SetParent(LayoutChat);
    PanelTop->SetAlign(TAlignLayout::Top);
    PanelTop->SetHeight(30);
    ButtonFloat = new TvxImageButton(this);
    ButtonFloat->SetParent(PanelTop);
    ButtonFloat->SetAlign(TAlignLayout::Right);
    ButtonDock = new TvxImageButton(this);
    ButtonDock->SetParent(PanelTop);
    ButtonDock->SetAlign(TAlignLayout::Right);
    ButtonDock->SetVisible(false);
    LayoutContent = new TvxLayout(this);
    LayoutContent->SetParent(LayoutChat);
    LayoutContent->SetAlign(TAlignLayout::Client);
    TabControlChat = new TvxTabControl(this);
    TabControlChat->SetParent(LayoutContent);
    TabControlChat->SetAlign(TAlignLayout::Client);
}

void TFrameChats::CreateChatView(const String& /*lChatDN*/, IViewChat*& lView) {
    lView = nullptr;
}

void TFrameChats::Flash(int32_t /*lTabIndex*/) {}

void TFrameChats::UpdateControls() {}

void TFrameChats::OnChangeLanguage(TObject* /*Sender*/) {}

void TFrameChats::HideChat() {}

void TFrameChats::HideChatFeature() {}

void TFrameChats::OnActivateChatEvent(const String& /*lChatDN*/) {}

void TFrameChats::OnCloseChatEvent(const String& /*lChatDN*/) {}
