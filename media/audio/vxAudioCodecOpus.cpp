// libopus is loaded by name at first use and bound function by function: one missing function counts the
// whole library as absent. Its header only gives the bound functions' types and the request codes.
#include "media/audio/vxAudioCodecOpus.h"

#include <opus/opus.h>

#include <cfenv>
#include <mutex>

#include "media/audio/vxCommonLibraryAccessor.h"

namespace {

const char16_t* const cOpusLibraryName = u"libopus.so.0";
const int32_t cMaxSilentFrames = 10; // 200 ms of 20 ms frames without pitch end speech

// The decltype fields take their signatures from the header without referring to the functions at
// link time, so the program starts without libopus. All stay null until BindAll has filled them.
struct TOpusApi {
    decltype(&::opus_strerror) strerror = nullptr;
    decltype(&::opus_get_version_string) get_version_string = nullptr;
    decltype(&::opus_encoder_get_size) encoder_get_size = nullptr;
    decltype(&::opus_encoder_create) encoder_create = nullptr;
    decltype(&::opus_encoder_init) encoder_init = nullptr;
    decltype(&::opus_encode) encode = nullptr;
    decltype(&::opus_encode_float) encode_float = nullptr;
    decltype(&::opus_encoder_destroy) encoder_destroy = nullptr;
    decltype(&::opus_encoder_ctl) encoder_ctl = nullptr;
    decltype(&::opus_decoder_get_size) decoder_get_size = nullptr;
    decltype(&::opus_decoder_create) decoder_create = nullptr;
    decltype(&::opus_decoder_init) decoder_init = nullptr;
    decltype(&::opus_decode) decode = nullptr;
    decltype(&::opus_decode_float) decode_float = nullptr;
    decltype(&::opus_decoder_ctl) decoder_ctl = nullptr;
    decltype(&::opus_decoder_destroy) decoder_destroy = nullptr;
    decltype(&::opus_packet_parse) packet_parse = nullptr;
    decltype(&::opus_packet_get_bandwidth) packet_get_bandwidth = nullptr;
    decltype(&::opus_packet_get_samples_per_frame) packet_get_samples_per_frame = nullptr;
    decltype(&::opus_packet_get_nb_channels) packet_get_nb_channels = nullptr;
    decltype(&::opus_packet_get_nb_frames) packet_get_nb_frames = nullptr;
    decltype(&::opus_decoder_get_nb_samples) decoder_get_nb_samples = nullptr;
};

// Written once under the mutex before any codec exists; read by codecs afterwards.
std::mutex gOpusLock;
// Non-null is what "loaded" means in this file. It is set together with gOpus, and only when every
// function was found.
std::shared_ptr<ILibraryAccessor> gOpusLibrary;
TOpusApi gOpus;
// Remembers failed attempts as well, so a missing library is not searched for again at each call.
// Only UnloadOpusLibrary allows a new attempt.
bool gOpusTried = false;
String gOpusLibraryName = cOpusLibraryName; // guarded by gOpusLock

// T is deduced from the table field, which gives the cast its signature. Nothing checks that name
// belongs to that field, so a wrong pairing would show only when the function is called.
template <typename T> bool Bind(ILibraryAccessor& lib, T& fn, const char* name) {
    void* p = nullptr;
    lib.FetchProc(p, name);
    fn = reinterpret_cast<T>(p);
    return p != nullptr;
}

// The chain stops at the first missing function and leaves the later fields null, so the table may
// be used only when this returns true.
bool BindAll(ILibraryAccessor& lib, TOpusApi& api) {
    return Bind(lib, api.strerror, "opus_strerror") && Bind(lib, api.get_version_string, "opus_get_version_string") &&
           Bind(lib, api.encoder_get_size, "opus_encoder_get_size") &&
           Bind(lib, api.encoder_create, "opus_encoder_create") && Bind(lib, api.encoder_init, "opus_encoder_init") &&
           Bind(lib, api.encode, "opus_encode") && Bind(lib, api.encode_float, "opus_encode_float") &&
           Bind(lib, api.encoder_destroy, "opus_encoder_destroy") && Bind(lib, api.encoder_ctl, "opus_encoder_ctl") &&
           Bind(lib, api.decoder_get_size, "opus_decoder_get_size") &&
           Bind(lib, api.decoder_create, "opus_decoder_create") && Bind(lib, api.decoder_init, "opus_decoder_init") &&
           Bind(lib, api.decode, "opus_decode") && Bind(lib, api.decode_float, "opus_decode_float") &&
           Bind(lib, api.decoder_ctl, "opus_decoder_ctl") && Bind(lib, api.decoder_destroy, "opus_decoder_destroy") &&
           Bind(lib, api.packet_parse, "opus_packet_parse") &&
           Bind(lib, api.packet_get_bandwidth, "opus_packet_get_bandwidth") &&
           Bind(lib, api.packet_get_samples_per_frame, "opus_packet_get_samples_per_frame") &&
           Bind(lib, api.packet_get_nb_channels, "opus_packet_get_nb_channels") &&
           Bind(lib, api.packet_get_nb_frames, "opus_packet_get_nb_frames") &&
           Bind(lib, api.decoder_get_nb_samples, "opus_decoder_get_nb_samples");
}

// The way to the function table for calls that need the library: it loads on first use and throws
// when that fails. The lock is released before the caller uses the reference, so unloading must
// not run at the same time as a codec call.
const TOpusApi& Api() {
    if (!LoadOpusLibrary()) throw EOpusError(u"OPUS libary not available");
    return gOpus;
}

// libopus reports errors as negative codes, while zero and above are results such as a packet
// length, which pass through. Building the text takes gOpusLock, so calling this with the lock
// held would deadlock.
int32_t Check(int32_t c) {
    if (c < 0) throw EOpusError(OpusErrorText(c));
    return c;
}

// Runs a call with every floating-point exception masked and puts the caller's environment back.
class TMaskedFpu {
  public:
    TMaskedFpu() { std::feholdexcept(&FEnv); }
    // Restoring with fesetenv also drops the exception flags raised during the call. As a
    // destructor it runs when Check throws too.
    ~TMaskedFpu() { std::fesetenv(&FEnv); }
    TMaskedFpu(const TMaskedFpu&) = delete;
    TMaskedFpu& operator=(const TMaskedFpu&) = delete;

  private:
    std::fenv_t FEnv;
};

} // namespace

bool LoadOpusLibrary() {
    std::lock_guard g(gOpusLock);
    if (gOpusTried) return gOpusLibrary != nullptr;
    // Set before the attempt, so a failure counts as the answer for later calls.
    gOpusTried = true;
    auto lib = CreateLibraryAccessor(gOpusLibraryName);
    // The program's own directory is tried only when the first search finds no library. A library
    // that was found but lacks a function does not lead here.
    if (!lib) lib = CreateLibraryAccessor(ExtractFilePath(GetModuleFileName()) + gOpusLibraryName);
    // Binding goes into a local table, so a library that lacks a function leaves gOpus untouched
    // and never half filled.
    TOpusApi api;
    if (lib && BindAll(*lib, api)) {
        gOpus = api;
        gOpusLibrary = std::move(lib);
    }
    return gOpusLibrary != nullptr;
}

// Unlike LoadOpusLibrary this never starts a load, which is why the destructors and the text
// functions ask here.
bool IsOpusLoaded() {
    std::lock_guard g(gOpusLock);
    return gOpusLibrary != nullptr;
}

// Destroy the codecs first: their destructors skip the libopus call once the library is gone.
// Clearing the table keeps no pointers into a freed library, and clearing gOpusTried lets the next
// call load again.
void UnloadOpusLibrary() {
    std::lock_guard g(gOpusLock);
    gOpusLibrary.reset();
    gOpus = TOpusApi{};
    gOpusTried = false;
}

void SetOpusLibraryName(const String& lName) {
    // Has to come before the lock below: it takes gOpusLock itself, and std::mutex cannot be
    // locked twice by one thread.
    UnloadOpusLibrary();
    std::lock_guard g(gOpusLock);
    gOpusLibraryName = lName.empty() ? String(cOpusLibraryName) : lName;
}

String OpusVersionString() {
    return IsOpusLoaded() ? AnsiDecode(gOpus.get_version_string()) : String();
}

// Does not load the library, so it also works without one; the text after the colon is then empty.
String OpusErrorText(int32_t c) {
    const String text = IsOpusLoaded() ? AnsiDecode(gOpus.strerror(c)) : String();
    return Format(u"OPUS Error %d: %s", {c, text});
}

// ---------------------------------------------------------------- code mappings

int32_t OpusBandwidthCode(TvxAudioBandwidth v) {
    // Relies on the enum listing the bands in the order of the libopus codes, without gaps:
    // bwWideBand is 3, so 1101 + (3 - 1) = 1103. The automatic setting lies outside that run and
    // is handled apart.
    return v == bwAuto ? OPUS_AUTO : OPUS_BANDWIDTH_NARROWBAND + (static_cast<int32_t>(v) - bwNarrowBand);
}

TvxAudioBandwidth OpusBandwidthFromCode(int32_t c) {
    if (c >= OPUS_BANDWIDTH_NARROWBAND && c <= OPUS_BANDWIDTH_FULLBAND)
        return static_cast<TvxAudioBandwidth>(bwNarrowBand + (c - OPUS_BANDWIDTH_NARROWBAND));
    // Reached by OPUS_AUTO and by any code outside the five bands, such as 1100 or 1106.
    return bwAuto;
}

int32_t OpusSignalCode(TvxAudioSignalType v) {
    switch (v) {
    case stVoice:
        return OPUS_SIGNAL_VOICE;
    case stMusic:
        return OPUS_SIGNAL_MUSIC;
    // stAuto and any value outside the enum leave the choice to the encoder.
    default:
        return OPUS_AUTO;
    }
}

TvxAudioSignalType OpusSignalFromCode(int32_t c) {
    return c == OPUS_SIGNAL_VOICE ? stVoice : c == OPUS_SIGNAL_MUSIC ? stMusic : stAuto;
}

int32_t OpusApplicationCode(TvxAudioEncoderMode v) {
    switch (v) {
    case emVoIP:
        return OPUS_APPLICATION_VOIP;
    case emAudio:
        return OPUS_APPLICATION_AUDIO;
    default:
        return OPUS_APPLICATION_RESTRICTED_LOWDELAY;
    }
}

TvxAudioEncoderMode OpusModeFromCode(int32_t c) {
    // Codes other than the first two, known or not, come back as emRestrictedLowDelay.
    return c == OPUS_APPLICATION_VOIP ? emVoIP : c == OPUS_APPLICATION_AUDIO ? emAudio : emRestrictedLowDelay;
}

// ---------------------------------------------------------------- encoder

TvxAudioEncoderOpus::TvxAudioEncoderOpus(uint16_t lSampleRate, uint8_t lChannels, TvxAudioEncoderMode lMode) {
    int error = 0;
    // Api() loads the library on first use, so a program without libopus fails here with an
    // exception.
    OpusEncoder* e = Api().encoder_create(lSampleRate, lChannels, OpusApplicationCode(lMode), &error);
    // FHandle is set only after both checks. When one throws, the destructor does not run, and
    // there is no encoder to free.
    Check(error);
    if (!e) throw EOpusError(OpusErrorText(OPUS_ALLOC_FAIL));
    FHandle = e;
}

TvxAudioEncoderOpus::~TvxAudioEncoderOpus() {
    // Uses gOpus directly because Api() could load the library anew or throw, and an exception
    // leaving a destructor ends the program.
    if (FHandle && IsOpusLoaded()) gOpus.encoder_destroy(static_cast<OpusEncoder*>(FHandle));
}

int32_t TvxAudioEncoderOpus::EncodeFrame(const int16_t* lFrame, int32_t lFrameSize, uint8_t* lPacket,
                                         int32_t lMaxPacketSize) {
    TMaskedFpu masked;
    // lFrameSize counts samples per channel and must make a frame length Opus knows: 320 at 16 kHz
    // is 20 ms, while 112 (7 ms) raises EOpusError.
    return Check(Api().encode(static_cast<OpusEncoder*>(FHandle), lFrame, lFrameSize, lPacket, lMaxPacketSize));
}

void TvxAudioEncoderOpus::Reset() {
    // This request takes no argument, so it does not go through SetRequest, which always passes
    // one.
    Check(Api().encoder_ctl(static_cast<OpusEncoder*>(FHandle), OPUS_RESET_STATE));
}

int32_t TvxAudioEncoderOpus::GetRequest(int32_t lRequest) {
    opus_int32 v = 0;
    // The control function is variadic, so the compiler does not check the argument. Pass only
    // codes that write one opus_int32 through a pointer; a set code would take the address for its
    // value.
    Check(Api().encoder_ctl(static_cast<OpusEncoder*>(FHandle), lRequest, &v));
    return v;
}

void TvxAudioEncoderOpus::SetRequest(int32_t lRequest, int32_t lValue) {
    // The cast fixes the type libopus reads from the variable arguments. Only codes that take one
    // opus_int32 by value belong here.
    Check(Api().encoder_ctl(static_cast<OpusEncoder*>(FHandle), lRequest, static_cast<opus_int32>(lValue)));
}

int32_t TvxAudioEncoderOpus::GetBitrate() {
    return GetRequest(OPUS_GET_BITRATE_REQUEST);
}
void TvxAudioEncoderOpus::SetBitrate(int32_t v) {
    SetRequest(OPUS_SET_BITRATE_REQUEST, v);
}
int32_t TvxAudioEncoderOpus::GetComplexity() {
    return GetRequest(OPUS_GET_COMPLEXITY_REQUEST);
}
void TvxAudioEncoderOpus::SetComplexity(int32_t v) {
    // libopus takes 0 to 10; a value such as 11 raises EOpusError.
    SetRequest(OPUS_SET_COMPLEXITY_REQUEST, v);
}
bool TvxAudioEncoderOpus::GetUseVBR() {
    return GetRequest(OPUS_GET_VBR_REQUEST) != 0;
}
void TvxAudioEncoderOpus::SetUseVBR(bool v) {
    SetRequest(OPUS_SET_VBR_REQUEST, v ? 1 : 0);
}
bool TvxAudioEncoderOpus::GetUseConstrainedVBR() {
    return GetRequest(OPUS_GET_VBR_CONSTRAINT_REQUEST) != 0;
}
// The constraint matters only while variable bit rate is on.
void TvxAudioEncoderOpus::SetUseConstrainedVBR(bool v) {
    SetRequest(OPUS_SET_VBR_CONSTRAINT_REQUEST, v ? 1 : 0);
}
// Answers the band of the last coded frame, so a value just set may not show until another frame
// has been encoded.
TvxAudioBandwidth TvxAudioEncoderOpus::GetBandwidth() {
    return OpusBandwidthFromCode(GetRequest(OPUS_GET_BANDWIDTH_REQUEST));
}
void TvxAudioEncoderOpus::SetBandwidth(TvxAudioBandwidth v) {
    SetRequest(OPUS_SET_BANDWIDTH_REQUEST, OpusBandwidthCode(v));
}
TvxAudioSignalType TvxAudioEncoderOpus::GetSignalType() {
    return OpusSignalFromCode(GetRequest(OPUS_GET_SIGNAL_REQUEST));
}
void TvxAudioEncoderOpus::SetSignalType(TvxAudioSignalType v) {
    SetRequest(OPUS_SET_SIGNAL_REQUEST, OpusSignalCode(v));
}
// libopus has no public name for these two codes; where it does not serve them the request raises.
const int32_t cOpusSetVoiceRatio = 4018, cOpusGetVoiceRatio = 4019;
int32_t TvxAudioEncoderOpus::GetVoiceRatio() {
    return GetRequest(cOpusGetVoiceRatio);
}
void TvxAudioEncoderOpus::SetVoiceRatio(int32_t v) {
    SetRequest(cOpusSetVoiceRatio, v);
}
TvxAudioEncoderMode TvxAudioEncoderOpus::GetEncoderMode() {
    return OpusModeFromCode(GetRequest(OPUS_GET_APPLICATION_REQUEST));
}
// libopus refuses a change of mode once a frame has been encoded, and Check turns that into an
// exception.
void TvxAudioEncoderOpus::SetEncoderMode(TvxAudioEncoderMode v) {
    SetRequest(OPUS_SET_APPLICATION_REQUEST, OpusApplicationCode(v));
}
// Counted in samples at the encoder's own rate; multiply by 3 to get 48 kHz samples from a 16 kHz
// encoder.
int32_t TvxAudioEncoderOpus::GetCodecDelay() {
    return GetRequest(OPUS_GET_LOOKAHEAD_REQUEST);
}
bool TvxAudioEncoderOpus::GetUseFEC() {
    return GetRequest(OPUS_GET_INBAND_FEC_REQUEST) != 0;
}
// The encoder adds the redundancy only when the expected packet loss is above zero, so set that as
// well.
void TvxAudioEncoderOpus::SetUseFEC(bool v) {
    SetRequest(OPUS_SET_INBAND_FEC_REQUEST, v ? 1 : 0);
}
int32_t TvxAudioEncoderOpus::GetExpectedPacketLoss() {
    return GetRequest(OPUS_GET_PACKET_LOSS_PERC_REQUEST);
}
// A percentage from 0 to 100.
void TvxAudioEncoderOpus::SetExpectedPacketLoss(int32_t v) {
    SetRequest(OPUS_SET_PACKET_LOSS_PERC_REQUEST, v);
}
bool TvxAudioEncoderOpus::GetUseDTX() {
    return GetRequest(OPUS_GET_DTX_REQUEST) != 0;
}
void TvxAudioEncoderOpus::SetUseDTX(bool v) {
    SetRequest(OPUS_SET_DTX_REQUEST, v ? 1 : 0);
}

// ---------------------------------------------------------------- decoder

TvxAudioDecoderOpus::TvxAudioDecoderOpus(uint16_t lSampleRate, uint8_t lChannels) {
    int error = 0;
    OpusDecoder* d = Api().decoder_create(lSampleRate, lChannels, &error);
    // The same order as in the encoder: FHandle stays null unless creation succeeded.
    Check(error);
    if (!d) throw EOpusError(OpusErrorText(OPUS_ALLOC_FAIL));
    FHandle = d;
}

TvxAudioDecoderOpus::~TvxAudioDecoderOpus() {
    // Goes round Api() for the same reason as the encoder's destructor.
    if (FHandle && IsOpusLoaded()) gOpus.decoder_destroy(static_cast<OpusDecoder*>(FHandle));
}

int32_t TvxAudioDecoderOpus::DecodeFrame(const uint8_t* lPacket, int32_t lPacketSize, int16_t* lFrame,
                                         int32_t lFrameSize, bool lDecodeFEC) {
    // A single byte is a packet header without audio, as sent in discontinuous transmission. A
    // lost packet passed as null with size 0 does not count as paused.
    FPaused = lPacketSize == 1;
    // lFrameSize is the room in lFrame, in samples per channel. For concealment or FEC it must be
    // the exact length of the missing audio. When this throws, the silence count stays as it was.
    const int32_t n = Check(
        Api().decode(static_cast<OpusDecoder*>(FHandle), lPacket, lPacketSize, lFrame, lFrameSize, lDecodeFEC ? 1 : 0));
    // The count stops at 10, where speech ends, and one frame with pitch sets it back to 0. Nine
    // frames without pitch still count as speech and the tenth does not. A new decoder starts at
    // 0, so its first frames count as speech even without pitch.
    if (GetPitch() != 0)
        FSilenceCnt = 0;
    else if (FSilenceCnt < cMaxSilentFrames)
        ++FSilenceCnt;
    FIsSpeech = FSilenceCnt < cMaxSilentFrames;
    return n;
}

void TvxAudioDecoderOpus::Reset() {
    Check(Api().decoder_ctl(static_cast<OpusDecoder*>(FHandle), OPUS_RESET_STATE));
}

int32_t TvxAudioDecoderOpus::GetRequest(int32_t lRequest) {
    opus_int32 v = 0;
    Check(Api().decoder_ctl(static_cast<OpusDecoder*>(FHandle), lRequest, &v));
    return v;
}

TvxAudioBandwidth TvxAudioDecoderOpus::GetBandwidth() {
    return OpusBandwidthFromCode(GetRequest(OPUS_GET_BANDWIDTH_REQUEST));
}
// The pitch period of the last frame in 48 kHz samples, about 320 for a 150 Hz voice. DecodeFrame
// relies on 0 meaning that no pitch was found.
int32_t TvxAudioDecoderOpus::GetPitch() {
    return GetRequest(OPUS_GET_PITCH_REQUEST);
}
