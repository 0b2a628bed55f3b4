#include "contacts/logic/LQ.HXPipeSession.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/rtl/Threads.h"

namespace {

constexpr uint32_t cDepartureWaitMs = 2000;

} // namespace

THXPipeSession::THXPipeSession() {
    Guarded(this, u"Create", [&] {
        FOnPipesCreate = MakeMethod(this, &THXPipeSession::OnSessionPipesCreate);
        CreatePipesClient();
    });
}

THXPipeSession::~THXPipeSession() {
    Guarded(this, u"Destroy", [&] {
        if (!FPipeClient32) return;
        FPipeClient32->OnServerAlive = {};
        FPipeClient32->OnPipeMessage = {};
        if (!FPipeClient32->GetConnected()) return;
        // The departure is written before the client goes.
        FAsyncResult.clear();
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

void THXPipeSession::Deserialize(TObject*, uintptr_t, TStream& Stream) {
    Guarded(this, u"Deserialize", [&] {
        TvxXmlDocument document;
        document.LoadFromStream(Stream);
        const TvxXmlElement* root = document.GetRoot();
        if (!root || root->GetName() != u"command") return;
        FAsyncResult = root->HasAttribute(u"AsyncResult") ? root->GetAttributeAsString(u"AsyncResult") : String();
        const String name = root->GetAttributeAsString(u"name");
        if (name == u"GetTobrelContacts")
            SendTobrelContacts();
        else if (name == u"InviteToConference")
            InviteToConference(*root);
    });
}

bool IsWebJoinURL(const String& lURL) {
    const String lower = LowerCase(Trim(lURL));
    return lower.rfind(u"http://", 0) == 0 || lower.rfind(u"https://", 0) == 0;
}

void THXPipeSession::InviteToConference(const TvxXmlElement& lRoot) {
    String url;
    std::vector<TGUID> invitees;
    for (const TvxXmlElement* child : lRoot) {
        const String name = AnsiUpperCase(child->GetAttributeAsString(u"name"));
        if (name == AnsiUpperCase(u"ConferenceURL")) {
            url = child->GetContentAsString();
        } else if (name == AnsiUpperCase(u"Contact")) {
            const TGUID id = TvxXmlReader::XmlDecodeGuid(child->GetContentAsString());
            if (id != TGUID()) invitees.push_back(id);
        }
    }
    // Whatever asks over the pipe, only a meeting's web address goes out to the contacts.
    if (!IsWebJoinURL(url)) return;
    if (TAPSSession* session = GetAPSSession()) session->SetMessage(invitees, mtInviteMeetingRoom, url);
}

void THXPipeSession::WriteContact(TSharedContact& lContact) {
    TvxXmlWriter* w = StartElement(u"param", u"Contact");
    if (!w) return;
    w->WriteAttribute(u"DisplayName", lContact.GetDisplayName());
    w->WriteAttribute(u"Message", lContact.GetMessage());
    w->WriteAttribute(u"Department", lContact.GetDepartment());
    w->WriteAttribute(u"State", int32_t(lContact.GetState()));
    w->WriteAttribute(u"DN", lContact.GetID());
    // The adapters answer a built-in image for a contact without a picture; none is written for it.
    bool hasPicture = true;
    if (auto* contact = dynamic_cast<TLQContact*>(&lContact))
        hasPicture = contact->GetNodeData() && !contact->GetNodeData()->GetPicture().empty();
    const TBytes picture = hasPicture ? lContact.GetPictureBitmap() : TBytes();
    if (!picture.empty()) w->WriteContentBinary(picture);
    EndElement();
}

void THXPipeSession::EnumOidsCallback(TObject*, const std::vector<TSharedContact*>& lContacts,
                                      const std::vector<TSharedContactGroup*>& lGroups) {
    Guarded(this, u"EnumOidsCallback", [&] {
        for (TSharedContact* c : lContacts)
            if (c) WriteContact(*c);
        for (TSharedContactGroup* g : lGroups) {
            if (!g) continue;
            TvxXmlWriter* w = StartElement(u"param", u"ContactGroup");
            if (!w) continue;
            w->WriteAttribute(u"DisplayName", g->GetDisplayName());
            w->WriteAttribute(u"Priority", int32_t(g->GetPriority()));
            w->WriteContent(g->GetID());
            EndElement();
            auto& members = g->GetContacts();
            members.Lock();
            for (TSharedContact* c : members)
                if (c) WriteContact(*c);
            members.Unlock();
        }
    });
}

void THXPipeSession::SendTobrelContacts() {
    Guarded(this, u"SendTobrelContacts", [&] {
        Init(u"SetTobrelContacts");
        ContactLogic().EnumerateOids(false, [this](TObject* Sender, const std::vector<TSharedContact*>& lContacts,
                                                   const std::vector<TSharedContactGroup*>& lGroups) {
            EnumOidsCallback(Sender, lContacts, lGroups);
        });
        Send(0);
    });
}

std::unique_ptr<THXPipeSession> CreateHXPipeSession() {
    return GuardedRoutine(u"CreateHXPipeSession", std::unique_ptr<THXPipeSession>(), [] {
        return GetActiveSettingsDao()->GetAllowContacts() ? std::make_unique<THXPipeSession>()
                                                          : std::unique_ptr<THXPipeSession>();
    });
}
