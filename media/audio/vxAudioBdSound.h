// The echo canceller's binding: loaded once, usable or not, with its device names and default devices.
#pragma once

#include <memory>
#include <vector>

#include "media/audio/vxAudio.h"
#include "platform/aec/EchoCanceller.h"

// Loads the first back-end of lOrder that works (the platform's preference when empty is not given).
void LoadDoDUDLibrary();
void LoadDoDUDLibrary(const std::vector<TAecBackend>& lOrder);
bool IsDoDUDLoaded();
TAecBackend DoDUDBackend();
void UnloadDoDUDLibrary();
// Device names of kind 0 (playback) or 1 (recording); the last one is the library's default device.
TvxAudioDeviceList* vxGetAudioDevices(int lKind);
String GetDefaultPlaybackDeviceId();
String GetDefaultRecordingDeviceId();
// An echo canceller of the loaded back-end; nullptr when none is loaded.
std::unique_ptr<TEchoCanceller> CreateDoDUDEchoCanceller();
