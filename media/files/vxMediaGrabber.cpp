// The media output's interleaving rules and the grabber's common parts.
#include "media/files/vxMediaGrabber.h"

#include <cmath>

#include "common/vxLog.h"

// A negative size counts as zero. Without a copy the packet is valid only while the caller's
// buffer is, which is why AddPacket makes such packets just for an immediate WritePacket and
// copies what it queues.
TvxMediaPacket::TvxMediaPacket(TvxMediaPacketType lPacketType, int32_t lPresentationTime, const uint8_t* lData,
                               int32_t lSize, bool lMakeCopy)
    : FPacketType(lPacketType), FPresentationTime(lPresentationTime), FData(lData), FSize(std::max(lSize, 0)) {
    if (lMakeCopy && lData && lSize > 0) {
        FOwned.assign(lData, lData + lSize);
        FData = FOwned.data();
    }
    // A packet without bytes still carries its type and time, as for a picture that the grabber's
    // handler refused.
    if (!FData) FSize = 0;
}

// ---------------------------------------------------------------- output

void TvxMediaOutput::SetVideoHeader(int32_t lOrigWidth, int32_t lOrigHeight, int32_t lVideoWidth, int32_t lVideoHeight,
                                    float lOrigFrameRate, float lFrameRate) {
    FVideoOrigWidth = lOrigWidth;
    FVideoOrigHeight = lOrigHeight;
    FVideoWidth = lVideoWidth;
    FVideoHeight = lVideoHeight;
    FVideoOrigFrameRate = lOrigFrameRate;
    FVideoFrameRate = lFrameRate;
    FHasVideo = lVideoWidth > 0 && lVideoHeight > 0;
    // The step is taken from the source rate in presentation-time units even when frames are dropped: the
    // window of two steps (2 x 40 units at 25 fps) is what viewers are used to, not two frame durations.
    if (FHasVideo)
        FTimePerVideoFrame =
            lFrameRate < 0.1f || lOrigFrameRate <= 0 ? 67 : int32_t(std::nearbyint(1000 / lOrigFrameRate));
}

void TvxMediaOutput::SetAudioHeader(int32_t lBitRate) {
    FAudioBitRate = lBitRate;
    // Without a positive bit rate AddPacket holds nothing back and writes each frame as its own
    // batch.
    FHasAudio = lBitRate > 0;
}

void TvxMediaOutput::AddVideoFrame(int32_t lPresentationTime, const uint8_t* lBuffer, int32_t lSize, bool lIsKeyFrame) {
    TLockGuard lock(FLock);
    AddPacket(lIsKeyFrame ? ptVideoKeyFrame : ptVideoInterFrame, lPresentationTime, lBuffer, lSize);
}

void TvxMediaOutput::AddAudioFrame(int32_t lPresentationTime, const uint8_t* lBuffer, int32_t lSize) {
    TLockGuard lock(FLock);
    AddPacket(ptAudio, lPresentationTime, lBuffer, lSize);
    FAudioTime = lPresentationTime;
}

// Each packet leaves the queue before it is written, so a write that throws cannot send it twice.
// With audio at 0, 200 and 400 and a limit of 300, all three go out: 400 is the first at or past
// the limit.
void TvxMediaOutput::WriteAudioUpTo(int32_t lLimit) {
    while (!FAudioQueue.empty()) {
        std::unique_ptr<TvxMediaPacket> p = std::move(FAudioQueue.front());
        FAudioQueue.erase(FAudioQueue.begin());
        WritePacket(*p);
        if (p->PresentationTime() >= lLimit) break;
    }
}

// Holds a picture until sound two steps past it has arrived. With a step of 40, a picture at 1000
// waits for audio at 1080 or later; if audio at 1000 is queued and 1200 arrives, one batch carries
// both and then the picture.
void TvxMediaOutput::AddPacket(TvxMediaPacketType lType, int32_t lTime, const uint8_t* lData, int32_t lSize) {
    const bool video = lType != ptAudio;
    if (!FHasAudio) {
        BeginBatch();
        WritePacket(TvxMediaPacket(lType, lTime, lData, lSize, false));
        EndBatch();
        return;
    }
    if (video) {
        const int32_t limit = lTime + 2 * FTimePerVideoFrame;
        if (FAudioTime < limit) {
            FVideoQueue.push_back(std::make_unique<TvxMediaPacket>(lType, lTime, lData, lSize, true));
            return;
        }
        // The sound is already far enough ahead, so the older pictures held go out with this one,
        // in the order they came.
        BeginBatch();
        WriteAudioUpTo(limit);
        for (const auto& p : FVideoQueue)
            WritePacket(*p);
        FVideoQueue.clear();
        WritePacket(TvxMediaPacket(lType, lTime, lData, lSize, false));
        EndBatch();
        return;
    }
    FAudioQueue.push_back(std::make_unique<TvxMediaPacket>(lType, lTime, lData, lSize, true));
    if (FHasVideo) {
        // One audio frame can release several pictures; each gets its own batch, and the loop
        // stops at the first whose limit is not reached.
        while (!FVideoQueue.empty()) {
            const int32_t limit = FVideoQueue.front()->PresentationTime() + 2 * FTimePerVideoFrame;
            if (lTime < limit) break;
            BeginBatch();
            WriteAudioUpTo(limit);
            WritePacket(*FVideoQueue.front());
            FVideoQueue.erase(FVideoQueue.begin());
            EndBatch();
        }
        return;
    }
    // Sound alone goes out every 0.1 s, and at once after a seek back.
    if (lTime >= FAudioFlushTime + 1000 || FAudioFlushTime > lTime) {
        // With audio every 200 units from 0, the frames at 0 to 800 wait and the one at 1000 sends
        // all six.
        FAudioFlushTime = lTime;
        BeginBatch();
        for (const auto& p : FAudioQueue)
            WritePacket(*p);
        FAudioQueue.clear();
        EndBatch();
    }
}

void TvxMediaOutput::Flush() {
    TLockGuard lock(FLock);
    if (FAudioQueue.empty() && FVideoQueue.empty()) return;
    // The queues are emptied even when writing fails part-way.
    auto audio = std::move(FAudioQueue);
    auto video = std::move(FVideoQueue);
    FAudioQueue.clear();
    FVideoQueue.clear();
    BeginBatch();
    for (const auto& p : audio)
        WritePacket(*p);
    for (const auto& p : video)
        WritePacket(*p);
    EndBatch();
}

int32_t TvxMediaOutput::AudioFrameCount() {
    TLockGuard lock(FLock);
    return int32_t(FAudioQueue.size());
}

// The audio times stay as they are. After a seek back FAudioFlushTime can lie above the time of
// the next frame, which makes a sound-only output send that frame at once.
void TvxMediaOutput::Reset() {
    TLockGuard lock(FLock);
    FAudioQueue.clear();
    FVideoQueue.clear();
}

// ---------------------------------------------------------------- grabber

void TvxMediaGrabber::Close() {
    FSeekable = FHasAudio = FHasVideo = false;
    FVideoWidth = FVideoHeight = 0;
    FVideoFrameRate = 0;
    FAudioChannels = FAudioSampleRate = 0;
    FState = msStopped;
}

void TvxMediaGrabber::Start(TvxMediaOutput*, int32_t, int32_t, TvxMediaGrabberPurpose lPurpose,
                            TvxVideoResolutionTransform, TvxVideoFrameRateTransform) {
    FPurpose = lPurpose;
    FState = msRunning;
    // The source size stands in until a subclass that scales the picture sets its own output size.
    FOutputVideoWidth = FVideoWidth;
    FOutputVideoHeight = FVideoHeight;
}

void TvxMediaGrabber::DoCompletion() {
    if (OnCompletion) OnCompletion(this);
}

void TvxMediaGrabber::RaiseError(const String& lMessage) {
    throw EvxMediaGrabberError(lMessage);
}

void TvxMediaGrabber::DoWarning(const String& lWarning) {
    if (OnWarning) OnWarning(this, lWarning);
}

void TvxMediaGrabber::DoWarning(const String& lTemplate, TFormatArgs lArgs) {
    DoWarning(Format(lTemplate, lArgs));
}

// 3725 seconds are 62 minutes and so 1 hour, which gives 1:02:05; 125 seconds give 02:05, or
// 0:02:05 with forced hours.
String FormatMediaTime(int32_t lSeconds, bool lForceHours) {
    const int32_t minutes = lSeconds / 60;
    const int32_t hours = minutes / 60;
    if (lForceHours || hours > 0) return Format(u"%d:%.2d:%.2d", {hours, minutes % 60, lSeconds % 60});
    return Format(u"%.2d:%.2d", {minutes % 60, lSeconds % 60});
}
