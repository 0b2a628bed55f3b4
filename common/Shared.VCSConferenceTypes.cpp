#include "common/Shared.VCSConferenceTypes.h"

#include "common/vxLog.h"

namespace {

struct TFeatureSetting {
    bool TConferenceFeatures::*Switch;
    const char16_t* Setting;
};

const TFeatureSetting cFeatureSettings[] = {
    {&TConferenceFeatures::FAnnotate, u"FeatureAnnotate"},
    {&TConferenceFeatures::FAudio, u"FeatureAudio"},
    {&TConferenceFeatures::FChat, u"FeatureChat"},
    {&TConferenceFeatures::FInvites, u"FeatureInvites"},
    {&TConferenceFeatures::FJoinLeaveSound, u"FeatureJoinLeaveSound"},
    {&TConferenceFeatures::FNetworkTools, u"FeatureNetworkTools"},
    {&TConferenceFeatures::FOutlookIntegration, u"FeatureOutlookIntegration"},
    {&TConferenceFeatures::FPrintShare, u"FeaturePrintShare"},
    {&TConferenceFeatures::FQA, u"FeatureQA"},
    {&TConferenceFeatures::FRaiseHand, u"FeatureRaiseHand"},
    {&TConferenceFeatures::FRecordMeeting, u"FeatureRecord"},
    {&TConferenceFeatures::FRemoteControl, u"FeatureRemoteControl"},
    {&TConferenceFeatures::FRemoteFileAccess, u"FeatureRemoteFileAccess"},
    {&TConferenceFeatures::FSaveShare, u"FeatureSaveShare"},
    {&TConferenceFeatures::FServerSideRecording, u"FeatureServerSideRecording"},
    {&TConferenceFeatures::FShareApplication, u"FeatureShareApplication"},
    {&TConferenceFeatures::FShareDesktop, u"FeatureShareDesktop"},
    {&TConferenceFeatures::FShareDocument, u"FeatureShareDocument"},
    {&TConferenceFeatures::FShareFiles, u"FeatureShareFiles"},
    {&TConferenceFeatures::FShareMedia, u"FeatureShareMedia"},
    {&TConferenceFeatures::FSharePowerPoint, u"FeatureSharePowerPoint"},
    {&TConferenceFeatures::FShareRegion, u"FeatureShareRegion"},
    {&TConferenceFeatures::FShareWebBrowser, u"FeatureShareWebBrowser"},
    {&TConferenceFeatures::FShareWhiteboard, u"FeatureShareWhiteboard"},
    {&TConferenceFeatures::FSystemInfo, u"FeatureSystemInfo"},
    {&TConferenceFeatures::FVideo, u"FeatureVideo"},
    {&TConferenceFeatures::FVideoXvf, u"FeatureVideoXvf"},
    {&TConferenceFeatures::FVoiceActivation, u"FeatureVoiceActivation"},
    {&TConferenceFeatures::FRemoteGiveControl, u"FeatureRemoteGiveControl"},
};

// A setting that meta data redefined as a number or a text still reads the way a variant turns into a Boolean.
bool AsBoolean(const TClientSettingValue& Value) {
    if (const bool* b = std::get_if<bool>(&Value)) return *b;
    if (const int32_t* i = std::get_if<int32_t>(&Value)) return *i != 0;
    if (const String* s = std::get_if<String>(&Value)) return StrToBoolDef(*s, false);
    return false;
}

} // namespace

TVCSConferenceData::TVCSConferenceData() {
    // Logged under the class library's constructor name, as the log has always read.
    Guarded(this, u"Create", [&] {
        FMeetingSettings = std::make_unique<TClientSettings>(BuiltInClientSettings());
        FProfileSettings = std::make_unique<TClientSettings>(BuiltInClientSettings());
        FMeetingSettings->SetOnChange(MakeMethod(this, &TVCSConferenceData::MeetingSettingsChanged));
        FProfileSettings->SetOnChange(MakeMethod(this, &TVCSConferenceData::ProfileSettingsChanged));
        // The base constructor ran its own Clear; this record's Clear runs now that its members exist.
        Clear();
    });
}

TVCSConferenceData::~TVCSConferenceData() {
    // Logged under the class library's destructor name, as the log has always read.
    Guarded(this, u"Destroy", [&] {
        FMeetingSettings.reset();
        FProfileSettings.reset();
    });
}

void TVCSConferenceData::MeetingSettingsChanged(TClientSettings* Sender) {
    if (Sender) ReadConferenceFeatures(FFeatures, *Sender);
}

void TVCSConferenceData::ProfileSettingsChanged(TClientSettings* Sender) {
    if (Sender) ReadConferenceFeatures(FHXFeatures, *Sender);
}

void TVCSConferenceData::ReadConferenceFeatures(TConferenceFeatures& Features, const TClientSettings& Settings) {
    for (const TFeatureSetting& f : cFeatureSettings)
        Features.*f.Switch = AsBoolean(Settings.GetSettingValue(f.Setting));
}

void TVCSConferenceData::Clear() {
    TCommonConferenceData::Clear();
    try {
        FAutoEnable = true;
        FAutoEnableMinutes = 15;
        FMaxVideoWidth = 0;
        FMaxVideoHeight = 0;
        FMaxVideoFrames = 30;
        FAudioType = atHosts;
        FAudioSources = TAudioSources{asVoIP, asCallProvider};
        FAudioBand = abWideBand;
        FAudioPhoneNumber.clear();
        FAudioAttendeePin.clear();
        FVideoType = vtHosts;
        FVideoWidth = 320;
        FVideoHeight = 240;
        FDefaultMaxVideoWidth = 0;
        FDefaultMaxVideoHeight = 0;
        FVideoFrames = 15;
        FDefaultMaxVideoFrames = 30;
        FVideoQuality = vqNormal;
        FMaxVideoBitrate = 0;
        FAudioConferenceCode.clear();
        FVideoCodec = TVideoCodec(0);
        FAudioSelfControl = true;
        FVideoSelfControl = true;
        FEnabledRSSIP = true;
        FEnabledRSSIPS = true;
        FEnabledRSH323 = true;
        FEnabledShareRSContact = true;
        FEnabledRSDialIn = true;
        FMaxRoomSystemUsersNum = 0;
        FAllowWaitingRoom = false;
        FWaitingRoomMaxNumber = 0;
        FWaitingRoomState = wrOpen;
        FRecordIncludeAudio = true;
        FRecordLayout = ctFullLayout;
        FRecordOutputFPS = 5;
        FRecordOutputResolution = 3;
        FRecordQuality = 1;
        FRecordAutomaticMode = ramNone;
        FChatFontSize = 12;
        FChatFontSizeReadOnly = false;
        FChatFontColor = u"#000000";
        FChatFontColorReadOnly = false;
        FAnnotationFreehandSmoothing = true;
        FRunAsAdmin = false;
        FCustomModeOnly = false;
        FAllowMediaVolumeControl = false;
        if (FMeetingSettings) FMeetingSettings->Reset();
        if (FProfileSettings) FProfileSettings->Reset();
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Clear");
    }
}

void TVCSConferenceData::AssignOptions(const TVCSConferenceData& s) {
    FLayout = s.FLayout;
    FFullScreen = s.FFullScreen;
    FAudioType = s.FAudioType;
    FAudioSources = s.FAudioSources;
    FAudioBand = s.FAudioBand;
    FAudioPhoneNumber = s.FAudioPhoneNumber;
    FAudioAttendeePin = s.FAudioAttendeePin;
    FVideoType = s.FVideoType;
    FVideoWidth = s.FVideoWidth;
    FVideoHeight = s.FVideoHeight;
    FDefaultMaxVideoWidth = s.FDefaultMaxVideoWidth;
    FDefaultMaxVideoHeight = s.FDefaultMaxVideoHeight;
    FVideoFrames = s.FVideoFrames;
    FDefaultMaxVideoFrames = s.FDefaultMaxVideoFrames;
    FVideoQuality = s.FVideoQuality;
    FMaxVideoBitrate = s.FMaxVideoBitrate;
    FAudioConferenceCode = s.FAudioConferenceCode;
    FVideoCodec = s.FVideoCodec;
    FVideoDisplayAspectRatio = s.FVideoDisplayAspectRatio;
    FAudioSelfControl = s.FAudioSelfControl;
    FVideoSelfControl = s.FVideoSelfControl;
    FEnabledRSSIP = s.FEnabledRSSIP;
    FEnabledRSSIPS = s.FEnabledRSSIPS;
    FEnabledRSH323 = s.FEnabledRSH323;
    FEnabledShareRSContact = s.FEnabledShareRSContact;
    FEnabledRSDialIn = s.FEnabledRSDialIn;
    FMaxRoomSystemUsersNum = s.FMaxRoomSystemUsersNum;
    FAllowWaitingRoom = s.FAllowWaitingRoom;
    FWaitingRoomMaxNumber = s.FWaitingRoomMaxNumber;
    FWaitingRoomState = s.FWaitingRoomState;
    FRecordIncludeAudio = s.FRecordIncludeAudio;
    FRecordLayout = s.FRecordLayout;
    FRecordOutputFPS = s.FRecordOutputFPS;
    FRecordOutputResolution = s.FRecordOutputResolution;
    FRecordQuality = s.FRecordQuality;
    FRecordAutomaticMode = s.FRecordAutomaticMode;
    FChatFontSize = s.FChatFontSize;
    FChatFontSizeReadOnly = s.FChatFontSizeReadOnly;
    FChatFontColor = s.FChatFontColor;
    FChatFontColorReadOnly = s.FChatFontColorReadOnly;
    FAnnotationFreehandSmoothing = s.FAnnotationFreehandSmoothing;
    FRunAsAdmin = s.FRunAsAdmin;
    FCustomModeOnly = s.FCustomModeOnly;
    FAllowMediaVolumeControl = s.FAllowMediaVolumeControl;
}

void TVCSConferenceData::Assign(const TCommonConferenceData* Source) {
    TCommonConferenceData::Assign(Source);
    try {
        const auto* s = dynamic_cast<const TVCSConferenceData*>(Source);
        if (!s || s == this) return;
        FAutoEnable = s->FAutoEnable;
        FAutoEnableMinutes = s->FAutoEnableMinutes;
        FMaxVideoWidth = s->FMaxVideoWidth;
        FMaxVideoHeight = s->FMaxVideoHeight;
        FMaxVideoFrames = s->FMaxVideoFrames;
        FMeetingSettings->Reset();
        FMeetingSettings->Overlay(*s->FMeetingSettings, false);
        FProfileSettings->Reset();
        FProfileSettings->Overlay(*s->FProfileSettings, false);
        AssignOptions(*s);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Assign");
    }
}

bool TVCSConferenceData::OptionsDiffer(const TVCSConferenceData& o) const {
    return FAutoEnable != o.FAutoEnable || FAutoEnableMinutes != o.FAutoEnableMinutes ||
           FMaxVideoWidth != o.FMaxVideoWidth || FMaxVideoHeight != o.FMaxVideoHeight ||
           FMaxVideoFrames != o.FMaxVideoFrames || FLayout != o.FLayout || FFullScreen != o.FFullScreen ||
           FAudioType != o.FAudioType || FAudioSources != o.FAudioSources || FAudioBand != o.FAudioBand ||
           FAudioPhoneNumber != o.FAudioPhoneNumber || FAudioAttendeePin != o.FAudioAttendeePin ||
           FVideoType != o.FVideoType || FVideoWidth != o.FVideoWidth || FVideoHeight != o.FVideoHeight ||
           FDefaultMaxVideoWidth != o.FDefaultMaxVideoWidth || FDefaultMaxVideoHeight != o.FDefaultMaxVideoHeight ||
           FVideoFrames != o.FVideoFrames || FDefaultMaxVideoFrames != o.FDefaultMaxVideoFrames ||
           FVideoQuality != o.FVideoQuality || FMaxVideoBitrate != o.FMaxVideoBitrate ||
           FAudioConferenceCode != o.FAudioConferenceCode || FVideoCodec != o.FVideoCodec ||
           FVideoDisplayAspectRatio != o.FVideoDisplayAspectRatio || FAudioSelfControl != o.FAudioSelfControl ||
           FVideoSelfControl != o.FVideoSelfControl || FEnabledRSSIP != o.FEnabledRSSIP ||
           FEnabledRSSIPS != o.FEnabledRSSIPS || FEnabledRSH323 != o.FEnabledRSH323 ||
           FEnabledShareRSContact != o.FEnabledShareRSContact || FEnabledRSDialIn != o.FEnabledRSDialIn ||
           FMaxRoomSystemUsersNum != o.FMaxRoomSystemUsersNum || FAllowWaitingRoom != o.FAllowWaitingRoom ||
           FWaitingRoomMaxNumber != o.FWaitingRoomMaxNumber || FWaitingRoomState != o.FWaitingRoomState ||
           FRecordIncludeAudio != o.FRecordIncludeAudio || FRecordLayout != o.FRecordLayout ||
           FRecordOutputFPS != o.FRecordOutputFPS || FRecordOutputResolution != o.FRecordOutputResolution ||
           FRecordQuality != o.FRecordQuality || FRecordAutomaticMode != o.FRecordAutomaticMode ||
           FChatFontSize != o.FChatFontSize || FChatFontSizeReadOnly != o.FChatFontSizeReadOnly ||
           FChatFontColor != o.FChatFontColor || FChatFontColorReadOnly != o.FChatFontColorReadOnly ||
           FAnnotationFreehandSmoothing != o.FAnnotationFreehandSmoothing || FRunAsAdmin != o.FRunAsAdmin ||
           FCustomModeOnly != o.FCustomModeOnly;
}

bool TVCSConferenceData::IsDifferent(const TCommonConferenceData* Other) const {
    if (TCommonConferenceData::IsDifferent(Other)) return true;
    try {
        const auto* o = dynamic_cast<const TVCSConferenceData*>(Other);
        if (!o) return true;
        return OptionsDiffer(*o) || FMeetingSettings->IsDifferent(o->FMeetingSettings.get()) ||
               FProfileSettings->IsDifferent(o->FProfileSettings.get());
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"IsDifferent");
        return false;
    }
}
