// The controller's side of the pipes: it serves the conference client's pipe for the contact-list program
// and the share-content clients, announces it, and reports its meetings on the contact-list program's pipe.
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/pipes/HX.Contents.h"
#include "client/logic/pipes/HX.HXPipeServer.h"
#include "client/logic/pipes/HX.LQPipe.h"
#include "client/logic/pipes/Shared.ContactList.h"
#include "client/logic/pipes/Shared.ContactServer.h"
#include "client/logic/pipes/Shared.ContentServer.h"
#include "common/vxLog.h"
#include "net/vxSocketUri.h"

// Builds the pipe server first, because the contact and content servers work on its bare pointer,
// and the contents in turn on the content server's.
void THXLogic::InitializeIPC() {
    Guarded(this, u"InitializeIPC", [&] {
        FPipeServer = std::make_unique<THXPipeServer>(nullptr);
        FPipeServer->SetActive(true);
        FContactServer = std::make_unique<TContactServer>(FPipeServer.get());
        FContactServer->FOnChangeConnectedStateWithLQ = MakeMethod(this, &THXLogic::ChangedConnectedStateWithLQ);
        FPipeServer->SetContactDeserializer(FContactServer->GetDeserializer());
        FContentServer = std::make_unique<TContentServer>(FPipeServer.get());
        FPipeServer->SetContentDeserializer(FContentServer->GetDeserializer());
        FContents = std::make_unique<TContents>(FContentServer.get());
        // FCommands must exist by now: the two share callbacks are bound to the object it owns.
        THXCommands* commands = FCommands.get();
        FContents->FOnShareDocumentCallback = MakeMethod(commands, &THXCommands::ShareDocumentFileFromStorage);
        FContents->FOnShareFilesCallback = MakeMethod(commands, &THXCommands::ShareFilesFromStorage);
        FLQMessages = std::make_unique<TLQMessages>();
        FLQMessages->FOnConferenceInfo = MakeMethod(this, &THXLogic::LQConferenceInfo);
    });
}

// Empties the pointers that the other methods here test, so a late call of
// BroadcastPipeServerAlive, ReportConferenceDNToLQ or InviteByContacts sends nothing.
void THXLogic::FinalizeIPC() {
    FLQMessages.reset();
    if (FPipeServer) {
        // Announced as ended, and freed without serving more messages.
        FPipeServer->SetDeactivateOnFree(false);
        FPipeServer->BroadcastDead();
        FPipeServer.reset();
    }
    FContactServer.reset();
    FContentServer.reset();
    // Called after the contact server is gone, so a handler must not expect to reach it any more.
    if (FOnServerFree) FOnServerFree(this);
    FContents.reset();
}

void THXLogic::BroadcastPipeServerAlive() {
    if (FContactServer) FContactServer->BroadcastAlive();
}

void THXLogic::ChangedConnectedStateWithLQ(bool lConnected) {
    Guarded(this, u"ChangedConnectedStateWithLQ", [&] {
        // Stored before the window is told, so the state is right even when there is no main
        // window to show it.
        FConnectedWithLQ = lConnected;
        if (FViewMain) FViewMain->SetContactsMenuVisible(lConnected);
    });
}

// Fills in what the meeting reports carry. A window handle of 0 goes with the absence of a main
// window.
void THXLogic::LQConferenceInfo(String& lDN, bool& lHasMainView, uint64_t& lMainWindowHandle) {
    lDN = FJoin.ConferenceDN;
    lHasMainView = FViewMain != nullptr;
    lMainWindowHandle = FViewMain ? uint64_t(FViewMain->GetWindowHandle()) : 0;
}

void THXLogic::ReportConferenceDNToLQ(const String& lDN) {
    // Must run before the new DN is stored, because the report takes the DN from
    // FJoin.ConferenceDN. Going from m9 to m10 closes m9 and then opens m10; m9 again only opens
    // again; an empty DN only closes.
    if (lDN != FJoin.ConferenceDN && FLQMessages) FLQMessages->SendConferenceClose();
    FJoin.ConferenceDN = lDN;
    if (!lDN.empty() && FLQMessages) FLQMessages->SendConferenceOpen();
}

bool THXLogic::InviteByContacts(const std::vector<TSharedContact*>& lContacts) {
    return Guarded(this, u"InviteByContacts", false, [&] {
        if (!FContactServer || lContacts.empty()) return false;
        std::vector<String> ids;
        for (TSharedContact* contact : lContacts) {
            const String braced = GUIDToString(contact->GetID());
            // The braced form has 38 characters, and taking 36 from index 1 drops both braces. A
            // text of another length is passed on as it is.
            ids.push_back(braced.size() == 38 ? braced.substr(1, 36) : braced); // the 36-character form
        }
        // The participant address, with the participants' password when the meeting has one.
        String url = GetConferenceAddress();
        const String password = HasConferenceLogic() ? ConferenceLogic()->GetParticipantPassword() : String();
        // Appended with "&", so the address must already have a query. Escaping keeps a password
        // such as "a&b" in one piece, as "a%26b".
        if (!password.empty()) url += u"&password=" + TUri::EscapeDataString(password);
        return FContactServer->InviteToConference(ids, url);
    });
}
