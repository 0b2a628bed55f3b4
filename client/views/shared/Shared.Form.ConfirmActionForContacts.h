// Asks the user to confirm an action for a set of contacts, listed in the order given with their presence.
// Modal, main thread only.
#pragma once

#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxListBox.h"
#include "controls/FMX.vxMultiSelectableListBox.h"
#include "platform/fmx/FMX.Forms.h"

using TOnFinishConfirm = TDelegate<void(TObject* Sender, const std::vector<TSharedContact*>& lList)>;

class TFormConfirmActionForContacts : public TForm, public IvxGetText {
  public:
    // lSendList stays the opener's.
    TFormConfirmActionForContacts(TComponent* lOwner, const std::vector<TSharedContact*>& lSendList,
                                  const String& lCaption, const String& lExplanation);
    ~TFormConfirmActionForContacts() override;
    TFormConfirmActionForContacts(const TFormConfirmActionForContacts&) = delete;
    TFormConfirmActionForContacts& operator=(const TFormConfirmActionForContacts&) = delete;

    const std::vector<TSharedContact*>& GetList() const { return FList; }
    void OnChangeLanguage(TObject*) override {}

    TOnFinishConfirm OnFinishConfirm;

    TvxLabel* LabelExplanation = nullptr;
    TvxListBox* ListBoxInvitedContact = nullptr;
    TFrame2ButtonsFooter* Frame2ButtonsFooter = nullptr;

  private:
    void Frame2ButtonsFooterButtonOKClick(TObject* Sender);
    std::vector<TSharedContact*> FList;
};
