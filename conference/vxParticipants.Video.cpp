// Each participant decodes its own camera video on the video session's dispatch thread; the main thread
// reads the pictures under the decoding lock held shared.
#include <chrono>
#include <cstring>

#include "common/vxBitmap.h"
#include "common/vxLog.h"
#include "conference/vxParticipants.h"
#include "media/vxH264Codec.h"
#include "media/vxMpeg4SpCodec.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Decodes the participants' coded camera packets and offers the latest picture to readers.
// SetVideo fixes size and codec and builds the decoder; AddVideoPacket applies the order rules,
// decodes and asks for a repaint; the readers get the current picture or, without one, the
// snapshot kept from before the last SetVideo. A participant's video state is guarded by its
// FVideoDecodingLock, exclusive for changes and shared for reading. The list's forms look the
// participant up under FUsersLock and then forward, so FUsersLock is taken before the decoding
// lock.
constexpr int32_t cSpareBytes = 64;
// As the codec argument of SetVideo this value leaves FVideoCodec as it was, for a change of size
// alone.
constexpr int32_t cKeepCodec = 255;

// A monotonic clock, so setting the system time does not disturb the measured rates.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Counts one event; once a second the count becomes the rate.
void CountRate(int32_t& lCounter, int64_t& lTime, int32_t& lRate) {
    ++lCounter;
    const int64_t now = SteadyMs();
    // Zero means no event was counted yet; the first one opens the window.
    if (lTime == 0) lTime = now;
    if (now - lTime >= 1000) {
        lRate = lCounter;
        lCounter = 0;
        // The window moves on by exactly one second, not to now, so late events do not add up to a
        // drift. If an event at 1040 ms closes the first window, the second still ends at 2000 ms.
        lTime += 1000;
    }
}

// Gives an independent copy that can outlive the decoder the source came from, or null when the
// source cannot be mapped.
std::unique_ptr<TvxBitmap> OpaqueCopy(TvxBitmap& lSource) {
    TBitmapData d;
    if (!lSource.Map(TMapAccess::Read, d)) return nullptr;
    auto copy = std::make_unique<TvxBitmap>(lSource.Width(), lSource.Height());
    copy->CopyAndMakeOpaque(d.Data, false, d.Pitch);
    lSource.Unmap(d);
    return copy;
}

// A picture the codec cannot decode (cut short or corrupted on the way) is no picture; the stream goes on.
bool Decode(TvxVideoDecoder& lDecoder, const uint8_t* lData, int lSize, TvxBitmap*& lPicture) {
    try {
        return lDecoder.DecodeFrame(lData, lSize, lPicture);
    } catch (const EvxCodecError&) {
        return false;
    }
}

} // namespace

void TConferenceUser::SetVideo(int32_t lWidth, int32_t lHeight, int32_t lCodec) {
    try {
        // Held for the whole change, so no reader sees a picture while its decoder is being
        // replaced.
        TWriteLockGuard g(FVideoDecodingLock);
        FVideoWidth = lWidth;
        FVideoHeight = lHeight;
        if (lCodec != cKeepCodec) FVideoCodec = TVideoCodec(lCodec);
        if (FVideoLoopback) {
            auto white = std::make_unique<TvxBitmap>(lWidth, lHeight);
            TBitmapData d;
            if (white->Map(TMapAccess::Write, d)) {
                // Bytes of 255 make every pixel white, which is what shows until there is an own
                // picture to draw.
                std::memset(d.Data, 255, size_t(d.Pitch) * size_t(lHeight));
                white->Unmap(d);
            }
            // The previous own picture is stretched to the new size, so the loopback view does not
            // go blank on a resize.
            if (FOwnVideoBitmap)
                white->StretchBlt(0, 0, lWidth, lHeight, FOwnVideoBitmap.get(), 0, 0, FOwnVideoBitmap->Width(),
                                  FOwnVideoBitmap->Height());
            FOwnVideoBitmap = std::move(white);
            FVideoBitmap = FOwnVideoBitmap.get();
        } else {
            // The copy must be made before the decoders are reset below, because FVideoBitmap may
            // point to a picture that came from one of them. Without a current picture the older
            // snapshot stays, so two calls in a row do not lose it.
            if (FVideoBitmap)
                if (auto snapshot = OpaqueCopy(*FVideoBitmap)) {
                    FLastVideoSnapShotBitmap = std::move(snapshot);
                    FLastVideoSnapShotTimestamp = FVideoTimestamp;
                }
            FVideoBitmap = nullptr;
        }
        // Both decoders go and at most one is built again; AddVideoPacket chooses its branch by
        // which pointer is set.
        FVideoMpeg4SpDecoder.reset();
        FVideoMpeg4SpDecoderParams.reset();
        FVideoH264Decoder.reset();
        FVideoH264DecoderParams.reset();
        FVideoH264IsDecoding = false;
        const TConferenceUserVideoHooks& hooks = FConferenceUsers->FVideoHooks;
        if (FVideoCodec == vcH264) {
            // A missing hook counts as supported. When H.264 is refused, no decoder exists after
            // the return and coded packets give no picture.
            if (hooks.H264Supported && !hooks.H264Supported()) {
                if (hooks.Error) hooks.Error(1002, 105);
                return;
            }
            FVideoH264DecoderParams = std::make_unique<TvxH264VideoDecoderParams>();
            FVideoH264DecoderParams->DstColorFormat = cfRgb32;
            FVideoH264Decoder = std::make_unique<TvxH264VideoDecoder>(*FVideoH264DecoderParams);
        } else {
            FVideoMpeg4SpDecoderParams = std::make_unique<TvxMpeg4SpVideoDecoderParams>();
            FVideoMpeg4SpDecoderParams->DstColorFormat = cfRgb32;
            FVideoMpeg4SpDecoderParams->ImageWidth = FVideoWidth;
            FVideoMpeg4SpDecoderParams->ImageHeight = FVideoHeight;
            FVideoMpeg4SpDecoder = std::make_unique<TvxMpeg4SpVideoDecoder>(*FVideoMpeg4SpDecoderParams);
        }
    } catch (const std::exception& E) {
        LogMethodException(this, E, Format(u"SetVideo(Width=%d, Height=%d)", {lWidth, lHeight}));
    }
}

void TConferenceUser::AddVideoPacket(int32_t lFrame, const TBytes& lPacket, TDateTime lTimestamp) {
    const TSessionUID uid = GetUID(); // the record lock is never held with the decoding lock
    TWriteLockGuard g(FVideoDecodingLock);
    const TConferenceUserVideoHooks& hooks = FConferenceUsers->FVideoHooks;
    const bool debug = hooks.DebugMode && hooks.DebugMode();
    if (debug) CountRate(FVideoFrameRateCounter, FVideoFrameRateTime, FVideoFrameRate);
    // Frame number 1 marks a key picture, and the pictures after it count up by one. Nothing is
    // decoded before the first key picture, since inter pictures build on earlier ones.
    if (lFrame == 1) FVideoKeyframeReceived = true;
    if (!FVideoKeyframeReceived) return;
    // After 1, 2, 3 the arrival of 5 gives 5 - 3 = 2, not 1, so the stream is out of sync. 6 and 7
    // are then skipped too, and the next 1 clears the flag.
    if (FVideoOutOfSync) {
        if (lFrame == 1) FVideoOutOfSync = false;
    } else if (lFrame > 1 && lFrame - FVideoFrame != 1) {
        FVideoOutOfSync = true;
    }
    FVideoFrame = lFrame;
    if (FVideoOutOfSync) return;

    bool got = false;
    // The packet ends in 64 spare bytes that are not coded data. One of 64 bytes or fewer gives a
    // size of 0 or less and never reaches the decoder.
    const int size = int(lPacket.size()) - cSpareBytes;
    // In loopback an empty packet is only a signal: the picture is fetched through the hook into
    // the own bitmap, to which SetVideo already pointed FVideoBitmap.
    if (FVideoLoopback && lPacket.empty()) {
        if (FOwnVideoBitmap && hooks.GetLoopbackVideo) hooks.GetLoopbackVideo(*FOwnVideoBitmap, FVideoHeight);
        got = true;
    } else if (!lPacket.empty() && FVideoH264Decoder) {
        // The earlier state is kept so that H264Change is raised only when decoding starts or
        // stops working, not for each packet.
        const bool was = FVideoH264IsDecoding;
        TvxBitmap* picture = nullptr;
        FVideoH264IsDecoding = size > 0 && Decode(*FVideoH264Decoder, lPacket.data(), size, picture);
        if (FVideoH264IsDecoding && picture) {
            FVideoBitmap = picture;
            got = true;
            FLastVideoSnapShotBitmap.reset();
        }
        if (FVideoH264IsDecoding != was && hooks.H264Change) hooks.H264Change(FDN, FVideoH264IsDecoding);
    } else if (!lPacket.empty() && FVideoMpeg4SpDecoder) {
        TvxBitmap* picture = nullptr;
        if (size > 0 && Decode(*FVideoMpeg4SpDecoder, lPacket.data(), size, picture) && picture) {
            FVideoBitmap = picture;
            got = true;
            FLastVideoSnapShotBitmap.reset();
        }
    }
    // A failed decode ends here, leaving the previous picture's timestamp in place and asking for
    // no repaint.
    if (!got) return;
    FVideoTimestamp = lTimestamp;
    // While more packets of this participant wait, painting is skipped but decoding is not,
    // because later pictures need this one. The hook runs with the decoding lock still held for
    // writing.
    if (hooks.Paint && !(hooks.PacketsWaiting && hooks.PacketsWaiting(uid))) {
        if (debug) CountRate(FVideoPaintRateCounter, FVideoPaintRateTime, FVideoPaintRate);
        hooks.Paint(FDN);
    }
}

bool TConferenceUser::WithVideoBitmap(const std::function<void(TvxBitmap&, TDateTime)>& lProc) {
    // Held while lProc runs, so the picture cannot be replaced during its use. lProc is not called
    // when there is neither picture nor snapshot.
    TReadLockGuard g(FVideoDecodingLock);
    if (FVideoBitmap) return lProc(*FVideoBitmap, FVideoTimestamp), true;
    if (FLastVideoSnapShotBitmap) return lProc(*FLastVideoSnapShotBitmap, FLastVideoSnapShotTimestamp), true;
    return false;
}

TvxBitmap* TConferenceUser::GetVideoBitmap() {
    TReadLockGuard g(FVideoDecodingLock);
    return FVideoBitmap ? FVideoBitmap : FLastVideoSnapShotBitmap.get();
}

void TConferenceUser::GetVideoResolution(int32_t& lWidth, int32_t& lHeight) {
    TReadLockGuard g(FVideoDecodingLock);
    lWidth = lHeight = 0;
    if (FVideoBitmap) {
        lWidth = FVideoWidth;
        lHeight = FVideoHeight;
    } else if (FLastVideoSnapShotBitmap) {
        // The snapshot reports its own size because FVideoWidth and FVideoHeight already hold the
        // new one. After a change from 160x120 to 320x240 the answer stays 160x120 until a picture
        // is decoded.
        lWidth = FLastVideoSnapShotBitmap->Width();
        lHeight = FLastVideoSnapShotBitmap->Height();
    }
}

// ---------------------------------------------------------------- the list's forms

void TConferenceUsers::SetVideo(const String& lDN, int32_t lWidth, int32_t lHeight, int32_t lCodec) {
    Guarded(this, u"SetVideo", [&] {
        // Shared access is enough, as the list itself does not change; the participant's own lock
        // covers its video state.
        TReadLockGuard g(FUsersLock);
        if (TConferenceUser* u = Find(lDN)) u->SetVideo(lWidth, lHeight, lCodec);
    });
}

void TConferenceUsers::AddVideoPacket(const String& lDN, int32_t lFrame, const TBytes& lPacket, TDateTime lTimestamp) {
    Guarded(this, u"AddVideoPacket", [&] {
        TReadLockGuard g(FUsersLock);
        if (TConferenceUser* u = Find(lDN)) u->AddVideoPacket(lFrame, lPacket, lTimestamp);
    });
}

bool TConferenceUsers::WithVideoBitmap(const String& lDN, const std::function<void(TvxBitmap&, TDateTime)>& lProc) {
    return Guarded(this, u"GetVideoBitmap", false, [&] {
        TReadLockGuard g(FUsersLock);
        TConferenceUser* u = Find(lDN);
        return u && u->WithVideoBitmap(lProc);
    });
}

TvxBitmap* TConferenceUsers::GetVideoBitmap(const String& lDN) {
    return Guarded(this, u"GetVideoBitmap", static_cast<TvxBitmap*>(nullptr), [&]() -> TvxBitmap* {
        TReadLockGuard g(FUsersLock);
        TConferenceUser* u = Find(lDN);
        return u ? u->GetVideoBitmap() : nullptr;
    });
}

void TConferenceUsers::GetVideoResolution(const String& lDN, int32_t& lWidth, int32_t& lHeight) {
    // Cleared before the lookup, so an unknown DN answers 0 by 0.
    lWidth = lHeight = 0;
    Guarded(this, u"GetVideoResolution", [&] {
        TReadLockGuard g(FUsersLock);
        if (TConferenceUser* u = Find(lDN)) u->GetVideoResolution(lWidth, lHeight);
    });
}
