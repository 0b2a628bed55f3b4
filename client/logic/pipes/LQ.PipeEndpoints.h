// The contact-list program's ends of the two pipes, as far as the conference client relies on them: its
// client of the conference client's pipe (announces itself, answers contact requests, takes invitations)
// and its own pipe server, where the conference client reports the meetings it opens and closes.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "common/vxCommonPipes.h"
#include "platform/rtl/Delegates.h"

class TvxXmlElement;

// One entry of the answer to a contact request: a contact (with its id) or a group; the contacts that
// follow a group belong to it.
struct TLQContactEntry {
    bool IsGroup = false;
    TGUID Id;
    String DisplayName;
    String Message;
    String Department;
    TSharedContactState State = scsUnknown;
    TSharedContactGroupPriority Priority = scgpNormal;
    TBytes Picture; // PNG; contacts only
};

using TLQGetContactsEvent = TDelegate<void(std::vector<TLQContactEntry>& lEntries)>;
using TLQInviteEvent = TDelegate<void(const String& lConferenceURL, const std::vector<TGUID>& lContacts)>;
// A command this endpoint does not handle itself.
using TLQCommandEvent = TDelegate<void(const String& lName, const TvxXmlElement& lRoot)>;

// The serialized answer to a contact request with the request's id copied back.
TBytes BuildTobrelContactsAnswer(const String& lAsyncResult, const std::vector<TLQContactEntry>& lEntries);

class TLQHXPipeClient : public TObject {
  public:
    TLQHXPipeClient();
    ~TLQHXPipeClient() override;
    // Connects now (when not yet connected) and announces this program; false when there is no server.
    bool Connect(uint32_t lWaitTime = cDefaultPipeTimeout);
    // Announces the departure, waits (up to lWaitMs) until it is written, and disconnects.
    void Close(uint32_t lWaitMs = 2000);
    bool GetConnected() const { return FClient->GetConnected(); }

    TLQGetContactsEvent FOnGetContacts;
    TLQInviteEvent FOnInvite;
    TLQCommandEvent FOnOtherCommand;

  private:
    void ServerAlive(TObject* Sender, bool lActive, uint32_t lServerID);
    void Message(TObject* Sender, uintptr_t Pipe, TStream& Stream);
    void Write(const TBytes& lBytes);
    std::unique_ptr<TvxPipeClient> FClient;
};

// The running meetings the conference client reported: DN and main window handle.
class TLQMeetingsPipeServer : public TObject {
  public:
    TLQMeetingsPipeServer();
    ~TLQMeetingsPipeServer() override;
    TvxPipeServer& GetServer() { return *FServer; }
    const std::map<String, uint64_t>& GetRunningConferences() const { return FRunningConferences; }

    TLQCommandEvent FOnOtherCommand;

  private:
    void Message(TObject* Sender, uintptr_t Pipe, TStream& Stream);
    std::unique_ptr<TvxPipeServer> FServer;
    std::map<String, uint64_t> FRunningConferences;
};
