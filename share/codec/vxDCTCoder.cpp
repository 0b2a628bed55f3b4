// DCT block coding of the bitmap codec. The transforms are the fast integer AAN forms with 8-bit constants; the
// code tables are the codec's own and must match the peer bit for bit.
#include "share/codec/vxDCTCoder.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The AVX2 functions are compiled through per-function target attributes and chosen at run time
// with __builtin_cpu_supports, both features of GCC and Clang on x86. The rest of the unit can
// therefore be built for a plainer CPU. With the value 0 the AVX2 code drops out and
// SelectTransform returns the scalar transform.
#define VX_DCT_AVX2 1
#else
#define VX_DCT_AVX2 0
#endif
// The transform's helpers must be inlined into each target's wrapper to be compiled for that target.
#if defined(__GNUC__) || defined(__clang__)
#define VX_INLINE_ALWAYS inline __attribute__((always_inline))
#else
// Without the attribute, inlining is left to the compiler. The results stay the same, and only the
// chance to compile the helpers for a caller's own target is lost.
#define VX_INLINE_ALWAYS inline
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if VX_DCT_AVX2
#include <immintrin.h>
#endif

namespace {

// Borrowed pointers to four tables of 64 entries, all in natural order because Quantise walks the
// block row by row. WriteBlock fills the struct from the writer's own arrays for the length of one
// call, so nothing here is owned or freed.
struct TvxDCTQuant {
    const int16_t *LumaDivisors, *ChromaDivisors;
    const uint32_t *LumaReciprocals, *ChromaReciprocals;
};

// Packs a pair into one symbol value, the run of zeros in the high byte and the level in the low
// byte: RL(2, 1) is 513. Both must stay below 256. A coded coefficient has a level of at least 1,
// which leaves the values with level 0 free for the two control symbols, end of block and escape.
constexpr uint16_t RL(int lRun, int lLevel) {
    return static_cast<uint16_t>(lRun * 256 + lLevel);
}

// The entries add up to 214, which must equal both the number of values in the next array and the
// count given in cACTables. The other five length arrays are tied to their value arrays in the
// same way.
const uint8_t cACLowLuminanceLengths[32] = {0,  0,  1,  3,  1,  4,  4,  7, 9, 7, 9, 13, 15, 9, 12, 16,
                                            10, 15, 13, 13, 15, 11, 18, 7, 2, 0, 0, 0,  0,  0, 0,  0};
// The position of a pair in this array is its symbol number, the index the writer hands to its
// Huffman encoder. Reordering two entries changes the code both of them get, and so the bitstream.
// Each of the six value arrays holds RL(0, 0) and RL(1, 0), because the writer looks up the symbol
// numbers of end of block and escape here.
const uint16_t cACLowLuminanceValues[214] = {
    RL(0, 1),  RL(0, 0),  RL(1, 1),  RL(0, 2),  RL(2, 1),  RL(0, 3),  RL(3, 1),  RL(1, 2),  RL(5, 1),  RL(4, 1),
    RL(0, 4),  RL(6, 1),  RL(9, 1),  RL(7, 1),  RL(1, 3),  RL(0, 5),  RL(13, 1), RL(2, 2),  RL(10, 1), RL(8, 1),
    RL(1, 4),  RL(11, 1), RL(5, 2),  RL(0, 6),  RL(3, 2),  RL(9, 2),  RL(12, 1), RL(1, 5),  RL(14, 1), RL(5, 3),
    RL(0, 7),  RL(2, 3),  RL(1, 6),  RL(4, 2),  RL(6, 2),  RL(1, 7),  RL(1, 8),  RL(7, 2),  RL(3, 3),  RL(13, 2),
    RL(5, 4),  RL(9, 3),  RL(1, 9),  RL(0, 8),  RL(10, 2), RL(3, 4),  RL(2, 4),  RL(16, 1), RL(11, 2), RL(6, 3),
    RL(0, 9),  RL(15, 1), RL(17, 1), RL(3, 5),  RL(8, 2),  RL(7, 3),  RL(1, 10), RL(5, 5),  RL(24, 1), RL(4, 3),
    RL(3, 6),  RL(3, 9),  RL(19, 1), RL(2, 5),  RL(0, 10), RL(20, 1), RL(12, 2), RL(14, 2), RL(18, 1), RL(3, 7),
    RL(21, 1), RL(6, 4),  RL(9, 4),  RL(1, 11), RL(5, 6),  RL(0, 11), RL(7, 4),  RL(22, 1), RL(1, 12), RL(10, 3),
    RL(5, 7),  RL(4, 4),  RL(23, 1), RL(6, 6),  RL(6, 5),  RL(25, 1), RL(0, 12), RL(11, 3), RL(2, 6),  RL(3, 8),
    RL(8, 3),  RL(4, 5),  RL(1, 13), RL(2, 7),  RL(26, 1), RL(31, 1), RL(0, 13), RL(27, 1), RL(1, 14), RL(9, 5),
    RL(32, 1), RL(7, 5),  RL(28, 1), RL(4, 7),  RL(16, 2), RL(30, 1), RL(5, 8),  RL(3, 10), RL(13, 3), RL(3, 12),
    RL(29, 1), RL(4, 6),  RL(34, 1), RL(41, 1), RL(0, 14), RL(8, 4),  RL(3, 11), RL(4, 9),  RL(12, 3), RL(10, 4),
    RL(2, 8),  RL(62, 1), RL(7, 6),  RL(14, 3), RL(6, 7),  RL(35, 1), RL(38, 1), RL(33, 1), RL(0, 15), RL(36, 1),
    RL(16, 3), RL(10, 5), RL(9, 6),  RL(5, 9),  RL(1, 15), RL(8, 5),  RL(37, 1), RL(17, 2), RL(4, 8),  RL(20, 3),
    RL(2, 10), RL(24, 2), RL(3, 13), RL(42, 1), RL(40, 1), RL(12, 4), RL(21, 2), RL(20, 2), RL(15, 2), RL(2, 9),
    RL(0, 16), RL(57, 1), RL(39, 1), RL(11, 5), RL(10, 6), RL(11, 4), RL(8, 6),  RL(46, 1), RL(43, 1), RL(8, 8),
    RL(6, 9),  RL(17, 3), RL(13, 4), RL(16, 4), RL(6, 8),  RL(50, 1), RL(7, 7),  RL(4, 12), RL(4, 11), RL(2, 11),
    RL(45, 1), RL(44, 1), RL(19, 2), RL(4, 13), RL(4, 10), RL(3, 16), RL(60, 1), RL(47, 1), RL(9, 7),  RL(21, 3),
    RL(13, 5), RL(4, 17), RL(3, 15), RL(2, 12), RL(59, 1), RL(22, 2), RL(3, 14), RL(54, 1), RL(18, 2), RL(15, 3),
    RL(12, 5), RL(2, 14), RL(2, 13), RL(55, 1), RL(53, 1), RL(52, 1), RL(23, 2), RL(19, 3), RL(15, 4), RL(14, 6),
    RL(13, 6), RL(9, 8),  RL(8, 9),  RL(7, 8),  RL(4, 14), RL(1, 0),  RL(51, 1), RL(49, 1), RL(48, 1), RL(24, 3),
    RL(18, 3), RL(3, 17), RL(14, 4), RL(11, 9)};
const uint8_t cACLowChrominanceLengths[32] = {0, 1, 0, 2, 1,  3, 3, 3, 3, 3, 2, 5, 0, 6, 6, 6,
                                              8, 3, 5, 4, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
const uint16_t cACLowChrominanceValues[76] = {
    RL(0, 0),  RL(0, 1),  RL(1, 1),  RL(0, 2),  RL(1, 2),  RL(2, 1),  RL(0, 3),  RL(3, 1),  RL(5, 1),  RL(1, 3),
    RL(0, 4),  RL(4, 1),  RL(1, 4),  RL(1, 5),  RL(1, 7),  RL(0, 5),  RL(6, 1),  RL(2, 2),  RL(3, 2),  RL(1, 6),
    RL(0, 6),  RL(7, 1),  RL(2, 3),  RL(3, 3),  RL(0, 7),  RL(8, 1),  RL(2, 4),  RL(0, 8),  RL(0, 9),  RL(5, 2),
    RL(4, 2),  RL(1, 8),  RL(11, 1), RL(10, 1), RL(13, 1), RL(0, 10), RL(9, 1),  RL(1, 10), RL(27, 1), RL(3, 4),
    RL(14, 1), RL(6, 2),  RL(1, 9),  RL(12, 1), RL(0, 11), RL(16, 1), RL(4, 3),  RL(1, 11), RL(25, 1), RL(3, 5),
    RL(18, 1), RL(2, 5),  RL(19, 1), RL(17, 1), RL(0, 12), RL(20, 1), RL(15, 1), RL(24, 1), RL(4, 4),  RL(21, 1),
    RL(32, 1), RL(23, 1), RL(0, 13), RL(1, 12), RL(1, 0),  RL(58, 1), RL(55, 1), RL(53, 1), RL(52, 1), RL(40, 1),
    RL(31, 1), RL(30, 1), RL(14, 2), RL(13, 2), RL(7, 2),  RL(3, 7)};
const uint8_t cACMiddleLuminanceLengths[32] = {0,  0,  1,  2, 2, 5, 5, 6, 8, 13, 16, 17, 26, 30, 26, 34,
                                               17, 29, 18, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0};
const uint16_t cACMiddleLuminanceValues[255] = {
    RL(0, 1),  RL(0, 2),  RL(1, 1),  RL(0, 0),  RL(0, 3),  RL(2, 1),  RL(0, 4),  RL(1, 2),  RL(0, 5),  RL(3, 1),
    RL(0, 6),  RL(4, 1),  RL(5, 1),  RL(1, 3),  RL(0, 7),  RL(0, 8),  RL(6, 1),  RL(2, 2),  RL(1, 4),  RL(0, 9),
    RL(7, 1),  RL(9, 1),  RL(0, 10), RL(13, 1), RL(1, 5),  RL(3, 2),  RL(8, 1),  RL(0, 11), RL(0, 12), RL(10, 1),
    RL(2, 3),  RL(9, 2),  RL(1, 6),  RL(5, 2),  RL(11, 1), RL(0, 13), RL(13, 2), RL(0, 14), RL(5, 3),  RL(1, 7),
    RL(9, 3),  RL(4, 2),  RL(5, 4),  RL(3, 3),  RL(1, 8),  RL(12, 1), RL(0, 15), RL(2, 4),  RL(14, 1), RL(13, 3),
    RL(9, 4),  RL(7, 2),  RL(1, 9),  RL(9, 5),  RL(6, 2),  RL(0, 16), RL(5, 5),  RL(1, 10), RL(5, 6),  RL(11, 2),
    RL(1, 11), RL(5, 7),  RL(0, 17), RL(5, 8),  RL(3, 4),  RL(2, 5),  RL(0, 18), RL(1, 12), RL(7, 3),  RL(10, 2),
    RL(1, 13), RL(9, 6),  RL(13, 4), RL(1, 18), RL(4, 3),  RL(1, 20), RL(0, 19), RL(1, 19), RL(6, 3),  RL(3, 5),
    RL(1, 14), RL(11, 3), RL(5, 9),  RL(8, 2),  RL(10, 3), RL(1, 15), RL(2, 6),  RL(7, 5),  RL(3, 6),  RL(7, 4),
    RL(0, 20), RL(9, 7),  RL(13, 5), RL(5, 10), RL(1, 16), RL(1, 22), RL(11, 4), RL(14, 2), RL(1, 17), RL(0, 21),
    RL(7, 6),  RL(16, 1), RL(6, 4),  RL(15, 1), RL(3, 7),  RL(9, 8),  RL(5, 11), RL(12, 2), RL(17, 1), RL(1, 21),
    RL(1, 23), RL(10, 4), RL(0, 23), RL(2, 7),  RL(0, 22), RL(3, 22), RL(4, 4),  RL(3, 8),  RL(11, 5), RL(1, 24),
    RL(3, 9),  RL(3, 10), RL(7, 7),  RL(2, 8),  RL(12, 3), RL(8, 3),  RL(3, 11), RL(24, 1), RL(6, 5),  RL(13, 6),
    RL(3, 12), RL(18, 1), RL(0, 24), RL(19, 1), RL(3, 15), RL(6, 6),  RL(3, 13), RL(1, 25), RL(3, 14), RL(5, 12),
    RL(5, 13), RL(14, 3), RL(20, 1), RL(11, 6), RL(21, 1), RL(0, 25), RL(1, 26), RL(2, 9),  RL(9, 9),  RL(4, 5),
    RL(6, 8),  RL(4, 6),  RL(0, 26), RL(0, 27), RL(7, 10), RL(10, 5), RL(2, 10), RL(7, 8),  RL(22, 1), RL(8, 4),
    RL(6, 7),  RL(14, 4), RL(6, 14), RL(9, 10), RL(3, 19), RL(3, 18), RL(5, 14), RL(10, 6), RL(3, 17), RL(1, 28),
    RL(0, 28), RL(1, 27), RL(5, 17), RL(25, 1), RL(3, 23), RL(23, 1), RL(2, 11), RL(5, 16), RL(2, 12), RL(6, 9),
    RL(5, 15), RL(3, 16), RL(7, 9),  RL(1, 29), RL(8, 5),  RL(0, 29), RL(4, 7),  RL(1, 30), RL(11, 7), RL(1, 31),
    RL(0, 30), RL(26, 1), RL(0, 31), RL(1, 32), RL(0, 32), RL(27, 1), RL(12, 4), RL(6, 12), RL(9, 11), RL(28, 1),
    RL(2, 13), RL(6, 10), RL(4, 8),  RL(5, 18), RL(34, 1), RL(3, 20), RL(7, 11), RL(6, 11), RL(1, 0),  RL(1, 35),
    RL(4, 9),  RL(3, 21), RL(29, 1), RL(32, 1), RL(2, 14), RL(1, 34), RL(10, 7), RL(5, 19), RL(0, 33), RL(4, 12),
    RL(12, 5), RL(31, 1), RL(8, 6),  RL(3, 25), RL(8, 7),  RL(6, 13), RL(7, 12), RL(0, 34), RL(41, 1), RL(17, 2),
    RL(2, 17), RL(13, 7), RL(2, 16), RL(3, 29), RL(4, 10), RL(30, 1), RL(2, 15), RL(3, 27), RL(33, 1), RL(9, 12),
    RL(9, 13), RL(1, 33), RL(4, 11), RL(3, 26), RL(0, 35), RL(24, 2), RL(5, 20), RL(4, 14), RL(6, 16), RL(9, 14),
    RL(7, 13), RL(16, 2), RL(10, 8), RL(14, 5), RL(12, 6)};
const uint8_t cACMiddleChrominanceLengths[32] = {0,  1,  0,  1,  2,  3, 4, 4, 6, 10, 9, 10, 13, 12, 9, 9,
                                                 13, 14, 13, 14, 13, 6, 0, 0, 0, 0,  0, 0,  0,  0,  0, 0};
const uint16_t cACMiddleChrominanceValues[166] = {
    RL(0, 0),  RL(0, 1),  RL(1, 1),  RL(0, 2),  RL(0, 3),  RL(2, 1),  RL(1, 2),  RL(3, 1),  RL(0, 4),  RL(5, 1),
    RL(0, 5),  RL(4, 1),  RL(1, 3),  RL(0, 6),  RL(1, 4),  RL(0, 7),  RL(6, 1),  RL(5, 2),  RL(1, 5),  RL(0, 8),
    RL(7, 1),  RL(1, 6),  RL(3, 2),  RL(0, 9),  RL(2, 2),  RL(11, 1), RL(9, 1),  RL(10, 1), RL(0, 10), RL(1, 7),
    RL(1, 9),  RL(1, 8),  RL(8, 1),  RL(13, 1), RL(1, 12), RL(3, 3),  RL(0, 11), RL(1, 18), RL(1, 11), RL(1, 10),
    RL(14, 1), RL(0, 12), RL(2, 3),  RL(4, 2),  RL(0, 13), RL(24, 1), RL(12, 1), RL(16, 1), RL(5, 3),  RL(0, 14),
    RL(1, 16), RL(0, 15), RL(3, 5),  RL(18, 1), RL(1, 17), RL(3, 4),  RL(1, 13), RL(17, 1), RL(25, 1), RL(1, 14),
    RL(2, 4),  RL(1, 15), RL(3, 6),  RL(6, 2),  RL(15, 1), RL(20, 1), RL(0, 16), RL(21, 1), RL(19, 1), RL(0, 17),
    RL(5, 4),  RL(2, 5),  RL(4, 3),  RL(2, 6),  RL(22, 1), RL(3, 7),  RL(27, 1), RL(0, 18), RL(32, 1), RL(2, 7),
    RL(26, 1), RL(23, 1), RL(0, 20), RL(0, 19), RL(0, 23), RL(3, 8),  RL(1, 19), RL(0, 22), RL(7, 2),  RL(0, 21),
    RL(29, 1), RL(31, 1), RL(0, 24), RL(34, 1), RL(28, 1), RL(6, 3),  RL(10, 2), RL(37, 1), RL(3, 9),  RL(4, 4),
    RL(41, 1), RL(1, 24), RL(30, 1), RL(2, 11), RL(2, 9),  RL(33, 1), RL(1, 21), RL(1, 20), RL(42, 1), RL(2, 8),
    RL(0, 25), RL(39, 1), RL(13, 2), RL(4, 5),  RL(9, 2),  RL(6, 4),  RL(0, 26), RL(35, 1), RL(3, 13), RL(0, 27),
    RL(1, 22), RL(38, 1), RL(36, 1), RL(11, 2), RL(0, 28), RL(43, 1), RL(8, 2),  RL(5, 5),  RL(3, 11), RL(50, 1),
    RL(45, 1), RL(1, 26), RL(0, 29), RL(6, 5),  RL(1, 23), RL(46, 1), RL(44, 1), RL(8, 3),  RL(4, 6),  RL(2, 10),
    RL(1, 25), RL(48, 1), RL(40, 1), RL(13, 3), RL(12, 4), RL(4, 7),  RL(1, 28), RL(54, 1), RL(53, 1), RL(52, 1),
    RL(49, 1), RL(47, 1), RL(13, 4), RL(12, 3), RL(12, 2), RL(10, 3), RL(3, 10), RL(0, 33), RL(0, 30), RL(1, 27),
    RL(1, 0),  RL(60, 1), RL(51, 1), RL(9, 3),  RL(4, 10), RL(3, 12)};
const uint8_t cACHighLuminanceLengths[32] = {0, 0, 1, 1, 4, 4, 6, 7, 6, 15, 20, 22, 31, 54, 60, 24,
                                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0};
const uint16_t cACHighLuminanceValues[255] = {
    RL(0, 1),  RL(0, 2),  RL(0, 0),   RL(0, 3),  RL(1, 1),   RL(0, 4),   RL(0, 5),   RL(2, 1),  RL(0, 6),  RL(1, 2),
    RL(0, 7),  RL(0, 8),  RL(3, 1),   RL(0, 9),  RL(0, 10),  RL(1, 3),   RL(0, 11),  RL(4, 1),  RL(0, 12), RL(5, 1),
    RL(1, 4),  RL(0, 13), RL(2, 2),   RL(0, 14), RL(0, 15),  RL(1, 5),   RL(0, 16),  RL(6, 1),  RL(0, 17), RL(0, 18),
    RL(1, 6),  RL(7, 1),  RL(0, 19),  RL(3, 2),  RL(0, 20),  RL(8, 1),   RL(9, 1),   RL(13, 1), RL(2, 3),  RL(1, 7),
    RL(0, 21), RL(0, 22), RL(0, 23),  RL(1, 8),  RL(0, 24),  RL(0, 25),  RL(1, 9),   RL(10, 1), RL(0, 26), RL(5, 2),
    RL(2, 4),  RL(4, 2),  RL(11, 1),  RL(0, 27), RL(1, 10),  RL(3, 3),   RL(0, 28),  RL(13, 3), RL(1, 11), RL(0, 29),
    RL(13, 2), RL(9, 2),  RL(0, 30),  RL(0, 31), RL(0, 32),  RL(2, 5),   RL(9, 3),   RL(1, 12), RL(12, 1), RL(9, 4),
    RL(9, 5),  RL(0, 33), RL(0, 35),  RL(9, 6),  RL(1, 13),  RL(0, 34),  RL(13, 5),  RL(1, 14), RL(13, 4), RL(3, 4),
    RL(5, 4),  RL(5, 3),  RL(6, 2),   RL(14, 1), RL(13, 7),  RL(0, 36),  RL(1, 0),   RL(2, 6),  RL(1, 15), RL(1, 16),
    RL(5, 5),  RL(9, 9),  RL(13, 6),  RL(0, 37), RL(4, 3),   RL(7, 2),   RL(2, 7),   RL(5, 8),  RL(1, 17), RL(5, 7),
    RL(11, 2), RL(9, 12), RL(0, 38),  RL(5, 10), RL(3, 5),   RL(9, 8),   RL(9, 7),   RL(0, 39), RL(1, 18), RL(5, 6),
    RL(5, 9),  RL(0, 40), RL(5, 20),  RL(1, 19), RL(2, 8),   RL(0, 41),  RL(11, 3),  RL(3, 6),  RL(5, 11), RL(7, 5),
    RL(1, 20), RL(9, 11), RL(9, 10),  RL(10, 2), RL(1, 23),  RL(0, 42),  RL(7, 3),   RL(11, 4), RL(1, 21), RL(1, 22),
    RL(17, 1), RL(15, 1), RL(0, 43),  RL(5, 19), RL(5, 14),  RL(18, 1),  RL(6, 3),   RL(2, 9),  RL(2, 10), RL(11, 6),
    RL(5, 13), RL(9, 13), RL(13, 9),  RL(0, 44), RL(5, 12),  RL(3, 7),   RL(0, 46),  RL(9, 14), RL(1, 24), RL(5, 15),
    RL(11, 5), RL(3, 8),  RL(1, 42),  RL(16, 1), RL(8, 2),   RL(4, 4),   RL(1, 25),  RL(19, 1), RL(0, 45), RL(2, 11),
    RL(1, 27), RL(1, 47), RL(7, 6),   RL(1, 26), RL(0, 47),  RL(1, 28),  RL(5, 18),  RL(13, 8), RL(4, 5),  RL(1, 48),
    RL(5, 16), RL(11, 7), RL(7, 4),   RL(1, 30), RL(3, 9),   RL(20, 1),  RL(13, 11), RL(1, 29), RL(0, 48), RL(1, 32),
    RL(3, 10), RL(5, 17), RL(1, 46),  RL(4, 6),  RL(14, 3),  RL(7, 8),   RL(10, 3),  RL(1, 31), RL(1, 43), RL(3, 11),
    RL(2, 13), RL(0, 50), RL(0, 49),  RL(2, 12), RL(13, 10), RL(21, 1),  RL(9, 16),  RL(7, 7),  RL(5, 22), RL(14, 2),
    RL(1, 44), RL(1, 45), RL(5, 21),  RL(6, 4),  RL(10, 4),  RL(1, 33),  RL(3, 13),  RL(1, 35), RL(3, 16), RL(11, 11),
    RL(9, 15), RL(24, 1), RL(1, 36),  RL(7, 12), RL(0, 51),  RL(0, 52),  RL(11, 8),  RL(3, 12), RL(0, 53), RL(3, 54),
    RL(1, 53), RL(6, 5),  RL(3, 14),  RL(2, 14), RL(3, 15),  RL(7, 9),   RL(9, 17),  RL(5, 26), RL(2, 16), RL(1, 34),
    RL(4, 8),  RL(25, 1), RL(9, 20),  RL(1, 52), RL(5, 24),  RL(13, 13), RL(12, 2),  RL(1, 56), RL(0, 58), RL(5, 25),
    RL(5, 23), RL(3, 24), RL(11, 10), RL(9, 18), RL(1, 40),  RL(1, 57),  RL(0, 54),  RL(23, 1), RL(1, 51), RL(22, 1),
    RL(1, 37), RL(1, 38), RL(7, 13),  RL(2, 15), RL(4, 7)};
const uint8_t cACHighChrominanceLengths[32] = {0,  0,  2,  1, 1, 3, 5, 6, 10, 10, 12, 25, 18, 28, 28, 37,
                                               20, 26, 17, 6, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  0,  0};
const uint16_t cACHighChrominanceValues[255] = {
    RL(0, 0),  RL(0, 1),  RL(1, 1),  RL(0, 2),  RL(0, 3),  RL(2, 1),  RL(3, 1),  RL(0, 4),  RL(1, 2),  RL(5, 1),
    RL(0, 5),  RL(4, 1),  RL(0, 6),  RL(6, 1),  RL(0, 7),  RL(1, 3),  RL(0, 8),  RL(9, 1),  RL(7, 1),  RL(10, 1),
    RL(0, 9),  RL(13, 1), RL(1, 4),  RL(0, 10), RL(11, 1), RL(0, 11), RL(0, 12), RL(2, 2),  RL(1, 5),  RL(8, 1),
    RL(5, 2),  RL(14, 1), RL(0, 13), RL(12, 1), RL(0, 14), RL(3, 2),  RL(0, 15), RL(1, 6),  RL(0, 16), RL(5, 3),
    RL(1, 8),  RL(1, 7),  RL(0, 17), RL(0, 19), RL(0, 18), RL(5, 4),  RL(1, 9),  RL(1, 11), RL(1, 10), RL(0, 20),
    RL(4, 2),  RL(2, 3),  RL(5, 5),  RL(16, 1), RL(18, 1), RL(0, 21), RL(19, 1), RL(0, 22), RL(11, 2), RL(1, 14),
    RL(24, 1), RL(15, 1), RL(3, 4),  RL(17, 1), RL(21, 1), RL(7, 2),  RL(20, 1), RL(3, 3),  RL(1, 12), RL(1, 23),
    RL(0, 23), RL(1, 13), RL(0, 24), RL(1, 16), RL(0, 25), RL(25, 1), RL(22, 1), RL(1, 15), RL(1, 30), RL(1, 17),
    RL(6, 2),  RL(0, 26), RL(7, 3),  RL(2, 4),  RL(23, 1), RL(1, 47), RL(9, 2),  RL(0, 27), RL(1, 18), RL(3, 6),
    RL(1, 22), RL(3, 5),  RL(1, 29), RL(0, 28), RL(4, 3),  RL(0, 29), RL(1, 19), RL(1, 21), RL(26, 1), RL(13, 2),
    RL(5, 6),  RL(27, 1), RL(1, 20), RL(1, 26), RL(0, 31), RL(0, 30), RL(2, 5),  RL(3, 7),  RL(0, 33), RL(1, 27),
    RL(28, 1), RL(0, 32), RL(34, 1), RL(1, 46), RL(31, 1), RL(32, 1), RL(1, 24), RL(1, 28), RL(0, 34), RL(0, 35),
    RL(29, 1), RL(10, 2), RL(1, 25), RL(1, 42), RL(3, 8),  RL(35, 1), RL(8, 2),  RL(1, 31), RL(37, 1), RL(33, 1),
    RL(6, 3),  RL(2, 6),  RL(0, 37), RL(0, 36), RL(36, 1), RL(4, 4),  RL(38, 1), RL(30, 1), RL(39, 1), RL(44, 1),
    RL(0, 38), RL(3, 11), RL(1, 32), RL(40, 1), RL(45, 1), RL(49, 1), RL(1, 43), RL(42, 1), RL(1, 45), RL(1, 0),
    RL(0, 39), RL(9, 3),  RL(48, 1), RL(43, 1), RL(0, 40), RL(51, 1), RL(1, 38), RL(47, 1), RL(2, 7),  RL(46, 1),
    RL(5, 9),  RL(0, 42), RL(41, 1), RL(6, 4),  RL(3, 9),  RL(1, 41), RL(52, 1), RL(1, 37), RL(54, 1), RL(50, 1),
    RL(12, 2), RL(0, 41), RL(53, 1), RL(1, 33), RL(3, 15), RL(13, 3), RL(1, 44), RL(0, 43), RL(1, 34), RL(2, 8),
    RL(1, 35), RL(0, 44), RL(4, 5),  RL(1, 48), RL(56, 1), RL(3, 12), RL(55, 1), RL(3, 14), RL(3, 10), RL(1, 40),
    RL(0, 45), RL(1, 36), RL(3, 13), RL(3, 16), RL(2, 9),  RL(57, 1), RL(5, 7),  RL(11, 3), RL(4, 6),  RL(0, 46),
    RL(1, 39), RL(0, 47), RL(0, 48), RL(14, 2), RL(58, 1), RL(5, 8),  RL(7, 4),  RL(3, 17), RL(2, 11), RL(0, 51),
    RL(12, 3), RL(2, 10), RL(0, 50), RL(0, 59), RL(0, 55), RL(0, 52), RL(6, 5),  RL(3, 18), RL(10, 3), RL(18, 2),
    RL(2, 13), RL(59, 1), RL(4, 7),  RL(13, 4), RL(8, 3),  RL(2, 15), RL(0, 60), RL(0, 53), RL(0, 49), RL(0, 62),
    RL(0, 57), RL(0, 56), RL(9, 4),  RL(2, 14), RL(2, 12), RL(1, 62), RL(60, 1), RL(2, 17), RL(5, 10), RL(0, 54),
    RL(0, 63), RL(62, 1), RL(61, 1), RL(3, 21), RL(0, 58), RL(6, 7),  RL(15, 2), RL(0, 61), RL(3, 19), RL(24, 2),
    RL(21, 2), RL(7, 5),  RL(3, 31), RL(3, 23), RL(4, 9)};

// Indexed by band first, low to high, and then by 0 for luminance or 1 for chrominance. No table
// has more than 255 codes: the writer keeps symbol numbers in bytes and uses 255 to mean that a
// pair has no code, so the highest usable number is 254.
const TvxCodeTable cACTables[3][2] = {
    {{cACLowLuminanceLengths, cACLowLuminanceValues, 214, false},
     {cACLowChrominanceLengths, cACLowChrominanceValues, 76, false}},
    {{cACMiddleLuminanceLengths, cACMiddleLuminanceValues, 255, false},
     {cACMiddleChrominanceLengths, cACMiddleChrominanceValues, 166, false}},
    {{cACHighLuminanceLengths, cACHighLuminanceValues, 255, false},
     {cACHighChrominanceLengths, cACHighChrominanceValues, 255, false}},
};

// The writer finds the same symbol at index 0 of its run and level map, since run 0 and level 0
// give 0 * 64 + 0.
constexpr uint16_t cEndOfBlock = RL(0, 0);
// Announces a pair written as plain bits rather than by its own code. In the writer's map it sits
// at index 1 * 64 + 0 = 64.
constexpr uint16_t cEscape = RL(1, 0);
// Six bits hold runs up to 63. The longest run that can occur is 62, when only the coefficient at
// zig-zag position 63 is set.
constexpr int cEscapeRunBits = 6;
// Ten bits hold levels up to 1023, so WriteCoefficients limits larger levels to that value before
// it writes them.
constexpr int cEscapeLevelBits = 10;
// Also the row width of the writer's symbol map, whose index is run * 64 + level. A level of 64 or
// more would run into the row of the next run, so the writer tests the level before it looks
// there.
constexpr int cMaxLevelWithCode = 64;
// A category is the number of bits in the size of a DC difference, so 12 covers differences from
// -4095 to 4095, the range WriteBlock limits them to.
constexpr int cMaxCategory = 12;

// The codec's own luminance base; chrominance is the usual JPEG table.
constexpr int cLuminanceBase[64] = {18, 23, 22, 28, 34, 44, 50, 55, 24, 24, 26, 31, 36, 53, 54, 52,
                                    26, 25, 28, 34, 44, 53, 58, 52, 26, 29, 33, 38, 50, 65, 63, 55,
                                    30, 33, 43, 52, 58, 73, 71, 61, 34, 41, 52, 56, 63, 71, 74, 67,
                                    49, 56, 62, 65, 71, 77, 77, 70, 59, 67, 68, 69, 74, 70, 71, 70};
// In natural order like the luminance base. BuildQuantTables reads both through cZigZagToNatural,
// because its scaled tables are in zig-zag order.
constexpr int cChrominanceBase[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                      24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// AAN scale factors in 14-bit fixed point, natural order.
constexpr int cAANScales[64] = {
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, 22725, 31521, 29692, 26722, 22725, 17855, 12299, 6270,
    21407, 29692, 27969, 25172, 21407, 16819, 11585, 5906, 19266, 26722, 25172, 22654, 19266, 15137, 10426, 5315,
    16384, 22725, 21407, 19266, 16384, 12873, 8867,  4520, 12873, 17855, 16819, 15137, 12873, 10114, 6967,  3552,
    8867,  12299, 11585, 10426, 8867,  6967,  4799,  2446, 4520,  6270,  5906,  5315,  4520,  3552,  2446,  1247};

// DC category codes (value, length): the JPEG luminance and chrominance DC codes with a category 12 appended.
struct TDCCode {
    // The code word is right-aligned: Length says how many of the low bits count, leading zeros
    // included, so category 0 is the two bits 00.
    uint16_t Code;
    uint8_t Length;
};
constexpr TDCCode cLuminanceDC[13] = {{0x0, 2},  {0x2, 3},  {0x3, 3},  {0x4, 3},  {0x5, 3},   {0x6, 3},   {0xE, 4},
                                      {0x1E, 5}, {0x3E, 6}, {0x7E, 7}, {0xFE, 8}, {0x1FE, 9}, {0x3FE, 10}};
constexpr TDCCode cChrominanceDC[13] = {{0x0, 2},    {0x1, 2},    {0x2, 2},   {0x6, 3},  {0xE, 4},
                                        {0x1E, 5},   {0x3E, 6},   {0x7E, 7},  {0xFE, 8}, {0x1FE, 9},
                                        {0x3FE, 10}, {0x7FE, 11}, {0xFFE, 12}};
// As long as the longest DC code, category 12 of the chrominance table, so one peek of 12 bits is
// enough to recognise any DC code.
constexpr int cDCLookupBits = 12;

// Turns DC decoding into a single table read. A code shorter than 12 bits owns every index that
// begins with it: luminance category 1 is the three bits 010, so shift is 9 and the 512 entries
// from 1024 to 1535 all say category 1, length 3. Indexes that no code begins keep length 0 from
// the initialiser, such as 4092 to 4095 for luminance, and ReadCoefficients takes that as damage.
struct TDCLookup {
    uint8_t Entries[2][1 << cDCLookupBits][2]; // category, length (0: damaged)
    TDCLookup() : Entries{} {
        for (int c = 0; c < 2; ++c) {
            const TDCCode* codes = c ? cChrominanceDC : cLuminanceDC;
            for (int cat = 0; cat <= cMaxCategory; ++cat) {
                const int shift = cDCLookupBits - codes[cat].Length;
                for (int i = 0; i < (1 << shift); ++i) {
                    Entries[c][(codes[cat].Code << shift) + i][0] = static_cast<uint8_t>(cat);
                    Entries[c][(codes[cat].Code << shift) + i][1] = codes[cat].Length;
                }
            }
        }
    }
};
// The table is built on the first call and shared by all readers afterwards. The language makes
// the initialisation of a local static safe against concurrent first calls, and the table is
// constant from then on.
const TDCLookup& DCLookup() {
    static const TDCLookup table;
    return table;
}

// Colour tables of the decoder.
struct TYCCTables {
    // Offsets to add to luma, in 16.16 fixed point. The red and blue entries are rounded and
    // shifted here: Cr 255 gives (91881 * 127 + 32768) >> 16 = 178. Green depends on both chroma
    // values, so its two parts stay unshifted and the caller shifts their sum once. The rounding
    // term sits in CbG alone, because adding it to both parts would count it twice.
    int CrR[256], CbB[256], CrG[256], CbG[256];
    TYCCTables() {
        for (int c = 0; c < 256; ++c) {
            CrR[c] = (91881 * (c - 128) + 32768) >> 16;
            CbB[c] = (116130 * (c - 128) + 32768) >> 16;
            CrG[c] = -46802 * (c - 128);
            CbG[c] = -22554 * (c - 128) + 32768;
        }
    }
};
// Built on first use like the DC table. Only the scalar pixel conversion reads it; the SSE2 path
// computes the same offsets itself.
const TYCCTables& YCC() {
    static const TYCCTables tables;
    return tables;
}

inline int Clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
// The three weights add up to 65536, so a grey pixel keeps its value exactly, and white gives 255
// and not 256. LumaOf8 has to produce the same integers, so a change to a weight must be made in
// both.
VX_INLINE_ALWAYS int LumaOf(int r, int g, int b) {
    return (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
}
// The weights add up to 0, so any grey gives 8421375 >> 16 = 128, the neutral value. The constant
// is 128.5 in 16.16 less one, and that one matters: pure blue gives 8355840 + 8421375 = 16777215,
// which shifts to 255, while one more would give 256 and leave the byte range.
VX_INLINE_ALWAYS int CbOf(int r, int g, int b) {
    return (-11059 * r - 21709 * g + 32768 * b + 8421375) >> 16;
}
// Works like CbOf with red as the channel of weight one half: the weights again cancel for grey,
// and pure red ends at 255 thanks to the same constant.
VX_INLINE_ALWAYS int CrOf(int r, int g, int b) {
    return (32768 * r - 27439 * g - 5329 * b + 8421375) >> 16;
}
// Multiplies by c / 256 and rounds to the nearest integer: 3 times 181 is 543, plus 128 is 671,
// and the shift gives 2. The shift of a negative sum rounds downwards, so the vector overloads
// must use an arithmetic shift to give the same bits.
VX_INLINE_ALWAYS int Mul8(int x, int c) {
    return (x * c + 128) >> 8;
}

// Forward AAN DCT on one row or column of eight values, lStride apart.
VX_INLINE_ALWAYS void ForwardDCT8(int* d, int lStride) {
    // The four sums feed the even outputs and the four differences the odd ones. All eight inputs
    // are read here before anything is stored, which is what lets the transform work in place. It
    // is not normalised: a constant row of value v leaves 8 * v in d[0] and zeros elsewhere, so
    // two passes scale a flat block by 64. The writer's divisors take that gain out again.
    const int t0 = d[0] + d[7 * lStride], t7 = d[0] - d[7 * lStride];
    const int t1 = d[lStride] + d[6 * lStride], t6 = d[lStride] - d[6 * lStride];
    const int t2 = d[2 * lStride] + d[5 * lStride], t5 = d[2 * lStride] - d[5 * lStride];
    const int t3 = d[3 * lStride] + d[4 * lStride], t4 = d[3 * lStride] - d[4 * lStride];
    int t10 = t0 + t3, t13 = t0 - t3, t11 = t1 + t2, t12 = t1 - t2;
    d[0] = t10 + t11;
    d[4 * lStride] = t10 - t11;
    // 181 / 256 stands for the square root of one half, about 0.7071.
    const int z1 = Mul8(t12 + t13, 181);
    d[2 * lStride] = t13 + z1;
    d[6 * lStride] = t13 - z1;
    // The odd half reuses t10, t11 and t12 for new sums. The even outputs that needed the old
    // values are already stored, so these lines cannot move above them.
    t10 = t4 + t5;
    t11 = t5 + t6;
    t12 = t6 + t7;
    // z5 is shared by the two products that follow, so the rotation takes three multiplications
    // and not four. Each product is rounded on its own in Mul8, so regrouping the terms would
    // change the output bits.
    const int z5 = Mul8(t10 - t12, 98);
    const int z2 = Mul8(t10, 139) + z5;
    const int z4 = Mul8(t12, 334) + z5;
    const int z3 = Mul8(t11, 181);
    const int z11 = t7 + z3, z13 = t7 - z3;
    d[5 * lStride] = z13 + z2;
    d[3 * lStride] = z13 - z2;
    d[lStride] = z11 + z4;
    d[7 * lStride] = z11 - z4;
}

// Inverse AAN DCT of eight values lStride apart into o[0..7] (lOutStride apart).
inline void InverseDCT8(const int* in, int lStride, int* o, int lOutStride) {
    // The even half, from inputs 0, 2, 4 and 6. The factor 362 / 256 stands for the square root of
    // 2, about 1.4142.
    int t0 = in[0], t1 = in[2 * lStride], t2 = in[4 * lStride], t3 = in[6 * lStride];
    int t10 = t0 + t2, t11 = t0 - t2;
    int t13 = t1 + t3, t12 = Mul8(t1 - t3, 362) - t13;
    t0 = t10 + t13;
    t3 = t10 - t13;
    t1 = t11 + t12;
    t2 = t11 - t12;
    // The odd half, from inputs 1, 3, 5 and 7. These are the last reads of the input, and no
    // output has been stored before them.
    const int t4i = in[lStride], t5i = in[3 * lStride], t6i = in[5 * lStride], t7i = in[7 * lStride];
    const int z13 = t6i + t5i, z10 = t6i - t5i, z11 = t4i + t7i, z12 = t4i - t7i;
    const int t7 = z11 + z13;
    t11 = Mul8(z11 - z13, 362);
    const int z5 = Mul8(z10 + z12, 473);
    t10 = Mul8(z12, 277) - z5;
    t12 = Mul8(z10, -669) + z5;
    // The three values build on one another, t6 first, then t5 from t6 and t4 from t5, so their
    // order is fixed.
    const int t6 = t12 - t7, t5 = t11 - t6, t4 = t10 + t5;
    o[0] = t0 + t7;
    o[7 * lOutStride] = t0 - t7;
    o[lOutStride] = t1 + t6;
    o[6 * lOutStride] = t1 - t6;
    o[2 * lOutStride] = t2 + t5;
    o[5 * lOutStride] = t2 - t5;
    // The signs are swapped here compared with the other pairs: output 4 takes the sum and output
    // 3 the difference. InverseDCTColumns has the same exception.
    o[4 * lOutStride] = t3 + t4;
    o[3 * lOutStride] = t3 - t4;
}

// Colour conversion of one macroblock into four luma blocks and the two 2x2-averaged chroma blocks. Block by block,
// row by row: eight neighbouring pixels per inner loop, which the compiler vectorises.
VX_INLINE_ALWAYS void ConvertMacroblock(const uint32_t* lSrc, int (*lPlanes)[64]) {
    // Luma blocks are numbered left to right, then top to bottom, in a source of 16 pixels per row
    // without gaps. Block 3 starts at pixel 8 * 16 + 8 = 136.
    for (int blk = 0; blk < 4; ++blk) {
        const uint32_t* src = lSrc + (blk >> 1) * 8 * 16 + (blk & 1) * 8;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t c = src[y * 16 + x];
                lPlanes[blk][y * 8 + x] = LumaOf((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            }
    }
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Each chroma sample covers two pixels in this row and the two beneath them, 16
            // entries further on. For y = 3 and x = 5 these are the pixels 106, 107, 122 and 123.
            const uint32_t* p = lSrc + y * 32 + x * 2;
            const uint32_t q[4] = {p[0], p[1], p[16], p[17]};
            int r = 0, g = 0, b = 0;
            for (uint32_t c : q) {
                r += (c >> 16) & 0xFF;
                g += (c >> 8) & 0xFF;
                b += c & 0xFF;
            }
            // The average is cut, not rounded, and taken before the colour conversion: a channel
            // sum of 1019 gives 254. The AVX2 code reaches the same values by shifting the sums
            // right by two.
            r /= 4;
            g /= 4;
            b /= 4;
            lPlanes[4][y * 8 + x] = CbOf(r, g, b);
            lPlanes[5][y * 8 + x] = CrOf(r, g, b);
        }
}

// (|x| + div / 2) / div with the sign of x; the rounded-up reciprocal gives the exact quotient while
// (|x| + div / 2) * div stays below 2^32, far above what 8-bit pixels reach.
VX_INLINE_ALWAYS void Quantise(const int* d, const int16_t* lDivisors, const uint32_t* lReciprocals, int16_t* lOut) {
    for (int i = 0; i < 64; ++i) {
        const int x = d[i];
        // Half the divisor is added to the magnitude, so rounding is symmetric around zero. With
        // divisor 16, x = -100 gives (100 + 8) / 16 = 6 and the result -6, just as x = 100 gives
        // 6.
        const uint32_t c = uint32_t(std::abs(x) + lDivisors[i] / 2);
        const int q = int((uint64_t(c) * lReciprocals[i]) >> 32);
        lOut[i] = static_cast<int16_t>(x >= 0 ? q : -q);
    }
}

// Bit i set where coefficient i (natural order) is not zero.
uint64_t NonZeroMask(const int16_t* lBlock) {
    // One bit per coefficient lets WriteCoefficients jump from one set coefficient to the next
    // without testing all 64.
    uint64_t mask = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < 64; i += 16) {
        const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lBlock + i)), zero);
        const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lBlock + i + 8)), zero);
        // The comparison marks zeros, so the byte mask is inverted to mark the others. It must be
        // cut to 16 bits before it is shifted, because the inversion also sets the upper bits,
        // which would otherwise fall on later coefficients.
        mask |= uint64_t{~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(a, b))) & 0xFFFF} << i;
    }
#else
    for (int i = 0; i < 64; ++i)
        mask |= uint64_t{lBlock[i] != 0} << i;
#endif
    return mask;
}

// Converts, transforms and quantises the six blocks of one macroblock; lNonZero takes each block's NonZeroMask.
void TransformMacroblockScalar(const uint32_t* lSrc, const TvxDCTQuant& lQuant, int16_t (*lOut)[64],
                               uint64_t* lNonZero) {
    // Planes 0 to 3 are luma, 4 is Cb and 5 is Cr. The same numbering holds for the coefficient
    // blocks and for the reader.
    int planes[6][64];
    ConvertMacroblock(lSrc, planes);
    for (int blk = 0; blk < 6; ++blk) {
        int* d = planes[blk];
        // Rows go first and columns second. The rounding inside Mul8 means that the opposite order
        // could give slightly different numbers, so the AVX2 version keeps this order too.
        for (int row = 0; row < 8; ++row)
            ForwardDCT8(d + row * 8, 1);
        for (int col = 0; col < 8; ++col)
            ForwardDCT8(d + col, 8);
        const bool chroma = blk >= 4;
        Quantise(d, chroma ? lQuant.ChromaDivisors : lQuant.LumaDivisors,
                 chroma ? lQuant.ChromaReciprocals : lQuant.LumaReciprocals, lOut[blk]);
        lNonZero[blk] = NonZeroMask(lOut[blk]);
    }
}

#if VX_DCT_AVX2
// Lets a single function use AVX2 instructions while the rest of the unit does not. Functions
// marked with it may run only after vxAVX2CodePaths has said yes, since a CPU without AVX2 stops
// on the first such instruction.
#define VX_AVX2 __attribute__((target("avx2")))

// Eight lanes of the scalar Mul8: the low 32 bits of each product, the same 128 for rounding and
// an arithmetic shift, so negative values round in the same direction.
VX_AVX2 inline __m256i Mul8(__m256i x, int c) {
    return _mm256_srai_epi32(_mm256_add_epi32(_mm256_mullo_epi32(x, _mm256_set1_epi32(c)), _mm256_set1_epi32(128)), 8);
}

// ForwardDCT8 on eight columns at once, v[k] holding row k: the same operations, so the same results.
VX_AVX2 inline void ForwardDCTColumns(__m256i* v) {
    // As in the scalar form, all eight rows are read into sums and differences before the first
    // one is overwritten.
    const __m256i t0 = _mm256_add_epi32(v[0], v[7]), t7 = _mm256_sub_epi32(v[0], v[7]);
    const __m256i t1 = _mm256_add_epi32(v[1], v[6]), t6 = _mm256_sub_epi32(v[1], v[6]);
    const __m256i t2 = _mm256_add_epi32(v[2], v[5]), t5 = _mm256_sub_epi32(v[2], v[5]);
    const __m256i t3 = _mm256_add_epi32(v[3], v[4]), t4 = _mm256_sub_epi32(v[3], v[4]);
    const __m256i t10 = _mm256_add_epi32(t0, t3), t13 = _mm256_sub_epi32(t0, t3);
    const __m256i t11 = _mm256_add_epi32(t1, t2), t12 = _mm256_sub_epi32(t1, t2);
    v[0] = _mm256_add_epi32(t10, t11);
    v[4] = _mm256_sub_epi32(t10, t11);
    const __m256i z1 = Mul8(_mm256_add_epi32(t12, t13), 181);
    v[2] = _mm256_add_epi32(t13, z1);
    v[6] = _mm256_sub_epi32(t13, z1);
    const __m256i u10 = _mm256_add_epi32(t4, t5), u11 = _mm256_add_epi32(t5, t6), u12 = _mm256_add_epi32(t6, t7);
    const __m256i z5 = Mul8(_mm256_sub_epi32(u10, u12), 98);
    const __m256i z2 = _mm256_add_epi32(Mul8(u10, 139), z5);
    const __m256i z4 = _mm256_add_epi32(Mul8(u12, 334), z5);
    const __m256i z3 = Mul8(u11, 181);
    const __m256i z11 = _mm256_add_epi32(t7, z3), z13 = _mm256_sub_epi32(t7, z3);
    v[5] = _mm256_add_epi32(z13, z2);
    v[3] = _mm256_sub_epi32(z13, z2);
    v[1] = _mm256_add_epi32(z11, z4);
    v[7] = _mm256_sub_epi32(z11, z4);
}

VX_AVX2 inline void Transpose8x8(__m256i* r) {
    // The unpack instructions work inside each 128-bit half. After the 32-bit and 64-bit steps, u0
    // holds column 0 of rows 0 to 3 in its low half and column 4 in its high half, and u4 holds
    // the same for rows 4 to 7. The last step joins matching halves, 0x20 the low ones into rows 0
    // to 3 of the result and 0x31 the high ones into rows 4 to 7.
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    const __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
    const __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
    const __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
    const __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
    const __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
    const __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
    r[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
    r[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
    r[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
    r[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
    r[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
    r[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
    r[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
    r[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

// The colour conversion of ConvertMacroblock, eight pixels at a time. Channel bytes are paired in 16-bit halves
// so that one multiply-add weighs two channels (38470 g as 19235 g + 19235 g: the factors are signed 16-bit),
// and the chroma's 2 x 2 sums stay in those halves (at most 1020 each).
VX_AVX2 inline __m256i LumaOf8(__m256i c) {
    // Blue ends up in the low half of each lane and red in the high half, so the factors of the
    // first multiply-add are packed in that order, 19595 above 7471.
    const __m256i rb = _mm256_and_si256(c, _mm256_set1_epi32(0x00FF00FF));
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(c, 8), _mm256_set1_epi32(0xFF));
    const __m256i gg = _mm256_or_si256(g, _mm256_slli_epi32(g, 16));
    const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(rb, _mm256_set1_epi32(19595 << 16 | 7471)),
                                         _mm256_madd_epi16(gg, _mm256_set1_epi32(19235 << 16 | 19235)));
    // A logical shift is enough here because luma has no negative weights; the largest sum is 255
    // * 65536 + 32768.
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(32768)), 16);
}

// Builds the factor pair for a multiply-add. The low factor goes through uint16_t first, because a
// negative value such as -11059 would otherwise fill the upper half with sign bits and spoil the
// high factor.
VX_AVX2 inline __m256i Pair16(int lLow, int lHigh) {
    return _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(lHigh) << 16 | static_cast<uint16_t>(lLow)));
}

VX_AVX2 void ConvertMacroblockAVX2(const uint32_t* lSrc, int (*lPlanes)[64]) {
    // Goes through the picture row by row: (y >> 3) * 2 + h picks the luma block and y & 7 the row
    // in it. The stores need 32-byte alignment. The caller aligns the planes, and a row of eight
    // ints is 32 bytes long, so every row start is aligned as well. The source pixels are loaded
    // without such a demand.
    for (int y = 0; y < 16; ++y)
        for (int h = 0; h < 2; ++h) {
            const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lSrc + y * 16 + h * 8));
            _mm256_store_si256(reinterpret_cast<__m256i*>(lPlanes[(y >> 3) * 2 + h] + (y & 7) * 8), LumaOf8(c));
        }
    const __m256i bytes = _mm256_set1_epi32(0x00FF00FF), low = _mm256_set1_epi32(0xFFFF);
    const __m256i round = _mm256_set1_epi32(8421375);
    for (int y = 0; y < 8; ++y) {
        const auto* top = reinterpret_cast<const __m256i*>(lSrc + y * 32);
        const auto* bottom = reinterpret_cast<const __m256i*>(lSrc + y * 32 + 16);
        __m256i rb[2], ga[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i a = _mm256_loadu_si256(top + h), b = _mm256_loadu_si256(bottom + h);
            // Adding the two source rows leaves at most 510 in each 16-bit half, so nothing
            // carries from the low half into the high one.
            rb[h] = _mm256_add_epi32(_mm256_and_si256(a, bytes), _mm256_and_si256(b, bytes));
            // The bytes shifted down are green and the pixel's top byte. The top byte's sum is
            // carried along in the high half and is masked out when green is extracted.
            ga[h] = _mm256_add_epi32(_mm256_and_si256(_mm256_srli_epi32(a, 8), bytes),
                                     _mm256_and_si256(_mm256_srli_epi32(b, 8), bytes));
        }
        // Horizontal pairs; the lane order of hadd is restored by the permutation.
        const __m256i rbSum = _mm256_permute4x64_epi64(_mm256_hadd_epi32(rb[0], rb[1]), 0xD8);
        // The horizontal add returns its pairs in the order 0, 2, 1, 3 of 64-bit groups, and 0xD8
        // swaps the middle two so that sample x sits in lane x.
        const __m256i gaSum = _mm256_permute4x64_epi64(_mm256_hadd_epi32(ga[0], ga[1]), 0xD8);
        // A shift by 18 brings red down from the high half and divides it by four in one step.
        // Blue sits in the low half, so it has to be masked before its division.
        const __m256i r = _mm256_srli_epi32(rbSum, 18), b = _mm256_srli_epi32(_mm256_and_si256(rbSum, low), 2);
        const __m256i g = _mm256_srli_epi32(_mm256_and_si256(gaSum, low), 2);
        const __m256i rg = _mm256_or_si256(r, _mm256_slli_epi32(g, 16)),
                      gb = _mm256_or_si256(g, _mm256_slli_epi32(b, 16));
        // The factor 32768 does not fit a signed 16-bit factor, so the blue term is formed as a
        // shift by 15 and added. Red gets the same treatment in the Cr line below.
        const __m256i cb = _mm256_add_epi32(_mm256_madd_epi16(rg, Pair16(-11059, -21709)), _mm256_slli_epi32(b, 15));
        const __m256i cr = _mm256_add_epi32(_mm256_slli_epi32(r, 15), _mm256_madd_epi16(gb, Pair16(-27439, -5329)));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lPlanes[4] + y * 8),
                           _mm256_srai_epi32(_mm256_add_epi32(cb, round), 16));
        _mm256_store_si256(reinterpret_cast<__m256i*>(lPlanes[5] + y * 8),
                           _mm256_srai_epi32(_mm256_add_epi32(cr, round), 16));
    }
}

// Quantise in eight 32-bit lanes: the quotient's high half comes from two 32 x 32 -> 64-bit multiplies (even
// and odd lanes), the sign from x, and the low 16 bits of each lane are packed, as the scalar cast keeps them.
// Returns the block's NonZeroMask, taken from the packed results.
VX_AVX2 inline uint64_t QuantiseAVX2(const int* d, const int16_t* lDivisors, const uint32_t* lReciprocals,
                                     int16_t* lOut) {
    // The mask to 16 bits is needed because the pack that follows saturates unsigned values. A
    // result of -6 becomes 0xFFFA, which the pack keeps as it is, while the full 32-bit -6 would
    // be limited to 0.
    const __m256i low16 = _mm256_set1_epi32(0xFFFF), zero = _mm256_setzero_si256();
    uint64_t nonZero = 0;
    __m256i zeros[2];
    for (int i = 0; i < 64; i += 16) {
        __m256i q[2];
        for (int h = 0; h < 2; ++h) {
            const int k = i + 8 * h;
            const __m256i x = _mm256_load_si256(reinterpret_cast<const __m256i*>(d + k));
            // Divisors are positive, so widening them without sign and shifting by one equals the
            // scalar division by 2.
            const __m256i half = _mm256_srli_epi32(
                _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lDivisors + k))), 1);
            const __m256i c = _mm256_add_epi32(_mm256_abs_epi32(x), half);
            const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lReciprocals + k));
            // The multiply takes only the even 32-bit lanes and gives 64-bit products. The shift
            // brings their high halves, the quotients, down into the even lanes.
            const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(c, r), 32);
            // For the odd lanes both operands are moved down before the multiply. The high half of
            // each product already lies in an odd lane, so no second shift is needed and the blend
            // with 0xAA picks exactly those lanes.
            const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(c, 32), _mm256_srli_epi64(r, 32));
            q[h] = _mm256_and_si256(_mm256_sign_epi32(_mm256_blend_epi32(even, odd, 0xAA), x), low16);
        }
        // The pack works on each 128-bit half separately, and the permutation puts the sixteen
        // results back in coefficient order before they are stored.
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(q[0], q[1]), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(lOut + i), packed);
        // Two vectors of 16 coefficients make one byte mask of 32; the permutation undoes the lanes of packs.
        zeros[(i >> 4) & 1] = _mm256_cmpeq_epi16(packed, zero);
        // Only every second round has both halves of a 32-bit mask, at i = 16 and i = 48.
        // Subtracting 16 shifts the first mask by 0 and the second by 32.
        if ((i >> 4) & 1) {
            const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(zeros[0], zeros[1]), 0xD8);
            nonZero |= uint64_t{~static_cast<uint32_t>(_mm256_movemask_epi8(bytes))} << (i - 16);
        }
    }
    return nonZero;
}

// The row pass runs as a column pass between two register transpositions, so all eight rows or columns share
// one vector of 32-bit lanes.
VX_AVX2 void TransformMacroblockAVX2(const uint32_t* lSrc, const TvxDCTQuant& lQuant, int16_t (*lOut)[64],
                                     uint64_t* lNonZero) {
    // The alignment is a requirement, because the conversion, the transform and the quantiser all
    // use aligned loads and stores on these planes.
    alignas(32) int planes[6][64];
    ConvertMacroblockAVX2(lSrc, planes);
    for (int blk = 0; blk < 6; ++blk) {
        int* d = planes[blk];
        __m256i v[8];
        for (int k = 0; k < 8; ++k)
            v[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(d + k * 8));
        // After this transposition v[k] holds column k, so the column routine transforms the rows.
        // The second transposition restores the layout, and the same routine then does the real
        // columns.
        Transpose8x8(v);
        ForwardDCTColumns(v);
        Transpose8x8(v);
        ForwardDCTColumns(v);
        for (int k = 0; k < 8; ++k)
            _mm256_store_si256(reinterpret_cast<__m256i*>(d + k * 8), v[k]);
        const bool chroma = blk >= 4;
        lNonZero[blk] = QuantiseAVX2(d, chroma ? lQuant.ChromaDivisors : lQuant.LumaDivisors,
                                     chroma ? lQuant.ChromaReciprocals : lQuant.LumaReciprocals, lOut[blk]);
    }
}
#undef VX_AVX2
#endif

// A process-wide switch so that tests can run the scalar path on machines whose CPU has the vector one.
std::atomic<bool> gVectorPaths{true};

using TTransformMacroblock = void (*)(const uint32_t*, const TvxDCTQuant&, int16_t (*)[64], uint64_t*);
// Called for each macroblock, so a change of the switch takes effect from the next one. Both
// functions take the same arguments and fill the same outputs, which makes them interchangeable at
// any point of a picture.
TTransformMacroblock SelectTransform() {
#if VX_DCT_AVX2
    if (vxAVX2CodePaths()) return TransformMacroblockAVX2;
#endif
    return TransformMacroblockScalar;
}

} // namespace

// Maps a position in coding order to row * 8 + column: position 2 is entry 8, row 1 and column 0.
// Blocks and the finished quantiser tables are stored in natural order; only the order of coding
// and the tables of BuildQuantTables follow the zig-zag.
const uint8_t cZigZagToNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {
// The inverse of cZigZagToNatural, derived from it so that the two cannot drift apart. Index[8] is
// 2, the reverse of the step from 2 to 8.
struct TNaturalToZigZag {
    uint8_t Index[64];
    TNaturalToZigZag() : Index{} {
        for (int k = 0; k < 64; ++k)
            Index[cZigZagToNatural[k]] = static_cast<uint8_t>(k);
    }
};
// Constructed on the first call, then read-only and shared by all writers.
const TNaturalToZigZag& NaturalToZigZag() {
    static const TNaturalToZigZag table;
    return table;
}
} // namespace

void vxSetVectorCodePaths(bool lEnabled) {
    // Relaxed order is enough, since the flag only chooses between code paths and no other data is
    // published through it.
    gVectorPaths.store(lEnabled, std::memory_order_relaxed);
}

// Reports the switch alone and says nothing about the CPU. The reader can go by it because its
// SSE2 code exists only in builds that already assume SSE2.
bool vxVectorCodePaths() {
    return gVectorPaths.load(std::memory_order_relaxed);
}

bool vxAVX2CodePaths() {
#if VX_DCT_AVX2
    // The CPU is asked once and the answer kept, while the switch is read on every call. Turning
    // the vector paths off and on again therefore works at any time.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && gVectorPaths.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

// Qualities up to 35 are low, 36 to 65 middle and higher ones high. Writer and reader both pick
// their AC tables through this function, so moving a limit on one side alone makes the streams
// unreadable for the other.
TvxDCTBand vxDCTBandOfQuality(int lDctQuality) {
    if (lDctQuality <= 35) return dbLow;
    return lDctQuality <= 65 ? dbMiddle : dbHigh;
}

// Returns a reference to a constant table that lives as long as the program. The band is used
// directly as an index, so it must be one of the three values that vxDCTBandOfQuality returns.
const TvxCodeTable& vxACCodeTable(TvxDCTBand lBand, bool lChrominance) {
    return cACTables[lBand][lChrominance];
}

// Negative sizes become 0. Luma has one DC cell per 8 pixels and chroma one per 16, rounded so
// that a partly covered macroblock still has its cells: width 17 gives 4 luma columns and 2 chroma
// columns. The luma grid is always at least twice as wide and as high as the chroma grids, which
// the indexing by macroblock relies on.
TvxDCTBase::TvxDCTBase(int lWidth, int lHeight) {
    lWidth = std::max(lWidth, 0);
    lHeight = std::max(lHeight, 0);
    FLastDCY.Init((lWidth + 15) / 8, (lHeight + 15) / 8);
    FLastDCCb.Init((lWidth + 15) / 16, (lHeight + 15) / 16);
    FLastDCCr.Init((lWidth + 15) / 16, (lHeight + 15) / 16);
}

// Returns at once when the quality is unchanged, so it may be called often. Otherwise the clamped
// quality must be stored first, since both following steps read it; a quality of 0 becomes 1,
// which also keeps the division in BuildQuantTables defined. The last step and PrepareQuantTable
// are supplied by the writer or the reader. The DC grids are left as they are.
void TvxDCTBase::Initialize(int lDctQuality) {
    if (lDctQuality == FQuality) return;
    FQuality = static_cast<TDCTQuality>(std::clamp(lDctQuality, 1, 100));
    BuildQuantTables();
    SelectHuffmanTables();
}

void TvxDCTBase::BuildQuantTables() {
    // A percentage for the base tables: quality 25 gives 200, 50 gives 100 and 75 gives 50. The
    // luminance base of 18 thus becomes 36, 18 and 9.
    const int scale = FQuality < 50 ? 5000 / FQuality : 200 - 2 * FQuality;
    int lum[64], chr[64];
    for (int k = 0; k < 64; ++k) {
        const int i = cZigZagToNatural[k];
        // The limits take effect at the two ends. Quality 100 gives a scale of 0, and the lower
        // limit lifts each entry to 1; quality 1 gives a scale of 5000, where 18 would become 900
        // and is cut to 255.
        lum[k] = std::clamp((cLuminanceBase[i] * scale + 50) / 100, 1, 255);
        chr[k] = std::clamp((cChrominanceBase[i] * scale + 50) / 100, 1, 255);
    }
    // The plain DC quantisers, without the AAN scale, are kept for UpdateDC. Position 0 is the DC
    // term in zig-zag and in natural order alike.
    FLuminanceDCQuant = lum[0];
    FChrominanceDCQuant = chr[0];
    PrepareQuantTable(lum, FLuminanceQuantTable);
    PrepareQuantTable(chr, FChrominanceQuantTable);
}

// Looks at how the neighbours change and follows the side that fits. With 10 to the left, 10 above
// left and 40 above, the left difference is 0 and the upper one 30, so the prediction is 40; a tie
// takes the left value. The first row uses the left neighbour, the first column the one above, and
// the corner 0. Those neighbours must already be final, and writer and reader must visit blocks in
// the same order.
int TvxDCTBase::PredictDC(const TLastDC& lGrid, int lCol, int lRow) const {
    if (lCol == 0 && lRow == 0) return 0;
    if (lRow == 0) return lGrid.Get(lCol - 1, 0);
    if (lCol == 0) return lGrid.Get(0, lRow - 1);
    const int l = lGrid.Get(lCol - 1, lRow), a = lGrid.Get(lCol, lRow - 1), al = lGrid.Get(lCol - 1, lRow - 1);
    return std::abs(l - al) >= std::abs(al - a) ? l : a;
}

// Fills the DC cells of the macroblock at pixel position lX, lY from a single 0xRRGGBB colour, so
// that later neighbours have something to predict from although no block was coded here. It
// divides by the quantisers of the current quality, so Initialize has to come first. Both sides
// must make the same calls at the same point of the stream, or their predictions part.
void TvxDCTBase::UpdateDC(int lX, int lY, uint32_t lMeanColor) {
    const int r = (lMeanColor >> 16) & 0xFF, g = (lMeanColor >> 8) & 0xFF, b = lMeanColor & 0xFF;
    const int col = lX / 16, row = lY / 16;
    // A position outside the grids is ignored. Testing the lower right of the four luma cells is
    // enough to cover the other three.
    if (!FLastDCCb.Inside(col, row) || !FLastDCY.Inside(2 * col + 1, 2 * row + 1)) return;
    const auto y = static_cast<int16_t>((LumaOf(r, g, b) - 128) * 8 / FLuminanceDCQuant);
    FLastDCY.At(2 * col, 2 * row) = y;
    FLastDCY.At(2 * col + 1, 2 * row) = y;
    FLastDCY.At(2 * col, 2 * row + 1) = y;
    FLastDCY.At(2 * col + 1, 2 * row + 1) = y;
    FLastDCCb.At(col, row) = static_cast<int16_t>((CbOf(r, g, b) - 128) * 8 / FChrominanceDCQuant);
    FLastDCCr.At(col, row) = static_cast<int16_t>((CrOf(r, g, b) - 128) * 8 / FChrominanceDCQuant);
}

// Plane 0 is luma, 1 is Cb and any other number Cr. Luma cells are counted in steps of 8 pixels
// and chroma cells in steps of 16. Outside the grid the answer is 0.
int16_t TvxDCTBase::LastDC(int lPlane, int lCol, int lRow) const {
    const TLastDC& grid = lPlane == 0 ? FLastDCY : (lPlane == 1 ? FLastDCCb : FLastDCCr);
    return grid.Inside(lCol, lRow) ? grid.Get(lCol, lRow) : 0;
}

// ---- writer

TvxDCTWriter::TvxDCTWriter(TvxBitWriter* lBitWriter, int lWidth, int lHeight)
    : TvxDCTBase(lWidth, lHeight), FBitWriter(lBitWriter) {}

void TvxDCTWriter::PrepareQuantTable(const int (&lZigZag)[64], int16_t* lTable) {
    // The address of the table tells which of the two is being prepared, so this method must be
    // given the member arrays themselves and not copies.
    uint32_t* reciprocals = lTable == FChrominanceQuantTable ? FChrominanceReciprocals : FLuminanceReciprocals;
    for (int k = 0; k < 64; ++k) {
        const int i = cZigZagToNatural[k];
        // Moves the AAN scale factors into the divisor, so the transform needs no multiplications
        // for them. The scales have 14 fraction bits; shifting by only 11 leaves a factor of 8
        // that balances the gain of the forward transform. A DC quantiser of 18 becomes 144, and a
        // flat block of value 100 sums to 6400 and is coded as (6400 + 72) / 144 = 44.
        lTable[i] = static_cast<int16_t>((lZigZag[k] * cAANScales[i] + 1024) >> 11);
        reciprocals[i] = static_cast<uint32_t>(((uint64_t(1) << 32) + uint64_t(lTable[i]) - 1) / uint64_t(lTable[i]));
    }
}

// Turns the code table of the band into a direct map from run and level to symbol number, one map
// for each kind of plane, and replaces the encoders. The encoder and the map must come from the
// same table, because the symbol numbers in the map are only valid for that encoder.
void TvxDCTWriter::SelectHuffmanTables() {
    const TvxDCTBand band = vxDCTBandOfQuality(FQuality);
    for (int chroma = 0; chroma < 2; ++chroma) {
        const TvxCodeTable& table = cACTables[band][chroma];
        auto encoder = std::make_unique<TvxHuffmanEncoder>(FBitWriter, table.Lengths);
        uint8_t* symbols = chroma ? FACChrominanceSymbols : FACLuminanceSymbols;
        // The map has a row for each run from 0 to 62 and a column for each level from 0 to 63.
        // The value 255 marks pairs without a code, which WriteCoefficients then sends as an
        // escape.
        std::memset(symbols, 255, 63 * 64);
        const auto* values = static_cast<const uint16_t*>(table.Values);
        for (int s = 0; s < table.NumCodes; ++s) {
            const int run = values[s] >> 8, level = values[s] & 0xFF;
            // Pairs outside the map are left out. They could not be looked up, and the escape form
            // covers them.
            if (run < 63 && level < 64) symbols[run * 64 + level] = static_cast<uint8_t>(s);
        }
        (chroma ? FEscapeChrominance : FEscapeLuminance) = symbols[64];
        (chroma ? FEOBChrominance : FEOBLuminance) = symbols[0];
        (chroma ? FACChrominanceEncoder : FACLuminanceEncoder) = std::move(encoder);
    }
}

// Codes one macroblock of 16 x 16 pixels, stored without gaps between rows, at pixel position lX,
// lY. The six blocks are transformed together and then written in the order of four luma, Cb, Cr,
// which the reader repeats. The position is a multiple of 16 and must lie inside the grids, as the
// cells are written directly.
void TvxDCTWriter::WriteBlock(const uint32_t* lSrc, int lX, int lY) {
    const TvxDCTQuant quant{FLuminanceQuantTable, FChrominanceQuantTable, FLuminanceReciprocals,
                            FChrominanceReciprocals};
    uint64_t nonZero[6];
    SelectTransform()(lSrc, quant, FCoeffs, nonZero);
    for (int blk = 0; blk < 6; ++blk) {
        const bool chroma = blk >= 4;
        int16_t* out = FCoeffs[blk];
        TLastDC& grid = chroma ? (blk == 4 ? FLastDCCb : FLastDCCr) : FLastDCY;
        // Block 1 is one cell to the right of block 0 and block 2 one cell below it. At lX = 32
        // the luma columns are 4 and 5 and the chroma column is 2.
        const int col = chroma ? lX / 16 : lX / 8 + (blk & 1);
        const int row = chroma ? lY / 16 : lY / 8 + (blk >> 1 & 1);
        const int prediction = PredictDC(grid, col, row);
        // Categories stop at 12; a difference beyond that cannot come from real pixels, but keep both sides in step.
        const int diff = std::clamp(out[0] - prediction, -4095, 4095);
        // The limited difference is put back into the coefficient, so the grid below stores the
        // value the reader will compute, not the one the transform produced. Otherwise the next
        // predictions would differ between the two sides.
        out[0] = static_cast<int16_t>(prediction + diff);
        WriteCoefficients(out, prediction, chroma, nonZero[blk]);
        // The cell has to be filled before the next round, because block 1 predicts from block 0,
        // and blocks 2 and 3 from those before them.
        grid.At(col, row) = out[0];
    }
}

void TvxDCTWriter::WriteCoefficients(const int16_t* lBlock, int lPrediction, bool lChrominance, uint64_t lNonZero) {
    const int diff = lBlock[0] - lPrediction;
    // The number of bits in the magnitude, 3 for both 5 and -5 and 0 for no difference. A positive
    // difference is sent as it is and a negative one less 1, in the low bits: -5 gives the bits
    // 010, and with the luminance code 100 for category 3 the field is 100010.
    const int category = std::bit_width(static_cast<unsigned>(std::abs(diff)));
    const TDCCode& code = (lChrominance ? cChrominanceDC : cLuminanceDC)[category];
    // The DC code and its bits in one field (at most 32 bits), with the end of block when no AC follows. Without
    // a branch: whether a photo's DC changes is anyone's guess, and category 0 adds no bits.
    const uint32_t dcBits =
        uint32_t{code.Code} << category | (static_cast<uint32_t>(diff > 0 ? diff : diff - 1) & ((1u << category) - 1));
    const int dcCount = code.Length + category;

    TvxHuffmanEncoder& encoder = lChrominance ? *FACChrominanceEncoder : *FACLuminanceEncoder;
    const uint8_t* symbols = lChrominance ? FACChrominanceSymbols : FACLuminanceSymbols;
    const int escape = lChrominance ? FEscapeChrominance : FEscapeLuminance;
    // The AC coefficients that are not zero, in natural order, moved to zig-zag positions bit by bit: the loop
    // below then visits only those, which at screen qualities are a few of the 63.
    uint64_t natural = lNonZero & ~uint64_t{1};
    if (!natural) {
        const int eob = lChrominance ? FEOBChrominance : FEOBLuminance, eobCount = encoder.BitCount(eob);
        // The combined write holds at most 32 bits. When the two codes together are longer, the
        // code falls through: the DC part is written alone, both loops do nothing and the last
        // line writes the end of block.
        if (dcCount + eobCount <= 32) {
            FBitWriter->WriteBits(dcBits << eobCount | encoder.Code(eob), dcCount + eobCount);
            return;
        }
    }
    FBitWriter->WriteBits(dcBits, dcCount);
    // Coefficient 8 in natural order, for instance, sets bit 2 here. The lowest set bit is then
    // the next coefficient in coding order.
    uint64_t nonZero = 0;
    for (; natural; natural &= natural - 1)
        nonZero |= uint64_t{1} << NaturalToZigZag().Index[std::countr_zero(natural)];
    int last = 0;
    for (; nonZero; nonZero &= nonZero - 1) {
        const int k = std::countr_zero(nonZero);
        // The zeros skipped since the last coded position. last starts at 0, the DC position, so a
        // coefficient at position 1 has run 0.
        const int run = k - last - 1;
        const int x = lBlock[cZigZagToNatural[k]];
        // Level is at least 1, since the bit in the mask says the coefficient is not zero. The
        // lookup below therefore cannot land on the entries of end of block or escape. The upper
        // limit fits the level into the escape's ten bits.
        const int level = std::min(std::abs(x), (1 << cEscapeLevelBits) - 1);
        const int symbol = level < cMaxLevelWithCode ? symbols[run * 64 + level] : 255;
        const uint32_t sign = x < 0 ? 1 : 0;
        // The sign rides on the code word (codes are at most 24 bits), the same bits in one write.
        if (symbol != 255) {
            FBitWriter->WriteBits(encoder.Code(symbol) << 1 | sign, encoder.BitCount(symbol) + 1);
        } else {
            // The escape code is followed by 17 plain bits: six for the run, ten for the level and
            // one for the sign. Run 2 with level -100 becomes 2 * 2048 + 100 * 2 + 1 = 4297.
            // ReadCoefficients takes the fields apart in the same order.
            encoder.Encode(escape);
            FBitWriter->WriteBits(static_cast<uint32_t>(run) << (cEscapeLevelBits + 1) |
                                      static_cast<uint32_t>(level) << 1 | sign,
                                  cEscapeRunBits + cEscapeLevelBits + 1);
        }
        last = k;
    }
    // A coefficient at position 63 fills the block, and the reader stops there by itself. An end
    // of block written after it would be read as the start of the next block.
    if (last < 63) encoder.Encode(lChrominance ? FEOBChrominance : FEOBLuminance);
}

// ---- the reader's transform and colour conversion

namespace {

// Every row and column of a block without AC terms takes the shortcut to its DC term, so all 64 pixels are the
// DC's.
inline uint8_t FlatBlockValue(int lDequantisedDC) {
    // Dequantised values carry five fraction bits, so 16 rounds to the nearest pixel value. A DC
    // of 44 with the multiplier 72 is 3168, and (3168 + 16) >> 5 gives 99. Values outside the byte
    // range are limited before the cast.
    return static_cast<uint8_t>(Clamp255((lDequantisedDC + 16) >> 5));
}

// Dequantises one block and applies the inverse transform, columns first; rows and columns whose AC terms are
// all zero take the shortcut of copying the DC term (the full transform gives the same values there).
void InverseTransformScalar(const int16_t* lCoeffs, const int16_t* lMult, uint8_t* lOut) {
    // work holds the dequantised coefficients and ws the result of the column pass. The products
    // are formed as ints, so they keep their full width until the final shift.
    int work[64], ws[64];
    for (int i = 0; i < 64; ++i)
        work[i] = lCoeffs[i] * lMult[i];
    for (int col8 = 0; col8 < 8; ++col8) {
        const int* in = work + col8;
        // The OR of the seven AC terms is zero only if each of them is zero, which makes it one
        // test for the column.
        if ((in[8] | in[16] | in[24] | in[32] | in[40] | in[48] | in[56]) == 0) {
            for (int r = 0; r < 8; ++r)
                ws[r * 8 + col8] = in[0];
            continue;
        }
        InverseDCT8(in, 8, ws + col8, 8);
    }
    for (int r = 0; r < 8; ++r) {
        const int* in = ws + r * 8;
        int o[8];
        if ((in[1] | in[2] | in[3] | in[4] | in[5] | in[6] | in[7]) == 0)
            std::fill(o, o + 8, in[0]);
        else
            InverseDCT8(in, 1, o, 1);
        for (int i = 0; i < 8; ++i)
            lOut[r * 8 + i] = static_cast<uint8_t>(Clamp255((o[i] + 16) >> 5));
    }
}

// Four luma blocks and the two chroma blocks of a macroblock to 256 pixels 0xFFRRGGBB, lPitch pixels per row.
void ConvertToPixelsScalar(const uint8_t (*lPlanes)[64], uint32_t* lDst, int lPitch) {
    const TYCCTables& t = YCC();
    for (int y = 0; y < 16; ++y) {
        uint32_t* row = lDst + static_cast<ptrdiff_t>(y) * lPitch;
        // The right-hand luma block follows the left one directly in memory, so pixels 8 to 15 of
        // the row are found 64 bytes further on. Each chroma row and column serves two pixel rows
        // and columns.
        const uint8_t* luma = lPlanes[(y >> 3) * 2] + (y & 7) * 8;
        const uint8_t* cb = lPlanes[4] + (y >> 1) * 8;
        const uint8_t* cr = lPlanes[5] + (y >> 1) * 8;
        for (int x = 0; x < 16; ++x) {
            const int yy = (x < 8 ? luma[x] : luma[64 + x - 8]);
            const int b_ = cb[x >> 1], r_ = cr[x >> 1];
            const int r = Clamp255(yy + t.CrR[r_]);
            // Both green parts are added before the shift, so the sum is rounded once by the term
            // held in CbG.
            const int g = Clamp255(yy + ((t.CbG[b_] + t.CrG[r_]) >> 16));
            const int b = Clamp255(yy + t.CbB[b_]);
            row[x] = 0xFF000000u | static_cast<uint32_t>(r << 16 | g << 8 | b);
        }
    }
}

#if defined(__SSE2__)
// x × c modulo 2^32 in four 32-bit lanes for 0 <= c < 2^16, which SSE2 has no instruction for: the low halves'
// full products plus the high halves' low products moved up, as the scalar multiply wraps.
inline __m128i MulConst(__m128i x, int c) {
    const __m128i k = _mm_set1_epi16(static_cast<int16_t>(c));
    // The sign of x needs no care: the high halves are multiplied modulo 2^16, and that gives the
    // same low 32 bits as the signed product.
    return _mm_add_epi32(_mm_mullo_epi16(x, k), _mm_slli_epi32(_mm_mulhi_epu16(x, k), 16));
}

inline __m128i Mul8(__m128i x, int c) {
    // MulConst takes factors from 0 to 65535 only. For -669 the product is formed with 669 and
    // then negated, before the rounding term is added, as the scalar expression rounds the
    // negative product.
    const __m128i p = c < 0 ? _mm_sub_epi32(_mm_setzero_si128(), MulConst(x, -c)) : MulConst(x, c);
    return _mm_srai_epi32(_mm_add_epi32(p, _mm_set1_epi32(128)), 8);
}

// InverseDCT8 on four columns at once, v[k] holding their row k: the same operations, so the same results.
inline void InverseDCTColumns(__m128i* v) {
    // The first half handles rows 0, 2, 4 and 6, the second the odd rows. No element of v is
    // stored until all eight have been read.
    const __m128i t10 = _mm_add_epi32(v[0], v[4]), t11 = _mm_sub_epi32(v[0], v[4]);
    const __m128i t13 = _mm_add_epi32(v[2], v[6]);
    const __m128i t12 = _mm_sub_epi32(Mul8(_mm_sub_epi32(v[2], v[6]), 362), t13);
    const __m128i e0 = _mm_add_epi32(t10, t13), e3 = _mm_sub_epi32(t10, t13);
    const __m128i e1 = _mm_add_epi32(t11, t12), e2 = _mm_sub_epi32(t11, t12);
    const __m128i z13 = _mm_add_epi32(v[5], v[3]), z10 = _mm_sub_epi32(v[5], v[3]);
    const __m128i z11 = _mm_add_epi32(v[1], v[7]), z12 = _mm_sub_epi32(v[1], v[7]);
    const __m128i t7 = _mm_add_epi32(z11, z13);
    const __m128i u11 = Mul8(_mm_sub_epi32(z11, z13), 362);
    const __m128i z5 = Mul8(_mm_add_epi32(z10, z12), 473);
    const __m128i u10 = _mm_sub_epi32(Mul8(z12, 277), z5);
    const __m128i u12 = _mm_add_epi32(Mul8(z10, -669), z5);
    const __m128i t6 = _mm_sub_epi32(u12, t7), t5 = _mm_sub_epi32(u11, t6), t4 = _mm_add_epi32(u10, t5);
    v[0] = _mm_add_epi32(e0, t7);
    v[7] = _mm_sub_epi32(e0, t7);
    v[1] = _mm_add_epi32(e1, t6);
    v[6] = _mm_sub_epi32(e1, t6);
    v[2] = _mm_add_epi32(e2, t5);
    v[5] = _mm_sub_epi32(e2, t5);
    v[4] = _mm_add_epi32(e3, t4);
    v[3] = _mm_sub_epi32(e3, t4);
}

inline void Transpose4x4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    // Interleaving 32-bit lanes and then 64-bit lanes turns the four rows into four columns in
    // place: afterwards a holds the first lane of each input, b the second and so on.
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c, d), cd1 = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
}

// InverseTransformScalar without its shortcuts: lo[k] and hi[k] hold columns 0-3 and 4-7 of row k. Between the
// passes the block is transposed, so the row pass is a column pass too; the results, limited in 16 and then 8
// bits as the scalar limit does in one step, are transposed back in 16-bit lanes.
void InverseTransformSSE2(const int16_t* lCoeffs, const int16_t* lMult, uint8_t* lOut) {
    __m128i lo[8], hi[8];
    for (int k = 0; k < 8; ++k) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lCoeffs + k * 8));
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lMult + k * 8));
        // The low and high halves of the signed 16 x 16 multiply, interleaved, form full 32-bit
        // products, the same values as the scalar int multiplication.
        const __m128i pl = _mm_mullo_epi16(c, m), ph = _mm_mulhi_epi16(c, m);
        lo[k] = _mm_unpacklo_epi16(pl, ph);
        hi[k] = _mm_unpackhi_epi16(pl, ph);
    }
    InverseDCTColumns(lo);
    InverseDCTColumns(hi);
    // The transposed block: rows 0-3 of columns k (lo) and k + 4 (hi) become lo[k], lo[k + 4]; rows 4-7 hi[...].
    Transpose4x4(lo[0], lo[1], lo[2], lo[3]);
    Transpose4x4(hi[4], hi[5], hi[6], hi[7]);
    Transpose4x4(lo[4], lo[5], lo[6], lo[7]);
    Transpose4x4(hi[0], hi[1], hi[2], hi[3]);
    // The four quarters are transposed in place, but the upper right one now sits in hi[0] to
    // hi[3] and the lower left one in lo[4] to lo[7]. The swap exchanges them, which completes the
    // transposition of the whole block.
    for (int k = 0; k < 4; ++k)
        std::swap(lo[k + 4], hi[k]);
    InverseDCTColumns(lo);
    InverseDCTColumns(hi);
    // lo[j] now holds output column j of rows 0-3, hi[j] of rows 4-7.
    const __m128i round = _mm_set1_epi32(16);
    // The saturating pack to 16 bits keeps values that are too large or too small on the right
    // side of the byte range, so the later pack to bytes still limits them to 255 or 0.
    __m128i cols[8];
    for (int j = 0; j < 8; ++j)
        cols[j] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(lo[j], round), 5),
                                  _mm_srai_epi32(_mm_add_epi32(hi[j], round), 5));
    // 8 x 8 transposition of 16-bit lanes: cols[j] lane r is row r, column j.
    const __m128i a0 = _mm_unpacklo_epi16(cols[0], cols[1]), a1 = _mm_unpackhi_epi16(cols[0], cols[1]);
    const __m128i a2 = _mm_unpacklo_epi16(cols[2], cols[3]), a3 = _mm_unpackhi_epi16(cols[2], cols[3]);
    const __m128i a4 = _mm_unpacklo_epi16(cols[4], cols[5]), a5 = _mm_unpackhi_epi16(cols[4], cols[5]);
    const __m128i a6 = _mm_unpacklo_epi16(cols[6], cols[7]), a7 = _mm_unpackhi_epi16(cols[6], cols[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    const __m128i rows[8] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4), _mm_unpacklo_epi64(b1, b5),
                             _mm_unpackhi_epi64(b1, b5), _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                             _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
    // Two rows of eight bytes go out per store, and the store needs a 16-byte aligned address.
    // ReadBlock aligns its planes that way, and each plane is 64 bytes long.
    for (int r = 0; r < 8; r += 2)
        _mm_store_si128(reinterpret_cast<__m128i*>(lOut + r * 8), _mm_packus_epi16(rows[r], rows[r + 1]));
}

// The colour tables' entries computed in 16.16 fixed point, eight chroma samples at a time. Each factor
// beyond 16 bits is split into a multiple of 65536, which passes the shift unchanged as a multiple of d, and a
// 16-bit rest that one multiply-add weighs together with the rounding term: the exact values of the tables.
struct TChromaOffsets {
    // Signed offsets to be added to luma, one per chroma sample. ConvertToPixelsSSE2 doubles them
    // across for its pixel pairs and uses them for two rows.
    __m128i R, G, B; // eight 16-bit offsets each
};

// Weighs the low and high 16-bit half of each lane and adds the two products. The low factor is
// cut to 16 bits so that its sign does not reach the high one.
inline __m128i Madd16(__m128i lPairs, int lLow, int lHigh) {
    return _mm_madd_epi16(
        lPairs, _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(lHigh) << 16 | static_cast<uint16_t>(lLow))));
}

inline TChromaOffsets ChromaOffsets(const uint8_t* lCb, const uint8_t* lCr) {
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128), two = _mm_set1_epi16(2);
    const __m128i db =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lCb)), zero), bias);
    const __m128i dr =
        _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lCr)), zero), bias);
    // Takes the whole part of eight 16.16 values and joins them to one vector of 16-bit lanes. The
    // arithmetic shift rounds downwards as the tables do.
    const auto shifted = [](__m128i lLow, __m128i lHigh) {
        return _mm_packs_epi32(_mm_srai_epi32(lLow, 16), _mm_srai_epi32(lHigh, 16));
    };
    TChromaOffsets o;
    // CrR: 91881 = 65536 + 26345, rounding 2 x 16384.
    const __m128i r2l = _mm_unpacklo_epi16(dr, two), r2h = _mm_unpackhi_epi16(dr, two);
    // For Cr 255 the difference is 127: (26345 * 127 + 32768) >> 16 is 51, and 51 + 127 gives 178,
    // the table's entry. The rounding term is formed as 2 x 16384 because 32768 is no signed
    // 16-bit factor.
    o.R = _mm_add_epi16(dr, shifted(Madd16(r2l, 26345, 16384), Madd16(r2h, 26345, 16384)));
    // CbB: 116130 = 2 x 65536 - 14942.
    const __m128i b2l = _mm_unpacklo_epi16(db, two), b2h = _mm_unpackhi_epi16(db, two);
    // For Cb 255 the rest is (-14942 * 127 + 32768) >> 16 = -29, and 254 - 29 gives 225, as in the
    // table.
    o.B = _mm_add_epi16(_mm_add_epi16(db, db), shifted(Madd16(b2l, -14942, 16384), Madd16(b2h, -14942, 16384)));
    // CbG + CrG: -22554 Cb - 46802 Cr + 32768, with -46802 = -65536 + 18734.
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i brl = _mm_unpacklo_epi16(db, dr), brh = _mm_unpackhi_epi16(db, dr);
    // Here both halves of each pair are taken by the two chroma differences, so the rounding term
    // is added as a separate 32-bit value. The whole multiple, -1 times the Cr difference, is
    // subtracted after the shift.
    o.G = _mm_sub_epi16(
        shifted(_mm_add_epi32(Madd16(brl, -22554, 18734), half), _mm_add_epi32(Madd16(brh, -22554, 18734), half)), dr);
    return o;
}

// ConvertToPixelsScalar sixteen pixels at a time; the saturating packs limit to 0..255.
void ConvertToPixelsSSE2(const uint8_t (*lPlanes)[64], uint32_t* lDst, int lPitch) {
    const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    for (int cy = 0; cy < 8; ++cy) {
        // The offsets are computed once per chroma row and used for the two pixel rows below it.
        const TChromaOffsets o = ChromaOffsets(lPlanes[4] + cy * 8, lPlanes[5] + cy * 8);
        // Each chroma sample serves two neighbouring pixels.
        const __m128i rl = _mm_unpacklo_epi16(o.R, o.R), rh = _mm_unpackhi_epi16(o.R, o.R);
        const __m128i gl = _mm_unpacklo_epi16(o.G, o.G), gh = _mm_unpackhi_epi16(o.G, o.G);
        const __m128i bl = _mm_unpacklo_epi16(o.B, o.B), bh = _mm_unpackhi_epi16(o.B, o.B);
        for (int y = cy * 2; y < cy * 2 + 2; ++y) {
            const uint8_t* luma = lPlanes[(y >> 3) * 2] + (y & 7) * 8;
            const __m128i yl = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma)), zero);
            // The right half of the row comes from the neighbouring luma block, 64 bytes after the
            // left one.
            const __m128i yh = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + 64)), zero);
            const __m128i r = _mm_packus_epi16(_mm_add_epi16(yl, rl), _mm_add_epi16(yh, rh));
            const __m128i g = _mm_packus_epi16(_mm_add_epi16(yl, gl), _mm_add_epi16(yh, gh));
            const __m128i b = _mm_packus_epi16(_mm_add_epi16(yl, bl), _mm_add_epi16(yh, bh));
            // Bytes are paired as blue with green and red with 0xFF, then the pairs are
            // interleaved. In the little-endian memory of x86 that gives the bytes blue, green,
            // red, alpha, the value 0xFFRRGGBB of the scalar version.
            const __m128i bgl = _mm_unpacklo_epi8(b, g), bgh = _mm_unpackhi_epi8(b, g);
            const __m128i ral = _mm_unpacklo_epi8(r, opaque), rah = _mm_unpackhi_epi8(r, opaque);
            // The destination is stored to without alignment, since neither the caller's pointer
            // nor the pitch has to be a multiple of 16 bytes.
            auto* row = reinterpret_cast<__m128i*>(lDst + static_cast<ptrdiff_t>(y) * lPitch);
            _mm_storeu_si128(row, _mm_unpacklo_epi16(bgl, ral));
            _mm_storeu_si128(row + 1, _mm_unpackhi_epi16(bgl, ral));
            _mm_storeu_si128(row + 2, _mm_unpacklo_epi16(bgh, rah));
            _mm_storeu_si128(row + 3, _mm_unpackhi_epi16(bgh, rah));
        }
    }
}
#endif

} // namespace

// ---- reader

TvxDCTReader::TvxDCTReader(TvxBitBuffer* lBitBuffer, int lWidth, int lHeight)
    : TvxDCTBase(lWidth, lHeight), FBitBuffer(lBitBuffer) {}

void TvxDCTReader::PrepareQuantTable(const int (&lZigZag)[64], int16_t* lTable) {
    for (int k = 0; k < 64; ++k) {
        const int i = cZigZagToNatural[k];
        // The scale factors have 14 fraction bits and the shift removes 12, so multipliers keep
        // two. With the division by 32 at the end this comes to the quantiser divided by 8: a DC
        // quantiser of 18 becomes 72, and 72 / 32 equals 18 / 8.
        lTable[i] = static_cast<int16_t>((lZigZag[k] * cAANScales[i] + 2048) >> 12);
    }
}

// Uses the same band choice and the same tables as the writer. Assigning the new decoders frees
// those of the former quality.
void TvxDCTReader::SelectHuffmanTables() {
    const TvxDCTBand band = vxDCTBandOfQuality(FQuality);
    FACLuminanceDecoder = std::make_unique<TvxHuffmanDecoder>(FBitBuffer, cACTables[band][0]);
    FACChrominanceDecoder = std::make_unique<TvxHuffmanDecoder>(FBitBuffer, cACTables[band][1]);
}

// Reads what WriteCoefficients wrote: the DC code and its bits, then AC symbols until the block
// ends. Coefficients are stored in natural order and not yet dequantised. False means damaged
// data; the block may then be partly filled and the bit position lies somewhere inside it, so the
// caller cannot simply go on with the next block.
bool TvxDCTReader::ReadCoefficients(int16_t* lBlock, int lPrediction, bool lChrominance, int& lDC, bool& lHasAC) {
    // Twelve bits are looked at, but only the length of the code found is consumed. The rest
    // belongs to the difference and the AC codes.
    const auto& dc = DCLookup().Entries[lChrominance][FBitBuffer->PeekBits(cDCLookupBits)];
    if (dc[1] == 0) return false; // a category above 12
    FBitBuffer->SkipBits(dc[1]);
    const int category = dc[0];
    int value = 0;
    if (category > 0) {
        const int v = static_cast<int>(FBitBuffer->ReadBits(category));
        // A first bit of 1 means a positive value and 0 a negative one. With category 3 the bits
        // 101 are 5, while 010 is 2, below 4, and becomes 2 - 8 + 1 = -5.
        value = v >= (1 << (category - 1)) ? v : v - (1 << category) + 1;
    }
    // In version 3 of the bitstream the field is a difference from the prediction. In the others
    // it is the DC value itself, and the prediction is not used.
    lDC = FBitstreamVersion == 3 ? lPrediction + value : value;
    // Only coefficients present in the stream are stored below, so the rest must be cleared; the
    // array still holds an earlier macroblock.
    std::memset(lBlock, 0, 64 * sizeof(int16_t));
    lBlock[0] = static_cast<int16_t>(lDC);
    lHasAC = false;

    TvxHuffmanDecoder& decoder = lChrominance ? *FACChrominanceDecoder : *FACLuminanceDecoder;
    // c is the next position to fill. The loop also ends without an end of block once position 63
    // has been filled, matching the writer, which leaves the code out in that case.
    for (int c = 1; c < 64;) {
        const uint32_t symbol = decoder.Decode();
        if (symbol == cEndOfBlock) break;
        int run, level;
        if (symbol == cEscape) {
            run = static_cast<int>(FBitBuffer->ReadBits(cEscapeRunBits));
            level = static_cast<int>(FBitBuffer->ReadBits(cEscapeLevelBits));
        } else {
            run = static_cast<int>(symbol >> 8);
            level = static_cast<int>(symbol & 0xFF);
        }
        // The sign bit follows in both forms, after the code word as well as after the ten level
        // bits of an escape.
        const bool negative = FBitBuffer->ReadBit() != 0;
        const int pos = c + run;
        // A run can point past the end of the block in damaged data, as an escape allows runs up
        // to 63 from any position. The test must come before the store.
        if (pos > 63) return false;
        lBlock[cZigZagToNatural[pos]] = static_cast<int16_t>(negative ? -level : level);
        lHasAC = true;
        c = pos + 1;
    }
    return true;
}

// Decodes one macroblock at pixel position lX, lY into lDst, which points to its first pixel;
// lPitch, in pixels, stands between the two coordinates in the argument list. Pixels are written
// only after all six blocks have been read, so a failure leaves lDst untouched, though DC cells of
// the blocks already read keep their new values. Initialize must have built the tables and
// decoders first.
bool TvxDCTReader::ReadBlock(uint32_t* lDst, int lX, int lPitch, int lY) {
    // Read once, so a macroblock uses one path throughout even if the switch changes meanwhile.
    // Builds without SSE2 do not use the value, hence the attribute.
    [[maybe_unused]] const bool vector = vxVectorCodePaths();
    alignas(16) uint8_t planes[6][64];
    for (int blk = 0; blk < 6; ++blk) {
        const bool chroma = blk >= 4;
        TLastDC& grid = chroma ? (blk == 4 ? FLastDCCb : FLastDCCr) : FLastDCY;
        const int col = chroma ? lX / 16 : lX / 8 + (blk & 1);
        const int row = chroma ? lY / 16 : lY / 8 + (blk >> 1 & 1);
        // Must come before PredictDC, which reads the neighbouring cells without a test of its
        // own.
        if (!grid.Inside(col, row)) return false;
        int16_t* coeffs = FCoeffs[blk];
        int dc = 0;
        bool hasAC = false;
        if (!ReadCoefficients(coeffs, PredictDC(grid, col, row), chroma, dc, hasAC)) return false;
        // Stored before the next block is read, because that block may predict from this cell, in
        // the same order as in WriteBlock.
        grid.At(col, row) = static_cast<int16_t>(dc);
        const int16_t* mult = chroma ? FChrominanceQuantTable : FLuminanceQuantTable;
        if (!hasAC) {
            // A block without AC terms has one value in all 64 places, so the transform can be
            // skipped. The result is the same as that of the full transform.
            std::memset(planes[blk], FlatBlockValue(coeffs[0] * mult[0]), 64);
#if defined(__SSE2__)
        } else if (vector) {
            InverseTransformSSE2(coeffs, mult, planes[blk]);
#endif
        } else {
            InverseTransformScalar(coeffs, mult, planes[blk]);
        }
    }
#if defined(__SSE2__)
    if (vector) {
        ConvertToPixelsSSE2(planes, lDst, lPitch);
        return true;
    }
#endif
    ConvertToPixelsScalar(planes, lDst, lPitch);
    return true;
}
