/*
 * Checks CompressBytes and DecompressBytes against each other, against damaged input, against the
 * output limit and against Python's zlib module. Sample supplies repeatable data, so a failure can
 * be reproduced; the file helpers only serve the exchange with Python.
 */
#include "common/vxCommonZLib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "testing/TestSupport.h"

namespace {

// A fixed starting value makes equal sizes give equal bytes. About one byte in seven is arbitrary
// and the rest are letters from a to e, so matches and literals both occur.
TBytes Sample(size_t n) {
    TBytes b(n);
    uint32_t x = 12345;
    for (auto& c : b) {
        x = x * 1103515245 + 12345;
        c = uint8_t((x >> 16) % 7 == 0 ? x >> 8 : 'a' + (x >> 16) % 5); // compressible, not trivial
    }
    return b;
}

void WriteFile(const std::string& path, const TBytes& b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TBytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

TEST(CommonZLib, RoundTripsAndEmpty) {
    EXPECT_TRUE(CompressBytes({}).empty());
    EXPECT_TRUE(DecompressBytes({}).empty());
    for (size_t n : {size_t(1), size_t(1000), size_t(300000)}) {
        const TBytes data = Sample(n);
        const TBytes z = CompressBytes(data);
        // Two header bytes and the four-byte Adler-32 are the least a zlib stream can have around
        // its data.
        ASSERT_GE(z.size(), 6u);
        EXPECT_EQ(z[0], 0x78); // zlib header, default level
        EXPECT_EQ(z[1], 0x9C);
        EXPECT_EQ(DecompressBytes(z), data);
    }
}

TEST(CommonZLib, DamagedStreamsRaise) {
    TBytes z = CompressBytes(Sample(5000));
    TBytes cut(z.begin(), z.begin() + ptrdiff_t(z.size() / 2));
    EXPECT_THROW(DecompressBytes(cut), EZDecompressionError);
    // The compressed data stays intact, so only the checksum comparison at the very end can notice
    // this.
    z[z.size() - 1] ^= 0xFF; // Adler-32 trailer
    EXPECT_THROW(DecompressBytes(z), EZDecompressionError);
    // The first two bytes already fail as a zlib header: 0x0102 is 258, which is not a multiple of
    // 31.
    EXPECT_THROW(DecompressBytes(TBytes{1, 2, 3, 4, 5}), EZDecompressionError);
}

TEST(CommonZLib, InflatedSizeIsBounded) {
    const TBytes bomb = CompressBytes(TBytes(4 << 20, 0)); // 4 MB of zeros in a few kilobytes
    ASSERT_LT(bomb.size(), 10000u);
    EXPECT_THROW(DecompressBytes(bomb, 1 << 20), EZDecompressionError);
    // A limit equal to the real size must pass; only going beyond it is an error.
    EXPECT_EQ(DecompressBytes(bomb, 4 << 20).size(), size_t(4) << 20);
}

// A second implementation reads what we write and we read what it writes.
TEST(CommonZLib, InteroperatesWithPython) {
    VX_REQUIRE_PROGRAM("python3");
    vxtest::TempDir dir;
    const TBytes data = Sample(200000);
    WriteFile(dir.File("ours.z"), CompressBytes(data));
    WriteFile(dir.File("plain"), data);
    // The order matters: our stream is compared with the plain file before theirs.z is written
    // from it. The last stream holds 80 MB of zeros, more than the default limit of 64 MB.
    const std::string script = "import sys, zlib\n"
                               "d = sys.argv[1]\n"
                               "ours = zlib.decompress(open(d + '/ours.z', 'rb').read())\n"
                               "assert ours == open(d + '/plain', 'rb').read(), 'mismatch'\n"
                               "open(d + '/theirs.z', 'wb').write(zlib.compress(ours, 9))\n"
                               "open(d + '/bomb.z', 'wb').write(zlib.compress(bytes(80 << 20), 9))\n";
    std::string output;
    ASSERT_EQ(vxtest::RunCommand({"python3", "-c", script, dir.Path()}, &output), 0) << output;
    EXPECT_EQ(DecompressBytes(ReadFile(dir.File("theirs.z"))), data);
    EXPECT_THROW(DecompressBytes(ReadFile(dir.File("bomb.z"))), EZDecompressionError); // beyond the default bound
}
