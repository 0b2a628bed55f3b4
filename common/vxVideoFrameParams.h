// One video frame described plane by plane, as capture devices and presentation shares hand it on. The
// planes belong to the caller for the duration of the call.
#pragma once

#include <cstdint>

struct TVideoFrameParams {
    // 1: planar YUV 4:2:0 (Y, U, V in planes 1 to 3); 7: 32-bit pixels in plane 1.
    uint8_t Format = 0;
    int32_t NumOfPlanes = 0;
    const uint8_t* Plane1 = nullptr;
    const uint8_t* Plane2 = nullptr;
    const uint8_t* Plane3 = nullptr;
    int32_t Plane1Height = 0, Plane2Height = 0, Plane3Height = 0;
    int32_t Plane1Width = 0, Plane2Width = 0, Plane3Width = 0;
    int32_t Plane1Pitch = 0, Plane2Pitch = 0, Plane3Pitch = 0;
    bool VerticalFlip = false; // rows are stored bottom-up
};
