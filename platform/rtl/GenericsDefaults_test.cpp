// Tests of the lookup3 hash against the vectors of its author's driver.
#include "platform/rtl/GenericsDefaults.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(BobJenkinsHash, Lookup3Vectors) {
    const char* text = "Four score and seven years ago";
    EXPECT_EQ(uint32_t(BobJenkinsHash("", 0, 0)), 0xDEADBEEFu);
    EXPECT_EQ(uint32_t(BobJenkinsHash("", 0, int32_t(0xDEADBEEF))), 0xBD5B7DDEu);
    EXPECT_EQ(uint32_t(BobJenkinsHash(text, int(std::strlen(text)), 0)), 0x17770551u);
    EXPECT_EQ(uint32_t(BobJenkinsHash(text, int(std::strlen(text)), 1)), 0xCD628161u);
}
