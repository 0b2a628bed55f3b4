// The conference client's side of contact requests over its pipe: asking the contact-list program for the
// service's contacts and sending it invitations, asking an address-book client for mail contacts, and
// reading their answers. Everything runs on the main thread.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "client/logic/pipes/Shared.XMLCommon.h"
#include "platform/rtl/Delegates.h"

class TvxPipeServer;
class TContactServer;

// lPicture: the contact's picture as encoded image bytes (empty when it has none).
using TTobrelContactsCallback =
    TDelegate<void(const String& lOid, const String& lDisplayName, bool lIsGroup, const String& lOrganization,
                   const String& lDescription, const TBytes& lPicture, TSharedContactState lState,
                   TSharedContactGroupPriority lPriority, bool lFinished)>;
using TOutlookContactsCallback = TDelegate<void(const String& lEmail, const String& lDisplayName, bool lIsGroup,
                                                bool lFinished, int32_t lStopIndex, int32_t lCount)>;
using TOnChangeConnectedStateWithLQ = TDelegate<void(bool lConnected)>;

// One pending request, owned by the requester; freeing it unregisters it, so a late answer calls nothing.
class TAsyncResult : public TObject {
  public:
    ~TAsyncResult() override;
    const String& GetId() const { return FId; }
    TContactServer* GetServer() const { return FServer; }
    // A server being freed is forgotten (nil); the request then waits for nothing.
    void SetServer(TContactServer* lServer);

  private:
    friend class TContactServer;
    friend class TContactDeserializer;
    TAsyncResult(TContactServer* lServer, String lId) : FServer(lServer), FId(std::move(lId)) {}
    TContactServer* FServer;
    const String FId;
    TTobrelContactsCallback FTobrelCallback;
    TOutlookContactsCallback FOutlookCallback;
};

class TContactDeserializer : public TObject {
  public:
    explicit TContactDeserializer(TContactServer& lServer) : FServer(lServer) {}
    // True when the message was for contacts (also when it then called nothing).
    bool Deserialize(const TvxXmlElement* lNode, uintptr_t lPipe);

  private:
    void DeserializeTobrelContacts(const TvxXmlElement& lNode, const TTobrelContactsCallback& lCallback);
    void DeserializeOutlookContacts(const TvxXmlElement& lNode, const TOutlookContactsCallback& lCallback);
    TContactServer& FServer;
};

class TContactServer : public TObject {
  public:
    // The most Outlook requests kept while no address-book client is connected.
    static constexpr size_t cMaxOutlookQueue = 10;

    explicit TContactServer(TvxPipeServer* lServer);
    ~TContactServer() override;

    std::unique_ptr<TAsyncResult> GetTobrelContacts(const TTobrelContactsCallback& lCallback);
    std::unique_ptr<TAsyncResult> GetOutlookAddressBooks(int32_t lStartIndex,
                                                         const TOutlookContactsCallback& lCallback);
    std::unique_ptr<TAsyncResult> GetOutlookContacts(int32_t lStartIndex, const TOutlookContactsCallback& lCallback);
    // Only to the contact-list program that connected first; false when none is connected.
    bool InviteToConference(const std::vector<String>& lTobrelOids, const String& lConferenceAddress);
    void BroadcastAlive();

    TContactDeserializer* GetDeserializer() const { return FDeserializer.get(); }
    bool GetConnectedToOutlookPipe() const { return FConnectedToOutlookPipe; }
    const String& GetOutlookAccount() const { return FOutlookAccount; }
    const std::vector<uintptr_t>& GetConnectedLQInstances() const { return FConnectedLQInstances; }
    size_t GetOutlookQueueCount() const { return FOutlookQueue ? FOutlookQueue->size() : 0; }

    TOnChangeConnectedStateWithLQ FOnChangeConnectedStateWithLQ;

  private:
    friend class TAsyncResult;
    friend class TContactDeserializer;
    void InitCommand(const String& lName);
    std::unique_ptr<TAsyncResult> AddAsyncResult();
    void RemoveAsyncResult(const String& lId);
    TAsyncResult* FindAsyncResult(const String& lId) const;
    void Broadcast(const TBytes& lBytes);
    std::unique_ptr<TAsyncResult> OutlookRequest(const String& lName, const char16_t* lPlace, int32_t lStartIndex,
                                                 const TOutlookContactsCallback& lCallback);
    void QueueOutlookRequest(const TBytes& lBytes);
    void ChangeConnectedStateWithLQ(bool lConnected, uintptr_t lPipe);
    void ChangeConnectedStateWithOutlook(const TvxXmlElement& lNode, bool lConnected);

    TvxPipeServer* FServer; // not owned
    TvxSerializer FSerializer{true};
    TvxAttributeList FAttributes;
    TvxParamList FParams;
    std::unique_ptr<TContactDeserializer> FDeserializer;
    std::map<String, TAsyncResult*> FAsyncResults; // not owned
    uint64_t FNextRequestId = 1;
    bool FConnectedToOutlookPipe = false;
    std::vector<uintptr_t> FConnectedLQInstances; // in the order they connected
    std::unique_ptr<std::vector<TBytes>> FOutlookQueue;
    String FOutlookAccount;
};
