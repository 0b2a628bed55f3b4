/*
 * Turns a selection of contacts or groups into an open compose window, or into null when there is
 * nothing to do. The selection is first expanded into contacts; the message rules then decide
 * whether the user must confirm them, and the remaining contacts are passed on as account IDs. A
 * template's content is loaded just for the time it is read. Failed validation, an empty contact
 * list and a refused confirmation end the path before a window exists.
 */
#include "contacts/views/LQ.MessageConfirm.h"

#include "client/views/shared/Shared.Form.ConfirmActionForContacts.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.Popups.h"
#include "contacts/views/LQ.Form.MessageSend.h"

TFormMessageSend* ShowConfirmationForMessage(TComponent* lOwner, const TContactSelection& lSelected,
                                             bool lIsGroupSelected, TPopupInfo* lTemplateData,
                                             const std::function<TModalResult(TForm&)>& lModalAnswer) {
    return GuardedRoutine(u"ShowConfirmationForMessage", static_cast<TFormMessageSend*>(nullptr), [&] {
        std::vector<TSharedContact*> contacts;
        bool hasGroup = false;
        if (!MessageLogic().ValidateAndFill(lSelected, contacts, hasGroup) || contacts.empty())
            return static_cast<TFormMessageSend*>(nullptr);
        if (MessageLogic().IsShowConfirm(lIsGroupSelected)) {
            TFormConfirmActionForContacts confirm(
                lOwner, contacts, Tr(u"Create a message for the following contacts"),
                Tr(u"You have selected the following contacts from your contact list and you are about to create a "
                   u"message."));
            confirm.SetPosition(TFormPosition::MainFormCenter);
            // Any result other than mrOk, closing the dialog included, counts as a refusal.
            if ((lModalAnswer ? lModalAnswer(confirm) : confirm.ShowModal()) != mrOk)
                return static_cast<TFormMessageSend*>(nullptr);
        }
        // OnFinishConfirmMeeting: the confirmed contacts as account IDs, with the template's content.
        std::vector<TGUID> ids;
        TLQContact::FillGuidListFromContact(contacts, ids);
        if (!lTemplateData) return OpenMessageSendWindow(lOwner, ids, {}, {}, {});
        // Remembers who loaded the content. A template that was already loaded stays loaded for
        // its other users; one loaded here is released, but only after the call that reads its
        // three fields.
        const bool load = !lTemplateData->FDataLoaded;
        if (load) lTemplateData->LoadData();
        TFormMessageSend* form = OpenMessageSendWindow(lOwner, ids, lTemplateData->FSubject, lTemplateData->FText,
                                                       lTemplateData->FRTEContent);
        if (load) lTemplateData->ReleaseData();
        return form;
    });
}
