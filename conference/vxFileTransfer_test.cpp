// The chunked-stream receiver and the rules that make names and counts of files safe: a large stream spills to
// a private temporary file that never outlives it, a peer's name stays inside the folder it is saved to, and
// sizes stay 64-bit.
#include "conference/vxFileTransfer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <unistd.h>

#include "common/vxCommonSystem.h"
#include "platform/rtl/DateUtils.h"
#include "testing/TestSupport.h"

namespace {

// A stream whose every chunk is told apart from its neighbours.
TBytes PatternChunk(int64_t lIndex, size_t lSize) {
    TBytes b(lSize);
    for (size_t i = 0; i < lSize; ++i)
        b[i] = uint8_t((lIndex * 131 + int64_t(i) * 7) & 0xFF);
    return b;
}

// Feeds lTotal bytes in chunks; answers the chunk index after which the stream had a temporary file (-1: never).
int64_t Feed(TFileReceiver& r, const String& lDN, int64_t lTotal, TBytes* lAll = nullptr) {
    int64_t spilledAt = -1;
    for (int64_t i = 0, done = 0; done < lTotal; ++i) {
        const TBytes c = PatternChunk(i, size_t(std::min<int64_t>(cFileChunkSize, lTotal - done)));
        r.Add(lDN, c);
        if (lAll) lAll->insert(lAll->end(), c.begin(), c.end());
        done += int64_t(c.size());
        if (spilledAt < 0 && !r.CacheFilename(lDN).empty()) spilledAt = i;
    }
    return spilledAt;
}

TEST(FileReceiver, AStreamPastFiftyMillionBytesSpillsToATemporaryFileThatNeverOutlivesIt) {
    vxtest::TempDir dir;
    const int64_t total = 60000000;
    // 50,000,000 / 32768 = 1525.88: chunk 1525 is the one that crosses.
    const int64_t crossing = cFileMemoryLimit / cFileChunkSize;
    TBytes all;
    String moved, deleted, destroyed;
    {
        TFileReceiver r;
        EXPECT_EQ(Feed(r, u"kept", total, &all), crossing);
        moved = r.CacheFilename(u"kept");
        ASSERT_TRUE(FileExists(moved));
        EXPECT_EQ(GetFileSize64(moved), total);
        const String target = dir.UPath() + u"new folder/out.bin";
        ASSERT_TRUE(r.SaveAs(u"kept", target));
        r.Delete(u"kept");
        EXPECT_FALSE(FileExists(moved)) << "moved to its target";
        EXPECT_TRUE(ReadFileBytes(target) == all);

        // Another file system (where there is one) cannot take the temporary file by renaming: it is copied.
        const std::string shm = "/dev/shm/vx-files-" + std::to_string(getpid());
        if (std::filesystem::is_directory("/dev/shm")) {
            EXPECT_EQ(Feed(r, u"elsewhere", total), crossing);
            deleted = r.CacheFilename(u"elsewhere");
            const String copy = FromNativePath(shm) + u"/out.bin";
            ASSERT_TRUE(r.SaveAs(u"elsewhere", copy));
            r.Delete(u"elsewhere");
            EXPECT_FALSE(FileExists(deleted));
            EXPECT_TRUE(ReadFileBytes(copy) == all);
            std::filesystem::remove_all(shm);
        }

        EXPECT_EQ(Feed(r, u"unfinished", total), crossing);
        destroyed = r.CacheFilename(u"unfinished");
        ASSERT_TRUE(FileExists(destroyed));
    }
    EXPECT_FALSE(FileExists(destroyed)) << "the receiver's end deletes what it still holds";
}

TEST(FileReceiver, StreamsInMemoryComeBackWholeAndFailedSavesAreReported) {
    vxtest::TempDir dir;
    TFileReceiver r;
    TBytes all;
    EXPECT_EQ(Feed(r, u"a", 3 * cFileChunkSize + 5, &all), -1);
    EXPECT_TRUE(r.Get(u"a") == all);
    EXPECT_FALSE(r.Exists(u"a")) << "Get takes the entry";
    EXPECT_TRUE(r.Get(u"a").empty());

    // A folder that cannot be made (a file stands in its way) reaches the error event, not the log.
    WriteFileBytes(dir.UPath() + u"blocker", TBytes{1});
    String error;
    r.OnError = [&](const TObject*, const String& lMsg) { error = lMsg; };
    r.Add(u"b", TBytes{1, 2, 3});
    EXPECT_FALSE(r.SaveAs(u"b", dir.UPath() + u"blocker/x.bin"));
    EXPECT_NE(error, u"");
    EXPECT_TRUE(r.Exists(u"b"));
}

TEST(FileNames, APeersNameBecomesAPlainNameInsideTheFolder) {
    const struct {
        const char16_t* Given;
        const char16_t* Saved;
    } cases[] = {
        {u"report.pdf", u"report.pdf"},
        {u"../../etc/passwd", u"passwd"},
        {u"..\\..\\Windows\\evil.exe", u"evil.exe"},
        {u"/home/ada/.bashrc", u".bashrc"},
        {u"C:\\Temp\\a.txt", u"a.txt"},
        {u"..", u""},
        {u".", u""},
        {u"", u""},
        {u"folder/", u""},
        {u"  ", u""},
        {u"a<b>c:d\"e|f?g*h", u"a_b_c_d_e_f_g_h"},
        {u"tab\there\x7f", u"tabhere"},
        {u"CON", u"_CON"},
        {u"nul.txt", u"_nul.txt"},
        {u"com1", u"_com1"},
        {u"console.txt", u"console.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PeerFileName(c.Given), String(c.Saved)) << UTF8Encode(c.Given);
}

TEST(FileChunks, CountsStaySixtyFourBitAndPercentRoundsHalfToEven) {
    const struct {
        int64_t Size, Chunks;
    } counts[] = {
        {0, 0},     {1, 1},          {32768, 1},           {65536, 2},
        {65537, 3}, {15000000, 458}, {4294967296, 131072}, {4294967296 + 65536, 131074},
    };
    for (const auto& c : counts)
        EXPECT_EQ(FileChunkCount(c.Size), c.Chunks) << c.Size;

    const struct {
        int64_t Index, Count;
        int32_t Percent;
    } percents[] = {{0, 5, 0}, {1, 4, 25}, {1, 8, 12}, {3, 8, 38}, {2, 0, 0}, {457, 458, 100}};
    for (const auto& p : percents)
        EXPECT_EQ(FileChunkPercent(p.Index, p.Count), p.Percent) << p.Index << "/" << p.Count;
}

TEST(FileChunks, PackedFileDatesHoldOnlyTheirYears) {
    EXPECT_EQ(DateTimeToPackedFileDate(EncodeDateTime(2024, 2, 29, 13, 45, 58, 0)),
              int32_t((44u << 25) | (2u << 21) | (29u << 16) | (13u << 11) | (45u << 5) | 29u));
    EXPECT_EQ(DateTimeToPackedFileDate(EncodeDateTime(1980, 1, 1, 0, 0, 0, 0)), int32_t((1u << 21) | (1u << 16)));
    EXPECT_EQ(DateTimeToPackedFileDate(EncodeDateTime(1979, 12, 31, 23, 59, 59, 0)), 0);
    EXPECT_EQ(DateTimeToPackedFileDate(EncodeDateTime(2108, 1, 1, 0, 0, 0, 0)), 0);
    EXPECT_EQ(DateTimeToPackedFileDate(TDateTime(0.0)), 0);
}

} // namespace
