// The custom behaviour window's Play buttons, heard on a private sound server: each plays the sound its
// list shows for the chosen contact.
#include "contacts/views/LQ.Form.CustomBehavior.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "contacts/protocol/LQ.OidXtra.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/PulseServer.h"
#include "testing/TestSupport.h"

namespace {

// Half a second of a 440 Hz tone of the given peak, as 16-bit mono PCM at 16 kHz.
void WriteTone(const std::string& lPath, int16_t lPeak) {
    const uint32_t rate = 16000, count = rate / 2;
    std::vector<int16_t> samples(count);
    for (uint32_t i = 0; i < count; ++i)
        samples[i] = int16_t(std::lround(lPeak * std::sin(2 * M_PI * 440.0 * i / rate)));
    const auto le32 = [](std::ofstream& o, uint32_t v) {
        for (int b = 0; b < 4; ++b)
            o.put(char((v >> (8 * b)) & 0xFF));
    };
    const auto le16 = [](std::ofstream& o, uint16_t v) {
        o.put(char(v & 0xFF));
        o.put(char(v >> 8));
    };
    std::ofstream o(lPath, std::ios::binary);
    o.write("RIFF", 4);
    le32(o, 36 + count * 2);
    o.write("WAVEfmt ", 8);
    le32(o, 16);
    le16(o, 1); // PCM
    le16(o, 1);
    le32(o, rate);
    le32(o, rate * 2);
    le16(o, 2);
    le16(o, 16);
    o.write("data", 4);
    le32(o, count * 2);
    for (int16_t s : samples)
        le16(o, uint16_t(s));
}

TEST(CustomBehaviorWindow, EachPlayButtonPlaysTheSoundItsListShowsForTheContact) {
    VX_REQUIRE_PULSE();
    fmxtest::InitGui();
    std::filesystem::create_directories(VX_FMX_ARTEFACTS);
    vxtest::PulseServer pulse({"testsink"});
    ASSERT_TRUE(pulse.Ready());
    vxtest::SinkRecording sink(pulse, "testsink");
    ASSERT_TRUE(sink.Started());

    vxtest::TempDir dir;
    const std::string soft = dir.File("soft.wav"), loud = dir.File("loud.wav");
    WriteTone(soft, 6000);
    WriteTone(loud, 24000);
    TvxXmlDocumentEx doc;
    TXMLOidXtraData xtra(&doc);
    xtra.SetSaveOnFree(false);
    xtra.SetCurrentIndex(u"alice");
    const TGUID bob = TGUID::NewGuid();
    xtra.SetOid(bob);
    xtra.SetCustomSoundOnChat(true);
    xtra.SetCustomChatSound(UTF8Decode(soft));
    xtra.SetCustomSoundOnPresence(true);
    xtra.SetCustomPresenceSound(UTF8Decode(loud));

    TFormCustomBehavior form(nullptr, xtra, {bob});
    form.Show();
    form.Realign();
    form.MakeScreenshot(1);
    const auto press = [&](TvxButton* lButton) {
        ASSERT_NE(lButton, nullptr);
        ASSERT_TRUE(lButton->GetEnabled() && lButton->ParentedVisible());
        const TRectF r = lButton->GetAbsoluteRect();
        ASSERT_LT(r.Bottom, form.GetClientHeight()) << "in sight";
        const float x = (r.Left + r.Right) / 2, y = (r.Top + r.Bottom) / 2;
        form.MouseMove({}, x, y);
        form.MouseDown(mbLeft, {ssLeft}, x, y);
        form.MouseUp(mbLeft, {}, x, y);
    };
    TFrameSettingsNotificationDefinition& f = form.GetFrame();
    // The recorder runs before anything plays: the silence it reads stays below either tone.
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(sink.File()); }, 10000));
    press(f.ButtonRecieveChatSoundPlay);
    EXPECT_TRUE(RunUntil([&] { return sink.Peak() > 4000; }, 10000)) << sink.Peak();
    // The whole tone has been heard once its stream is gone, and it was the soft one.
    EXPECT_TRUE(RunUntil(
        [&] {
            std::string streams;
            return pulse.Client({"pactl", "list", "short", "sink-inputs"}, &streams) == 0 && streams.empty();
        },
        10000));
    EXPECT_LT(sink.Peak(), 8000);
    press(f.ButtonRecieveOnlineSoundPlay);
    EXPECT_TRUE(RunUntil([&] { return sink.Peak() > 18000; }, 10000)) << sink.Peak();
    form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-custom-behavior-play.png")));
    sink.Stop();
}

} // namespace
