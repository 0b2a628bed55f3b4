/*
 * Connects to the contact-list program's pipe when that program announces itself, and tells it
 * about the current meeting. ServerAlive drives the connection, and each new one at once reports a
 * meeting that is already open. Both senders ask the controller through Info and send nothing
 * without a DN.
 */
#include "client/logic/pipes/HX.LQPipe.h"

#include "common/vxLog.h"

TLQMessages::TLQMessages() {
    // Set before the client is made, so that the handler is there to equip it.
    FOnPipesCreate = MakeMethod(this, &TLQMessages::OnSessionPipesCreate);
    CreatePipesClient();
}

TLQMessages::~TLQMessages() {
    if (FPipeClient) {
        // The handlers are bound to this object and must not be called once it is being destroyed.
        FPipeClient->OnServerAlive = {};
        FPipeClient->OnPipeMessage = {};
    }
}

void TLQMessages::OnSessionPipesCreate(TvxPipeClient* Sender) {
    Sender->SetPipeName(cLQPipeName);
    Sender->SetServerName(String()); // this computer
    Sender->OnPipeMessage = MakeMethod(this, &TLQMessages::PipeMessage);
    Sender->OnServerAlive = MakeMethod(this, &TLQMessages::ServerAlive);
}

void TLQMessages::PipeMessage(TObject*, uintptr_t, TStream&) {
    // Nothing the contact-list program sends on its pipe is for the conference client.
}

void TLQMessages::ServerAlive(TObject*, bool lActive, uint32_t lServerID) {
    Guarded(this, u"ServerAlive", [&] {
        if (lServerID != cLQPipeServerID || !FPipeClient) return;
        // An announcement repeated while connected does nothing, so the open meeting is not
        // reported twice.
        if (!lActive) {
            FPipeClient->Disconnect();
        } else if (!FPipeClient->GetConnected() && FPipeClient->Connect(cDefaultPipeTimeout)) {
            SendConferenceOpen();
        }
    });
}

void TLQMessages::Info(String& lDN, bool& lHasMainView, uint64_t& lHandle) {
    // Without a handler the DN stays empty, which stops both senders.
    lDN.clear();
    lHasMainView = false;
    lHandle = 0;
    if (FOnConferenceInfo) FOnConferenceInfo(lDN, lHasMainView, lHandle);
}

void TLQMessages::SendConferenceOpen() {
    Guarded(this, u"SendConferenceOpen", [&] {
        Init(u"ConferenceOpen");
        String dn;
        bool hasMainView;
        uint64_t handle;
        Info(dn, hasMainView, handle);
        // Unlike the close, the open message carries the window handle and so needs the main view.
        if (!hasMainView || dn.empty()) return;
        Add(u"DN", dn);
        Add(u"param", u"MainWindowHandle", UIntToStr(handle));
        Send(0);
    });
}

void TLQMessages::SendConferenceClose() {
    Guarded(this, u"SendConferenceClose", [&] {
        Init(u"ConferenceClose");
        String dn;
        bool hasMainView;
        uint64_t handle;
        Info(dn, hasMainView, handle);
        if (dn.empty()) return;
        Add(u"DN", dn);
        Send(0);
    });
}
