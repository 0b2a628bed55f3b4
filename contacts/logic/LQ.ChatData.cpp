// Chat, notice and notification records.
#include "contacts/logic/LQ.ChatData.h"

#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "platform/gettext/Gettext.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Builds the records behind chat messages, pop-up notices and contact notifications. A
// TCommandData copies what it needs from a received message and picks its log type and label by
// message kind; a TNotificationData then takes ownership of it, and the derived notifications draw
// their title, description and extra fields from it. The notify data classes instead copy picture,
// name and text from a member and a message when they are constructed. Missing sources are
// accepted and leave the fields concerned at their initial values. Labels are translated when
// asked for, except the message kind, which is fixed at construction.
String Translated(const char16_t* lText) {
    return DefaultGettextInstance().GetText(lText);
}

// Gives -1 for anything that is no hex digit, which PercentDecoded uses to recognise a malformed
// escape.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// "%xx" escapes undone as UTF-8; a malformed escape stays as it stands.
String PercentDecoded(const String& lText) {
    // Collected as bytes and decoded once at the end, since one character may span several
    // escapes: "%C3%A9" is two bytes but the single letter é.
    std::string bytes;
    for (size_t i = 0; i < lText.size(); ++i) {
        // Both digits must lie within the text: "%41" at the very end passes, as 0 + 2 < 3, and
        // gives 4 * 16 + 1 = 65, the letter A. A trailing "%4" fails the test and is copied as it
        // is.
        if (lText[i] == u'%' && i + 2 < lText.size() && HexValue(lText[i + 1]) >= 0 && HexValue(lText[i + 2]) >= 0) {
            bytes.push_back(char(HexValue(lText[i + 1]) * 16 + HexValue(lText[i + 2])));
            // Skips the two digits; the loop itself steps over the percent sign.
            i += 2;
        } else
            bytes += UTF8Encode(String(1, lText[i]));
    }
    return UTF8Decode(bytes);
}

} // namespace

TChatInfo::TChatInfo() : FFontSettings(std::make_unique<TFontSettings>()) {}
TChatInfo::~TChatInfo() = default;

// Sets a field for each parameter it recognises and ignores other names. A parameter that is
// absent leaves its field as it was.
void TChatInfo::DeserializeChildren(const TvxXmlElement* lCmdNode) {
    ForEachParam(lCmdNode, [&](const String& lName, const TvxXmlElement* p) {
        if (lName == u"text")
            FText = p->GetContentAsString();
        else if (lName == u"sendercn")
            FSenderCN = p->GetContentAsString();
        else if (lName == u"messagetype")
            FChatMessageType = TChatMessageType(p->GetContentAsInteger());
        else if (lName == u"chatid")
            FChatID = p->GetContentAsGuid();
        else if (lName == u"nudgelist") {
            // Emptied first, so a repeated parameter or a second call replaces the names and does
            // not add to them.
            FNudgeList.clear();
            const String list = p->GetContentAsString();
            size_t start = 0;
            // The <= allows start to equal the length after a trailing comma. "a,,b," yields a, an
            // empty item, b and a last empty item; the empty ones are dropped, leaving a and b.
            while (start <= list.size()) {
                const size_t comma = list.find(u',', start);
                const String item = list.substr(start, comma == String::npos ? String::npos : comma - start);
                if (!item.empty()) FNudgeList.push_back(item);
                if (comma == String::npos) break;
                start = comma + 1;
            }
        } else if (lName == u"fontsize")
            FFontSettings->SetSize(float(p->GetContentAsInteger()));
        else if (lName == u"fontcolor")
            FFontSettings->SetRGBColor(p->GetContentAsInteger());
        else if (lName == u"bold")
            FFontSettings->SetIsBold(p->GetContentAsBoolean());
        else if (lName == u"italic")
            FFontSettings->SetIsItalic(p->GetContentAsBoolean());
        else if (lName == u"underline")
            FFontSettings->SetIsUnderline(p->GetContentAsBoolean());
        else if (lName == u"strikeout")
            FFontSettings->SetIsStrikeout(p->GetContentAsBoolean());
    });
}

// Keeps the name in step with the object; null clears both.
void TChatData::SetOidObj(TBaseOid* v) {
    FOidObj = v;
    SetCN(v ? v->FCN : String());
}

void TChatData::Assign(const TChatData* Source) {
    if (!Source) return;
    FOid = Source->FOid;
    // Goes through the setter, so CN is taken from the shared object's present name and not from
    // Source's own copy. Both records then point to the same object.
    SetOidObj(Source->FOidObj);
    FStyleIndex = Source->FStyleIndex;
}

TChatNotifyData::TChatNotifyData(const TChatInfo* lInstantMessageData, int32_t lDisplayDuration,
                                 const TMemberOID* lMemberOid)
    : TCustomNotifyData(lDisplayDuration) {
    // Set outside the guarded body, so the type stands even if copying the details fails.
    FMessageType = LQMessage::mtChat;
    Guarded(this, u"Create", [&] {
        if (lMemberOid) {
            fPicture = lMemberOid->GetPicture();
            fCN = lMemberOid->FCN;
        }
        // Member and message are independent: either may be null, and the other's fields are still
        // filled.
        if (lInstantMessageData) {
            fChatID = lInstantMessageData->FChatID;
            fText = lInstantMessageData->FText;
        }
    });
}

TPopupNotifyData::TPopupNotifyData(TPopupInfo* lPopupData, TObject* lForm, int32_t lDisplayDuration,
                                   const TMemberOID* lMemberOid)
    : TCustomNotifyData(lDisplayDuration), fForm(lForm) {
    FMessageType = mtPopup;
    Guarded(this, u"Create", [&] {
        if (lMemberOid) {
            fPicture = lMemberOid->GetPicture();
            fCN = lMemberOid->FCN;
        }
        if (!lPopupData) return;
        // Remembers whether the data was already in memory, so that it is left as it was found:
        // data loaded here is released again, data loaded by someone else stays. The text has to
        // be copied between the two steps.
        const bool loaded = lPopupData->FDataLoaded;
        if (!loaded) lPopupData->LoadData();
        fText = lPopupData->FText;
        if (!loaded) lPopupData->ReleaseData();
    });
}

// Accepts seconds or milliseconds and tells them apart by size: below 250 is taken as seconds, so
// 5 becomes 5000 and 249 becomes 249000, while 250 and above pass unchanged. A duration under a
// quarter of a second can therefore not be asked for in milliseconds.
int32_t TStatusData::DurationInMilliseconds(int32_t lDisplayDuration) {
    return lDisplayDuration < 250 ? lDisplayDuration * 1000 : lDisplayDuration;
}

TStatusData::TStatusData(const TMemberOID* lMemberOid, int32_t lDisplayDuration, const String& lUIState)
    : TCustomNotifyData(DurationInMilliseconds(lDisplayDuration)), fUIState(lUIState) {
    FMessageType = mtStatus;
    if (lMemberOid) {
        fState = lMemberOid->FState;
        fPicture = lMemberOid->GetPicture();
        fCN = lMemberOid->FCN;
    }
}

TCommandData::TCommandData(const TBaseData* lMessageData) {
    Guarded(this, u"Create", [&] {
        if (!lMessageData) return;
        FSenderCN = lMessageData->FSenderCN;
        FSenderOid = lMessageData->FSender;
        FTimeStamp = lMessageData->FTimeStamp;
        FText = lMessageData->FText;
        struct TKind {
            TLogEntryType Type;
            const char16_t* Text;
        };
        // Indexed by the numeric message type, so the order of the rows is part of the data: type
        // 1 is the VoIP invite, type 8 the contact request. A new type needs its row at the
        // matching position. The texts are kept in English and looked up in the translations
        // below.
        static const TKind cKinds[] = {
            {leNone, u""},
            {leVoIPInvite, u"VoIP invite"},
            {leVideoInvite, u"Video invite"},
            {leConferenceInvite, u"Web meeting invite"},
            {leShareInvite, u"Share invite"},
            {leDownload, u"File download"},
            {leNone, u""},
            {leNone, u""},
            {leSubscriptionRequest, u"Add contact request"},
            {leNone, u""},
            {leMeetingRoomInvite, u"Web meeting invite"},
            {leFileTransferConfirmation, u""},
        };
        const size_t kind = size_t(lMessageData->FMessageType);
        // The twelve rows cover types 0 to 11. A larger value, or a negative one that becomes huge
        // as size_t, leaves log type and label at their initial values.
        if (kind < std::size(cKinds)) {
            FLogEntryType = cKinds[kind].Type;
            FMessageTypeStr = *cKinds[kind].Text ? Translated(cKinds[kind].Text) : String();
        }
    });
}

// The label is copied as already translated, not looked up again. A null source changes nothing.
void TCommandData::Assign(const TCommandData* s) {
    if (!s) return;
    FLogEntryType = s->FLogEntryType;
    FSenderCN = s->FSenderCN;
    FSenderOid = s->FSenderOid;
    FText = s->FText;
    FTimeStamp = s->FTimeStamp;
    FMessageTypeStr = s->FMessageTypeStr;
}

// Each notification gets a fresh GUID text as its own ID, so two made from equal data can still be
// told apart.
TNotificationData::TNotificationData(std::unique_ptr<TCommandData> lData)
    : FID(GUIDToString(TGUID::NewGuid())), FOriginalData(std::move(lData)) {
    // Read from the member, because lData has been moved from and is null by now. The derived
    // constructors do the same.
    if (FOriginalData) FSenderID = FOriginalData->FSenderOid;
}
TNotificationData::~TNotificationData() = default;

// Formatted on each call from the message's time stamp; empty without data.
String TNotificationData::GetTimeStr() const {
    return Guarded(this, u"GetTimeStr", String(),
                   [&] { return FOriginalData ? DateTimeToStr(FOriginalData->FTimeStamp) : String(); });
}

TNotificationSubscriptionData::TNotificationSubscriptionData(std::unique_ptr<TCommandData> lData)
    : TNotificationData(std::move(lData)) {
    if (FOriginalData) FIntroductionMessage = FOriginalData->FText;
}
String TNotificationSubscriptionData::GetTitle() const {
    return FOriginalData ? FOriginalData->FSenderCN : String();
}
String TNotificationSubscriptionData::GetDescription() const {
    return FOriginalData ? FOriginalData->FMessageTypeStr : String();
}
String TNotificationSubscriptionData::GetTranslatedButtonAcceptTitle() const {
    return Translated(u"Accept");
}
String TNotificationSubscriptionData::GetTranslatedButtonDeclineTitle() const {
    return Translated(u"Decline");
}
String TNotificationSubscriptionData::GetTranslatedButtonMoreTitle() const {
    return Translated(u"More Info");
}

// The address comes from the caller here, whereas a file transfer takes its own from the message
// text.
TNotificationMeetingData::TNotificationMeetingData(std::unique_ptr<TCommandData> lData, const String& lMeetingURL)
    : TNotificationData(std::move(lData)) {
    FURL = lMeetingURL;
}
String TNotificationMeetingData::GetTitle() const {
    return FOriginalData ? FOriginalData->FSenderCN : String();
}
String TNotificationMeetingData::GetDescription() const {
    return FOriginalData ? FOriginalData->FMessageTypeStr : String();
}
String TNotificationMeetingData::GetTranslatedButtonAcceptTitle() const {
    return Translated(u"Join");
}
String TNotificationMeetingData::GetTranslatedButtonDeclineTitle() const {
    return Translated(u"Decline");
}

TNotificationFileTransferData::TNotificationFileTransferData(std::unique_ptr<TCommandData> lData)
    : TNotificationData(std::move(lData)) {
    // For a file transfer the message text is the file's address; GetDescription derives the name
    // shown from that same text.
    if (FOriginalData) FURL = FOriginalData->FText;
}
String TNotificationFileTransferData::GetTitle() const {
    return FOriginalData ? FOriginalData->FSenderCN : String();
}
String TNotificationFileTransferData::GetDescription() const {
    return Guarded(this, u"GetDescription", String(), [&] {
        const String text = FOriginalData ? FOriginalData->FText : String();
        // The last slash is sought before decoding, so an escaped slash remains part of the name:
        // "files/My%20Plan.pdf" gives "My Plan.pdf" and "a/b%2Fc" gives "b/c". Text without a
        // slash is decoded whole.
        const size_t slash = text.rfind(u'/');
        return PercentDecoded(slash == String::npos ? text : text.substr(slash + 1));
    });
}
String TNotificationFileTransferData::GetTranslatedButtonAcceptTitle() const {
    return Translated(u"Download");
}
String TNotificationFileTransferData::GetTranslatedButtonDeclineTitle() const {
    return Translated(u"Delete");
}

void THistorys::LogPopupSendMessage(TPopupInfo* lPopupInfo) {
    Guarded(this, u"LogPopupSendMessage", [&] { FOnLogPopupSendMessage(this, lPopupInfo); });
}

int32_t THistorys::LogPopupReceivedMessage(TPopupInfo* lPopupInfo) {
    // Stays -1 when the handler sets no index or fails before doing so, so callers can tell that
    // no entry was reported.
    int32_t index = -1;
    Guarded(this, u"LogPopupReceivedMessage", [&] { FOnLogPopupReceivedMessage(this, lPopupInfo, index); });
    return index;
}
