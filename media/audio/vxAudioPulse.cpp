#include "media/audio/vxAudioPulse.h"

#include <cmath>

#include "common/vxLog.h"
#include "media/audio/vxAudioBdSound.h"
#include "platform/audio/PulseAudio.h"

namespace {
const uint32_t cVoiceRate = 16000;
const uint32_t cFragmentMs = 20;

// The sound server's source for a device name as users see it; empty = the default of that flow.
String SourceFor(const String& lDeviceID, bool lLoopback) {
    if (lLoopback) {
        const String def = PaDefaultDevice(TPaKind::Playback);
        for (const auto& d : PaListDevices(TPaKind::Playback))
            if (lDeviceID.empty() ? d.Name == def : AnsiSameText(d.Description, lDeviceID)) return d.Monitor;
        return {};
    }
    if (lDeviceID.empty()) return PaDefaultDevice(TPaKind::Recording);
    for (const auto& d : PaListDevices(TPaKind::Recording))
        if (!d.IsMonitor && AnsiSameText(d.Description, lDeviceID)) return d.Name;
    return {};
}
} // namespace

void ConvertTo16kMono(const float* lFrames, size_t lFrameCount, int lChannels, double lRateFactor, double& lRateIndex,
                      std::vector<int16_t>& lOut) {
    lOut.clear();
    if (lChannels < 1) return;
    auto sample = [&](size_t frame) {
        const float* f = lFrames + frame * lChannels;
        const int32_t a = int32_t(std::trunc(std::clamp(f[0], -1.0f, 1.0f) * 32767));
        if (lChannels == 1) return int16_t(a);
        const int32_t b = int32_t(std::trunc(std::clamp(f[1], -1.0f, 1.0f) * 32767));
        return int16_t((a + b) / 2);
    };
    if (lRateFactor == 1.0) {
        for (size_t i = 0; i < lFrameCount; ++i)
            lOut.push_back(sample(i));
        return;
    }
    while (lRateIndex < double(lFrameCount)) {
        lOut.push_back(sample(size_t(lRateIndex)));
        lRateIndex += lRateFactor;
    }
    lRateIndex -= double(lFrameCount);
}

TvxPulseIn::TvxPulseIn() = default;

TvxPulseIn::~TvxPulseIn() {
    Terminate();
    if (Started()) WaitFor();
    Close();
}

bool TvxPulseIn::Open() {
    return Guarded(this, u"Open", false, [&] {
        Close();
        const String source = SourceFor(FDeviceID, FLoopback);
        if (source.empty()) return false;
        auto stream = std::make_unique<TPaCaptureStream>();
        // The device's own rate and channels, as a shared-mode client gets the mix format.
        if (!stream->Open(source, 0, 0, cFragmentMs, [this](const float* s, size_t n, bool) { HandleData(s, n); }))
            return false;
        if (stream->GetRate() < cVoiceRate) return false;
        FChannels = stream->GetChannels();
        FIsRequestedFormat = stream->GetRate() == cVoiceRate && FChannels == 1;
        FRateFactor = double(stream->GetRate()) / cVoiceRate;
        FRateIndex = 0;
        FStream = std::move(stream);
        FOpened = true;
        return true;
    });
}

void TvxPulseIn::Close() {
    Guarded(this, u"Close", [&] {
        FOpened = false;
        FStream.reset(); // no data arrives after this
    });
}

void TvxPulseIn::HandleData(const float* lFrames, size_t lFrameCount) {
    Guarded(this, u"HandleData", [&] {
        // The stream delivers as soon as it is open, before Open has read its format: that first sound waits
        // for FOpened, which Open sets after the format.
        if (!FOpened) return;
        ConvertTo16kMono(lFrames, lFrameCount, FChannels, FRateFactor, FRateIndex, FConverted);
        if (!FConverted.empty()) DataArrived(FConverted.data(), int32_t(FConverted.size()));
    });
}

bool TvxPulseIn::PauseDevice() {
    return FStream && FStream->Stop();
}
bool TvxPulseIn::ResumeDevice() {
    return FStream && FStream->Start();
}

TvxAudioDeviceList* TvxPulseIn::EnumAudioDevices() {
    auto list = std::make_unique<TvxAudioDeviceList>();
    GuardedRoutine(u"EnumAudioDevices", [&] {
        for (const auto& d : PaListDevices(TPaKind::Recording))
            if (!d.IsMonitor) // what the speakers play is reached through loopback, not listed as a microphone
                list->Add(d.Description);
    });
    return list.release();
}

TvxAudioDeviceList* TvxPulseIn::GetAudioDevices() {
    return EnumAudioDevices();
}

bool IsPulseAvailable() {
    static const bool available = PaConnect();
    return available;
}
