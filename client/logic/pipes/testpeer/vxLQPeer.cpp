// The other process of the pipe endpoint tests: clients of the conference client's pipe that play the
// contact-list program (through its endpoint) or an address-book client. Every command a client receives
// is printed as one line "<client> <name> <param name>=<value>...".
//   vx_lq_peer lq <count>   connect <count> contact-list clients, the next one after the previous one was
//                           sent "Next"; each answers contact requests; "Leave" makes it announce its
//                           departure and disconnect
//   vx_lq_peer lq <count> <file>  the same, answering with the contacts of the file, one a line:
//                           "group|<name>|<priority 0..2>" or "contact|<name>|<GUID>|<state
//                           0..4>|<department>|<message>|<picture file>"
//   vx_lq_peer outlook      one address-book client: announces itself, answers GetOutlookContacts
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "client/logic/pipes/LQ.PipeEndpoints.h"
#include "client/logic/pipes/Shared.XMLCommon.h"
#include "common/vxCommonPipes.h"
#include "platform/rtl/Threads.h"

namespace {

void Print(const std::string& lLine) {
    std::printf("%s\n", lLine.c_str());
    std::fflush(stdout);
}

// A contact outside any group, a group with two contacts, and a contact without an id between them.
std::vector<TLQContactEntry> Contacts() {
    auto contact = [](const String& lName, const char16_t* lId, TSharedContactState lState) {
        TLQContactEntry e;
        e.DisplayName = lName;
        e.Message = lName + u" & co <here>";
        e.Department = u"Sales";
        e.State = lState;
        if (lId) e.Id = StringToGUID(lId);
        return e;
    };
    std::vector<TLQContactEntry> list;
    list.push_back(contact(u"Ann", u"{0A1B2C3D-0000-4000-8000-00000000000A}", scsOnline));
    list.back().Picture = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 1, 2, 3};
    TLQContactEntry team;
    team.IsGroup = true;
    team.Id = StringToGUID(u"{0A1B2C3D-0000-4000-8000-0000000000F0}");
    team.DisplayName = u"Team";
    team.Priority = scgpHigh;
    list.push_back(team);
    list.push_back(contact(u"Bob", u"{0A1B2C3D-0000-4000-8000-00000000000B}", scsAway));
    list.push_back(contact(u"Ghost", nullptr, scsOnline));
    list.push_back(contact(u"Cy", u"{0A1B2C3D-0000-4000-8000-00000000000C}", scsOffline));
    return list;
}

// The contacts of a file as described above; empty when it cannot be read.
std::vector<TLQContactEntry> ContactsOfFile(const std::string& lPath) {
    std::vector<TLQContactEntry> list;
    std::ifstream in(lPath);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');)
            f.push_back(part);
        if (f.size() < 3) continue;
        TLQContactEntry e;
        e.DisplayName = UTF8Decode(f[1]);
        if (f[0] == "group") {
            e.IsGroup = true;
            e.Id = TGUID::NewGuid();
            e.Priority = TSharedContactGroupPriority(std::stoi(f[2]));
        } else {
            e.Id = StringToGUID(UTF8Decode(f[2]));
            e.State = f.size() > 3 ? TSharedContactState(std::stoi(f[3])) : scsOnline;
            if (f.size() > 4) e.Department = UTF8Decode(f[4]);
            if (f.size() > 5) e.Message = UTF8Decode(f[5]);
            if (f.size() > 6) {
                std::ifstream picture(f[6], std::ios::binary);
                e.Picture.assign(std::istreambuf_iterator<char>(picture), std::istreambuf_iterator<char>());
            }
        }
        list.push_back(e);
    }
    return list;
}

struct TContactListPeer {
    int Count = 0;
    std::string ContactsFile;
    bool ConnectNext = true;
    std::vector<std::unique_ptr<TLQHXPipeClient>> Clients;

    bool Connect() {
        const std::string i = std::to_string(Clients.size());
        auto c = std::make_unique<TLQHXPipeClient>();
        TLQHXPipeClient* client = c.get();
        c->FOnGetContacts = [this, i](std::vector<TLQContactEntry>& lEntries) {
            Print(i + " GetTobrelContacts");
            lEntries = ContactsFile.empty() ? Contacts() : ContactsOfFile(ContactsFile);
        };
        c->FOnInvite = [i](const String& lUrl, const std::vector<TGUID>& lContacts) {
            std::string line = i + " InviteToConference ConferenceURL=" + UTF8Encode(lUrl);
            for (const TGUID& id : lContacts)
                line += " Contact=" + UTF8Encode(vxCommandText::GuidText(id));
            Print(line);
        };
        c->FOnOtherCommand = [this, i, client](const String& lName, const TvxXmlElement&) {
            Print(i + " " + UTF8Encode(lName));
            if (lName == u"Next") ConnectNext = true;
            if (lName == u"Leave") client->Close();
            if (lName == u"Quit") std::_Exit(0);
        };
        if (!RunUntil([&] { return c->Connect(1000); }, 10000)) return false;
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

// An address-book client is a program outside the system: it speaks the messages directly.
struct TOutlookPeer {
    std::unique_ptr<TvxPipeClient> Client{TvxPipeClient::CreateUnowned()};

    void Received(TObject*, uintptr_t, TStream& Stream) {
        TvxDeserializer d;
        d.Deserialize(Stream);
        const TvxXmlElement* root = d.GetRoot();
        if (!root) return;
        const String name = root->GetAttributeAsString(u"name");
        std::string line = "0 " + UTF8Encode(name);
        if (root->HasAttribute(u"StartIndex")) line += " " + UTF8Encode(root->GetAttributeAsString(u"StartIndex"));
        Print(line);
        if (name == u"GetOutlookContacts") Write(OutlookContacts(root->GetAttributeAsString(u"AsyncResult")));
        if (name == u"Quit") std::_Exit(0);
    }
    void Write(const TBytes& b) { Client->Write(b.data(), int32_t(b.size())); }

    int Run() {
        Client->SetPipeName(cHXPipeName);
        Client->OnPipeMessage = MakeMethod(this, &TOutlookPeer::Received);
        if (!RunUntil([&] { return Client->Connect(1000); }, 10000)) return 2;
        TvxAttributeList a;
        a.Add(u"name", u"OutlookConnected");
        TvxParamList p;
        p.Add(u"Account", u"me@example.org");
        TvxSerializer s(true);
        Write(s.Serialize(a, &p));
        RunUntil([&] { return !Client->GetConnected(); }, 60000);
        return 0;
    }
};

} // namespace

int main(int argc, char** argv) {
    InitMainThread();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "lq" && (argc == 3 || argc == 4)) {
        TContactListPeer peer;
        peer.Count = std::stoi(argv[2]);
        if (argc == 4) peer.ContactsFile = argv[3];
        return peer.Run();
    }
    if (mode == "outlook") {
        TOutlookPeer peer;
        return peer.Run();
    }
    return 64;
}
