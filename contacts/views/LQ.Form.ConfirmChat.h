// The question whether to join a chat another user started: the inviter's picture and name, a reply to
// send along, Accept and Decline. The chats page shows it, not modally, for the first line of a new chat.
#pragma once

#include <functional>
#include <memory>

#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "contacts/logic/LQ.ChatData.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TChatRoundPicture;

class TFormConfirmChat : public TForm, public IvxGetText {
  public:
    TFormConfirmChat(TComponent* AOwner, const TChatNotifyData& lData);
    ~TFormConfirmChat() override;
    TFormConfirmChat(const TFormConfirmChat&) = delete;
    TFormConfirmChat& operator=(const TFormConfirmChat&) = delete;

    void OnChangeLanguage(TObject* Sender) override;
    const TGUID& GetChatID() const { return FChatID; }
    // The reply box's text while nothing is typed.
    static String Placeholder();

    // Raised once, by either button: accepted, the chat, the reply to send ("" for none).
    std::function<void(bool lAccepted, const TGUID& lChatID, const String& lReply)> FOnConfirmationAction;
    // Raised when the window is freed (it frees itself once closed).
    std::function<void()> FOnFree;

    TvxLabel* LabelTitle = nullptr;
    TChatRoundPicture* ImageIcon = nullptr;
    TvxLabel* LabelMessage = nullptr;
    TvxEdit* EditReply = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;

  private:
    void BuildControls();
    bool HoldsPlaceholder() const;
    void EditReplyEnter(TObject* Sender);
    void EditReplyExit(TObject* Sender);
    void ButtonOKClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void TimerFlashWindowTimer(TObject* Sender);

    TGUID FChatID;
    String FChatNotifyDataCN;
    bool FAnswered = false;
    TvxTimer FTimerFlashWindow;
};
