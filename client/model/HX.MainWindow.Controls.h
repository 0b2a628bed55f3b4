// The main window's menu and tool-bar rules: which items show, which are enabled, checked or carry which
// text, worked out from the logic's answers. The window reads the answers once, asks these functions and
// applies what comes back; nothing here touches a widget.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/SysUtils.h"

// What a rule does to one control. Only the property a rule names changes; the others keep their state.
enum class TControlProperty : uint8_t { Visible, Enabled, Checked, Text, Hint, Image };

struct TControlChange {
    String Control;
    TControlProperty Property = TControlProperty::Visible;
    bool Flag = false; // Visible, Enabled, Checked
    String Value;      // Text, Hint, Image (a name in the image list)
};

// The changes in the order the rules make them. A later change of the same property overrides an earlier
// one; the window applies them in order, so that a control and the twin in its tag end as the rules say.
class TControlStates {
  public:
    void SetVisible(const String& lControl, bool lValue);
    void SetEnabled(const String& lControl, bool lValue);
    void SetChecked(const String& lControl, bool lValue);
    void SetText(const String& lControl, const String& lValue);
    void SetHint(const String& lControl, const String& lValue);
    void SetImage(const String& lControl, const String& lValue);
    void Append(const TControlStates& lOther);

    const std::vector<TControlChange>& Changes() const { return FChanges; }
    bool IsEmpty() const { return FChanges.empty(); }
    // The last value a rule gave, or nothing when no rule set that property.
    std::optional<bool> Visible(const String& lControl) const;
    std::optional<bool> Enabled(const String& lControl) const;
    std::optional<bool> Checked(const String& lControl) const;
    std::optional<String> Text(const String& lControl) const;
    std::optional<String> Hint(const String& lControl) const;
    std::optional<String> Image(const String& lControl) const;

  private:
    void AddFlag(const String& lControl, TControlProperty lProperty, bool lValue);
    void AddValue(const String& lControl, TControlProperty lProperty, const String& lValue);
    const TControlChange* Last(const String& lControl, TControlProperty lProperty) const;

    std::vector<TControlChange> FChanges;
};

// ---------------------------------------------------------------- the whole recomputation

// The logic's answers that the control rules read, taken once per recomputation. Answers of logic that
// does not exist in this client yet (share and video logic) stay false.
struct TMainControlsFacts {
    bool ConferenceHasOpened = false;

    // the local user
    bool Host = false;                   // attendee logic: my level is host
    bool PresenterOrParticipant = false; // attendee logic
    TUserLevel Level = ulParticipant;    // the engine's level of the local user
    bool SyncViewingEnabled = false;
    bool RecordEnabled = false;

    // meeting features and state
    bool ModeEnable = false;
    bool InviteAvailable = false;
    bool InviteEnable = false;
    bool LockAvailable = false;
    bool LockEnable = false;
    bool Locked = false;
    bool WaitingRoomAvailable = false;
    bool WaitingRoomEnable = false;
    bool AutomaticRecordAvailable = false;
    bool FeatureRecordingAvailable = false;
    bool Recording = false; // a recording window exists and records
    bool DefaultRoleEnabled = false;
    bool RoomSystemAvailable = false;
    bool ApplyMyLayoutEnabled = false;
    bool FollowMyLayoutEnabled = false;
    bool VerticalAECM = false; // design-application mode
    bool RaiseHandAvailable = false;
    bool WhiteLabel = false;
    String WLOnlineManualURL;
    String WLTroubleshootingURL;
    int32_t MaxVideoWidth = 0;
    int32_t MaxVideoHeight = 0;
    int32_t DefaultMaxVideoWidth = 0;
    int32_t DefaultMaxVideoHeight = 0;

    // sharing
    bool ShareAvailable = false;
    bool ShareEnable = false;
    bool ShareApplicationAvailable = false;
    bool ShareDesktopAvailable = false;
    bool ShareFilesAvailable = false;
    bool ShareWhiteboardAvailable = false;
    bool ShareHandoutsAvailable = false;
    bool ShareRegionAvailable = false;
    bool ShareWebBrowserAvailable = false;

    // chat
    bool ChatAvailable = false;
    bool NewChatEnable = false;

    // video
    bool VideoAvailable = false;
    bool MyVideoAvailable = false;
    bool AllVideoStartEnabled = false;
    bool AllVideoPauseEnabled = false;
    bool AllVideoStopEnabled = false;

    // audio
    bool AudioAvailable = false;
    bool MyAudioAvailable = false;
    bool AudioVoIP = false;
    bool AudioVoIPtoPSTN = false;
    bool AudioQVPC = false;  // the phone client
    bool AudioPhone = false; // telephone audio
    bool AllAudioMuteEnabled = false;
    bool AllAudioUnmuteEnabled = false;
    bool MyAudioSettingVisible = false; // the hidden own-audio item, as the window shows it
};

// The resolution menu's update, which the video controls carry out.
struct TVideoResolutionUpdate {
    TUserLevel Level = ulParticipant;
    int32_t MaxWidth = 0;
    int32_t MaxHeight = 0;
    int32_t DefaultMaxWidth = 0;
    int32_t DefaultMaxHeight = 0;
};

struct TMainControlsUpdate {
    // False before the meeting has opened: the window changes nothing at all.
    bool Applies = false;
    TControlStates States;
    // Panel features to hide when the meeting lacks them.
    bool HideFilesHandouts = false;
    bool HideChatFeature = false;
    TVideoResolutionUpdate Resolution;
};

TMainControlsUpdate MainControls(const TMainControlsFacts& lFacts);

// ---------------------------------------------------------------- narrower updates

// Menus and tool-bar areas while the meeting prepares (show false: all hidden) and once it has opened.
TControlStates MenusUntilPreparationComplete(bool lShow, const TMainControlsFacts& lFacts);

// The item texts that carry the product's name.
TControlStates MainMenuMessages(const String& lProductName);

struct TLockFacts {
    bool UseWaitingList = false;
    bool WaitingRoomEnable = false;
    bool WaitingRoomLimitedClosed = false;
    bool LockAvailable = false;
    bool LockEnable = false;
};

struct TLockNotice {
    String Caption;
    String Message;
    String Image; // notification image of the image list
};

struct TLockControlsUpdate {
    TControlStates States;
    TLockNotice Notice;
};

// With a waiting list lLocked means the waiting room is closed, otherwise that the meeting is locked.
TLockControlsUpdate LockControls(const TLockFacts& lFacts, bool lLocked);

struct TRoleFacts {
    bool MakeHostEnabled = false;
    bool MakePresenterEnabled = false;
    bool MakeParticipantEnabled = false;
    bool ExistingOtherAttendees = false;
};

TControlStates MakeMenuControls(const TRoleFacts& lFacts);
// The role and new-chat items after the attendee count changed (the make menus included).
TControlStates AttendeeNumberControls(const TRoleFacts& lFacts);

// The radio item of the default role that matches the level.
TControlStates DefaultRoleMenu(TUserLevel lRole);

struct TFeatureFacts {
    bool Host = false;
    bool InviteDialOutAvailable = false;
    bool RoomSystemAvailable = false;
    bool VerticalAECM = false;
    bool ShareApplicationAvailable = false;
    bool ShareEnable = false;
};

// What a change of the meeting's feature set shows beyond the whole recomputation.
TControlStates FeatureControls(const TFeatureFacts& lFacts);

// The share tab strip shows its tabs only to users who may look at any share or control the focus.
bool ShareTabsVisible(TPrivileges lPrivileges);

// What the window does when a user's level changed.
struct TUserLevelPlan {
    bool OnlyMakeMenus = false; // another user: only the change-role items follow
    bool CloseMenus = false;
    bool HostControllerVisible = false;
    std::optional<String> HostControllerText;
    bool ReopenShareAndInvitePopups = false; // closed and re-opened later, when on screen
    bool CloseShareAndInvitePopups = false;
    bool CloseRaiseHandPopup = false;
    bool ReopenRaiseHandPopup = false; // closed and re-opened later, when on screen
    bool CloseAllDevicesAndMakePopups = false;
    bool InquireRecordingState = false;
};

TUserLevelPlan UserLevelPlan(bool lLocalUser, TUserLevel lLevel, bool lAutomaticRecordEnabled);

// ---------------------------------------------------------------- reading the logic

// Reads the answers from the logic singletons and the engine. lRecording and lMyAudioSettingVisible are
// the window's own state. Before the meeting has opened only ConferenceHasOpened is read.
TMainControlsFacts ReadMainControlsFacts(bool lRecording, bool lMyAudioSettingVisible);
TLockFacts ReadLockFacts();
TRoleFacts ReadRoleFacts();
TFeatureFacts ReadFeatureFacts();
