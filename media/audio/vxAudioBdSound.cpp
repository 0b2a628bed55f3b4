// In place of a library of another firm: the echo canceller of the platform layer, with the sound
// server's devices as its device list (the default device last, as the library listed it).
#include "media/audio/vxAudioBdSound.h"

#include <mutex>

#include "common/vxLog.h"
#include "media/audio/vxAudioMixerControl.h"
#include "platform/audio/PulseAudio.h"

namespace {
// Not recursive, so no function here may call another that takes it while holding it.
std::mutex gLock;                         // guards the binding state below
TAecBackend gBackend = TAecBackend::None; // None = not loaded
String gLastName[2];                      // the last name of the latest enumeration of each kind
} // namespace

void LoadDoDUDLibrary() {
    LoadDoDUDLibrary({TAecBackend::WebRtc, TAecBackend::Speex});
}

// Tries each back-end by making a canceller and dropping it at once; only the choice is kept. The
// lock is held throughout, so readers never see a half-made choice. An empty order leaves None.
void LoadDoDUDLibrary(const std::vector<TAecBackend>& lOrder) {
    std::lock_guard g(gLock);
    gBackend = TAecBackend::None;
    for (TAecBackend b : lOrder)
        if (CreateEchoCanceller(b)) {
            gBackend = b;
            break;
        }
}

bool IsDoDUDLoaded() {
    std::lock_guard g(gLock);
    return gBackend != TAecBackend::None;
}

TAecBackend DoDUDBackend() {
    std::lock_guard g(gLock);
    return gBackend;
}

// Forgetting the names makes the default device lookups return an empty ID. Cancellers handed out
// earlier belong to their callers and are not touched.
void UnloadDoDUDLibrary() {
    std::lock_guard g(gLock);
    gBackend = TAecBackend::None;
    gLastName[0].clear();
    gLastName[1].clear();
}

std::unique_ptr<TEchoCanceller> CreateDoDUDEchoCanceller() {
    // A copy taken under the lock, which is free again before the canceller is made.
    const TAecBackend b = DoDUDBackend();
    return b == TAecBackend::None ? nullptr : CreateEchoCanceller(b);
}

TvxAudioDeviceList* vxGetAudioDevices(int lKind) {
    auto list = std::make_unique<TvxAudioDeviceList>();
    // Keeps the index within gLastName: 0 stays 0, while 2 or -1 becomes 1.
    const int kind = lKind == 0 ? 0 : 1;
    {
        // This block must end before IsDoDUDLoaded, which takes gLock again. Clearing first leaves
        // no old name behind when nothing is loaded.
        std::lock_guard g(gLock);
        gLastName[kind].clear();
    }
    if (!IsDoDUDLoaded()) return list.release();
    GuardedRoutine(u"vxGetAudioDevices", [&] {
        const TPaKind k = kind == 0 ? TPaKind::Playback : TPaKind::Recording;
        const String def = PaDefaultDevice(k);
        String defDescription;
        for (const auto& d : PaListDevices(k)) {
            // A monitor source carries what a sink plays, not a microphone's sound.
            if (d.IsMonitor) continue;
            if (d.Name == def)
                defDescription = d.Description;
            else
                list->Add(d.Description);
        }
        // With A, B and C listed and B the default, the list becomes A, C, B.
        if (!defDescription.empty()) list->Add(defDescription);
        std::lock_guard g(gLock);
        gLastName[kind] = list->GetDescription(list->GetCount() - 1);
    });
    return list.release();
}

namespace {
// Finds the mixer device whose source name equals the remembered description, ignoring case. The
// first match wins; no match gives an empty ID.
String DefaultId(int kind) {
    String last;
    {
        std::lock_guard g(gLock);
        last = gLastName[kind];
    }
    if (last == u"!") {
        delete vxGetAudioDevices(kind);
        std::lock_guard g(gLock);
        last = gLastName[kind];
    }
    if (last.empty()) return {};
    auto& m = AudioMixerDeviceManager();
    auto& list = kind == 0 ? m.GetPlaybackDevices() : m.GetRecordingDevices();
    for (const auto& d : list)
        if (AnsiSameText(d->GetMixerSourceName(), last)) return d->GetIdentifier();
    return {};
}
} // namespace

String GetDefaultPlaybackDeviceId() {
    return DefaultId(0);
}
String GetDefaultRecordingDeviceId() {
    return DefaultId(1);
}
