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
    void InviteToConference(const TvxXmlElement& lRoot);
    void EnumOidsCallback(TObject* Sender, const std::vector<TSharedContact*>& lContacts,
                          const std::vector<TSharedContactGroup*>& lGroups);
    void WriteContact(TSharedContact& lContact);

    TvxPipeClient* FPipeClient32 = nullptr; // the base session's client
};

// The session when the active settings allow contacts, else none.
std::unique_ptr<THXPipeSession> CreateHXPipeSession();
// Invitations are followed only for a web address ("http://" or "https://", any case).
bool IsWebJoinURL(const String& lURL);
