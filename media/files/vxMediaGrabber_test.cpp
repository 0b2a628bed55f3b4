/*
 * Drives a media output with short scripts of frames and checks how it groups them into batches.
 * Play turns each script step into an add, reset or flush call, and the output answers through
 * BeginBatch, WritePacket and EndBatch, which RecordingOutput joins into one string per batch.
 * Headers are set before the first step, since they tell the output which streams to interleave.
 * The remaining tests cover the interleaving step, packet copying and time formatting.
 */
#include "media/files/vxMediaGrabber.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Writes each batch as its frames, "A<time>" for sound and "V<time>" (or "K<time>" for a key picture).
class RecordingOutput : public TvxMediaOutput {
  public:
    // Flushes while this class's overrides still exist; once the base destructor runs, virtual
    // calls no longer reach them.
    ~RecordingOutput() override { Flush(); }
    void WriteHeaders() override {}
    void SetState(TvxMediaState) override {}
    std::vector<std::string> Batches;

  protected:
    void BeginBatch() override { FBatch.clear(); }
    void WritePacket(const TvxMediaPacket& p) override {
        if (!FBatch.empty()) FBatch += ' ';
        FBatch += (p.PacketType() == ptAudio           ? "A"
                   : p.PacketType() == ptVideoKeyFrame ? "K"
                                                       : "V") +
                  std::to_string(p.PresentationTime());
    }
    void EndBatch() override { Batches.push_back(FBatch); }

  private:
    std::string FBatch;
};

struct InterleaveCase {
    const char* Name;
    bool Video, Audio;
    const char* Steps; // "V<t>" video, "K<t>" key picture, "A<t>" sound, "R" reset, "F" flush
    std::vector<std::string> Batches;
};

void Play(RecordingOutput& o, const char* lSteps) {
    std::istringstream in(lSteps);
    std::string step;
    const uint8_t byte = 1;
    while (in >> step) {
        // "R" and "F" carry no number, and std::stoi would throw on the empty remainder, so their
        // time is 0.
        const int t = step.size() > 1 ? std::stoi(step.substr(1)) : 0;
        switch (step[0]) {
        case 'V':
        case 'K':
            o.AddVideoFrame(t, &byte, 1, step[0] == 'K');
            break;
        case 'A':
            o.AddAudioFrame(t, &byte, 1);
            break;
        case 'R':
            o.Reset();
            break;
        default:
            o.Flush();
        }
    }
}

} // namespace

// 25 fps: the interleaving step is Round(1000 / 25) = 40 units, so a picture waits for sound at or past
// its time plus 80 units (8 ms), not two frame durations.
TEST(MediaOutput, InterleavesSoundAndPicturesByTheDocumentedRules) {
    // Times are in units of 0.1 ms. With the 80-unit window, K0 is still held after A79 and leaves
    // with A80. In "A0 A100 A200 K0 A300" the batch ends at A100, the first sound at or past 80.
    // For sound alone, 0.1 s is 1000 units, so A999 is held and A1000 releases the batch.
    const std::vector<InterleaveCase> cases = {
        {"video only: one batch per picture", true, false, "K0 V400 V800", {"K0", "V400", "V800"}},
        {"picture waits for sound past its window",
         true,
         true,
         "K0 A0 A79 A80 V400 A400 A479 A480",
         {"A0 A79 A80 K0", "A400 A479 A480 V400"}},
        {"sound already far enough: the picture goes at once", true, true, "A0 A200 K0", {"A0 A200 K0"}},
        {"sound of a batch stops at the first frame past the window",
         true,
         true,
         "A0 A100 A200 K0 A300",
         {"A0 A100 K0"}},
        {"two held pictures go one batch each", true, true, "K0 V40 A100 A200", {"A100 K0", "A200 V40"}},
        {"sound alone is held until 0.1 s after the last flush",
         false,
         true,
         "A0 A200 A400 A600 A800 A999 A1000 A1200",
         {"A0 A200 A400 A600 A800 A999 A1000"}},
        {"sound alone after a seek back goes at once", false, true, "A0 A1000 A1200 A100", {"A0 A1000", "A1200 A100"}},
        {"reset drops what is held", true, true, "K0 A0 R A500 V600 A700", {"A500 A700 V600"}},
        {"flush sends sound first, then pictures", true, true, "K0 V40 A0 F", {"A0 K0 V40"}},
    };
    for (const auto& c : cases) {
        RecordingOutput o;
        if (c.Video) o.SetVideoHeader(640, 480, 320, 240, 25, 12.5f);
        if (c.Audio) o.SetAudioHeader(48000);
        Play(o, c.Steps);
        // Compared before the destructor flushes, so frames still held, such as the last A1200 of
        // the sound-only case, are absent from the expected batches.
        EXPECT_EQ(o.Batches, c.Batches) << c.Name;
    }
}

TEST(MediaOutput, TheStepComesFromTheSourceRateOrDefaultsWithoutOne) {
    RecordingOutput o;
    o.SetVideoHeader(640, 480, 320, 240, 25, 12.5f);
    EXPECT_EQ(o.TimePerVideoFrame(), 40); // the source's 25 fps, not the 12.5 sent
    o.SetVideoHeader(640, 480, 640, 480, 30, 0.05f);
    // A sent rate of 0.05 selects the default step of 67, although the source's 30 fps would give
    // Round(1000 / 30) = 33.
    EXPECT_EQ(o.TimePerVideoFrame(), 67);
    o.SetVideoHeader(640, 480, 0, 0, 30, 30);
    EXPECT_FALSE(o.HasVideo());
    o.SetAudioHeader(0);
    EXPECT_FALSE(o.HasAudio());
}

TEST(MediaPacket, CopiesOnlyWhenAsked) {
    uint8_t data[3] = {1, 2, 3};
    const TvxMediaPacket copy(ptAudio, 5, data, 3, true);
    const TvxMediaPacket view(ptAudio, 5, data, 3, false);
    // Changing the source after both packets exist tells them apart: the copy keeps 1, the view
    // shows 9.
    data[0] = 9;
    EXPECT_EQ(copy.Data()[0], 1);
    EXPECT_EQ(view.Data()[0], 9);
    EXPECT_EQ(TvxMediaPacket(ptVideoInterFrame, 0, nullptr, 0, true).Size(), 0);
}

TEST(FormatMediaTime, ShowsHoursOnlyWhenThereAreSomeOrAsked) {
    EXPECT_EQ(FormatMediaTime(59), u"00:59");
    // 3725 = 1 * 3600 + 2 * 60 + 5; the hours are not padded, the minutes and seconds are.
    EXPECT_EQ(FormatMediaTime(3725), u"1:02:05");
    EXPECT_EQ(FormatMediaTime(5, true), u"0:00:05");
    EXPECT_EQ(FormatMediaTime(600), u"10:00");
}
