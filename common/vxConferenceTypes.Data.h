// The meeting record as the conference server describes it, with its message and mode templates and the
// room-system address book and dial-in states. Included through common/vxConferenceTypes.h.
#pragma once

#include <span>

#include "common/vxClasses.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Threads.h"

class TvxXmlElement;
template <class R> struct TvxRecordField;

// A readable and writable property: field FName, GetName() and SetName(v).
// clang-format off
#define VX_RECORD_PROPERTY(Type, Name)                        \
  public:                                                     \
    Type Get##Name() const { return F##Name; }                \
    void Set##Name(const Type& Value) { F##Name = Value; }    \
                                                              \
  protected:                                                  \
    Type F##Name
// clang-format on

// ---------------------------------------------------------------- templates

// An invitation, reminder or other message of the meeting.
class TMessageTemplate : public TObject {
    VX_RECORD_PROPERTY(TGUID, MessageTemplateID);
    VX_RECORD_PROPERTY(TGUID, PreviewMessageTemplateID);
    VX_RECORD_PROPERTY(String, Name);
    VX_RECORD_PROPERTY(TConferenceMessageType, ConferenceMessageType) = cmtAll;
    VX_RECORD_PROPERTY(String, Message);
    VX_RECORD_PROPERTY(String, Subject);
    VX_RECORD_PROPERTY(TContentType, ContentType) = ctText;
    VX_RECORD_PROPERTY(bool, IsDefault) = false;

  public:
    void Assign(const TMessageTemplate* Source);
    TBytes ToData() const;
    void FromData(const TBytes& Data);
    static std::span<const TvxRecordField<TMessageTemplate>> Fields();
};

// A template's HTML is a page or two that the service's editor wrote, laid out by its view on the main
// thread: of a longer one, as only a damaged or hostile server sends, the view shows the first part.
inline constexpr size_t cMaxTemplateHtmlLength = 256 * 1024;
inline String ShownTemplateHtml(const TMessageTemplate& lTemplate) {
    return lTemplate.GetMessage().substr(0, cMaxTemplateHtmlLength);
}

// A preset of meeting modes.
class TModeTemplate : public TObject {
    VX_RECORD_PROPERTY(TGUID, ModeTemplateID);
    VX_RECORD_PROPERTY(String, DN);
    VX_RECORD_PROPERTY(String, Name);
    VX_RECORD_PROPERTY(TModeLevel, Level) = mlUnknown;
    VX_RECORD_PROPERTY(TAudioType, AudioType) = atHosts;
    VX_RECORD_PROPERTY(bool, AudioSelfControl) = true;
    VX_RECORD_PROPERTY(TVideoType, VideoType) = vtHosts;
    VX_RECORD_PROPERTY(bool, VideoSelfControl) = true;
    VX_RECORD_PROPERTY(int32_t, MaxVideoWidth) = 0;
    VX_RECORD_PROPERTY(int32_t, MaxVideoHeight) = 0;
    VX_RECORD_PROPERTY(TScreenLayout, Layout) = loStyle1;
    VX_RECORD_PROPERTY(TPrivileges, Privileges) = cDefaultPrivileges;
    VX_RECORD_PROPERTY(TDefaultRole, DefaultRole) = TDefaultRole::Password;

  public:
    TBytes ToData() const;
    void FromData(const TBytes& Data);
    static std::span<const TvxRecordField<TModeTemplate>> Fields();
};

// ---------------------------------------------------------------- room systems

// An entry of the room-system address book or call history.
class TRoomSystemContact : public TObject {
    VX_RECORD_PROPERTY(String, ContactId);
    VX_RECORD_PROPERTY(String, AccountId);
    VX_RECORD_PROPERTY(String, ProfileId);
    VX_RECORD_PROPERTY(String, Name);
    VX_RECORD_PROPERTY(String, Address);
    VX_RECORD_PROPERTY(TRoomSystemProtocolType, Protocol) = ptUnknown;
    VX_RECORD_PROPERTY(TDateTime, LastUsed);
    VX_RECORD_PROPERTY(TDateTime, Created);

  public:
    TRoomSystemContact() { Clear(); }
    void Clear();
    TBytes ToData() const;
    void FromData(const TBytes& Data);
    static std::span<const TvxRecordField<TRoomSystemContact>> Fields();
    void FromXml(const TvxXmlElement* Element);
    // <history><address/><protocol/></history>, indented, without declaration.
    TBytes ToXml() const;
};

class TRoomSystemContacts : public TObject {
  public:
    TRoomSystemContacts();
    // True: the container took the contact. False: an id already present; the caller keeps it.
    bool Add(TRoomSystemContact* Contact);
    void Clear();
    TRoomSystemContact* GetContact(const String& ContactId) const;
    // The first contact whose normalised address matches, ignoring case, under the same protocol.
    TRoomSystemContact* GetContact(const String& RemoteAddress, TRoomSystemProtocolType Protocol) const;
    // Without one leading "h323:ta:", "h323:", "sips:" or "sip:" and the control characters and blanks after it.
    static String NormalizeRoomSystemAddress(const String& Address);
    // Append the named contacts, or those used before; the container keeps owning them.
    bool GetAddressBooks(std::vector<TRoomSystemContact*>* List) const;
    bool GetHistories(std::vector<TRoomSystemContact*>* List) const;
    int32_t Count() const { return FContacts.GetCount(); }

  private:
    TvxObjectDictionary<String, TRoomSystemContact*> FContacts;
};

// A room system that dialled into the meeting.
struct TRoomSystemDialInInfo {
    std::vector<String> FAddress;
    String FUserDN;
    bool FConnected = false;

    void FromData(const TBytes& Data);
    TBytes ToData() const;
    // The addresses joined with CR LF.
    String GetAddressText() const;
    void Clear();
    static std::span<const TvxRecordField<TRoomSystemDialInInfo>> Fields();
};
using TRSDialInInfosArray = std::vector<TRoomSystemDialInInfo>;

// Every operation holds the lock for its own duration only; GetInfos hands out copies.
class TRoomSystemDialInInfos : public TObject {
  public:
    bool Add(const TRoomSystemDialInInfo& Info);
    bool Delete(const String& UserDN);
    bool Update(const String& UserDN, bool Connected);
    void Clear();
    TRSDialInInfosArray GetInfos() const;

  private:
    TvxDictionary<String, TRoomSystemDialInInfo> FInfos;
    mutable TCriticalSection FLock;
};

// ---------------------------------------------------------------- the meeting record

class TCommonConferenceData : public TObject {
  public:
    // Clear runs here as this class's own; a descendant runs its Clear again in its constructor.
    TCommonConferenceData();
    ~TCommonConferenceData() override;
    TCommonConferenceData(const TCommonConferenceData&) = delete;
    TCommonConferenceData& operator=(const TCommonConferenceData&) = delete;

    // Every field except the template lists, the default and selected modes and the room-system containers.
    virtual void Assign(const TCommonConferenceData* Source);
    virtual bool IsDifferent(const TCommonConferenceData* Other) const;
    virtual void Clear();
    void ClearTemplates();
    void ClearModeTenplates();
    static std::span<const TvxRecordField<TCommonConferenceData>> Fields();

    VX_RECORD_PROPERTY(TGUID, ConferenceID);
    VX_RECORD_PROPERTY(TGUID, OwnerAccountID);
    VX_RECORD_PROPERTY(TGUID, OrganizationID);
    VX_RECORD_PROPERTY(String, DN);
    VX_RECORD_PROPERTY(String, CN);

  public:
    // Each date-time takes the meeting's zone.
    TvxDateTime* GetCreated() const { return FCreated.get(); }
    TvxDateTime* GetStart() const { return FStart.get(); }
    TvxDateTime* GetStarted() const { return FStarted.get(); }
    TvxDateTime* GetDeleted() const { return FDeleted.get(); }
    TvxDateTime* GetLastUpdated() const { return FLastUpdated.get(); }

    VX_RECORD_PROPERTY(String, TimeZone);
    VX_RECORD_PROPERTY(int32_t, Duration) = 0;
    VX_RECORD_PROPERTY(bool, Enabled) = true;
    VX_RECORD_PROPERTY(TRecurringType, Recurring) = rtNever;
    VX_RECORD_PROPERTY(String, HostPassword);
    VX_RECORD_PROPERTY(String, PresenterPassword);
    VX_RECORD_PROPERTY(String, ParticipantPassword);
    VX_RECORD_PROPERTY(TDefaultRole, DefaultRole) = TDefaultRole::Password;
    VX_RECORD_PROPERTY(bool, Listed) = false;
    VX_RECORD_PROPERTY(TAudioConferenceType, AudioConferenceType) = actNone;
    VX_RECORD_PROPERTY(TAudioDialType, AudioDialType) = dtNone;
    VX_RECORD_PROPERTY(int32_t, MaxVideos) = 0;
    VX_RECORD_PROPERTY(int32_t, MaxAudios) = 0;
    VX_RECORD_PROPERTY(int32_t, MaxLiveFrames) = 0;
    VX_RECORD_PROPERTY(int32_t, MaxLiveQuality) = 0;
    VX_RECORD_PROPERTY(int32_t, MaxHosts) = 0;
    VX_RECORD_PROPERTY(int32_t, MaxPresenters) = 0;
    VX_RECORD_PROPERTY(TPrivileges, Privileges);
    VX_RECORD_PROPERTY(int32_t, InviteReminder) = 0;
    VX_RECORD_PROPERTY(TRegistration, RequireRegistration) = rgNone;
    VX_RECORD_PROPERTY(bool, IsUserMeeting) = true;
    VX_RECORD_PROPERTY(bool, IsUserTemplate) = false;
    VX_RECORD_PROPERTY(bool, IsUserDefaultTemplate) = false;
    VX_RECORD_PROPERTY(bool, IsProfileTemplate) = false;
    VX_RECORD_PROPERTY(bool, IsProfileDefaultTemplate) = false;
    VX_RECORD_PROPERTY(String, Culture);
    VX_RECORD_PROPERTY(String, VCSAddress);
    VX_RECORD_PROPERTY(int32_t, RegionID) = 0;
    VX_RECORD_PROPERTY(String, HostName);
    VX_RECORD_PROPERTY(TScheme, Scheme) = TScheme::SchemeHttp;
    VX_RECORD_PROPERTY(TCallProvider, CallProvider) = cpNone;
    VX_RECORD_PROPERTY(String, CallProviderConferenceID);
    VX_RECORD_PROPERTY(String, CountryCode);
    VX_RECORD_PROPERTY(String, DefaultCountryCode);
    VX_RECORD_PROPERTY(int32_t, Seats) = 0;
    VX_RECORD_PROPERTY(TGUID, EmailInviteID);
    VX_RECORD_PROPERTY(TGUID, EmailReminderID);
    VX_RECORD_PROPERTY(TGUID, EmailRsvpID);
    VX_RECORD_PROPERTY(TGUID, EmailConfirmationID);
    VX_RECORD_PROPERTY(TGUID, MessageJoinID);
    VX_RECORD_PROPERTY(TGUID, MessageDenyID);
    VX_RECORD_PROPERTY(String, ReplyTo);
    VX_RECORD_PROPERTY(TBytes, Watermark);
    VX_RECORD_PROPERTY(int32_t, MinVersion) = 0;

  public:
    TvxObjectList<TMessageTemplate>& GetMessageTemplates() { return *FMessageTemplates; }
    const TvxObjectList<TMessageTemplate>& GetMessageTemplates() const { return *FMessageTemplates; }

    VX_RECORD_PROPERTY(TGUID, DefaultMode);
    VX_RECORD_PROPERTY(TGUID, SelectedMode);

  public:
    TvxObjectList<TModeTemplate>& GetModeTemplates() { return *FModeTemplates; }
    const TvxObjectList<TModeTemplate>& GetModeTemplates() const { return *FModeTemplates; }

    VX_RECORD_PROPERTY(bool, EmailToSelf) = false;
    VX_RECORD_PROPERTY(bool, SendICal) = false;
    VX_RECORD_PROPERTY(String, RegistrationFields);
    VX_RECORD_PROPERTY(bool, Lecture) = false;

  public:
    TRoomSystemContacts& GetRoomSystemContacts() const { return *FRoomSystemContacts; }
    TRoomSystemDialInInfos& GetRoomSystemDialInInfos() const { return *FRoomSystemDialInInfos; }

    VX_RECORD_PROPERTY(TVerticalMarket, VerticalMarket) = vmNone;
    VX_RECORD_PROPERTY(bool, WLAdvancedEnabled) = false;
    VX_RECORD_PROPERTY(bool, WLEnabled) = false;
    VX_RECORD_PROPERTY(TBytes, ProductLogoData);
    VX_RECORD_PROPERTY(TBytes, CompanyLogoData);
    VX_RECORD_PROPERTY(String, ProductName);
    VX_RECORD_PROPERTY(String, OnlineManualURL);
    VX_RECORD_PROPERTY(String, HomeURL);
    VX_RECORD_PROPERTY(String, TOSURL);
    VX_RECORD_PROPERTY(String, PrivacyPolicyURL);
    VX_RECORD_PROPERTY(String, TroubleShootingURL);
    VX_RECORD_PROPERTY(String, TutorialURL);

  public:
    TIntercallData IntercallData;
    TAds Ads;

  private:
    void GetMeetingTimeZone(TObject* Sender, String& TimeZone);

    std::unique_ptr<TvxDateTime> FCreated, FStart, FStarted, FDeleted, FLastUpdated, FProcessedAt;
    std::unique_ptr<TvxObjectList<TMessageTemplate>> FMessageTemplates;
    std::unique_ptr<TvxObjectList<TModeTemplate>> FModeTemplates;
    std::unique_ptr<TRoomSystemContacts> FRoomSystemContacts;
    std::unique_ptr<TRoomSystemDialInInfos> FRoomSystemDialInInfos;
};
