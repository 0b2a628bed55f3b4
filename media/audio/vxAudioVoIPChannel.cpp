// Voice packet headers and the talkers' playback channels. Packets come from the network: every read is
// checked against the packet's length, a frame entry that runs past the end ends the packet.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/vxCommonSysUtils.h"
#include "common/vxLog.h"
#include "media/audio/vxAudioCodecOpus.h"
#include "media/audio/vxAudioVoIP.h"

namespace {
// The echo canceller's input slots are shared by every engine of the process.
bool gSlots[cDoDudInputChannels] = {};

constexpr int32_t cMinStoredBeforeDrop = 1600; // 5 frames: below this even unvoiced frames are kept
// Caps the remembered gap between two depth increases, so one quiet stretch cannot keep the jitter
// buffer deep for minutes. At the cap, 251 clean frames of 20 ms (5020 ms) lower it by one frame.
constexpr int32_t cMaxIncreaseGapMs = 5000;
// Three frames. A request is clamped to two (640), and the refill loop writes only below that, so
// at most 639 + 320 = 959 samples are held.
constexpr int32_t cConvertBufferSamples = 960;

// The compact cardinal at lIndex, missing bytes read as 0.
uint32_t ReadCompact(const uint8_t* p, int32_t size, int32_t& lIndex) {
    uint32_t word = 0;
    for (int32_t i = 0; i < 4 && lIndex + i < size; ++i)
        word |= uint32_t(p[lIndex + i]) << (8 * i);
    uint32_t value = 0;
    int len = 0;
    DecodeCompactCardinal(word, value, len);
    // Moves at least one byte on so that parsing makes progress. The index may pass the packet's
    // end, so callers compare it with the size before reading again.
    lIndex += std::max(len, 1);
    return value;
}

} // namespace

int32_t GetFrameMaxAmplitude(const int16_t* lFrame, int32_t lSamples) {
    int32_t peak = 0;
    // Widened before abs: -32768 has no positive int16_t, and here it gives 32768.
    for (int32_t i = 0; i < lSamples; ++i)
        peak = std::max(peak, std::abs(int32_t(lFrame[i])));
    return peak;
}

// Two forms: a nonzero first cardinal is the channel id itself; a zero first announces a command
// and then the id. Returns the id with lIndex past the header, or -1, when lIndex and lCmd may
// already have changed.
int32_t ParseVoIPPacketHeader(const uint8_t* lPacket, int32_t lSize, int32_t& lIndex, int32_t& lCmd) {
    lCmd = cVoIPCmdNone;
    if (!lPacket || lIndex < 0 || lIndex >= lSize) return -1;
    const uint32_t first = ReadCompact(lPacket, lSize, lIndex);
    if (first != 0) return int32_t(first);
    if (lIndex >= lSize) return -1;
    lCmd = int32_t(ReadCompact(lPacket, lSize, lIndex));
    if (lIndex >= lSize) return -1;
    const uint32_t id = ReadCompact(lPacket, lSize, lIndex);
    return id == 0 ? -1 : int32_t(id);
}

// Hops from length byte to length byte without decoding: three entries make 60 ms. Even an empty
// entry moves the index by one, so the loop ends.
int32_t PlaybackGetPacketTime(const uint8_t* lPacket, int32_t lSize) {
    int32_t index = 0, cmd = 0;
    if (ParseVoIPPacketHeader(lPacket, lSize, index, cmd) < 0) return 0;
    int32_t ms = 0;
    while (index < lSize) {
        index += 1 + lPacket[index];
        ms += cVoIPFrameMs;
    }
    return ms;
}

// Latency in ms to whole frames, rounded, with an extra frame for each 100 ms above 200. Before
// the final cap, 200 gives 10, 500 gives 25 + 3 = 28, and 2000 gives 50 + 18 = 68, as the first
// term stops growing at 1000 ms.
int32_t JitterFloorFrames(int32_t lMinimalLatencyMs) {
    const int32_t latency = std::max(lMinimalLatencyMs, 0);
    int32_t floor = (std::min(latency, 1000) + 10) / 20;
    if (latency > 200) floor += (latency - 200) / 100;
    return std::min(floor, cVoIPMaxJitterFrames);
}

TVoIPChannel::TVoIPChannel(TvxAudioVoIP* lOwner, int32_t lChannelID, int32_t lSignalStrengthUpdateInterval)
    : FOwner(lOwner), FChannelID(lChannelID),
      FSamplesPerSignalStrengthFrame(std::max(lSignalStrengthUpdateInterval * 16000 / 1000, 1)),
      FDecoder(std::make_unique<TvxAudioDecoderOpus>(16000, 1)),
      FDecodedBuffer(std::make_unique<TvxThreadSafeAudioBuffer>(cVoIPJitterBufferSamples)) {
    FLastActiveTime = Now();
    Reset();
}

// The slot table outlives the channel, so a slot not given back would stay taken for the whole
// process. A non-null owner is still called here and must be alive.
TVoIPChannel::~TVoIPChannel() {
    FDecoder.reset();
    ReleaseSlot();
}

uint32_t TVoIPChannel::Now() const {
    return FOwner ? FOwner->Now() : GetTickCount32();
}

void TVoIPChannel::ReleaseSlot() {
    if (FChannelIndex == cVoIPNoSlot) return;
    if (FOwner && FOwner->GetInstance()) FOwner->GetInstance()->ResetStatisticInputChannel(FChannelIndex);
    gSlots[FChannelIndex] = false;
    FChannelIndex = cVoIPNoSlot;
}

// Decoded sound only; samples left over in the conversion buffer are not counted.
int32_t TVoIPChannel::GetBufferedSamples() const {
    return FDecodedBuffer->GetSampleCount();
}

uint32_t TVoIPChannel::GetCurrentSilentDuration() const {
    return FCurrentSilentStartTime == 0 ? 0 : TickDiff(Now(), FCurrentSilentStartTime);
}

void TVoIPChannel::Reset() {
    FSignalStrength = FMaxStrength = FSampleCounter = 0;
    FFirstIsSpeech = false;
    FJitterFrames = FJitterFramesFloor;
    FJitterErrorFrames = FJitterErrorSamples = FJitterLowTime = FJitterTimeSinceLastIncrease = 0;
    FJitterTickCount = Now();
    FDecodedBuffer->Clear();
    // Lets the next packet set the depth from its own latency.
    FJustResetted = true;
    FCurrentSilentStartTime = std::max(Now(), 1u); // 0 means "sounding"
}

// Takes the entries after the packet's header, each a length byte and its coded frame. On false,
// the frames before the broken entry stay queued.
bool TVoIPChannel::AddPacket(const uint8_t* lPacket, int32_t lPacketSize, int32_t lMinimalLatencyMs) {
    FJitterFramesFloor = JitterFloorFrames(lMinimalLatencyMs);
    FJitterFrames = std::max(FJitterFrames, FJitterFramesFloor);
    // A full buffer is thrown away whole, which ends the accumulated delay at once instead of
    // frame by frame.
    if (FDecodedBuffer->GetSampleCount() >= cVoIPJitterBufferSamples) Reset();
    if (FJustResetted) {
        FJustResetted = false;
        // The max above may have kept an older, higher floor: with 10 from before and 5 now, this
        // makes it 5.
        FJitterFrames = FJitterFramesFloor;
        FJitterErrorSamples = FJitterErrorFrames = 0;
    }
    FLastActiveTime = Now();
    int16_t frame[cVoIPFrameSamples];
    for (int32_t i = 0; i < lPacketSize;) {
        const int32_t len = lPacket[i++];
        if (lPacketSize - i < len) return false;
        const uint8_t* coded = lPacket + i;
        i += len;
        if (len <= 1) continue;
        const int32_t n = FDecoder->DecodeFrame(coded, len, frame, cVoIPFrameSamples, false);
        // A short or failed decode (n may be negative) is padded with silence, so a queued frame
        // is always full length.
        if (n < cVoIPFrameSamples) std::fill(frame + std::max(n, 0), frame + cVoIPFrameSamples, int16_t(0));
        const bool voiced = FDecoder->GetPitch() > 0;
        if (voiced) FFirstIsSpeech = true;
        // Unvoiced sound before the first voiced frame since a reset is not queued.
        if (!FFirstIsSpeech) continue;
        const int32_t held = FDecodedBuffer->GetSampleCount();
        // Trims latency where it is least heard, after decoding, since the decoder carries state
        // between frames. With a depth of 10 frames, 3200 held samples keep the frame and 3520
        // drop it.
        const bool drop = !voiced && held >= cMinStoredBeforeDrop && !FDecoder->IsSpeech() &&
                          held > FJitterFrames * cVoIPFrameSamples;
        if (!drop) FDecodedBuffer->Write(frame, cVoIPFrameSamples);
    }
    return true;
}

// Alternates between filling, which yields silence until FJitterFrames are held, and playing.
// Underruns while playing deepen the buffer; clean playback lowers it towards the floor.
void TVoIPChannel::GetNextFrame(int16_t* lTarget, bool& lIsSilent) {
    // Running low outside speech is a natural pause: it refills without being counted as an error.
    // During speech the read below runs short and counts the missing samples.
    if (FDecodedBuffer->GetSampleCount() < cVoIPFrameSamples && (!FDecoder->IsSpeech() || FMuted))
        FIsBeingFilledUpToFJitterFrames = true;
    if (FIsBeingFilledUpToFJitterFrames) {
        if (FDecodedBuffer->GetSampleCount() >= FJitterFrames * cVoIPFrameSamples) {
            // This call still returns silence; playback starts with the next one.
            FIsBeingFilledUpToFJitterFrames = false;
            FJitterErrorSamples = FJitterErrorFrames = 0;
        }
        std::fill(lTarget, lTarget + cVoIPFrameSamples, int16_t(0));
        lIsSilent = true;
    } else {
        const int32_t got = FDecodedBuffer->Read(lTarget, cVoIPFrameSamples);
        if (got < cVoIPFrameSamples) {
            std::fill(lTarget + got, lTarget + cVoIPFrameSamples, int16_t(0));
            FJitterErrorSamples += cVoIPFrameSamples - got;
            FIsBeingFilledUpToFJitterFrames = true;
        }
        lIsSilent = FIsBeingFilledUpToFJitterFrames;
    }

    // Rounded to the nearest frame: 159 missing samples count as 0, 160 as 1.
    const int32_t errorFrames = (FJitterErrorSamples + cVoIPFrameSamples / 2) / cVoIPFrameSamples;
    if (errorFrames > FJitterErrorFrames) {
        const uint32_t now = Now();
        FJitterTimeSinceLastIncrease = int32_t(std::min<uint32_t>(TickDiff(now, FJitterTickCount), cMaxIncreaseGapMs));
        FJitterTickCount = now;
        if (FJitterFrames < cVoIPMaxJitterFrames) {
            ++FJitterFrames;
            FJitterLowTime = 0;
        }
    } else if (errorFrames == 0) {
        if (FJitterFrames > FJitterFramesFloor) {
            FJitterLowTime += cVoIPFrameMs;
            // The buffer must run clean for longer than the last two increases were apart. After a
            // gap of 1000 ms, the 51st clean frame (1020 ms) takes one frame off, and the count
            // starts again.
            if (FJitterLowTime > FJitterTimeSinceLastIncrease) {
                --FJitterFrames;
                FJitterLowTime = 0;
            }
        } else
            FJitterLowTime = 0;
    }
    // Remembered so that the same shortage does not deepen the buffer again on the next call.
    FJitterErrorFrames = errorFrames;

    FMaxStrength = std::max(FMaxStrength, GetFrameMaxAmplitude(lTarget, cVoIPFrameSamples));
    FSampleCounter += cVoIPFrameSamples;
    // Publishes the peak of a whole interval, which then stands until the next is complete: 1000
    // ms is 16000 samples, or 50 frames.
    if (FSampleCounter >= FSamplesPerSignalStrengthFrame) {
        FSignalStrength = FMaxStrength;
        FMaxStrength = FSampleCounter = 0;
    }
}

void TVoIPChannel::GetNextFrame(int16_t* lTarget, int32_t lNeedSampleNum) {
    bool silent = true;
    // The device asks for whole frames as a rule: they go straight to it, without the conversion buffer.
    if (lNeedSampleNum == cVoIPFrameSamples &&
        (!FPlaybackSamplesConvertBuffer || FPlaybackSamplesConvertBuffer->GetSampleCount() == 0)) {
        GetNextFrame(lTarget, silent);
        NoteSilence(silent);
        return;
    }
    if (!FPlaybackSamplesConvertBuffer)
        FPlaybackSamplesConvertBuffer = std::make_unique<TvxThreadSafeAudioBuffer>(cConvertBufferSamples);
    const int32_t need = std::clamp(lNeedSampleNum, 0, cConvertBufferSamples - cVoIPFrameSamples);
    int16_t frame[cVoIPFrameSamples];
    // Whole frames are pulled and the remainder waits for the next call: a request for 500 pulls
    // two frames and leaves 140 samples.
    while (FPlaybackSamplesConvertBuffer->GetSampleCount() < need) {
        GetNextFrame(frame, silent);
        FPlaybackSamplesConvertBuffer->Write(frame, cVoIPFrameSamples);
    }
    NoteSilence(silent);
    const int32_t got = FPlaybackSamplesConvertBuffer->Read(lTarget, need);
    // Whatever is asked beyond the clamp is silence: 1000 samples give 640 of sound and 360 zeros.
    std::fill(lTarget + got, lTarget + lNeedSampleNum, int16_t(0));
}

void TVoIPChannel::NoteSilence(bool lSilent) {
    if (lSilent) {
        // Only the first silent frame sets the start; later ones leave it, so the duration grows.
        if (FCurrentSilentStartTime == 0) FCurrentSilentStartTime = std::max(Now(), 1u);
    } else
        FCurrentSilentStartTime = 0;
}

void TVoIPChannel::PlayNextFrame() {
    int16_t frame[cVoIPFrameSamples];
    bool silent = true;
    GetNextFrame(frame, silent);
    if (silent) {
        // A silent talker gives its slot back for others, and takes a free one again when it next
        // sounds.
        ReleaseSlot();
        return;
    }
    if (FChannelIndex == cVoIPNoSlot) {
        for (int32_t i = 0; i < cDoDudInputChannels; ++i)
            if (!gSlots[i]) {
                gSlots[i] = true;
                FChannelIndex = i;
                break;
            }
        // With all slots taken the frame is lost, but it has been read, so the talker's buffer
        // does not fall behind.
        if (FChannelIndex == cVoIPNoSlot) return;
    }
    const bool custom = IsCustom();
    // The start-up mute spares custom channels; the playback mute spares them only in phone
    // conference mode. A muted frame is still handed over as zeros, and the channel keeps its
    // slot.
    if ((FOwner->InStartupMute() && !custom) ||
        (TvxAudioVoIP::PlaybackMuted() && (!custom || !FOwner->GetPhoneConferenceMode())))
        std::fill(frame, frame + cVoIPFrameSamples, int16_t(0));
    if (TDoDudInstance* inst = FOwner->GetInstance()) inst->PutAudioSamples(FChannelIndex, frame);
}

TCustomVoIPChannel::TCustomVoIPChannel(TvxAudioVoIP* lOwner, int32_t lChannelID, int32_t,
                                       TvxAudioVoIPGetFrameEvent lOnGetFrame, TNotifyEvent lOnFree)
    : TVoIPChannel(lOwner, lChannelID, 1000), FOnGetFrame(std::move(lOnGetFrame)), FOnFree(std::move(lOnFree)) {}

TCustomVoIPChannel::~TCustomVoIPChannel() {
    FOnGetFrame = nullptr;
    // Emptied before the call, so the handler runs once. The base part is still whole then; its
    // slot is released afterwards.
    if (TNotifyEvent onFree = std::exchange(FOnFree, nullptr)) onFree(this);
}

// Bypasses the jitter buffer and the strength meter. The handler must fill a whole frame, since
// PlayNextFrame passes an uninitialised one. Never reporting silence, the channel keeps its slot
// until it is destroyed.
void TCustomVoIPChannel::GetNextFrame(int16_t* lTarget, bool& lIsSilent) {
    if (FOnGetFrame)
        FOnGetFrame(this, lTarget);
    else
        std::fill(lTarget, lTarget + cVoIPFrameSamples, int16_t(0));
    FLastActiveTime = Now();
    lIsSilent = false;
}
