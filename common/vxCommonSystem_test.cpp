// System and version helpers.
#include "common/vxCommonSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "testing/TestSupport.h"

TEST(CommonSystem, CompareVersionTextUsesThirdFieldOnly) {
    struct {
        const char16_t *A, *B;
        int Result;
    } const cases[] = {
        {u"6.3.100.1", u"9.9.100.0", 0},
        {u"6.3.100.1", u"6.3.101.0", -1},
        {u"6.3.102", u"6.3.101.9", 1},
        {u"", u"1.2.3.4", 0},
        {u"1.2.3.4", u"", 0},
        {u"1.2", u"1.2.0", 0},
        {u"1.2.x", u"1.2.1", -1},
        {u"1.2.10", u"1.2.9", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVersionText(c.A, c.B), c.Result) << UTF8Encode(c.A);
    // The fourth field is the build; one that is missing or not a number gives 0.
    EXPECT_EQ(GetVersionBuild(u"6.3.100.1234"), 1234);
    EXPECT_EQ(GetVersionBuild(u"6.3.100"), 0);
    EXPECT_EQ(GetVersionBuild(u"6.3.100.x"), 0);
    EXPECT_EQ(GetVersionBuild(u""), 0);
}

TEST(CommonSystem, WindowsDescriptionAndCopyright) {
    EXPECT_EQ(vxGetWindowsDescription(2, 10, 0), u"Windows Vista");
    // A pair without a name, such as 5.2, must give this text and not the nearest known version.
    EXPECT_EQ(vxGetWindowsDescription(2, 5, 2), u"Unknown Windows");
    EXPECT_EQ(vxGetWindowsDescription(1, 4, 10), u"Windows 98");
    EXPECT_EQ(vxGetWindowsDescription(2, 5, 0), u"Windows 2000");
    // The setter's text is shared state, so each read below depends on the latest set call. The
    // trailing blanks must be gone before the rights sentence is joined on.
    SetProgramLegalCopyright(u"Copyright (C) Maker  ");
    EXPECT_EQ(GetLegalCopyright(false), u"Copyright (C) Maker");
    EXPECT_EQ(GetLegalCopyright(true), u"Copyright (C) Maker All Rights Reserved.");
    // The phrase is already there in lower case, so the check for it must ignore case or the
    // sentence would appear twice.
    SetProgramLegalCopyright(u"(C) Maker. all rights reserved.");
    EXPECT_EQ(GetLegalCopyright(true), u"(C) Maker. all rights reserved.");
    // An empty text must stay empty and not become a lone rights sentence.
    SetProgramLegalCopyright(u"");
    EXPECT_EQ(GetLegalCopyright(true), u"");
}

TEST(CommonSystem, LinuxFactsAndNeutralWindowQueries) {
    if (FileExists(u"/etc/os-release")) {
        EXPECT_FALSE(vxQueryWMI(u"SELECT Caption FROM Win32_OperatingSystem", u"Caption").empty());
    }
    EXPECT_GT(QueryWMIInteger(u"NumberOfLogicalProcessors", u"Win32_Processor"), 0);
    EXPECT_EQ(vxQueryWMI(u"SELECT Nothing FROM Win32_Nothing", u"Nothing"), u"");
    EXPECT_FLOAT_EQ(GetMonitorDpiScale(), 1.0f);
    // The expected values follow the effective user, so the test holds both for root and for an
    // ordinary account.
    EXPECT_EQ(IsUserAdmin(), geteuid() == 0);
    EXPECT_EQ(GetProcessIntegrityLevel(), geteuid() == 0 ? ilHigh : ilMedium);
    EXPECT_FALSE(IsWow64());
    EXPECT_TRUE(EnumerateTopLevelWindows().empty());
    TvxRect r{1, 2, 3, 4};
    EXPECT_FALSE(GetVisibleWindowRect(1, r));
    EXPECT_EQ(FindProcessMainWindow(uint32_t(getpid())), 0u);
}

// The name lies in a folder only the user can enter and is taken by an exclusive create, so no other user
// can plant a file or a link under it.
TEST(CommonSystem, TempFileNameIsPrivateAndTaken) {
    // The process id keeps test runs going on at the same time from asking for the same name.
    const String name = u"vxsys_" + IntToStr(getpid()) + u".txt";
    // Only the file name of the argument counts; its folder need not exist.
    const String plain = GetTempFileNameFor(u"/some/folder/" + name);
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(ExtractFileName(plain), name);
    const String folder = ExtractFilePath(plain);
    EXPECT_NE(folder, IncludeTrailingPathDelimiter(GetTempFolder()));
    struct stat st;
    // lstat does not follow links, so a link in place of the folder would fail the S_ISDIR check
    // below.
    ASSERT_EQ(0, ::lstat(ToNativePath(folder).c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(0, ::lstat(ToNativePath(plain).c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file is made empty, just to hold the name.
    EXPECT_EQ(st.st_size, 0);

    // The name is taken now: the next call gets another, made the same way.
    const String other = GetTempFileNameFor(name);
    const String base = ChangeFileExt(plain, u"");
    // One letter goes in before the extension: if vxsys_12.txt is taken, the next name has the
    // form vxsys_12A.txt.
    ASSERT_EQ(other.size(), plain.size() + 1);
    EXPECT_EQ(other.substr(0, base.size()), base);
    EXPECT_NE(String(u"ABCDEFGHJKLMNPQRSTWXYZ").find(other[base.size()]), String::npos);
    EXPECT_TRUE(EndsStr(u".txt", other));
    EXPECT_TRUE(FileExists(other));
    DeleteFile(other);
    DeleteFile(plain);
}

// The folder goes with the process: a forked child makes and removes its own and leaves its parent's.
TEST(CommonSystem, ThePrivateTempFolderGoesWhenTheProcessExits) {
    vxtest::TempDir dir;
    // The child cannot hand a variable back to its parent, so it writes its folder's path to this
    // file.
    const std::string note = dir.File("child-folder");
    // The parent's folder must exist before the fork; otherwise the child would have no inherited
    // folder to tell apart from its own.
    const String mine = GetTempFileNameFor(u"parent.txt");
    ASSERT_FALSE(mine.empty());
    // EXPECT_EXIT runs the block in a child process. std::exit matters there, because it runs exit
    // handlers and static destructors, which _exit would skip.
    EXPECT_EXIT(
        {
            const String file = GetTempFileNameFor(u"child.txt");
            std::ofstream(note) << ToNativePath(ExtractFilePath(file));
            std::exit(FileExists(file) && ExtractFilePath(file) != ExtractFilePath(mine) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string folder = vxtest::ReadFileBytes(note);
    ASSERT_FALSE(folder.empty());
    struct stat st;
    EXPECT_NE(0, ::lstat(folder.c_str(), &st)) << folder << " is left behind";
    // The child's cleanup must not have touched the file made before the fork.
    EXPECT_TRUE(FileExists(mine));
    DeleteFile(mine);
}

TEST(CommonSystem, FilesReadAndWrittenWhole) {
    vxtest::TempDir dir;
    const String file = FromNativePath(dir.File("t.txt"));
    const String text = u"Gr\u00fc\u00dfe \u20ac";
    for (TvxTextEncoding e : {teUTF8, teUnicode, teBigEndianUnicode}) {
        WriteTextFile(file, text, e);
        EXPECT_EQ(ReadTextFile(file), text) << int(e);
    }
    // Without an encoding: UTF-8 without a mark, which the reader takes for the ANSI code page.
    WriteTextFile(file, text, teNone);
    EXPECT_EQ(ReadFileBytes(file), UTF8Bytes(text));
    EXPECT_EQ(ReadTextFile(file), AnsiDecode(UTF8Encode(text)));
    WriteFileBytes(file, {0xE9, 't', 0xE9}); // no mark: the ANSI code page
    EXPECT_EQ(ReadTextFile(file), u"\u00e9t\u00e9");
    int64_t size = 0, written = 0;
    ASSERT_TRUE(GetFileTimes(file, size, written));
    EXPECT_EQ(size, 3);
    EXPECT_EQ(GetFileSize64(file), 3);
    // File times count 100-nanosecond steps from 1601, so Unix seconds are multiplied by 10000000
    // and shifted by the distance to 1970.
    const int64_t nowFileTime = 116444736000000000LL + int64_t(time(nullptr)) * 10000000;
    // Ten minutes of slack allow for a file system clock that differs from the system's.
    EXPECT_LT(std::llabs(written - nowFileTime), 600LL * 10000000);
    // Reading a missing file gives empty results without raising, while writing into a missing
    // folder raises EFCreateError.
    EXPECT_EQ(ReadFileBytes(file + u"missing"), TBytes{});
    EXPECT_EQ(GetFileSize64(file + u"missing"), 0);
    EXPECT_FALSE(GetFileTimes(file + u"missing", size, written));
    EXPECT_THROW(WriteFileBytes(FromNativePath(dir.File("no/such/dir/x")), {1}), EFCreateError);
    // The path itself does not exist, so the answer has to come from the disk that would hold it.
    EXPECT_GT(GetDiskFreeSpace64(FromNativePath(dir.File("not-yet-there"))), 0);
}

TEST(CommonSystem, ReadTextWaitsForWriterThenGivesUp) {
    vxtest::TempDir dir;
    const String file = FromNativePath(dir.File("held.txt"));
    WriteTextFile(file, u"content");
    const int writer = open(dir.File("held.txt").c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    // A flock lock belongs to the open file, not to the process, so this descriptor can block a
    // reader in the same process.
    ASSERT_EQ(flock(writer, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReadTextFileWithTimeout(file, 150), u"");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
    // Closing the only descriptor of this open file drops the lock, so the second read succeeds.
    close(writer);
    EXPECT_EQ(ReadTextFileWithTimeout(file, 150), u"content");
}

TEST(CommonSystem, WaitForCriticalSection) {
    TCriticalSection cs;
    EXPECT_FALSE(WaitForCriticalSection(nullptr, 10));
    // A successful wait must leave the section free: if it were kept, the thread below could not
    // enter.
    EXPECT_TRUE(WaitForCriticalSection(&cs, 0));
    TEvent held, release;
    std::thread owner([&] {
        cs.Enter();
        held.SetEvent();
        release.WaitFor(5000);
        cs.Leave();
    });
    // Without this wait the check could run before the other thread has entered the section.
    held.WaitFor(5000);
    EXPECT_FALSE(WaitForCriticalSection(&cs, 60));
    release.SetEvent();
    // After the join, Leave has surely run, so a wait of 0 is enough.
    owner.join();
    EXPECT_TRUE(WaitForCriticalSection(&cs, 0));
}
