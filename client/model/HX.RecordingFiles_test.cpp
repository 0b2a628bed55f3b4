// The recording dialog's file names, recorded-time text and offered output sizes.
#include "client/model/HX.RecordingFiles.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/rtl/SysUtils.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

// The temporary stream is closed at the end of the statement, so the file is on disk when Touch
// returns.
void Touch(const vxtest::TempDir& lDir, const char* lName) {
    std::ofstream(lDir.File(lName)) << "x";
}

} // namespace

TEST(RecordingFiles, TheProposalIsTheFirstFreeNumberAndNamesRestartFromTheTrimmedBase) {
    vxtest::TempDir dir;
    const String folder = dir.UPath();
    EXPECT_EQ(GenerateRecordingFilename(folder, u"Recording", u""), folder + u"Recording1.mp4");
    // Number 4 is left out on purpose: the search must return the first gap, not the number after
    // the highest one.
    for (const char* n : {"Recording1.mp4", "Recording2.mp4", "Recording3.mp4", "Recording5.mp4"})
        Touch(dir, n);
    EXPECT_EQ(GenerateRecordingFilename(folder, u"Recording", u""), folder + u"Recording4.mp4");

    struct Case {
        const char16_t* File;
        const char16_t* Base;
    };
    // The extension goes before the digits are trimmed, so the 4 of ".mp4" plays no part. An
    // all-digit name loses just its last digit, which leaves nothing of "7".
    for (const Case& c :
         {Case{u"/x/Talk07.mp4", u"Talk"}, Case{u"/x/2024.mp4", u"202"}, Case{u"/x/Recording12", u"Recording"},
          Case{u"/x/meeting.mp4", u"meeting"}, Case{u"/x/7.mp4", u""}})
        EXPECT_EQ(NextRecordingBaseName(c.File), c.Base) << UTF8Encode(c.File);
    // The old number and its leading zero are gone, and counting starts at 1 because the folder
    // holds no Talk file.
    EXPECT_EQ(GenerateRecordingFilename(folder, NextRecordingBaseName(u"/x/Talk07.mp4"), u""), folder + u"Talk1.mp4");
    // The base "202" followed by the number 1 reads as "2021".
    EXPECT_EQ(GenerateRecordingFilename(folder, NextRecordingBaseName(u"/x/2024.mp4"), u""), folder + u"2021.mp4");
}

TEST(RecordingFiles, AllNineHundredNinetyNineTakenKeepsTheCurrentName) {
    vxtest::TempDir dir;
    // The bound must match the one in GenerateRecordingFilename; a single free number would be
    // returned instead of the current name.
    for (int n = 1; n <= 999; ++n)
        Touch(dir, ("R" + std::to_string(n) + ".mp4").c_str());
    EXPECT_EQ(GenerateRecordingFilename(dir.UPath(), u"R", u"kept"), u"kept");
}

TEST(RecordingFiles, CloudNamesGetTheExtensionAndTheLengthCountsIt) {
    EXPECT_EQ(CloudRecordingFileName(u"meeting"), u"meeting.mp4");
    EXPECT_EQ(CloudRecordingFileName(u"meeting.avi"), u"meeting.mp4");
    // 124 characters plus ".mp4" make exactly 128. One more gives 129, which comes back uncut, so
    // comparing with the limit is up to the caller.
    EXPECT_EQ(CloudRecordingFileName(String(124, u'a')).size(), 128u);
    EXPECT_GT(CloudRecordingFileName(String(125, u'a')).size(), size_t(cMaxCloudFileNameLength));
}

TEST(RecordingFiles, RecordedTimeText) {
    EXPECT_EQ(ConvertRecordedTimeToString(0), u"00:00:00");
    EXPECT_EQ(ConvertRecordedTimeToString(3723), u"01:02:03");
    // 360000 seconds are 100 hours, which shows that the hours may grow to three digits.
    EXPECT_EQ(ConvertRecordedTimeToString(360000), u"100:00:00");
    EXPECT_EQ(ConvertRecordedTimeToString(-5), u"00:00:00");
}

TEST(RecordingFiles, OfferedSizesFollowTheMonitorAndTheRecorder) {
    // Reduces the offered items to their row numbers, so one comparison covers both choice and
    // order.
    auto rows = [](const std::vector<TRecordingSizeItem>& lSizes) {
        std::vector<int> r;
        for (const auto& s : lSizes)
            r.push_back(s.Row);
        return r;
    };
    int asked = 0;
    // The comma operator counts the call and then returns the comparison, which accepts only the
    // monitor's own size.
    const auto yes = [&](int32_t w, int32_t h) { return ++asked, w == 1366 && h == 768; };
    const auto no = [](int32_t, int32_t) { return false; };
    EXPECT_EQ(rows(RecordingSizes(false, 1366, 768, false, yes)), (std::vector<int>{0, 1, 2, 3, 4, 5, 7}));
    // One call means that the fixed rows are offered without asking the recorder.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rows(RecordingSizes(false, 1366, 768, false, no)), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The monitor is larger than 1920 x 1080, so its own row is missing here; the next line gets
    // it through lChoicesMissing although the recorder refuses.
    EXPECT_EQ(rows(RecordingSizes(false, 2560, 1440, false, yes)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(rows(RecordingSizes(false, 2560, 1440, true, no)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    // For the cloud neither the small monitor nor the missing choices matter: all fixed rows
    // appear and row 7 does not.
    EXPECT_EQ(rows(RecordingSizes(true, 320, 200, true, yes)), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // A monitor smaller than VGA still offers VGA.
    EXPECT_EQ(rows(RecordingSizes(false, 320, 240, false, no)), (std::vector<int>{0}));
    EXPECT_EQ(FixedRecordingResolution(9).Name, u"VGA");
}

// A recording is proposed in the folder of the settings when the user may write there; a folder that is gone,
// or a file in its place, gives the user's videos folder, made for it.
TEST(RecordingFiles, AFolderThatCannotBeWrittenGivesTheVideosFolderMadeForIt) {
    vxtest::TempDir dir;
    const String videos = dir.UPath() + u"My Videos";
    // Points the videos folder into the temporary directory, where it does not exist yet, so the
    // test can see it being made.
    vxtest::ScopedEnv xdg{"XDG_VIDEOS_DIR", UTF8Encode(videos)};
    EXPECT_EQ(RecordingFolder(dir.UPath()), IncludeTrailingPathDelimiter(dir.UPath()));
    Touch(dir, "file");
    // The three cases are a missing folder, a plain file and an empty name. The first makes the
    // videos folder and the later ones find it there.
    for (const String& folder : {dir.UPath() + u"gone/", UTF8Decode(dir.File("file")), String()}) {
        EXPECT_EQ(RecordingFolder(folder), videos + u"/") << UTF8Encode(folder);
        EXPECT_TRUE(DirectoryExists(videos));
    }
}
