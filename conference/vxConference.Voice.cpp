// The local voice and camera settings the client logic gives the engine. They are kept for the voice
// engine and the camera capture, which read them once they run.
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "media/audio/vxAudioVoIP.h"

// FAudioLock covers both the wish and its effect. The wish is stored even when no voice engine
// exists, so it isn't lost before the engine is made.
void TvxConference::SetAudioListenerMute(bool lMute) {
    TLockGuard g(FAudioLock);
    FAudioListenerMute = lMute;
    HoldAudioListenerMute();
}

// Works out whether a mute should be in force and acts only on a change. If the mute is set before
// the engine exists, hold is false and nothing happens; a call once the engine is there gives true
// against a held false and mutes. SetAudioListenerMute calls it with FAudioLock held.
void TvxConference::HoldAudioListenerMute() {
    const bool hold = FAudioVoIP && FAudioListenerMute;
    if (hold == FAudioListenerMuteHeld) return;
    TvxAudioVoIP::PlaybackMuteAll(hold);
    FAudioListenerMuteHeld = hold;
}

void TvxConference::SetAudioPTTKeyDown(bool lKeyDown) {
    FAudioPTTKeyDown = lKeyDown;
    DoAudioCheck();
}

int32_t TvxConference::GetAudioSignalStrength() {
    TLockGuard g(FAudioLock);
    // 0 is also the answer when there is no voice engine.
    return FAudioVoIP ? FAudioVoIP->GetCaptureSignalStrength() : 0;
}

void TvxConference::SetAudioSignalStrengthWatch(int32_t lLevel, std::function<void()> lWake) {
    TLockGuard g(FAudioLock);
    // Level and wake are stored first, so they outlast a missing engine; a running one gets them
    // at once.
    FAudioStrengthWatchLevel = lLevel;
    FAudioStrengthWatchWake = std::move(lWake);
    if (FAudioVoIP) FAudioVoIP->SetSignalStrengthWatch(FAudioStrengthWatchLevel, FAudioStrengthWatchWake);
}

int32_t TvxConference::GetAudioPlaybackSignalStrength() {
    TLockGuard g(FAudioLock);
    return FAudioVoIP ? FAudioVoIP->GetPlaybackSignalStrength() : 0;
}

TConferenceUserAudioDevices* TvxConference::GetUserAudioRecordingDevices(const String& lUserDN) {
    return FUsers->GetAudioRecordingDevices(lUserDN);
}

TConferenceUserAudioDevices* TvxConference::GetUserAudioPlaybackDevices(const String& lUserDN) {
    return FUsers->GetAudioPlaybackDevices(lUserDN);
}
