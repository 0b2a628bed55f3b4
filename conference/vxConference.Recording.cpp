// The engine's local recording: the one recorder it owns, opened on a screen rectangle with the meeting's
// sound primed, and the server's AAC encoder library, which this program does not need: its encoder is
// linked in, so a library sent by the server is never written to disk or loaded.
#include "conference/vxConference.h"

#include <chrono>
#include <thread>

#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxConferenceRecorder.h"
#include "conference/vxShares.h"
#include "media/audio/vxAudioVoIP.h"

namespace {

constexpr uint16_t cCmdGetAacFileHash = 2504;
// The hash the server reports for its library (its key is the server's choice; 6004 carries the library).
constexpr int32_t cKeyAacFileHash = 6003;
constexpr int cCapturePrimeWaitMs = 5000;

} // namespace

void TvxConference::CreateRecorder() {
    Guarded(this, u"CreateRecorder", [&] {
        if (FRecorder) return;
        auto recorder = std::make_unique<TConferenceRecorder>(this, FPath);
        recorder->OnNotifyRecordingError = MakeMethod(this, &TvxConference::NotifyLSRecordingError);
        recorder->OnNotifyRecordingWarning = MakeMethod(this, &TvxConference::NotifyLSRecordingWarning);
        recorder->SetLiveShares(FShares ? FShares->GetLiveShares() : nullptr);
        FRecorder = std::move(recorder);
    });
}

bool TvxConference::CanRecordWith(int32_t lTargetWidth, int32_t lTargetHeight, int32_t lFrameRate,
                                  TRecordingQuality lQuality) {
    return Guarded(this, u"CanRecordWith", false, [&] {
        CreateRecorder();
        return FRecorder && TConferenceRecorder::CanRecordWith(lTargetWidth, lTargetHeight, lFrameRate, lQuality);
    });
}

bool TvxConference::OpenRecorder(const TRect& lScreenRect, int32_t lTargetWidth, int32_t lTargetHeight,
                                 int32_t lFrameRate, TRecordingQuality lQuality, bool lIncludeAudio,
                                 const String& lFilename) {
    return Guarded(this, u"OpenRecorder", false, [&] {
        CreateRecorder();
        if (!FRecorder) return false;
        TConferenceRecorder& r = *FRecorder;
        r.SetScreenRect(lScreenRect);
        r.SetTargetWidth(lTargetWidth);
        r.SetTargetHeight(lTargetHeight);
        r.SetFramesPerSecond(lFrameRate);
        r.SetQuality(lQuality);
        r.SetFilename(lFilename);
        {
            TLockGuard g(FAudioLock);
            r.SetIncludeAudio(lIncludeAudio && FAudioVoIP);
            // A paused capture is started once, so the microphone path is running when the mix needs it.
            if (FAudioVoIP && FAudioVoIP->GetCapturePaused()) {
                FAudioVoIP->CaptureResume();
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cCapturePrimeWaitMs);
                while (FAudioVoIP->GetCapturePaused() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                FAudioVoIP->CapturePause();
            }
        }
        SetRecorderAudioSink([this](const int16_t* lSamples, int32_t lCount) {
            if (FRecorder) FRecorder->Add(lSamples, lCount);
        });
        return r.Open();
    });
}

bool TvxConference::CloseRecorder() {
    return Guarded(this, u"CloseRecorder", false, [&] {
        if (!FRecorder) return true;
        const bool closed = FRecorder->Close();
        SetRecorderAudioSink(nullptr); // no sound reaches the recorder while it is freed
        FRecorder.reset();
        return closed;
    });
}

bool TvxConference::PauseRecorder() {
    return Guarded(this, u"PauseRecorder", false, [&] { return FRecorder && FRecorder->Pause(); });
}

bool TvxConference::ResumeRecorder() {
    return Guarded(this, u"ResumeRecorder", false, [&] { return FRecorder && FRecorder->Continue(); });
}

void TvxConference::SetRecording(bool lEnable) {
    Guarded(this, u"SetRecording", [&] {
        if (FRecorder) FRecorder->SetRecording(lEnable);
    });
}

bool TvxConference::GetRecording() {
    return FRecorder && FRecorder->GetRecording();
}

int64_t TvxConference::GetRecordingBytes() {
    return FRecorder ? FRecorder->GetRecordingBytes() : 0;
}

bool TvxConference::IsRecorderOpened() {
    return FRecorder && FRecorder->GetOpened();
}

int32_t TvxConference::GetRecordingTime() {
    return FRecorder ? FRecorder->GetRecordingSeconds() : 0;
}

void TvxConference::GetAacFileHash() {
    Guarded(this, u"GetAacFileHash", [&] { OutData(TBytes(), cCmdGetAacFileHash, tcpData); });
}

void TvxConference::GetAacEncoderDll() {
    // Nothing to fetch: the encoder is part of the program (see the file's head).
}

String TvxConference::GetAacReportedHash() {
    TLockGuard g(FAacHashLock);
    return FAacReportedHash;
}

void TvxConference::InGetAacFileHash(const TBytes& lData) {
    Guarded(this, u"InGetAacFileHash", [&] {
        const String hash = TvxExtensibleStringGetter(lData).GetUnicodeStringOrWideString(cKeyAacFileHash);
        TLockGuard g(FAacHashLock);
        FAacReportedHash = hash;
    });
}

void TvxConference::InGetAacEncoderDll(const TBytes&) {
    // Dropped unread: code sent by a server is never stored or run by this program.
}
