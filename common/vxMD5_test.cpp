/*
 * Checks the MD5 code against fixed digests, against the md5sum program on random data, and
 * against itself when a message arrives in pieces or an object is reused. Digests are mostly
 * compared as hex text made by Hex, while the piecewise test compares raw bytes.
 */
#include "common/vxMD5.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/TestSupport.h"

namespace {
std::string Hex(const TBytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        s += digits[x >> 4];
        s += digits[x & 15];
    }
    return s;
}
TBytes Ascii(const std::string& s) {
    return TBytes(s.begin(), s.end());
}
TBytes RandomBytes(size_t n) {
    TBytes b(n);
    if (n) SystemRandomBytes(b.data(), n);
    return b;
}
} // namespace

TEST(MD5, Rfc1321Vectors) {
    struct {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (auto& c : cases)
        EXPECT_EQ(Hex(MD5Bytes(Ascii(c.text))), c.digest) << c.text;
}

TEST(MD5, MatchesMd5sumOnRandomData) {
    VX_REQUIRE_PROGRAM("md5sum");
    vxtest::TempDir dir;
    // Sizes around the padding limits: 55 bytes still fit one block with a single padding byte,
    // while 56 need a second block.
    for (size_t n : {size_t(0), size_t(55), size_t(56), size_t(63), size_t(64), size_t(65), size_t(1) << 20}) {
        const TBytes data = RandomBytes(n);
        const std::string file = dir.File("data.bin");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before md5sum reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(n));
        std::string out;
        ASSERT_EQ(vxtest::RunCommand({"md5sum", file}, &out), 0);
        EXPECT_EQ(Hex(MD5Bytes(data)), out.substr(0, 32)) << n;
    }
}

TEST(MD5, PiecesGiveTheSameDigest) {
    const TBytes data = RandomBytes(1000);
    const TBytes whole = MD5Bytes(data);
    // One byte at a time fills the buffer slowly, 63 makes pieces straddle blocks, and 64 bypasses
    // the buffer until the last piece of 40 bytes.
    for (size_t piece : {size_t(1), size_t(63), size_t(64)}) {
        TvxMD5 md5;
        md5.Update({}); // an empty piece changes nothing
        for (size_t i = 0; i < data.size(); i += piece)
            md5.Update(TBytes(data.begin() + i, data.begin() + std::min(data.size(), i + piece)));
        EXPECT_EQ(md5.Final(), whole) << piece;
    }
}

TEST(MD5, InitStartsAFreshMessage) {
    TvxMD5 md5;
    md5.Update(Ascii("first message"));
    md5.Final();
    // Final left the state zeroed, so without this call the digest below would not match.
    md5.Init();
    md5.Update(Ascii("abc"));
    EXPECT_EQ(Hex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}
