// Polling the presence server's command queue and sorting a poll answer into batches for the controller.
#include <array>
#include <optional>

#include "common/vxCommonSysUtils.h"
#include "common/vxLog.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"

namespace {

// The batches in the order the controller receives them: chat membership before chat lines.
constexpr TCommandType cDispatchOrder[] = {ctConfirmSubscribe,   ctSetOidsToChat,       ctSetChatMessage,
                                           ctSetMessage,         ctPopupMessage,        ctAddAccountGroup,
                                           ctSetGroupName,       ctDeleteGroup,         ctSetGroupOwner,
                                           ctSetGroupSubscriber, ctExpelGroupSubscriber};
// Batches are indexed directly by command type, so a type that gets a batch must not lie above
// ctExpelGroupSubscriber, and it must also stand in cDispatchOrder or its records are never handed
// over.
constexpr size_t cBatchCount = size_t(ctExpelGroupSubscriber) + 1;

// Gives nothing both for a missing attribute and for one that is no number, so the caller picks
// the fallback. With retry="soon" the result is empty and value_or supplies the default.
std::optional<int32_t> AttributeNumber(const TvxXmlElement* lNode, const String& lName) {
    if (!lNode->HasAttribute(lName)) return std::nullopt;
    int32_t v = 0;
    if (!TryStrToInt(Trim(lNode->GetAttributeAsString(lName)), v)) return std::nullopt;
    return v;
}

// The "messagetype" of a "setmessage", by its lowest byte; -1 without the parameter.
int32_t SetMessageType(const TvxXmlElement* lCmdNode) {
    int32_t r = -1;
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        // The mask keeps the result at 0 or above, so -1 stays distinct and the first
        // "messagetype" wins over later ones. For example 265 is 0x109, which leaves 9.
        if (r < 0 && lName == u"messagetype") r = p->GetContentAsInteger() & 0xFF;
    });
    return r;
}

// Ties a command's name to its batch and to the factory of its record. Commands whose record comes
// from a hook or depends on their content are handled before this table is searched.
struct TRecordKind {
    const char16_t* Word;
    TCommandType Type;
    std::unique_ptr<TAPSCommandRecord> (*Make)();
};
template <class T> std::unique_ptr<TAPSCommandRecord> Make() {
    return std::make_unique<T>();
}
const TRecordKind cKinds[] = {
    {u"subscribe", ctConfirmSubscribe, &Make<TSubscribeData>},
    {u"setoidstochat", ctSetOidsToChat, &Make<TChatOidsData>},
    {u"addaccountgroup", ctAddAccountGroup, &Make<TAddAccountGroupData>},
    {u"setgroupname", ctSetGroupName, &Make<TSetGroupNameData>},
    {u"deletegroup", ctDeleteGroup, &Make<TDeleteGroupData>},
    {u"setgroupowner", ctSetGroupOwner, &Make<TSetGroupOwnerData>},
    {u"setgroupsubscriber", ctSetGroupSubscriber, &Make<TSetGroupSubscriberData>},
    {u"expelgroupsubscriber", ctExpelGroupSubscriber, &Make<TExpelGroupSubscriberData>},
};

} // namespace

// Starts the request and returns without the answer, which arrives on the HTTP client's response
// queue and is then passed to DeserializeCommands. The result is 0 whether or not a request went
// out.
int32_t TAPSSession::GetCommands(bool lSettings) {
    return Guarded(this, u"GetCommands", 0, [&] {
        Init(String());
        if (APSAddress.empty()) return 0;
        String url = APSAddress + u"u/getcommands?sid=" + APSSessionID;
        if (lSettings) url += u"&settings";
        GlobalHTTP().Get(url, FTimeout);
        return 0;
    });
}

// Works in stages: a disconnect is settled first, then the service settings, then the commands are
// sorted into batches, presence is applied and the batches are dispatched. The collected presence
// nodes point into doc, so they may not be kept beyond this call.
int32_t TAPSSession::DeserializeCommands(const TBytes& lContent) {
    TvxXmlDocument doc;
    try {
        doc.LoadFromXml(lContent);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"DeserializeCommands");
        return 0;
    }
    const TvxXmlElement* root = doc.GetRoot();
    if (!root) return 0;
    const auto flag = [](const std::function<bool()>& f) { return f && f(); };
    const String rootName = root->GetName();
    if (rootName == u"disconnect") {
        // Tested before the Disconnecting check below, so a disconnect still gets through while
        // the client is disconnecting. It is raised only while connected.
        if (flag(FPollHooks.Connected) && FOnAPSSessionDisconnect) {
            const bool retry = root->HasAttribute(u"retry");
            // The mere presence of "retry" sets the flag, while its number sets the wait: "30"
            // gives true and 30, "soon" gives true and the default, and a bare disconnect gives
            // false and the default.
            FOnAPSSessionDisconnect(this, retry, AttributeNumber(root, u"retry").value_or(cDefaultSleepDuration));
        }
        return 0;
    }
    if (flag(FPollHooks.Disconnecting) || rootName != u"commands") return 0;

    Guarded(this, u"DeserializeCommands", [&] {
        // MinVersion marks an answer that carries settings. Without it the other settings
        // attributes are ignored, MaxMessageSize included.
        if (root->HasAttribute(u"MinVersion")) {
            const int32_t pollSeconds = AttributeNumber(root, u"PollingInterval").value_or(cDefaultSleepDuration);
            if (FPollHooks.UpdateVersions)
                FPollHooks.UpdateVersions(AttributeNumber(root, u"MinVersion").value_or(0),
                                          AttributeNumber(root, u"CurrentVersion").value_or(0), pollSeconds * 1000);
            // A missing or unreadable maximum keeps the one in force: a few bytes would refuse every message.
            if (const auto maxSize = AttributeNumber(root, u"MaxMessageSize"))
                GetActiveSettingsDao()->SetMessageMaxSize(*maxSize);
            // Raised last, so a handler finds the new versions and message limit already in place.
            if (FOnUpdateAPSInformation) FOnUpdateAPSInformation(this);
        }
    });
    // An answer without commands leaves a running presence wait untouched.
    if (root->GetChildCount() == 0) return 0;

    std::array<std::unique_ptr<TAPSCommandBatch>, cBatchCount> batches;
    std::vector<const TvxXmlElement*> presence;
    bool completePresence = false, lastWasOwnEcho = false, walked = false;
    Guarded(this, u"DeserializeCommands", [&] {
        const bool more = root->GetAttributeAsBoolean(u"more");
        const bool single = root->GetChildCount() == 1;
        const TGUID self = FPollHooks.SelfOid ? FPollHooks.SelfOid() : TGUID{};
        const auto append = [&](TCommandType lType, std::unique_ptr<TAPSCommandRecord> lRecord,
                                const TvxXmlElement* lNode) {
            if (!lRecord) return;
            // A record whose reading breaks off is still batched with what it has: a chat list
            // naming the same member twice keeps the members read before the repeat.
            lRecord->DeserializeAPSNode(lNode);
            auto& batch = batches[lType];
            if (!batch) batch = std::make_unique<TAPSCommandBatch>();
            batch->push_back(std::move(lRecord));
        };
        for (const TvxXmlElement* child : *root) {
            if (child->GetChildCount() == 0) continue;
            const String word = child->GetAttributeAsString(u"name");
            if (word == u"setpresence") {
                const TGUID sender = child->GetAttributeAsGuid(u"sender");
                // Counts as the own echo only when it is the sole child of the answer and the own
                // id is known. Next to another command the own presence is treated like a
                // contact's.
                lastWasOwnEcho = single && !self.IsEmpty() && sender == self;
                if (lastWasOwnEcho) {
                    if (FPollHooks.SetPresence) FPollHooks.SetPresence(child);
                } else {
                    presence.push_back(child);
                    // With "more" false no further part follows, so this presence list completes
                    // the sign-in.
                    if (!more) completePresence = true;
                }
            } else if (word == u"setchatmessage") {
                if (FPollHooks.NewChatInfo) append(ctSetChatMessage, FPollHooks.NewChatInfo(), child);
            } else if (word == u"setmessage") {
                if (SetMessageType(child) == mtPopup) {
                    if (FPollHooks.NewPopupInfo) append(ctPopupMessage, FPollHooks.NewPopupInfo(), child);
                } else
                    append(ctSetMessage, std::make_unique<TMessageData>(), child);
            } else {
                // A name that is not in the table matches nothing and the command is skipped.
                for (const TRecordKind& k : cKinds)
                    if (word == k.Word) {
                        append(k.Type, k.Make(), child);
                        break;
                    }
            }
        }
        walked = true;
    });

    Guarded(this, u"DeserializeCommands", [&] {
        // Runs even if the walk above broke off, with the presence gathered so far. After the own
        // echo the tick count starts the wait for the contacts; another answer with commands sets
        // it to 0, which means no wait, even if it held no presence.
        if (lastWasOwnEcho)
            FWaitingForPresence = FPollHooks.TickCount ? FPollHooks.TickCount() : GetTickCount32();
        else {
            if (!presence.empty() && FPollHooks.ApplyPresenceXMLNodes) FPollHooks.ApplyPresenceXMLNodes(presence);
            FWaitingForPresence = 0;
        }
    });
    if (!walked) return 0; // the records read so far are freed with their batches
    if (completePresence && !flag(FPollHooks.Connected) && FOnShowAsConnected) FOnShowAsConnected(this);
    for (TCommandType type : cDispatchOrder) {
        auto& batch = batches[type];
        if (!batch || batch->empty()) continue;
        // Each batch has its own guard, so a handler that fails on one type does not keep the
        // later types from being delivered.
        Guarded(this, u"DispatchCommands", [&] {
            if (FOnAPSSessonDispatchCommands) FOnAPSSessonDispatchCommands(this, type, *batch);
        });
        // The handler may have moved records out to keep them; whatever it left in the batch is
        // freed here, before the next type is sent.
        batch.reset();
    }
    return 0;
}
