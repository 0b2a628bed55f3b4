// The one place where the contact-list program's windows read and change the signed-in account's settings:
// each accessor picks its record, reads it as the server's layers decide, and answers a fixed fall-back while
// that record is not loaded.
#pragma once

#include "common/Shared.CommonSettings.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"

// Gives the program one object with typed getters and setters for options that live in three
// separate records. The row lists are the single source of each generated accessor's name, type
// and fall-back: the class runs them through declaring macros, and the implementation runs the
// same lists through defining macros. Control passes from GetActiveSettingsDao to an accessor,
// then to the private lookup for its record, then to the option. SetLQSettingsFiles has to supply
// the file objects first, or getters answer fall-backs and setters do nothing. Some options exist
// once per presence state or per contact priority, and the two enums select among those.
enum TState : int32_t { stOnline, stBusy, stAway };
// The numeric value matters: it is cast to int32_t and handed to the record as the option index,
// so prHigh is 0, prMedium 1 and prLow 2. Reordering the names would make each priority read and
// write another one's options. No range check is made before the cast value is passed on.
enum TPriority : int32_t { prHigh, prMedium, prLow };

// The settings file objects the facade reads; the controller sets and clears them as it loads and frees them.
struct TLQSettingsFiles {
    // Source of the active account entry, used for the host name and the custom block flag. Null
    // means no account is available to the accessors.
    TXMLAccountData* Accounts = nullptr;
    // Source of the active settings record, which serves the READ, BOUND and VALUES lists as well
    // as the state and priority families.
    TXMLLQSettingsData* Settings = nullptr;
    // Source of the common record with the proxy and language options. It is looked up separately,
    // so these stay usable while the other two pointers are null.
    TXMLCommonSettingsData* Common = nullptr;
};
// The struct is copied but the objects it points to are not, so they must outlive their time in
// it. Pass cleared pointers before freeing a file object, because the next accessor call follows
// whatever is stored.
void SetLQSettingsFiles(const TLQSettingsFiles& lFiles);
// Hands back the set in use, for instance as the starting point for changing a single pointer.
const TLQSettingsFiles& GetLQSettingsFiles();

// (kind, property, member of the option record, fall-back)
#define VX_LQ_DAO_READ(X)                                                                                              \
    X(Boolean, AllowContacts, AllowContacts, true)                                                                     \
    X(Boolean, AllowPopups, AllowPopups, true)                                                                         \
    X(Boolean, AllowTextChats, AllowTextChats, true)                                                                   \
    X(Boolean, AllowGroupCommunications, AllowGroupCommunications, true)                                               \
    X(Boolean, AllowAddGroup, AllowAddGroup, true)                                                                     \
    X(Boolean, AllowHistory, AllowHistory, true)                                                                       \
    X(Boolean, AllowFileTransfer, AllowFileTransfer, true)                                                             \
    X(Boolean, AllowAttachFile, AllowAttachFile, true)                                                                 \
    X(Boolean, AllowChangeDisplayName, AllowChangeDisplayName, true)                                                   \
    X(Boolean, AllowConferenceAdd, AllowConferenceAdd, true)                                                           \
    X(Boolean, AllowConferenceEdit, AllowConferenceEdit, true)                                                         \
    X(Boolean, AllowConferenceRegion, AllowConferenceRegion, true)                                                     \
    X(Boolean, AllowConferenceInvites, AllowConferenceInvites, true)                                                   \
    X(Boolean, AllowConferenceRegistration, AllowConferenceRegistration, true)                                         \
    X(Boolean, AllowConferenceMeetings, AllowConferenceMeetings, true)                                                 \
    X(Boolean, SingleSignOn, SingleSignOn, false)                                                                      \
    X(Boolean, ShowFirstName, LQ_Account_ShowFirstName, true)                                                          \
    X(Boolean, ShowLastName, LQ_Account_ShowLastName, true)                                                            \
    X(Boolean, ShowCity, LQ_Account_ShowCity, true)                                                                    \
    X(Boolean, ShowDepartment, LQ_Account_ShowCompany, true)

// Read and written, with a data object for binding a control.
#define VX_LQ_DAO_BOUND(X)                                                                                             \
    X(Boolean, AllowNudges, AllowNudges, true)                                                                         \
    X(Boolean, AllowRichContent, AllowRichContent, false)                                                              \
    X(Boolean, UseRichEditor, UseRichEditor, false)                                                                    \
    X(Integer, AppCloseAction, AppCloseAction, 0)                                                                      \
    X(Integer, AwaySeconds, AwaySeconds, 0)                                                                            \
    X(Boolean, HideOfflineContacts, HideOfflineContacts, true)                                                         \
    X(Boolean, HideSelf, HideSelf, true)                                                                               \
    X(Boolean, ShowContactSays, ShowContactSays, true)                                                                 \
    X(Boolean, ShowTimeStamps, ShowTimeStamps, true)                                                                   \
    X(Boolean, StatusAwayIfInactive, StatusAwayIfInactive, true)                                                       \
    X(Boolean, StatusBusyIfInConference, StatusBusyIfInConference, false)                                              \
    X(Boolean, XMLLogging, XMLLogging, true)                                                                           \
    X(String, HotKeyShowLQ, HotKeyShowLQWin, u"")                                                                      \
    X(Boolean, MinimizeOnStartup, ShowMainWindowAtStartUp, false)                                                      \
    X(Integer, OidListMode, OidListMode, 0)                                                                            \
    X(Integer, PopupMessageMaxCount, PopupMessageMaxCount, 0)                                                          \
    X(Integer, ProgramUpdate, ProgramUpdate, 0)

// Read and written.
#define VX_LQ_DAO_VALUES(X)                                                                                            \
    X(Integer, DefaultMessageType, DefaultMessageType, 0)                                                              \
    X(Boolean, ShowInvisibleGroupMembers, ShowInvisibleGroupMembers, true)                                             \
    X(String, LoadFromFolder, LoadFromFolder, u"")                                                                     \
    X(String, SaveToFolder, SaveToFolder, u"")                                                                         \
    X(Integer, MainFormLeft, MainFormLeft, 0)                                                                          \
    X(Integer, MainFormTop, MainFormTop, 0)                                                                            \
    X(Integer, MainFormWidth, MainFormWidth, 0)                                                                        \
    X(Integer, MainFormHeight, MainFormHeight, 0)                                                                      \
    X(Integer, MainFormVisibleState, MainFormVisibleState, 0)                                                          \
    X(Integer, PopupReceiveFormLeft, PopupReceiveFormLeft, 0)                                                          \
    X(Integer, PopupReceiveFormTop, PopupReceiveFormTop, 0)                                                            \
    X(Integer, PopupReceiveFormWidth, PopupReceiveFormWidth, 600)                                                      \
    X(Integer, PopupReceiveFormHeight, PopupReceiveFormHeight, 500)                                                    \
    X(Integer, PopupSendFormLeft, PopupSendFormLeft, 0)                                                                \
    X(Integer, PopupSendFormTop, PopupSendFormTop, 0)                                                                  \
    X(Integer, PopupSendFormWidth, PopupSendFormWidth, 600)                                                            \
    X(Integer, PopupSendFormHeight, PopupSendFormHeight, 500)                                                          \
    X(Cardinal, ChatFontColor, ChatFontColor, 0xFF000000u)                                                             \
    X(Cardinal, MessageFontColor, MessageFontColor, 0xFF000000u)                                                       \
    X(Integer, ChatFontSize, ChatFontSize, 9)                                                                          \
    X(Integer, ChatFontMinSize, ChatFontMinSize, 9)                                                                    \
    X(Integer, MessageFontSize, MessageFontSize, 9)                                                                    \
    X(Integer, MessageFontMinSize, MessageFontMinSize, 9)                                                              \
    X(Integer, MessageMaxSize, MessageMaxSize, 0)                                                                      \
    X(Integer, StartupTab, StartupTab, 4)                                                                              \
    X(String, CustomHostAddress, CustomHostAddress, u"")

// The common settings record: (kind, property, fall-back); all read and written with a data object
// except AutoProxy, which has none.
#define VX_LQ_DAO_COMMON(X)                                                                                            \
    X(Integer, ProxyType, 0)                                                                                           \
    X(String, ProxyAddress, u"")                                                                                       \
    X(Integer, ProxyPort, 0)                                                                                           \
    X(String, ProxyUser, u"")                                                                                          \
    X(String, ProxyAutoConfigUrl, u"")

// Per own presence state: (kind, family, option suffix, fall-back)
#define VX_LQ_DAO_STATE(X)                                                                                             \
    X(Integer, InviteBalloonDisplayDurationForState, MessageBalloonDisplayDuration, 0)                                 \
    X(Boolean, InvitePlaySoundForState, MessagePlaySound, false)                                                       \
    X(String, InviteSoundForState, MessageSound, u"")                                                                  \
    X(Integer, PopupBalloonDisplayDurationForState, PopupBalloon, 0)                                                   \
    X(Boolean, PopupPlaySoundForState, PopupPlaySound, false)                                                          \
    X(String, PopupSoundForState, PopupSound, u"")                                                                     \
    X(Integer, PresenceDisplayDurationForState, PresenceDisplayDuration, 0)                                            \
    X(Boolean, PresencePlaySoundForState, PresencePlaySound, false)                                                    \
    X(String, PresenceSoundForState, PresenceSound, u"")                                                               \
    X(Integer, ChatBalloonDisplayDurationForState, ChatBalloonDisplayDuration, 0)                                      \
    X(Boolean, ChatPlaySoundForState, ChatPlaySound, false)                                                            \
    X(Boolean, ChatShowChatForState, ChatShowChat, false)                                                              \
    X(String, ChatSoundForState, ChatSound, u"")

// Per contact priority: (kind, family, indexed option, fall-back)
#define VX_LQ_DAO_PRIORITY(X)                                                                                          \
    X(Integer, InviteBalloonDisplayDurationForPriority, InviteDisplayDuration, 0)                                      \
    X(Integer, InviteDisplayType, InviteDisplayType, 1)                                                                \
    X(Boolean, InvitePlaySoundForPriority, InvitePlaySound, false)                                                     \
    X(String, InviteSoundForPriority, InviteSound, u"")                                                                \
    X(Integer, PopupBalloonDisplayDurationForPriority, PopupDisplayDuration, 0)                                        \
    X(Boolean, PopupPlaySoundForPriority, PopupPlaySound, false)                                                       \
    X(String, PopupSoundForPriority, PopupSound, u"")                                                                  \
    X(Integer, PresenceDisplayDurationForPriority, PresenceDisplayDuration, 0)                                         \
    X(Boolean, PresencePlaySoundForPriority, PresencePlaySound, false)                                                 \
    X(String, PresenceSoundForPriority, PresenceSound, u"")                                                            \
    X(Integer, ChatBalloonDisplayDurationForPriority, ChatDisplayDuration, 0)                                          \
    X(Boolean, ChatPlaySoundForPriority, ChatPlaySound, false)                                                         \
    X(Boolean, ChatShowChatForPriority, ChatShowChat, false)                                                           \
    X(String, ChatSoundForPriority, ChatSound, u"")

// Has no data fields: each call finds its record again through the shared file pointers. A change
// of account or file is therefore picked up by the next call, and two calls in a row may answer
// from different records if the pointers change between them. Setters return nothing, so a caller
// who must know whether a write can land asks the matching Has method first.
class TActiveSettingsDao : public TObject {
  public:
    // Covers the options read through Active, including the state and priority families. It says
    // nothing about the account or the common record.
    bool HasActiveSetting() const;
    // Check this before SetHostName, which has no effect without an active account.
    bool HasActiveAccount() const;
    // Check this before changing a proxy or language option; those live in the common record and
    // ignore the state of the other two.
    bool HasCommonActiveSetting() const;

// Member and fallback are not used in a declaration. They are accepted so that the rows can be
// shared with the defining macros, which do need them.
#define VX_LQ_DAO_GET(kind, property, member, fallback) LQ##kind Get##property() const;
// Takes the value by const reference for each kind, so strings are not copied on the way in and
// the one form also fits numbers and flags.
#define VX_LQ_DAO_SET(kind, property, member, fallback) void Set##property(const LQ##kind& v);
// The kind is pasted into the type name, so a row of kind Integer gives a TvxXMLInteger pointer. A
// kind may be used in the BOUND list only if a TvxXML type of that name exists.
#define VX_LQ_DAO_OBJECT(kind, property, member, fallback) TvxXML##kind* Get##property##DataObject() const;
    // To add an option, add a row to the list with the access it needs; declaration and body then
    // both follow. Choose the fall-back as a usable answer for the time without a record:
    // PopupReceiveFormWidth and PopupReceiveFormHeight give 600 and 500, so a window sized from
    // them does not come out empty, while the left and top positions give 0.
    VX_LQ_DAO_READ(VX_LQ_DAO_GET)
    VX_LQ_DAO_BOUND(VX_LQ_DAO_GET)
    VX_LQ_DAO_BOUND(VX_LQ_DAO_SET)
    VX_LQ_DAO_BOUND(VX_LQ_DAO_OBJECT)
    VX_LQ_DAO_VALUES(VX_LQ_DAO_GET)
    VX_LQ_DAO_VALUES(VX_LQ_DAO_SET)
#undef VX_LQ_DAO_GET
#undef VX_LQ_DAO_SET
#undef VX_LQ_DAO_OBJECT

    TDefaultMessageType GetEffectiveDefaultMessageType() const;
    // The font styles travel as one TFontStyles value, and both the chat and the message pair go
    // through the record's own style methods. Without a record the getter gives a
    // value-initialised set.
    TFontStyles GetChatFontStyles() const;
    // Replaces the whole set of styles. To change one style, read the set with GetChatFontStyles,
    // alter it and write it back.
    void SetChatFontStyles(TFontStyles v);
    // Kept apart from the chat styles, as are the message colour and sizes in the VALUES list;
    // changing one group leaves the other as it was.
    TFontStyles GetMessageFontStyles() const;
    void SetMessageFontStyles(TFontStyles v);

    // Comes from the account entry, not from the settings record, and so follows HasActiveAccount.
    String GetHostName() const;
    void SetHostName(const String& v);
    // Read-only through this class. It answers false without an active account, so callers then
    // treat the connection settings as not blocked by this flag.
    bool GetCustomBlockConnectionSettings() const;

    // Declared by hand because it has no data object, which each row of the COMMON list would add.
    // It answers true while the common record is missing, unlike the other proxy options, whose
    // fall-backs are 0 or a fixed string.
    bool GetAutoProxy() const;
    void SetAutoProxy(bool v);
#define VX_LQ_DAO_COMMON_DECL(kind, property, fallback)                                                                \
    LQ##kind Get##property() const;                                                                                    \
    void Set##property(const LQ##kind& v);                                                                             \
    TvxXML##kind* Get##property##DataObject() const;
    // Five rows with three methods each give fifteen declarations. The property name doubles as
    // the option name in the record, so renaming a row also changes which record method is called.
    VX_LQ_DAO_COMMON(VX_LQ_DAO_COMMON_DECL)
#undef VX_LQ_DAO_COMMON_DECL
    String GetProxyPassword() const;
    // Writes through the option's SetValue, like the plain string options. What is special about
    // this option is its type, which shows in the data object accessor below.
    void SetProxyPassword(const String& v);
    // Its distinct return type is the reason the password is not a row in the COMMON list, where
    // kind String would yield a TvxXMLString pointer.
    TvxXMLProtectedString* GetProxyPasswordDataObject() const;
    // Held in the common record, so it can be read before any account is active, provided the
    // common file object is set and has an active record.
    String GetLanguage() const;
    void SetLanguage(const String& v);
    // Points at the option inside the record and is null without one. Fetch it again after the
    // settings files are replaced, as an earlier pointer still refers to the earlier record.
    TvxXMLString* GetLanguageDataObject() const;

    // A state outside the three reads the fall-back and writes nothing; the display type reads "Online".
    int32_t GetDisplayMessageTypeForState(TState lState) const;
    // Reading and writing differ for a state outside the three: the getter borrows the online
    // option, but the setter does not, so a stray state cannot overwrite the online value.
    void SetDisplayMessageTypeForState(TState lState, int32_t v);
// The option column is needed just by the bodies, because family and option names differ:
// PopupBalloonDisplayDurationForState reads the option suffix PopupBalloon. The name is defined
// twice in this class, first for states and then for priorities, hence the #undef between the two.
#define VX_LQ_DAO_FAMILY(kind, family, option, fallback)                                                               \
    LQ##kind Get##family(TState lState) const;                                                                         \
    void Set##family(TState lState, const LQ##kind& v);
    // The priority list that follows has similar rows but sets its own names, fall-backs and
    // options. InviteDisplayType, for example, is chosen by priority and falls back to 1, while
    // its nearest counterpart by state is the handwritten GetDisplayMessageTypeForState above.
    VX_LQ_DAO_STATE(VX_LQ_DAO_FAMILY)
#undef VX_LQ_DAO_FAMILY
#define VX_LQ_DAO_FAMILY(kind, family, option, fallback)                                                               \
    LQ##kind Get##family(TPriority lPriority) const;                                                                   \
    void Set##family(TPriority lPriority, const LQ##kind& v);
    VX_LQ_DAO_PRIORITY(VX_LQ_DAO_FAMILY)
#undef VX_LQ_DAO_FAMILY

  private:
    // Each of these three lookups may return null, and an accessor has to test the result before
    // using it. They are const yet return a pointer to a changeable record, which lets the const
    // data object accessors hand out options that can be written.
    TXMLLQSettings* Active() const;
    // Used by the host name accessors and the custom block flag. Choosing the wrong lookup for a
    // new accessor would tie its fall-back to the wrong file.
    TXMLAccountInfo* Account() const;
    // Used by the COMMON rows and the handwritten AutoProxy, ProxyPassword and Language accessors.
    TXMLCommonSettings* Common() const;
};

// Created on first use, freed at the program's end.
TActiveSettingsDao* GetActiveSettingsDao();
