// The options of one account in the contact-list program's settings file: one table of typed values
// (kind, property, key, default, flags) drives their creation, the server's access and the defaults,
// beside the options kept per contact priority.
#pragma once

#include <memory>
#include <vector>

#include "common/Shared.XMLFile.h"
#include "common/vxFontSettings.h"

// Flags of an option: administrator-controlled and stored in the account's section unless marked.
inline constexpr int32_t cUser = 1;   // the server's product and profile values do not apply
// The flags are separate bits (1, 2 and 4), so a row could combine them with a bitwise or,
// although the rows below carry one flag at most. This one marks the block at the end of the
// table, from Layout to VideoSelfControl. A new flag has to take the next free bit, 8, because 3
// would read as cUser and cNoFile together.
inline constexpr int32_t cNoFile = 2; // bound to no file: what is written is not read back
// Set on the three Cardinal rows, ChatFontColor, MessageFontColor and PopupFontColor.
// HX_ChatFontColorRGB also names a colour but is a String row with flag 0, so its default "Black"
// is handled as plain text. The Cardinal kind matters here: the default 0xFF000000 is 4278190080,
// which is above the int32_t limit of 2147483647.
inline constexpr int32_t cColour = 4; // the server's texts are colour texts

// Defaults that depend on the installation, filled once before the first record.
void InitContactListDefaults();
// The default sound of the presence rows for the online, busy and away states and of PresenceSound
// at all three priorities. The option tables hold the call itself, not a finished text, so it runs
// only where a macro that uses the default column is expanded. The macros in this header drop that
// column, so including the header calls nothing.
String PresenceSound(); // program folder + "presence.wav"
// Shared by chat and popup rows: six State rows (chat and popup for online, busy and away) and the
// three priorities of both ChatSound and PopupSound. A change here therefore moves twelve defaults
// at once.
String MessageSound();  // program folder + "message.wav"
// The default of the three State...MessageSound rows as well as of InviteSound per priority. A key
// with Message in its name therefore does not imply message.wav; that file belongs to the chat and
// popup rows.
String InviteSound();   // program folder + "invite.wav"
// The starting value of both LoadFromFolder and SaveToFolder. They are separate options, so they
// share this folder only until one of them is given another value.
String DocumentsFolder();

using LQBoolean = bool;
using LQInteger = int32_t;
using LQCardinal = uint32_t;
using LQString = String;

// The values count up from 0, and the DefaultMessageType row is a plain Integer with default 0,
// which in this type is dmtPopupMessage. Add new entries at the end: one put in front would shift
// the meaning of numbers already stored, so that a stored 1 would no longer be dmtChatMessage.
enum TDefaultMessageType : int32_t { dmtPopupMessage, dmtChatMessage, dmtMeeting, dmtNone };
// Nothing in this header takes this type directly; the display type rows are plain Integers. Read
// as this type, their default 1 is mdTaskDialog and 0 is mdBalloon, so the order of the two has to
// stay as it is.
enum TMessageDisplayType : int32_t { mdBalloon, mdTaskDialog };

// Each row is passed to the macro X, and the macros below pick the columns they need. The kind is
// pasted into type names (Integer gives TvxXMLInteger), the property into member names, while the
// key is the stored name. The two names can differ: OidListMode uses "ContactListMode" and
// ChatFontSize uses "LQ.ChatFontSize". Renaming a property only affects code, but changing a key
// cuts the option off from values stored under the old one. Each row but the last must end in a
// backslash, and a line comment inside the table would swallow the rows after it.
#define VX_LQ_OPTIONS(X)                                                                                               \
    X(Boolean, ShowMainWindowAtStartUp, u"ShowMainWindowAtStartUp", true, 0)                                           \
    X(Integer, AwaySeconds, u"AwaySeconds", 600, 0)                                                                    \
    X(Boolean, StatusAwayIfInactive, u"StatusAwayIfInactive", true, 0)                                                 \
    X(Boolean, StatusBusyIfInConference, u"StatusBusyIfInConference", false, 0)                                        \
    X(Integer, ProgramUpdate, u"ProgramUpdate", 1, 0)                                                                  \
    X(Integer, AppCloseAction, u"AppCloseAction", 0, 0)                                                                \
    X(Integer, StartupTab, u"StartupTab", 0, 0)                                                                        \
    X(Boolean, XMLLogging, u"XMLLogging", false, 0)                                                                    \
    X(Integer, OidListMode, u"ContactListMode", 1, 0)                                                                  \
    X(Boolean, HideOfflineContacts, u"HideOfflineContacts", false, 0)                                                  \
    X(Boolean, HideSelf, u"HideSelf", false, 0)                                                                        \
    X(Boolean, ShowInvisibleGroupMembers, u"ShowInvisibleGroupMembers", true, 0)                                       \
    X(Boolean, ShowContactSays, u"ShowContactSays", true, 0)                                                           \
    X(Boolean, ShowTimeStamps, u"ShowTimeStamps", true, 0)                                                             \
    X(Boolean, AllowNudges, u"AllowNudges", true, 0)                                                                   \
    X(Integer, DefaultMessageType, u"DefaultMessageType", 0, 0)                                                        \
    X(Integer, PopupMessageMaxCount, u"PopupMessageMaxCount", 100, 0)                                                  \
    X(Integer, MessageMaxSize, u"MessageMaxSize", 5242880, 0)                                                          \
    X(String, LoadFromFolder, u"LoadFromFolder", DocumentsFolder(), 0)                                                 \
    X(String, SaveToFolder, u"SaveToFolder", DocumentsFolder(), 0)                                                     \
    X(String, HotKeyShowLQWin, u"HotKeyShowLQWin", u"", 0)                                                             \
    X(String, HotKeyShowLQMac, u"HotKeyShowLQMac", u"", 0)                                                             \
    X(Boolean, MainFormShowInfoPanel, u"MainFormShowInfoPanel", true, 0)                                               \
    X(Boolean, ConferenceCenterShowInfoPanel, u"ConferenceCenterShowInfoPanel", false, 0)                              \
    X(Boolean, AllowContacts, u"AllowContacts", true, 0)                                                               \
    X(Boolean, AllowPopups, u"AllowPopups", true, 0)                                                                   \
    X(Boolean, AllowTextChats, u"AllowTextChats", true, 0)                                                             \
    X(Boolean, AllowGroupCommunications, u"AllowGroupCommunications", true, 0)                                         \
    X(Boolean, AllowAddGroup, u"AllowAddGroup", true, 0)                                                               \
    X(Boolean, AllowHistory, u"AllowHistory", true, 0)                                                                 \
    X(Boolean, AllowFileTransfer, u"AllowFileTransfer", true, 0)                                                       \
    X(Boolean, AllowAttachFile, u"AllowAttachFile", true, 0)                                                           \
    X(Boolean, AllowChangeDisplayName, u"AllowChangeDisplayName", true, 0)                                             \
    X(Boolean, AllowConferenceAdd, u"AllowConferenceAdd", true, 0)                                                     \
    X(Boolean, AllowConferenceEdit, u"AllowConferenceEdit", true, 0)                                                   \
    X(Boolean, AllowConferenceRegion, u"AllowConferenceRegion", true, 0)                                               \
    X(Boolean, AllowConferenceInvites, u"AllowConferenceInvites", true, 0)                                             \
    X(Boolean, AllowConferenceRegistration, u"AllowConferenceRegistration", true, 0)                                   \
    X(Boolean, AllowConferenceMeetings, u"AllowConferenceMeetings", true, 0)                                           \
    X(Boolean, AllowRichContent, u"AllowRichContent", false, 0)                                                        \
    X(Boolean, UseRichEditor, u"UseRichEditor", false, 0)                                                              \
    X(Boolean, SingleSignOn, u"SingleSignOn", true, cUser)                                                             \
    X(Boolean, ssoAutoLogon, u"ssoAutoLogon", true, cUser)                                                             \
    X(String, CustomHostAddress, u"CustomHostAddress", u"", cUser)                                                     \
    X(Boolean, StateOnlinePresencePlaySound, u"StateOnlinePresencePlaySound", false, 0)                                \
    X(String, StateOnlinePresenceSound, u"StateOnlinePresenceSound", PresenceSound(), 0)                               \
    X(Integer, StateOnlinePresenceDisplayDuration, u"StateOnlinePresenceDisplayDuration", 0, 0)                        \
    X(Boolean, StateOnlineChatPlaySound, u"StateOnlineChatPlaySound", true, 0)                                         \
    X(String, StateOnlineChatSound, u"StateOnlineChatSound", MessageSound(), 0)                                        \
    X(Integer, StateOnlineChatBalloonDisplayDuration, u"StateOnlineChatBalloonDisplayDuration", 5000, 0)               \
    X(Boolean, StateOnlineChatShowChat, u"StateOnlineChatShowChat", true, 0)                                           \
    X(Boolean, StateOnlinePopupPlaySound, u"StateOnlinePopupPlaySound", true, 0)                                       \
    X(String, StateOnlinePopupSound, u"StateOnlinePopupSound", MessageSound(), 0)                                      \
    X(Integer, StateOnlinePopupBalloon, u"StateOnlinePopupBalloon", -1, 0)                                             \
    X(Boolean, StateOnlineMessagePlaySound, u"StateOnlineMessagePlaySound", true, 0)                                   \
    X(String, StateOnlineMessageSound, u"StateOnlineMessageSound", InviteSound(), 0)                                   \
    X(Integer, StateOnlineMessageBalloonDisplayDuration, u"StateOnlineMessageBalloonDisplayDuration", 0, 0)            \
    X(Integer, StateOnlineMessageDisplayType, u"StateOnlineMessageDisplayType", 1, 0)                                  \
    X(Boolean, StateBusyPresencePlaySound, u"StateBusyPresencePlaySound", false, 0)                                    \
    X(String, StateBusyPresenceSound, u"StateBusyPresenceSound", PresenceSound(), 0)                                   \
    X(Integer, StateBusyPresenceDisplayDuration, u"StateBusyPresenceDisplayDuration", 0, 0)                            \
    X(Boolean, StateBusyChatPlaySound, u"StateBusyChatPlaySound", false, 0)                                            \
    X(String, StateBusyChatSound, u"StateBusyChatSound", MessageSound(), 0)                                            \
    X(Integer, StateBusyChatBalloonDisplayDuration, u"StateBusyChatBalloonDisplayDuration", 0, 0)                      \
    X(Boolean, StateBusyChatShowChat, u"StateBusyChatShowChat", false, 0)                                              \
    X(Boolean, StateBusyPopupPlaySound, u"StateBusyPopupPlaySound", false, 0)                                          \
    X(String, StateBusyPopupSound, u"StateBusyPopupSound", MessageSound(), 0)                                          \
    X(Integer, StateBusyPopupBalloon, u"StateBusyPopupBalloon", -2, 0)                                                 \
    X(Boolean, StateBusyMessagePlaySound, u"StateBusyMessagePlaySound", false, 0)                                      \
    X(String, StateBusyMessageSound, u"StateBusyMessageSound", InviteSound(), 0)                                       \
    X(Integer, StateBusyMessageBalloonDisplayDuration, u"StateBusyMessageBalloonDisplayDuration", 3000, 0)             \
    X(Integer, StateBusyMessageDisplayType, u"StateBusyMessageDisplayType", 1, 0)                                      \
    X(Boolean, StateAwayPresencePlaySound, u"StateAwayPresencePlaySound", false, 0)                                    \
    X(String, StateAwayPresenceSound, u"StateAwayPresenceSound", PresenceSound(), 0)                                   \
    X(Integer, StateAwayPresenceDisplayDuration, u"StateAwayPresenceDisplayDuration", 0, 0)                            \
    X(Boolean, StateAwayChatPlaySound, u"StateAwayChatPlaySound", true, 0)                                             \
    X(String, StateAwayChatSound, u"StateAwayChatSound", MessageSound(), 0)                                            \
    X(Integer, StateAwayChatBalloonDisplayDuration, u"StateAwayChatBalloonDisplayDuration", 0, 0)                      \
    X(Boolean, StateAwayChatShowChat, u"StateAwayChatShowChat", true, 0)                                               \
    X(Boolean, StateAwayPopupPlaySound, u"StateAwayPopupPlaySound", true, 0)                                           \
    X(String, StateAwayPopupSound, u"StateAwayPopupSound", MessageSound(), 0)                                          \
    X(Integer, StateAwayPopupBalloon, u"StateAwayPopupBalloon", -1, 0)                                                 \
    X(Boolean, StateAwayMessagePlaySound, u"StateAwayMessagePlaySound", true, 0)                                       \
    X(String, StateAwayMessageSound, u"StateAwayMessageSound", InviteSound(), 0)                                       \
    X(Integer, StateAwayMessageBalloonDisplayDuration, u"StateAwayMessageBalloonDisplayDuration", 0, 0)                \
    X(Integer, StateAwayMessageDisplayType, u"StateAwayMessageDisplayType", 1, 0)                                      \
    X(Cardinal, ChatFontColor, u"LQ.ChatFontColor", 0xFF000000u, cColour)                                              \
    X(String, ChatFontName, u"ChatFontName", u"Verdana", cUser)                                                        \
    X(Integer, ChatFontSize, u"LQ.ChatFontSize", 9, 0)                                                                 \
    X(Integer, ChatFontMinSize, u"LQ.ChatFontMinSize", 9, 0)                                                           \
    X(Boolean, ChatFontStyleBold, u"ChatFontBold", false, 0)                                                           \
    X(Boolean, ChatFontStyleItalic, u"ChatFontItalic", false, 0)                                                       \
    X(Boolean, ChatFontStyleUnderline, u"ChatFontUnderline", false, 0)                                                 \
    X(Boolean, ChatFontStyleStrikeOut, u"ChatFontStrikeOut", false, 0)                                                 \
    X(Cardinal, MessageFontColor, u"LQ.MessageFontColor", 0xFF000000u, cColour)                                        \
    X(String, MessageFontName, u"MessageFontName", u"Verdana", cUser)                                                  \
    X(Integer, MessageFontSize, u"LQ.MessageFontSize", 9, 0)                                                           \
    X(Integer, MessageFontMinSize, u"LQ.MessageFontMinSize", 9, 0)                                                     \
    X(Boolean, MessageFontStyleBold, u"MessageFontBold", false, 0)                                                     \
    X(Boolean, MessageFontStyleItalic, u"MessageFontItalic", false, 0)                                                 \
    X(Boolean, MessageFontStyleUnderline, u"MessageFontUnderline", false, 0)                                           \
    X(Boolean, MessageFontStyleStrikeOut, u"MessageFontStrikeOut", false, 0)                                           \
    X(Cardinal, PopupFontColor, u"PopupFontColor", 0xFF000000u, cColour)                                               \
    X(String, PopupFontName, u"PopupFontName", u"Verdana", cUser)                                                      \
    X(Integer, PopupFontSize, u"PopupFontSize", 9, 0)                                                                  \
    X(String, HX_ChatFontColorRGB, u"HX.ChatFontColorRGB", u"Black", 0)                                                \
    X(Integer, HX_ChatFontSize, u"HX.ChatFontSize", 9, 0)                                                              \
    X(Integer, ChatFormLeft, u"ChatFormLeft", 0, cUser)                                                                \
    X(Integer, ChatFormTop, u"ChatFormTop", 0, cUser)                                                                  \
    X(Integer, ChatFormWidth, u"ChatFormWidth", 700, cUser)                                                            \
    X(Integer, ChatFormHeight, u"ChatFormHeight", 400, cUser)                                                          \
    X(Integer, ChatFormReadingHeight, u"ChatFormReadingHeight", 85, cUser)                                             \
    X(Integer, ChatFormBottomHeight, u"ChatFormBottomHeight", 90, cUser)                                               \
    X(Integer, ChatFormRightWidth, u"ChatFormRightWidth", 159, cUser)                                                  \
    X(Integer, ChatFormHSplitterState, u"ChatFormHSplitterState", 0, cUser)                                            \
    X(Integer, ChatFormVSplitterState, u"ChatFormVSplitterState", 0, 0)                                                \
    X(Integer, MainFormLeft, u"MainFormLeft", 0, cUser)                                                                \
    X(Integer, MainFormTop, u"MainFormTop", 0, cUser)                                                                  \
    X(Integer, MainFormWidth, u"MainFormWidth", 483, cUser)                                                            \
    X(Integer, MainFormHeight, u"MainFormHeight", 720, cUser)                                                          \
    X(Integer, MainFormVisibleState, u"MainFormVisibleState", 0, cUser)                                                \
    X(Integer, ConferenceDetailsFormLeft, u"ConferenceDetailsFormLeft", 0, cUser)                                      \
    X(Integer, ConferenceDetailsFormTop, u"ConferenceDetailsFormTop", 0, cUser)                                        \
    X(Integer, ConferenceDetailsFormWidth, u"ConferenceDetailsFormWidth", 0, cUser)                                    \
    X(Integer, ConferenceDetailsFormHeight, u"ConferenceDetailsFormHeight", 0, cUser)                                  \
    X(Integer, ConferenceEditFormLeft, u"ConferenceEditFormLeft", 0, cUser)                                            \
    X(Integer, ConferenceEditFormTop, u"ConferenceEditFormTop", 0, cUser)                                              \
    X(Integer, ConferenceEditFormWidth, u"ConferenceEditFormWidth", 0, cUser)                                          \
    X(Integer, ConferenceEditFormHeight, u"ConferenceEditFormHeight", 0, cUser)                                        \
    X(Integer, SettingsFormLeft, u"SettingsFormLeft", 0, cUser)                                                        \
    X(Integer, SettingsFormTop, u"SettingsFormTop", 0, cUser)                                                          \
    X(Integer, SettingsFormWidth, u"SettingsFormWidth", 0, cUser)                                                      \
    X(Integer, SettingsFormHeight, u"SettingsFormHeight", 0, cUser)                                                    \
    X(Integer, PopupReceiveFormLeft, u"PopupReceiveFormLeft", 0, cUser)                                                \
    X(Integer, PopupReceiveFormTop, u"PopupReceiveFormTop", 0, cUser)                                                  \
    X(Integer, PopupReceiveFormWidth, u"PopupReceiveFormWidth", 600, cUser)                                            \
    X(Integer, PopupReceiveFormHeight, u"PopupReceiveFormHeight", 500, cUser)                                          \
    X(Integer, PopupSendFormLeft, u"PopupSendFormLeft", 0, cUser)                                                      \
    X(Integer, PopupSendFormTop, u"PopupSendFormTop", 0, cUser)                                                        \
    X(Integer, PopupSendFormWidth, u"PopupSendFormWidth", 600, cUser)                                                  \
    X(Integer, PopupSendFormHeight, u"PopupSendFormHeight", 500, cUser)                                                \
    X(Integer, ConferenceCenterFormWidth, u"ConferenceCenterWidth", 600, cUser)                                        \
    X(Boolean, LQ_Account_ShowFirstName, u"LQ.Account.ShowFirstName", true, 0)                                         \
    X(Boolean, LQ_Account_ShowLastName, u"LQ.Account.ShowLastName", true, 0)                                           \
    X(Boolean, LQ_Account_ShowZip, u"LQ.Account.ShowZip", true, 0)                                                     \
    X(Boolean, LQ_Account_ShowState, u"LQ.Account.ShowState", true, 0)                                                 \
    X(Boolean, LQ_Account_ShowCompany, u"LQ.Account.ShowCompany", true, 0)                                             \
    X(Boolean, LQ_Account_ShowGender, u"LQ.Account.ShowGender", true, 0)                                               \
    X(Boolean, LQ_Account_ShowPhone, u"LQ.Account.ShowPhone", true, 0)                                                 \
    X(Boolean, LQ_Account_ShowAddress2, u"LQ.Account.ShowAddress2", true, 0)                                           \
    X(Boolean, LQ_Account_ShowCountry, u"LQ.Account.ShowCountry", true, 0)                                             \
    X(Boolean, LQ_Account_ShowAddress1, u"LQ.Account.ShowAddress1", true, 0)                                           \
    X(Boolean, LQ_Account_ShowDOB, u"LQ.Account.ShowDOB", true, 0)                                                     \
    X(Boolean, LQ_Account_ShowCity, u"LQ.Account.ShowCity", true, 0)                                                   \
    X(Boolean, FeatureAnnotate, u"FeatureAnnotate", true, 0)                                                           \
    X(Boolean, FeatureAudio, u"FeatureAudio", true, 0)                                                                 \
    X(Boolean, FeatureAudioFullDuplex, u"FeatureAudioFullDuplex", true, 0)                                             \
    X(Boolean, FeatureChat, u"FeatureChat", true, 0)                                                                   \
    X(Boolean, FeatureRemoteFileAccess, u"FeatureRemoteFileAccess", true, 0)                                           \
    X(Boolean, FeatureInvites, u"FeatureInvites", true, 0)                                                             \
    X(Boolean, FeatureJoinLeaveSound, u"FeatureJoinLeaveSound", true, 0)                                               \
    X(Boolean, FeatureNetworkTools, u"FeatureNetworkTools", true, 0)                                                   \
    X(Boolean, FeatureOutlookIntegration, u"FeatureOutlookIntegration", true, 0)                                       \
    X(Boolean, FeaturePrintShare, u"FeaturePrintShare", true, 0)                                                       \
    X(Boolean, FeatureQA, u"FeatureQA", true, 0)                                                                       \
    X(Boolean, FeatureRaiseHand, u"FeatureRaiseHand", true, 0)                                                         \
    X(Boolean, FeatureRecord, u"FeatureRecord", true, 0)                                                               \
    X(Boolean, FeatureRemoteControl, u"FeatureRemoteControl", true, 0)                                                 \
    X(Boolean, FeatureSaveShare, u"FeatureSaveShare", true, 0)                                                         \
    X(Boolean, FeatureServerSideRecording, u"FeatureServerSideRecording", true, 0)                                     \
    X(Boolean, FeatureShareApplication, u"FeatureShareApplication", true, 0)                                           \
    X(Boolean, FeatureShareDesktop, u"FeatureShareDesktop", true, 0)                                                   \
    X(Boolean, FeatureShareDocument, u"FeatureShareDocument", true, 0)                                                 \
    X(Boolean, FeatureShareFiles, u"FeatureShareFiles", true, 0)                                                       \
    X(Boolean, FeatureShareMedia, u"FeatureShareMedia", true, 0)                                                       \
    X(Boolean, FeatureSharePowerPoint, u"FeatureSharePowerPoint", true, 0)                                             \
    X(Boolean, FeatureShareRegion, u"FeatureShareRegion", true, 0)                                                     \
    X(Boolean, FeatureShareWebBrowser, u"FeatureShareWebBrowser", true, 0)                                             \
    X(Boolean, FeatureShareWhiteboard, u"FeatureShareWhiteboard", true, 0)                                             \
    X(Boolean, FeatureStoreFiles, u"FeatureStoreFiles", true, 0)                                                       \
    X(Boolean, FeatureSystemInfo, u"FeatureSystemInfo", true, 0)                                                       \
    X(Boolean, FeatureVideo, u"FeatureVideo", true, 0)                                                                 \
    X(Boolean, FeatureVideoXvf, u"FeatureVideoXvf", true, 0)                                                           \
    X(Boolean, FeatureVoiceActivation, u"FeatureVoiceActivation", true, 0)                                             \
    X(Boolean, FeatureRemoteGiveControl, u"FeatureRemoteGiveControl", true, 0)                                         \
    X(Boolean, PrivilegeAnnotate, u"PrivilegeAnnotate", true, 0)                                                       \
    X(Boolean, PrivilegeChat, u"PrivilegeChat", true, 0)                                                               \
    X(Boolean, PrivilegeControlFocus, u"PrivilegeControlFocus", true, 0)                                               \
    X(Boolean, PrivilegeControlLayout, u"PrivilegeControlLayout", true, 0)                                             \
    X(Boolean, PrivilegeRemoteFileAccess, u"PrivilegeRemoteFileAccess", true, 0)                                       \
    X(Boolean, PrivilegePrint, u"PrivilegePrint", true, 0)                                                             \
    X(Boolean, PrivilegeQA, u"PrivilegeQA", true, 0)                                                                   \
    X(Boolean, PrivilegeRaiseHand, u"PrivilegeRaiseHand", true, 0)                                                     \
    X(Boolean, PrivilegeRecord, u"PrivilegeRecord", true, 0)                                                           \
    X(Boolean, PrivilegeRemoteControl, u"PrivilegeRemoteControl", true, 0)                                             \
    X(Boolean, PrivilegeSave, u"PrivilegeSave", true, 0)                                                               \
    X(Boolean, PrivilegeViewAnyPage, u"PrivilegeViewAnyPage", true, 0)                                                 \
    X(Boolean, PrivilegeViewAnyShare, u"PrivilegeViewAnyShare", true, 0)                                               \
    X(Boolean, PrivilegeViewAttendeeList, u"PrivilegeViewAttendeeList", true, 0)                                       \
    X(Boolean, PrivilegeViewAttendeePhoneNumbers, u"PrivilegeViewAttendeePhoneNumbers", true, 0)                       \
    X(Boolean, PrivilegeViewThumbnails, u"PrivilegeViewThumbnails", true, 0)                                           \
    X(Boolean, PrivilegeRemoteGiveControl, u"PrivilegeRemoteGiveControl", true, 0)                                     \
    X(Boolean, AudioEnable, u"AudioEnable", true, 0)                                                                   \
    X(Boolean, AudioVAD, u"AudioVAD", true, 0)                                                                         \
    X(Boolean, RecordIncludeAudio, u"RecordIncludeAudio", true, 0)                                                     \
    X(Boolean, NotifyBalloonJoin, u"NotifyBalloonJoin", true, 0)                                                       \
    X(Boolean, NotifyBalloonLeave, u"NotifyBalloonLeave", true, 0)                                                     \
    X(Boolean, NotifySoundChat, u"NotifySoundChat", true, 0)                                                           \
    X(Boolean, NotifySoundJoin, u"NotifySoundJoin", true, 0)                                                           \
    X(Boolean, NotifySoundLeave, u"NotifySoundLeave", true, 0)                                                         \
    X(Boolean, ForceHostPassword, u"ForceHostPassword", true, 0)                                                       \
    X(Boolean, ForceParticipantPassword, u"ForceParticipantPassword", true, 0)                                         \
    X(Boolean, ForcePresenterPassword, u"ForcePresenterPassword", true, 0)                                             \
    X(Boolean, ForceUnlistMeeting, u"ForceUnlistMeeting", true, 0)                                                     \
    X(Integer, AudioHotKey, u"AudioHotKey", 0, 0)                                                                      \
    X(Integer, ShareStoreMode, u"ShareStoreMode", 1, 0)                                                                \
    X(Integer, MaxVideoResolution, u"MaxVideoResolution", 5, 0)                                                        \
    X(Integer, MaxVideoFrames, u"MaxVideoFrames", 30, 0)                                                               \
    X(Integer, AutoEnableState, u"AutoEnableState", 0, 0)                                                              \
    X(Integer, AutoEnableMinutes, u"AutoEnableMinutes", 15, 0)                                                         \
    X(Integer, Layout, u"Layout", 0, cNoFile)                                                                          \
    X(Boolean, FullScreen, u"FullScreen", false, cNoFile)                                                              \
    X(Integer, AudioType, u"AudioType", 2, cNoFile)                                                                    \
    X(Integer, AudioSources, u"AudioSources", 1, cNoFile)                                                              \
    X(Integer, AudioBand, u"AudioBand", 1, cNoFile)                                                                    \
    X(String, AudioPhoneNumber, u"AudioPhoneNumber", u"000-000-0000", cNoFile)                                         \
    X(String, AudioAttendeePin, u"AudioAttendeePin", u"0000", cNoFile)                                                 \
    X(Integer, VideoType, u"VideoType", 2, cNoFile)                                                                    \
    X(Integer, VideoQuality, u"VideoQuality", 0, cNoFile)                                                              \
    X(Integer, MaxVideoBitRate, u"MaxVideoBitrate", 0, cNoFile)                                                        \
    X(String, AudioConferenceCode, u"AudioConferenceCode", u"", cNoFile)                                               \
    X(Integer, VideoCodec, u"VideoCodec", 0, cNoFile)                                                                  \
    X(Integer, VideoAspectRatio, u"VideoAspectRatio", 0, cNoFile)                                                      \
    X(Boolean, AudioSelfControl, u"AudioSelfControl", true, cNoFile)                                                   \
    X(Boolean, VideoSelfControl, u"VideoSelfControl", true, cNoFile)

// Kept per contact priority (index 0 high, 1 medium, 2 low) as items of one option per key.
#define VX_LQ_PRIORITY_OPTIONS(X)                                                                                      \
    X(Boolean, PresencePlaySound, true, false, false)                                                                  \
    X(String, PresenceSound, PresenceSound(), PresenceSound(), PresenceSound())                                        \
    X(Integer, PresenceDisplayDuration, 4000, 3000, 2000)                                                              \
    X(Boolean, ChatPlaySound, true, true, false)                                                                       \
    X(String, ChatSound, MessageSound(), MessageSound(), MessageSound())                                               \
    X(Integer, ChatDisplayDuration, 10000, 5000, 3000)                                                                 \
    X(Boolean, ChatShowChat, true, true, false)                                                                        \
    X(Boolean, PopupPlaySound, true, true, false)                                                                      \
    X(String, PopupSound, MessageSound(), MessageSound(), MessageSound())                                              \
    X(Integer, PopupDisplayDuration, 10000, 5000, 3000)                                                                \
    X(Boolean, InvitePlaySound, true, true, false)                                                                     \
    X(String, InviteSound, InviteSound(), InviteSound(), InviteSound())                                                \
    X(Integer, InviteDisplayDuration, 0, 0, 30000)                                                                     \
    X(Integer, InviteDisplayType, 1, 1, 1)

// The two classes refer to each other: the settings keep a pointer to the file object, and the
// file object owns the settings. A pointer needs only the name of the class, so this declaration
// is enough until the full one further down.
class TXMLLQSettingsData;

// Holds the options of one account in two ways. Rows of the large table become one heap object
// each, reached by a getter that hands out a reference, so reading and writing go through the
// option object. The priority options have no object here: they are read and written as values by
// key and index, through methods that are not const. A new ordinary option needs only a new table
// row to get its field and its getter.
class TXMLLQSettings : public TObject, public IvxXMLSettingProperties {
  public:
    // The owner is kept as a bare pointer, so it must outlive this object; that holds while the
    // object sits in the owner's FSettings. The getters dereference their fields without a test,
    // so every option object has to exist by the time construction is finished. The explicit
    // keyword stops a file object pointer from turning into a settings object by accident.
    explicit TXMLLQSettings(TXMLLQSettingsData* lOwner);
    // The option objects go with their unique_ptr fields. FOwner must not be deleted here, since
    // the owner is the one that frees this object.
    ~TXMLLQSettings() override;
    // The unique_ptr fields already rule out a member by member copy; saying so here gives a clear
    // error at the place of the call. Declaring it also keeps the compiler from adding a move
    // constructor, so a settings object stays at the address where it was made.
    TXMLLQSettings(const TXMLLQSettings&) = delete;
    // Assignment would have to replace the option objects, and references that callers got from
    // the getters would then point to freed memory.
    TXMLLQSettings& operator=(const TXMLLQSettings&) = delete;

// For the AwaySeconds row this gives "TvxXMLInteger& GetAwaySeconds() const", which returns
// *FAwaySeconds. The method is const, yet the reference is not: a unique_ptr does not pass its own
// constness on to its target, so an option can be changed even through a const settings object.
// The columns key, dflt and flags are unused here but must be listed, because each row supplies
// five arguments.
#define VX_LQ_GETTER(kind, property, key, dflt, flags)                                                                 \
    TvxXML##kind& Get##property() const {                                                                              \
        return *F##property;                                                                                           \
    }
    // Makes one getter per row. Two rows with the same property name fail to compile here, but two
    // rows with the same key do not, so a copied row needs its key checked by eye. The helper
    // macro is removed right after use, while VX_LQ_OPTIONS stays defined so that other code can
    // expand the same table with macros of its own.
    VX_LQ_OPTIONS(VX_LQ_GETTER)
#undef VX_LQ_GETTER

#define VX_LQ_INDEXED(kind, key, d0, d1, d2)                                                                           \
    LQ##kind Get##key(int32_t lIndex);                                                                                 \
    void Set##key(int32_t lIndex, const LQ##kind& v);
    VX_LQ_PRIORITY_OPTIONS(VX_LQ_INDEXED)
#undef VX_LQ_INDEXED

    TFontStyles GetChatFontStyles() const;
    // The table has no row for a whole set of styles; it has four Booleans, ChatFontStyleBold,
    // Italic, Underline and StrikeOut, stored under keys such as "ChatFontBold". They carry flag 0
    // and so fall under the administrator's control, unlike ChatFontName, which is marked cUser.
    void SetChatFontStyles(TFontStyles v);
    // The message font has its own four style rows, with keys from "MessageFontBold" to
    // "MessageFontStrikeOut", independent of those of the chat font. The set is returned by value,
    // so altering the result changes no option until it is passed to the setter.
    TFontStyles GetMessageFontStyles() const;
    // Takes a whole set rather than a single style. To switch one style, start from the result of
    // GetMessageFontStyles, change that style and pass the set back; a set holding only the new
    // style says that the others are off.
    void SetMessageFontStyles(TFontStyles v);
    // The table has colour, name and size rows for the popup font but no style rows, so there is
    // nothing to read and the answer is the same for every account. Real popup styles would need
    // rows of their own, like the four of the chat font, and bodies for this pair of methods.
    TFontStyles GetPopupFontStyles() const {
        // The empty braces build a default TFontStyles, with no style taken from any option.
        return {};
    }
    // Accepts a set and drops it, which keeps the popup font callable in the same way as the other
    // two fonts. A later GetPopupFontStyles still returns the default set, so a caller must not
    // expect to read back what it wrote. The parameter has no name because it is not used.
    void SetPopupFontStyles(TFontStyles) {}
    // Not to be confused with GetDefaultMessageType, which the table generates: that one returns
    // the option object with its raw Integer, this one a value of the enumeration. Code that has
    // to choose a kind of message wants this method, and code that edits the setting wants the
    // option object.
    TDefaultMessageType GetEffectiveDefaultMessageType() const;

    // Implements IvxXMLSettingProperties, so code that knows only that interface can go through
    // the options without naming this class. The list is returned by value and belongs to the
    // caller; adding or removing entries in it does not alter the settings object.
    std::vector<TvxXMLSettingProperty> GetSettingProperties() const override;

  private:
    // Serves the getters made from the priority table. The index is the contact priority, 0 to 2,
    // and the default is the column for that priority: for ChatDisplayDuration, 10000, 5000 or
    // 3000, so index 1 goes with 5000. T is deduced from lDefault, which must therefore already
    // have the option's value type; a bare u"" literal would deduce a character array instead of
    // String. Only the declaration stands here, so the body must be visible wherever the template
    // is used.
    template <class T> T ReadIndexed(const char16_t* lKey, int32_t lIndex, const T& lDefault, const char16_t* lMethod);
    // The counterpart of ReadIndexed for the setters. Both v and lDefault take part in deducing T,
    // so they must have exactly the same type: a String beside a character literal, or an int32_t
    // beside a uint32_t, does not compile. The three priorities are items of one option per key,
    // so a write concerns one item of a value that also holds the other two.
    template <class T>
    void WriteIndexed(const char16_t* lKey, int32_t lIndex, const T& v, const T& lDefault, const char16_t* lMethod);

    // Points back to the file object and does not own it. The owner holds this object in a
    // unique_ptr, so owning it here as well would make each free the other.
    TXMLLQSettingsData* FOwner;
    // Declared before the option fields on purpose of order: members are built from top to bottom
    // and destroyed from bottom to top, so this one exists before the first option object is made
    // and is still there when the last one is freed. Keep it above them if an option refers to it.
    AdminDocAttribute FAdminDoc{String()};
// For the HideSelf row this gives "std::unique_ptr<TvxXMLBoolean> FHideSelf;". The pointer starts
// out null, and neither the default nor the flags of the row take effect here; they matter when
// the option object is created.
#define VX_LQ_FIELD(kind, property, key, dflt, flags) std::unique_ptr<TvxXML##kind> F##property;
    // Expanding the same table as for the getters keeps fields and getters paired one to one. The
    // fields are initialised in table order, however a constructor lists them, and destroyed in
    // reverse, so VideoSelfControl goes first and ShowMainWindowAtStartUp last. Adding, removing
    // or moving a row changes the layout of the class, so all code that includes this header has
    // to be rebuilt together.
    VX_LQ_OPTIONS(VX_LQ_FIELD)
#undef VX_LQ_FIELD
};

// The settings file as a whole. It holds the options that do not belong to an account, and a
// single TXMLLQSettings object for the account in use. Accounts are addressed by position or by
// login, depending on the method. The normal course is to construct it on a document, pick a
// section with AddUser, work through the active settings and save, at the latest when the object
// is freed.
class TXMLLQSettingsData : public TvxXMLFileEx {
  public:
    // The document is the caller's; the file is saved when this object is freed.
    explicit TXMLLQSettingsData(TvxXmlDocumentEx* XmlDocumentEx);
    // Saving on release has to happen while this class is still intact. Save is virtual, but once
    // this destructor has finished, a call from a base destructor reaches the base version, and
    // the read-only values would then not be taken out first. The document belongs to the caller
    // and must still exist at this point.
    ~TXMLLQSettingsData() override;

    // The result is a bare pointer to an object that stays owned by this class. Callers must not
    // delete it, nor keep it beyond the life of the file object. The same goes for references to
    // options obtained through it.
    TXMLLQSettings* GetActiveSettings();
    // The index here is the position of an account, not a contact priority as in the indexed
    // getters of TXMLLQSettings. The class has one FSettings member rather than one per account,
    // so ask for the pointer again after switching accounts instead of holding on to pointers for
    // several of them.
    TXMLLQSettings* SettingsAtIndex(int32_t Index);
    // Selects the login's section and gives it its first font values.
    void AddUser(int32_t Index, const String& LoginID);
    // Both arguments are positions, as in SettingsAtIndex. An index remembered from before the
    // move may stand for another account afterwards, so callers that keep positions have to work
    // them out again.
    void MoveUser(int32_t FromIndex, int32_t ToIndex);
    // Finds the account by its login, where MoveUser and SettingsAtIndex go by position, so the
    // caller need not know where the account stands. Positions remembered for other accounts may
    // no longer fit after a deletion.
    void DeleteUser(const String& LoginID);
    // Values the server made read-only leave the file first.
    void Save() override;
    // The step that Save takes before writing. Its effect is on the document in memory, so the
    // file itself changes only with the next save. It is public, so it can also be run without
    // saving.
    void DeleteReadOnlyNodes();
    // Reports the switch only; it does not tell whether there are nodes to delete or whether any
    // have been deleted.
    bool GetDeleteXMLNodes() const { return FDeleteXMLNodes; }
    // Only stores the switch: no node is removed or brought back by this call. Set it before the
    // save it is meant for, and remember that freeing the object saves too.
    void SetDeleteXMLNodes(bool v) { FDeleteXMLNodes = v; }

// These options belong to the file as a whole and live in this class, not in TXMLLQSettings. Rows
// have four columns, without flags, so the macros for the account table cannot be used on them and
// the reverse. Property and key differ for the Office programs: Excel is stored as
// "IntegrateExcel". The nine Booleans default to off, and TobrelButtons is the one Integer, with
// default 3.
#define VX_LQ_ROOT_OPTIONS(X)                                                                                          \
    X(Boolean, Excel, u"IntegrateExcel", false)                                                                        \
    X(Boolean, Word, u"IntegrateWord", false)                                                                          \
    X(Boolean, Outlook, u"IntegrateOutlook", false)                                                                    \
    X(Boolean, PowerPoint, u"IntegratePowerPoint", false)                                                              \
    X(Boolean, Access, u"IntegrateAccess", false)                                                                      \
    X(Boolean, Project, u"IntegrateProject", false)                                                                    \
    X(Boolean, FrontPage, u"IntegrateFrontPage", false)                                                                \
    X(Boolean, Visio, u"IntegrateVisio", false)                                                                        \
    X(Boolean, Publisher, u"IntegratePublisher", false)                                                                \
    X(Integer, TobrelButtons, u"TobrelButtons", 3)
// Works like the getter of the account options: the Excel row gives "TvxXMLBoolean& GetExcel()
// const". The field is dereferenced without a test, so the object must have been created by the
// constructor, and the reference allows writing although the method is const.
#define VX_LQ_ROOT_GETTER(kind, property, key, dflt)                                                                   \
    TvxXML##kind& Get##property() const {                                                                              \
        return *F##property;                                                                                           \
    }
    // Adds ten getters to this class. Short property names such as Access or Project become
    // GetAccess and GetProject, so check a new row against the names in the base class: a method
    // of the same name there would be hidden without an error.
    VX_LQ_ROOT_OPTIONS(VX_LQ_ROOT_GETTER)
#undef VX_LQ_ROOT_GETTER

  private:
    // The only owner of the account settings; the pointers given out by this class do not share in
    // the ownership. As it is declared first, it is destroyed after the root options below, unless
    // it is reset earlier. The destructor of TXMLLQSettings must therefore not reach through its
    // owner for those options.
    std::unique_ptr<TXMLLQSettings> FSettings;
    // On from the start, so a caller that wants read-only values to be left alone has to switch it
    // off explicitly.
    bool FDeleteXMLNodes = true;
// The Word row gives "std::unique_ptr<TvxXMLBoolean> FWord;", null until an object is assigned.
// The key and the default are not used at this point, only when the option is created.
#define VX_LQ_ROOT_FIELD(kind, property, key, dflt) std::unique_ptr<TvxXML##kind> F##property;
    // Uses the same rows as the getters above, so a new row yields both its field and its getter.
    // The object behind the field still has to be created before that getter is first called.
    VX_LQ_ROOT_OPTIONS(VX_LQ_ROOT_FIELD)
#undef VX_LQ_ROOT_FIELD
};
