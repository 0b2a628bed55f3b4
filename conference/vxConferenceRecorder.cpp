/*
 * Records a rectangle of the screen, and sound if asked, into an MP4 file. Open builds the
 * capture, encoders, muxer and file under FLock and starts the thread; Execute makes passes under
 * the same lock, first coding whole sound blocks, then a picture when its slot is due. Coded data
 * goes through the muxer to WriteToFile, and MuxerUpdateStream lets the muxer change bytes already
 * in the file. SetRecording only asks for a start, which the next pass carries out. Close stops
 * recording but does not finish the file: the destructor does that once the thread has ended.
 */
#include "conference/vxConferenceRecorder.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <utility>

#include "common/vxBitmap.h"
#include "common/vxCommonCPUID.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"
#include "media/audio/vxAudioBuffer.h"
#include "media/vxAacCodec.h"
#include "media/vxH264Codec.h"
#include "media/vxMpeg4Muxer.h"
#include "platform/screen/Capture.h"
#include "platform/screen/Composition.h"
#include "platform/win/SystemFacts.h"
#include "share/capture/vxScreenCapture.h"

namespace {

void SleepMs(int lMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(lMs));
}

// Nearest integer, halves to the even neighbour.
int RoundEven(double v) {
    return int(std::nearbyint(v));
}

// The two orders differ: a disk space source delivers the free bytes first, SysGetDiskSpace takes
// the total first.
bool SystemDiskSpace(const String& lFolder, uint64_t& lFree, uint64_t& lTotal) {
    return SysGetDiskSpace(lFolder, lTotal, lFree);
}

} // namespace

// Open and CanRecordWith both come through here, so the check is made on the same settings the
// recording will use.
void TConferenceRecorder::SetUpVideoParams(TvxH264VideoEncoderParams& p, int lWidth, int lHeight, int lFrameRate,
                                           TRecordingQuality lQuality) {
    p.SetWidth(lWidth);
    p.SetHeight(lHeight);
    p.SetFrameRate(lFrameRate);
    p.SetKeyFrameInterval(5 * lFrameRate); // a key picture every 5 seconds
    p.SetDefaults();
    p.SetSrcColorFormat(cfRgb32);
    p.SetRateControlMode(rcVariableBitrate);
    const int bitrate = TConferenceRecorder::CalculateVideoBitrate(lWidth, lHeight, lQuality);
    p.SetBitrate(uint32_t(bitrate));
    p.SetMaxBitrate(uint32_t(bitrate * 3 / 2));
}

// The sound buffer exists from the start, so Add and Clear work before Open. Its 80000 samples
// hold 5 seconds at 16000 a second.
TConferenceRecorder::TConferenceRecorder(TvxConference* lParent, const String&)
    : FConference(lParent), FDiskSpaceSource(&SystemDiskSpace),
      FAudioBuffer(std::make_unique<TvxThreadSafeAudioBuffer>(cAudioBufferSamples)) {}

TConferenceRecorder::~TConferenceRecorder() {
    Guarded(this, u"Destroy", [&] {
        if (FOpened) Close();
        Terminate();
        // The wait must come before FLock is taken: the thread needs that lock for its pass and
        // would never end while this side held it. After it nobody else writes, and the muxer can
        // hand over the end of the file.
        if (Started()) WaitFor();
        TLockGuard g(FLock);
        if (FMuxer && FTarget) {
            const uint8_t* out = nullptr;
            int size = 0;
            FMuxer->Finish(out, size);
            WriteToFile(out, size);
        }
    });
    FreeMedia();
}

// Takes FLock itself, so the destructor's own guard has to be gone by now. The encoders go before
// the parameter objects they were built from, and the track pointers are nulled with the muxer
// that handed them out.
void TConferenceRecorder::FreeMedia() {
    TLockGuard g(FLock);
    FTarget.reset();
    FMuxer.reset();
    FVideoTrack = FAudioTrack = nullptr;
    FAudioEncoder.reset();
    FAudioEncoderParams.reset();
    FVideoEncoder.reset();
    FVideoEncoderParams.reset();
    FVideoFrame.reset();
    FScreenCapture.reset();
}

// Only the difference between two readings means anything. Setting the computer's clock does not
// disturb the schedule or the pauses.
int64_t TConferenceRecorder::Counter() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---------------------------------------------------------------- settings and formulas

int TConferenceRecorder::CapFramesPerSecond(int lValue, int lCpuRating) {
    int cap = 5;
    switch (lCpuRating) {
    case 2:
        cap = 10;
        break;
    case 3:
        cap = 15;
        break;
    case 4:
        cap = 25;
        break;
    case 5:
        cap = 30;
        break;
    default:
        break;
    }
    // The result lies between 5 and 30, so Open can divide by it. With rating 3, a wish for 25
    // gives 15, 12 stays 12 and 2 becomes 5.
    return cap < lValue ? cap : std::max(lValue, 5);
}

void TConferenceRecorder::SetFramesPerSecond(int lValue) {
    FFramesPerSecond = CapFramesPerSecond(lValue, GetCpuRating(CPU().InstructionSupport, SysProcessorCount()));
}

// The frame rate does not enter; the factor 15 is fixed. A 1280 x 720 picture at medium quality
// gives 1280 * 0.05 * 720 * 15 = 691200, and SetUpVideoParams allows peaks of 1036800.
int TConferenceRecorder::CalculateVideoBitrate(int lWidth, int lHeight, TRecordingQuality lQuality) {
    const double f = lQuality == rqLow ? 0.015 : lQuality == rqHigh ? 0.1 : 0.05;
    return int(std::trunc(lWidth * f * lHeight * 15));
}

int TConferenceRecorder::CalculateAudioBitrate(TRecordingQuality lQuality) {
    return lQuality == rqLow ? 24000 : lQuality == rqHigh ? 48000 : 32000;
}

bool TConferenceRecorder::CanRecordWith(int lWidth, int lHeight, int lFrameRate, TRecordingQuality lQuality) {
    TvxH264VideoEncoderParams p;
    SetUpVideoParams(p, lWidth, lHeight, lFrameRate, lQuality);
    return p.Check(true);
}

TRect TConferenceRecorder::LetterboxRect(int lScreenWidth, int lScreenHeight, int lTargetWidth, int lTargetHeight) {
    TRect r{0, 0, lTargetWidth, lTargetHeight};
    // With no screen size there is no aspect to keep and nothing to divide by; the whole target is
    // returned.
    if (lScreenWidth <= 0 || lScreenHeight <= 0) return r;
    const double sx = double(lTargetWidth) / lScreenWidth, sy = double(lTargetHeight) / lScreenHeight;
    // The smaller scale wins, so the picture fits both ways. 1920 x 1080 into 1024 x 768 scales by
    // 0.533 to a height of 576 and lies from 96 to 672; 1280 x 1024 into 1920 x 1080 becomes 1350
    // wide, from 285 to 1635.
    if (sy <= sx) {
        const int w = RoundEven(lScreenWidth * sy);
        r.Left = (lTargetWidth - w) / 2;
        r.Right = r.Left + w;
    } else {
        const int h = RoundEven(lScreenHeight * sx);
        r.Top = (lTargetHeight - h) / 2;
        r.Bottom = r.Top + h;
    }
    return r;
}

// ---------------------------------------------------------------- the application's side

bool TConferenceRecorder::Open() {
    return Guarded(this, u"Open", false, [&] {
        Clear();
        TLockGuard g(FLock);
        const int rate = FLiveShares ? FLiveShares->GetEncodeFrameRate() : 0;
        const int aeroRate = FLiveShares ? FLiveShares->GetAeroEncodeFrameRate() : 0;
        // The screen is captured at the faster of the recording's and the live share's rates: 5
        // against 10 gives 100 ms. Without live shares the 0 loses to the recorder's own rate,
        // which is at least 5.
        FDisplayCaptureIntervalAero = uint32_t(RoundEven(1000.0 / std::max(FFramesPerSecond, aeroRate)));
        FDisplayCaptureInterval = uint32_t(RoundEven(1000.0 / std::max(FFramesPerSecond, rate)));
        if (FOpened) return false;
        FInvFrameRate = 1.0 / FFramesPerSecond;
        FComposited = IsCompositingManagerRunning();
        FScreenCapture = std::make_unique<TvxScreenCapture>();
        if (!FScreenCapture->Ready()) throw Exception(FScreenCapture->ErrorText());
        FScreenCapture->SetCaptureLayeredWindows(FLiveShares && FLiveShares->GetCaptureLayeredWindows());
        FScreenCapture->SetScreenBounds(FScreenRect);

        FVideoEncoderParams = std::make_unique<TvxH264VideoEncoderParams>();
        SetUpVideoParams(*FVideoEncoderParams, FTargetWidth, FTargetHeight, FFramesPerSecond, FQuality);
        FVideoEncoder = std::make_unique<TvxH264VideoEncoder>(*FVideoEncoderParams);
        // At equal sizes HandleVideo codes straight from the captured bitmap; otherwise
        // CaptureScreenFrame stretches each capture into FVideoFrame, between the bars of
        // FVideoTargetRect.
        FNeedResize = FScreenRect.Width() != FTargetWidth || FScreenRect.Height() != FTargetHeight;
        if (FNeedResize) {
            FVideoFrame = std::make_unique<TvxVideoFrame>(FTargetWidth, FTargetHeight, cfRgb32, false);
            FVideoSourceRect = TRect{0, 0, FScreenRect.Width(), FScreenRect.Height()};
            FVideoTargetRect = LetterboxRect(FScreenRect.Width(), FScreenRect.Height(), FTargetWidth, FTargetHeight);
        } else
            FVideoFrame = std::make_unique<TvxVideoFrame>(FTargetWidth, FTargetHeight, cfRgb32, false);

        if (FIncludeAudio) {
            FAudioEncoderParams = std::make_unique<TvxAacAudioEncoderParams>();
            FAudioEncoderParams->SetContainerFormat(cfRAW);
            FAudioEncoderParams->SetSampleFrequency(cSampleRate);
            FAudioEncoderParams->SetChannelCount(1);
            FAudioEncoderParams->SetBitrate(CalculateAudioBitrate(FQuality));
            FAudioEncoder = std::make_unique<TvxAacAudioEncoder>(*FAudioEncoderParams);
            FAudioDecoderInfo = FAudioEncoder->GetMP4DecoderInfo();
        }

        // The muxer calls back when it wants bytes it has already delivered changed. It is owned
        // by the recorder, so the captured pointer stays valid for it.
        FMuxer = std::make_unique<TvxMpeg4Muxer>([this](TvxMpeg4Muxer*, int64_t lPos, const void* lData, int lSize) {
            MuxerUpdateStream(lPos, lData, lSize);
        });
        // Kept in a member, like FAudioDecoderInfo, because the track descriptions below are given
        // pointers to the bytes and not copies of their own.
        FVideoDecoderInfo = FVideoEncoder->GetMP4DecoderInfo();
        FVideoTrack = FMuxer->AddTrack(mtVideo);
        *FVideoTrack->VideoInfo() = {FTargetWidth,
                                     FTargetHeight,
                                     double(FFramesPerSecond),
                                     cMuxerStreamH264,
                                     FVideoEncoderParams->GetProfile(),
                                     FVideoEncoderParams->GetLevel(),
                                     FVideoDecoderInfo.data(),
                                     int(FVideoDecoderInfo.size())};
        if (FAudioEncoder) {
            FAudioTrack = FMuxer->AddTrack(mtAudio);
            *FAudioTrack->AudioInfo() = {1, cSampleRate, cMuxerStreamAac, &FAudioDecoderInfo, 2};
        }
        FMuxer->Start();

        const String folder = ExtractFileDir(FFilename);
        // A bare file name has no folder, so the current directory is the one whose free space is
        // watched.
        FDrivename = IncludeTrailingPathDelimiter(folder.empty() ? String(u".") : folder);
        FBytesWritten = 0;
        FWriteFailed = false;
        // Created empty, replacing any file of the name; then kept open with writing denied to others.
        { TFileStream created(FFilename, fmCreate); }
        FTarget = std::make_unique<TFileStream>(FFilename, fmOpenReadWrite | fmShareDenyWrite);
        // The thread may have been started earlier and be idling. Either way it cannot make a pass
        // until this function lets go of FLock.
        if (!Started()) Start();
        // Set last, because passes do nothing until it is true and then rely on everything built
        // above.
        FOpened = true;
        return true;
    });
}

bool TConferenceRecorder::Close() {
    // The thread, muxer and file stay alive here; the muxer's last data is written by the
    // destructor, so the file is complete only after the recorder is destroyed.
    return Guarded(this, u"Close", false, [&] {
        SetRecording(false);
        FOpened = false;
        return true;
    });
}

bool TConferenceRecorder::Pause() {
    return Guarded(this, u"Pause", false, [&] {
        if (FOpened) SetRecording(false);
        return true;
    });
}

bool TConferenceRecorder::Continue() {
    return Guarded(this, u"Continue", false, [&] {
        if (FOpened) SetRecording(true);
        return true;
    });
}

void TConferenceRecorder::Clear() {
    FAudioBuffer->Clear();
}

bool TConferenceRecorder::Add(const TBytes& lBuffer) {
    // Two bytes make a sample, and an odd last byte is left out: 5 bytes give 2 samples.
    return Add(reinterpret_cast<const int16_t*>(lBuffer.data()), int(lBuffer.size() / 2));
}

// The result is true even when the samples are ignored, so it does not tell whether they were
// recorded.
bool TConferenceRecorder::Add(const int16_t* lSamples, int lCount) {
    if (FRecording && FIncludeAudio && lCount > 0) FAudioBuffer->Write(lSamples, lCount);
    return true;
}

int TConferenceRecorder::GetRecordingSeconds() const {
    // Whole seconds without the pauses added up so far: 12 s since the thread began, less 4.5 s
    // skipped, gives 7.
    return int(std::trunc(double(FCurTime - FSkippedTime - FStartTime) * FInvFreq));
}

void TConferenceRecorder::SetRecording(bool lValue) {
    if (lValue == FRecording) return;
    if (lValue) {
        // FPauseRecorded makes each pause count once. If an earlier start ran out of time, its
        // pause is already in FSkippedTime and must not be added again. Paused at 10 s and resumed
        // at 14 s, this adds 4 s.
        if (FPauseRecorded) FSkippedTime += Counter() - FSkippedStartTime;
        FPauseRecorded = false;
        FStartRecording = true;
        if (FConference) FConference->DoAudioStartMixing();
        // FRecording is set by the recorder's thread in its next open pass, so a start has to be
        // requested from another thread. The wait ends after 5 seconds even without an answer, and
        // the request then stays pending.
        const int64_t deadline = Counter() + int64_t(cStartWaitMs) * 1000000;
        while (!FRecording && Counter() < deadline)
            SleepMs(10);
    } else {
        // The pause is measured from here, before waiting for the lock, so the time the last pass
        // still takes belongs to the pause.
        FSkippedStartTime = Counter();
        FPauseRecorded = true;
        if (FConference) FConference->DoAudioStopMixing();
        // After the pass under way: once paused, nothing more is written.
        TLockGuard g(FLock);
        FRecording = false;
    }
}

// ---------------------------------------------------------------- the recorder's thread

void TConferenceRecorder::Execute() {
    NameThreadForDebugging(u"Conference Recorder Thread");
    const int64_t now = Counter();
    FStartTime = now;
    FCurTime = now;
    {
        TLockGuard g(FLock);
        // Start and next time are equal, so the first slot is due at once.
        FVideoStartTime = FVideoNextTime = now;
        FVideoFrameNum = 0;
        FVideoFrameCounter = 0;
        FAudioFrameNum = 0;
        FFreeDisk = FTotalDisk = 0;
        // At 0 the disk reading normally counts as overdue, so the first open pass takes one
        // before the handlers ask for room; until then FFreeDisk is 0, which means short.
        FDiskTime = 0;
    }
    FSkippedTime = 0;
    // The time before recording first starts counts as a pause, so that pictures and sound both begin at 0.
    FSkippedStartTime = now;
    FPauseRecorded = true;
    while (!Terminated()) {
        bool worked = false;
        bool shortOfDisk = false;
        {
            TLockGuard g(FLock);
            if (FOpened) {
                // Carries out the request from SetRecording. Sound left from before the pause is
                // thrown away, and the zeroed display times make CaptureScreenFrame take a fresh
                // picture instead of coding the old one again.
                if (FStartRecording) {
                    FAudioBuffer->Clear();
                    FDisplayNextFrameTime = 0;
                    FDisplayLastTime = 0;
                    FRecording = true;
                    FStartRecording = false;
                }
                // One reading serves the whole pass: the age of the disk figures, the picture
                // schedule and the recorded seconds.
                FCurTime = Counter();
                if ((FCurTime - FDiskTime) / 1000000 > cDiskReadIntervalMs) ReadDiskSpace();
                worked = HandleAudio();
                // HandleVideo stands before the || on purpose: the other way round, a pass that
                // had coded sound would skip the picture.
                if (FCurTime >= FVideoNextTime) worked = HandleVideo() || worked;
                shortOfDisk = DiskShort();
            }
        }
        // Raised outside the pass, so that a handler may pause or close the recorder.
        if (std::exchange(FRaiseWarning, false) && OnNotifyRecordingWarning) OnNotifyRecordingWarning(this);
        if (std::exchange(FRaiseError, false) && OnNotifyRecordingError) OnNotifyRecordingError(this);
        // With the disk short nothing is written until the next reading; waiting spares the processor.
        if (!worked || !FRecording || shortOfDisk) SleepMs(5);
    }
    // Tells that the thread's loop has ended, which Close alone does not bring about.
    FClosed = true;
}

void TConferenceRecorder::ReadDiskSpace() {
    uint64_t free = 0, total = 0;
    // A failed reading counts as no space at all, so writing stops and the error is notified. The
    // time is stamped even then, so the next try comes after a second and not in each pass.
    if (!FDiskSpaceSource || !FDiskSpaceSource(FDrivename, free, total)) free = total = 0;
    FFreeDisk = free;
    FTotalDisk = total;
    FDiskTime = FCurTime;
}

bool TConferenceRecorder::DiskHasRoomFor(int lPacketSize) {
    // FFreeDisk is not lowered by what is written between readings; the 100 MiB kept beyond the
    // packet absorb that. With 104860000 bytes free a packet of 2000 passes (104859600 needed) and
    // one of 3000 does not.
    if (FFreeDisk < uint64_t(lPacketSize) + cDiskErrorBytes) {
        if (!FNotifiedError) FNotifiedError = FRaiseError = true;
        return false;
    }
    if (FFreeDisk < cDiskWarningBytes && !FNotifiedWarning) FNotifiedWarning = FRaiseWarning = true;
    return true;
}

bool TConferenceRecorder::HandleAudio() {
    bool waiting = false;
    try {
        int16_t block[cAudioBlockSamples];
        // A block is 1024 samples, or 64 ms. Smaller remainders wait in the buffer for a later
        // pass, and the result tells Execute whether there was a block to work on.
        while (FAudioBuffer->GetSampleCount() >= cAudioBlockSamples) {
            waiting = true;
            FAudioBuffer->Read(block, cAudioBlockSamples);
            // Blocks are still taken out while paused, so that old sound does not pile up.
            if (!FRecording || !FAudioEncoder || !FAudioTrack) continue;
            const uint8_t* au = nullptr;
            int size = 0;
            FAudioEncoder->EncodeFrame(block, int(sizeof block), au, size);
            if (size <= 0) continue; // the encoder's look-ahead: its first block comes out with the next
            if (!DiskHasRoomFor(size)) return false;
            // Sound is timed by counting blocks, not by the clock: block 100 starts at 100 * 1024
            // / 16000 = 6.4 s. Nothing is counted during a pause, so the sound continues without a
            // gap.
            const TvxMuxerMediaData packet{au, size, 0, double(FAudioFrameNum) * cAudioBlockSamples / cSampleRate,
                                           ftDefaultFrame};
            const uint8_t* out = nullptr;
            int outSize = 0;
            FMuxer->WritePacket(*FAudioTrack, packet, out, outSize);
            WriteToFile(out, outSize);
            // Counted only after the packet went through; a block that fails leaves its number,
            // and so its time, to the next one.
            ++FAudioFrameNum;
        }
    } catch (const std::exception& E) {
        LogMethodException(
            this, E,
            Format(u"HandleAudio. VideoFrameNum=%d, AudioFrameNum=%d", {int(FVideoFrameNum), int(FAudioFrameNum)}));
    }
    return waiting;
}

void TConferenceRecorder::AdvanceSchedule(bool lWritten) {
    const double freq = FFreq;
    // The next time is worked out from the start and the slot number, so rounding never adds up.
    // Slots already past are stepped over: at 5 frames a second, with 600 ms due and the clock at
    // 1050, it goes to 1200. With lWritten the slots stepped over are counted in FVideoFrameNum
    // too.
    do {
        if (lWritten) ++FVideoFrameNum;
        ++FVideoFrameCounter;
        FVideoNextTime = FVideoStartTime + int64_t(std::trunc(FVideoFrameCounter * freq * FInvFrameRate));
    } while (FVideoNextTime <= FCurTime);
}

bool TConferenceRecorder::HandleVideo() {
    // The schedule runs on during a pause; otherwise its next time would fall ever further behind
    // the clock.
    if (!FRecording) {
        AdvanceSchedule(false);
        return true;
    }
    bool advance = false;
    try {
        // Short of disk the picture could not be written: it is neither captured nor coded.
        if (!DiskHasRoomFor(0)) return false;
        CaptureScreenFrame();
        const uint8_t* nal = nullptr;
        int size = 0;
        TvxVideoFrameType type = ftDefaultFrame;
        if (FNeedResize)
            type = FVideoEncoder->EncodeFrame(*FVideoFrame, ftDefaultFrame, nal, size);
        else {
            TBitmapData d;
            if (!FScreenCapture->MapBitmap(TMapAccess::Read, d)) return true;
            // The frame is handed the mapped pixels themselves, so the bitmap must stay mapped
            // until the encoder is done and be unmapped on the error path as well.
            FVideoFrame->Reset(d.Width, d.Height, d.Pitch, d.Data, cfRgb32);
            try {
                type = FVideoEncoder->EncodeFrame(*FVideoFrame, ftDefaultFrame, nal, size);
            } catch (...) {
                FScreenCapture->UnmapBitmap(d);
                throw;
            }
            FScreenCapture->UnmapBitmap(d);
        }
        // Without output the schedule does not advance, so the same slot is tried again in the
        // next pass.
        if (!nal || size <= 0) return true;
        if (!DiskHasRoomFor(size)) return false;
        // Annex B to MP4: each 4-byte start code becomes the unit's length, big-endian.
        std::vector<uint8_t> sample(nal, nal + size);
        std::vector<size_t> starts;
        for (size_t i = 0; i + 4 <= sample.size(); ++i)
            if (sample[i] == 0 && sample[i + 1] == 0 && sample[i + 2] == 0 && sample[i + 3] == 1) {
                starts.push_back(i);
                // With the loop's own step this jumps over the whole start code.
                i += 3;
            }
        for (size_t s = 0; s < starts.size(); ++s) {
            // A unit runs to the next start code or to the end, less its own 4 bytes. With codes
            // at 0 and 12 in 30 bytes the lengths are 8 and 14. Code and length are equally long,
            // so the sample is changed in place.
            const size_t len = (s + 1 < starts.size() ? starts[s + 1] : sample.size()) - starts[s] - 4;
            for (int b = 0; b < 4; ++b)
                sample[starts[s] + size_t(b)] = uint8_t(len >> (24 - 8 * b));
        }
        // The picture is timed by its slot, not by the moment of capture, less the pauses: a slot
        // 4.0 s after the start with 1.5 s skipped is shown at 2.5 s.
        double t = double(FVideoNextTime - FVideoStartTime - FSkippedTime) * FInvFreq;
        // A resumed schedule slot may lie before or just after the last picture; pictures stay at least one
        // frame apart, or a player that keeps the frame rate would show two in one slot.
        const double step = FFramesPerSecond > 0 ? 1.0 / FFramesPerSecond : 0.001;
        // At 5 frames a second, after a picture at 2.0 one at 2.1 is moved to 2.2. The factor
        // 0.999 keeps mere rounding in the schedule from counting as too close.
        if (FVideoFrameNum > 0 && t < FLastVideoTime + step * 0.999) t = FLastVideoTime + step;
        FLastVideoTime = t;
        const TvxMuxerMediaData packet{sample.data(), int(sample.size()), 0, t, type};
        advance = true;
        const uint8_t* out = nullptr;
        int outSize = 0;
        FMuxer->WritePacket(*FVideoTrack, packet, out, outSize);
        WriteToFile(out, outSize);
    } catch (const std::exception& E) {
        LogMethodException(
            this, E,
            Format(u"HandleVideo. VideoFrameNum=%d, AudioFrameNum=%d", {int(FVideoFrameNum), int(FAudioFrameNum)}));
        advance = true; // a picture that fails is lost, not retried at once
    }
    if (advance) AdvanceSchedule(true);
    return true;
}

void TConferenceRecorder::CaptureScreenFrame() {
    const int64_t now = Counter();
    // Within the interval the last capture is kept and the encoder simply gets it again. The
    // second condition forces a capture should the clock read earlier than the last one.
    if (now < FDisplayNextFrameTime && now >= FDisplayLastTime) return;
    FDisplayNextFrameTime =
        now + int64_t(FComposited ? FDisplayCaptureIntervalAero : FDisplayCaptureInterval) * 1000000;
    FScreenCapture->Capture();
    // Drawn before the stretching, so the cursor is scaled and placed together with the picture.
    DrawCursor();
    if (FNeedResize) {
        TBitmapData src;
        TvxVideoFrameData dst;
        // StretchRawBitmap is told no row pitch, so the source is used only when its rows have no
        // padding: 1920 pixels must take 7680 bytes.
        if (FScreenCapture->MapBitmap(TMapAccess::Read, src)) {
            if (FVideoFrame->Map(TMapAccess::Write, dst) && src.Pitch == src.Width * 4)
                StretchRawBitmap(dst.ImageStart, FTargetWidth, FTargetHeight, FVideoTargetRect, src.Data, src.Width,
                                 src.Height, FVideoSourceRect, 32);
            FVideoFrame->Unmap(dst);
            FScreenCapture->UnmapBitmap(src);
        }
    }
    FDisplayLastTime = now;
}

void TConferenceRecorder::DrawCursor() {
    TXScreenCapture& x = FScreenCapture->Display();
    int px = 0, py = 0;
    bool l = false, m = false, r = false;
    if (!x.QueryPointer(px, py, l, m, r)) return; // not on this screen: not showing
    const uint32_t serial = x.CursorSerial();
    // The image is fetched only when the serial changes; moving the pointer reuses the stored one.
    // It is replaced only after a successful fetch.
    if (!FCursor || FCursor->Serial != serial) {
        auto image = std::make_unique<TXCursorImage>();
        if (!x.GetCursorImage(*image)) return;
        FCursor = std::move(image);
    }
    if (FCursor->Pixels.empty()) return;
    TBitmapData d;
    if (!FScreenCapture->MapBitmap(TMapAccess::ReadWrite, d)) return;
    // From screen to picture coordinates: a pointer at 500 with its hot spot at 4, in a rectangle
    // starting at 100, puts the image's left edge at 396. Parts outside the picture are clipped
    // below.
    const int left = px - FCursor->HotX - FScreenRect.Left, top = py - FCursor->HotY - FScreenRect.Top;
    for (int y = 0; y < FCursor->Height; ++y) {
        const int ty = top + y;
        if (ty < 0 || ty >= d.Height) continue;
        auto* row = reinterpret_cast<uint32_t*>(d.Data + size_t(ty) * size_t(d.Pitch));
        for (int cx = 0; cx < FCursor->Width; ++cx) {
            const int tx = left + cx;
            const uint32_t p = FCursor->Pixels[size_t(y) * size_t(FCursor->Width) + size_t(cx)];
            // No blending: pixels with alpha 0 are left out, and the others replace the screen's
            // pixel at full opacity.
            if (tx >= 0 && tx < d.Width && (p >> 24) != 0) row[tx] = p | 0xFF000000u;
        }
    }
    FScreenCapture->UnmapBitmap(d);
}

void TConferenceRecorder::WriteToFile(const uint8_t* lData, int lSize) {
    // The first failure ends all writing for this file, so no later fragment can follow a missing
    // one.
    if (!FTarget || !lData || lSize <= 0 || FWriteFailed) return;
    const int64_t written = FTarget->Write(lData, lSize);
    if (written == lSize) {
        // Grows only by complete writes, so it is both the length to cut back to and the limit for
        // MuxerUpdateStream.
        FBytesWritten += lSize;
        return;
    }
    // A disk that fills up (or a file that became unwritable) leaves the file as it was after the last
    // complete write, which ends on a fragment, so everything recorded until then still plays.
    FWriteFailed = true;
    try {
        FTarget->SetSize(FBytesWritten);
    } catch (const Exception&) {
        // not a plain file (a device): nothing to cut back
    }
    FTarget->Seek(FBytesWritten, soBeginning);
    try {
        // Thrown and caught on the spot, because the log routine takes an exception; the caller
        // sees none.
        throw EWriteError(Format(u"Unable to write the recording to %s", {FFilename}));
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"WriteToFile");
    }
    // Shares its flag with DiskHasRoomFor, so a full disk and a failed write together raise one
    // error.
    if (!FNotifiedError) FNotifiedError = FRaiseError = true;
}

void TConferenceRecorder::MuxerUpdateStream(int64_t lPosition, const void* lData, int lSize) {
    Guarded(this, u"MuxerUpdateStream", [&] {
        // Only bytes already written may be replaced; the file never grows here. With 1000 bytes
        // written, 8 bytes at 992 are accepted and at 993 refused.
        if (!FTarget || FWriteFailed || lPosition + lSize > FBytesWritten) return;
        const int64_t at = FTarget->Seek(0, soCurrent);
        FTarget->Seek(lPosition, soBeginning);
        FTarget->Write(lData, lSize);
        // Back to the old position, because WriteToFile writes wherever the file stands and counts
        // on that being the end.
        FTarget->Seek(at, soBeginning);
    });
}
