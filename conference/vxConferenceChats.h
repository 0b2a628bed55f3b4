// The meeting's chats: the list of known chats kept in DN order, and the payloads of the chat commands
// (1500 open, 1502 close, 1503 message).
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"

class TConferenceChats;

class TConferenceChat : public TObject {
  public:
    TConferenceChat(TConferenceChats* lParent, const String& lDN, const String& lCN, const String& lOwner);

    TConferenceChats* FConferenceChats;
    String FDN;
    String FCN;
    String FOwner;
};

// Filled and emptied on the data session's dispatch thread, read on the main thread: every operation holds
// FChatsLock throughout. Chat DNs compare without regard to letter case.
class TConferenceChats : public TObject {
  public:
    TConferenceChats();
    ~TConferenceChats() override;

    bool Add(const String& lDN, const String& lCN, const String& lOwner);
    bool Delete(const String& lDN);
    String GetCN(const String& lDN);
    String GetOwner(const String& lDN);
    // A copy of the DNs in list order; the caller owns it.
    std::unique_ptr<TStringList> GetDNs();
    void DeleteAll();

  private:
    TCriticalSection FChatsLock;
    // Sorted, case-insensitive; owns its TConferenceChat objects.
    TStringList FChats VX_GUARDED_BY(FChatsLock);
};

// ---- payloads

// Key 2210 holds the named participants' DNs joined with this.
inline constexpr char16_t cChatUserDNSeparator = u';';

// 1500: the client's request carries the audience, the server's announcement only the first three fields.
struct TChatOpenData {
    String ChatDN; // 2200
    String ChatCN; // 2201
    String Owner;  // 2202
    bool Hosts = false;
    bool Presenters = false;
    bool Participants = false;
    String UserDNs; // 2210, joined with ';'

    TBytes ToData() const;
    TBytes ToAnnouncement() const;
    static TChatOpenData FromData(const TBytes& lData);
};

// 1502 in both directions.
TBytes ChatCloseData(const String& lChatDN);
String ChatDNOf(const TBytes& lData);

// 1503: RtfData is the compressed form on the wire; the engine compresses and inflates it.
struct TChatTextData {
    String ChatDN;  // 2200
    String UserDN;  // 2203
    String UserCN;  // 2204
    String Text;    // 2206
    TBytes RtfData; // 2211, zlib

    TBytes ToData() const;
    static TChatTextData FromData(const TBytes& lData);
};
