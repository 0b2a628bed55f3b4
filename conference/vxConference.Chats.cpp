// The engine's chats: opening, closing and writing to a chat, and the server's copies of those, which alone
// change the chat list and raise the chat events.
#include "conference/vxConference.h"
#include "common/vxCommonZLib.h"
#include "common/vxLog.h"
#include "conference/vxConferenceChats.h"

namespace {

constexpr uint16_t cChatOpen = 1500;
constexpr uint16_t cChatClose = 1502;
constexpr uint16_t cChatText = 1503;

} // namespace

// Only a request goes out, with this participant's own DN as the owner. FChats is untouched here;
// the chat enters the list when InChatAdd receives the data from the server.
void TvxConference::OpenChat(const String& lChatDN, const String& lChatCN, bool lHosts, bool lPresenters,
                             bool lParticipants, const String& lUserDNs) {
    Guarded(this, u"OpenChat", [&] {
        const TChatOpenData d{lChatDN, lChatCN, GetDN(), lHosts, lPresenters, lParticipants, lUserDNs};
        OutData(d.ToData(), cChatOpen, tcpData);
    });
}

void TvxConference::CloseChat(const String& lChatDN) {
    Guarded(this, u"CloseChat", [&] { OutData(ChatCloseData(lChatDN), cChatClose, tcpData); });
}

// The sender's DN and CN travel with the message, so InChatTextSync can hand both to the event
// without a lookup. Only the rich text is compressed, and the plain text stays readable even when
// decompression fails on arrival.
void TvxConference::SetChatText(const String& lChatDN, const String& lText, const TBytes& lRtfData) {
    Guarded(this, u"SetChatText", [&] {
        const TChatTextData d{lChatDN, GetDN(), GetCN(), lText, CompressBytes(lRtfData)};
        OutData(d.ToData(), cChatText, tcpData);
    });
}

// Gives an empty string while no chat list exists, so callers need no check of their own.
String TvxConference::GetChatCN(const String& lChatDN) {
    return FChats ? FChats->GetCN(lChatDN) : String();
}

String TvxConference::GetChatOwner(const String& lChatDN) {
    return FChats ? FChats->GetOwner(lChatDN) : String();
}

void TvxConference::InChatAdd(const TBytes& lData) {
    Guarded(this, u"InChatAdd", [&] {
        const TChatOpenData d = TChatOpenData::FromData(lData);
        FChats->Add(d.ChatDN, d.ChatCN, d.Owner);
    });
}

// The event carries just the DN; a handler gets the name and owner through GetChatCN and
// GetChatOwner.
void TvxConference::InChatAddSync(const TBytes& lData) {
    Guarded(this, u"InChatAddSync", [&] {
        if (OnChatAdd) OnChatAdd(this, ChatDNOf(lData));
    });
}

void TvxConference::InChatDelete(const TBytes& lData) {
    Guarded(this, u"InChatDelete", [&] { FChats->Delete(ChatDNOf(lData)); });
}

void TvxConference::InChatDeleteSync(const TBytes& lData) {
    Guarded(this, u"InChatDeleteSync", [&] {
        if (OnChatDelete) OnChatDelete(this, ChatDNOf(lData));
    });
}

void TvxConference::InChatTextSync(const TBytes& lData) {
    Guarded(this, u"InChatTextSync", [&] {
        const TChatTextData d = TChatTextData::FromData(lData);
        // A damaged rich text costs the formatting, not the message: the plain text still reaches the user.
        const TBytes rtf = Guarded(this, u"InChatTextSync", TBytes(), [&] { return DecompressBytes(d.RtfData); });
        if (OnChatText) OnChatText(this, d.ChatDN, d.UserDN, d.UserCN, rtf, d.Text);
    });
}

// Walks the separate list of DNs that GetDNs hands over, because FChats shrinks during the loop.
// The event is raised only for a chat that Delete reports as removed, so a chat that has already
// gone is not announced twice.
void TvxConference::ClearChats() {
    Guarded(this, u"ClearChats", [&] {
        if (!FChats) return;
        const std::unique_ptr<TStringList> dns = FChats->GetDNs();
        for (int i = 0; i < dns->GetCount(); ++i)
            if (FChats->Delete(dns->Get(i)) && OnChatDelete) OnChatDelete(this, dns->Get(i));
    });
}
