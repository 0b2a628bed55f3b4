// The class library's integer point, size and rectangle (Left, Top, Right, Bottom), as payloads and layouts carry them.
#pragma once

#include <cstdint>

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

inline TPoint Point(int32_t X, int32_t Y) {
    return TPoint{X, Y};
}

struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    bool operator==(const TRect&) const = default;
    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
};

inline TRect Rect(int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
    return TRect{Left, Top, Right, Bottom};
}

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;

    bool operator==(const TSize&) const = default;
    int32_t Width() const { return cx; }
    int32_t Height() const { return cy; }
};
