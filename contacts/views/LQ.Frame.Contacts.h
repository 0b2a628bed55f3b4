// The contacts page: the contact tree over a footer of three actions for the selected contacts. It answers
// the contact model's tree events and keeps the footer to the selection and the account's permissions.
#pragma once

#include "common/vxGetText.h"

#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/views/LQ.Frame.ContactList.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Menus.h"

class TFrameContacts : public TFrame, public IViewContacts, public IvxGetText {
  public:
    explicit TFrameContacts(TComponent* AOwner);
    ~TFrameContacts() override;
    // Its texts come translated from the controls it holds.
    void OnChangeLanguage(TObject*) override {}
    TFrameContacts(const TFrameContacts&) = delete;
    TFrameContacts& operator=(const TFrameContacts&) = delete;

    // The model whose tree events this page answers (null: none).
    void Bind(TOIDs* lOIDs);

    // ---- the model's view
    // A shown record is about to go: the trees let go of every record now and are built again later.
    void DeleteNode(TObject* lNode) override;
    void BeginEndUpdate(bool) override {}

    void UpdateFooterButtons();
    // A contact's presence changed: a notice in the corner of the screen.
    void ShowContactNotificationUI(TStatusData* lData);
    // Shows, enables and ticks the page's menu for the selection, as before it opens.
    void UpdateContextMenu();
    TPopupMenu& GetPopupMenuContact() { return *PopupMenuContact; }
    // The menu's item of that name.
    TMenuItem* FindMenuItem(const String& lName) const;
    // "Custom": the custom behaviour window for the selected contacts.
    void ShowCustomBehaviorForm();
    void ShowConfirmationForRemoveContact(const std::vector<TSharedBaseContact*>& lSelected);
    // "Do you want to send a file?" for the contacts; 0 without contacts, else the window's modal result.
    TModalResult ShowConfirmationForFileTransfer(const std::vector<TSharedContact*>& lContacts);
    // "Send File": the chosen online contacts, the confirmation where it is asked, a file, then its upload.
    void MenuItemFileTransferClick();
    // The modal windows, answered in place of a user while set (tests).
    std::function<TModalResult(TForm& lForm)> FModalAnswer;
    void AddFavorites();
    void RemoveFavorites();

    TFrameContactList& GetFrameContactList() { return *FrameContactList; }
    TvxButton& GetButtonInviteToMyMeeting() { return *ButtonInviteToMyMeeting; }
    TvxButton& GetButtonNewChat() { return *ButtonNewChat; }
    TvxButton& GetButtonSendMessage() { return *ButtonSendMessage; }

    // The main window's menus follow the selection.
    std::function<void()> FOnUpdateContactControls;

  private:
    TvxButton* MakeFooterButton(const char16_t* lName, const char16_t* lCaption, const char16_t* lHint);
    void ButtonInviteToMyMeetingClick(TObject* Sender);
    void ButtonNewChatClick(TObject* Sender);
    void ButtonSendMessageClick(TObject* Sender);
    void OnUpdateTreeNodesForOid(TObject* Sender, TBaseOid* lOid, bool& Result);
    void SelectionChanged();
    void DeferredRefresh(const TValue& Param);
    void BuildContextMenu();
    void TreeViewContactContextPopup(TObject* Sender, float X, float Y, bool& Handled);
    TModalResult ShowModalForm(TForm& lForm);

    TOIDs* FOIDs = nullptr;
    TFrameContactList* FrameContactList = nullptr;
    TvxLayout* LayoutFooter = nullptr;
    TvxButton* ButtonInviteToMyMeeting = nullptr;
    TvxButton* ButtonNewChat = nullptr;
    TvxButton* ButtonSendMessage = nullptr;
    TPopupMenu* PopupMenuContact = nullptr;
};
