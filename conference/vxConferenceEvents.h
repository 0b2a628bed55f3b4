// The engine's published event types of the meeting: joining, the conference data and the participants.
// Every event's first parameter is the engine.
#pragma once

#include <vector>

#include "common/vxConferenceTypes.h"
#include "media/audio/vxAudioProcessingOptions.h"
#include "platform/rtl/Classes.h"

class TClientSettings;

// ---------------------------------------------------------------- joining and the conference data

using TConferenceOpenEvent = TDelegate<void(TObject* Sender, const String& lDN, String& lPassword, bool& lAllowEnter)>;
using TConferenceTextEvent = TDelegate<void(TObject* Sender, const String& lText)>; // DN, CN or address
using TConferenceDataEvent = TDelegate<void(TObject* Sender, const TBytes& lData)>;
using TConferenceSettingsEvent = TDelegate<void(TObject* Sender, const TClientSettings& lSettings)>;
using TConferenceAudioTypeEvent = TDelegate<void(TObject* Sender, TAudioType lAudioType, bool lSelfControl)>;
using TConferenceAudioSourcesEvent = TDelegate<void(TObject* Sender, TAudioSources lAudioSources)>;
using TConferenceAudioBandEvent = TDelegate<void(TObject* Sender, TAudioBand lAudioBand)>;
using TConferenceVideoTypeEvent = TDelegate<void(TObject* Sender, TVideoType lVideoType, bool lSelfControl)>;
using TConferenceVideoResolutionEvent = TDelegate<void(TObject* Sender, int32_t lWidth, int32_t lHeight)>;
using TConferenceVideoFramesEvent = TDelegate<void(TObject* Sender, int32_t lFrames)>;
using TConferenceVideoQualityEvent = TDelegate<void(TObject* Sender, TVideoQuality lQuality)>;
using TConferenceVideoCodecEvent = TDelegate<void(TObject* Sender, TVideoCodec lCodec)>;
using TConferenceVideoAspectRatioEvent = TDelegate<void(TObject* Sender, TVideoAspectRatio lDisplayAspectRatio)>;
using TConferencePrivilegesEvent = TDelegate<void(TObject* Sender, TPrivileges lPrivileges)>;
using TConferenceLayoutEvent = TDelegate<void(TObject* Sender, TScreenLayout lLayout, bool lFullScreen)>;
using TConferenceCallProviderEvent = TDelegate<void(TObject* Sender, TCallProvider lCallProvider)>;
using TConferenceDefaultRoleEvent = TDelegate<void(TObject* Sender, TDefaultRole lDefaultRole)>;

// A device arrival or removal the engine is handling.
enum TvxDeviceState : uint8_t { dsNormal, dsAdded, dsRemoved };

// ---------------------------------------------------------------- participants

// What a handler of a device change of the own participant gives the engine to apply with the device.
struct TAudioRecordingSettings {
    int32_t Volume = 65535;
    bool Boost = false;
    bool AEC = false;
    bool ANC = false;
};
struct TAudioPlaybackSettings {
    int32_t Volume = 65535;
};

using TConferenceUserEvent = TDelegate<void(TObject* Sender, const String& lUserDN)>;
using TConferenceUserCNEvent = TDelegate<void(TObject* Sender, const String& lUserDN, const String& lCN)>;
using TConferenceUserLevelEvent = TDelegate<void(TObject* Sender, const String& lUserDN, TUserLevel lUserLevel)>;
using TConferenceUserPrivilegesEvent = TDelegate<void(TObject* Sender, const String& lUserDN, TPrivileges lPrivileges)>;
using TConferenceUserAudioStateEvent = TDelegate<void(TObject* Sender, const String& lUserDN, TAudioState lAudioState)>;
using TConferenceUserAudioConferenceTypeEvent =
    TDelegate<void(TObject* Sender, const String& lUserDN, TAudioConferenceType lAudioConferenceType)>;
using TConferenceUserAudioRecordingDeviceEvent =
    TDelegate<void(TObject* Sender, const String& lUserDN, const String& lDevice, TAudioRecordingSettings& lSettings)>;
using TConferenceUserAudioPlaybackDeviceEvent =
    TDelegate<void(TObject* Sender, const String& lUserDN, const String& lDevice, TAudioPlaybackSettings& lSettings)>;
// Volumes, and the video frames of OnUserVideoFrames.
using TConferenceUserIntegerEvent = TDelegate<void(TObject* Sender, const String& lUserDN, int32_t lValue)>;
// Boost, ANC, AEC and the room system's share switch.
using TConferenceUserBooleanEvent = TDelegate<void(TObject* Sender, const String& lUserDN, bool lValue)>;
using TConferenceUserVideoStateEvent = TDelegate<void(TObject* Sender, const String& lUserDN, TVideoState lVideoState)>;
using TConferenceUserVideoQualityEvent =
    TDelegate<void(TObject* Sender, const String& lUserDN, TVideoQuality lQuality)>;
// The camera or its input.
using TConferenceUserTextEvent = TDelegate<void(TObject* Sender, const String& lUserDN, const String& lText)>;
using TConferenceUserIntercallEvent =
    TDelegate<void(TObject* Sender, const String& lUserDN, const TIntercallUserData& lIntercall)>;
