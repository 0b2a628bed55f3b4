// The configurator's speech sample, built into the program from resources/VXSAMPLEAUDIO_MAC.raw (spoken by
// espeak-ng, 16 kHz mono, 16-bit little-endian, no header).
#include "client/logic/HX.Configurator.h"

#ifndef VX_SAMPLE_AUDIO_FILE
#error "VX_SAMPLE_AUDIO_FILE names the sample file"
#endif

__asm__(".pushsection .rodata\n"
        ".balign 16\n"
        "vxSampleAudioBegin:\n"
        ".incbin \"" VX_SAMPLE_AUDIO_FILE "\"\n"
        "vxSampleAudioEnd:\n"
        ".popsection\n");

extern "C" const uint8_t vxSampleAudioBegin[] __asm__("vxSampleAudioBegin");
extern "C" const uint8_t vxSampleAudioEnd[] __asm__("vxSampleAudioEnd");

TBytes LoadSampleAudioResource() {
    return TBytes(vxSampleAudioBegin, vxSampleAudioEnd);
}
