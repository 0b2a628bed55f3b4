// The main window's share rules: the tab after a deletion, the open dialog's filter, portable-device files.
#include "client/model/HX.ShareCommands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(ShareCommands, ADeletedActiveTabHandsOverToTheShareBeforeItElseAfterItElseTheWelcomeTab) {
    struct TCase {
        const char* What;
        std::vector<bool> Tabs; // share tab or not, the welcome tab first
        int Deleted;
        int Next;
    };
    // Next is numbered as before the deletion, so "the first share of two" expects 2 although that
    // tab moves to 1 once the deleted one is gone.
    const TCase cases[] = {
        {"the only share tab", {false, true}, 1, 0},
        {"the last of three", {false, true, true, true}, 3, 2},
        {"the first share of two", {false, true, true}, 1, 2},
        {"a middle one", {false, true, true, true}, 2, 1},
        {"before a tab that is no share", {false, true, false}, 1, 0},
    };
    for (const TCase& c : cases) {
        // at() throws for an index outside the list, so these cases also check that the function
        // stays within the tabs. Deleting the last of four must not ask about tab 4.
        const auto isShare = [&](int i) { return c.Tabs.at(size_t(i)); };
        EXPECT_EQ(NextShareTabAfterDelete(c.Deleted, int(c.Tabs.size()), isShare), c.Next) << c.What;
    }
}

TEST(ShareCommands, TheFilterListsTheKindsTheMeetingAllowsInTheirOrder) {
    EXPECT_EQ(ShareFilesFilter(false, false, false), u"Common files|");
    EXPECT_EQ(ShareFilesFilter(true, false, false), u"Common files|*.doc;*.docx;*.txt;*.rtf;*.xls;*.xlsx;*.pdf;*.vsd;");
    // With documents left out, the PowerPoint patterns follow the bar directly, and their closing
    // semicolon separates them from the media patterns.
    EXPECT_EQ(ShareFilesFilter(false, true, true),
              u"Common files|*.ppt;*.pptx;*.pptm;*.potx;*.pps;*.ppsx;*.pot;*.wav;*.mp3;*.mp4;*.wma;*.ac3;*.ogg;"
              u"*.m4a;*.avi;*.mpg;*.mpeg;*.mov;*.flv;*.wmv;*.m2v;*.m4v;");
}

TEST(ShareCommands, AFileWithoutFolderPartIsAPortableDevicesFile) {
    EXPECT_TRUE(IsPortableDeviceFile(u"photo.pdf"));
    // An empty name has no folder part either, so it counts as a portable device's file.
    EXPECT_TRUE(IsPortableDeviceFile(u""));
    EXPECT_FALSE(IsPortableDeviceFile(u"/home/ada/photo.pdf"));
    // A relative folder is enough to make it an ordinary file.
    EXPECT_FALSE(IsPortableDeviceFile(u"./photo.pdf"));
}

} // namespace
