/*
 * Passes device choices and readings between the client and the conference engine. Setters without
 * a device argument take the device selected in the settings, and the Self variants fill in the
 * engine's own DN. The engine is looked up again for each call, so nothing here caches device
 * state. LoadDeviceDatabase connects the settings to the engine's device database and needs the
 * data module to be set first.
 */
#include "client/logic/HX.Devices.h"

#include "client/logic/HX.DataModule.Conference.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"

namespace {

// The settings are read at each call, so a new choice reaches the engine only when a setter runs
// again.
String SelectedRecordingDevice() {
    return Settings().GetAudioDeviceData()->GetRecordDeviceId();
}

String SelectedPlaybackDevice() {
    return Settings().GetAudioDeviceData()->GetPlayDeviceId();
}

// Video devices are passed by name, whereas the two audio helpers above return ids.
String SelectedVideoDevice() {
    return Settings().GetVideoDeviceData()->GetDeviceName();
}

// The settings keep this for the process; it asks whichever engine the data module holds at the moment, so it
// never outlives the database it reads.
class TDataModuleDeviceDatabase : public IvxDeviceDatabase {
  public:
    // The answer is a null pointer while no data module is set, so a caller has to expect one.
    std::shared_ptr<IvxDeviceInfo> GetDeviceInfo(TDeviceType DeviceType, const String& DeviceName) override {
        TDataModuleConference* module = DataModuleConference();
        if (!module) return nullptr;
        return module->GetConference().GetDeviceInfo(DeviceType, DeviceName);
    }
};

// It has static storage because LoadDeviceDatabase hands its address to the settings.
TDataModuleDeviceDatabase gDeviceDatabase;

} // namespace

TDevices::TDevices(TvxConference* lConference) : FConference(lConference) {}

// An engine given at construction takes precedence; otherwise the data module's current one is
// used. A reference cannot express absence, so having neither raises EInvalidOperation.
TvxConference& TDevices::Engine() const {
    if (FConference) return *FConference;
    TDataModuleConference* module = DataModuleConference();
    if (!module) throw EInvalidOperation(u"No conference engine");
    return module->GetConference();
}

// The DN is asked of the engine each time rather than kept, so it follows whichever engine is in
// use. It throws as Engine() does when there is none.
String TDevices::SelfDN() const {
    return Engine().GetDN();
}

// ---------------------------------------------------------------- the own devices

void TDevices::SetSelfAudioRecordingDevice() {
    // Engine() is called inside the lambda, so an exception for a missing engine is raised within
    // Guarded and not before it.
    Guarded(this, u"SetSelfAudioRecordingDevice",
            [&] { Engine().SetUserAudioRecordingDevice(SelfDN(), SelectedRecordingDevice()); });
}

void TDevices::SetSelfAudioPlaybackDevice() {
    Guarded(this, u"SetSelfAudioPlaybackDevice",
            [&] { Engine().SetUserAudioPlaybackDevice(SelfDN(), SelectedPlaybackDevice()); });
}

void TDevices::SetSelfVideoDevice() {
    Guarded(this, u"SetSelfVideoDevice", [&] { Engine().SetUserVideoDevice(SelfDN(), SelectedVideoDevice()); });
}

// The boost comes from the caller; unlike the device setters above, this reads nothing from the
// settings.
void TDevices::SetSelfAudioRecordingBoost(bool lIsBoost) {
    Guarded(this, u"SetSelfAudioRecordingBoost", [&] { Engine().SetUserAudioRecordingBoost(SelfDN(), lIsBoost); });
}

// ---------------------------------------------------------------- an attendee's devices

void TDevices::SetUserAudioRecordingDevice(const String& lUserDN) {
    Guarded(this, u"SetUserAudioRecordingDevice",
            [&] { Engine().SetUserAudioRecordingDevice(lUserDN, SelectedRecordingDevice()); });
}

void TDevices::SetUserAudioPlaybackDevice(const String& lUserDN) {
    Guarded(this, u"SetUserAudioPlaybackDevice",
            [&] { Engine().SetUserAudioPlaybackDevice(lUserDN, SelectedPlaybackDevice()); });
}

void TDevices::SetUserVideoDevice(const String& lUserDN) {
    Guarded(this, u"SetUserVideoDevice", [&] { Engine().SetUserVideoDevice(lUserDN, SelectedVideoDevice()); });
}

// This overload and the two after it send the caller's device as given and neither read nor change
// the settings.
void TDevices::SetUserAudioRecordingDevice(const String& lUserDN, const String& lDevice) {
    Guarded(this, u"SetUserAudioRecordingDevice", [&] { Engine().SetUserAudioRecordingDevice(lUserDN, lDevice); });
}

void TDevices::SetUserAudioPlaybackDevice(const String& lUserDN, const String& lDevice) {
    Guarded(this, u"SetUserAudioPlaybackDevice", [&] { Engine().SetUserAudioPlaybackDevice(lUserDN, lDevice); });
}

void TDevices::SetUserVideoDevice(const String& lUserDN, const String& lDevice) {
    Guarded(this, u"SetUserVideoDevice", [&] { Engine().SetUserVideoDevice(lUserDN, lDevice); });
}

// The volume goes to the engine unchanged, with no clamping at this level.
void TDevices::SetUserAudioRecordingVolume(const String& lUserDN, int32_t lVolume) {
    Guarded(this, u"SetUserAudioRecordingVolume", [&] { Engine().SetUserAudioRecordingVolume(lUserDN, lVolume); });
}

void TDevices::SetUserAudioPlaybackVolume(const String& lUserDN, int32_t lVolume) {
    Guarded(this, u"SetUserAudioPlaybackVolume", [&] { Engine().SetUserAudioPlaybackVolume(lUserDN, lVolume); });
}

void TDevices::SetUserAudioRecordingBoost(const String& lUserDN, bool lBoost) {
    Guarded(this, u"SetUserAudioRecordingBoost", [&] { Engine().SetUserAudioRecordingBoost(lUserDN, lBoost); });
}

// This call and SetUserAudioANC run outside Guarded, so a missing engine reaches the caller as
// EInvalidOperation.
void TDevices::SetUserAudioAEC(const String& lUserDN, bool lEnable) {
    Engine().SetUserAudioAEC(lUserDN, lEnable);
}

void TDevices::SetUserAudioANC(const String& lUserDN, bool lEnable) {
    Engine().SetUserAudioANC(lUserDN, lEnable);
}

void TDevices::SetUserVideoInput(const String& lUserDN, const String& lInput) {
    Guarded(this, u"SetUserVideoInput", [&] { Engine().SetUserVideoInput(lUserDN, lInput); });
}

void TDevices::SetUserVideoRefresh(const String& lUserDN) {
    Guarded(this, u"SetUserVideoRefresh", [&] {
        // The engine has separate calls for the own video and for another attendee's. If the own
        // DN is cn=ann, then cn=ann leads to ResetVideo and cn=bob to SetUserVideoRefresh.
        if (lUserDN == SelfDN())
            Engine().ResetVideo();
        else
            Engine().SetUserVideoRefresh(lUserDN);
    });
}

// No DN is passed here or in SetVideoInput, unlike the per-user setters above.
void TDevices::SetVideoDevice(const String& lDevice, bool lTryAgain) {
    Guarded(this, u"SetVideoDevice", [&] { Engine().SetVideoDevice(lDevice, lTryAgain); });
}

void TDevices::SetVideoInput(const String& lInput) {
    Guarded(this, u"SetVideoInput", [&] { Engine().SetVideoInput(lInput); });
}

// ---------------------------------------------------------------- readings

TConferenceUserAudioDevices* TDevices::GetUserAudioRecordingDevices(const String& lUserDN) {
    return Engine().GetUserAudioRecordingDevices(lUserDN);
}

TConferenceUserAudioDevices* TDevices::GetUserAudioPlayBackDevices(const String& lUserDN) {
    return Engine().GetUserAudioPlaybackDevices(lUserDN);
}

String TDevices::GetUserAudioRecordingDevice(const String& lUserDN) {
    return Engine().GetUserAudioRecordingDevice(lUserDN);
}

String TDevices::GetUserAudioPlayBackDevice(const String& lUserDN) {
    return Engine().GetUserAudioPlaybackDevice(lUserDN);
}

int32_t TDevices::GetUserAudioRecordingVolume(const String& lUserDN) {
    return Engine().GetUserAudioRecordingVolume(lUserDN);
}

int32_t TDevices::GetUserAudioPlayBackVolume(const String& lUserDN) {
    return Engine().GetUserAudioPlaybackVolume(lUserDN);
}

bool TDevices::GetUserAudioRecordingBoost(const String& lUserDN) {
    return Engine().GetUserAudioRecordingBoost(lUserDN);
}

String TDevices::GetUserVideoDevice(const String& lUserDN) {
    return Engine().GetUserVideoDevice(lUserDN);
}

// The list arrives in a unique_ptr, so the caller owns it and it is freed with the result.
std::unique_ptr<TStringList> TDevices::GetUserVideoDevices(const String& lUserDN) {
    return Engine().GetUserVideoDevices(lUserDN);
}

String TDevices::GetUserVideoInput(const String& lUserDN) {
    return Engine().GetUserVideoInput(lUserDN);
}

std::unique_ptr<TStringList> TDevices::GetUserVideoInputs(const String& lUserDN) {
    return Engine().GetUserVideoInputs(lUserDN);
}

// This and the next method are exact opposites, so one of the two commands applies at a time.
// While TConfigurator plays its sample on the same engine the listener mute is lifted, and a
// speaker that was muted before reads as unmuted until playback stops.
bool TDevices::AudioMuteMySpeakerEnabled() {
    return !Engine().GetAudioListenerMute();
}

bool TDevices::AudioUnMuteMySpeakerEnabled() {
    return Engine().GetAudioListenerMute();
}

// ---------------------------------------------------------------- the controller's one

TDevices& HXDevices() {
    // Built on the first call and shared by all callers afterwards; the language runs this
    // initialisation once even if threads race to it.
    static TDevices devices;
    return devices;
}

void LoadDeviceDatabase() {
    GuardedRoutine(u"LoadDeviceDatabase", [] {
        TDataModuleConference* module = DataModuleConference();
        // A call made before SetDataModuleConference registers and loads nothing, so it has to be
        // repeated once the module is set.
        if (!module) return;
        Settings().SetDeviceDatabase(&gDeviceDatabase);
        // This loads the file into the engine the module holds now, while the registered adapter
        // asks whichever engine is current at each lookup. An engine made later therefore needs
        // its own call.
        module->GetConference().InitializeDeviceDatabase(GetDeviceDatabaseFileName());
    });
}
