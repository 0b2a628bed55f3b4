// A message started from chosen contacts or groups (the contacts page, its menu, the main menu): the
// groups expanded into contacts, a confirmation when a group was chosen, then a compose window to them.
#pragma once

#include <functional>

#include "contacts/views/LQ.View.Pages.h"
#include "platform/fmx/FMX.Forms.h"

class TPopupInfo;
class TFormMessageSend;

// The compose window opened (owned by lOwner; null when nothing was opened). A template gives the new
// message its subject and body. lModalAnswer answers the confirmation in place of a user (tests).
TFormMessageSend* ShowConfirmationForMessage(TComponent* lOwner, const TContactSelection& lSelected,
                                             bool lIsGroupSelected, TPopupInfo* lTemplateData,
                                             const std::function<TModalResult(TForm&)>& lModalAnswer = {});
