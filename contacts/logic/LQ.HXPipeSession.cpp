/*
 * Connects to the conference client's pipe server when that server reports itself alive, and
 * answers the commands that arrive. The constructor leads to OnSessionPipesCreate, which keeps the
 * client and binds ServerAlive and Deserialize; ServerAlive opens or drops the connection, and
 * Deserialize picks the handler by the command's name. An outgoing command is built between Init
 * and Send. FAsyncResult is shared by both directions: it takes the id of the latest request, and
 * is emptied before a command that answers nothing.
 */
#include "contacts/logic/LQ.HXPipeSession.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/rtl/Threads.h"

namespace {

// Handed to WaitWritten when the session ends, so the destructor does not wait for the departure
// without limit.
constexpr uint32_t cDepartureWaitMs = 2000;

} // namespace

THXPipeSession::THXPipeSession() {
    Guarded(this, u"Create", [&] {
        // Assigned before CreatePipesClient, so the callback is in place when the client comes up;
        // FPipeClient32 and both handlers are set nowhere else.
        FOnPipesCreate = MakeMethod(this, &THXPipeSession::OnSessionPipesCreate);
        CreatePipesClient();
    });
}

THXPipeSession::~THXPipeSession() {
    Guarded(this, u"Destroy", [&] {
        if (!FPipeClient32) return;
        // Both handlers point at this object, so they are taken off before the wait below;
        // otherwise a message or broadcast arriving meanwhile would reach a session that is being
        // destroyed.
        FPipeClient32->OnServerAlive = {};
        FPipeClient32->OnPipeMessage = {};
        if (!FPipeClient32->GetConnected()) return;
        // The departure is written before the client goes.
        FAsyncResult.clear();
        // With the id of the last request cleared, the departure cannot be mistaken for an answer
        // to it.
        Init(u"LQDisconnected");
        if (Send(0) == cSendOk) FPipeClient32->WaitWritten(cDepartureWaitMs);
    });
}

void THXPipeSession::OnSessionPipesCreate(TvxPipeClient* Sender) {
    Guarded(this, u"OnSessionPipesCreate", [&] {
        FPipeClient32 = Sender;
        Sender->SetPipeName(cHXPipeName);
        Sender->SetServerName(String()); // this computer
        Sender->OnPipeMessage = MakeMethod(this, &THXPipeSession::Deserialize);
        Sender->OnServerAlive = MakeMethod(this, &THXPipeSession::ServerAlive);
    });
}

// Ignores broadcasts with another server id. While connected, a repeated alive signal changes
// nothing, so LQConnected goes out once per connection; after a Disconnect the next alive signal
// connects and announces again.
void THXPipeSession::ServerAlive(TObject*, bool lActive, uint32_t lServerID) {
    Guarded(this, u"ServerAlive", [&] {
        if (lServerID != cHXPipeServerID || !FPipeClient32) return;
        if (!lActive) {
            FPipeClient32->Disconnect();
        } else if (!FPipeClient32->GetConnected() && FPipeClient32->Connect(0)) {
            FAsyncResult.clear();
            Init(u"LQConnected");
            Send(0);
        }
    });
}

// Takes one XML command per message. A root other than "command" is dropped before FAsyncResult
// changes; an unknown name is ignored without an answer. Names are compared with their letter
// case.
void THXPipeSession::Deserialize(TObject*, uintptr_t, TStream& Stream) {
    Guarded(this, u"Deserialize", [&] {
        TvxXmlDocument document;
        document.LoadFromStream(Stream);
        const TvxXmlElement* root = document.GetRoot();
        if (!root || root->GetName() != u"command") return;
        // Stored before the dispatch because the answer is built from it. A request without the
        // attribute empties it: after a request with id 17, one without an id is answered without
        // an id.
        FAsyncResult = root->HasAttribute(u"AsyncResult") ? root->GetAttributeAsString(u"AsyncResult") : String();
        const String name = root->GetAttributeAsString(u"name");
        if (name == u"GetTobrelContacts")
            SendTobrelContacts();
        else if (name == u"InviteToConference")
            InviteContactsToConference(*root);
    });
}

bool IsWebJoinURL(const String& lURL) {
    const String lower = LowerCase(Trim(lURL));
    return lower.rfind(u"http://", 0) == 0 || lower.rfind(u"https://", 0) == 0;
}

void InviteContactsToConference(const TvxXmlElement& lRoot) {
    GuardedRoutine(u"InviteToConference", [&] {
        String url;
        std::vector<TGUID> invitees;
        // If several children carry the address, the last one counts. Contacts keep their order,
        // and repeated ones stay in the list.
        for (const TvxXmlElement* child : lRoot) {
            const String name = AnsiUpperCase(child->GetAttributeAsString(u"name"));
            if (name == AnsiUpperCase(u"ConferenceURL")) {
                url = child->GetContentAsString();
            } else if (name == AnsiUpperCase(u"Contact")) {
                const TGUID id = TvxXmlReader::XmlDecodeGuid(child->GetContentAsString());
                // An all-zero id stands for no contact and is left out.
                if (id != TGUID()) invitees.push_back(id);
            }
        }
        // Whatever asks over the pipe, only a meeting's web address goes out to the contacts.
        if (!IsWebJoinURL(url)) return;
        // Without a presence session the invitation is dropped; the pipe gets no answer in either
        // case.
        if (TAPSSession* session = GetAPSSession()) session->SetMessage(invitees, mtInviteMeetingRoom, url);
    });
}

namespace {

// Writes one complete "param" element, so the command element must be open in w. The state goes
// out as its number, for example 1 for csBusy.
void WriteContact(TvxXmlWriter& w, TSharedContact& lContact) {
    w.WriteStartElement(u"param");
    w.WriteAttribute(u"name", u"Contact");
    w.WriteAttribute(u"DisplayName", lContact.GetDisplayName());
    w.WriteAttribute(u"Message", lContact.GetMessage());
    w.WriteAttribute(u"Department", lContact.GetDepartment());
    w.WriteAttribute(u"State", int32_t(lContact.GetState()));
    w.WriteAttribute(u"DN", lContact.GetID());
    // The adapters answer a built-in image for a contact without a picture; none is written for it.
    bool hasPicture = true;
    // A contact of another type has no node data to ask, so for it the bitmap alone decides
    // whether content is written.
    if (auto* contact = dynamic_cast<TLQContact*>(&lContact))
        hasPicture = contact->GetNodeData() && !contact->GetNodeData()->GetPicture().empty();
    const TBytes picture = hasPicture ? lContact.GetPictureBitmap() : TBytes();
    if (!picture.empty()) w.WriteContentBinary(picture);
    w.WriteEndElement();
}

} // namespace

void WriteTobrelContacts(TvxXmlWriter& lWriter) {
    GuardedRoutine(u"EnumOidsCallback", [&] {
        // The callback writes through a reference to lWriter, and SendTobrelContacts sends as soon
        // as this returns, so the enumeration has to finish within the call.
        ContactLogic().EnumerateOids(false, [&](TObject*, const std::vector<TSharedContact*>& lContacts,
                                                const std::vector<TSharedContactGroup*>& lGroups) {
            for (TSharedContact* c : lContacts)
                if (c) WriteContact(lWriter, *c);
            for (TSharedContactGroup* g : lGroups) {
                if (!g) continue;
                lWriter.WriteStartElement(u"param");
                lWriter.WriteAttribute(u"name", u"ContactGroup");
                lWriter.WriteAttribute(u"DisplayName", g->GetDisplayName());
                lWriter.WriteAttribute(u"Priority", int32_t(g->GetPriority()));
                lWriter.WriteContent(g->GetID());
                // Closed before the members are written, so they become siblings, not children.
                // Position alone ties a contact to its group: in c1, G1, c2, G2, c3 the contact c2
                // belongs to G1 and c1 to none.
                lWriter.WriteEndElement();
                auto& members = g->GetContacts();
                members.Lock();
                for (TSharedContact* c : members)
                    if (c) WriteContact(lWriter, *c);
                members.Unlock();
            }
        });
    });
}

void THXPipeSession::SendTobrelContacts() {
    Guarded(this, u"SendTobrelContacts", [&] {
        Init(u"SetTobrelContacts");
        if (FXmlWriter) WriteTobrelContacts(*FXmlWriter);
        Send(0);
    });
}

// The result is null when contacts are not allowed, and the same null is the fallback given to
// GuardedRoutine, so a caller has to check it.
std::unique_ptr<THXPipeSession> CreateHXPipeSession() {
    return GuardedRoutine(u"CreateHXPipeSession", std::unique_ptr<THXPipeSession>(), [] {
        return GetActiveSettingsDao()->GetAllowContacts() ? std::make_unique<THXPipeSession>()
                                                          : std::unique_ptr<THXPipeSession>();
    });
}
