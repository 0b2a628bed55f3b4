// The other process of the pipe endpoint tests: clients of the conference client's pipe that play the
// contact-list program or an address-book client. Every command a client receives is printed as one line
// "<client> <name> <attribute or param values...>".
//   vx_lq_peer lq <count>   connect <count> contact-list clients, the next one after the previous one was
//                           sent "Next"; each announces itself and answers GetTobrelContacts; "Leave" makes
//                           it announce its departure and disconnect
//   vx_lq_peer outlook      one address-book client: announces itself, answers GetOutlookContacts
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/logic/pipes/Shared.XMLCommon.h"
#include "common/vxCommonPipes.h"
#include "platform/rtl/Threads.h"

namespace {

const TGUID cAnn = StringToGUID(u"{0A1B2C3D-0000-4000-8000-00000000000A}");
const TGUID cTeam = StringToGUID(u"{0A1B2C3D-0000-4000-8000-0000000000F0}");
const TGUID cBob = StringToGUID(u"{0A1B2C3D-0000-4000-8000-00000000000B}");
const TGUID cCy = StringToGUID(u"{0A1B2C3D-0000-4000-8000-00000000000C}");

TBytes Message(const TvxAttributeList& lAttributes, TvxParamList* lParams) {
    TvxSerializer serializer(true);
    return serializer.Serialize(lAttributes, lParams);
}

TBytes Simple(const String& lName) {
    TvxAttributeList a;
    a.Add(u"name", lName);
    return Message(a, nullptr);
}

// A contact outside any group, a group with two contacts, and a contact without an id between them.
TBytes TobrelContacts(const String& lAsyncResult) {
    TvxAttributeList a;
    a.Add(u"name", u"SetTobrelContacts");
    a.Add(u"AsyncResult", lAsyncResult);
    TvxParamList p;
    TMemoryStream picture;
    const uint8_t png[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 1, 2, 3};
    picture.WriteBuffer(png, sizeof png);
    TMemoryStream none;
    auto contact = [&](const String& lName, const TGUID* lId, int32_t lState, TMemoryStream* lPicture) {
        TXMLNodeDef* d = p.Add(u"Contact", lPicture);
        d->FAttrList->Add(u"DisplayName", lName);
        d->FAttrList->Add(u"Message", lName + u" & co <here>");
        d->FAttrList->Add(u"Department", u"Sales");
        d->FAttrList->Add(u"State", lState);
        if (lId) d->FAttrList->Add(u"DN", *lId);
    };
    contact(u"Ann", &cAnn, 0, &picture);
    TXMLNodeDef* g = p.Add(u"ContactGroup", cTeam);
    g->FAttrList->Add(u"DisplayName", u"Team");
    g->FAttrList->Add(u"Priority", 0);
    contact(u"Bob", &cBob, 2, &none);
    contact(u"Ghost", nullptr, 0, &none);
    contact(u"Cy", &cCy, 3, &none);
    return Message(a, &p);
}

TBytes OutlookContacts(const String& lAsyncResult) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<command name=\"SetOutlookContacts\" AsyncResult=\"" +
        UTF8Encode(lAsyncResult) +
        "\">\n"
        "  <param name=\"Entry\" DisplayName=\"Staff\" DisplayType=\"5\">staff@example.org</param>\n"
        "  <param name=\"Entry\" DisplayName=\"Dee\" DisplayType=\"3\">dee@example.org</param>\n"
        "  <param name=\"Entry\" DisplayName=\"Eve\">eve@example.org</param>\n"
        "  <param name=\"Entry\" DisplayName=\"Nobody\" DisplayType=\"1\"></param>\n"
        "  <param name=\"Progress\" StopIndex=\"7\" Count=\"9\"/>\n"
        "</command>\n";
    return TBytes(text.begin(), text.end());
}

void Write(TvxPipeClient& c, const TBytes& b) {
    c.Write(b.data(), int32_t(b.size()));
}

struct TPeer {
    bool Outlook = false;
    int Count = 0;
    std::vector<std::unique_ptr<TvxPipeClient>> Clients;
    bool ConnectNext = true;
    int Sent = 0;

    void SentEvent(TObject*, uintptr_t, uint32_t) { ++Sent; }

    int Index(TObject* Sender) const {
        for (size_t i = 0; i < Clients.size(); ++i)
            if (Clients[i].get() == Sender) return int(i);
        return -1;
    }

    void Received(TObject* Sender, uintptr_t, TStream& Stream) {
        const int i = Index(Sender);
        TvxDeserializer d;
        d.Deserialize(Stream);
        const TvxXmlElement* root = d.GetRoot();
        if (!root || i < 0) return;
        const String name = root->GetAttributeAsString(u"name");
        std::string line = std::to_string(i) + " " + UTF8Encode(name);
        if (root->HasAttribute(u"StartIndex")) line += " " + UTF8Encode(root->GetAttributeAsString(u"StartIndex"));
        for (const TvxXmlElement* child : *root)
            line +=
                " " + UTF8Encode(child->GetAttributeAsString(u"name")) + "=" + UTF8Encode(child->GetContentAsString());
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        TvxPipeClient& c = *Clients[size_t(i)];
        const String id = root->GetAttributeAsString(u"AsyncResult");
        if (name == u"GetTobrelContacts") Write(c, TobrelContacts(id));
        if (name == u"GetOutlookContacts") Write(c, OutlookContacts(id));
        if (name == u"Next") ConnectNext = true;
        if (name == u"Leave") {
            const int sent = Sent;
            Write(c, Simple(u"LQDisconnected"));
            RunUntil([&] { return Sent > sent; }, 5000); // written before the connection ends
            c.Disconnect();
        }
        if (name == u"Quit") std::_Exit(0);
    }

    bool Connect() {
        auto c = std::unique_ptr<TvxPipeClient>(TvxPipeClient::CreateUnowned());
        c->SetPipeName(cHXPipeName);
        c->OnPipeMessage = MakeMethod(this, &TPeer::Received);
        c->OnPipeSent = MakeMethod(this, &TPeer::SentEvent);
        if (!RunUntil([&] { return c->Connect(1000); }, 10000)) return false;
        if (Outlook) {
            TvxAttributeList a;
            a.Add(u"name", u"OutlookConnected");
            TvxParamList p;
            p.Add(u"Account", u"me@example.org");
            Write(*c, Message(a, &p));
        } else {
            Write(*c, Simple(u"LQConnected"));
        }
        Clients.push_back(std::move(c));
        return true;
    }

    bool AnyConnected() const {
        for (auto& c : Clients)
            if (c->GetConnected()) return true;
        return false;
    }

    int Run() {
        while (int(Clients.size()) < Count) {
            if (!RunUntil([&] { return ConnectNext; }, 30000)) return 3;
            ConnectNext = false;
            if (!Connect()) return 2;
        }
        RunUntil([&] { return !AnyConnected(); }, 60000);
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    InitMainThread();
    TPeer peer;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lq" && argc == 3) {
        peer.Count = std::stoi(argv[2]);
    } else if (mode == "outlook") {
        peer.Outlook = true;
        peer.Count = 1;
    } else {
        return 64;
    }
    return peer.Run();
}
