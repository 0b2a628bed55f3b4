// The session's commands for meeting definitions, meeting lists, the meeting server, invitations, message
// templates and regions.
#include "common/vxLog.h"
#include "common/vxXmlClasses.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "contacts/protocol/LQ.Types.h"

namespace {

// Makes Add receive a number and not a bool. SetConference uses both forms, for example a bool for
// Enabled and a number for IsUserMeeting, so keep the form a field has when changing its line.
int32_t OneZeroNumber(bool v) {
    return v ? 1 : 0;
}

// A null target is skipped, so callers can pass on whatever a getter returns. The value is taken
// as UTC.
void SetDate(TvxDateTime* lTarget, const TDateTime& lValue) {
    if (lTarget) lTarget->SetUTCDateTime(lValue);
}

} // namespace

// True for an empty element too. Callers use it to tell "not in the answer" from zero or empty,
// mostly to leave the target's present value alone.
bool TAPSSession::Present(const TvxXmlElement* lParent, const String& lName) {
    return Child(lParent, lName) != nullptr;
}

// A missing or empty element sets the date to 0.0 and so overwrites an earlier value. Zero stands
// for "no date", and SetConference leaves out a Start with that value.
void TAPSSession::ReadDate(const TvxXmlElement* lParent, const String& lName, TvxDateTime* lTarget) {
    const TvxXmlElement* e = Child(lParent, lName);
    SetDate(lTarget, e && !e->GetContentAsString().empty() ? AsDateTime(lParent, lName) : TDateTime(0.0));
}

// Shows the pattern the other commands share: Guarded runs the body with a fallback result,
// StartCommand and Add build the request, SendCommand sends it, and the fields are then read from
// the answer. Nothing is written to c unless the result is cAPSResultOk.
int32_t TAPSSession::GetConference(const String& lDN, TLQConferenceData& c, bool lWithTemplate) {
    return Guarded(this, u"GetConference", cAPSResultNoAnswer, [&] {
        // Without a server address no request is begun, and the caller gets the same result as for
        // a server that does not answer.
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getconference");
        Add(u"dn", lDN);
        if (lWithTemplate) Add(u"IncludeConferenceTemplate", u"1");
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        const TvxXmlElement* root = Root();
        c.SetConferenceID(AsGuid(u"ConferenceID"));
        c.SetOwnerAccountID(AsGuid(u"OwnerAccountID"));
        c.SetDN(AsString(u"DN"));
        c.SetCN(AsString(u"CN"));
        ReadDate(root, u"Created", c.GetCreated());
        ReadDate(root, u"Start", c.GetStart());
        ReadDate(root, u"Started", c.GetStarted());
        ReadDate(root, u"Deleted", c.GetDeleted());
        c.SetDuration(AsInteger(u"Duration"));
        c.SetHostPassword(AsString(u"HostPassword"));
        c.SetPresenterPassword(AsString(u"PresenterPassword"));
        c.SetParticipantPassword(AsString(u"ParticipantPassword"));
        c.SetEnabled(AsBoolean(u"Enabled"));
        c.SetListed(AsBoolean(u"Listed"));
        c.SetPresetMode(AsInteger(u"PresetMode"));
        // If the element is missing, c keeps the reminder it had. The same holds for
        // RequireRegistration below, while Duration and the other plain fields are set in any
        // case.
        if (Present(root, u"InviteReminder")) c.SetInviteReminder(AsInteger(u"InviteReminder"));
        if (Present(root, u"RequireRegistration"))
            c.SetRequireRegistration(TRegistration(AsInteger(u"RequireRegistration")));
        c.SetRegistrationFields(AsString(u"RegistrationFields"));
        c.SetTimeZone(AsString(u"TimeZone"));
        c.SetIsUserMeeting(AsBoolean(u"IsUserMeeting"));
        c.SetIsUserTemplate(AsBoolean(u"IsUserTemplate"));
        c.SetIsUserDefaultTemplate(AsBoolean(u"IsUserDefaultTemplate"));
        c.SetIsProfileTemplate(AsBoolean(u"IsProfileTemplate"));
        c.SetIsProfileDefaultTemplate(AsBoolean(u"IsProfileDefaultTemplate"));
        c.SetRecurring(TRecurringType(AsInteger(u"Recurring")));
        c.SetSeats(AsInteger(u"Seats"));
        // Only 1 selects Intercall. Any other number gives cpNone, so a new provider needs its own
        // case here.
        c.SetCallProvider(AsInteger(u"CallProviderID") == 1 ? cpIntercall : cpNone);
        c.SetEmailInviteID(AsGuid(u"EmailInviteID"));
        c.SetEmailReminderID(AsGuid(u"EmailReminderID"));
        c.SetEmailRsvpID(AsGuid(u"EmailRsvpID"));
        c.SetEmailConfirmationID(AsGuid(u"EmailConfirmationID"));
        c.SetMessageJoinID(AsGuid(u"MessageJoinID"));
        c.SetMessageDenyID(AsGuid(u"MessageDenyID"));
        c.SetReplyTo(AsString(u"ReplyTo"));
        c.SetEmailToSelf(AsBoolean(u"EmailToSelf"));
        c.SetSendICal(AsBoolean(u"SendICal"));
        // A reference, so the assignments below land in c. The audio fields are read from the same
        // level of the answer as the rest, not from an element of their own.
        TIntercallData& audio = c.IntercallData;
        audio.ConferenceCode = AsString(u"ConferenceCode");
        audio.Pin = AsString(u"PIN");
        audio.TollFree = AsBoolean(u"TollFree");
        audio.TollFreeNumber = AsString(u"TollFreeNumber");
        audio.Toll = AsBoolean(u"Toll");
        audio.TollNumber = AsString(u"TollNumber");
        audio.International = AsBoolean(u"International");
        audio.InternationalNumbers = AsString(u"InternationalNumbers");
        audio.Dialout = AsBoolean(u"DialOut");
        audio.Announcement = AsInteger(u"Announcement");
        audio.Status = AsInteger(u"Status");
        ReadDate(root, u"ProcessedAt", audio.ProcessedAt);
        audio.ErrorMessage = AsString(u"ErrorMessage");
        // -1 marks a conference whose answer names no region. SetConference turns any negative id
        // into "AUTO", so the state survives reading and saving.
        c.SetRegionID(Present(root, u"RegionID") ? AsInteger(u"RegionID") : -1);
        c.SetHostName(AsString(u"HostName"));
        c.SetProfileClientSettings(AsString(u"ProfileClientSettings"));
        // SetConference sends this value back under another name, ClientSettings.
        c.SetMeetingClientSettings(AsString(u"MeetingClientSettings"));
        // Set after all fields are filled. ReadConferenceEntry does not set it, so an object read
        // from a list is not marked as complete.
        c.SetHasDetails(true);
        return r;
    });
}

// Sends the definition held in c and returns the server's result. Nothing from the answer is
// copied back, so a caller that needs values assigned by the server has to fetch the conference
// again.
int32_t TAPSSession::SetConference(TLQConferenceData& c) {
    return Guarded(this, u"SetConference", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setconference");
        Add(u"dn", c.GetDN());
        Add(u"cn", c.GetCN());
        const TDateTime start = c.GetStart()->GetUTCDateTime();
        // A zero date means that no start is set, the value ReadDate stores for a missing element.
        if (start.Value() != 0) Add(u"Start", start);
        Add(u"Duration", c.GetDuration());
        Add(u"HostPassword", c.GetHostPassword());
        // An empty presenter or participant password is left out of the request, while the host
        // password is sent even when empty.
        if (!c.GetPresenterPassword().empty()) Add(u"PresenterPassword", c.GetPresenterPassword());
        if (!c.GetParticipantPassword().empty()) Add(u"ParticipantPassword", c.GetParticipantPassword());
        Add(u"Enabled", c.GetEnabled());
        Add(u"Listed", c.GetListed());
        Add(u"RequireRegistration", int32_t(c.GetRequireRegistration()));
        Add(u"RegistrationFields", c.GetRegistrationFields());
        Add(u"InviteReminder", c.GetInviteReminder());
        Add(u"TimeZone", c.GetTimeZone());
        // 1 is the user's default template, 2 another user template, 0 no user template. The
        // default is tested first, so a conference with both flags set gives 1.
        Add(u"Template", c.GetIsUserDefaultTemplate() ? 1 : c.GetIsUserTemplate() ? 2 : 0);
        Add(u"IsUserMeeting", OneZeroNumber(c.GetIsUserMeeting()));
        Add(u"IsUserTemplate", OneZeroNumber(c.GetIsUserTemplate()));
        Add(u"IsUserDefaultTemplate", OneZeroNumber(c.GetIsUserDefaultTemplate()));
        // The profile template flag travels as IsSharedTemplate here, but GetConference reads it
        // as IsProfileTemplate. The two names must not be made equal on one side alone.
        Add(u"IsSharedTemplate", OneZeroNumber(c.GetIsProfileTemplate()));
        Add(u"IsProfileDefaultTemplate", OneZeroNumber(c.GetIsProfileDefaultTemplate()));
        // A nil id is left out, as for a conference that has not been given one yet. The owner is
        // handled the same way.
        if (c.GetConferenceID() != TGUID()) Add(u"ConferenceID", APSGuidText(c.GetConferenceID()));
        if (c.GetOwnerAccountID() != TGUID()) Add(u"OwnerAccountID", APSGuidText(c.GetOwnerAccountID()));
        Add(u"Recurring", int32_t(c.GetRecurring()));
        Add(u"Seats", c.GetSeats());
        // Unlike the two ids above, these six are sent even when nil. The type written out in the
        // first pair is what lets the compiler deduce the element type of the list; the other
        // pairs depend on it.
        for (const auto& [name, id] : {std::pair<const char16_t*, TGUID>{u"EmailInviteID", c.GetEmailInviteID()},
                                       {u"EmailReminderID", c.GetEmailReminderID()},
                                       {u"EmailRsvpID", c.GetEmailRsvpID()},
                                       {u"EmailConfirmationID", c.GetEmailConfirmationID()},
                                       {u"MessageJoinID", c.GetMessageJoinID()},
                                       {u"MessageDenyID", c.GetMessageDenyID()}})
            Add(name, APSGuidText(id));
        Add(u"ReplyTo", c.GetReplyTo());
        const TIntercallData& audio = c.IntercallData;
        Add(u"TollFree", audio.TollFree);
        Add(u"Toll", audio.Toll);
        Add(u"International", audio.International);
        Add(u"DialOut", audio.Dialout);
        Add(u"Announcement", audio.Announcement);
        Add(u"EmailToSelf", c.GetEmailToSelf());
        Add(u"SendICal", c.GetSendICal());
        Add(u"ClientSettings", c.GetMeetingClientSettings());
        // The region goes out as a word or as a number: -1 is sent as "AUTO", 0 and above as the
        // id itself.
        if (c.GetRegionID() < 0)
            Add(u"RegionID", u"AUTO");
        else
            Add(u"RegionID", c.GetRegionID());
        Add(u"PresetMode", c.GetPresetMode());
        return SendCommand();
    });
}

// The conference is named by its DN, not by its id.
int32_t TAPSSession::DeleteConference(const String& lDN) {
    return Guarded(this, u"DeleteConference", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"DeleteConference");
        Add(u"dn", lDN);
        return SendCommand();
    });
}

// Fills one conference from a list entry, for both GetConferenceList and
// DeserializeConferenceList. Entries are read for fewer fields than GetConference reads: the host
// password, audio data, template ids and region are not touched.
void TAPSSession::ReadConferenceEntry(const TvxXmlElement* lEntry, const TvxXmlElement* lRoot, TLQConferenceData& c,
                                      bool lWithPassword) {
    c.SetConferenceID(AsGuid(lEntry, u"ConferenceID"));
    c.SetDN(AsString(lEntry, u"dn"));
    c.SetCN(AsString(lEntry, u"cn"));
    ReadDate(lEntry, u"created", c.GetCreated());
    ReadDate(lEntry, u"Start", c.GetStart());
    ReadDate(lEntry, u"Started", c.GetStarted());
    c.SetEnabled(AsBoolean(lEntry, u"Enabled"));
    c.SetIsUserMeeting(AsBoolean(lEntry, u"IsUserMeeting"));
    c.SetIsUserTemplate(AsBoolean(lEntry, u"IsUserTemplate"));
    c.SetIsUserDefaultTemplate(AsBoolean(lEntry, u"IsUserDefaultTemplate"));
    c.SetIsProfileTemplate(AsBoolean(lEntry, u"IsProfileTemplate"));
    c.SetIsProfileDefaultTemplate(AsBoolean(lEntry, u"IsProfileDefaultTemplate"));
    c.SetDuration(AsInteger(lEntry, u"Duration"));
    c.SetListed(AsBoolean(lEntry, u"Listed"));
    // Without the element the new object keeps the registration mode it was constructed with.
    if (Present(lEntry, u"RequireRegistration"))
        c.SetRequireRegistration(TRegistration(AsInteger(lEntry, u"RequireRegistration")));
    c.SetTimeZone(AsString(lEntry, u"TimeZone"));
    c.SetHostName(AsString(lEntry, u"HostName"));
    // An entry's own client settings, else those the answer's root carries for all.
    c.SetMeetingClientSettings(Present(lEntry, u"ClientSettings") ? AsString(lEntry, u"ClientSettings")
                                                                  : AsString(lRoot, u"ClientSettings"));
    // Only GetConferenceList asks for the password; for deserialized content the field is left
    // alone.
    if (lWithPassword) c.SetParticipantPassword(AsString(lEntry, u"ParticipantPassword"));
}

// Works in two ways. With a list it waits for the answer and adds the conferences to it; without
// one it only hands the request to Send and returns what Send reports.
int32_t TAPSSession::GetConferenceList(TConferenceList* lList) {
    return Guarded(this, u"GetConferenceList", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getconferencelist");
        // The handler does nothing, so this call itself makes no use of the answer.
        if (!lList) return Send(FURL, 0, THTTPResponseEvent([](TObject*) {}));
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        const TvxXmlElement* root = Root();
        for (const TvxXmlElement* entry : *root) {
            // Children named "elem" are not conferences. Every other child is read as one,
            // whatever its name.
            if (entry->GetName() == u"elem") continue;
            // Each conference gets the session's handlers for template names and errors, but an
            // empty refresh event.
            auto c = std::make_unique<TLQConferenceData>(FConferenceTemplateNameHandler,
                                                         TRefreshConferenceTreeListEvent(), FConferenceErrorHandler);
            ReadConferenceEntry(entry, root, *c, true);
            // The list takes ownership. It is not cleared first, so calling twice with the same
            // list adds the entries again; a caller that wants a fresh list must empty it.
            lList->Add(std::move(c));
        }
        return r;
    });
}

// Reads a list from bytes already at hand, so no URL is needed and nothing is sent. Receive takes
// the place of SendCommand, after which Root gives the answer as usual. The fallback result is
// "unreadable", not "no answer".
int32_t TAPSSession::DeserializeConferenceList(const TBytes& lContent,
                                               std::vector<std::unique_ptr<TLQConferenceData>>& lResult) {
    return Guarded(this, u"DeserializeConferenceList", cAPSResultUnreadable, [&] {
        // Cleared before the content is read, so after a failure the caller holds an empty list
        // and not the former one.
        lResult.clear();
        String error;
        // The error text is needed for the call only; the caller learns just the result code.
        const int32_t r = Receive(lContent, error);
        if (r != cAPSResultOk) return r;
        const TvxXmlElement* root = Root();
        for (const TvxXmlElement* entry : *root) {
            if (entry->GetName() == u"elem") continue;
            auto c = std::make_unique<TLQConferenceData>(FConferenceTemplateNameHandler,
                                                         TRefreshConferenceTreeListEvent(), FConferenceErrorHandler);
            ReadConferenceEntry(entry, root, *c, false);
            lResult.push_back(std::move(c));
        }
        return r;
    });
}

// Finds the address of a conference and also tells whether the server knows this command. The
// address, SSL flag and alternate address are written only on success.
int32_t TAPSSession::QueryVirtualConference(const String& lDN, String& lAddress, bool& lSSL, bool& lOldServer,
                                            String& lAlternateAddress) {
    return Guarded(this, u"QueryVirtualConference", cAPSResultNoAnswer, [&] {
        if (FURL.empty() || lDN.empty()) return cAPSResultNoAnswer;
        // Assumed before sending and withdrawn only after a good answer, so any refusal or missing
        // answer counts as an old server. With an empty URL or DN the flag is not touched at all.
        lOldServer = true;
        StartCommand(u"queryvirtualconference");
        Add(u"dn", lDN);
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        lAddress = AsString(u"address");
        lSSL = AsBoolean(u"ssl");
        lAlternateAddress = AsString(u"alternateaddress");
        lOldServer = false;
        return r;
    });
}

// Optional parts are sent only when given: a nil template id and an empty message, subject or
// reply address are left out. The recipients are passed on as one ready-made text, in contrast to
// SendEmails, which builds it from a vector.
int32_t TAPSSession::SendInvites(const TGUID& lConferenceID, const TGUID& lTemplateID, bool lSendICal,
                                 bool lEmailToSelf, const String& lEmails, int32_t lContentType, const String& lReplyTo,
                                 const String& lSubject, const String& lMessage) {
    return Guarded(this, u"SendInvites", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"SendInvites");
        Add(u"ConferenceID", APSGuidText(lConferenceID));
        if (lTemplateID != TGUID()) Add(u"MessageTemplateID", APSGuidText(lTemplateID));
        if (!lMessage.empty()) Add(u"Message", lMessage);
        if (!lSubject.empty()) Add(u"Subject", lSubject);
        if (!lReplyTo.empty()) Add(u"ReplyTo", lReplyTo);
        // Any value other than 0 and 1 means "not specified": -1, for example, sends no
        // ContentType at all.
        if (lContentType == 0 || lContentType == 1) Add(u"ContentType", lContentType);
        Add(u"Emails", lEmails);
        Add(u"EmailToSelf", OneZeroNumber(lEmailToSelf));
        Add(u"SendICal", OneZeroNumber(lSendICal));
        return SendCommand();
    });
}

int32_t TAPSSession::GetMessageTemplates(TMessageTemplateList& lList) {
    return Guarded(this, u"GetMessageTemplates", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"GetMessageTemplates");
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        // Cleared only after a good answer, so a failed call leaves the caller's templates in
        // place.
        lList.Clear();
        for (const TvxXmlElement* entry : *Root()) {
            // Children without this attribute are not templates and are passed over.
            if (!entry->HasAttribute(u"name")) continue;
            auto t = std::make_unique<TMessageTemplate>();
            t->SetMessageTemplateID(AsGuid(entry, u"MessageTemplateID"));
            t->SetPreviewMessageTemplateID(AsGuid(entry, u"PreviewMessageTemplateID"));
            t->SetName(AsString(entry, u"Name"));
            t->SetConferenceMessageType(TConferenceMessageType(AsInteger(entry, u"MessageType")));
            lList.Add(std::move(t));
        }
        return r;
    });
}

// Fetches the text of a template as merged for a conference. A nil conference or template id is
// left out, while the message type is always sent. Only message, subject and content type are
// written; the id and name in lTemplate stay as they were.
int32_t TAPSSession::GetMergedMessageTemplate(const TGUID& lConferenceID, const TGUID& lTemplateID,
                                              TMessageTemplate& lTemplate, TConferenceMessageType lType) {
    return Guarded(this, u"GetMergedMessageTemplate", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"GetMergedMessageTemplate");
        if (lConferenceID != TGUID()) Add(u"ConferenceID", APSGuidText(lConferenceID));
        if (lTemplateID != TGUID()) Add(u"MessageTemplateID", APSGuidText(lTemplateID));
        Add(u"MessageType", int32_t(lType));
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        lTemplate.SetMessage(AsString(u"Message"));
        lTemplate.SetSubject(AsString(u"Subject"));
        lTemplate.SetContentType(TContentType(AsInteger(u"ContentType")));
        return r;
    });
}

int32_t TAPSSession::GetRegions(std::vector<TRegion>& lRegions) {
    return Guarded(this, u"GetRegions", cAPSResultNoAnswer, [&] {
        // Comes before the URL check, so every failure leaves the list empty, whereas
        // GetMessageTemplates keeps the old entries.
        lRegions.clear();
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getregions");
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        lRegions.clear();
        for (const TvxXmlElement* entry : *Root())
            lRegions.push_back({AsString(entry, u"Name"), AsInteger(entry, u"RegionID")});
        return r;
    });
}

// Replaces the map with the users in the answer, keyed by user id. The old entries are dropped
// only after a good answer. The time zone is not sent; it is given to each user object when it is
// created.
int32_t TAPSSession::GetConferenceUsers(const TGUID& lConferenceID,
                                        TGuidMap<std::unique_ptr<TConferenceUserData>>& lUsers,
                                        const String& lTimeZone) {
    return Guarded(this, u"GetConferenceUsers", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getconferenceusers");
        Add(u"conferenceid", APSGuidText(lConferenceID));
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        lUsers.clear();
        for (const TvxXmlElement* entry : *Root()) {
            auto u = std::make_unique<TConferenceUserData>(lTimeZone);
            u->SetConferenceID(AsGuid(entry, u"conferenceid"));
            // Empty ids are not converted; the object then keeps the id it was constructed with.
            // The user id below is treated alike.
            if (!AsString(entry, u"accountid").empty()) u->SetAccountID(AsGuid(entry, u"accountid"));
            if (!AsString(entry, u"userid").empty()) u->SetUserID(AsGuid(entry, u"userid"));
            u->SetEMail(AsString(entry, u"email"));
            u->SetRegData(AsString(entry, u"RegData"));
            u->SetCN(AsString(entry, u"cn"));
            // If the element is missing the date stays as constructed, whereas ReadDate, used for
            // the three dates below, would set it to zero.
            if (Present(entry, u"notified")) SetDate(u->GetNotified(), AsDateTime(entry, u"notified"));
            if (Present(entry, u"attend")) u->SetAttend(TAttend(AsInteger(entry, u"attend")));
            ReadDate(entry, u"firstjoin", u->GetFirstJoin());
            ReadDate(entry, u"lastleave", u->GetLastLeave());
            ReadDate(entry, u"registered", u->GetRegistered());
            // Any number but 0 counts as invited; a missing element leaves the flag as it is.
            if (Present(entry, u"invited")) u->SetInvited(AsInteger(entry, u"invited") != 0);
            if (Present(entry, u"state")) u->SetState(AsInteger(entry, u"state"));
            const TGUID key = u->GetUserID();
            // Two entries with the same user id leave one in the map: the later replaces and frees
            // the earlier.
            lUsers[key] = std::move(u);
        }
        return r;
    });
}

// Sends both ids and the invited flag each time, and e-mail and name only when not empty.
// Attendance, state and dates are not part of the request.
int32_t TAPSSession::SetConferenceUser(const TConferenceUserData& lUser) {
    return Guarded(this, u"SetConferenceUser", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"SetConferenceUser");
        Add(u"userid", APSGuidText(lUser.GetUserID()));
        Add(u"conferenceid", APSGuidText(lUser.GetConferenceID()));
        if (!lUser.GetEMail().empty()) Add(u"email", lUser.GetEMail());
        if (!lUser.GetCN().empty()) Add(u"cn", lUser.GetCN());
        Add(u"invited", OneZeroNumber(lUser.GetInvited()));
        return SendCommand();
    });
}

// Both ids are needed, as the user is removed from this one conference.
int32_t TAPSSession::DeleteConferenceUser(const TGUID& lConferenceID, const TGUID& lUserID) {
    return Guarded(this, u"DeleteConferenceUser", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"DeleteConferenceUser");
        Add(u"conferenceid", APSGuidText(lConferenceID));
        Add(u"userid", APSGuidText(lUserID));
        return SendCommand();
    });
}

// Takes the template id as text and sends it unconverted, while SendInvites takes a TGUID. An
// empty vector still sends the command, with an empty Emails value.
int32_t TAPSSession::SendEmails(const String& lTemplateID, const std::vector<String>& lEmails, bool lSendICal,
                                bool lEmailToSelf) {
    return Guarded(this, u"SendEmails", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        String list;
        for (const String& address : lEmails) {
            // The comma goes in front of each address after the first, so " ann" and "bo " become
            // "ann,bo" with no comma at the end.
            if (!list.empty()) list += u",";
            list += Trim(address);
        }
        StartCommand(u"SendEmails");
        Add(u"MessageTemplateID", lTemplateID);
        Add(u"Emails", list);
        Add(u"EmailToSelf", OneZeroNumber(lEmailToSelf));
        Add(u"SendICal", OneZeroNumber(lSendICal));
        return SendCommand();
    });
}

// Fetches a template by its id alone, without a conference. It writes the same three fields as
// GetMergedMessageTemplate and leaves the others.
int32_t TAPSSession::GetMessageTemplate(const TGUID& lTemplateID, TMessageTemplate& lTemplate) {
    return Guarded(this, u"GetMessageTemplate", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"GetMessageTemplate");
        Add(u"MessageTemplateID", APSGuidText(lTemplateID));
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        lTemplate.SetMessage(AsString(u"Message"));
        lTemplate.SetSubject(AsString(u"Subject"));
        lTemplate.SetContentType(TContentType(AsInteger(u"ContentType")));
        return r;
    });
}

// Returns true only if at least one mode was found. The modes are gathered in a local map first,
// so a failed request leaves the caller's map as it was.
bool TAPSSession::GetConferenceModes(std::map<int32_t, String>* lModes) {
    return Guarded(this, u"GetConferenceModes", false, [&] {
        if (!lModes || FURL.empty()) return false;
        StartCommand(u"getconferencemodes");
        if (SendCommand() != cAPSResultOk) return false;
        std::map<int32_t, String> modes;
        int32_t i = 0;
        for (const TvxXmlElement* entry : *Root()) {
            // Each entry holds its name under its own position: the first under "0", the second
            // under "1". The counter therefore also advances past entries without a name; if the
            // second of three has none, the keys are 0 and 2.
            const String name = AsString(entry, IntToStr(i));
            if (!name.empty()) modes[i] = name;
            ++i;
        }
        *lModes = std::move(modes);
        // A good answer without any names has already emptied the caller's map by now, yet it is
        // reported as false.
        return !lModes->empty();
    });
}

// Loads the settings of a preset mode into c as meeting values. If the command fails, c is not
// changed.
bool TAPSSession::GetConferenceMode(int32_t lModeID, TLQConferenceData& c) {
    return Guarded(this, u"GetConferenceMode", false, [&] {
        if (FURL.empty()) return false;
        StartCommand(u"getconferencemode");
        Add(u"ConferenceModeID", lModeID);
        if (SendCommand() != cAPSResultOk) return false;
        c.SetHasDetails(true);
        // Taken from the argument; the answer is not asked for the id.
        c.SetPresetMode(lModeID);
        c.GetAudioSelfControl().SetMeetingValue(AsBoolean(u"AudioSelfControl"));
        c.GetAudioType().SetMeetingValue(AsInteger(u"AudioType"));
        c.GetLayout().SetMeetingValue(AsInteger(u"Layout"));
        c.GetMaxVideoResolution().SetMeetingValue(AsInteger(u"MaxVideoResolution"));
        // Each setting supplies the name of its own element through GetDataName, so a further flag
        // only has to join this list, provided its data name is the one the server uses. Pointers
        // are listed so that the settings inside c are changed, not copies.
        for (TvxXMLBoolean* b :
             {&c.GetPrivilegeAnnotate(), &c.GetPrivilegeChat(), &c.GetPrivilegeControlFocus(),
              &c.GetPrivilegeControlLayout(), &c.GetPrivilegePrint(), &c.GetPrivilegeRecord(),
              &c.GetPrivilegeRemoteControl(), &c.GetPrivilegeRemoteFileAccess(), &c.GetPrivilegeSave(),
              &c.GetPrivilegeViewAnyPage(), &c.GetPrivilegeViewAnyShare(), &c.GetPrivilegeViewAttendeeList(),
              &c.GetPrivilegeViewAttendeePhoneNumbers(), &c.GetPrivilegeViewThumbnails(), &c.GetVideoSelfControl()})
            b->SetMeetingValue(AsBoolean(b->GetDataName()));
        c.GetVideoType().SetMeetingValue(AsInteger(u"VideoType"));
        return true;
    });
}

// Runs in the name of the given account, whose id goes to StartCommand along with the command.
// lInfo is written only on success.
int32_t TAPSSession::GetSalesOfficeInfo(const TGUID& lAccountID, int32_t lOfficeID, TSalesOfficeInfo& lInfo) {
    return Guarded(this, u"GetSalesOfficeInfo", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getsalesofficeinfo", APSGuidText(lAccountID));
        Add(u"SalesOfficeId", lOfficeID);
        const int32_t r = SendCommand();
        // Done before the result is tested, so the account id does not remain as sender after a
        // failure either.
        FSender.clear();
        if (r != cAPSResultOk) return r;
        lInfo.Name = AsString(u"Name");
        lInfo.HomePage = AsString(u"HomePage");
        lInfo.EmailSignature = AsString(u"EmailSignature");
        lInfo.AllowedCountries = AsString(u"AllowedCountries");
        lInfo.HandlePasswordChangeRequest = AsBoolean(u"HandlePasswordChangeRequest");
        lInfo.HandlePasswordChangeConfirmation = AsBoolean(u"HandlePasswordChangeConfirmation");
        lInfo.HelpRssResourceId = AsGuid(u"HelpRssResourceId");
        lInfo.ToSResourceId = AsGuid(u"ToSResourceId");
        lInfo.PPResourceId = AsGuid(u"PPResourceId");
        lInfo.TutorialInvitationsResourceID = AsGuid(u"TutorialInvitationsResourceID");
        lInfo.TutorialSettingsResourceId = AsGuid(u"TutorialSettingsResourceId");
        lInfo.TutorialSharingResourceId = AsGuid(u"TutorialSharingResourceId");
        lInfo.TutorialPrivilegesResourceId = AsGuid(u"TutorialPrivilegesResourceId");
        return r;
    });
}

// Asks for a text resource in one language, again with an account id passed to StartCommand. A nil
// resource id is left out; the locale is always sent.
int32_t TAPSSession::GetResourceTranslation(const TGUID& lAccountID, const TGUID& lResourceID,
                                            TResourceTranslation& lTranslation, const String& lLocale) {
    return Guarded(this, u"GetResourceTranslation", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getresourcetranslation", APSGuidText(lAccountID));
        if (lResourceID != TGUID()) Add(u"ResourceId", APSGuidText(lResourceID));
        Add(u"Locale", lLocale);
        const int32_t r = SendCommand();
        // As in GetSalesOfficeInfo, the sender is reset on success and failure alike.
        FSender.clear();
        if (r != cAPSResultOk) return r;
        // The locale is the one named in the answer, so compare it with the requested one before
        // relying on the language.
        lTranslation.Locale = AsString(u"Locale");
        lTranslation.Version = AsString(u"Version");
        lTranslation.Modified = AsDateTime(u"Modified");
        lTranslation.Title = AsString(u"Title");
        lTranslation.Content = AsString(u"Content");
        return r;
    });
}

// One list for the whole program, created empty on the first call. GetRegions does not fill it by
// itself; a caller has to pass it in. Creating it is thread-safe, but nothing here locks later use
// of the returned reference.
std::vector<TRegion>& GetLQRegions() {
    static std::vector<TRegion> regions;
    return regions;
}
