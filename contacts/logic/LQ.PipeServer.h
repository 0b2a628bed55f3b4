// The contact-list program's own pipe "vxLQPipe": the conference client reports the meetings it opens and
// closes there, and clients ask for the signed-in state, the display name and the program's dialogs.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "client/logic/pipes/Shared.XMLCommon.h"
#include "common/vxCommonPipes.h"

class TLQPipeServer;

// The answers the controller gives to the pipe's requests; each may be empty (then: signed out, no dialog).
struct TLQPipeHooks {
    std::function<String()> SignedInCN;                 // empty while signed out
    std::function<void(uint8_t lDialog)> DialogRequest; // 1 own meeting, 2 join, 3 settings
    std::function<bool()> AllowConferenceAdd;
    // The contact requests of pipe clients ("GetTobrelContacts", "InviteToConference") are served only while
    // this says the account's contacts are allowed.
    std::function<bool()> AllowContacts;
};

using TLQInfoRequestEvent = TDelegate<void(TObject* Sender, const String& lRequest, uintptr_t lPipe)>;

class TLQPipeDeserializer : public TvxDeserializer {
  public:
    explicit TLQPipeDeserializer(TLQPipeServer& lServer) : FServer(lServer) {}
    // Reads one message from lPipe and acts on it; a malformed one is dropped.
    void DeserializeMessage(const TBytes& lBytes, uintptr_t lPipe);
    TLQInfoRequestEvent FOnInfoRequest;

  private:
    void DeserializeConferenceOpen(const TvxXmlElement& lRoot);
    void DeserializeConferenceClose(const TvxXmlElement& lRoot);
    void AnswerTobrelContacts(const TvxXmlElement& lRoot, uintptr_t lPipe);
    TLQPipeServer& FServer;
};

class TLQPipeServer : public TvxPipeServer {
  public:
    explicit TLQPipeServer(TComponent* AOwner, const TLQPipeHooks& lHooks);
    ~TLQPipeServer() override;

    // The open meeting's window, or -1; an entry whose window is gone is dropped.
    int64_t GetRunningConferenceHandle(const String& lDN);
    const std::map<String, int64_t>& GetRunningConferences() const { return FRunningConferences; }
    // Every connected client is told which meeting buttons to show (3 all, 0 none).
    void ShowTobrelButtons(uint8_t lButtons);
    void NotifyOfficeButtons(bool lShow) { ShowTobrelButtons(lShow ? 3 : 0); }
    void ShowOfficeAddin(int32_t lOfficeApp, bool lShow);

  private:
    friend class TLQPipeDeserializer;
    void ConferenceOpen(const String& lDN, int64_t lHandle);
    void ConferenceClose(const String& lDN);
    void OnPipeConnectHandler(TObject* Sender, uintptr_t Pipe);
    void OnPipeMessageHandler(TObject* Sender, uintptr_t Pipe, TStream& Stream);
    void OnInfoRequestHandler(TObject* Sender, const String& lRequest, uintptr_t lPipe);
    TBytes Get_GetLQStatus_XML();
    TBytes Get_GetLoggedIn_XML();
    // An empty list for the mail program's requests (no such store here), with the request's id.
    TBytes EmptyMailAnswer(const String& lRequest, const String& lAsyncResult);
    void Broadcast(const TBytes& lBytes);

    // Main thread only.
    TLQPipeHooks FHooks;
    std::unique_ptr<TLQPipeDeserializer> FDeserializer;
    TvxSerializer FSerializer{true};
    TvxAttributeList FAttributes;
    TvxParamList FParams;
    std::map<String, int64_t> FRunningConferences;
};
