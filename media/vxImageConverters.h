// Conversions between packed RGB and planar YUV 4:2:0 (ITU-R BT.601, studio ranges), the planar copy and
// the halving and quartering of pictures. Plain routines over caller-owned buffers; the routine of each
// slot is chosen once from the processor's features, so conversions run concurrently without locks.
#pragma once

#include <cstdint>

enum class TDownSizeFactor : uint8_t { dsFactor1, dsFactor2, dsFactor4 };

// The kinds of ConvertYuvRgbFrame and DownsizeImage.
constexpr uint8_t cKindYuv = 0, cKindYuvAlt = 1, cKindRgb32 = 2, cKindRgb24 = 3;

void InitializeImageConverters();

void ConvertYuvRgbFrame(uint8_t SrcKind, uint8_t DstKind, void* RGB, int RGBPitch, void* YPlane, void* UPlane,
                        void* VPlane, int LumaStride, int ChromaStride, int Width, int Height, bool Flip);
void CopyYuvFrame(const void* SrcY, const void* SrcU, const void* SrcV, int SrcLumaStride, int SrcChromaStride,
                  void* DstY, void* DstU, void* DstV, int DstLumaStride, int DstChromaStride, int Width, int Height,
                  bool Flip);
void DownsizeImage(uint8_t Kind, TDownSizeFactor Factor, const void* Src, int Width, int Height, void* Dst,
                   int SrcPitch, int DstPitch);

// The routine slots, exposed so tests and benchmarks can hold the fast routines against the plain ones.
// Two-row routines convert Width pixels of rows 0 and 1; one-row routines the last row of an odd height.
struct TImageConverterSlots {
    void (*YuvToRgb32TwoRows)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* rgb0,
                              uint8_t* rgb1, int width);
    void (*YuvToRgb24TwoRows)(const uint8_t* y0, const uint8_t* y1, const uint8_t* u, const uint8_t* v, uint8_t* rgb0,
                              uint8_t* rgb1, int width);
    void (*Rgb32ToYuvTwoRows)(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                              uint8_t* v, int width);
    void (*Rgb24ToYuvTwoRows)(const uint8_t* rgb0, const uint8_t* rgb1, uint8_t* y0, uint8_t* y1, uint8_t* u,
                              uint8_t* v, int width);
};

const TImageConverterSlots& PlainImageConverters();
const TImageConverterSlots& ActiveImageConverters();
// The SSE2 routines (the plain ones where the processor has no SSE2); the active set may hold wider ones.
const TImageConverterSlots& Sse2ImageConverters();
// The frame drivers over a given slot set (ConvertYuvRgbFrame uses the active one).
void ConvertYuvRgbFrameWith(const TImageConverterSlots& lSlots, uint8_t SrcKind, uint8_t DstKind, void* RGB,
                            int RGBPitch, void* YPlane, void* UPlane, void* VPlane, int LumaStride, int ChromaStride,
                            int Width, int Height, bool Flip);
