/*
 * Loops a speech sample through a custom channel of the voice engine and lifts the listener mute
 * for that time. StartAudioPlayback registers two callbacks with the channel: SampleAudioGetFrame,
 * which copies the next bytes, and SampleAudioChannelDestroy, which reports its end. The sample,
 * the read position and the channel pointer are shared with these callbacks under one lock. Load
 * or set a sample before starting, or the frames stay unfilled.
 */
#include "client/logic/HX.Configurator.h"

#include <algorithm>
#include <cstring>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "media/audio/vxAudioVoIP.h"

TConfigurator::TConfigurator(TvxConference* lConference) : FConference(lConference) {}

TConfigurator::~TConfigurator() {
    Guarded(this, u"Destroy", [&] {
        *FAlive = false;
        // The flag falls first, so a sound-ended notice still waiting in the main thread's queue
        // skips this object.
        StopAudioPlayback();
    });
}

TvxConference* TConfigurator::Engine() const {
    if (FConference) return FConference;
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

void TConfigurator::LoadSampleAudio() {
    Guarded(this, u"LoadSampleAudio", [&] {
        TLockGuard g(FSampleAudioChannelLock);
        FSampleAudioPos = 1;
        // A sample handed in through SetSampleAudio stays, since only an empty one is replaced.
        if (FSampleAudio.empty()) FSampleAudio = LoadSampleAudioResource();
    });
}

void TConfigurator::SetSampleAudio(TBytes lSample) {
    TLockGuard g(FSampleAudioChannelLock);
    FSampleAudio = std::move(lSample);
    // An old position could lie past the end of a shorter sample and make the copy length
    // negative.
    FSampleAudioPos = 1;
}

int32_t TConfigurator::GetSampleAudioPos() const {
    TLockGuard g(FSampleAudioChannelLock);
    return FSampleAudioPos;
}

bool TConfigurator::HasChannel() const {
    TLockGuard g(FSampleAudioChannelLock);
    return FSampleAudioChannel != nullptr;
}

bool TConfigurator::IsVoIPtoPSTN() const {
    return Guarded(this, u"IsVoIPtoPSTN", false, [&] {
        TvxConference* engine = Engine();
        if (!engine) return false;
        const TAudioSources sources = engine->GetData().GetAudioSources();
        return sources.Contains(asVoIP) && sources.Contains(asCallProvider);
    });
}

void TConfigurator::StartAudioPlayback() {
    Guarded(this, u"StartAudioPlayback", [&] {
        TvxConference* engine = Engine();
        // Only the first start saves the mute state. The flag is set before the engine is checked,
        // so a stop has something to undo even when no channel was made.
        if (!FSamplePlaying) {
            FSamplePlaying = true;
            FPlaybackMuted = engine && engine->GetAudioListenerMute();
            if (FPlaybackMuted) engine->SetAudioListenerMute(false);
        }
        if (HasChannel() || !engine) return;
        TvxAudioVoIP* voice = engine->GetAudioVoIP();
        if (!voice) return;
        Guarded(this, u"CreateSampleAudioChannel", [&] {
            TCustomVoIPChannel* channel =
                voice->PlaybackCreateCustomChannel(MakeMethod(this, &TConfigurator::SampleAudioGetFrame),
                                                   MakeMethod(this, &TConfigurator::SampleAudioChannelDestroy));
            TLockGuard g(FSampleAudioChannelLock);
            FSampleAudioChannel = channel;
        });
    });
}

void TConfigurator::StopAudioPlayback() {
    Guarded(this, u"StopAudioPlayback", [&] {
        TCustomVoIPChannel* channel;
        {
            TLockGuard g(FSampleAudioChannelLock);
            // Taking the pointer out first means SampleAudioChannelDestroy finds no match during
            // the removal, so a requested stop raises no sound-ended event.
            channel = std::exchange(FSampleAudioChannel, nullptr);
        }
        // The voice engine calls the frame supply under its channels lock, so its lock is never taken under ours.
        if (channel) {
            TvxConference* engine = Engine();
            if (TvxAudioVoIP* voice = engine ? engine->GetAudioVoIP() : nullptr) voice->RemoveCustomChannel(channel);
        }
        if (!FSamplePlaying) return;
        FSamplePlaying = false;
        if (FPlaybackMuted) {
            if (TvxConference* engine = Engine()) engine->SetAudioListenerMute(true);
            FPlaybackMuted = false;
        }
    });
}

void TConfigurator::SampleAudioGetFrame(TObject*, int16_t* lFrame) {
    TLockGuard g(FSampleAudioChannelLock);
    const int32_t size = int32_t(FSampleAudio.size());
    // With no bytes to copy, the loop below would never advance.
    if (size == 0) return;
    auto* out = reinterpret_cast<uint8_t*>(lFrame);
    int32_t filled = 0;
    // The sample loops without a gap; a sample shorter than a frame repeats within it.
    while (filled < cFrameBytes) {
        // With 1000 bytes and position 641, the first pass copies min(640, 360) = 360 and wraps to
        // 1; the second copies 280 and leaves position 281.
        const int32_t a = std::min(cFrameBytes - filled, size - (FSampleAudioPos - 1));
        std::memcpy(out + filled, FSampleAudio.data() + (FSampleAudioPos - 1), size_t(a));
        filled += a;
        FSampleAudioPos += a;
        if (FSampleAudioPos > size) FSampleAudioPos = 1;
    }
}

void TConfigurator::SampleAudioChannelDestroy(TObject* Sender) {
    bool ours = false;
    {
        TLockGuard g(FSampleAudioChannelLock);
        // The null test matters because a null Sender would equal an already cleared channel.
        if (Sender && Sender == static_cast<TObject*>(FSampleAudioChannel)) {
            FSampleAudioChannel = nullptr;
            ours = true;
        }
    }
    if (!ours) return;
    // The voice engine ends channels on its own threads; the wizard's button lives on the main thread.
    const std::shared_ptr<std::atomic<bool>> alive = FAlive;
    // The lambda holds its own share of the flag and tests it before touching this. The playing
    // flag and the saved mute stay as they are until StopAudioPlayback.
    TThread::ForceQueue(nullptr, [this, alive] {
        if (*alive) EventDispatcher()->NotifyEvent(this, cEventConfiguratorSoundEnded);
    });
}
