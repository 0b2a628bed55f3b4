// Account, meeting-user and connection records; the query-value reader.
#include "contacts/protocol/LQ.Types.h"

#include "common/vxLog.h"
#include "net/vxSocketUri.h"

// Clear gives the fields their starting values, so a new record and a cleared one agree.
TAccountData::TAccountData() {
    Clear();
}

TAccountData::~TAccountData() = default;

// Returns a reference, so having no picture needs an object that outlives the call; the static
// empty array serves that. A reference to a real picture should not be kept across a change of the
// picture.
const TBytes& TAccountData::GetDisplayPicture() const {
    static const TBytes cNone;
    return FDisplayPicture ? *FDisplayPicture : cNone;
}

// An empty array is stored as a null pointer, which leaves one form for "no picture". Otherwise
// the bytes are copied once into a constant array that several records can share, since setting a
// new picture replaces the pointer and never alters the array.
void TAccountData::SetDisplayPicture(const TBytes& Value) {
    if (Value.empty())
        FDisplayPicture.reset();
    else
        FDisplayPicture = std::make_shared<const TBytes>(Value);
}

void TAccountData::Clear() {
    Guarded(this, u"Clear", [&] {
        FAccountID = FParentAccountID = TGUID();
        FEMail = FDN = FCN = FPersonalMessage = FTimeZone = FComment = FPassword = FForward = String();
        FFirstName = FMiddleName = FLastName = FAddress1 = FAddress2 = FCity = FState = FZip = FCountry = String();
        FPhone = FCompany = FWebContent = FMeetingRoom = FStatus = FLastUpdated = FHomePage = FDepartment = String();
        FDisplayPicture.reset();
        FDOB = FDeleted = TDateTime();
        FGender = gNone;
        FListed = FExactMatch = FDetailsReceived = false;
        FCallProvider = cpNone;
        FTollFree = FToll = FInternational = FDialOut = false;
        FSalesOfficeID = 0;
    });
}

// A null source leaves the record as it was. The picture is shared with the source, not copied;
// that holds because the array is constant, and a later SetDisplayPicture on either record does
// not affect the other.
void TAccountData::Assign(const TAccountData* Source) {
    Guarded(this, u"Assign", [&] {
        if (!Source) return;
        FAccountID = Source->FAccountID;
        FParentAccountID = Source->FParentAccountID;
        FEMail = Source->FEMail;
        FDN = Source->FDN;
        FCN = Source->FCN;
        FPersonalMessage = Source->FPersonalMessage;
        FDisplayPicture = Source->FDisplayPicture;
        FTimeZone = Source->FTimeZone;
        FDOB = TDateTime();
        FGender = Source->FGender;
        FComment = Source->FComment;
        FPassword = Source->FPassword;
        FForward = Source->FForward;
        FListed = Source->FListed;
        FFirstName = Source->FFirstName;
        FMiddleName = Source->FMiddleName;
        FLastName = Source->FLastName;
        FAddress1 = Source->FAddress1;
        FAddress2 = Source->FAddress2;
        FCity = Source->FCity;
        FState = Source->FState;
        FZip = Source->FZip;
        FCountry = Source->FCountry;
        FPhone = Source->FPhone;
        FCompany = Source->FCompany;
        FWebContent = Source->FWebContent;
        FExactMatch = Source->FExactMatch;
        FDetailsReceived = Source->FDetailsReceived;
        FMeetingRoom = Source->FMeetingRoom;
        FCallProvider = Source->FCallProvider;
        FTollFree = Source->FTollFree;
        FToll = Source->FToll;
        FInternational = Source->FInternational;
        FDialOut = Source->FDialOut;
        FHomePage = Source->FHomePage;
        FSalesOfficeID = Source->FSalesOfficeID;
        FDepartment = Source->FDepartment;
    });
}

// A null Other counts as different. Pictures are compared by pointer, not by bytes: after Assign
// both records hold the same array and agree, while two records given equal bytes through separate
// SetDisplayPicture calls differ.
bool TAccountData::IsDifferent(const TAccountData* Other) const {
    return Guarded(this, u"IsDifferent", false, [&] {
        if (!Other) return true;
        const TAccountData& o = *Other;
        return !(FAccountID == o.FAccountID && FParentAccountID == o.FParentAccountID && FEMail == o.FEMail &&
                 FDN == o.FDN && FCN == o.FCN && FPersonalMessage == o.FPersonalMessage && FTimeZone == o.FTimeZone &&
                 FDisplayPicture == o.FDisplayPicture && FDOB == o.FDOB && FGender == o.FGender &&
                 FComment == o.FComment && FPassword == o.FPassword && FForward == o.FForward && FListed == o.FListed &&
                 FFirstName == o.FFirstName && FMiddleName == o.FMiddleName && FLastName == o.FLastName &&
                 FAddress1 == o.FAddress1 && FAddress2 == o.FAddress2 && FCity == o.FCity && FState == o.FState &&
                 FZip == o.FZip && FCountry == o.FCountry && FPhone == o.FPhone && FCompany == o.FCompany &&
                 FDepartment == o.FDepartment && FExactMatch == o.FExactMatch &&
                 FDetailsReceived == o.FDetailsReceived && FMeetingRoom == o.FMeetingRoom &&
                 FCallProvider == o.FCallProvider && FTollFree == o.FTollFree && FToll == o.FToll &&
                 FInternational == o.FInternational && FDialOut == o.FDialOut);
    });
}

// ---------------------------------------------------------------- meeting user

TConferenceUserData::TConferenceUserData(const String& lTimeZone) : FTimeZone(lTimeZone) {
    // Each of the four times asks this object for its zone through GiveTimeZone. The handlers are
    // bound to this address, so the times must not be handed to another object or outlive this
    // one.
    Guarded(this, u"Create", [&] {
        for (auto* p : {&FNotified, &FFirstJoin, &FLastLeave, &FRegistered}) {
            *p = std::make_unique<TvxDateTime>();
            (*p)->SetOnGetTimeZone(MakeMethod(this, &TConferenceUserData::GiveTimeZone));
        }
    });
}

TConferenceUserData::~TConferenceUserData() = default;

// Reads the field at the time of the question, so the answer is the zone held at that moment.
void TConferenceUserData::GiveTimeZone(TObject*, String& lTimeZone) {
    lTimeZone = FTimeZone;
}

// Copies the UTC instants into the existing time objects instead of replacing them, which keeps
// their handlers bound to this record. The time zone is not taken over: the same instant is then
// shown in this record's own zone.
void TConferenceUserData::Assign(const TConferenceUserData* Source) {
    Guarded(this, u"Assign", [&] {
        if (!Source) return;
        FConferenceID = Source->FConferenceID;
        FAccountID = Source->FAccountID;
        FUserID = Source->FUserID;
        FEMail = Source->FEMail;
        FNotified->SetUTCDateTime(Source->FNotified->GetUTCDateTime());
        FAttend = Source->FAttend;
        FFirstJoin->SetUTCDateTime(Source->FFirstJoin->GetUTCDateTime());
        FLastLeave->SetUTCDateTime(Source->FLastLeave->GetUTCDateTime());
        FRegData = Source->FRegData;
        FCN = Source->FCN;
        FInvited = Source->FInvited;
        FRegistered->SetUTCDateTime(Source->FRegistered->GetUTCDateTime());
        FState = Source->FState;
    });
}

bool TConferenceUserData::IsDifferent(const TConferenceUserData* Other) const {
    return Guarded(this, u"IsDifferent", false, [&] {
        if (!Other) return true;
        const TConferenceUserData& o = *Other;
        // Compares instants in UTC, so two records that differ only in their time zone count as
        // equal.
        auto same = [](const TvxDateTime& a, const TvxDateTime& b) { return a.GetUTCDateTime() == b.GetUTCDateTime(); };
        return !(FConferenceID == o.FConferenceID && FAccountID == o.FAccountID && FUserID == o.FUserID &&
                 FEMail == o.FEMail && same(*FNotified, *o.FNotified) && FAttend == o.FAttend &&
                 same(*FFirstJoin, *o.FFirstJoin) && same(*FLastLeave, *o.FLastLeave) && FRegData == o.FRegData &&
                 FCN == o.FCN && FInvited == o.FInvited && same(*FRegistered, *o.FRegistered) && FState == o.FState);
    });
}

// Assigns a fresh record, so a field added later with its own initial value is reset without a
// change here.
void TConnectionInfo::Initialize() {
    *this = TConnectionInfo();
}

// ---------------------------------------------------------------- query values

String vxHTTPQueryValue(const String& lQuery, const String& lName) {
    // Stays empty when the name is absent, so a caller cannot tell that from a name with an empty
    // value.
    String result;
    GuardedRoutine(u"vxHTTPQueryValue", [&] {
        // A leading question mark is optional; "?a=1" and "a=1" read the same.
        const size_t from = !lQuery.empty() && lQuery[0] == u'?' ? 1 : 0;
        size_t start = from;
        // The last item ends at size(), which sets start to size() + 1 and ends the loop.
        while (start <= lQuery.size()) {
            size_t end = lQuery.find(u'&', start);
            if (end == String::npos) end = lQuery.size();
            String item = lQuery.substr(start, end - start);
            start = end + 1;
            // Plus signs must become spaces before the unescaping; the other way round an escaped
            // plus, "%2B", would turn into a space as well.
            for (char16_t& c : item)
                if (c == u'+') c = u' ';
            item = TUri::UnescapeDataString(item);
            // The bare name without "=" ends the search with an empty result, even if the name
            // follows later with a value.
            if (item == lName) return;
            const size_t eq = item.find(u'=');
            if (eq == String::npos) continue;
            // The name must match in full and in case, and the first match wins: "a=1&a=2" gives
            // "1" for "a". Only the first "=" separates, so "a=b=c" gives "b=c".
            if (item.compare(0, eq, lName) == 0) {
                result = item.substr(eq + 1);
                return;
            }
        }
    });
    return result;
}

// One record for the whole program, built on the first call. Callers get the record itself, so a
// change made through the reference is seen by all of them; nothing here locks it.
TAccountData& GetLQAccountData() {
    static TAccountData data;
    return data;
}
