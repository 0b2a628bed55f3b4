// The chat side panel of the conference window: one tab per open chat, picked through a drop-down list
// with an unread badge per chat, and the buttons to start, stop, print, save, float and dock chats.
#pragma once

#include "client/logic/HX.View.Chats.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/FMX.vxTabControl.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TFrameChats : public TFrame, public IViewChats, public IvxGetText {
  public:
    explicit TFrameChats(TComponent* AOwner);
    ~TFrameChats() override;
    TFrameChats(const TFrameChats&) = delete;
    TFrameChats& operator=(const TFrameChats&) = delete;

    // IViewChats
    void CreateChatView(const String& lChatDN, IViewChat*& lView) override;
    void Flash(int32_t lTabIndex) override;
    void UpdateControls() override;
    // IvxGetText
    void OnChangeLanguage(TObject* Sender) override;

    // Shows "No chat is open".
    void HideChat();
    // For a meeting without chat: uncovers "Chat feature unavailable in this meeting.".
    void HideChatFeature();

    void OnActivateChatEvent(const String& lChatDN);
    void OnCloseChatEvent(const String& lChatDN);

    // The controls, built in code.
    TvxRectangle* RectangleCannotChat = nullptr;
    TvxLabel* LabelCannotChatTitle = nullptr;
    TvxLabel* LabelCannotChatMessage = nullptr;
    TvxImage* ImageCannotChat = nullptr;
    TvxLayout* LayoutChat = nullptr;
    TvxPanel* PanelTop = nullptr;
    TvxImageButton* ButtonAddChat = nullptr;
    TvxComboBox* ComboBoxChat = nullptr;
    TvxImageButton* ButtonDock = nullptr;
    TvxImageButton* ButtonFloat = nullptr;
    TvxLayout* LayoutContent = nullptr;
    TvxPanel* PanelButtons = nullptr;
    TvxImageButton* ButtonPrint = nullptr;
    TvxImageButton* ButtonSave = nullptr;
    TvxImageButton* ButtonDelete = nullptr;
    // A tab's tag string is its chat DN.
    TvxTabControl* TabControlChat = nullptr;
    TvxRectangle* RectangleNoChats = nullptr;
    TvxLabel* LabelNoChatTitle = nullptr;
    TvxLabel* LabelNoChatMessage = nullptr;
    TvxImage* ImageNoChat = nullptr;

  private:
    void BuildControls();
};
