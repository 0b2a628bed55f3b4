#include "common/desktop/vxCommonClipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include <cstdlib>
#include <fstream>

#include "platform/fmx/FMX.Forms.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/testsupport/XTestServer.h"
#include "testing/TestSupport.h"

namespace {

// One X server for the whole binary: Qt keeps its display connection until the process ends.
class TDisplayEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!vxtest::FindProgram("Xvfb").empty()) {
            FXvfb = std::make_unique<vxtest::TXvfb>();
            if (FXvfb->Start())
                setenv("QT_QPA_PLATFORM", "xcb", 1);
            else
                FXvfb.reset();
        }
        Application->Initialize();
    }
    void TearDown() override { FXvfb.reset(); }
    static bool HasX() { return FXvfb != nullptr; }

  private:
    static inline std::unique_ptr<vxtest::TXvfb> FXvfb;
};
const auto* const gDisplay = ::testing::AddGlobalTestEnvironment(new TDisplayEnvironment);

#define VX_REQUIRE_X()                                                                                                 \
    do {                                                                                                               \
        VX_REQUIRE_PROGRAM("Xvfb");                                                                                    \
        VX_REQUIRE_PROGRAM("xclip");                                                                                   \
        ASSERT_TRUE(TDisplayEnvironment::HasX());                                                                      \
    } while (0)

// Runs xclip while the main loop serves the clipboard to it; answers its output.
std::string ReadWithXclip(const std::string& lTarget, const vxtest::TempDir& lDir) {
    const std::string out = lDir.File("xclip-" + std::to_string(rand()) + ".out");
    vxtest::ChildProcess xclip;
    std::vector<std::string> args{"xclip", "-o", "-selection", "clipboard"};
    if (!lTarget.empty()) args.insert(args.end(), {"-t", lTarget});
    if (!xclip.Start(args, out)) return "(not started)";
    int status = -1;
    RunUntil([&] { return (status = xclip.Wait(0)) >= 0; }, 30000);
    return vxtest::ReadFileBytes(out);
}

// Another program owning the clipboard with one target, until the end of the scope.
class TXclipOwner {
  public:
    TXclipOwner(const std::string& lTarget, const std::string& lData, const vxtest::TempDir& lDir) {
        const std::string file = lDir.File("xclip-in-" + std::to_string(rand()));
        std::ofstream(file, std::ios::binary) << lData;
        FXclip.Start({"xclip", "-i", "-selection", "clipboard", "-t", lTarget, "-quiet", file});
    }
    // The program learns the other owner's time from X events; until the main loop has handled them, its own
    // claims carry an older time than the other program's, and the server refuses them. So the clipboard is
    // taken back (and emptied) before the next test, which would otherwise fail to own it.
    ~TXclipOwner() {
        FXclip.Stop();
        RunUntil(
            [] {
                Clipboard().SetText(u"vx: the clipboard is ours again");
                return Clipboard().GetText() == u"vx: the clipboard is ours again";
            },
            20000);
        Clipboard().Clear();
    }
    TXclipOwner(const TXclipOwner&) = delete;
    TXclipOwner& operator=(const TXclipOwner&) = delete;

  private:
    vxtest::ChildProcess FXclip;
};

// The pixel as A, R, G, B from the high byte down (the rows hold B, G, R, A).
uint32_t PixelAt(TvxBitmap& lBitmap, int x, int y) {
    TBitmapData d;
    if (!lBitmap.Map(TMapAccess::Read, d)) return 0;
    uint32_t v = 0;
    std::memcpy(&v, d.Data + size_t(y) * d.Pitch + size_t(x) * 4, 4);
    lBitmap.Unmap(d);
    return v;
}

std::unique_ptr<TvxBitmap> MakeBitmap(int w, int h) {
    auto b = std::make_unique<TvxBitmap>(w, h);
    TBitmapData d;
    if (b->Map(TMapAccess::Write, d)) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = 0xFF000000u | uint32_t(x * 40) << 16 | uint32_t(y * 90) << 8 | 0x11;
                std::memcpy(d.Data + size_t(y) * d.Pitch + size_t(x) * 4, &v, 4);
            }
        b->Unmap(d);
    }
    return b;
}

TEST(Clipboard, OneInstanceServesTheProcess) {
    EXPECT_THROW(TvxClipboard(), EInvalidOperation);
    EXPECT_EQ(&Clipboard(), &Clipboard());
    const uint32_t id = Clipboard().FindFormat(u"vx annotation");
    EXPECT_EQ(Clipboard().FindFormat(u"vx annotation"), id);
    EXPECT_NE(Clipboard().FindFormat(u"other"), id);
    TBytes data{1};
    EXPECT_FALSE(Clipboard().GetCustomData(u"", data));
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(Clipboard().HasCustomData(u""));
}

TEST(Clipboard, CustomDataGoesBesideTheTextForOtherPrograms) {
    VX_REQUIRE_X();
    vxtest::TempDir dir;
    Clipboard().Clear();
    Clipboard().SetText(u"Join: room 42 \u00e9");
    Clipboard().PutCustomData(u"vxAnnotation", TBytes{0, 1, 2, 0xFF});
    Clipboard().PutCustomData(u"nothing", {}); // no bytes: nothing is added
    EXPECT_EQ(UTF8Encode(Clipboard().GetText()), "Join: room 42 \xc3\xa9");
    TBytes data;
    ASSERT_TRUE(Clipboard().GetCustomData(u"vxAnnotation", data));
    EXPECT_EQ(data, (TBytes{0, 1, 2, 0xFF}));
    EXPECT_FALSE(Clipboard().HasCustomData(u"nothing"));

    EXPECT_EQ(ReadWithXclip("application/x-vx-vxAnnotation", dir), std::string("\0\1\2\xff", 4));
    EXPECT_EQ(ReadWithXclip("UTF8_STRING", dir), "Join: room 42 \xc3\xa9");
}

TEST(Clipboard, CustomDataOfAnotherProgramIsRead) {
    VX_REQUIRE_X();
    vxtest::TempDir dir;
    Clipboard().Clear();
    TXclipOwner owner("application/x-vx-invite", "{\"room\":7}", dir);
    ASSERT_TRUE(RunUntil([] { return Clipboard().HasCustomData(u"invite"); }, 20000));
    TBytes data;
    ASSERT_TRUE(Clipboard().GetCustomData(u"invite", data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "{\"room\":7}");
    EXPECT_FALSE(Clipboard().HasText());
}

TEST(Clipboard, BitmapTravelsAsBottomUpDeviceIndependentBitmap) {
    VX_REQUIRE_X();
    vxtest::TempDir dir;
    auto bitmap = MakeBitmap(3, 2);
    Clipboard().SetBitmap(bitmap.get());
    Clipboard().SetBitmap(nullptr); // nothing
    ASSERT_TRUE(Clipboard().HasBitmap());

    const std::string dib = ReadWithXclip(UTF8Encode(TvxClipboard::cDibFormat), dir);
    ASSERT_EQ(dib.size(), 40u + 24u);
    auto u32 = [&](size_t p) {
        return uint32_t(uint8_t(dib[p])) | uint32_t(uint8_t(dib[p + 1])) << 8 | uint32_t(uint8_t(dib[p + 2])) << 16 |
               uint32_t(uint8_t(dib[p + 3])) << 24;
    };
    EXPECT_EQ(u32(0), 40u);
    EXPECT_EQ(u32(4), 3u);
    EXPECT_EQ(u32(8), 2u); // positive: bottom-up
    EXPECT_EQ(u32(12), 1u | 32u << 16);
    EXPECT_EQ(u32(16), 0u);
    // the first stored row is the bitmap's bottom row (y = 1): B, G, R, A
    EXPECT_EQ(u32(40), 0xFF005A11u);
    EXPECT_EQ(u32(44), 0xFF285A11u);
    EXPECT_EQ(u32(52), 0xFF000011u);
    EXPECT_FALSE(ReadWithXclip("image/png", dir).empty()) << "other programs get a picture too";

    auto back = Clipboard().GetBitmap();
    ASSERT_TRUE(back);
    ASSERT_EQ(back->Width(), 3);
    ASSERT_EQ(back->Height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(PixelAt(*back, x, y), PixelAt(*bitmap, x, y)) << x << "," << y;
}

TEST(Clipboard, BitmapWithColourMasksIsReadPastThem) {
    VX_REQUIRE_X();
    vxtest::TempDir dir;
    // 2 x 1, 32 bits, bit-field compression: three masks between the header and the pixels
    std::string dib(40 + 12 + 8, '\0');
    auto put = [&](size_t p, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[p + size_t(i)] = char(v >> (8 * i));
    };
    put(0, 40), put(4, 2), put(8, 1), put(12, 1 | 32 << 16), put(16, 3), put(20, 8);
    put(40, 0x00FF0000), put(44, 0x0000FF00), put(48, 0x000000FF);
    put(52, 0x00FF0000), put(56, 0x000000FF); // red, blue
    Clipboard().Clear();                      // our own bitmap of before must not be taken for the other program's
    TXclipOwner owner(UTF8Encode(TvxClipboard::cDibFormat), dib, dir);
    ASSERT_TRUE(RunUntil([] { return Clipboard().HasCustomData(TvxClipboard::cDibFormat); }, 20000));
    auto bitmap = Clipboard().GetBitmap();
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->Width(), 2);
    EXPECT_EQ(PixelAt(*bitmap, 0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(PixelAt(*bitmap, 1, 0) & 0xFFFFFF, 0x0000FFu);
}

TEST(Clipboard, BmpFileHeaderCountsColourTablesAndMasks) {
    struct {
        uint32_t BitCount, Compression, ClrUsed;
        size_t Extra;
        uint32_t Offset;
    } cases[] = {{32, 0, 0, 0, 54}, {32, 3, 0, 12, 66}, {8, 0, 0, 1024, 1078}, {8, 0, 16, 64, 118}};
    for (const auto& c : cases) {
        TBytes dib(40 + c.Extra + 4, 0);
        dib[0] = 40, dib[14] = uint8_t(c.BitCount), dib[16] = uint8_t(c.Compression), dib[32] = uint8_t(c.ClrUsed);
        const TBytes file = TvxClipboard::BmpFileFromDib(dib);
        ASSERT_EQ(file.size(), dib.size() + 14);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(uint32_t(file[2] | file[3] << 8), uint32_t(file.size()));
        EXPECT_EQ(uint32_t(file[10] | file[11] << 8), c.Offset) << c.BitCount << " bits";
    }
    EXPECT_TRUE(TvxClipboard::BmpFileFromDib(TBytes(39, 0)).empty());
    TBytes huge(40, 0);
    huge[0] = 0xFF, huge[1] = 0xFF; // a header larger than the block
    EXPECT_TRUE(TvxClipboard::BmpFileFromDib(huge).empty());
}

} // namespace
