// The chats page of the contact-list program's main window: one row per chat of the sign-in, the chat
// windows it makes and owns, the desktop notice of an incoming line and the invitation to a chat someone
// else started, and the sum of unseen lines for the main window's badge. The chat logic's chats view.
// Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "common/vxGetText.h"
#include "contacts/logic/LQ.Logic.Chat.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxListBox.h"
#include "controls/FMX.vxMenus.h"
#include "platform/fmx/FMX.Forms.h"

class TFormChat;
class TFormConfirmChat;
class TFrameChatListItem;
class TSharedBaseContact;

class TFrameChats : public TFrame, public IViewChats, public IvxGetText {
  public:
    explicit TFrameChats(TComponent* AOwner);
    ~TFrameChats() override;
    TFrameChats(const TFrameChats&) = delete;
    TFrameChats& operator=(const TFrameChats&) = delete;

    // ---- IViewChats
    void DeleteOidFromChat(const TGUID& lChatID, const TGUID& lOid) override;
    void AddOidToChat(const TGUID& lChatID, const TGUID& lOid) override;
    void GetChatView(const TGUID& lChatID, IViewChat*& lView) override;
    void CreateChat(const TGUID& lChatID, const std::vector<TGUID>& lMembers, IViewChat*& lView,
                    bool lAutoShow) override;
    bool ShowChatNotificationUI(const TChatInfo* lChatInfo, TMemberOID* lSender, int32_t lDuration) override;

    // Starts a chat with the chosen contacts and groups, after a confirmation when a group is among them
    // (the contacts page's "start a chat with the selected contacts" comes here).
    void ShowConfirmationForChat(const std::vector<TSharedBaseContact*>& lContacts, bool lGroupSelected);
    void OpenChat();
    // A new chat with contacts the user chooses, as the page's own button starts it.
    void NewChat() { ButtonCreateChatClick(nullptr); }
    // Deletes the selected chats after the user confirmed.
    void DeleteChat();
    void SetChatsVisible(bool lVisible);
    void SetAllowContacts(bool lAllow);
    int32_t GetChatSelectionsCount();
    // On sign-out: the user leaves every chat.
    void Disconnect();
    void OnChangeLanguage(TObject*) override {}

    TFormChat* GetChatForm(const TGUID& lChatID);
    TFrameChatListItem* GetChatCell(const TGUID& lChatID);
    int32_t GetChatCount();
    // The invitation windows now open.
    const std::vector<TFormConfirmChat*>& GetConfirmForms() const { return FConfirmForms; }
    // The header of the desktop notice of a line from lSenderCN.
    static String NoticeHeader(const String& lSenderCN);

    // Raised with the sum of the unseen lines of all chats.
    std::function<void(int32_t lCount)> FOnUpdateBadgeCount;

    TvxLayout* LayoutHeader = nullptr;
    TvxButton* ButtonCreateChat = nullptr;
    TvxLayout* PanelTitle = nullptr;
    TvxListBox* ListChats = nullptr;
    TvxPopupMenu* PopupMenuChatList = nullptr;

  private:
    void BuildControls();
    TListBoxItem* FindNode(const TGUID& lChatID);
    void UpdateBadgeSum();
    void OnChangeChatMessageCount(TFormChat* lForm, const TGUID& lChatID, int32_t lCount);
    void OnChatConfirmAction(bool lAccepted, const TGUID& lChatID, const String& lReply);
    void ButtonCreateChatClick(TObject* Sender);
    bool ConfirmDelete();
    void DeleteChats(const std::vector<TGUID>& lChats);
    void ListChatsMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    // X and Y: the pointer on the screen.
    void ListChatsContextPopup(TObject* Sender, float X, float Y, bool& Handled);

    bool FAllowContacts = true;
    TGuidMap<TFormChat*> FForms; // owned by the frame as components
    std::vector<TFormConfirmChat*> FConfirmForms;
};
