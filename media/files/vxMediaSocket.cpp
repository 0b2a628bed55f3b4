// Media commands 1383-1386: building them on the presenter, parsing them on the viewer. The parser reads
// outside input: every length is checked against the payload's end before anything is read.
#include "media/files/vxMediaSocket.h"

#include <cstring>

namespace {

// Keys of the extensible strings in the header and state commands. Writer and parser below share
// them, so changing a number breaks exchange with a peer that still uses the old one.
enum : int32_t {
    kVersion = 1,
    kStreamId = 2,
    kState = 3,
    kHasAudio = 10,
    kAudioBitRate = 11,
    kHasVideo = 20,
    kVideoOrigWidth = 21,
    kVideoOrigHeight = 22,
    kVideoWidth = 23,
    kVideoHeight = 24,
    kVideoOrigFrameRate = 25,
    kVideoFrameRate = 26,
};
constexpr int32_t cFormatVersion = 1;
// A batch starts with the stream id (2 bytes) and the batch time (4 bytes).
constexpr size_t cBatchHeaderSize = 6;
// Audio frames up to this length take one length byte; the byte 255 announces a 2-byte length.
constexpr uint8_t cLongAudioFrame = 255;
// Takes the place of an audio length byte, which is why a sound frame can never have length 0.
constexpr uint8_t cVideoFrame = 0;
constexpr uint32_t cKeyFrameBit = 0x80000000u;
// The batch buffer grows by this much beyond the need, so a steady stream reallocates rarely.
constexpr size_t cBufferGrowth = 16384;

// Lowest byte first whatever the host's byte order: the uint16_t 300 becomes 2C 01. Negative
// values are sign-extended by the widening, so their low bytes stay correct.
template <class T> void PutLE(std::vector<uint8_t>& lOut, T lValue) {
    for (size_t i = 0; i < sizeof(T); ++i)
        lOut.push_back(uint8_t(uint64_t(lValue) >> (8 * i)));
}
// The caller must have checked that sizeof(T) bytes are there. Reading byte by byte also needs no
// alignment, as fields in a batch start at arbitrary offsets.
template <class T> T GetLE(const uint8_t* p) {
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        v |= uint64_t(p[i]) << (8 * i);
    return T(v);
}

} // namespace

// ---------------------------------------------------------------- output

struct TvxMediaSocketOutput::TDelivery {
    TCriticalSection Lock;
    // While this is non-empty a delivery has normally been posted already, so EndBatch posts only
    // on the change from empty to non-empty.
    std::vector<TBytes> Batches VX_GUARDED_BY(Lock);
    TvxMediaSocketOutput* Owner = nullptr; // owner thread only; null once the output is gone
    std::shared_ptr<TThreadQueue> Thread;
};

TvxMediaSocketOutput::TvxMediaSocketOutput(uint16_t lId) : FId(lId), FDelivery(std::make_shared<TDelivery>()) {
    FDelivery->Owner = this;
    FDelivery->Thread = TThreadQueue::Current();
}

// Posted deliveries share ownership of FDelivery, so one that runs after this object is gone still
// finds valid memory, sees the null Owner and sends nothing.
TvxMediaSocketOutput::~TvxMediaSocketOutput() {
    // Outstanding batches are dropped, and so is the final flush's.
    FDelivery->Owner = nullptr;
    {
        TLockGuard lock(FDelivery->Lock);
        FDelivery->Batches.clear();
    }
    Flush();
}

void TvxMediaSocketOutput::Out(const TBytes& lBytes, uint16_t lCommand) {
    if (OnOutBytes) OnOutBytes(this, lBytes, lCommand);
}

void TvxMediaSocketOutput::WriteHeaders() {
    TBytes bytes;
    {
        // FSetter is shared with SetState, so it is cleared, filled and turned into bytes under
        // one lock. The handler is called only after the lock is released, on a private copy.
        TLockGuard lock(FSetterLock);
        FSetter.Clear();
        FSetter.SetInteger(kVersion, cFormatVersion);
        FSetter.SetInteger(kStreamId, FId);
        FSetter.SetInteger(kHasAudio, HasAudio() ? 1 : 0);
        if (HasAudio()) FSetter.SetInteger(kAudioBitRate, AudioBitRate());
        FSetter.SetInteger(kHasVideo, HasVideo() ? 1 : 0);
        if (HasVideo()) {
            FSetter.SetInteger(kVideoOrigWidth, VideoOrigWidth());
            FSetter.SetInteger(kVideoOrigHeight, VideoOrigHeight());
            FSetter.SetInteger(kVideoWidth, VideoWidth());
            FSetter.SetInteger(kVideoHeight, VideoHeight());
            FSetter.SetSingle(kVideoOrigFrameRate, VideoOrigFrameRate());
            FSetter.SetSingle(kVideoFrameRate, VideoFrameRate());
        }
        bytes = FSetter.ToByteArray();
    }
    Out(bytes, cMediaHeaders);
}

void TvxMediaSocketOutput::SetState(TvxMediaState lState) {
    TBytes bytes;
    {
        TLockGuard lock(FSetterLock);
        FSetter.Clear();
        FSetter.SetInteger(kStreamId, FId);
        FSetter.SetInteger(kState, int32_t(lState));
        bytes = FSetter.ToByteArray();
    }
    Out(bytes, cMediaState);
}

void TvxMediaSocketOutput::Reset() {
    TvxMediaOutput::Reset();
    // Unlike the other commands, a reset carries the bare id as decimal text: stream 4 is sent as
    // the single byte '4', which GetStreamIdFromCommand parses back.
    const std::string digits = std::to_string(FId);
    Out(TBytes(digits.begin(), digits.end()), cMediaReset);
}

void TvxMediaSocketOutput::Clear() {
    Reset();
    TLockGuard lock(FDelivery->Lock);
    // Drops batches that ended but were not yet picked up for sending. A delivery already posted
    // then finds an empty list, which does no harm.
    FDelivery->Batches.clear();
}

void TvxMediaSocketOutput::Append(const void* lData, size_t lSize) {
    if (FBuffer.size() + lSize > FBuffer.capacity()) FBuffer.reserve(FBuffer.size() + lSize + cBufferGrowth);
    const auto* p = static_cast<const uint8_t*>(lData);
    FBuffer.insert(FBuffer.end(), p, p + lSize);
}

void TvxMediaSocketOutput::BeginBatch() VX_NO_THREAD_SAFETY_ANALYSIS {
    FBuffer.clear();
    // Marks the batch time as not yet written: only the first packet knows it, so the header stays
    // two bytes long until WritePacket completes it.
    FBatchPresentationTime = -1;
    PutLE<uint16_t>(FBuffer, FId);
}

// The first packet of a batch, sound or picture, supplies the batch time. Later sound frames carry
// no time of their own, whereas each picture has its own in its time word.
void TvxMediaSocketOutput::WritePacket(const TvxMediaPacket& lPacket) VX_NO_THREAD_SAFETY_ANALYSIS {
    std::vector<uint8_t> head;
    if (FBatchPresentationTime < 0) {
        FBatchPresentationTime = lPacket.PresentationTime();
        PutLE<int32_t>(head, FBatchPresentationTime);
    }
    if (lPacket.PacketType() == ptAudio) {
        // A length of 0 cannot be written (the byte 0 means video), nor one beyond 65535.
        if (lPacket.Size() <= 0 || lPacket.Size() > 0xFFFF) {
            // The batch time may be waiting in head and is already marked as written, so it must
            // go out even though the frame is skipped; otherwise the next frame would land where
            // the time belongs.
            Append(head.data(), head.size());
            return;
        }
        // 254 bytes are announced as FE, 255 as FF FF 00 and 300 as FF 2C 01.
        if (lPacket.Size() < cLongAudioFrame) {
            head.push_back(uint8_t(lPacket.Size()));
        } else {
            head.push_back(cLongAudioFrame);
            PutLE<uint16_t>(head, uint16_t(lPacket.Size()));
        }
    } else {
        head.push_back(cVideoFrame);
        PutLE<int32_t>(head, lPacket.Size());
        // Time and key flag share one word, which leaves 31 bits for the time. A key picture at
        // 400 (0.04 s) is written as 80000190 hex.
        uint32_t word = uint32_t(lPacket.PresentationTime()) & ~cKeyFrameBit;
        if (lPacket.PacketType() == ptVideoKeyFrame) word |= cKeyFrameBit;
        PutLE<uint32_t>(head, word);
    }
    Append(head.data(), head.size());
    if (lPacket.Data() && lPacket.Size() > 0) Append(lPacket.Data(), size_t(lPacket.Size()));
}

void TvxMediaSocketOutput::EndBatch() VX_NO_THREAD_SAFETY_ANALYSIS {
    // Only the stream id, or nothing, is in the buffer: no packet was written, so no batch is
    // sent.
    if (FBuffer.size() <= sizeof(uint16_t)) return;
    const std::shared_ptr<TDelivery> d = FDelivery;
    bool wake = false;
    {
        TLockGuard lock(d->Lock);
        // Must be read before the append. Batches added while a delivery is pending are taken
        // along by it, in order.
        wake = d->Batches.empty();
        d->Batches.emplace_back(FBuffer.begin(), FBuffer.end());
    }
    FBuffer.clear();
    if (!wake) return;
    // Hands sending to the thread that created the output. The closure holds its own reference to
    // the delivery state, not to the output.
    d->Thread->Post([d] {
        std::vector<TBytes> batches;
        {
            TLockGuard lock(d->Lock);
            // Taking the whole list at once keeps the lock short, and no lock is held while the
            // handler runs.
            batches.swap(d->Batches);
        }
        for (const TBytes& b : batches) {
            // Checked before each batch, because the handler called for the previous one may have
            // destroyed the output.
            if (!d->Owner) return;
            d->Owner->Out(b, cMediaPackets);
        }
    });
}

// ---------------------------------------------------------------- input

uint16_t TvxMediaSocketInput::GetStreamIdFromCommand(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cMediaHeaders:
    case cMediaState:
        return uint16_t(TvxExtensibleStringGetter(lData).GetInteger(kStreamId));
    case cMediaPackets:
        return lData.size() > 2 ? GetLE<uint16_t>(lData.data()) : 0;
    case cMediaReset: {
        // Decimal digits only; anything else (or a number beyond a stream id) names no stream.
        if (lData.empty() || lData.size() > 5) return 0;
        uint32_t v = 0;
        for (const uint8_t c : lData) {
            if (c < '0' || c > '9') return 0;
            v = v * 10 + (c - '0');
        }
        return v <= 0xFFFF ? uint16_t(v) : 0;
    }
    default:
        return 0;
    }
}

// The stream id inside the payload is not compared here; choosing the right input is up to the
// caller.
void TvxMediaSocketInput::HandleCommand(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cMediaHeaders:
        ReadHeaders(lData);
        break;
    case cMediaPackets:
        ReadPackets(lData);
        break;
    case cMediaReset:
        if (OnMediaReset) OnMediaReset(this);
        break;
    case cMediaState:
        if (OnMediaState) {
            const int32_t state = TvxExtensibleStringGetter(lData).GetInteger(kState);
            // A state outside the known range is ignored, so the cast never yields an undeclared
            // value.
            if (state >= msStopped && state <= msEndOfMedia) OnMediaState(this, TvxMediaState(state));
        }
        break;
    default:
        break;
    }
}

// All three checks come before the first assignment, so refused headers leave the earlier values
// untouched.
void TvxMediaSocketInput::ReadHeaders(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    const int32_t version = r.GetInteger(kVersion);
    if (version < 1 || version > cFormatVersion)
        throw EvxTobrelMediaSocketError(u"Unsupported Quorvane Media file version");
    const int32_t audio = r.GetInteger(kHasAudio);
    if (audio != 0 && audio != 1) throw EvxTobrelMediaSocketError(u"Unsupported Quorvane Media audio format");
    const int32_t video = r.GetInteger(kHasVideo);
    if (video != 0 && video != 1) throw EvxTobrelMediaSocketError(u"Unsupported Quorvane Media video format");
    FHasAudio = audio == 1;
    FAudioBitRate = FHasAudio ? r.GetInteger(kAudioBitRate) : 0;
    FHasVideo = video == 1;
    if (FHasVideo) {
        FVideoOrigWidth = r.GetInteger(kVideoOrigWidth);
        FVideoOrigHeight = r.GetInteger(kVideoOrigHeight);
        FVideoWidth = r.GetInteger(kVideoWidth);
        FVideoHeight = r.GetInteger(kVideoHeight);
        FVideoOrigFrameRate = r.GetSingle(kVideoOrigFrameRate);
        FVideoFrameRate = r.GetSingle(kVideoFrameRate);
    } else {
        FVideoOrigWidth = FVideoOrigHeight = FVideoWidth = FVideoHeight = 0;
        FVideoOrigFrameRate = FVideoFrameRate = 0;
    }
    if (OnMediaStarted) OnMediaStarted(this);
    // Set after the handler has returned: packets before the first headers are ignored, and an
    // exception from the handler keeps a new input closed.
    FOpened = true;
}

// Walks the frames of one batch and reports each as it is found. The data pointers point into
// lData, so a handler must copy what it wants to keep.
void TvxMediaSocketInput::ReadPackets(const TBytes& lData) {
    if (!FOpened || lData.size() < cBatchHeaderSize) return;
    const uint8_t* p = lData.data() + 2;
    const uint8_t* const end = lData.data() + lData.size();
    int32_t batchTime = GetLE<int32_t>(p);
    p += 4;
    // A frame whose length fields or data would run past the end stops the parse: the frames before it
    // were delivered, nothing beyond the payload is read.
    while (p < end) {
        const uint8_t b = *p++;
        if (b == cVideoFrame) {
            if (end - p < 8) return;
            const int32_t size = GetLE<int32_t>(p);
            const uint32_t word = GetLE<uint32_t>(p + 4);
            p += 8;
            // Comparing with the bytes left, rather than computing p + size, avoids forming a
            // pointer beyond the payload. Size 0 is allowed for a picture and reaches the handler.
            if (size < 0 || size > end - p) return;
            if (OnMediaVideoPacketReceived)
                OnMediaVideoPacketReceived(this, p, size, int32_t(word & ~cKeyFrameBit), (word & cKeyFrameBit) != 0);
            p += size;
            continue;
        }
        int32_t size = b;
        if (b == cLongAudioFrame) {
            if (end - p < 2) return;
            size = GetLE<uint16_t>(p);
            p += 2;
        }
        if (size == 0 || size > end - p) return;
        if (OnMediaAudioPacketReceived) OnMediaAudioPacketReceived(this, p, size, batchTime);
        // Only the first sound frame gets the batch time; -1 tells the handler that the following
        // ones have none. With batch time 200, three sound frames are reported with 200, -1 and
        // -1.
        batchTime = -1;
        p += size;
    }
}
