// The setup package: a folder packed and unpacked by the setup program as the loader runs it, and the
// packages it refuses before writing anything.
#include "loader/setup/Setup.Archive.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "testing/TestSupport.h"

namespace {

// The stream is a temporary that closes at the end of its statement, so the text is written before
// the mode changes. The chmod makes the mode independent of the umask.
void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644) {
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// Returns 0 for a missing name, which no existing one can give because its type bits are set.
// lstat keeps a link distinct from the file it points to.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Runs the setup as the loader does: "--silent --dir=<folder>"; its exit code and what it said.
int RunSetup(const std::string& setup, const std::string& dir, std::string* out = nullptr) {
    return vxtest::RunCommand({setup, "--silent", "--dir=" + dir}, out, 60000);
}

TEST(SetupArchive, AFolderIsUnpackedWithItsModesAndVersionFiles) {
    vxtest::TempDir src, work, target;
    ::mkdir(src.File("wav").c_str(), 0755);
    WriteFile(src.File("hx"), "#!/bin/sh\necho hx\n", 0755);
    // Larger than the 65536-byte buffers, so both packing and unpacking need several turns for
    // this file.
    WriteFile(src.File("wav/dtmf1.wav"), std::string(200000, '\x7f'));
    WriteFile(src.File("empty"), "");
    std::vector<TSetupEntry> entries;
    std::string error;
    ASSERT_TRUE(CollectEntries(src.Path(), entries, error)) << error;
    const std::string setup = work.File("hxsetup");
    ASSERT_TRUE(WriteSetup(VX_SETUP_STUB, setup, {"1.2.300.4", {"hx"}}, entries, error)) << error;

    const int fd = ::open(setup.c_str(), O_RDONLY);
    TSetupInfo info;
    EXPECT_TRUE(ReadSetupInfo(fd, info, error)) << error;
    ::close(fd);
    EXPECT_EQ(info.Version, "1.2.300.4");
    EXPECT_EQ(info.Programs, std::vector<std::string>{"hx"});

    // An older program of the same name is replaced, a link planted in the folder is replaced, not followed.
    const std::string dir = target.File("vx/hx");
    // Neither "vx" nor "vx/hx" exists yet, so the first run also has to make the program folder
    // level by level.
    ASSERT_EQ(RunSetup(setup, dir), 0);
    WriteFile(target.File("outside"), "keep");
    ASSERT_EQ(::unlink((dir + "/empty").c_str()), 0);
    // The link takes the place of the unpacked "empty". Had the second run written through it,
    // "outside" would have lost its "keep".
    ASSERT_EQ(::symlink(target.File("outside").c_str(), (dir + "/empty").c_str()), 0);
    std::string out;
    ASSERT_EQ(RunSetup(setup, dir, &out), 0) << out;
    EXPECT_EQ(vxtest::ReadFileBytes(dir + "/hx"), "#!/bin/sh\necho hx\n");
    EXPECT_EQ(ModeOf(dir + "/hx") & 0777, 0755u);
    EXPECT_EQ(vxtest::ReadFileBytes(dir + "/wav/dtmf1.wav"), std::string(200000, '\x7f'));
    EXPECT_TRUE(S_ISREG(ModeOf(dir + "/empty")));
    EXPECT_EQ(vxtest::ReadFileBytes(target.File("outside")), "keep");
    EXPECT_EQ(vxtest::ReadFileBytes(dir + "/hx.version"), "1.2.300.4\n");

    // Without the loader's switches it installs nothing.
    vxtest::TempDir other;
    // The first call lacks the silent switch, the second gives a folder that is not absolute; both
    // must end with code 2.
    EXPECT_EQ(vxtest::RunCommand({setup, "--dir=" + other.Path()}, nullptr, 60000), 2);
    EXPECT_EQ(vxtest::RunCommand({setup, "--silent", "--dir=relative"}, nullptr, 60000), 2);
    EXPECT_EQ(ModeOf(other.File("hx")), 0u);
}

TEST(SetupArchive, RefusedPackagesWriteNothing) {
    vxtest::TempDir work;
    // A valid entry put first in the rows. A setup that wrote while still checking would leave
    // "hx" behind, which the loop below looks for.
    const TSetupEntry program{'f', 0755, "hx", "#!/bin/sh\n", {}};
    struct Row {
        std::vector<TSetupEntry> entries;
        std::vector<std::string> programs;
        std::string reason;
    } rows[] = {
        {{program, {'f', 0644, "../evil", "x", {}}}, {"hx"}, "a name outside its folder: \"../evil\""},
        {{program, {'f', 0644, "wav/../../evil", "x", {}}}, {"hx"}, "a name outside its folder"},
        {{program, {'f', 0644, "/tmp/evil", "x", {}}}, {"hx"}, "a name outside its folder: \"/tmp/evil\""},
        {{program, {'f', 0644, "a\\b", "x", {}}}, {"hx"}, "a name outside its folder"},
        {{program, {'l', 0777, "link", "/etc/passwd", {}}}, {"hx"}, "neither a file nor a folder: \"link\""},
        {{program, program}, {"hx"}, "\"hx\" twice"},
        {{program}, {"../hx"}, "names a program outside its folder"},
    };
    for (const Row& r : rows) {
        const std::string setup = work.File("bad");
        std::string error;
        // Packing must succeed here, since WriteSetup takes names and types unchecked; the refusal
        // is expected from the setup program alone.
        ASSERT_TRUE(WriteSetup(VX_SETUP_STUB, setup, {"1.0.0.1", r.programs}, r.entries, error)) << error;
        vxtest::TempDir target;
        std::string out;
        // A fresh target for each row, so nothing from an earlier row can hide or cause a failure.
        // Code 3 is expected for each refused package.
        EXPECT_EQ(RunSetup(setup, target.File("vx"), &out), 3) << r.reason;
        EXPECT_NE(out.find(r.reason), std::string::npos) << out;
        EXPECT_EQ(ModeOf(target.File("vx/hx")), 0u) << r.reason;
        EXPECT_EQ(ModeOf(target.File("evil")), 0u) << r.reason;
    }
    // A cut package, and a program without one.
    std::string error;
    const std::string setup = work.File("cut");
    ASSERT_TRUE(WriteSetup(VX_SETUP_STUB, setup, {"1.0.0.1", {"hx"}}, {program}, error));
    std::string bytes = vxtest::ReadFileBytes(setup);
    // Removes the four bytes ahead of the 16-byte trailer. The trailer still points to the
    // archive's start, but "hx" announces 10 bytes of content and only 6 remain, so the package is
    // damaged rather than absent.
    WriteFile(setup, bytes.substr(0, bytes.size() - 20) + bytes.substr(bytes.size() - 16), 0755);
    std::string out;
    EXPECT_EQ(RunSetup(setup, work.File("vx"), &out), 3);
    EXPECT_NE(out.find("damaged"), std::string::npos) << out;
    // The bare stub has no trailer, so the search for the archive itself fails, with a different
    // message.
    EXPECT_EQ(RunSetup(VX_SETUP_STUB, work.File("vx"), &out), 3);
    EXPECT_NE(out.find("holds no package"), std::string::npos) << out;
}

// A program folder on a full disk: the setup says so and leaves no half-written file behind.
TEST(SetupArchive, AFullDiskIsReported) {
    // The setup is built in one folder and unpacked in the other, so only the unpacking meets the
    // small disk.
    vxtest::TempDir work, small;
    if (::mount("tmpfs", small.Path().c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    std::string error;
    const std::string setup = work.File("big");
    // Held in a variable and asserted after the unmount: a failed ASSERT leaves the test at once
    // and would leave the tmpfs mounted. The content is 1 MiB against 64 KiB of space.
    const bool written = WriteSetup(VX_SETUP_STUB, setup, {"1.0.0.1", {"hx"}},
                                    {{'f', 0755, "hx", std::string(1 << 20, 'x'), {}}}, error);
    std::string out;
    const int code = RunSetup(setup, small.Path(), &out);
    // Looks for both the temporary and the final name, and must do so before the unmount takes the
    // files away.
    const bool leftover = ModeOf(small.File(".hx.new")) != 0 || ModeOf(small.File("hx")) != 0;
    ::umount(small.Path().c_str());
    ASSERT_TRUE(written) << error;
    // Code 4 sets a failure while writing apart from a refused package, which gives 3.
    EXPECT_EQ(code, 4);
    EXPECT_NE(out.find("Unable to write \"hx\": No space left on device"), std::string::npos) << out;
    EXPECT_FALSE(leftover);
}

} // namespace
