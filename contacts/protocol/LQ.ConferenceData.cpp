// Meeting definitions, their option layers and client-settings document, meeting lists, message templates
// and the meeting setting catalogue.
#include "contacts/protocol/LQ.ConferenceData.h"

#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.SettingLayers.h"
#include "net/vxSocketUri.h"

namespace {

// One set of callbacks serves all meetings in the process. A hook may be left empty, so each use
// in this code tests it before calling.
TLQConferenceHooks GHooks;

// The order in which the meeting's own values are written into its client-settings document.
const char16_t* const cWriteOrder[] = {u"FeatureAnnotate",
                                       u"FeatureAudio",
                                       u"FeatureChat",
                                       u"FeatureRemoteFileAccess",
                                       u"FeatureJoinLeaveSound",
                                       u"FeatureRecord",
                                       u"FeatureRemoteControl",
                                       u"FeatureSaveShare",
                                       u"FeatureServerSideRecording",
                                       u"FeatureShareApplication",
                                       u"FeatureShareDesktop",
                                       u"FeatureShareDocument",
                                       u"FeatureShareFiles",
                                       u"FeatureShareMedia",
                                       u"FeatureSharePowerPoint",
                                       u"FeatureShareRegion",
                                       u"FeatureShareWebBrowser",
                                       u"FeatureShareWhiteboard",
                                       u"FeatureStoreFiles",
                                       u"FeatureVideo",
                                       u"FeatureRaiseHand",
                                       u"FeatureQA",
                                       u"FeatureInvites",
                                       u"FeatureSystemInfo",
                                       u"FeatureNetworkTools",
                                       u"FeatureOutlookIntegration",
                                       u"FeatureVideoXvf",
                                       u"FeatureAudioFullDuplex",
                                       u"FeaturePrintShare",
                                       u"FeatureVoiceActivation",
                                       u"PrivilegeAnnotate",
                                       u"PrivilegeChat",
                                       u"PrivilegeControlFocus",
                                       u"PrivilegeControlLayout",
                                       u"PrivilegeRemoteFileAccess",
                                       u"PrivilegePrint",
                                       u"PrivilegeRecord",
                                       u"PrivilegeRemoteControl",
                                       u"PrivilegeSave",
                                       u"PrivilegeViewAnyPage",
                                       u"PrivilegeViewAnyShare",
                                       u"PrivilegeViewAttendeeList",
                                       u"PrivilegeViewAttendeePhoneNumbers",
                                       u"PrivilegeViewThumbnails",
                                       u"PrivilegeRaiseHand",
                                       u"PrivilegeQA",
                                       u"MaxVideoResolution",
                                       u"MaxVideoFrames",
                                       u"AutoEnableState",
                                       u"AutoEnableMinutes",
                                       u"AudioEnable",
                                       u"AudioHotKey",
                                       u"NotifyBalloonJoin",
                                       u"NotifyBalloonLeave",
                                       u"NotifySoundChat",
                                       u"NotifySoundJoin",
                                       u"NotifySoundLeave",
                                       u"HX.ChatFontColorRGB",
                                       u"HX.ChatFontSize",
                                       u"AudioVAD",
                                       u"FeatureRemoteGiveControl",
                                       u"PrivilegeRemoteGiveControl",
                                       u"ShareStoreMode",
                                       u"RecordIncludeAudio",
                                       u"Layout",
                                       u"FullScreen",
                                       u"AudioType",
                                       u"AudioSources",
                                       u"AudioBand",
                                       u"AudioPhoneNumber",
                                       u"AudioAttendeePin",
                                       u"VideoType",
                                       u"VideoQuality",
                                       u"MaxVideoBitrate",
                                       u"AudioConferenceCode",
                                       u"VideoCodec",
                                       u"VideoAspectRatio",
                                       u"AudioSelfControl",
                                       u"VideoSelfControl"};

// The 92 characters a new meeting password is drawn from.
const char16_t cPasswordChars[] = u"()`~!@#$%^&*-+=|\\{}[]:;\"<>,.?/"
                                  u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Calls lApply for each child of the root; empty text or a document without a root gives no calls.
// Parse errors are not caught here and travel up to the caller's guard.
template <class F> void ForEachRootChild(const String& lText, F&& lApply) {
    if (lText.empty()) return;
    TvxXmlDocumentEx document;
    // SetMeetingClientSettings converts its text in the same way, so the values applied and the
    // document it keeps come from identical input.
    document.LoadFromXml(UTF8Bytes(AnsiDecode(AnsiEncode(lText))));
    if (TvxXmlElementEx* root = document.GetRoot())
        for (TvxXmlElementEx* child : *root)
            lApply(*child);
}

void ShowCommunicationError() {
    if (GHooks.ShowCommunicationError) GHooks.ShowCommunicationError();
}

String HttpsBase() {
    return u"https://" + HostNameStr() + u"/";
}

} // namespace

// Replaces the whole set, so a hook left empty in lHooks is switched off even if it was set
// before.
void SetLQConferenceHooks(const TLQConferenceHooks& lHooks) {
    GHooks = lHooks;
}

const TLQConferenceHooks& GetLQConferenceHooks() {
    return GHooks;
}

// ---------------------------------------------------------------- TLQConferenceData

TLQConferenceData::TLQConferenceData(const TSetConferenceTemplateNameEvent& lOnSetTemplateName,
                                     const TRefreshConferenceTreeListEvent& lOnRefresh,
                                     const TConferenceErrorEvent& lOnError)
    : FOnConferenceError(lOnError), FOnRefreshConferenceTreeList(lOnRefresh),
      FOnSetConferenceTemplateName(lOnSetTemplateName),
      FXmlSettingsDoc(std::make_unique<TvxXmlDocumentEx>(u"settings")) {
    // The option objects are still null at this point, so Clear must not use them.
    TLQConferenceData::Clear();
// The option list is expanded here to create the objects, in Assign to copy them and in
// GetSettingProperties to look them up, so a new row in the list takes part in all three.
#define VX_LQ_MEETING_MAKE(kind, property, name, dflt)                                                                 \
    F##property = std::make_unique<TvxXML##kind>(nullptr, dflt, name, false, false, false, true, true);
    VX_LQ_MEETING_OPTIONS(VX_LQ_MEETING_MAKE)
#undef VX_LQ_MEETING_MAKE
    Guarded(this, u"Create", [&] {
        // The definitions are applied last because they need the option objects to exist. If this
        // fails, the error ends inside the guard and construction still completes.
        if (GHooks.SettingDefinitions) ApplySettingDefinitions(GHooks.SettingDefinitions(), *this);
    });
}

TLQConferenceData::~TLQConferenceData() = default;

// At this level only the time zone and the meeting ID are reset; the option objects and the
// client-settings document are not touched. The empty ID is what makes CreateConference generate
// one.
void TLQConferenceData::Clear() {
    Guarded(this, u"Clear", [&] {
        TCommonConferenceData::Clear();
        SetTimeZone({});
        // A new definition gets its meeting ID when it is first saved.
        SetDN({});
    });
}

// A source that is not a TLQConferenceData passes on its common fields only. FXmlSettingsDoc is
// not copied: the target keeps its own document, to which GetMeetingClientSettings adds the
// options that hold a meeting value.
void TLQConferenceData::Assign(const TCommonConferenceData* lSource) {
    TCommonConferenceData::Assign(lSource);
    const auto* source = dynamic_cast<const TLQConferenceData*>(lSource);
    if (!source) return;
#define VX_LQ_MEETING_ASSIGN(kind, property, name, dflt) F##property->Assign(*source->F##property);
    VX_LQ_MEETING_OPTIONS(VX_LQ_MEETING_ASSIGN)
#undef VX_LQ_MEETING_ASSIGN
}

// Builds a fresh list on each call. The entries hold raw pointers to options owned by this object,
// so the list must not outlive it.
std::vector<TvxXMLSettingProperty> TLQConferenceData::GetSettingProperties() const {
    std::vector<TvxXMLSettingProperty> out;
#define VX_LQ_MEETING_PROPERTY(kind, property, name, dflt)                                                             \
    out.push_back({u## #property, F##property.get(), &FAdminDoc});
    VX_LQ_MEETING_OPTIONS(VX_LQ_MEETING_PROPERTY)
#undef VX_LQ_MEETING_PROPERTY
    return out;
}

// Answers null for an unknown name. The typed accessors below rely on dynamic_cast turning null
// into null, so they treat an unknown name and an option of another type alike.
TvxXMLSetting* TLQConferenceData::FindOption(const String& lName) const {
    return FindLayerSetting(lName, GetSettingProperties());
}

void TLQConferenceData::ApplyProductSettingsXML(const String& SrcXML) {
    ApplyProductClientSettings(SrcXML, *this);
}

void TLQConferenceData::ApplyProfileSettingsXML(const String& SrcXML) {
    ApplyProfileClientSettings(SrcXML, *this);
}

void TLQConferenceData::ApplyMeetingSettingsXML(const String& SrcXML) {
    ForEachRootChild(SrcXML, [&](TvxXmlElementEx& lEntry) {
        TvxXMLSetting* setting = FindOption(lEntry.GetAttributeAsString(u"name"));
        // Entries for unknown options, and for options that refuse administrative control, are
        // passed over without an error.
        if (!setting || !setting->GetAllowAdminControl()) return;
        const String text = lEntry.GetContentAsString();
        if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(setting)) {
            int32_t n;
            // Text that is not a number is stored as 0, so "25" sets 25 and "abc" sets 0.
            // SetRTTIMeetingValue differs here: it leaves the option alone in that case.
            i->SetMeetingValue(TryStrToInt(text, n) ? n : 0);
        } else if (auto* b = dynamic_cast<TvxXMLData<bool>*>(setting)) {
            b->SetMeetingValue(SettingTextIsTrue(text));
        } else if (auto* s = dynamic_cast<TvxXMLData<String>*>(setting)) {
            s->SetMeetingValue(text);
        }
    });
}

// Applies the values to the options and also keeps the parsed document, so entries that match no
// option are still there when GetMeetingClientSettings writes it back. Empty text changes neither
// the options nor the document.
void TLQConferenceData::SetMeetingClientSettings(const String& lText) {
    Guarded(this, u"SetMeetingClientSettings", [&] {
        ApplyMeetingSettingsXML(lText);
        if (lText.empty()) return;
        auto document = std::make_unique<TvxXmlDocumentEx>();
        document->LoadFromXml(UTF8Bytes(AnsiDecode(AnsiEncode(lText))));
        if (!document->GetRoot()) document->CreateRoot(u"settings");
        // The old document is replaced only after the new one has been parsed, so a parse error
        // leaves the previous one in use.
        FXmlSettingsDoc = std::move(document);
    });
}

// Updates the kept document in place and returns it as text. Only options with a meeting value are
// written, and entries for the others stay as they were received.
String TLQConferenceData::GetMeetingClientSettings() {
    return Guarded(this, u"GetMeetingClientSettings", String(), [&] {
        TvxXmlElementEx* root = FXmlSettingsDoc->GetRoot();
        if (!root) root = FXmlSettingsDoc->CreateRoot(u"settings");
        // The order matters only for elements that are added; an element already in the document
        // keeps its position.
        for (const char16_t* name : cWriteOrder) {
            TvxXMLSetting* setting = FindOption(name);
            if (!setting || !setting->GetMeetingAssigned()) continue;
            // Looking for an existing element first means that repeated calls overwrite one entry
            // per option instead of adding another each time.
            TvxXmlElementEx* elem = nullptr;
            for (TvxXmlElementEx* child : *root)
                if (child->GetName() == u"elem" && child->GetAttributeAsString(u"name") == name) {
                    elem = child;
                    break;
                }
            if (!elem) {
                elem = root->AddElement(u"elem");
                elem->AddAttribute(u"name", name);
            }
            if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(setting))
                elem->SetContentAsString(IntToStr(i->GetMeetingValue()));
            else if (auto* b = dynamic_cast<TvxXMLData<bool>*>(setting))
                elem->SetContentAsString(b->GetMeetingValue() ? u"1" : u"0");
            else if (auto* s = dynamic_cast<TvxXMLData<String>*>(setting))
                elem->SetContentAsString(s->GetMeetingValue());
        }
        return Trim(AnsiDecode(AnsiEncode(UTF8BytesToString(FXmlSettingsDoc->SaveToXml(false, false)))));
    });
}

// The hook receives the text as it came in, and only after it was applied; an error while applying
// ends the guarded block before the hook is reached.
void TLQConferenceData::SetProfileClientSettings(const String& lText) {
    Guarded(this, u"SetProfileClientSettings", [&] {
        ApplyProfileSettingsXML(lText);
        if (GHooks.StoreProfileClientSettings) GHooks.StoreProfileClientSettings(lText);
    });
}

// Reads the value in effect, whereas GetRTTIMeetingValueAsBoolean reads the meeting's own layer.
// An unknown name or an option that is not boolean answers false.
bool TLQConferenceData::GetRTTIValueAsBoolean(const String& FieldName) const {
    auto* b = dynamic_cast<TvxXMLData<bool>*>(FindOption(FieldName));
    return b && b->GetValue();
}

String TLQConferenceData::GetRTTIValueAsString(const String& FieldName) const {
    TvxXMLSetting* setting = FindOption(FieldName);
    if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(setting)) return IntToStr(i->GetValue());
    // True is "-1" in this text form, while the client-settings document writes "1"; the two must
    // not be interchanged.
    if (auto* b = dynamic_cast<TvxXMLData<bool>*>(setting)) return b->GetValue() ? u"-1" : u"0";
    if (auto* s = dynamic_cast<TvxXMLData<String>*>(setting)) return s->GetValue();
    return {};
}

bool TLQConferenceData::GetRTTIMeetingValueAsBoolean(const String& FieldName) const {
    auto* b = dynamic_cast<TvxXMLData<bool>*>(FindOption(FieldName));
    return b && b->GetMeetingValue();
}

// Covers integer and text options. A boolean option gives an empty string here and is read through
// GetRTTIMeetingValueAsBoolean.
String TLQConferenceData::GetRTTIMeetingValueAsString(const String& FieldName) const {
    TvxXMLSetting* setting = FindOption(FieldName);
    if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(setting)) return IntToStr(i->GetMeetingValue());
    if (auto* s = dynamic_cast<TvxXMLData<String>*>(setting)) return s->GetMeetingValue();
    return {};
}

void TLQConferenceData::SetRTTIMeetingValue(const String& FieldName, bool lValue) {
    if (auto* b = dynamic_cast<TvxXMLData<bool>*>(FindOption(FieldName))) b->SetMeetingValue(lValue);
}

// For an integer option "12" sets 12, while empty or non-numeric text leaves the meeting value as
// it is. Boolean options are set through the other overload.
void TLQConferenceData::SetRTTIMeetingValue(const String& FieldName, const String& lValue) {
    TvxXMLSetting* setting = FindOption(FieldName);
    if (auto* s = dynamic_cast<TvxXMLData<String>*>(setting)) {
        s->SetMeetingValue(lValue);
    } else if (auto* i = dynamic_cast<TvxXMLData<int32_t>*>(setting)) {
        int32_t n;
        if (!lValue.empty() && TryStrToInt(lValue, n)) i->SetMeetingValue(n);
    }
}

// InviteByEmail uses this to choose the message template: a meeting that requires registration
// gets the RSVP kind, the rest get the plain invitation.
TConferenceMessageType TLQConferenceData::GetConferenceInvitationType() const {
    return GetRequireRegistration() != rgNone ? cmtRsvp : cmtInvite;
}

// A start of exactly zero stands for "no start set".
bool TLQConferenceData::GetIsScheduled() const {
    return GetStart()->GetUTCDateTime().Value() != 0;
}

// Both times must be set: a start time is needed as well as a started time, and an error inside
// the guard answers false.
bool TLQConferenceData::GetIsStarted() const {
    return Guarded(this, u"GetIsStarted", false,
                   [&] { return GetIsScheduled() && GetStarted()->GetUTCDateTime().Value() != 0; });
}

bool TLQConferenceData::GetIsMeetingRoom() const {
    return Guarded(this, u"GetIsMeetingRoom", false, [&] {
        const TAccountData& account = GetLQAccountData();
        // Without the empty check, a new definition that has no ID yet would match an account that
        // has no meeting room.
        return !account.GetMeetingRoom().empty() && account.GetMeetingRoom() == GetDN();
    });
}

// Fetches the details at most until FHasDetails is set; after that it answers true without asking
// the session. With no session it answers false and the fields stay as they are.
bool TLQConferenceData::ReadDetails() {
    if (FHasDetails) return true;
    TAPSSession* session = GetAPSSession();
    return session && session->GetConference(GetDN(), *this, false) == cAPSResultOk;
}

// The ID is percent-encoded so that a reserved character cannot end the parameter: "a&b" is sent
// as "a%26b".
String TLQConferenceData::GetURLNoPassword() const {
    return HttpsBase() + u"join?dn=" + TUri::EscapeDataString(GetDN(), RFC3986);
}

namespace {
// An empty password adds no parameter at all, so the link equals the one without a password.
String WithPassword(const String& lBase, const String& lPassword) {
    return lPassword.empty() ? lBase : lBase + u"&password=" + TUri::EscapeDataString(lPassword, RFC3986);
}
} // namespace

String TLQConferenceData::GetURLHostPassword() {
    // The password is among the fields of this object, so the details are read before it is used.
    // The result is not checked: if reading fails, the link is built from what the object already
    // holds.
    ReadDetails();
    return WithPassword(GetURLNoPassword(), GetHostPassword());
}

String TLQConferenceData::GetURLParticipantPassword() {
    ReadDetails();
    return WithPassword(GetURLNoPassword(), GetParticipantPassword());
}

String TLQConferenceData::GetURLPresenterPassword() {
    ReadDetails();
    return WithPassword(GetURLNoPassword(), GetPresenterPassword());
}

// Passes the host password to the hook without reading the details itself, so a caller such as
// JoinConference reads them first. Without a hook the answer is empty.
String TLQConferenceData::GetJoinStr() {
    return Guarded(this, u"GetJoinString", String(),
                   [&] { return GHooks.JoinString ? GHooks.JoinString(GetDN(), GetHostPassword()) : String(); });
}

int32_t TLQConferenceData::SaveDefinition() {
    TAPSSession* session = GetAPSSession();
    return session ? session->SetConference(*this) : cAPSResultNoAnswer;
}

// Sorts a save result into three cases: an ID already in use goes to the error event, a code above
// cSetConferenceSilent shows the communication error, and anything else, success included, stays
// quiet.
void TLQConferenceData::RaiseSaveResult(int32_t lResult) {
    if (lResult == cSetConferenceIdInUse) {
        if (FOnConferenceError) FOnConferenceError(this, cDuplicateMeetingIdHeader, cDuplicateMeetingIdText, {});
    } else if (lResult > cSetConferenceSilent) {
        ShowCommunicationError();
    }
}

// A definition that has an ID is saved once under it. A new one is tried under growing prefixes of
// a single access code until the server accepts or refuses it, so the shortest free prefix becomes
// the ID.
bool TLQConferenceData::CreateConference() {
    return Guarded(this, u"CreateConference", false, [&] {
        int32_t result;
        if (!GetDN().empty()) {
            result = SaveDefinition();
        } else {
            const String code = NewAccessCodeText();
            // This start value covers a code shorter than cFirstPrefix: the loop then never runs
            // and the outcome is handled like an ID in use.
            result = cSetConferenceIdInUse;
            for (int32_t n = cFirstPrefix; n <= cLastPrefix && n <= int32_t(code.size()); ++n) {
                SetDN(code.substr(0, n));
                result = SaveDefinition();
                // Only an ID in use leads to another, one character longer attempt: after "1234"
                // is taken, "12345" would be next.
                if (result == cSetConferenceIdInUse) continue;
                if (result != cAPSResultOk && result != cSetConferenceRefused) {
                    // The message is shown here and the method returns at once, so RaiseSaveResult
                    // does not show it a second time.
                    ShowCommunicationError();
                    return false;
                }
                break;
            }
            // With every prefix taken, the ID is emptied again, so a later call generates a new
            // code instead of saving under an ID known to be in use.
            if (result == cSetConferenceIdInUse) SetDN({});
        }
        RaiseSaveResult(result);
        return result == cAPSResultOk;
    });
}

int32_t TLQConferenceData::CreateTemplateFromConference() {
    return Guarded(this, u"CreateTemplateFromConference", 0, [&] {
        // The details are read before Assign, so that the copy receives them too.
        ReadDetails();
        auto copy = std::make_unique<TLQConferenceData>(FOnSetConferenceTemplateName, FOnRefreshConferenceTreeList,
                                                        FOnConferenceError);
        copy->Assign(this);
        // Marking the copy as complete stops ReadDetails from asking the session for an ID that
        // has not been saved yet.
        copy->SetHasDetails(true);
        copy->SetConferenceID(TGUID::NewGuid());
        copy->SetIsUserTemplate(true);
        copy->SetIsUserMeeting(false);
        copy->SetIsUserDefaultTemplate(false);
        // With an ID already set, CreateConference makes a single save and does not try longer
        // prefixes.
        copy->SetDN(NewAccessCodeText().substr(0, cFirstPrefix));
        String name;
        // Without a naming event, or when it answers false, nothing is saved and the result is 0.
        if (!FOnSetConferenceTemplateName || !FOnSetConferenceTemplateName(copy.get(), name)) return 0;
        copy->SetCN(name);
        const bool saved = copy->CreateConference();
        // The refresh is raised whether or not the save succeeded.
        if (FOnRefreshConferenceTreeList) FOnRefreshConferenceTreeList(this, true);
        return saved ? 1 : 0;
    });
}

// Returns the session's result for the deletion; the result of the account update that may follow
// is not passed on.
int32_t TLQConferenceData::DeleteConference() {
    return Guarded(this, u"DeleteConference", int32_t(cAPSResultNoAnswer), [&] {
        TAPSSession* session = GetAPSSession();
        if (!session) return int32_t(cAPSResultNoAnswer);
        // Determined before the deletion, while the account and this definition still hold the two
        // IDs being compared.
        const bool room = GetIsMeetingRoom();
        const int32_t r = session->DeleteConference(GetDN());
        if (r == cAPSResultOk && room) {
            // The deleted meeting was the account's room, so the reference is emptied and the
            // account sent to the server; otherwise it would keep naming a meeting that is gone.
            GetLQAccountData().SetMeetingRoom({});
            session->SetAccount(GetLQAccountData());
        }
        return r;
    });
}

void TLQConferenceData::JoinConference(const String& AppendToJoinStr) {
    Guarded(this, u"JoinConference", [&] {
        // The join string contains the host password, which is why the details come first.
        // AppendToJoinStr is then added as given, so any escaping is up to the caller.
        ReadDetails();
        const String url = GetJoinStr() + AppendToJoinStr;
        if (GHooks.EnterConference) GHooks.EnterConference(url);
    });
}

void TLQConferenceData::InviteByEmail() {
    Guarded(this, u"InviteByEmail", [&] {
        ReadDetails();
        TAPSSession* session = GetAPSSession();
        if (!session) return;
        TMessageTemplate merged;
        // The empty GUID in place of a template ID is the same mark by which
        // TMessageTemplateList::GetDefaultTemplate recognises a default template. If merging
        // fails, the method ends without a mail or a message.
        if (session->GetMergedMessageTemplate(GetConferenceID(), TGUID(), merged, GetConferenceInvitationType()) !=
            cAPSResultOk)
            return;
        String error;
        // The error event is raised only when the mail hook exists and reports failure.
        if (GHooks.SendMail &&
            !GHooks.SendMail(merged.GetSubject(), merged.GetMessage(), merged.GetContentType(), error))
            if (FOnConferenceError) FOnConferenceError(this, u"Outlook returned the following error", error, {});
    });
}

String TLQConferenceData::MakeNewMeetingPassword() {
    String out;
    // The array also holds the terminating null, so its size of 93 is reduced by one to draw from
    // the 92 characters.
    for (int32_t k = 0; k < cPasswordLength; ++k)
        out.push_back(cPasswordChars[SystemRandomRange(uint32_t(std::size(cPasswordChars) - 1))]);
    return out;
}

// ---------------------------------------------------------------- lists

TConferenceList::~TConferenceList() {
    Clear();
}

// With FFreeObjectsOnClear off the meetings are merely forgotten, and whoever else holds them must
// delete them. The destructor comes through here as well.
void TConferenceList::Clear() {
    if (FFreeObjectsOnClear)
        for (auto& [id, c] : FItems)
            delete c;
    FItems.clear();
}

// Keeps one meeting per conference ID. A second one with the same ID takes the place of the first,
// at the same position, and an owning list deletes the first, so pointers to it end here.
void TConferenceList::Add(std::unique_ptr<TLQConferenceData> lConference) {
    const TGUID id = lConference->GetConferenceID();
    for (auto& [key, c] : FItems)
        if (key == id) {
            if (FFreeObjectsOnClear) delete c;
            c = lConference.release();
            return;
        }
    FItems.emplace_back(id, lConference.release());
}

// The pointer still belongs to the list's owner and can be invalidated by Add or Clear; an unknown
// ID answers null.
TLQConferenceData* TConferenceList::Find(const TGUID& lID) const {
    for (const auto& [key, c] : FItems)
        if (key == lID) return c;
    return nullptr;
}

// A profile default wins wherever it stands, and without one the last user default is taken. User
// A, profile B, user C gives B; user A, user C gives C.
TLQConferenceData* TConferenceList::GetDefaultTemplate() {
    return Guarded(this, u"GetDefaultTemplate", static_cast<TLQConferenceData*>(nullptr), [&] {
        TLQConferenceData* found = nullptr;
        for (auto& [id, c] : FItems) {
            if (c->GetIsProfileDefaultTemplate()) {
                found = c;
                break;
            }
            if (c->GetIsUserDefaultTemplate()) found = c;
        }
        // Only the template that was found has its details read, not every entry passed on the
        // way.
        if (found) found->ReadDetails();
        return found;
    });
}

// Moves the user's default mark to lTemplate, matching by meeting ID and not by pointer; null just
// removes the mark. A template that already is the default has its mark removed and saved, then
// set and saved again.
void TConferenceList::SetDefaultTemplate(TLQConferenceData* lTemplate) {
    Guarded(this, u"SetDefaultTemplate", [&] {
        for (auto& [id, c] : FItems) {
            // The details are read before any save, since SaveDefinition hands the whole
            // definition to the session.
            c->ReadDetails();
            if (c->GetIsUserDefaultTemplate()) {
                c->SetIsUserDefaultTemplate(false);
                c->RaiseSaveResult(c->SaveDefinition());
            }
            if (lTemplate && c->GetDN() == lTemplate->GetDN()) {
                c->SetIsUserDefaultTemplate(true);
                c->RaiseSaveResult(c->SaveDefinition());
            }
        }
    });
}

TMessageTemplateList::~TMessageTemplateList() {
    Clear();
}

void TMessageTemplateList::Clear() {
    if (FFreeObjectsOnClear)
        for (TMessageTemplate* t : FItems)
            delete t;
    FItems.clear();
}

void TMessageTemplateList::Add(std::unique_ptr<TMessageTemplate> lTemplate) {
    FItems.push_back(lTemplate.release());
}

// The list is emptied before the request, so without a session it ends up empty and the answer is
// false. Template pointers taken from an owning list earlier are invalid after this call.
bool TMessageTemplateList::RefreshList() {
    return Guarded(this, u"RefreshList", false, [&] {
        Clear();
        TAPSSession* session = GetAPSSession();
        return session && session->GetMessageTemplates(*this) == cAPSResultOk;
    });
}

// A default template is recognised by its empty ID, and the first one of the requested type is
// returned, or null.
TMessageTemplate* TMessageTemplateList::GetDefaultTemplate(TConferenceMessageType lType) const {
    for (TMessageTemplate* t : FItems)
        if (t->GetConferenceMessageType() == lType && t->GetMessageTemplateID() == TGUID()) return t;
    return nullptr;
}

// ---------------------------------------------------------------- setting definitions

TConferenceSetting::TConferenceSetting(const TvxXmlElementEx* e) {
    FName = e->GetAttributeAsString(u"name");
    FDescription = e->GetAttributeAsString(u"description");
    FDefault = e->GetAttributeAsString(u"default");
    FCategoryName = e->GetAttributeAsString(u"conferenceTabName");
    FTypeBase = e->GetAttributeAsString(u"typeBase");
    FTypeName = e->GetAttributeAsString(u"typeName");
    FCategoryID = TMeetingCategoryID(e->GetAttributeAsInteger(u"conferenceTabID"));
    FRule = SettingRuleFromName(e->GetAttributeAsString(u"ruleName"));
}

namespace {
// Shared by the whole process. Loading replaces the content, which invalidates pointers to single
// settings taken from it earlier.
TConferenceSettingCategoryList GCategories;
} // namespace

TMessageTemplateList& GetMessageTemplateList() {
    static TMessageTemplateList list;
    return list;
}

// This list and the template list below have the same type but are separate objects; each is
// created on the first call and lives until the process ends.
TConferenceList& GetConferenceList() {
    static TConferenceList list;
    return list;
}

TConferenceList& GetConferenceTemplateList() {
    static TConferenceList list;
    return list;
}

const TConferenceSettingCategoryList& GetConferenceSettingCategories() {
    return GCategories;
}

// The old catalogue is dropped first, so empty text or a parse error leaves it empty and not
// outdated.
void LoadConferenceSettingCategories(const String& lText) {
    GCategories.clear();
    GuardedRoutine(u"LoadConferenceSettingCategories", [&] {
        const TBytes bytes = UTF8Bytes(lText);
        if (bytes.empty()) return;
        TvxXmlDocumentEx document;
        document.LoadFromXml(bytes);
        // The entries are gathered in a local map and moved over at the end, so an error halfway
        // through does not publish a partial catalogue.
        TConferenceSettingCategoryList categories;
        if (TvxXmlElementEx* root = document.GetRoot())
            for (TvxXmlElementEx* child : *root) {
                // An element without a tab ID belongs to no category and is left out.
                if (!child->HasAttribute(u"conferenceTabID")) continue;
                auto setting = std::make_unique<TConferenceSetting>(child);
                const String name = setting->FName;
                // A name repeated within one category replaces the earlier setting, while the same
                // name under another tab ID is kept separately.
                categories[setting->FCategoryID][name] = std::move(setting);
            }
        GCategories = std::move(categories);
    });
}
