#include "common/vxCommonShell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "common/vxTestScopes.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// A home of the test's own with its XDG folders, MIME data and a stand-in for the desktop's opener.
class Shell : public ::testing::Test {
  protected:
    Shell()
        : FPath(std::string(getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")),
          FEnv{{"HOME", FHome.Path().c_str()},
               {"XDG_CONFIG_HOME", nullptr},
               {"XDG_DATA_HOME", nullptr},
               {"XDG_DATA_DIRS", FHome.File("system").c_str()},
               {"XDG_CURRENT_DESKTOP", nullptr},
               {"XDG_DESKTOP_DIR", nullptr},
               {"XDG_DOCUMENTS_DIR", nullptr},
               {"XDG_PUBLICSHARE_DIR", nullptr},
               {"PATH", (FHome.File("bin") + ":" + FPath).c_str()}} {
        // Logs its first argument as one line, which shows that an address arrived whole, and
        // marks a document by a file beside it. Errors of touch are dropped, since a web address
        // is no path to create.
        Write("bin/xdg-open",
              "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$HOME/opened.log\"\ntouch \"$1.xdg\" 2>/dev/null\n");
        // A file written through a stream is not executable, and the search along PATH is for
        // programs that can be run.
        chmod(FHome.File("bin/xdg-open").c_str(), 0755);
        // Each line is weight, type and pattern. "*.vxt" is listed twice, and the type with weight
        // 50 has to win over the one with 10.
        Write(".local/share/mime/globs2", "50:application/x-vxtest:*.vxt\n10:application/x-vxtest-low:*.vxt\n"
                                          "50:application/x-vxother:*.vxo\n");
        // The command covers three cases at once: a code inside a longer argument, a numbered
        // parameter, and a second document code that has to vanish.
        Write(".local/share/applications/vxviewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/usr/bin/touch \"%f.opened\" %2 %U\n");
        // The quoted program path contains blanks, so it tests that the Exec line is split by its
        // quotes.
        Write(".local/share/applications/vxother.desktop",
              "[Desktop Entry]\nType=Application\nExec=\"/opt/My Viewer/bin/view\" --x %f\n");
        // The first default names an entry that does not exist, so the search must go on to
        // vxviewer. The other type is listed only under the added associations and has no default.
        Write(".config/mimeapps.list",
              "[Default Applications]\napplication/x-vxtest=missing.desktop;vxviewer.desktop;\n"
              "[Added Associations]\napplication/x-vxother=vxother.desktop\n");
    }
    void Write(const std::string& lPath, const std::string& lText) {
        const std::filesystem::path path = FHome.File(lPath);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << lText;
    }
    // The started process finishes in its own time, so the file is polled for up to the given
    // limit and not checked just once.
    bool Appears(const std::string& lPath) {
        return RunUntil([&] { return std::filesystem::exists(lPath); }, 20000);
    }
    // The order of these members matters, as they are initialised in it: FHome must exist before
    // FEnv uses its paths, and FPath must read PATH before FEnv replaces it.
    vxtest::TempDir FHome;
    std::string FPath;
    vxtest::EnvScope FEnv;
};

TEST_F(Shell, KnownFoldersAreTheXdgFolders) {
    // One folder is given relative to $HOME and one as an absolute path. The documents folder is
    // left out, so the default name "Documents" is expected for it.
    Write(".config/user-dirs.dirs", "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                    "XDG_PUBLICSHARE_DIR=\"/srv/public\"\n");
    const String home = FHome.UPath();
    EXPECT_EQ(GetDesktopFolder(), home + u"Schreibtisch/");
    EXPECT_EQ(GetShellFolder(CSIDL_DESKTOP), home + u"Schreibtisch/");
    EXPECT_EQ(GetMyDocumentsFolder(), home + u"Documents/");
    EXPECT_EQ(GetAppDataFolder(), home + u".config/");
    EXPECT_EQ(GetLocalAppDataFolder(), home + u".local/share/");
    EXPECT_EQ(GetCommonAppDataFolder(), FHome.UPath() + u"system/");
    EXPECT_EQ(GetShellFolder(CSIDL_PROFILE), home);
    // A number that stands for no folder gives an empty text.
    EXPECT_EQ(GetShellFolder(12345), u"");
    // The first four rows are the valid pairs; the last two have a variant and a kind out of
    // range.
    const struct {
        int32_t Kind, Variant;
        String Folder;
    } kinds[] = {{0, 0, home + u"Documents/"},
                 {0, 1, u"/srv/public/"},
                 {1, 0, home + u".local/share/"},
                 {1, 1, home + u".config/"},
                 {0, 2, u""},
                 {3, 0, u""}};
    for (const auto& k : kinds)
        EXPECT_EQ(GetFolderByKind(k.Kind, k.Variant), k.Folder) << k.Kind << "," << k.Variant;
    // The temporary folder depends on the machine, so only its presence is checked.
    EXPECT_FALSE(GetFolderByKind(2, 0).empty());
    // From here on the environment variables take precedence over the default folders.
    FEnv.Set("XDG_DOCUMENTS_DIR", "/data/docs");
    FEnv.Set("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(GetMyDocumentsFolder(), u"/data/docs/");
    EXPECT_EQ(GetAppDataFolder(), u"/cfg/");
    // With neither variable set there is no home to build a path on, so the result is empty and
    // not a path from the root.
    FEnv.Set("HOME", nullptr);
    FEnv.Set("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(GetDesktopFolder(), u"");
}

TEST_F(Shell, AssociatedCommandsFromTheMimeData) {
    EXPECT_EQ(GetAssociatedCommand(u"vxt"), u"/usr/bin/touch");
    // The extension is in upper case while the pattern is in lower case. The program does not
    // exist, so its registered path comes back unchanged.
    EXPECT_EQ(GetAssociatedCommand(u"VXO"), u"/opt/My Viewer/bin/view"); // quoted, with blanks
    EXPECT_EQ(GetAssociatedCommand(u"unknown"), u"");
    EXPECT_EQ(GetAppUserModelIdForExtension(u"vxt"), u"vxviewer");
    EXPECT_EQ(GetAppUserModelIdForExtension(u"unknown"), u"");
}

TEST_F(Shell, DocumentStartsThroughItsRegisteredCommand) {
    // The name would mean something to a shell; here it is one argument.
    const std::string name = "it's $(a) \"b\".vxt";
    Write("docs/" + name, "x");
    ShellExecuteResult result;
    const std::vector<String> parameters = {u"second"};
    // The empty verb stands for "open", and the bare file name is completed with the folder passed
    // last.
    ASSERT_TRUE(
        ShellExecuteAssociated(nullptr, {}, UTF8Decode(name), result, 1, &parameters, UTF8Decode(FHome.File("docs"))));
    EXPECT_GT(result.Handle, 32u);
    EXPECT_GT(result.ProcessId, 0u);
    EXPECT_TRUE(Appears(FHome.File("docs/" + name + ".opened")));
    // "second" is a relative name, so finding it in docs shows both that %2 was filled and that
    // the process ran in that folder.
    EXPECT_TRUE(Appears(FHome.File("docs/second"))); // %2, in the working folder
}

TEST_F(Shell, ProgramsAndOtherFilesGoToTheOpener) {
    Write("docs/setup.EXE", "x");
    Write("docs/README", "x");
    Write("docs/plan.vxt", "x");
    ShellExecuteResult result;
    // One name has the program extension in upper case, the other has none, so neither looks for a
    // registered command. Both are plain files without execute permission and so end up at the
    // opener.
    for (const char* file : {"setup.EXE", "README"}) {
        ASSERT_TRUE(ShellExecuteAssociated(nullptr, u"open", UTF8Decode(file), result, 1, nullptr,
                                           UTF8Decode(FHome.File("docs"))))
            << file;
        EXPECT_TRUE(Appears(FHome.File(std::string("docs/") + file + ".xdg"))) << file;
    }
    // This type does have a registered command, but the verb is neither "open" nor "edit", so the
    // opener's mark must appear.
    ASSERT_TRUE(
        ShellExecuteAssociated(nullptr, u"print", UTF8Decode(FHome.File("docs/plan.vxt")), result, 1, nullptr, {}));
    EXPECT_TRUE(Appears(FHome.File("docs/plan.vxt.xdg")));
}

TEST_F(Shell, ShellOpenStartsProgramsWithSplitParameters) {
    std::filesystem::create_directories(FHome.File("work"));
    // Without the C++ escapes the parameters read "a b" c \"d, and touch makes one file for each
    // of the three arguments.
    EXPECT_GT(ShellOpen(u"touch", u"\"a b\" c \\\"d", UTF8Decode(FHome.File("work"))), cShellSuccessAbove);
    EXPECT_TRUE(Appears(FHome.File("work/a b")));
    EXPECT_TRUE(Appears(FHome.File("work/c")));
    EXPECT_TRUE(Appears(FHome.File("work/\"d")));
    EXPECT_EQ(ShellOpen(UTF8Decode(FHome.File("missing.pdf")), {}, {}), SE_ERR_FNF);
    // The "&" and "?" would be special to a shell; the log must show the address in one piece.
    EXPECT_GT(ShellOpen(u"https://example.test/?a=1&b=2", {}, UTF8Decode(FHome.File("work"))), cShellSuccessAbove);
    EXPECT_TRUE(RunUntil(
        [&] {
            return vxtest::ReadFileBytes(FHome.File("opened.log")).find("https://example.test/?a=1&b=2\n") !=
                   std::string::npos;
        },
        20000));
    EXPECT_GT(ShellOpen(u"mailto:host@example.test", {}, {}), cShellSuccessAbove);
    EXPECT_TRUE(RunUntil(
        [&] {
            return vxtest::ReadFileBytes(FHome.File("opened.log")).find("mailto:host@example.test\n") !=
                   std::string::npos;
        },
        20000));
}

TEST(ShellNames, PlaceholdersAndPowerPoint) {
    // Only the first of two equal codes is replaced.
    EXPECT_EQ(ReplacePlaceholder(2, u"a %2 %2", u"x"), u"a x %2");
    EXPECT_EQ(ReplacePlaceholder(3, u"a %2", u"x"), u"a %2");
    for (const char16_t* f : {u"a.ppt", u"B.PPTX", u"c.pptm", u"d.pot", u"e.potx", u"f.pps", u"g.PpSx"})
        EXPECT_TRUE(IsPowerPointFile(f)) << UTF8Encode(f);
    // Covers another extension, a name without a dot, an extension that is not the last one, and
    // an empty name.
    for (const char16_t* f : {u"a.pdf", u"ppt", u"a.pptx.txt", u""})
        EXPECT_FALSE(IsPowerPointFile(f)) << UTF8Encode(f);
}

} // namespace
