/*
 * Translates between XML command messages on the pipes and the delegates and map the rest of the
 * program uses. Both Message handlers take the same path: deserialize the stream, ignore a root
 * that is not a "command", branch on its name attribute and pass names they do not know to
 * FOnOtherCommand. Outgoing commands are built as attributes plus optional params, serialized to
 * bytes and sent through Write. The client connects on an explicit Connect or when ServerAlive
 * reports the expected server id, while the server side needs its owner to activate it.
 */
#include "client/logic/pipes/LQ.PipeEndpoints.h"

#include "client/logic/pipes/Shared.XMLCommon.h"
#include "common/vxLog.h"
#include "platform/rtl/Threads.h"

namespace {

// Serializes a command that consists of its name alone, so no param list is passed. The connect
// and disconnect announcements are of this kind.
TBytes Simple(const String& lName) {
    TvxSerializer serializer(true);
    TvxAttributeList attributes;
    attributes.Add(u"name", lName);
    return serializer.Serialize(attributes, nullptr);
}

// The first "param" child named lName (ignoring case).
const TvxXmlElement* Param(const TvxXmlElement& lRoot, const String& lName) {
    for (const TvxXmlElement* child : lRoot)
        if (child->GetName() == u"param" && SameText(child->GetAttributeAsString(u"name"), lName)) return child;
    return nullptr;
}

} // namespace

TBytes BuildTobrelContactsAnswer(const String& lAsyncResult, const std::vector<TLQContactEntry>& lEntries) {
    TvxAttributeList attributes;
    attributes.Add(u"name", u"SetTobrelContacts");
    attributes.Add(u"AsyncResult", lAsyncResult);
    TvxParamList params;
    std::vector<std::unique_ptr<TMemoryStream>> pictures; // live until serialized
    for (const TLQContactEntry& e : lEntries) {
        // A group carries its id as the param's content. A contact's content is taken by the
        // picture, so its id travels in the DN attribute instead.
        if (e.IsGroup) {
            TXMLNodeDef* d = params.Add(u"ContactGroup", e.Id);
            d->FAttrList->Add(u"DisplayName", e.DisplayName);
            d->FAttrList->Add(u"Priority", int32_t(e.Priority));
            continue;
        }
        // Each stream is a heap object of its own, so the pointer handed to params stays valid
        // when the vector grows. A contact without a picture gets an empty stream and ends up as a
        // param without content.
        pictures.push_back(std::make_unique<TMemoryStream>());
        if (!e.Picture.empty()) pictures.back()->WriteBytes(e.Picture);
        TXMLNodeDef* d = params.Add(u"Contact", pictures.back().get());
        d->FAttrList->Add(u"DisplayName", e.DisplayName);
        d->FAttrList->Add(u"Message", e.Message);
        d->FAttrList->Add(u"Department", e.Department);
        d->FAttrList->Add(u"State", int32_t(e.State));
        // A zero id is left out rather than written as zeros. TContactDeserializer skips contacts
        // that have no DN, so such an entry is sent but not reported there.
        if (e.Id != TGUID()) d->FAttrList->Add(u"DN", e.Id);
    }
    TvxSerializer serializer(true);
    return serializer.Serialize(attributes, &params);
}

// ---------------------------------------------------------------- client of the conference client's pipe

TLQHXPipeClient::TLQHXPipeClient() : FClient(TvxPipeClient::CreateUnowned()) {
    FClient->SetPipeName(cHXPipeName);
    FClient->OnServerAlive = MakeMethod(this, &TLQHXPipeClient::ServerAlive);
    FClient->OnPipeMessage = MakeMethod(this, &TLQHXPipeClient::Message);
}

// The handlers are bound to this object and FClient is destroyed only after this body, so they are
// cleared first to keep late pipe events from reaching a half-destroyed object.
TLQHXPipeClient::~TLQHXPipeClient() {
    FClient->OnServerAlive = {};
    FClient->OnPipeMessage = {};
}

void TLQHXPipeClient::Write(const TBytes& lBytes) {
    if (!lBytes.empty()) FClient->Write(lBytes.data(), int32_t(lBytes.size()));
}

bool TLQHXPipeClient::Connect(uint32_t lWaitTime) {
    return Guarded(this, u"Connect", false, [&] {
        // An existing connection counts as success and is not announced again, so repeated alive
        // messages do not produce repeated LQConnected commands.
        if (FClient->GetConnected()) return true;
        if (!FClient->Connect(lWaitTime)) return false;
        Write(Simple(u"LQConnected"));
        return true;
    });
}

// The order matters: LQDisconnected must go out while the pipe is still open, and WaitWritten
// gives it time to leave before Disconnect. When the wait runs out, the pipe is disconnected all
// the same.
void TLQHXPipeClient::Close(uint32_t lWaitMs) {
    Guarded(this, u"Close", [&] {
        if (!FClient->GetConnected()) return;
        Write(Simple(u"LQDisconnected"));
        FClient->WaitWritten(lWaitMs);
        FClient->Disconnect();
    });
}

void TLQHXPipeClient::ServerAlive(TObject*, bool lActive, uint32_t lServerID) {
    Guarded(this, u"ServerAlive", [&] {
        // Alive messages can name other servers; reacting to them would connect or drop this pipe
        // for the wrong program.
        if (lServerID != cHXPipeServerID) return;
        if (lActive)
            Connect();
        else
            FClient->Disconnect();
    });
}

void TLQHXPipeClient::Message(TObject*, uintptr_t, TStream& Stream) {
    Guarded(this, u"Message", [&] {
        TvxDeserializer d;
        d.Deserialize(Stream);
        const TvxXmlElement* root = d.GetRoot();
        if (!root || root->GetName() != u"command") return;
        const String name = root->GetAttributeAsString(u"name");
        if (name == u"GetTobrelContacts") {
            std::vector<TLQContactEntry> entries;
            if (FOnGetContacts) FOnGetContacts(entries);
            // The answer goes out even with no FOnGetContacts set or no entries, so the requester
            // still gets its finishing call. The copied AsyncResult is what lets it find the
            // pending request.
            Write(BuildTobrelContactsAnswer(root->GetAttributeAsString(u"AsyncResult"), entries));
        } else if (name == u"InviteToConference") {
            const TvxXmlElement* url = Param(*root, u"ConferenceURL");
            // Contact may occur many times, so the children are walked here instead of using
            // Param, which stops at the first match. Ids that decode to zero are dropped, and the
            // invitation is still reported if none remain.
            std::vector<TGUID> contacts;
            for (const TvxXmlElement* child : *root)
                if (child->GetName() == u"param" && SameText(child->GetAttributeAsString(u"name"), u"Contact")) {
                    const TGUID id = TvxXmlReader::XmlDecodeGuid(child->GetContentAsString());
                    if (id != TGUID()) contacts.push_back(id);
                }
            if (FOnInvite) FOnInvite(url ? url->GetContentAsString() : String(), contacts);
        } else if (FOnOtherCommand) {
            FOnOtherCommand(name, *root);
        }
    });
}

// ---------------------------------------------------------------- the contact-list program's own pipe

TLQMeetingsPipeServer::TLQMeetingsPipeServer() : FServer(TvxPipeServer::CreateUnowned()) {
    FServer->SetName(u"LQPipeServer");
    FServer->SetPipeName(cLQPipeName);
    FServer->SetServerID(cLQPipeServerID);
    FServer->OnPipeMessage = MakeMethod(this, &TLQMeetingsPipeServer::Message);
}

TLQMeetingsPipeServer::~TLQMeetingsPipeServer() {
    FServer->OnPipeMessage = {};
}

void TLQMeetingsPipeServer::Message(TObject*, uintptr_t, TStream& Stream) {
    Guarded(this, u"Message", [&] {
        TvxDeserializer d;
        d.Deserialize(Stream);
        const TvxXmlElement* root = d.GetRoot();
        if (!root || root->GetName() != u"command") return;
        const String name = root->GetAttributeAsString(u"name");
        const TvxXmlElement* dn = Param(*root, u"DN");
        if (name == u"ConferenceOpen") {
            const TvxXmlElement* handle = Param(*root, u"MainWindowHandle");
            // Assigning through the key makes a repeated ConferenceOpen replace the handle instead
            // of adding an entry. A missing handle is stored as 0, and a missing or empty DN is
            // ignored.
            if (dn && !dn->GetContentAsString().empty())
                FRunningConferences[dn->GetContentAsString()] = handle ? handle->GetContentAsUInt64() : 0;
        } else if (name == u"ConferenceClose") {
            // Closing a DN that was not listed erases nothing.
            if (dn) FRunningConferences.erase(dn->GetContentAsString());
        } else if (FOnOtherCommand) {
            FOnOtherCommand(name, *root);
        }
    });
}
