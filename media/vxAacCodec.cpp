/*
 * Turns blocks of 16-bit PCM into AAC access units and works out the configuration bytes for a
 * rate and channel count. The parameter block is filled first and checked by the constructor, then
 * Initialize opens the library encoder with it; EncodeFrame reads the same block again to judge
 * its input.
 */
#include "media/vxAacCodec.h"

#include "platform/codecs/AacMp4.h"

TvxAacAudioEncoderParams::TvxAacAudioEncoderParams() {
    // Called here and not in a base constructor, because the setters it uses are overrides that
    // write to this class's FParams.
    Init();
    FParams.Pns = 1;
    FParams.Version = 1;
    FParams.OutputFormat = FORMAT_RAW;
}

TvxAacAudioEncoder::TvxAacAudioEncoder(TvxAacAudioEncoderParams& lParams) {
    CheckParams(lParams);
    Initialize(lParams);
}

TvxAacAudioEncoder::~TvxAacAudioEncoder() = default;

void TvxAacAudioEncoder::Initialize(TvxBaseCodecParams& lParams) {
    // Kept as a pointer, not a copy: the block must outlive the encoder and keep the channel count
    // it was opened with.
    FParams = &static_cast<TvxAacAudioEncoderParams&>(lParams);
    FHandle = std::make_unique<vxcodecs::TAacEncoder>();
    // The library writes raw access units only; the MP4 track is the one container this program uses.
    if (FParams->GetContainerFormat() != cfRAW ||
        !FHandle->Open(FParams->GetSampleFrequency(), FParams->GetChannelCount(), FParams->GetBitrate())) {
        FHandle.reset();
        throw EvxCodecError(u"Unable to initialize AAC encoder");
    }
}

void TvxAacAudioEncoder::EncodeFrame(const void* lInput, int lInputSize, const uint8_t*& lOutput, int& lOutputSize) {
    lOutput = nullptr;
    lOutputSize = 0;
    if (!FHandle) throw EvxCodecError(u"Unable to create AAC encoder");
    if (lInputSize != FParams->GetChannelCount() * 2048 || !lInput)
        throw EvxCodecError(u"AAC encoder only works with frames of 1024 samples");
    if (!FHandle->Encode(static_cast<const int16_t*>(lInput), FBuffer))
        throw EvxCodecError(u"Error encoding AAC audio frame");
    // Points into FBuffer, which the next call writes again, so use or copy the bytes before then.
    lOutput = FBuffer.empty() ? nullptr : FBuffer.data();
    lOutputSize = int(FBuffer.size());
}

uint16_t TvxAacAudioEncoder::GetMP4DecoderInfo() const {
    return MP4DecoderInfo(FParams ? FParams->GetSampleFrequency() : 0, FParams ? FParams->GetChannelCount() : 0);
}

uint16_t TvxAacAudioEncoder::MP4DecoderInfo(int lSampleFrequency, int lChannelCount) {
    // ISO/IEC 14496-3 Table 1.18: the sampling frequency index.
    static constexpr int cFrequencies[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                           22050, 16000, 12000, 11025, 8000,  7350};
    int index = -1;
    for (int i = 0; i < int(std::size(cFrequencies)); ++i)
        if (cFrequencies[i] == lSampleFrequency) index = i;
    if (index < 0) throw EvxCodecError(u"Unsupported AAC sample frequency");
    constexpr int cAacLowComplexity = 2;
    // 5 bits object type, 4 bits frequency index, 4 bits channel configuration, 3 bits zero.
    const uint16_t config = uint16_t(cAacLowComplexity << 11 | index << 7 | (lChannelCount & 0xF) << 3);
    // 44100 Hz has index 4, so stereo gives 0x1210, returned as 0x1012; a little-endian machine
    // then stores 12 10.
    return uint16_t(config >> 8 | (config & 0xFF) << 8); // stream order in memory
}
