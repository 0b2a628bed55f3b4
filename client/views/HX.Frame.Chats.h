// The chat side panel of the conference window: one tab per open chat, picked through a drop-down list
// with an unread badge per chat, and the buttons to start, stop, print, save, float and dock chats.
#pragma once

#include <functional>

#include "client/logic/HX.View.Chats.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/FMX.vxTabControl.h"
#include "controls/Shared.Form.BalloonBase.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TChatLogic;
class TFrameChat;
class TFramePopupNewChat;

// The face shows the selected chat as its row does: the unread badge, then the name.
class TChatComboBox : public TvxComboBox {
  public:
    using TvxComboBox::TvxComboBox;

  protected:
    void PaintContent(TCanvas& ACanvas, const TRectF& AFace) override;
};

class TFrameChats : public TFrame, public IViewChats, public IvxGetText {
  public:
    // Without a chat logic the process-wide one serves.
    explicit TFrameChats(TComponent* AOwner, TChatLogic* lChatLogic = nullptr);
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

    TChatLogic& Logic() const;
    // The meeting's own DN: messages from it are the user's own.
    String SelfDN() const;
    // Whether the panel is on screen: OnIsPanelShown when set (the main window knows its side menu and the
    // floating window), else whether the panel and its parents are visible.
    bool IsPanelShown() const;
    std::function<bool()> OnIsPanelShown;
    // The dock and float buttons ask the main window to move the panel.
    TNotifyEvent OnSwitchFloat;

    // The chat views in tab order, and the one shown; null when there is none.
    int32_t GetChatCount() const;
    TFrameChat* GetChat(int32_t lIndex) const;
    TFrameChat* FindChat(const String& lChatDN) const;
    TFrameChat* GetActiveChat() const;
    // The new-chat pop-up of ButtonAddChat while it exists.
    TFramePopupNewChat* GetPopupNewChat() const { return FPopupNewChat; }

    // The controls, built in code.
    TvxRectangle* RectangleCannotChat = nullptr;
    TvxLabel* LabelCannotChatTitle = nullptr;
    TvxLabel* LabelCannotChatMessage = nullptr;
    TvxImage* ImageCannotChat = nullptr;
    TvxLayout* LayoutChat = nullptr;
    TvxPanel* PanelTop = nullptr;
    TvxImageButton* ButtonAddChat = nullptr;
    TChatComboBox* ComboBoxChat = nullptr;
    TvxImageButton* ButtonDock = nullptr;
    TvxImageButton* ButtonFloat = nullptr;
    TvxLayout* LayoutContent = nullptr;
    TvxPanel* PanelButtons = nullptr;
    TvxImageButton* ButtonPrint = nullptr;
    TvxImageButton* ButtonSave = nullptr;
    TvxImageButton* ButtonDelete = nullptr;
    // A tab's tag string is its chat DN, its tag object the chat's view.
    TvxTabControl* TabControlChat = nullptr;
    TvxRectangle* RectangleNoChats = nullptr;
    TvxLabel* LabelNoChatTitle = nullptr;
    TvxLabel* LabelNoChatMessage = nullptr;
    TvxImage* ImageNoChat = nullptr;

  private:
    void BuildControls();
    TvxImageButton* AddButton(const char16_t* lName, TFmxObject* lParent, TAlignLayout lAlign, const char16_t* lHint,
                              int lGlyph, void (TFrameChats::*lClick)(TObject*));
    void BuildNotice(TvxRectangle*& lRect, TvxLabel*& lTitle, TvxLabel*& lMessage, TvxImage*& lImage,
                     const char16_t* lPrefix, const char16_t* lMessageName, const char16_t* lMessageText);
    void ButtonAddChatClick(TObject* Sender);
    void ButtonDeleteClick(TObject* Sender);
    void ButtonDockClick(TObject* Sender);
    void ButtonFloatClick(TObject* Sender);
    void ButtonPrintClick(TObject* Sender);
    void ButtonSaveClick(TObject* Sender);
    void ButtonDeleteMouseEnter(TObject* Sender);
    void ButtonDeleteMouseLeave(TObject* Sender);
    void ComboBoxChatChange(TObject* Sender);
    void TabControlChatChange(TObject* Sender);
    void SelectTab(int32_t lIndex);

    TChatLogic* const FChatLogic;
    TFormBalloonFrame* FFormNewChat = nullptr;
    TFramePopupNewChat* FPopupNewChat = nullptr;
};
