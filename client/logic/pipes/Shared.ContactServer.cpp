// Contact requests and answers. A request id is registered while its TAsyncResult lives; an answer is
// matched by the id it carries back, so an answer to a freed request, or one that names no request, finds
// nothing and calls nothing.
#include "client/logic/pipes/Shared.ContactServer.h"

#include "common/vxCommonPipes.h"
#include "common/vxLog.h"

// ---------------------------------------------------------------- pending request

TAsyncResult::~TAsyncResult() {
    // FServer is null when the server was destroyed first, and then there is no registration left
    // to remove.
    if (FServer) FServer->RemoveAsyncResult(FId);
}

// Moves the registration from the old server to the new one; null only unregisters. Setting the
// same server again changes nothing.
void TAsyncResult::SetServer(TContactServer* lServer) {
    if (FServer == lServer) return;
    if (FServer) FServer->RemoveAsyncResult(FId);
    FServer = lServer;
    // A request handed to another server waits there under the same id.
    if (FServer) FServer->FAsyncResults[FId] = this;
}

// ---------------------------------------------------------------- server

TContactServer::TContactServer(TvxPipeServer* lServer)
    : FServer(lServer), FDeserializer(std::make_unique<TContactDeserializer>(*this)) {}

TContactServer::~TContactServer() {
    // Requests outlive the server when their owners keep them; they must not reach back into it.
    for (auto& [id, request] : FAsyncResults)
        request->FServer = nullptr;
    FAsyncResults.clear();
}

// FAttributes and FParams are reused by every command, so each one must start here or it would
// carry leftovers of the previous one. AddAsyncResult adds to the same list and therefore has to
// come after this call.
void TContactServer::InitCommand(const String& lName) {
    FAttributes.Clear();
    FAttributes.Add(u"name", lName);
    FParams.Clear();
}

// Ids are a running number as text: the first request sends AsyncResult="1", the next "2". The map
// keeps only a raw pointer, which the request's destructor takes out again, so the caller decides
// how long an answer can still be delivered.
std::unique_ptr<TAsyncResult> TContactServer::AddAsyncResult() {
    std::unique_ptr<TAsyncResult> request(new TAsyncResult(this, UIntToStr(FNextRequestId++)));
    FAsyncResults[request->FId] = request.get();
    FAttributes.Add(u"AsyncResult", request->FId);
    return request;
}

void TContactServer::RemoveAsyncResult(const String& lId) {
    FAsyncResults.erase(lId);
}

TAsyncResult* TContactServer::FindAsyncResult(const String& lId) const {
    const auto it = FAsyncResults.find(lId);
    return it == FAsyncResults.end() ? nullptr : it->second;
}

// Without a server, or with nothing serialized, this silently does nothing; a request made that
// way is still returned and stays pending.
void TContactServer::Broadcast(const TBytes& lBytes) {
    if (FServer && !lBytes.empty()) FServer->Broadcast(lBytes.data(), int32_t(lBytes.size()));
}

// The command goes to all clients of the pipe, and an answer does not unregister the request. If
// two programs answer under the same id, the callback runs through both answers, each with its own
// finishing call, until the caller frees the request.
std::unique_ptr<TAsyncResult> TContactServer::GetTobrelContacts(const TTobrelContactsCallback& lCallback) {
    std::unique_ptr<TAsyncResult> request;
    Guarded(this, u"GetTobrelContacts", [&] {
        InitCommand(u"GetTobrelContacts");
        request = AddAsyncResult();
        request->FTobrelCallback = lCallback;
        Broadcast(FSerializer.Serialize(FAttributes, &FParams));
    });
    return request;
}

// Common path of both Outlook requests. The request is registered before the choice between
// sending and queueing, so an answer to a command that waited in the queue is matched like any
// other.
std::unique_ptr<TAsyncResult> TContactServer::OutlookRequest(const String& lName, const char16_t* lPlace,
                                                             int32_t lStartIndex,
                                                             const TOutlookContactsCallback& lCallback) {
    std::unique_ptr<TAsyncResult> request;
    Guarded(this, lPlace, [&] {
        InitCommand(lName);
        request = AddAsyncResult();
        request->FOutlookCallback = lCallback;
        FAttributes.Add(u"StartIndex", lStartIndex);
        const TBytes bytes = FSerializer.Serialize(FAttributes, &FParams);
        if (FConnectedToOutlookPipe)
            Broadcast(bytes);
        else
            QueueOutlookRequest(bytes);
    });
    return request;
}

std::unique_ptr<TAsyncResult> TContactServer::GetOutlookAddressBooks(int32_t lStartIndex,
                                                                     const TOutlookContactsCallback& lCallback) {
    return OutlookRequest(u"GetOutlookAddressBooks", u"GetOutlookAddressBooks", lStartIndex, lCallback);
}

std::unique_ptr<TAsyncResult> TContactServer::GetOutlookContacts(int32_t lStartIndex,
                                                                 const TOutlookContactsCallback& lCallback) {
    return OutlookRequest(u"GetOutlookContacts", u"GetOutlookContacts", lStartIndex, lCallback);
}

void TContactServer::QueueOutlookRequest(const TBytes& lBytes) {
    if (!FOutlookQueue) FOutlookQueue = std::make_unique<std::vector<TBytes>>();
    // At the limit the oldest command makes room: with 10 waiting, the 11th pushes out the first.
    // The request behind a dropped command stays registered, but its command is not sent.
    if (FOutlookQueue->size() >= cMaxOutlookQueue) FOutlookQueue->erase(FOutlookQueue->begin());
    FOutlookQueue->push_back(lBytes);
}

bool TContactServer::InviteToConference(const std::vector<String>& lTobrelOids, const String& lConferenceAddress) {
    return Guarded(this, u"InviteToConference", false, [&] {
        // Checked before anything is built, and it also guarantees that front() below has an
        // element.
        if (FConnectedLQInstances.empty()) return false;
        InitCommand(u"InviteToConference");
        FParams.Add(u"ConferenceURL", lConferenceAddress);
        // Ids come braced from the contact lists; the message carries the bare 36 characters. Text that is
        // no id at all is left out rather than sent on.
        for (const String& oid : lTobrelOids) {
            const TGUID id = TvxXmlReader::XmlDecodeGuid(oid);
            if (id != TGUID()) FParams.Add(u"Contact", id);
        }
        const TBytes bytes = FSerializer.Serialize(FAttributes, &FParams);
        if (FServer && !bytes.empty())
            FServer->Write(FConnectedLQInstances.front(), bytes.data(), int32_t(bytes.size()));
        // True means that a program was connected and the command was prepared; the outcome of the
        // write is not examined.
        return true;
    });
}

void TContactServer::BroadcastAlive() {
    Guarded(this, u"BroadcastAlive", [&] {
        if (FServer) FServer->BroadcastAlive();
    });
}

// A pipe is listed once even if it announces itself twice, and removal keeps the order of the
// others, so the next oldest becomes the target of invitations. The event fires for each
// announcement, also when the list did not change, and passes on that announcement's state rather
// than whether other instances remain.
void TContactServer::ChangeConnectedStateWithLQ(bool lConnected, uintptr_t lPipe) {
    auto it = std::find(FConnectedLQInstances.begin(), FConnectedLQInstances.end(), lPipe);
    if (lConnected && it == FConnectedLQInstances.end()) FConnectedLQInstances.push_back(lPipe);
    if (!lConnected && it != FConnectedLQInstances.end()) FConnectedLQInstances.erase(it);
    if (FOnChangeConnectedStateWithLQ) FOnChangeConnectedStateWithLQ(lConnected);
}

void TContactServer::ChangeConnectedStateWithOutlook(const TvxXmlElement& lNode, bool lConnected) {
    // Set before the queue is sent, so requests made from here on are broadcast directly. A
    // disconnect changes only this flag: the account and the queue stay.
    FConnectedToOutlookPipe = lConnected;
    if (!lConnected) return;
    // The first param is taken as the account whatever its name attribute says; without one the
    // account becomes empty.
    const TvxXmlElement* first = lNode.ElementByName(u"param");
    FOutlookAccount = first ? first->GetContentAsString() : String();
    if (!FOutlookQueue) return;
    // The commands are moved out and the queue is cleared before sending, so a second
    // OutlookConnected does not send them again. They go out oldest first.
    const std::vector<TBytes> queued = std::move(*FOutlookQueue);
    FOutlookQueue->clear();
    for (const TBytes& bytes : queued)
        Broadcast(bytes);
}

// ---------------------------------------------------------------- reader

bool TContactDeserializer::Deserialize(const TvxXmlElement* lNode, uintptr_t lPipe) {
    return Guarded(this, u"Deserialize", true, [&] {
        if (!lNode || lNode->GetName() != u"command") return false;
        const String name = lNode->GetAttributeAsString(u"name");
        // Looked up once for all branches, though only the answers use it; announcements normally
        // carry no id and get null here.
        TAsyncResult* request = FServer.FindAsyncResult(lNode->GetAttributeAsString(u"AsyncResult"));
        if (name == u"OutlookConnected" || name == u"OutlookDisconnected") {
            FServer.ChangeConnectedStateWithOutlook(*lNode, name == u"OutlookConnected");
        } else if (name == u"LQConnected" || name == u"LQDisconnected") {
            FServer.ChangeConnectedStateWithLQ(name == u"LQConnected", lPipe);
        } else if (name == u"SetOutlookContacts" || name == u"SetOutlookAddressBooks") {
            // The callback is tested as well as the request, because each request has only one of
            // the two set. An Outlook answer carrying the id of a Tobrel request therefore calls
            // nothing, yet still counts as handled.
            if (request && request->FOutlookCallback) DeserializeOutlookContacts(*lNode, request->FOutlookCallback);
        } else if (name == u"SetTobrelContacts") {
            if (request && request->FTobrelCallback) DeserializeTobrelContacts(*lNode, request->FTobrelCallback);
        } else {
            // Tells the caller that the command is not one for contacts.
            return false;
        }
        return true;
    });
}

void TContactDeserializer::DeserializeTobrelContacts(const TvxXmlElement& lNode,
                                                     const TTobrelContactsCallback& lCallback) {
    Guarded(this, u"DeserializeTobrelContacts", [&] {
        // The callback may free the request (and so the delegate): call a copy.
        const TTobrelContactsCallback callback = lCallback;
        for (const TvxXmlElement* child : lNode) {
            const String dn = child->GetAttributeAsString(u"DN");
            const String displayName = child->GetAttributeAsString(u"DisplayName");
            // Only the exact name ContactGroup makes a group; any other child is treated as a
            // contact.
            const bool isGroup = child->GetAttributeAsString(u"name") == u"ContactGroup";
            const String message = child->GetAttributeAsString(u"Message");
            const String department = child->GetAttributeAsString(u"Department");
            // The attribute holds the ordinal, so State="1" becomes scsBusy.
            const auto state = TSharedContactState(uint8_t(child->GetAttributeAsInteger(u"State")));
            const auto priority = TSharedContactGroupPriority(uint8_t(child->GetAttributeAsInteger(u"Priority")));
            // A group is reported with an empty id, and the id in its content is not read.
            // Contacts that follow belong to it, so the callback relies on document order.
            if (isGroup)
                callback(String(), displayName, true, department, message, TBytes(), state, priority, false);
            else if (!dn.empty())
                callback(u"{" + dn + u"}", displayName, false, department, message, child->GetContentAsBinary(), state,
                         priority, false);
        }
        // Sent after the loop even when there were no entries, so the callback can rely on
        // lFinished to recognize the end.
        callback(String(), String(), false, String(), String(), TBytes(), scsUnknown, scgpNormal, true);
    });
}

void TContactDeserializer::DeserializeOutlookContacts(const TvxXmlElement& lNode,
                                                      const TOutlookContactsCallback& lCallback) {
    Guarded(this, u"DeserializeOutlookContacts", [&] {
        // Copied for the same reason as in DeserializeTobrelContacts: the callback may free the
        // request that holds the original.
        const TOutlookContactsCallback callback = lCallback;
        int32_t stopIndex = 0, count = 0;
        for (const TvxXmlElement* child : lNode) {
            // A Progress param describes the batch, not a contact. Its numbers are held back for
            // the finishing call, so its place among the children does not matter.
            if (child->GetAttributeAsString(u"name") == u"Progress") {
                stopIndex = child->GetAttributeAsInteger(u"StopIndex");
                count = child->GetAttributeAsInteger(u"Count");
                continue;
            }
            const String email = child->GetContentAsString();
            const int32_t type = child->GetAttributeAsInteger(u"DisplayType");
            // The presence test keeps an entry without DisplayType from being judged by whatever
            // the integer getter returns for a missing attribute. Types 1, 2 and 5 count as
            // groups, so 0 or 3 gives a single contact.
            const bool isGroup = child->HasAttribute(u"DisplayType") && (type == 1 || type == 2 || type == 5);
            // Entries without an address are skipped; the others pass 0 for both positions, which
            // carry meaning only in the finishing call.
            if (!email.empty()) callback(email, child->GetAttributeAsString(u"DisplayName"), isGroup, false, 0, 0);
        }
        // With StopIndex 50 and Count 120 in the Progress param, this call passes 50 and 120;
        // without such a param it passes 0 and 0.
        callback(String(), String(), false, true, stopIndex, count);
    });
}
