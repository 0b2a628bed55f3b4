// The session's commands for the account, the directory, contacts, groups, chats and messages.
#include <cmath>

#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win/KnownFolders.h"

namespace {

// Request flags travel as text, and the commands use two spellings: the account and subscription
// commands use this "1"/"0" form, while the font flags of SetChatMessage use TrueFalse. The two
// are not interchangeable, so keep each parameter with the helper it already uses.
String OneZero(bool v) {
    return v ? u"1" : u"0";
}

// Word form of a flag, used for bold, italic, underline and strikeout in SetChatMessage.
String TrueFalse(bool v) {
    return v ? u"True" : u"False";
}

// The common settings' language, else the user's locale as "language-COUNTRY" (the language alone without a
// country).
String UICulture() {
    // A language chosen in the settings wins outright and is returned as it stands, with no
    // country appended.
    const String language = GetActiveSettingsDao()->GetLanguage();
    if (!language.empty()) return language;
    const TUserLocale locale = GetUserLocale();
    if (locale.Language.empty()) return u"en-US"; // the "C" locale names no language
    // For example, language "de" with country "AT" gives "de-AT", and "de" without a country gives
    // "de".
    return locale.Country.empty() ? locale.Language : locale.Language + u"-" + locale.Country;
}

// One account of a directory answer (getaccounts, getaccountsadvanced).
std::unique_ptr<TAccountData> ReadDirectoryAccount(TvxXmlSession& s, const TvxXmlElement* lChild,
                                                   bool lWithDepartment) {
    // The caller receives ownership and files the account in its result map under the "oid" read
    // here. Only the fields set below are filled; the others keep what a new TAccountData starts
    // with.
    auto a = std::make_unique<TAccountData>();
    a->SetAccountID(s.AsGuid(lChild, u"oid"));
    a->SetCN(s.AsString(lChild, u"cn"));
    a->SetFirstName(s.AsString(lChild, u"firstname"));
    a->SetLastName(s.AsString(lChild, u"lastname"));
    // The directory calls this text "description"; it lands in the account's comment, the field
    // GetAccount fills from "Comment".
    a->SetComment(s.AsString(lChild, u"description"));
    a->SetCity(s.AsString(lChild, u"city"));
    a->SetCompany(s.AsString(lChild, u"company"));
    // The number is reduced to a flag: 0 means no exact match, and any other value, such as 1 or
    // 2, counts as exact.
    a->SetExactMatch(s.AsInteger(lChild, u"match") != 0);
    // Query asks for the department and AdvancedQuery does not, so after an advanced search this
    // field is left unset rather than overwritten.
    if (lWithDepartment) a->SetDepartment(s.AsString(lChild, u"department"));
    return a;
}

} // namespace

// Maps the enum to the one-letter form used in requests. Anything other than male or female, gNone
// included, becomes "n", so the result is never empty. TobrelGenderToGender is the way back, and
// the two must be changed together.
String GenderToTobrelGender(TGender lGender) {
    switch (lGender) {
    case gMale:
        return u"m";
    case gFemale:
        return u"f";
    default:
        return u"n";
    }
}

// The comparison is exact and case-sensitive: "m" gives gMale, but "M", "n", an empty text or an
// unknown letter all give gNone. A gNone sent as "n" therefore comes back as gNone.
TGender TobrelGenderToGender(const String& lLetter) {
    if (lLetter == u"m") return gMale;
    if (lLetter == u"f") return gFemale;
    return gNone;
}

// First step of nearly every command: it sets sender and receiver, then opens the request with the
// command word. Parameters are added after this call and before SendCommand. Both fields are
// members that outlive the call, so each command has to set them again; AddAccount and
// ResetAccountPassword set their own sender and call Init directly, because they must not go out
// under the session ID.
void TAPSSession::StartCommand(const String& lWord, const String& lReceiver) {
    FSender = APSSessionID;
    FReceiver = lReceiver;
    Init(lWord);
}

// Last step of a command: sends what has been added since Init to FURL and returns the result
// code. The callers test FURL for emptiness before they start building, and read the answer only
// when the code is cAPSResultOk. Callers that pass a size limit look for cAPSResultTooLarge.
int32_t TAPSSession::SendCommand(int32_t lMaxSize) {
    return Send(FURL, lMaxSize);
}

// Merges the server's answer into lAccount instead of replacing it: most fields are touched only
// if the answer carries a non-empty element for them. On any result other than cAPSResultOk,
// lAccount stays as the caller passed it. The account asked for is named as the receiver, not as a
// parameter.
int32_t TAPSSession::GetAccount(const String& lAccountID, TAccountData& lAccount, const String& lIfModifiedSince) {
    return Guarded(this, u"GetAccount", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getaccount", lAccountID);
        if (!lIfModifiedSince.empty()) Add(u"IfModifiedSince", lIfModifiedSince);
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        // Tells a usable element from a missing or an empty one. With an empty Phone element in
        // the answer this gives false, and the phone number already in lAccount survives.
        const auto present = [&](const char16_t* lName) {
            const TvxXmlElement* e = Child(Root(), lName);
            return e && !e->GetContentAsString().empty();
        };
        // Takes the setter as a member pointer so that each plain text field needs one line.
        // Fields that need conversion (GUIDs, dates, numbers, binary data, the gender letter) have
        // other setter types and test present themselves.
        const auto text = [&](const char16_t* lName, void (TAccountData::*lSet)(const String&)) {
            if (present(lName)) (lAccount.*lSet)(AsString(lName));
        };
        if (present(u"AccountID")) lAccount.SetAccountID(AsGuid(u"AccountID"));
        if (present(u"ParentAccountID")) lAccount.SetParentAccountID(AsGuid(u"ParentAccountID"));
        text(u"EMail", &TAccountData::SetEMail);
        text(u"DN", &TAccountData::SetDN);
        text(u"CN", &TAccountData::SetCN);
        text(u"PersonalMessage", &TAccountData::SetPersonalMessage);
        if (present(u"Picture")) lAccount.SetDisplayPicture(AsBinary(u"Picture"));
        text(u"Status", &TAccountData::SetStatus);
        text(u"TimeZone", &TAccountData::SetTimeZone);
        if (present(u"DOB")) lAccount.SetDOB(AsDateTime(u"DOB"));
        if (present(u"Gender")) lAccount.SetGender(TobrelGenderToGender(AsString(u"Gender")));
        text(u"Comment", &TAccountData::SetComment);
        if (present(u"listed")) lAccount.SetListed(AsBoolean(u"listed"));
        text(u"FirstName", &TAccountData::SetFirstName);
        text(u"MiddleName", &TAccountData::SetMiddleName);
        text(u"LastName", &TAccountData::SetLastName);
        text(u"Address1", &TAccountData::SetAddress1);
        text(u"Address2", &TAccountData::SetAddress2);
        // City, like Department below, is assigned without the presence test, so here the answer
        // overwrites the old value even when it holds no text.
        lAccount.SetCity(AsString(u"City"));
        text(u"State", &TAccountData::SetState);
        text(u"Zip", &TAccountData::SetZip);
        text(u"Country", &TAccountData::SetCountry);
        text(u"Phone", &TAccountData::SetPhone);
        text(u"Company", &TAccountData::SetCompany);
        text(u"WebContent", &TAccountData::SetWebContent);
        text(u"MeetingRoom", &TAccountData::SetMeetingRoom);
        text(u"LastUpdated", &TAccountData::SetLastUpdated);
        if (present(u"Deleted")) lAccount.SetDeleted(AsDateTime(u"Deleted"));
        text(u"HomePage", &TAccountData::SetHomePage);
        if (present(u"SalesOfficeID")) lAccount.SetSalesOfficeID(AsInteger(u"SalesOfficeID"));
        lAccount.SetDepartment(AsString(u"Department"));
        return r;
    });
}

// Sends the profile in one request. Empty texts handled by opt are left out, so this call cannot
// be used to blank those fields; City, MeetingRoom and Department are sent even when empty.
int32_t TAPSSession::SetAccount(const TAccountData& a) {
    return Guarded(this, u"SetAccount", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setaccount");
        const auto opt = [&](const char16_t* lName, const String& v) {
            if (!v.empty()) Add(lName, v);
        };
        opt(u"CN", a.GetCN());
        opt(u"TimeZone", a.GetTimeZone());
        // The value counts days, with the time of day as its fraction, so trunc keeps the date
        // alone: 30000.75 is sent as 30000. A value of 0 stands for no birth date and is not sent.
        if (a.GetDOB().Value() != 0) Add(u"DOB", TDateTime(std::trunc(a.GetDOB().Value())));
        // Gender and Listed have no unset state to skip, so they go out each time: gNone is sent
        // as "n". A caller who wants to change one field should start from a filled TAccountData,
        // or use one of the single-field methods below.
        Add(u"Gender", GenderToTobrelGender(a.GetGender()));
        opt(u"Comment", a.GetComment());
        Add(u"Listed", OneZero(a.GetListed()));
        opt(u"FirstName", a.GetFirstName());
        opt(u"MiddleName", a.GetMiddleName());
        opt(u"PersonalMessage", a.GetPersonalMessage());
        opt(u"LastName", a.GetLastName());
        opt(u"Address1", a.GetAddress1());
        opt(u"Address2", a.GetAddress2());
        Add(u"City", a.GetCity());
        opt(u"State", a.GetState());
        opt(u"Zip", a.GetZip());
        opt(u"Country", a.GetCountry());
        opt(u"Phone", a.GetPhone());
        opt(u"Company", a.GetCompany());
        opt(u"webcontent", a.GetWebContent());
        Add(u"MeetingRoom", a.GetMeetingRoom());
        opt(u"Status", a.GetStatus());
        if (!a.GetDisplayPicture().empty()) AddBinary(u"DisplayPicture", a.GetDisplayPicture());
        Add(u"Department", a.GetDepartment());
        return SendCommand();
    });
}

// Unlike SetAccount, which skips an empty message, this sends the text even when it is empty. The
// other single-field setters below refuse empty input with cAPSResultNoContent.
int32_t TAPSSession::SetAccountPersonalMessage(const String& lText) {
    return Guarded(this, u"SetAccountPersonalMessage", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setaccount");
        Add(u"PersonalMessage", lText);
        return SendCommand();
    });
}

int32_t TAPSSession::SetAccountPicture(const TBytes& lPicture) {
    return Guarded(this, u"SetAccountPicture", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        // An empty picture is rejected before the request is begun, so nothing is sent. The URL
        // test comes first, so with neither a URL nor a picture the caller gets
        // cAPSResultNoAnswer.
        if (lPicture.empty()) return cAPSResultNoContent;
        StartCommand(u"setaccount");
        // The picture is sent as "DisplayPicture", although GetAccount reads it back from
        // "Picture".
        AddBinary(u"DisplayPicture", lPicture);
        return SendCommand();
    });
}

int32_t TAPSSession::SetAccountStatus(const String& lStatus) {
    return Guarded(this, u"SetAccountStatus", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        if (lStatus.empty()) return cAPSResultNoContent;
        StartCommand(u"setaccount");
        Add(u"Status", lStatus);
        return SendCommand();
    });
}

int32_t TAPSSession::SetAccountCN(const String& lCN) {
    return Guarded(this, u"SetAccountCN", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        if (lCN.empty()) return cAPSResultNoContent;
        StartCommand(u"setaccount");
        Add(u"CN", lCN);
        return SendCommand();
    });
}

// Searches groups or accounts by one text and fills lResult, keyed by ID. Both kinds of hit come
// back as TAccountData, so the caller has to remember which type it asked for. On failure the map
// keeps its previous contents.
int32_t TAPSSession::Query(const String& lText, TQueryType lQueryType, int32_t lMaxResults,
                           TGuidMap<std::unique_ptr<TAccountData>>& lResult) {
    return Guarded(this, u"Query", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        const bool groups = lQueryType == qtGroup;
        StartCommand(groups ? u"getgroups" : u"getaccounts");
        Add(u"query", lText);
        Add(u"maxresults", lMaxResults);
        // The options value follows the search type: 1 with getgroups, 0 with getaccounts.
        Add(u"options", groups ? 1 : 0);
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        // Cleared only once the answer is known to be good. This also frees the accounts of the
        // previous search, so pointers a caller took from the map are invalid from here on.
        lResult.clear();
        for (const TvxXmlElement* child : *Root()) {
            std::unique_ptr<TAccountData> a;
            if (groups) {
                a = std::make_unique<TAccountData>();
                a->SetAccountID(AsGuid(child, u"oid"));
                // For a group the displayed name comes from "dn", whereas ReadDirectoryAccount
                // takes it from "cn".
                a->SetCN(AsString(child, u"dn"));
                a->SetComment(AsString(child, u"description"));
            } else {
                a = ReadDirectoryAccount(*this, child, true);
            }
            const TGUID key = a->GetAccountID();
            // The map takes ownership. If two hits carry the same ID, the later one replaces the
            // earlier, so the map can hold fewer entries than the answer had children.
            lResult[key] = std::move(a);
        }
        return r;
    });
}

// The contact is addressed as the receiver of the command. The password is added only when there
// is one, while intro and cn are sent even when empty.
int32_t TAPSSession::Subscribe(const String& lContactID, const String& lPassword, bool lInvisible, const String& lCN,
                               const String& lIntro) {
    return Guarded(this, u"Subscribe", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"subscribe", lContactID);
        if (!lPassword.empty()) Add(u"password", lPassword);
        Add(u"intro", lIntro);
        Add(u"cn", lCN);
        Add(u"invisible", lInvisible ? 1 : 0);
        return SendCommand();
    });
}

// Answers a request made by another user, who is the receiver here. Acceptance and adding the
// requester back are separate flags, so lAccept false still sends lAddBack as given.
int32_t TAPSSession::ConfirmSubscription(const String& lRequesterID, bool lAccept, const String& lCN, bool lAddBack) {
    return Guarded(this, u"ConfirmSubscription", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"confirmsubscription", lRequesterID);
        Add(u"accept", OneZero(lAccept));
        // lAddBack goes out under the parameter name "contract".
        Add(u"contract", OneZero(lAddBack));
        if (!lCN.empty()) Add(u"cn", lCN);
        return SendCommand();
    });
}

int32_t TAPSSession::Unsubscribe(const String& lContactID) {
    return Guarded(this, u"Unsubscribe", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"unsubscribe", lContactID);
        return SendCommand();
    });
}

int32_t TAPSSession::AddChat(TGUID& lChatID) {
    // Reset outside the guarded part, so the caller finds a zero GUID on each path that does not
    // succeed, including the early return without a URL.
    lChatID = TGUID{};
    return Guarded(this, u"AddChat", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"addchat");
        const int32_t r = SendCommand();
        if (r == cAPSResultOk) lChatID = AsGuid(u"chatid");
        return r;
    });
}

// Applies one action to a list of members of a chat. The action word covers the whole request, so
// adding some members and removing others takes two calls.
int32_t TAPSSession::SetOidsToChat(const TGUID& lChatID, const TOidList& lMembers, TSetChatActionType lAction) {
    return Guarded(this, u"SetOidsToChat", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setoidstochat");
        Add(u"chatid", lChatID, true);
        Add(u"action", SetChatActionWord(lAction));
        for (int32_t i = 0; i < lMembers.Count(); ++i) {
            const TBaseOid* m = lMembers.GetOid(i);
            // Attributes have to be written between StartElement and EndElement, and each
            // participant must be closed before the next is opened, or they would nest.
            TvxXmlWriter* w = StartElement(u"participant");
            w->WriteAttribute(u"oid", APSGuidText(m->FOid));
            w->WriteAttribute(u"cn", m->FCN);
            // The group attribute is "1" for a group and "0" for an account or the user's own
            // entry. For other types it is left out altogether, so a new type needs a decision
            // here and in SetPopupMessage.
            if (m->FOidType == otGroup)
                w->WriteAttribute(u"group", String(u"1"));
            else if (m->FOidType == otAccount || m->FOidType == otSelf)
                w->WriteAttribute(u"group", String(u"0"));
            EndElement();
        }
        return SendCommand();
    });
}

int32_t TAPSSession::SetChatMessage(const String& lChatID, const TChatFontSettings* lFont,
                                    const std::vector<TGUID>* lNudgeList, bool& lSizeExceeded, int32_t lMaxSize,
                                    const String& lText, TChatMessageType lType) {
    // Set before anything can return, so the flag is defined even when no request is sent.
    lSizeExceeded = false;
    return Guarded(this, u"SetChatMessage", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setchatmessage");
        Add(u"chatid", lChatID);
        // The enumerator's number is what is transmitted, so reordering or renumbering
        // TChatMessageType changes the meaning of the messages sent.
        Add(u"messagetype", IntToStr(int32_t(lType)));
        Add(u"text", lText);
        // Both pointers are optional and only borrowed. A null font leaves out all six font
        // parameters together.
        if (lFont) {
            Add(u"fontsize", FloatToStr(static_cast<long double>(lFont->Size)));
            Add(u"fontcolor", IntToStr(lFont->Color));
            Add(u"bold", TrueFalse(lFont->Bold));
            Add(u"italic", TrueFalse(lFont->Italic));
            Add(u"underline", TrueFalse(lFont->Underline));
            Add(u"strikeout", TrueFalse(lFont->Strikeout));
        }
        // Null omits the parameter, whereas a list without entries still sends "nudgelist" with an
        // empty text.
        if (lNudgeList) {
            String list;
            for (const TGUID& g : *lNudgeList) {
                // The comma goes in before each entry but the first, so entries A, B and C give
                // "A,B,C" with none at the end.
                if (!list.empty()) list += u",";
                list += Trim(UpperCase(GUIDToString(g)));
            }
            Add(u"nudgelist", list);
        }
        const int32_t r = SendCommand(lMaxSize);
        // Size overrun is reported twice, as the flag and as the returned code; any other failure
        // leaves the flag false.
        lSizeExceeded = r == cAPSResultTooLarge;
        return r;
    });
}

// Sends one message to accounts given by GUID alone. SetPopupMessage uses the same command word
// but adds names, types and attachments to its recipients and content.
int32_t TAPSSession::SetMessage(const std::vector<TGUID>& lMembers, TMessageType lType, const String& lText) {
    return Guarded(this, u"SetMessage", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setmessage");
        // As with chat messages, the enumerator's number is sent, so the values of TMessageType
        // must stay put.
        Add(u"messagetype", IntToStr(int32_t(lType)));
        Add(u"text", lText);
        for (const TGUID& g : lMembers) {
            StartElement(u"participant")->WriteAttribute(u"oid", APSGuidText(g));
            EndElement();
        }
        return SendCommand();
    });
}

// Builds a richer "setmessage" request: recipients, attachment links, offline recipients, then the
// content. lSizeExceeded works as in SetChatMessage.
int32_t TAPSSession::SetPopupMessage(const TPopupMessageRequest& lMessage, int32_t lMaxSize, bool& lSizeExceeded) {
    lSizeExceeded = false;
    return Guarded(this, u"SetPopupMessage", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setmessage");
        for (int32_t i = 0; i < lMessage.Recipients.Count(); ++i) {
            const TBaseOid* m = lMessage.Recipients.GetOid(i);
            TvxXmlWriter* w = StartElement(u"participant");
            w->WriteAttribute(u"oid", APSGuidText(m->FOid));
            w->WriteAttribute(u"cn", m->FCN);
            // Same mapping as in SetOidsToChat, but the attribute is called "oidtype" here: "1"
            // for a group, "0" for an account or the user, none for other types.
            if (m->FOidType == otGroup)
                w->WriteAttribute(u"oidtype", String(u"1"));
            else if (m->FOidType == otAccount || m->FOidType == otSelf)
                w->WriteAttribute(u"oidtype", String(u"0"));
            EndElement();
        }
        for (const String& url : lMessage.AttachmentURLs)
            Add(u"attachmentURL", url);
        // These IDs get an element name of their own and carry only the ID, so they stay distinct
        // from the participants above.
        for (const TGUID& g : lMessage.OfflineOids) {
            StartElement(u"offlineoid")->WriteAttribute(u"oid", APSGuidText(g));
            EndElement();
        }
        Add(u"text", lMessage.Text);
        // The type is fixed for this method; it is not taken from lMessage.
        Add(u"messagetype", String(u"9"));
        AddBinary(u"RTEContent", lMessage.RTEContent);
        if (!lMessage.Subject.empty()) Add(u"subject", lMessage.Subject);
        // Taken in UTC, so the value does not depend on the sender's time zone. It is the moment
        // the request is built, just before sending.
        Add(u"timesent", NowUTCDateTime());
        const int32_t r = SendCommand(lMaxSize);
        lSizeExceeded = r == cAPSResultTooLarge;
        return r;
    });
}

// Without a URL this returns cAPSResultNoContent, where the other commands return
// cAPSResultNoAnswer. lToken is written only on success and otherwise keeps its old text, so
// callers must go by the result code.
int32_t TAPSSession::GetWebAccessToken(bool lSingleSignOn, String& lToken) {
    return Guarded(this, u"GetWebAccessToken", cAPSResultNoContent, [&] {
        if (FURL.empty()) return cAPSResultNoContent;
        StartCommand(u"getWAT");
        Add(u"isSSO", lSingleSignOn);
        const int32_t r = SendCommand();
        if (r == cAPSResultOk) lToken = AsString(u"WAT");
        return r;
    });
}

// Creates a group and returns its ID in lGroupID. Unlike AddChat, it does not reset the output
// first: after a failure lGroupID still holds whatever the caller put there. The password is sent
// even when empty.
int32_t TAPSSession::AddAccountGroup(const String& lDN, const String& lCN, TGUID& lGroupID, bool lInvisible,
                                     const String& lPassword) {
    return Guarded(this, u"AddAccountGroup", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"addaccountgroup");
        Add(u"dn", lDN);
        Add(u"cn", lCN);
        Add(u"password", lPassword);
        Add(u"invisible", lInvisible);
        const int32_t r = SendCommand();
        if (r == cAPSResultOk) lGroupID = AsGuid(u"groupID");
        return r;
    });
}

// The group commands from here on name the group in the "groupID" parameter rather than as the
// receiver, and pass the server's result code straight back.
int32_t TAPSSession::SetGroupName(const TGUID& lGroupID, const String& lName) {
    return Guarded(this, u"SetGroupName", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setgroupname");
        Add(u"groupID", lGroupID, false);
        Add(u"name", lName);
        return SendCommand();
    });
}

int32_t TAPSSession::SetGroupPassword(const TGUID& lGroupID, const String& lPassword) {
    return Guarded(this, u"SetGroupPassword", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setgrouppassword");
        Add(u"groupID", lGroupID, false);
        Add(u"password", lPassword);
        return SendCommand();
    });
}

int32_t TAPSSession::DeleteGroup(const TGUID& lGroupID) {
    return Guarded(this, u"DeleteGroup", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"deletegroup");
        Add(u"groupID", lGroupID, false);
        return SendCommand();
    });
}

int32_t TAPSSession::SetGroupOwner(const TGUID& lGroupID, const TGUID& lAccountID) {
    return Guarded(this, u"SetGroupOwner", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setgroupowner");
        Add(u"groupID", lGroupID, false);
        Add(u"oid", lAccountID, false);
        return SendCommand();
    });
}

// Here the account is chosen by the caller through "oid", whereas Subscribe identifies the
// subscriber only by the session ID in the sender.
int32_t TAPSSession::SetGroupSubscriber(const TGUID& lGroupID, const TGUID& lAccountID, bool lInvisible) {
    return Guarded(this, u"SetGroupSubscriber", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setgroupsubscriber");
        Add(u"groupID", lGroupID, false);
        Add(u"oid", lAccountID, false);
        Add(u"invisible", lInvisible ? 1 : 0);
        return SendCommand();
    });
}

int32_t TAPSSession::ExpelGroupSubscriber(const TGUID& lGroupID, const TGUID& lAccountID) {
    return Guarded(this, u"ExpelGroupSubscriber", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"expelgroupsubscriber");
        Add(u"groupID", lGroupID, false);
        Add(u"oid", lAccountID, false);
        return SendCommand();
    });
}

// The account to block is passed as the "oid" parameter, not as the receiver as in Subscribe and
// Unsubscribe.
int32_t TAPSSession::BlockUser(const String& lAccountID) {
    return Guarded(this, u"BlockUser", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"blockuser");
        Add(u"oid", lAccountID);
        return SendCommand();
    });
}

// Registers a new account, so it cannot use StartCommand, which would put the session ID in as
// sender. Required fields are sent even when empty, optional ones only when filled. FSender keeps
// the null sender afterwards, until the next command sets it.
int32_t TAPSSession::AddAccount(const TAccountData& a, String& lResult) {
    const int32_t result = Guarded(this, u"AddAccount", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        FSender = cNullSender; // no session yet; the receiver stays as it is
        Init(u"addaccount");
        const auto opt = [&](const char16_t* lName, const String& v) {
            if (!v.empty()) Add(lName, v);
        };
        Add(u"Email", a.GetEMail());
        // Without a DN the e-mail address serves as the DN too, so both parameters then carry the
        // same text.
        Add(u"DN", a.GetDN().empty() ? a.GetEMail() : a.GetDN());
        Add(u"password", a.GetPassword());
        Add(u"CN", a.GetCN());
        Add(u"UICulture", UICulture());
        opt(u"PersonalMessage", a.GetPersonalMessage());
        opt(u"Comment", a.GetComment());
        opt(u"Forward", a.GetForward());
        opt(u"FirstName", a.GetFirstName());
        opt(u"MiddleName", a.GetMiddleName());
        opt(u"LastName", a.GetLastName());
        opt(u"Company", a.GetCompany());
        opt(u"Address1", a.GetAddress1());
        opt(u"Address2", a.GetAddress2());
        opt(u"City", a.GetCity());
        opt(u"State", a.GetState());
        opt(u"Zip", a.GetZip());
        opt(u"Country", a.GetCountry());
        opt(u"Phone", a.GetPhone());
        Add(u"TimeZone", a.GetTimeZone());
        // Sent as it is, without the zero test and the trimming to whole days that SetAccount
        // applies.
        Add(u"DOB", a.GetDOB());
        Add(u"Gender", GenderToTobrelGender(a.GetGender()));
        Add(u"Listed", OneZero(a.GetListed()));
        return SendCommand();
    });
    // The result code is also handed out as decimal text, for success as well as for failure; it
    // is not a message from the server.
    lResult = IntToStr(result);
    return result;
}

// No account ID is added: the request identifies the account only through the session ID set by
// StartCommand.
int32_t TAPSSession::DeleteAccount(const String& lPassword) {
    return Guarded(this, u"DeleteAccount", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"deleteaccount");
        Add(u"password", lPassword);
        return SendCommand();
    });
}

int32_t TAPSSession::SetAccountPassword(const String& lNewPassword) {
    return Guarded(this, u"SetAccountPassword", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setaccountpassword");
        Add(u"newpassword", lNewPassword);
        return SendCommand();
    });
}

// Sender and receiver are both cleared, since the members may still hold values from an earlier
// command. That must happen before Init, as in StartCommand; the account is named by its DN alone.
int32_t TAPSSession::ResetAccountPassword(const String& lDN) {
    return Guarded(this, u"ResetAccountPassword", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        FSender.clear(); // asked before signing in
        FReceiver.clear();
        Init(u"resetaccountpassword");
        Add(u"DN", lDN);
        return SendCommand();
    });
}

// Searches by any combination of fields, with p used as a template: a field left empty is not sent
// and so does not narrow the search. Results are handled as in Query, including the kept map on
// failure and the later of two equal IDs winning.
int32_t TAPSSession::AdvancedQuery(const TAccountData& p, TGuidMap<std::unique_ptr<TAccountData>>& lResult,
                                   int32_t lMaxResults) {
    return Guarded(this, u"AdvancedQuery", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getaccountsadvanced");
        const auto opt = [&](const char16_t* lName, const String& v) {
            if (!v.empty()) Add(lName, v);
        };
        Add(u"maxresults", lMaxResults);
        opt(u"FirstName", p.GetFirstName());
        opt(u"MiddleName", p.GetMiddleName());
        opt(u"LastName", p.GetLastName());
        opt(u"Address1", p.GetAddress1());
        opt(u"Address2", p.GetAddress2());
        opt(u"City", p.GetCity());
        opt(u"State", p.GetState());
        opt(u"Zip", p.GetZip());
        opt(u"Country", p.GetCountry());
        opt(u"Phone", p.GetPhone());
        opt(u"Company", p.GetCompany());
        opt(u"CN", p.GetCN());
        if (p.GetDOB().Value() != 0) Add(u"DOB", p.GetDOB());
        // gNone is skipped because it would otherwise be sent as "n" and become a criterion of its
        // own.
        if (p.GetGender() != gNone) Add(u"Gender", GenderToTobrelGender(p.GetGender()));
        opt(u"TimeZone", p.GetTimeZone());
        opt(u"Comment", p.GetComment());
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        lResult.clear();
        for (const TvxXmlElement* child : *Root()) {
            // False because this answer is read without a department.
            auto a = ReadDirectoryAccount(*this, child, false);
            const TGUID key = a->GetAccountID();
            lResult[key] = std::move(a);
        }
        return r;
    });
}

// Sends contact details as a sales lead. Each parameter is added even when empty.
int32_t TAPSSession::SendLead(const String& lFirstName, const String& lLastName, const String& lCompany,
                              const String& lEMail, const String& lPhone, const String& lCountry,
                              const String& lDescription, const String& lLeadSource, const String& lLeadSourceDetail) {
    return Guarded(this, u"SendLead", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        // The receiver is the fixed word "sendlead", the same as the command, and not an account
        // ID.
        StartCommand(u"sendlead", u"sendlead");
        Add(u"FirstName", lFirstName);
        Add(u"LastName", lLastName);
        Add(u"CompanyName", lCompany);
        Add(u"EMail", lEMail);
        Add(u"Phone", lPhone);
        Add(u"Country", lCountry);
        Add(u"Description", lDescription);
        Add(u"LeadSource", lLeadSource);
        Add(u"LeadSourceDetail", lLeadSourceDetail);
        return SendCommand();
    });
}
