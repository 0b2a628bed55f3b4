// The local voice and camera settings the client logic gives the engine. They are kept for the voice
// engine and the camera capture, which read them once they run.
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"

void TvxConference::SetAudioListenerMute(bool lMute) {
    FAudioListenerMute = lMute;
}

void TvxConference::SetAudioPTTKeyDown(bool lKeyDown) {
    FAudioPTTKeyDown = lKeyDown;
}

int32_t TvxConference::GetAudioSignalStrength() {
    return 0;
}

int32_t TvxConference::GetAudioPlaybackSignalStrength() {
    return 0;
}

TConferenceUserAudioDevices* TvxConference::GetUserAudioRecordingDevices(const String& lUserDN) {
    return FUsers->GetAudioRecordingDevices(lUserDN);
}

TConferenceUserAudioDevices* TvxConference::GetUserAudioPlaybackDevices(const String& lUserDN) {
    return FUsers->GetAudioPlaybackDevices(lUserDN);
}
