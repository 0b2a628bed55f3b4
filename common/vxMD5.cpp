// MD5 after RFC 1321.
#include "common/vxMD5.h"

#include <algorithm>
#include <cstring>

namespace {
// Shift counts come from cShift and lie between 4 and 23; a count of 0 would shift right by 32,
// which is undefined for a 32-bit value.
inline uint32_t Rol(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

// Built by shifts, so neither host byte order nor the alignment of p matters: bytes 61 62 63 80
// (hex) give 0x80636261.
inline uint32_t LoadLE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Per-step shift amounts and sine-derived constants of RFC 1321, rounds 1 to 4.
constexpr int cShift[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                            14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                            4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
constexpr uint32_t cSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Keeps the compiler from dropping the wipe of memory that is about to die.
void SecureZero(void* p, size_t n) {
    volatile uint8_t* v = static_cast<volatile uint8_t*>(p);
    while (n--)
        *v++ = 0;
}
} // namespace

TvxMD5::TvxMD5() {
    Init();
}

TvxMD5::~TvxMD5() {
    Wipe();
}

void TvxMD5::Init() {
    FCount[0] = FCount[1] = 0;
    FState[0] = 0x67452301;
    FState[1] = 0xefcdab89;
    FState[2] = 0x98badcfe;
    FState[3] = 0x10325476;
    std::memset(FBuffer, 0, sizeof FBuffer);
}

void TvxMD5::Wipe() {
    SecureZero(FState, sizeof FState);
    SecureZero(FCount, sizeof FCount);
    SecureZero(FBuffer, sizeof FBuffer);
}

void TvxMD5::Transform(const uint8_t* lBlock) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = LoadLE(lBlock + 4 * i);
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all sixteen words in its own order: here i = 16, 17, 18 picks
            // words 1, 6, 11, the next round starts 5, 8, 11 and the last 0, 7, 14.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The old d must be saved before the shuffle overwrites it. The sum below still reads the
        // old a and b, since only d and c have changed by then.
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + Rol(a + f + cSine[i] + m[g], cShift[i]);
        a = t;
    }
    // Adding to the previous state, rather than replacing it, chains the blocks: the result
    // depends on all blocks before this one and on their order.
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
    SecureZero(m, sizeof m);
}

void TvxMD5::Update(const TBytes& lBytes) {
    if (!lBytes.empty()) Update(lBytes.data(), lBytes.size());
}

void TvxMD5::Update(const uint8_t* lData, size_t lCount) {
    if (lCount == 0) return;
    // Bytes waiting in FBuffer, derived from the bit count before it is advanced: after 100 bytes
    // the count is 800, and 800 / 8 = 100 leaves 36. The low word is enough because 2^32 bits is a
    // whole number of blocks.
    size_t used = (FCount[0] >> 3) & 63;
    const uint64_t bits = (uint64_t(FCount[1]) << 32 | FCount[0]) + uint64_t(lCount) * 8;
    FCount[0] = uint32_t(bits);
    FCount[1] = uint32_t(bits >> 32);
    if (used) {
        const size_t take = std::min(lCount, 64 - used);
        std::memcpy(FBuffer + used, lData, take);
        used += take;
        lData += take;
        lCount -= take;
        // Still short of a block, so the input is used up and stays buffered.
        if (used < 64) return;
        Transform(FBuffer);
    }
    for (; lCount >= 64; lData += 64, lCount -= 64)
        Transform(lData);
    // FBuffer is empty here, so the tail of at most 63 bytes goes to its start.
    if (lCount) std::memcpy(FBuffer, lData, lCount);
}

TBytes TvxMD5::Final() {
    // The length must be captured before padding, because Update counts the padding bytes too.
    uint8_t length[8];
    for (int i = 0; i < 4; ++i) {
        length[i] = uint8_t(FCount[0] >> (8 * i));
        length[4 + i] = uint8_t(FCount[1] >> (8 * i));
    }
    const size_t used = (FCount[0] >> 3) & 63;
    static const uint8_t padding[64] = {0x80};
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes. With 3 bytes used it adds
    // 53, and 3 + 53 + 8 = 64; with 56 used it adds 64, the whole array, and a second block
    // follows.
    Update(padding, used < 56 ? 56 - used : 120 - used);
    Update(length, 8);
    TBytes digest(16);
    for (int i = 0; i < 16; ++i)
        digest[i] = uint8_t(FState[i / 4] >> (8 * (i % 4)));
    Wipe();
    return digest;
}

TBytes MD5Bytes(const TBytes& lBytes) {
    TvxMD5 md5;
    md5.Update(lBytes);
    return md5.Final();
}
