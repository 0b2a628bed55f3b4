// The contact-list program's pipe server: its requests, the open-meeting list and the broadcasts.
#include "contacts/logic/LQ.PipeServer.h"

#include "common/vxLog.h"
#include "contacts/logic/LQ.HXPipeSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/screen/Windows.h"

namespace {

// The office add-in switches of the status answer, in their order.
using TOfficeSwitch = TvxXMLBoolean& (TXMLLQSettingsData::*)() const;
// Pairs each parameter name with the getter that reads it, so the status answer is a plain loop
// and another application needs only another row. The getters run at answer time and give the
// current setting.
const std::pair<const char16_t*, TOfficeSwitch> cOfficeSwitches[] = {
    {u"Excel", &TXMLLQSettingsData::GetExcel},         {u"Word", &TXMLLQSettingsData::GetWord},
    {u"Outlook", &TXMLLQSettingsData::GetOutlook},     {u"PowerPoint", &TXMLLQSettingsData::GetPowerPoint},
    {u"Access", &TXMLLQSettingsData::GetAccess},       {u"Project", &TXMLLQSettingsData::GetProject},
    {u"FrontPage", &TXMLLQSettingsData::GetFrontPage}, {u"Visio", &TXMLLQSettingsData::GetVisio},
    {u"Publisher", &TXMLLQSettingsData::GetPublisher}};

// These numbers are handed to the DialogRequest hook as they are, so they must agree with what its
// receiver expects.
constexpr uint8_t cDialogMyMeeting = 1, cDialogJoin = 2, cDialogSettings = 3;

// The value of the first "param" child named lName, else of the root attribute of that name.
bool ParamOrAttribute(const TvxXmlElement& lRoot, const String& lName, String& lValue) {
    // A matching child wins over the attribute even when its content is empty. Its name is
    // compared without regard to case, so "dn" answers for DN. When neither is found, lValue stays
    // as the caller set it.
    for (const TvxXmlElement* child : lRoot)
        if (child->GetName() == u"param" && SameText(child->GetAttributeAsString(u"name"), lName)) {
            lValue = child->GetContentAsString();
            return true;
        }
    if (!lRoot.HasAttribute(lName)) return false;
    lValue = lRoot.GetAttributeAsString(lName);
    return true;
}

} // namespace

// ---------------------------------------------------------------- reading

void TLQPipeDeserializer::DeserializeMessage(const TBytes& lBytes, uintptr_t lPipe) {
    Guarded(this, u"Deserialize", [&] {
        Deserialize(lBytes);
        const TvxXmlElement* root = GetRoot();
        // Anything but a command element with a name is dropped without an answer.
        if (!root || root->GetName() != u"command" || !root->HasAttribute(u"name")) return;
        const String name = root->GetAttributeAsString(u"name");
        if (name == u"GetLQStatus" || name == u"GetLoggedIn" || name == u"GetOutlookAddressBooks" ||
            name == u"GetOutlookContacts") {
            // The handler reads GetRoot() again for the AsyncResult, so it has to run before
            // another message is parsed.
            if (FOnInfoRequest) FOnInfoRequest(&FServer, name, lPipe);
            return;
        }
        const auto dialog = [&](uint8_t lType) {
            if (FServer.FHooks.DialogRequest) FServer.FHooks.DialogRequest(lType);
        };
        if (name == u"EnterMyMeeting")
            dialog(cDialogMyMeeting);
        else if (name == u"ShowJoinMeeting")
            dialog(cDialogJoin);
        else if (name == u"ShowSettings")
            dialog(cDialogSettings);
        else if (name == u"ConferenceOpen")
            DeserializeConferenceOpen(*root);
        else if (name == u"ConferenceClose")
            DeserializeConferenceClose(*root);
        else if (name == u"GetTobrelContacts" || name == u"InviteToConference") {
            // Contacts are given out only when the hook exists and agrees; otherwise the request
            // ends here and the client gets no answer. A missing AllowConferenceAdd hook, in
            // contrast, counts as allowed.
            if (!FServer.FHooks.AllowContacts || !FServer.FHooks.AllowContacts()) return;
            if (name == u"GetTobrelContacts")
                AnswerTobrelContacts(*root, lPipe);
            else
                InviteContactsToConference(*root);
        }
    });
}

void TLQPipeDeserializer::AnswerTobrelContacts(const TvxXmlElement& lRoot, uintptr_t lPipe) {
    Guarded(this, u"AnswerTobrelContacts", [&] {
        TvxXmlWriter writer(true);
        writer.SetIndent(true);
        writer.WriteStartElement(u"command");
        writer.WriteAttribute(u"name", u"SetTobrelContacts");
        // Handed back unchanged so that the client can match the answer to its request.
        if (lRoot.HasAttribute(u"AsyncResult"))
            writer.WriteAttribute(u"AsyncResult", lRoot.GetAttributeAsString(u"AsyncResult"));
        WriteTobrelContacts(writer);
        const TBytes answer = writer.AsXml();
        // Goes only to the pipe that asked, unlike the broadcasts.
        if (!answer.empty()) FServer.Write(lPipe, answer.data(), int32_t(answer.size()));
    });
}

void TLQPipeDeserializer::DeserializeConferenceOpen(const TvxXmlElement& lRoot) {
    Guarded(this, u"DeserializeConferenceOpen", [&] {
        String dn, handle;
        // The DN is the key of the open-meeting list, so a message without one is ignored.
        if (!ParamOrAttribute(lRoot, u"DN", dn) || dn.empty()) return;
        // The handle is optional, so the result is not checked. A missing or unreadable one
        // becomes 0, which is stored but later reported as not running.
        ParamOrAttribute(lRoot, u"MainWindowHandle", handle);
        FServer.ConferenceOpen(dn, StrToInt64Def(Trim(handle), 0));
    });
}

void TLQPipeDeserializer::DeserializeConferenceClose(const TvxXmlElement& lRoot) {
    Guarded(this, u"DeserializeConferenceClose", [&] {
        String dn;
        if (ParamOrAttribute(lRoot, u"DN", dn)) FServer.ConferenceClose(dn);
    });
}

// ---------------------------------------------------------------- the server

TLQPipeServer::TLQPipeServer(TComponent* AOwner, const TLQPipeHooks& lHooks)
    : TvxPipeServer(AOwner), FHooks(lHooks), FDeserializer(std::make_unique<TLQPipeDeserializer>(*this)) {
    SetName(u"LQPipeServer");
    SetPipeName(cLQPipeName);
    SetServerID(int32_t(cLQPipeServerID));
    FDeserializer->FOnInfoRequest = MakeMethod(this, &TLQPipeServer::OnInfoRequestHandler);
    OnPipeConnect = MakeMethod(this, &TLQPipeServer::OnPipeConnectHandler);
    OnPipeMessage = MakeMethod(this, &TLQPipeServer::OnPipeMessageHandler);
    // Comes last: once active, the server can receive clients, and the name, id and handlers must
    // be in place by then.
    SetActive(true);
}

TLQPipeServer::~TLQPipeServer() {
    // The reverse of the constructor: handlers are detached first, so that closing the pipe cannot
    // call into an object being destroyed.
    OnPipeConnect = {};
    OnPipeMessage = {};
    SetActive(false);
}

void TLQPipeServer::OnPipeMessageHandler(TObject*, uintptr_t Pipe, TStream& Stream) {
    Guarded(this, u"OnPipeMessageHandler", [&] {
        TBytes bytes(size_t(Stream.GetSize()));
        // Reads the whole message whatever position the stream arrives at. An empty one skips the
        // read, as there is no buffer to fill.
        Stream.SetPosition(0);
        if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), int32_t(bytes.size()));
        FDeserializer->DeserializeMessage(bytes, Pipe);
    });
}

void TLQPipeServer::OnPipeConnectHandler(TObject*, uintptr_t) {
    Guarded(this, u"OnPipeConnectHandler", [&] {
        // Without a hook adding meetings is allowed. The result goes out by broadcast, so each new
        // connection refreshes the buttons of the clients already connected too.
        const bool allow = FHooks.AllowConferenceAdd ? FHooks.AllowConferenceAdd() : true;
        ShowTobrelButtons(allow ? 3 : 0);
    });
}

void TLQPipeServer::OnInfoRequestHandler(TObject*, const String& lRequest, uintptr_t lPipe) {
    Guarded(this, u"OnInfoRequestHandler", [&] {
        TBytes answer;
        // DeserializeMessage lets only four names through, so the last branch stands for the two
        // Outlook requests. It has also checked the root, which is why GetRoot() is used without a
        // test.
        if (lRequest == u"GetLQStatus")
            answer = Get_GetLQStatus_XML();
        else if (lRequest == u"GetLoggedIn")
            answer = Get_GetLoggedIn_XML();
        else
            answer = EmptyMailAnswer(lRequest, FDeserializer->GetRoot()->GetAttributeAsString(u"AsyncResult"));
        // An empty answer is not written, so the client then hears nothing.
        if (!answer.empty()) Write(lPipe, answer.data(), int32_t(answer.size()));
    });
}

TBytes TLQPipeServer::Get_GetLQStatus_XML() {
    return Guarded(this, u"Get_GetLQStatus_XML", TBytes(), [&] {
        // Being signed in is derived from the name: an empty name, or no hook, reports LoggedIn as
        // false.
        const String cn = FHooks.SignedInCN ? FHooks.SignedInCN() : String();
        // FAttributes and FParams are shared by all the answers and broadcasts built here. Each
        // builder clears them first and must serialize before another one runs.
        FAttributes.Clear();
        FAttributes.Add(u"name", u"GetLQStatus");
        FParams.Clear();
        FParams.Add(u"LoggedIn", !cn.empty());
        FParams.Add(u"DisplayName", cn);
        // The settings may not be loaded; all the switches are then reported as false.
        TXMLLQSettingsData* s = GetLQSettingsFiles().Settings;
        for (const auto& [name, get] : cOfficeSwitches)
            FParams.Add(name, s ? (s->*get)().GetValue() : false);
        return FSerializer.Serialize(FAttributes, &FParams);
    });
}

TBytes TLQPipeServer::Get_GetLoggedIn_XML() {
    return Guarded(this, u"Get_GetLoggedIn_XML", TBytes(), [&] {
        FAttributes.Clear();
        FAttributes.Add(u"name", u"GetLoggedIn");
        FParams.Clear();
        // There is no separate flag here: an empty DisplayName is how the client sees that nobody
        // is signed in.
        FParams.Add(u"DisplayName", FHooks.SignedInCN ? FHooks.SignedInCN() : String());
        return FSerializer.Serialize(FAttributes, &FParams);
    });
}

// Answers both Outlook requests with a finished but empty result, Count and StopIndex both 0, so
// the client is not left waiting. The name turns from Get to Set, and AsyncResult is added only
// when the request had one.
TBytes TLQPipeServer::EmptyMailAnswer(const String& lRequest, const String& lAsyncResult) {
    FAttributes.Clear();
    FAttributes.Add(u"name", lRequest == u"GetOutlookContacts" ? u"SetOutlookContacts" : u"SetOutlookAddressBooks");
    if (!lAsyncResult.empty()) FAttributes.Add(u"AsyncResult", lAsyncResult);
    FParams.Clear();
    TXMLNodeDef* progress = FParams.Add(u"Progress", String());
    progress->FAttrList->Add(u"StopIndex", 0);
    progress->FAttrList->Add(u"Count", 0);
    return FSerializer.Serialize(FAttributes, &FParams);
}

void TLQPipeServer::Broadcast(const TBytes& lBytes) {
    // Skips the send when serializing gave nothing.
    if (!lBytes.empty()) TvxPipeServer::Broadcast(lBytes.data(), int32_t(lBytes.size()));
}

void TLQPipeServer::ShowTobrelButtons(uint8_t lButtons) {
    Guarded(this, u"ShowTobrelButtons", [&] {
        FAttributes.Clear();
        FAttributes.Add(u"name", u"ShowTobrelButtons");
        FParams.Clear();
        FParams.Add(u"ShowButtons", int32_t(lButtons));
        Broadcast(FSerializer.Serialize(FAttributes, &FParams));
    });
}

// Reaches only the clients connected at this moment. One that connects later gets the button state
// from the connect handler, but not this message.
void TLQPipeServer::ShowOfficeAddin(int32_t lOfficeApp, bool lShow) {
    Guarded(this, u"ShowOfficeAddin", [&] {
        FAttributes.Clear();
        FAttributes.Add(u"name", u"ShowOfficeAddin");
        FParams.Clear();
        FParams.Add(u"OfficeApp", lOfficeApp);
        FParams.Add(u"Show", lShow);
        Broadcast(FSerializer.Serialize(FAttributes, &FParams));
    });
}

void TLQPipeServer::ConferenceOpen(const String& lDN, int64_t lHandle) {
    // Opening the same DN again replaces the old handle, so there is one entry for each meeting.
    Guarded(this, u"ConferenceOpen", [&] { FRunningConferences[lDN] = lHandle; });
}

void TLQPipeServer::ConferenceClose(const String& lDN) {
    // Closing a DN that is not listed does nothing.
    Guarded(this, u"ConferenceClose", [&] { FRunningConferences.erase(lDN); });
}

// Returns -1 when the meeting is not listed or its window is gone. Dead entries are removed during
// the lookup, so asking can change the list.
int64_t TLQPipeServer::GetRunningConferenceHandle(const String& lDN) {
    const auto it = FRunningConferences.find(lDN);
    if (it == FRunningConferences.end()) return -1;
    // The conference client may have ended without telling: its window is gone.
    if (it->second <= 0 || it->second > int64_t(UINT32_MAX) || !XWindowExists(uint32_t(it->second))) {
        // The range is checked before the handle is narrowed to 32 bits: 4294967297 would
        // otherwise become 1 and might match some other window. A stored 0 from an open without a
        // handle ends here too.
        FRunningConferences.erase(it);
        return -1;
    }
    return it->second;
}
