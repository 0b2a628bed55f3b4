/*
 * Turns H.264 and AAC packets into an MP4 byte stream that the caller collects piece by piece.
 * Start describes the tracks to the library and gives it two callbacks, which append to FBuffer or
 * patch bytes at a stream position; WritePacket and Finish then hand out what has gathered there.
 * FTotalSizeAtStart is the stream position of the buffer's first byte, so it tells bytes still
 * held from bytes already handed out. Tracks have to be added before Start, as only Start gives
 * them the id that WritePacket demands.
 */
#include "media/vxMpeg4Muxer.h"

#include "platform/codecs/AacMp4.h"

#include <cmath>
#include <cstring>

TvxMpeg4Muxer::TvxMpeg4Muxer(TvxMpeg4MuxerUpdateStreamEvent lOnUpdateStream)
    : FBuffer(cInitialCapacity), FCapacity(cInitialCapacity), FOnUpdateStream(std::move(lOnUpdateStream)) {}

// Closing in the body lets the library write its last output while the buffer and the callback
// still exist; as FHandle is declared first, it would otherwise be destroyed after them.
TvxMpeg4Muxer::~TvxMpeg4Muxer() {
    if (FHandle) {
        FHandle->Close();
        FHandle.reset();
    }
}

std::unique_ptr<TvxMuxerTrack> TvxMpeg4Muxer::CreateTrack(TvxMuxerTrackType lTrackType) {
    return std::make_unique<TvxMpeg4MuxerTrack>(this, lTrackType);
}

void TvxMpeg4Muxer::AddToMuxer(TvxMpeg4MuxerTrack& lTrack) {
    if (lTrack.GetTrackType() == mtAudio) {
        const TvxMuxerAudioStreamInfo& a = *lTrack.AudioInfo();
        // Only AAC has an encoder in this program; the other audio types had none to feed them.
        if (!(a.StreamType & 0x800) || a.SampleFrequency <= 0) throw EvxMuxerError(u"Unsupported audio codec");
        vxcodecs::TMp4AudioTrack t;
        t.SampleRate = a.SampleFrequency;
        t.Channels = a.Channels;
        if (a.DecoderSpecificInfo && a.DecoderSpecificInfoSize > 0) {
            const auto* p = static_cast<const uint8_t*>(a.DecoderSpecificInfo);
            t.Config.assign(p, p + a.DecoderSpecificInfoSize);
        }
        // An AAC packet is taken as 1024 samples, so at 16000 Hz it lasts 64000 microseconds; a
        // fraction is cut off.
        lTrack.FSampleDurationUs = int64_t(1024) * 1000000 / a.SampleFrequency;
        lTrack.FID = FHandle->AddAudioTrack(t);
    } else if (lTrack.GetTrackType() == mtVideo) {
        const TvxMuxerVideoStreamInfo& v = *lTrack.VideoInfo();
        if (v.StreamType != cMuxerStreamH264) throw EvxMuxerError(u"Unsupported video codec");
        vxcodecs::TMp4VideoTrack t;
        t.Width = v.Width;
        t.Height = v.Height;
        t.FrameRate = float(v.Framerate);
        if (v.Profile > 0) {
            t.Profile = v.Profile;
            t.Level = v.Level;
        }
        // The decoder information: each parameter set behind a 2-byte big-endian length, SPS first.
        const auto* p = static_cast<const uint8_t*>(v.DecoderSpecificInfo);
        std::vector<uint8_t>* sets[] = {&t.Sps, &t.Pps};
        // The bytes 00 02 67 42 00 01 68 give an SPS of 67 42 and, from offset 4, a PPS of 68. A
        // length that runs past the end stops the loop and leaves that set, and one after it,
        // empty.
        for (int at = 0, n = 0; p && n < 2 && at + 2 <= v.DecoderSpecificInfoSize; ++n) {
            const int len = p[at] << 8 | p[at + 1];
            if (at + 2 + len > v.DecoderSpecificInfoSize) break;
            sets[n]->assign(p + at + 2, p + at + 2 + len);
            at += 2 + len;
        }
        lTrack.FSampleDurationUs = v.Framerate > 0 ? int64_t(std::llround(1000000.0 / v.Framerate)) : 0;
        lTrack.FID = FHandle->AddVideoTrack(t);
    } else
        throw EvxMuxerError(u"Unsupported track type");
}

void TvxMpeg4Muxer::Start() {
    FHandle.reset();
    FTotalSize = FTotalSizeAtStart = 0;
    FSize = 0;
    FPending = nullptr;
    FHandle = std::make_unique<vxcodecs::TMp4Muxer>();
    for (const auto& track : Tracks())
        AddToMuxer(static_cast<TvxMpeg4MuxerTrack&>(*track));
    vxcodecs::TMp4Output out;
    out.Append = [this](const uint8_t* lData, int lSize) { AppendMuxerOutput(lData, lSize); };
    out.Patch = [this](int64_t lPosition, const uint8_t* lData, int lSize) {
        try {
            PatchMuxerOutput(lPosition, lData, lSize);
        } catch (...) {
            if (!FPending) FPending = std::current_exception();
        }
    };
    if (!FHandle->Start(std::move(out), cFragmentMicroseconds)) {
        FHandle.reset();
        throw EvxMuxerError(u"Unable to create MP4 muxer");
    }
    RaisePending();
}

void TvxMpeg4Muxer::AppendMuxerOutput(const void* lData, int lLength) {
    if (lLength <= 0) return;
    if (FSize + lLength > FCapacity) {
        // FSize is the filled part, FCapacity the vector's size. The spare 2048 bytes save a
        // resize for the next small pieces; a resize can move the buffer and so invalidates a
        // pointer handed out earlier.
        FCapacity = FSize + lLength + 2048;
        FBuffer.resize(size_t(FCapacity));
    }
    std::memcpy(FBuffer.data() + FSize, lData, size_t(lLength));
    FSize += lLength;
    FTotalSize += lLength;
}

void TvxMpeg4Muxer::PatchMuxerOutput(int64_t lPosition, const void* lData, int lLength) {
    if (lPosition < 0 || lLength < 0 || lPosition + lLength > FTotalSize) throw EvxMuxerError(u"Invalid seek position");
    const auto* bytes = static_cast<const uint8_t*>(lData);
    // Bytes already handed out go to the owner, who rewrites its file there; the rest is still in the buffer.
    if (lPosition < FTotalSizeAtStart) {
        // With 8 bytes handed out and 4 in the buffer, a patch of 4 bytes at 6 splits: 2 go to the
        // owner, then lPosition is 8 and the other 2 land at offset 0 of the buffer.
        const int before = int(std::min<int64_t>(lLength, FTotalSizeAtStart - lPosition));
        if (FOnUpdateStream) FOnUpdateStream(this, lPosition, bytes, before);
        lPosition += before;
        bytes += before;
        lLength -= before;
    }
    if (lLength > 0) std::memcpy(FBuffer.data() + (lPosition - FTotalSizeAtStart), bytes, size_t(lLength));
}

// The caller gets a pointer into FBuffer, not a copy, so it must use the bytes before the next
// call that appends. Moving FTotalSizeAtStart up sends later patches of these bytes to the owner.
void TvxMpeg4Muxer::HandOut(const uint8_t*& lOutput, int& lOutputSize) {
    lOutput = FSize > 0 ? FBuffer.data() : nullptr;
    lOutputSize = FSize;
    FSize = 0;
    FTotalSizeAtStart = FTotalSize;
}

void TvxMpeg4Muxer::RaisePending() {
    if (!FPending) return;
    std::exception_ptr e = FPending;
    FPending = nullptr;
    std::rethrow_exception(e);
}

void TvxMpeg4Muxer::WritePacket(TvxMuxerTrack& lTrack, const TvxMuxerMediaData& lPacket, const uint8_t*& lOutput,
                                int& lOutputSize) {
    lOutput = nullptr;
    lOutputSize = 0;
    auto& track = static_cast<TvxMpeg4MuxerTrack&>(lTrack);
    if (!FHandle || track.FMuxer != this || track.FID < 0) throw EvxMuxerError(u"Error adding packet to muxer");
    const auto t = int64_t(std::trunc(lPacket.PresentationTimeStamp * 1000000));
    // A video packet typed inter or default is not a sync sample; audio packets are sync samples
    // whatever their type.
    const bool notSync = track.GetTrackType() == mtVideo &&
                         (lPacket.VideoFrameType == ftInterFrame || lPacket.VideoFrameType == ftDefaultFrame);
    if (!FHandle->AddSample(track.FID, static_cast<const uint8_t*>(lPacket.Data), lPacket.Size, t,
                            track.FSampleDurationUs, !notSync))
        throw EvxMuxerError(u"Error adding packet to muxer");
    RaisePending();
    HandOut(lOutput, lOutputSize);
}

void TvxMpeg4Muxer::Finish(const uint8_t*& lOutput, int& lOutputSize) {
    if (FHandle) {
        FHandle->Close();
        FHandle.reset();
    }
    // Handing out comes first, so the caller holds the last bytes even when a stored error is then
    // thrown.
    HandOut(lOutput, lOutputSize);
    RaisePending();
}
