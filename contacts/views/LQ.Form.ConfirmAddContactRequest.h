// The answer to an add-contact request: who asks, what they said or who they are, and Approve, Decline or
// Postpone.
#pragma once

#include "common/vxGetText.h"
#include "contacts/logic/LQ.ChatData.h"
#include "contacts/protocol/LQ.Types.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxExtCtrls.h"

class TChatRoundPicture;

class TFormConfirmAddContactRequest : public TForm, public IvxGetText {
  public:
    // The modal results of the three buttons.
    static constexpr TModalResult cApprove = 1, cPostpone = 2, cDecline = 7;

    TFormConfirmAddContactRequest(TComponent* AOwner, TNotificationSubscriptionData* lRequest);
    ~TFormConfirmAddContactRequest() override;
    TFormConfirmAddContactRequest(const TFormConfirmAddContactRequest&) = delete;
    TFormConfirmAddContactRequest& operator=(const TFormConfirmAddContactRequest&) = delete;

    TvxLabel& GetLabelExplanation() { return *LabelExplanation; }
    TvxLabel& GetLabelContactInformation() { return *LabelContactInformation; }
    TChatRoundPicture& GetImageContact() { return *ImageContact; }
    TvxButton& GetButtonApprove() { return *ButtonApprove; }
    TvxButton& GetButtonDecline() { return *ButtonDecline; }
    TvxButton& GetButtonPostpone() { return *ButtonPostpone; }
    TNotificationSubscriptionData* GetRequest() const { return FNotificationSubscriptionData; }
    void OnChangeLanguage(TObject* Sender) override;

  private:
    void ApplyTexts();

    TNotificationSubscriptionData* FNotificationSubscriptionData = nullptr; // not owned
    std::unique_ptr<TAccountData> FAccountData;
    TvxLabel* LabelExplanation = nullptr;
    TvxLabel* LabelContactInformation = nullptr;
    TChatRoundPicture* ImageContact = nullptr;
    TFrame3ButtonsFooter* Frame3ButtonsFooter = nullptr;
    // The footer's buttons.
    TvxButton* ButtonApprove = nullptr;
    TvxButton* ButtonDecline = nullptr;
    TvxButton* ButtonPostpone = nullptr;
};

// The contact information of a request: its introduction in quotes, or else the sender's names and
// department as the server knows them.
String ContactRequestInformation(const String& lTitle, const String& lIntroduction, const TAccountData* lAccount);
