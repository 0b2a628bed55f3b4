// File icons from the desktop's icon theme: by name without a file, by an existing path, folders.
#include "controls/HX.View.Printer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fmx/FMX.Offscreen.h"
#include "platform/rtl/SysUtils.h"
#include "testing/TestSupport.h"

namespace {

struct ShellIcons : ::testing::Test {
    // Without the icon theme the tests have nothing to look up. A CI run then fails, so that a
    // broken setup is noticed, while elsewhere the tests are skipped.
    void SetUp() override {
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        if (!DirectoryExists(u"/usr/share/icons/Adwaita")) {
            if (vxtest::UnderCI()) FAIL() << "the desktop icon theme is not installed";
            GTEST_SKIP() << "no desktop icon theme";
        }
    }
};

TEST_F(ShellIcons, ANameOfAnyTypeGetsAnIconOfTheAskedSizeWithoutAFile) {
    // Covers a path in a folder that does not exist, a known type, an unknown extension and a name
    // with no extension.
    for (const char16_t* name : {u"/no/such/dir/report.pdf", u"notes.txt", u"archive.nosuchextension42", u"noext"}) {
        SCOPED_TRACE(UTF8Encode(name));
        auto small = GetFileIconSmall(name);
        ASSERT_TRUE(small);
        EXPECT_EQ(16, small->GetWidth());
        auto large = GetFileIconLarge(name);
        ASSERT_TRUE(large);
        EXPECT_EQ(32, large->GetWidth());
    }
    EXPECT_TRUE(GetFileNameIconSmall(u"/no/such/dir/picture.png"));
}

TEST_F(ShellIcons, PathsMustExistAndFoldersLookLikeFolders) {
    vxtest::TempDir dir;
    const std::string file = dir.File("a.txt");
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // its icon is asked for.
    std::ofstream(file) << "text";
    EXPECT_FALSE(GetPathIconSmall(UTF8Decode(dir.File("missing.txt"))));
    auto fileIcon = GetPathIconLarge(UTF8Decode(file));
    auto folderIcon = GetPathIconLarge(UTF8Decode(dir.Path()));
    ASSERT_TRUE(fileIcon);
    ASSERT_TRUE(folderIcon);
    // One differing pixel is enough; both loops stop at the first one found within the 32 by 32
    // icons.
    bool differ = false;
    for (int y = 0; y < 32 && !differ; ++y)
        for (int x = 0; x < 32 && !differ; ++x)
            differ = fileIcon->GetPixel(x, y) != folderIcon->GetPixel(x, y);
    EXPECT_TRUE(differ) << "a folder has its own icon";
    auto folderSmall = GetFolderIconLarge();
    ASSERT_TRUE(folderSmall);
    EXPECT_EQ(16, folderSmall->GetWidth());
}

} // namespace
