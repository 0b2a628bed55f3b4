/*
 * Checks the Exec quoting, the entry writer and the entry reader against each other and against
 * literal file text. One test feeds hand-written Exec values to the argument splitter, one sends
 * program paths through quoting, saving, loading and splitting until the path comes back, and one
 * loads files written by hand. The tests that touch the disk work in a temporary folder of their
 * own.
 */
#include "platform/win/DesktopEntries.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "testing/TestSupport.h"

TEST(DesktopEntries, ExecLosesItsFieldCodes) {
    const struct {
        const char16_t* Exec;
        // A quoted empty word stays as an empty argument, while a word made only of field codes
        // vanishes; `--file=%f` keeps its literal part and gives `--file=`.
        std::vector<String> Args;
    } cases[] = {
        {u"gimp %U", {u"gimp"}},
        {u"\"/opt/My App/run\" \"a b\" %f %i %c", {u"/opt/My App/run", u"a b"}},
        {u"prog \"\" x", {u"prog", u"", u"x"}},
        {u"sh -c \"echo 100%%\" 50%%", {u"sh", u"-c", u"echo 100%", u"50%"}},
        {u"prog --file=%f --name %c", {u"prog", u"--file=", u"--name"}},
        {u"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecArguments(c.Exec), c.Args) << UTF8Encode(c.Exec);
}

// A program path goes into Exec quoted and escaped as the format asks, is written through the key file's
// escapes and comes back the same.
TEST(DesktopEntries, ProgramPathsRoundTripThroughAWrittenEntry) {
    const struct {
        const char16_t *Path, *Exec;
        // Two layers of escaping meet here: Exec quoting puts one backslash before `$`, and the
        // file's own escapes double that backslash, so `/a$b` stands in the file as `/a\\$b`.
        const char* Line; // as it stands in the file
    } cases[] = {{u"/usr/bin/lq", u"/usr/bin/lq", "Exec=/usr/bin/lq\n"},
                 {u"/a b/lq", u"\"/a b/lq\"", "Exec=\"/a b/lq\"\n"},
                 {u"/a$b/l\"q", u"\"/a\\$b/l\\\"q\"", "Exec=\"/a\\\\$b/l\\\\\"q\"\n"},
                 {u"/100%/lq", u"/100%%/lq", "Exec=/100%%/lq\n"},
                 {u"/back\\slash/lq", u"\"/back\\\\slash/lq\"", "Exec=\"/back\\\\\\\\slash/lq\"\n"}};
    vxtest::TempDir dir;
    const std::string file = dir.File("a.desktop");
    for (const auto& c : cases) {
        const String exec = DesktopExecValue(c.Path);
        EXPECT_EQ(exec, c.Exec) << UTF8Encode(c.Path);
        ASSERT_TRUE(SaveDesktopEntry(UTF8Decode(file), {{u"Type", u"Application"}, {u"Name", u"x"}, {u"Exec", exec}}));
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_NE(text.str().find(c.Line), std::string::npos) << text.str();
        TDesktopEntry entry;
        ASSERT_TRUE(LoadDesktopEntry(UTF8Decode(file), entry));
        EXPECT_EQ(entry.Exec, exec);
        // The size is asserted first because the next line indexes the result; a path with a blank
        // must come back as one word, not two.
        ASSERT_EQ(DesktopExecArguments(entry.Exec).size(), 1u);
        EXPECT_EQ(DesktopExecArguments(entry.Exec)[0], c.Path);
    }
    EXPECT_EQ(DesktopExecValue(u"/x\ty"), u"");
    EXPECT_EQ(DesktopExecValue(u""), u"");
}

// Localised names, the flags, and what is not a desktop entry.
TEST(DesktopEntries, ReadsTheEntryGroupInTheUsersLanguage) {
    vxtest::TempDir dir;
    const std::string file = dir.File("b.desktop");
    {
        std::ofstream out(file);
        // `Name=no` sits in an earlier group and must not be picked up; `\s` in the Exec line is
        // the format's escape for a space.
        out << "# comment\n[Other]\nName=no\n[Desktop Entry]\nType=Application\nName=Plain\nName[de]=Deutsch\n"
               "Exec=prog\\sx %U\nNoDisplay=true\n";
    }
    TDesktopEntry entry;
    ASSERT_TRUE(LoadDesktopEntry(UTF8Decode(file), entry));
    EXPECT_EQ(entry.Type, u"Application");
    EXPECT_EQ(entry.Exec, u"prog x %U");
    EXPECT_TRUE(entry.NoDisplay);
    EXPECT_FALSE(entry.Hidden);
    // Either name passes, since the choice depends on the locale the test runs under.
    EXPECT_TRUE(entry.Name == u"Plain" || entry.Name == u"Deutsch");
    {
        std::ofstream out(file);
        out << "[Other]\nName=x\n";
    }
    EXPECT_FALSE(LoadDesktopEntry(UTF8Decode(file), entry));
    EXPECT_FALSE(LoadDesktopEntry(UTF8Decode(dir.File("missing.desktop")), entry));
}
