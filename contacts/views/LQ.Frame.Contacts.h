// The contacts page: the contact tree over a footer of three actions for the selected contacts. It answers
// the contact model's tree events and keeps the footer to the selection and the account's permissions.
#pragma once

#include "contacts/logic/LQ.OIDs.h"
#include "contacts/views/LQ.Frame.ContactList.h"
#include "controls/FMX.vxControls.h"

class TFrameContacts : public TFrame, public IViewContacts {
  public:
    explicit TFrameContacts(TComponent* AOwner);
    ~TFrameContacts() override;
    TFrameContacts(const TFrameContacts&) = delete;
    TFrameContacts& operator=(const TFrameContacts&) = delete;

    // The model whose tree events this page answers (null: none).
    void Bind(TOIDs* lOIDs);

    // ---- the model's view
    void DeleteNode(TObject*) override {}
    void BeginEndUpdate(bool) override {}

    void UpdateFooterButtons();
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

    TOIDs* FOIDs = nullptr;
    TFrameContactList* FrameContactList = nullptr;
    TvxLayout* LayoutFooter = nullptr;
    TvxButton* ButtonInviteToMyMeeting = nullptr;
    TvxButton* ButtonNewChat = nullptr;
    TvxButton* ButtonSendMessage = nullptr;
};
