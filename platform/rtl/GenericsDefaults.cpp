// Bob Jenkins' lookup3 hash over bytes.
#include "platform/rtl/GenericsDefaults.h"

namespace {

// k must be 1..31: a shift by 32 bits is undefined.
inline uint32_t Rot(uint32_t x, int k) {
    return (x << k) | (x >> (32 - k));
}

// The order of steps and the rotation counts define the hash; changing one changes the results the
// tests expect.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= c;
    a ^= Rot(c, 4);
    c += b;
    b -= a;
    b ^= Rot(a, 6);
    a += c;
    c -= b;
    c ^= Rot(b, 8);
    b += a;
    a -= c;
    a ^= Rot(c, 16);
    c += b;
    b -= a;
    b ^= Rot(a, 19);
    a += c;
    c -= b;
    c ^= Rot(b, 4);
    b += a;
}

inline void Final(uint32_t& a, uint32_t& b, uint32_t& c) {
    c ^= b;
    c -= Rot(b, 14);
    a ^= c;
    a -= Rot(c, 11);
    b ^= a;
    b -= Rot(a, 25);
    c ^= b;
    c -= Rot(b, 16);
    a ^= c;
    a -= Rot(c, 4);
    b ^= a;
    b -= Rot(a, 14);
    c ^= b;
    c -= Rot(b, 24);
}

inline uint32_t Word32(const uint8_t* k) {
    // Built byte by byte, so the value is the same on any byte order and Data needs no alignment.
    return uint32_t(k[0]) | uint32_t(k[1]) << 8 | uint32_t(k[2]) << 16 | uint32_t(k[3]) << 24;
}

} // namespace

int32_t BobJenkinsHash(const void* Data, int Len, int32_t InitData) {
    const uint8_t* k = static_cast<const uint8_t*>(Data);
    uint32_t length = Len > 0 ? uint32_t(Len) : 0;
    uint32_t a, b, c;
    // The length enters the start value, so data ending in zero bytes differs from the same data
    // without them, despite the padding.
    a = b = c = 0xDEADBEEFu + length + uint32_t(InitData);
    // A final block of exactly 12 bytes is left for Final: 30 bytes take two rounds and leave 6.
    while (length > 12) {
        a += Word32(k);
        b += Word32(k + 4);
        c += Word32(k + 8);
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    if (length == 0) return int32_t(c);
    // The last 1..12 bytes, zero-padded.
    uint8_t tail[12] = {};
    for (uint32_t i = 0; i < length; ++i)
        tail[i] = k[i];
    a += Word32(tail);
    b += Word32(tail + 4);
    c += Word32(tail + 8);
    Final(a, b, c);
    return int32_t(c);
}
