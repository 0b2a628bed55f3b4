// The rules of the device set-up windows worked out without widgets: which frames and groups of the set-up
// wizard show, its caption and size; the phone frame's texts; the audio preference's choices, what applying one
// asks of the meeting, and the keys its telephone boxes take; the device message's look.
#pragma once

#include <cstdint>

#include "client/logic/HX.View.Configurator.h"
#include "common/vxConferenceTypes.h"
#include "conference/vxDeviceDatabase.h"
#include "platform/rtl/Types.h"

// ---------------------------------------------------------------- set-up wizard

struct TConfiguratorInput {
    TConfiguratorParts Parts;
    bool SettingPage = false;
    bool Automatically = false;
    // The meeting has VoIP together with a telephone conference.
    bool VoIPtoPSTN = false;
    // The user's own audio conference type is VoIP.
    bool MyAudioIsVoIP = false;
};

struct TConfiguratorLayout {
    bool VideoFrame = false;
    // The microphone and speaker groups of the audio frame.
    bool AudioDevices = false;
    // The "Change Audio Setting" group.
    bool ChangeAudioSetting = false;
    bool AudioFrame = false;
    bool PhoneFrame = false;
    bool Message = false;
    bool HelpButton = false;
    String Caption;
};

TConfiguratorLayout ConfiguratorLayout(const TConfiguratorInput& lInput);

// The wizard keeps at least its designed width.
inline constexpr float cConfiguratorMinWidth = 516;
int32_t ConfiguratorClientWidth(float lFlowWidth, float lMarginsLeftRight, bool lWizard);

// ---------------------------------------------------------------- phone frame

struct TPhoneFrameTexts {
    String Number;
    String CodeTitle;
    String CodeText;
};
// lIsPhone: the meeting's audio is a telephone conference.
TPhoneFrameTexts PhoneFrameTexts(bool lIsPhone, const String& lNumber, const String& lCode, const String& lPin);

// ---------------------------------------------------------------- audio preference

enum TSelectedStatus : uint8_t { ssNone, ssVoIP, ssDialMe, ssDialIn, ssAlready };

struct TAudioPreferenceOffer {
    bool VoIP = false;
    bool DialMe = false;
    // Dial in and "already dialed in" come together.
    bool DialIn = false;
};

// The choice shown: the one kept when made before, else the first offered in the order VoIP, dial me, dial in,
// already dialled; none when nothing is offered.
TSelectedStatus InitialAudioChoice(TSelectedStatus lKept, const TAudioPreferenceOffer& lOffer);

// What applying (OK) or cancelling asks of the meeting.
struct TAudioPreferenceApplyInput {
    bool VoIPtoPSTN = false;
    // The meeting uses the service's phone conferencing alone.
    bool PhoneConferencingOnly = false;
    TSelectedStatus Choice = ssNone;
    TAudioConferenceType MyType = actNone;
    bool Apply = false;
};

struct TAudioPreferenceApply {
    TConfiguratorParts Parts;
    TAudioConferenceType NewType = actNone;
    bool TypeChanged = false;
    // UpdateIntegratedAudio's argument and SetAudioPhoneConferenceMode's; only for VoIP with phone conference.
    bool SetsPhoneMode = false;
    bool Switched = false;
    bool PhoneConferenceMode = false;
    // Only when applying.
    bool SetsDialType = false;
    TAudioDialType DialType = dtNone;
};

TAudioPreferenceApply AudioPreferenceApply(const TAudioPreferenceApplyInput& lInput);

// The three telephone boxes of the dial dialogs.
enum TPhoneField : uint8_t { pfPrefix, pfNumber, pfExtension };
// Whether a typed character is kept; backspace always is, anything above code 255 never.
bool PhoneFieldAccepts(TPhoneField lField, char16_t lChar);

// The dial-in numbers label grows when both toll numbers are listed; the window when the PIN step shows as well.
inline constexpr float cAudioPreferenceHeight = 590;
inline constexpr float cDialInNumbersTallHeight = 48;
inline constexpr float cAudioPreferenceTallExtra = 24;

// ---------------------------------------------------------------- device message

enum TDeviceMessageIcon : uint8_t { dmiWarning, dmiError };

struct TDeviceMessageLook {
    TDeviceMessageIcon Icon = dmiWarning;
    // "Select Device" with Cancel; otherwise OK alone.
    bool SelectButton = false;
    bool SelectLabel = false;
    String Title;
};

TDeviceMessageLook DeviceMessageLook(TvxDeviceMessageType lType, TDeviceType lKind);
// The content height: the visible link groups and, when visible, the select label plus 8.
float DeviceMessageContentHeight(float lMoreInfo, bool lMoreInfoVisible, float lDownload, bool lDownloadVisible,
                                 float lSelect, bool lSelectVisible);
// Links open only web addresses.
bool IsWebAddress(const String& lUrl);
