// The contact-list program's meeting definition: the shared meeting record with its typed meeting options in
// product, profile and meeting layers, the meeting's client-settings document, the join URLs and the save
// with a new meeting ID; the process-wide lists of meetings and message templates and the catalogue of
// meeting setting definitions.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "common/Shared.XMLFile.h"
#include "common/vxConferenceTypes.h"
#include "contacts/protocol/LQ.APSSession.h"

// Forward declarations are enough here because the header uses the document only through a
// unique_ptr and the element only through a pointer. Code that calls into either class must
// include its full definition.
class TvxXmlDocumentEx;
class TvxXmlElementEx;

// What a meeting definition asks of the controller; each member may be empty.
struct TLQConferenceHooks {
    // Calling an empty std::function throws std::bad_function_call, so each hook has to be tested
    // before it is called.
    std::function<String()> SettingDefinitions;                          // the server's definitions text
    std::function<void(const String& lText)> StoreProfileClientSettings; // the profile layer's text
    std::function<void()> ShowCommunicationError;
    // The join URL of a DN with a password, with the account and user keys.
    std::function<String(const String& lDN, const String& lPassword)> JoinString;
    std::function<void(const String& lJoinURL)> EnterConference;
    // Hands an invitation to the user's mail program; false with the program's error text.
    std::function<bool(const String& lSubject, const String& lMessage, TContentType lType, String& lError)> SendMail;
};
// The hooks go in as one whole set. A member the caller leaves out of lHooks arrives here as an
// empty function.
void SetLQConferenceHooks(const TLQConferenceHooks& lHooks);
const TLQConferenceHooks& GetLQConferenceHooks();

// Booleans (default true and false), integers and strings of a meeting: kind, property, data name, default.
#define VX_LQ_MEETING_OPTIONS(X)                                                                                       \
    X(Boolean, FeatureAnnotate, u"FeatureAnnotate", true)                                                              \
    X(Boolean, FeatureAudio, u"FeatureAudio", true)                                                                    \
    X(Boolean, FeatureAudioFullDuplex, u"FeatureAudioFullDuplex", true)                                                \
    X(Boolean, FeatureChat, u"FeatureChat", true)                                                                      \
    X(Boolean, FeatureRemoteFileAccess, u"FeatureRemoteFileAccess", true)                                              \
    X(Boolean, FeatureInvites, u"FeatureInvites", true)                                                                \
    X(Boolean, FeatureJoinLeaveSound, u"FeatureJoinLeaveSound", true)                                                  \
    X(Boolean, FeatureNetworkTools, u"FeatureNetworkTools", true)                                                      \
    X(Boolean, FeatureOutlookIntegration, u"FeatureOutlookIntegration", true)                                          \
    X(Boolean, FeaturePrintShare, u"FeaturePrintShare", true)                                                          \
    X(Boolean, FeatureQA, u"FeatureQA", true)                                                                          \
    X(Boolean, FeatureRaiseHand, u"FeatureRaiseHand", true)                                                            \
    X(Boolean, FeatureRecord, u"FeatureRecord", true)                                                                  \
    X(Boolean, FeatureRemoteControl, u"FeatureRemoteControl", true)                                                    \
    X(Boolean, FeatureSaveShare, u"FeatureSaveShare", true)                                                            \
    X(Boolean, FeatureServerSideRecording, u"FeatureServerSideRecording", true)                                        \
    X(Boolean, FeatureShareApplication, u"FeatureShareApplication", true)                                              \
    X(Boolean, FeatureShareDesktop, u"FeatureShareDesktop", true)                                                      \
    X(Boolean, FeatureShareDocument, u"FeatureShareDocument", true)                                                    \
    X(Boolean, FeatureShareFiles, u"FeatureShareFiles", true)                                                          \
    X(Boolean, FeatureShareMedia, u"FeatureShareMedia", true)                                                          \
    X(Boolean, FeatureSharePowerPoint, u"FeatureSharePowerPoint", true)                                                \
    X(Boolean, FeatureShareRegion, u"FeatureShareRegion", true)                                                        \
    X(Boolean, FeatureShareWebBrowser, u"FeatureShareWebBrowser", true)                                                \
    X(Boolean, FeatureShareWhiteboard, u"FeatureShareWhiteboard", true)                                                \
    X(Boolean, FeatureStoreFiles, u"FeatureStoreFiles", true)                                                          \
    X(Boolean, FeatureSystemInfo, u"FeatureSystemInfo", true)                                                          \
    X(Boolean, FeatureVideo, u"FeatureVideo", true)                                                                    \
    X(Boolean, FeatureVideoXvf, u"FeatureVideoXvf", true)                                                              \
    X(Boolean, FeatureVoiceActivation, u"FeatureVoiceActivation", true)                                                \
    X(Boolean, FeatureRemoteGiveControl, u"FeatureRemoteGiveControl", true)                                            \
    X(Boolean, PrivilegeAnnotate, u"PrivilegeAnnotate", true)                                                          \
    X(Boolean, PrivilegeChat, u"PrivilegeChat", true)                                                                  \
    X(Boolean, PrivilegeControlFocus, u"PrivilegeControlFocus", true)                                                  \
    X(Boolean, PrivilegeControlLayout, u"PrivilegeControlLayout", true)                                                \
    X(Boolean, PrivilegeRemoteFileAccess, u"PrivilegeRemoteFileAccess", true)                                          \
    X(Boolean, PrivilegePrint, u"PrivilegePrint", true)                                                                \
    X(Boolean, PrivilegeQA, u"PrivilegeQA", true)                                                                      \
    X(Boolean, PrivilegeRaiseHand, u"PrivilegeRaiseHand", true)                                                        \
    X(Boolean, PrivilegeRecord, u"PrivilegeRecord", true)                                                              \
    X(Boolean, PrivilegeRemoteControl, u"PrivilegeRemoteControl", true)                                                \
    X(Boolean, PrivilegeSave, u"PrivilegeSave", true)                                                                  \
    X(Boolean, PrivilegeViewAnyPage, u"PrivilegeViewAnyPage", true)                                                    \
    X(Boolean, PrivilegeViewAnyShare, u"PrivilegeViewAnyShare", true)                                                  \
    X(Boolean, PrivilegeViewAttendeeList, u"PrivilegeViewAttendeeList", true)                                          \
    X(Boolean, PrivilegeViewAttendeePhoneNumbers, u"PrivilegeViewAttendeePhoneNumbers", true)                          \
    X(Boolean, PrivilegeViewThumbnails, u"PrivilegeViewThumbnails", true)                                              \
    X(Boolean, PrivilegeRemoteGiveControl, u"PrivilegeRemoteGiveControl", true)                                        \
    X(Boolean, AudioEnable, u"AudioEnable", true)                                                                      \
    X(Boolean, AudioVAD, u"AudioVAD", true)                                                                            \
    X(Boolean, AudioSelfControl, u"AudioSelfControl", true)                                                            \
    X(Boolean, VideoSelfControl, u"VideoSelfControl", true)                                                            \
    X(Boolean, NotifyBalloonJoin, u"NotifyBalloonJoin", true)                                                          \
    X(Boolean, NotifyBalloonLeave, u"NotifyBalloonLeave", true)                                                        \
    X(Boolean, NotifySoundChat, u"NotifySoundChat", true)                                                              \
    X(Boolean, NotifySoundJoin, u"NotifySoundJoin", true)                                                              \
    X(Boolean, NotifySoundLeave, u"NotifySoundLeave", true)                                                            \
    X(Boolean, RecordIncludeAudio, u"RecordIncludeAudio", true)                                                        \
    X(Boolean, ForceParticipantPassword, u"ForceParticipantPassword", false)                                           \
    X(Boolean, ForcePresenterPassword, u"ForcePresenterPassword", false)                                               \
    X(Boolean, ForceUnlistMeeting, u"ForceUnlistMeeting", false)                                                       \
    X(Boolean, FullScreen, u"FullScreen", false)                                                                       \
    X(Integer, AudioHotKey, u"AudioHotKey", 0)                                                                         \
    X(Integer, HX_ChatFontSize, u"HX.ChatFontSize", 9)                                                                 \
    X(Integer, ShareStoreMode, u"ShareStoreMode", 1)                                                                   \
    X(Integer, MaxVideoResolution, u"MaxVideoResolution", 5)                                                           \
    X(Integer, MaxVideoFrames, u"MaxVideoFrames", 30)                                                                  \
    X(Integer, AutoEnableState, u"AutoEnableState", 0)                                                                 \
    X(Integer, AutoEnableMinutes, u"AutoEnableMinutes", 15)                                                            \
    X(Integer, Layout, u"Layout", 0)                                                                                   \
    X(Integer, AudioType, u"AudioType", 2)                                                                             \
    X(Integer, AudioSources, u"AudioSources", 1)                                                                       \
    X(Integer, AudioBand, u"AudioBand", 1)                                                                             \
    X(Integer, VideoType, u"VideoType", 2)                                                                             \
    X(Integer, VideoQuality, u"VideoQuality", 0)                                                                       \
    X(Integer, MaxVideoBitRate, u"MaxVideoBitrate", 0)                                                                 \
    X(Integer, VideoCodec, u"VideoCodec", 0)                                                                           \
    X(Integer, VideoAspectRatio, u"VideoAspectRatio", 0)                                                               \
    X(String, HX_ChatFontColorRGB, u"HX.ChatFontColorRGB", u"#000000")                                                 \
    X(String, AudioPhoneNumber, u"AudioPhoneNumber", u"000-000-0000")                                                  \
    X(String, AudioAttendeePin, u"AudioAttendeePin", u"0000")                                                          \
    X(String, AudioConferenceCode, u"AudioConferenceCode", u"")

// Results of setconference the meeting logic tells apart.
inline constexpr int32_t cSetConferenceRefused = 1;
// This is the case that cDuplicateMeetingIdHeader and cDuplicateMeetingIdText put into words: the
// ID is taken, so the definition was not saved.
inline constexpr int32_t cSetConferenceIdInUse = 2;
inline constexpr int32_t cSetConferenceSilent = 3;

// A meeting joins the common meeting record with one separate object per option, each held by a
// unique_ptr member. Those members make the class impossible to copy with the copy constructor or
// operator=, so contents are carried over through Assign. The fields and getters of the options
// are both generated from VX_LQ_MEETING_OPTIONS, which keeps the two in step when a row is added.
// Settings travel as XML text for the product, profile and meeting layers, while single values can
// also be reached by name through the RTTI methods.
class TLQConferenceData : public TCommonConferenceData, public IvxXMLSettingProperties {
  public:
    // Both ends belong to the range, so 21 - 5 + 1 = 17 lengths are possible. A loop over them has
    // to run up to and including cLastPrefix.
    static constexpr int32_t cFirstPrefix = 5; // meeting ID prefixes tried: 5 .. 21 characters
    static constexpr int32_t cLastPrefix = 21;
    // Keep this in agreement with the six characters promised for MakeNewMeetingPassword below.
    static constexpr int32_t cPasswordLength = 6;

    // The parameters come in the reverse order of the public event members further down: template
    // name, refresh, error here, against error, refresh, template name there. Each defaults to an
    // empty event, so a meeting can be built without arguments.
    TLQConferenceData(const TSetConferenceTemplateNameEvent& lOnSetTemplateName = {},
                      const TRefreshConferenceTreeListEvent& lOnRefresh = {},
                      const TConferenceErrorEvent& lOnError = {});
    // The destructor has to be defined where TvxXmlDocumentEx is a complete type, because
    // destroying FXmlSettingsDoc deletes such an object. Defining it inline in this header, where
    // the class is only declared, would break that.
    ~TLQConferenceData() override;

    void Clear() override;
    // The source is given as the base type, so it need not be a TLQConferenceData. Options and the
    // settings document exist only in this class, and a source of another type has none to offer.
    void Assign(const TCommonConferenceData* lSource) override;

    bool GetHasDetails() const { return FHasDetails; }
    // This sets only the flag and fetches nothing. Set it to true only when the full definition is
    // really present, since it tells full definitions from those with just the list's fields;
    // ReadDetails is the method that does the reading.
    void SetHasDetails(bool v) { FHasDetails = v; }
    int32_t GetPresetMode() const { return FPresetMode; }
    // Any integer is stored as given, without a range check; the value is 0 in a new object unless
    // the constructor sets another.
    void SetPresetMode(int32_t v) { FPresetMode = v; }

// Each row becomes one getter: the MaxVideoFrames row gives TvxXMLInteger& GetMaxVideoFrames()
// const, returning *FMaxVideoFrames. The pointer is not tested, so every option object must exist
// before its getter is called and must not be reset while the meeting lives. Although the getter
// is const, the reference is not, so an option can be changed even through a const meeting.
#define VX_LQ_MEETING_GETTER(kind, property, name, dflt)                                                               \
    TvxXML##kind& Get##property() const {                                                                              \
        return *F##property;                                                                                           \
    }
    // Rows whose data name is no valid identifier show why property and name are separate columns:
    // the name HX.ChatFontSize has a dot, so its getter is built from HX_ChatFontSize instead.
    VX_LQ_MEETING_OPTIONS(VX_LQ_MEETING_GETTER)
#undef VX_LQ_MEETING_GETTER

    std::vector<TvxXMLSettingProperty> GetSettingProperties() const override;

    // The document as meeting values; the text is also kept, so elements this program does not know survive.
    void SetMeetingClientSettings(const String& lText);
    // Every option the meeting sets, written into the kept document, as text.
    String GetMeetingClientSettings();
    void SetProfileClientSettings(const String& lText);
    // The three Apply methods have the same signature, so the compiler cannot notice a text handed
    // to the wrong layer. The caller has to match the text to the method.
    void ApplyProductSettingsXML(const String& SrcXML);
    void ApplyProfileSettingsXML(const String& SrcXML);
    void ApplyMeetingSettingsXML(const String& SrcXML);

    bool GetRTTIValueAsBoolean(const String& FieldName) const;
    // Integers in decimal, Booleans "-1" or "0".
    String GetRTTIValueAsString(const String& FieldName) const;
    // The result has two states only, so it cannot show whether a false was set by the meeting or
    // simply means that the meeting sets nothing.
    bool GetRTTIMeetingValueAsBoolean(const String& FieldName) const;
    String GetRTTIMeetingValueAsString(const String& FieldName) const;
    // The overload is picked by the type of the value. A text must be passed as a String object,
    // because a bare literal is a pointer and C++ prefers the built-in conversion to bool over
    // building a String. A plain integer also goes to bool, so 9 would arrive as true; give it as
    // decimal text instead.
    void SetRTTIMeetingValue(const String& FieldName, bool lValue);
    void SetRTTIMeetingValue(const String& FieldName, const String& lValue);

    // The result has the type that TMessageTemplateList::GetDefaultTemplate takes, so it can be
    // used to select a message template.
    TConferenceMessageType GetConferenceInvitationType() const;
    bool GetIsScheduled() const;
    bool GetIsStarted() const;
    bool GetIsMeetingRoom() const;
    String GetURLNoPassword() const;
    // Unlike GetURLNoPassword, the three password variants and GetJoinStr are not const. They need
    // a modifiable meeting, and the signature leaves them free to change it.
    String GetURLHostPassword();
    String GetURLParticipantPassword();
    String GetURLPresenterPassword();
    String GetJoinStr();

    // The result is a bool, while the two methods below return an int32_t, so the results must not
    // be tested in the same way.
    bool CreateConference();
    int32_t CreateTemplateFromConference();
    int32_t DeleteConference();
    void JoinConference(const String& AppendToJoinStr);
    // Nothing is returned, so a caller cannot learn from the call itself whether an invitation
    // went out.
    void InviteByEmail();
    // Six characters of the set the service accepts, from the system's random source.
    static String MakeNewMeetingPassword();
    // The answer is fixed and does not depend on a meeting, so a branch taken only when this is
    // true never runs.
    static bool GetPasswordRestricted() {
        return false;
    }
    void InsertMeetingIntoPlanner(TObject*) {}
    // Reads the full definition when only the list's fields are known; false when that fails.
    bool ReadDetails();

    // One setconference of this definition as it stands.
    int32_t SaveDefinition();
    // Raised with the server's refusals of a save (below), and the shared texts.
    void RaiseSaveResult(int32_t lResult);

    // The events are public and can be attached or replaced after construction, not just through
    // the constructor.
    TConferenceErrorEvent FOnConferenceError;
    TRefreshConferenceTreeListEvent FOnRefreshConferenceTreeList;
    TSetConferenceTemplateNameEvent FOnSetConferenceTemplateName;

  private:
    // The options have three kinds (Boolean, Integer, String), so the lookup returns a pointer to
    // their common type. The meeting keeps ownership and the caller must not delete it. Mind the
    // spelling of lName: property and data name differ for HX_ChatFontSize (HX.ChatFontSize),
    // HX_ChatFontColorRGB (HX.ChatFontColorRGB) and MaxVideoBitRate (MaxVideoBitrate).
    TvxXMLSetting* FindOption(const String& lName) const;

    // It starts as false, so a new meeting counts as holding only the list's fields until it is
    // marked otherwise.
    bool FHasDetails = false;
    // GetMeetingClientSettings writes into this kept document. Building a fresh one from the
    // options alone would lose the elements that have no row in the option list.
    std::unique_ptr<TvxXmlDocumentEx> FXmlSettingsDoc;
    AdminDocAttribute FAdminDoc{String()};
// The AudioBand row becomes std::unique_ptr<TvxXMLInteger> FAudioBand; the data name and default
// are not used here. Such a pointer is null until an option object is created for it, so a new row
// also needs that creation step. The options are declared after FXmlSettingsDoc and FAdminDoc and
// are therefore destroyed before them.
#define VX_LQ_MEETING_FIELD(kind, property, name, dflt) std::unique_ptr<TvxXML##kind> F##property;
    VX_LQ_MEETING_OPTIONS(VX_LQ_MEETING_FIELD)
#undef VX_LQ_MEETING_FIELD
    int32_t FPresetMode = 0;
};

// Header and text belong together. The text says that nothing was saved, so the pair fits only a
// save that was refused.
inline constexpr const char16_t* cDuplicateMeetingIdHeader = u"Duplicate Meeting ID";
inline constexpr const char16_t* cDuplicateMeetingIdText =
    u"The meeting definition was not saved because the meeting ID is already in use.";

// Meetings by conference id; frees them on Clear and destruction while FreeObjectsOnClear is set.
class TConferenceList : public TObject {
  public:
    ~TConferenceList() override;
    // While FFreeObjectsOnClear is set, pointers obtained earlier from Find or Items are dangling
    // after this call.
    void Clear();
    // Ownership passes to the list, so the caller moves its unique_ptr in and reaches the meeting
    // through Find afterwards. Since the list holds one entry per id, do not rely on an older
    // pointer for the same id after adding another.
    void Add(std::unique_ptr<TLQConferenceData> lConference);
    // The list keeps ownership of the meeting it returns; the caller must not delete it.
    TLQConferenceData* Find(const TGUID& lID) const;
    size_t Count() const { return FItems.size(); }
    // This is the live vector, not a copy. Adding or clearing while looping over it can invalidate
    // the loop's iterators.
    const std::vector<std::pair<TGUID, TLQConferenceData*>>& Items() const { return FItems; }
    // The profile's default template first, else the last user default template.
    TLQConferenceData* GetDefaultTemplate();
    // The template comes as a plain pointer, unlike in Add, where a unique_ptr hands the object
    // over.
    void SetDefaultTemplate(TLQConferenceData* lTemplate);
    // One flag governs the whole list, not single entries. Whoever turns it off needs another
    // owner for the meetings, because the list holds plain pointers and will then not delete them.
    bool FFreeObjectsOnClear = true;

  private:
    // The id is stored beside the pointer as a value of its own. Changing a meeting's ID later
    // does not change the key under which it is listed here.
    std::vector<std::pair<TGUID, TLQConferenceData*>> FItems; // in the order added; one per id
};

// Unlike TConferenceList, this list stores no key beside its entries: templates are reached by
// position or, for the default one, by type.
class TMessageTemplateList : public TObject {
  public:
    ~TMessageTemplateList() override;
    void Clear();
    void Add(std::unique_ptr<TMessageTemplate> lTemplate);
    size_t Count() const { return FItems.size(); }
    // The index is not checked: i must be below Count(). With three templates 0 to 2 are valid,
    // and an empty list has no valid index.
    TMessageTemplate* Item(size_t i) const { return FItems[i]; }
    // Take fresh pointers from Item after a refresh, since earlier ones may no longer belong to
    // the list.
    bool RefreshList();
    // The first template of that type whose id is the all-zero GUID.
    TMessageTemplate* GetDefaultTemplate(TConferenceMessageType lType) const;
    // When this is off, the templates need another owner, as the list holds them by plain
    // pointers.
    bool FFreeObjectsOnClear = true;

  private:
    std::vector<TMessageTemplate*> FItems;
};

// The order matters: this type is the key of TConferenceSettingCategoryList, and std::map iterates
// by ascending key. Values run from mcNone = 0 to msInternal = 6, so moving an enumerator also
// moves its category in every walk over the catalogue.
enum TMeetingCategoryID : uint8_t { mcNone, mcFeatures, msPrivileges, msGeneral, msLQ, msSecurity, msInternal };

class TConferenceSetting : public TObject {
  public:
    // The object has no member pointing back to the element, only values of its own.
    explicit TConferenceSetting(const TvxXmlElementEx* lElement);
    // FDefault is text whatever the setting's type, so a numeric or Boolean default has to be
    // converted before it is used as such.
    String FName, FDescription, FDefault, FCategoryName, FTypeBase, FTypeName;
    // mcNone is also a possible map key, so a setting left with it can still be filed under a
    // category.
    TMeetingCategoryID FCategoryID = mcNone;
    // The rule stays srUnassigned unless the constructor finds another value for it.
    TSettingRule FRule = srUnassigned;
};
using TConferenceSettingList = std::map<String, std::unique_ptr<TConferenceSetting>>;
using TConferenceSettingCategoryList = std::map<TMeetingCategoryID, TConferenceSettingList>;

// Process-wide objects of the meeting logic.
TMessageTemplateList& GetMessageTemplateList();
// Meetings and templates are held in two separate lists of the same type, so the compiler cannot
// tell them apart. Take care to call the default-template methods on the list that is meant.
TConferenceList& GetConferenceList();
TConferenceList& GetConferenceTemplateList();
// Lookup takes two steps, first the category and then the setting's name. The map is const, so use
// find or at instead of operator[], and expect that a category may be absent. Do not keep pointers
// to settings across LoadConferenceSettingCategories, because the catalogue owns them and is
// rebuilt there.
const TConferenceSettingCategoryList& GetConferenceSettingCategories();
// Rebuilds the catalogue from the server's definitions; a text that cannot be read leaves it empty.
void LoadConferenceSettingCategories(const String& lText);
