// The record of the meeting the conference client is in: the meeting record plus the meeting's and the
// profile's client settings, the feature switches that follow them, and the running meeting's options.
#pragma once

#include <memory>

#include <span>

#include "common/Shared.ClientSettings.h"
#include "common/vxConferenceTypes.h"

class TvxExtensibleStringGetter;

// The functions the client offers; each switch follows the Boolean setting "Feature..." of its settings.
struct TConferenceFeatures {
    bool FAnnotate = false;
    bool FAudio = false;
    bool FAudioFullDuplex = false; // no setting: stays False
    bool FChat = false;
    bool FInvites = false;
    bool FJoinLeaveSound = false;
    bool FNetworkTools = false;
    bool FOutlookIntegration = false;
    bool FPrintShare = false;
    bool FQA = false;
    bool FRaiseHand = false;
    bool FRecordMeeting = false;
    bool FRemoteControl = false;
    bool FRemoteFileAccess = false;
    bool FSaveShare = false;
    bool FServerSideRecording = false;
    bool FShareApplication = false;
    bool FShareDesktop = false;
    bool FShareDocument = false;
    bool FShareFiles = false;
    bool FShareMedia = false;
    bool FSharePowerPoint = false;
    bool FShareRegion = false;
    bool FShareWebBrowser = false;
    bool FShareWhiteboard = false;
    bool FSystemInfo = false;
    bool FVideo = false;
    bool FVideoXvf = false;
    bool FVoiceActivation = false;
    bool FRemoteGiveControl = false;

    bool operator==(const TConferenceFeatures&) const = default;
};

class TVCSConferenceData : public TCommonConferenceData {
  public:
    TVCSConferenceData();
    ~TVCSConferenceData() override;

    // Sets every switch from its Boolean setting; a missing setting reads as False.
    static void ReadConferenceFeatures(TConferenceFeatures& Features, const TClientSettings& Settings);

    // The base part, then the settings (reset and overlaid with the source's) and every field here.
    void Assign(const TCommonConferenceData* Source) override;
    // The base part, every field here but AllowMediaVolumeControl, then both settings objects.
    bool IsDifferent(const TCommonConferenceData* Other) const override;
    // Keeps Layout, FullScreen and VideoDisplayAspectRatio; resets both settings objects.
    void Clear() override;
    // The fields of this class (not those of the base record): what Clear, Assign and IsDifferent cover.
    static std::span<const TvxRecordField<TVCSConferenceData>> Fields();

    // Copies the conference-data keys of a server payload (meeting entered, changed or denied) into the
    // record. A key absent from the payload leaves its field, unless its group's rule says otherwise.
    void ApplyConferenceData(const TvxExtensibleStringGetter& lData);
    static std::span<const TvxRecordField<TVCSConferenceData>> ConferenceDataKeys();

    TClientSettings& GetMeetingSettings() const { return *FMeetingSettings; }
    TClientSettings& GetProfileSettings() const { return *FProfileSettings; }
    const TConferenceFeatures& GetFeatures() const { return FFeatures; }
    const TConferenceFeatures& GetHXFeatures() const { return FHXFeatures; }

    VX_RECORD_PROPERTY(bool, AutoEnable) = true;
    VX_RECORD_PROPERTY(int32_t, AutoEnableMinutes) = 15;
    VX_RECORD_PROPERTY(int32_t, MaxVideoWidth) = 0;
    VX_RECORD_PROPERTY(int32_t, MaxVideoHeight) = 0;
    VX_RECORD_PROPERTY(int32_t, MaxVideoFrames) = 30;
    VX_RECORD_PROPERTY(TScreenLayout, Layout) = loStyle1;
    VX_RECORD_PROPERTY(bool, FullScreen) = false;
    VX_RECORD_PROPERTY(TAudioType, AudioType) = atHosts;
    VX_RECORD_PROPERTY(TAudioSources, AudioSources);
    VX_RECORD_PROPERTY(TAudioBand, AudioBand) = abWideBand;
    VX_RECORD_PROPERTY(String, AudioPhoneNumber);
    VX_RECORD_PROPERTY(String, AudioAttendeePin);
    VX_RECORD_PROPERTY(TVideoType, VideoType) = vtHosts;
    VX_RECORD_PROPERTY(int32_t, VideoWidth) = 320;
    VX_RECORD_PROPERTY(int32_t, VideoHeight) = 240;
    VX_RECORD_PROPERTY(int32_t, DefaultMaxVideoWidth) = 0;
    VX_RECORD_PROPERTY(int32_t, DefaultMaxVideoHeight) = 0;
    VX_RECORD_PROPERTY(int32_t, VideoFrames) = 15;
    VX_RECORD_PROPERTY(int32_t, DefaultMaxVideoFrames) = 30;
    VX_RECORD_PROPERTY(TVideoQuality, VideoQuality) = vqNormal;
    VX_RECORD_PROPERTY(int32_t, MaxVideoBitrate) = 0;
    VX_RECORD_PROPERTY(String, AudioConferenceCode);
    VX_RECORD_PROPERTY(TVideoCodec, VideoCodec) = vcMPEG4SP;
    VX_RECORD_PROPERTY(TVideoAspectRatio, VideoDisplayAspectRatio) = vaOriginal;
    VX_RECORD_PROPERTY(bool, AudioSelfControl) = true;
    VX_RECORD_PROPERTY(bool, VideoSelfControl) = true;
    VX_RECORD_PROPERTY(bool, EnabledRSSIP) = true;
    VX_RECORD_PROPERTY(bool, EnabledRSSIPS) = true;
    VX_RECORD_PROPERTY(bool, EnabledRSH323) = true;
    VX_RECORD_PROPERTY(bool, EnabledShareRSContact) = true;
    VX_RECORD_PROPERTY(bool, EnabledRSDialIn) = true;
    VX_RECORD_PROPERTY(int32_t, MaxRoomSystemUsersNum) = 0;
    VX_RECORD_PROPERTY(bool, AllowWaitingRoom) = false;
    VX_RECORD_PROPERTY(int32_t, WaitingRoomMaxNumber) = 0;
    VX_RECORD_PROPERTY(TWaitingRoomState, WaitingRoomState) = wrOpen;
    VX_RECORD_PROPERTY(bool, RecordIncludeAudio) = true;
    VX_RECORD_PROPERTY(TProxyVideoContentType, RecordLayout) = ctFullLayout;
    VX_RECORD_PROPERTY(int32_t, RecordOutputFPS) = 5;
    VX_RECORD_PROPERTY(int32_t, RecordOutputResolution) = 3;
    VX_RECORD_PROPERTY(int32_t, RecordQuality) = 1;
    VX_RECORD_PROPERTY(TRecordAutomaticMode, RecordAutomaticMode) = ramNone;
    VX_RECORD_PROPERTY(int32_t, ChatFontSize) = 12;
    VX_RECORD_PROPERTY(bool, ChatFontSizeReadOnly) = false;
    VX_RECORD_PROPERTY(String, ChatFontColor);
    VX_RECORD_PROPERTY(bool, ChatFontColorReadOnly) = false;
    VX_RECORD_PROPERTY(bool, AnnotationFreehandSmoothing) = true;
    VX_RECORD_PROPERTY(bool, RunAsAdmin) = false;
    VX_RECORD_PROPERTY(bool, CustomModeOnly) = false;
    VX_RECORD_PROPERTY(bool, AllowMediaVolumeControl) = false;
    VX_RECORD_PROPERTY(int32_t, RoomSystemLicenseCount) = 0;

  private:
    void MeetingSettingsChanged(TClientSettings* Sender);
    void ProfileSettingsChanged(TClientSettings* Sender);
    std::unique_ptr<TClientSettings> FMeetingSettings;
    TConferenceFeatures FFeatures;
    std::unique_ptr<TClientSettings> FProfileSettings;
    TConferenceFeatures FHXFeatures;
};
