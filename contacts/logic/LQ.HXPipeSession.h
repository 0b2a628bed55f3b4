// The contact list's session on the conference client's pipe: it announces this program, answers the
// conference client's requests for the user's contacts and groups, and sends the meeting invitations the
// conference client asks for. The pipe transport accepts only a server of the same user.
#pragma once

#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "client/logic/pipes/Shared.XMLSession.h"

class THXPipeSession : public TvxPipeXmlSession {
  public:
    THXPipeSession();
    ~THXPipeSession() override;
    THXPipeSession(const THXPipeSession&) = delete;
    THXPipeSession& operator=(const THXPipeSession&) = delete;

    void SendTobrelContacts();

  private:
    void OnSessionPipesCreate(TvxPipeClient* Sender);
    void Deserialize(TObject* Sender, uintptr_t Pipe, TStream& Stream);
    void ServerAlive(TObject* Sender, bool lActive, uint32_t lServerID);

    TvxPipeClient* FPipeClient32 = nullptr; // the base session's client
};

// The service's contacts and groups as "Contact" and "ContactGroup" params of the open command lWriter writes
// (the answer "SetTobrelContacts" to "GetTobrelContacts", on either program's pipe).
void WriteTobrelContacts(TvxXmlWriter& lWriter);
// "InviteToConference": the contacts named by "Contact" params get the meeting of "ConferenceURL" (only a
// web address) as an invitation through the presence server.
void InviteContactsToConference(const TvxXmlElement& lRoot);

// The session when the active settings allow contacts, else none.
std::unique_ptr<THXPipeSession> CreateHXPipeSession();
// Invitations are followed only for a web address ("http://" or "https://", any case).
bool IsWebJoinURL(const String& lURL);
