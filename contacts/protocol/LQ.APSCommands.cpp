// The session's commands for the account, the directory, contacts, groups, chats and messages.
#include <cmath>

#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "contacts/protocol/LQ.APSSession.h"
#include "platform/rtl/DateUtils.h"

namespace {

String OneZero(bool v) {
    return v ? u"1" : u"0";
}

String TrueFalse(bool v) {
    return v ? u"True" : u"False";
}

} // namespace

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

TGender TobrelGenderToGender(const String& lLetter) {
    if (lLetter == u"m") return gMale;
    if (lLetter == u"f") return gFemale;
    return gNone;
}

void TAPSSession::StartCommand(const String& lWord, const String& lReceiver) {
    FSender = APSSessionID;
    FReceiver = lReceiver;
    Init(lWord);
}

int32_t TAPSSession::SendCommand(int32_t lMaxSize) {
    return Send(FURL, lMaxSize);
}

int32_t TAPSSession::GetAccount(const String& lAccountID, TAccountData& lAccount, const String& lIfModifiedSince) {
    return Guarded(this, u"GetAccount", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"getaccount", lAccountID);
        if (!lIfModifiedSince.empty()) Add(u"IfModifiedSince", lIfModifiedSince);
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        const auto present = [&](const char16_t* lName) {
            const TvxXmlElement* e = Child(Root(), lName);
            return e && !e->GetContentAsString().empty();
        };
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

int32_t TAPSSession::SetAccount(const TAccountData& a) {
    return Guarded(this, u"SetAccount", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setaccount");
        const auto opt = [&](const char16_t* lName, const String& v) {
            if (!v.empty()) Add(lName, v);
        };
        opt(u"CN", a.GetCN());
        opt(u"TimeZone", a.GetTimeZone());
        if (a.GetDOB().Value() != 0) Add(u"DOB", TDateTime(std::trunc(a.GetDOB().Value())));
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
        if (lPicture.empty()) return cAPSResultNoContent;
        StartCommand(u"setaccount");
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

int32_t TAPSSession::Query(const String& lText, TQueryType lQueryType, int32_t lMaxResults,
                           TGuidMap<std::unique_ptr<TAccountData>>& lResult) {
    return Guarded(this, u"Query", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        const bool groups = lQueryType == qtGroup;
        StartCommand(groups ? u"getgroups" : u"getaccounts");
        Add(u"query", lText);
        Add(u"maxresults", lMaxResults);
        Add(u"options", groups ? 1 : 0);
        const int32_t r = SendCommand();
        if (r != cAPSResultOk) return r;
        lResult.clear();
        for (const TvxXmlElement* child : *Root()) {
            auto a = std::make_unique<TAccountData>();
            a->SetAccountID(AsGuid(child, u"oid"));
            if (groups) {
                a->SetCN(AsString(child, u"dn"));
                a->SetComment(AsString(child, u"description"));
            } else {
                a->SetCN(AsString(child, u"cn"));
                a->SetFirstName(AsString(child, u"firstname"));
                a->SetLastName(AsString(child, u"lastname"));
                a->SetComment(AsString(child, u"description"));
                a->SetCity(AsString(child, u"city"));
                a->SetCompany(AsString(child, u"company"));
                a->SetExactMatch(AsInteger(child, u"match") != 0);
                a->SetDepartment(AsString(child, u"department"));
            }
            const TGUID key = a->GetAccountID();
            lResult[key] = std::move(a);
        }
        return r;
    });
}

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

int32_t TAPSSession::ConfirmSubscription(const String& lRequesterID, bool lAccept, const String& lCN, bool lAddBack) {
    return Guarded(this, u"ConfirmSubscription", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"confirmsubscription", lRequesterID);
        Add(u"accept", OneZero(lAccept));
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
    lChatID = TGUID{};
    return Guarded(this, u"AddChat", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"addchat");
        const int32_t r = SendCommand();
        if (r == cAPSResultOk) lChatID = AsGuid(u"chatid");
        return r;
    });
}

int32_t TAPSSession::SetOidsToChat(const TGUID& lChatID, const TOidList& lMembers, TSetChatActionType lAction) {
    return Guarded(this, u"SetOidsToChat", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setoidstochat");
        Add(u"chatid", lChatID, true);
        Add(u"action", SetChatActionWord(lAction));
        for (int32_t i = 0; i < lMembers.Count(); ++i) {
            const TBaseOid* m = lMembers.GetOid(i);
            TvxXmlWriter* w = StartElement(u"participant");
            w->WriteAttribute(u"oid", APSGuidText(m->FOid));
            w->WriteAttribute(u"cn", m->FCN);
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
    lSizeExceeded = false;
    return Guarded(this, u"SetChatMessage", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setchatmessage");
        Add(u"chatid", lChatID);
        Add(u"messagetype", IntToStr(int32_t(lType)));
        Add(u"text", lText);
        if (lFont) {
            Add(u"fontsize", FloatToStr(static_cast<long double>(lFont->Size)));
            Add(u"fontcolor", IntToStr(lFont->Color));
            Add(u"bold", TrueFalse(lFont->Bold));
            Add(u"italic", TrueFalse(lFont->Italic));
            Add(u"underline", TrueFalse(lFont->Underline));
            Add(u"strikeout", TrueFalse(lFont->Strikeout));
        }
        if (lNudgeList) {
            String list;
            for (const TGUID& g : *lNudgeList) {
                if (!list.empty()) list += u",";
                list += Trim(UpperCase(GUIDToString(g)));
            }
            Add(u"nudgelist", list);
        }
        const int32_t r = SendCommand(lMaxSize);
        lSizeExceeded = r == cAPSResultTooLarge;
        return r;
    });
}

int32_t TAPSSession::SetMessage(const std::vector<TGUID>& lMembers, TMessageType lType, const String& lText) {
    return Guarded(this, u"SetMessage", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"setmessage");
        Add(u"messagetype", IntToStr(int32_t(lType)));
        Add(u"text", lText);
        for (const TGUID& g : lMembers) {
            StartElement(u"participant")->WriteAttribute(u"oid", APSGuidText(g));
            EndElement();
        }
        return SendCommand();
    });
}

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
            if (m->FOidType == otGroup)
                w->WriteAttribute(u"oidtype", String(u"1"));
            else if (m->FOidType == otAccount || m->FOidType == otSelf)
                w->WriteAttribute(u"oidtype", String(u"0"));
            EndElement();
        }
        for (const String& url : lMessage.AttachmentURLs)
            Add(u"attachmentURL", url);
        for (const TGUID& g : lMessage.OfflineOids) {
            StartElement(u"offlineoid")->WriteAttribute(u"oid", APSGuidText(g));
            EndElement();
        }
        Add(u"text", lMessage.Text);
        Add(u"messagetype", String(u"9"));
        AddBinary(u"RTEContent", lMessage.RTEContent);
        if (!lMessage.Subject.empty()) Add(u"subject", lMessage.Subject);
        Add(u"timesent", NowUTCDateTime());
        const int32_t r = SendCommand(lMaxSize);
        lSizeExceeded = r == cAPSResultTooLarge;
        return r;
    });
}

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

int32_t TAPSSession::BlockUser(const String& lAccountID) {
    return Guarded(this, u"BlockUser", cAPSResultNoAnswer, [&] {
        if (FURL.empty()) return cAPSResultNoAnswer;
        StartCommand(u"blockuser");
        Add(u"oid", lAccountID);
        return SendCommand();
    });
}
