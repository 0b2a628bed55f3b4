/*
 * Tests the reporter from outside and from inside a process. Fatal ends run in a child process,
 * the probe program, because they kill whoever causes them; the test then reads the one report
 * left in a temporary folder and the child's output. General errors are raised in the test process
 * itself, with stderr captured. The output folder and the registered handlers belong to the whole
 * process, so these tests put back what they change.
 */
#include "platform/crash/CrashReporter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/rtl/SysUtils.h"
#include "testing/TestSupport.h"

namespace {
// Chooses files by "-crash-" in the name, so the attachment lying in the same folder is not
// counted as a report.
std::vector<std::string> Reports(const std::string& folder) {
    std::vector<std::string> found;
    for (auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find("-crash-") != std::string::npos) found.push_back(e.path().string());
    return found;
}

// A global, because the handler type is a plain function pointer and cannot carry captured state.
String gAttachment;
void AttachTestFile(std::vector<String>& files) {
    files.push_back(gAttachment);
}
} // namespace

// Fatal signals leave the raw trace and, from the helper process, the symbols; only an unhandled exception,
// reported outside a signal handler, carries the attached files.
TEST(CrashReporter, FatalEndsLeaveAReportWithStackTrace) {
    // A child ended by a signal is expected to give 128 plus the signal number, so SIGSEGV (11)
    // gives 139 and SIGABRT (6) gives 134.
    struct {
        const char* mode;
        int exitStatus;
        const char* reason;
        const char* frame;
        bool attached;
    } cases[] = {
        {"segv", 128 + SIGSEGV, "Reason: fatal signal SIGSEGV (11) at address 0x0000000000000000",
         "FaultingFunctionForTrace", false},
        {"abort", 128 + SIGABRT, "Reason: fatal signal SIGABRT (6)", "main", false},
        {"fpe", 128 + SIGFPE, "Reason: fatal signal SIGFPE (8)", "main", false},
        // the allocator aborts from a second thread, perhaps holding its lock: the report must not allocate
        {"heap", 128 + SIGABRT, "Reason: fatal signal SIGABRT (6)", "CorruptHeap", false},
        {"throw", 128 + SIGABRT, "Reason: unhandled exception EInvalidOperation: probe failure", "main", true},
    };
    for (auto& c : cases) {
        // A new folder for each mode keeps the count of exactly one report true for that mode
        // alone.
        vxtest::TempDir dir;
        const std::string attachment = dir.File("attached.txt");
        std::ofstream(attachment) << "attached content";
        std::string output;
        EXPECT_EQ(vxtest::RunCommand({VX_CRASH_PROBE, dir.Path() + "/", c.mode, attachment}, &output, 60000),
                  c.exitStatus)
            << c.mode << ": " << output;
        const auto reports = Reports(dir.Path());
        // Must be an ASSERT: the next line reads reports[0], which does not exist when nothing was
        // written.
        ASSERT_EQ(reports.size(), 1u) << c.mode << ": " << output;
        const std::string report = vxtest::ReadFileBytes(reports[0]);
        EXPECT_NE(report.find(c.reason), std::string::npos) << report;
        EXPECT_NE(report.find("Stack trace"), std::string::npos) << report;
        const size_t symbols = report.find("Stack trace with symbols:");
        ASSERT_NE(symbols, std::string::npos) << report;
        // The search starts at the symbols heading, so a name found earlier in the report does not
        // count.
        EXPECT_NE(report.find(c.frame, symbols), std::string::npos) << report;
        // Compares presence with the expected flag, so the signal cases also fail if an attachment
        // does turn up.
        EXPECT_EQ(report.find("Attached file: " + attachment + "\nattached content") != std::string::npos, c.attached)
            << report;
        EXPECT_NE(output.find("crash report written to " + reports[0]), std::string::npos) << output;
    }
}

TEST(CrashReporter, StandardErrorWritesAReportWithAttachedFiles) {
    vxtest::TempDir dir;
    gAttachment = UTF8Decode(dir.File("extra.txt"));
    std::ofstream(dir.File("extra.txt")) << "extra bytes";
    const String before = GetCrashReportOutputPath();
    SetCrashReportOutputPath(UTF8Decode(dir.Path())); // without the trailing separator
    EXPECT_EQ(GetCrashReportOutputPath(), dir.UPath());
    RegisterAttachedFilesHandler(AttachTestFile);
    RegisterAttachedFilesHandler(AttachTestFile); // once only
    testing::internal::CaptureStderr();
    const String path = StandardEurekaError(u"Something failed \u00e9");
    const std::string err = testing::internal::GetCapturedStderr();
    // Undone before the first ASSERT, which leaves the test on failure and would pass the handler
    // and folder on to later tests.
    UnregisterAttachedFilesHandler(AttachTestFile);
    SetCrashReportOutputPath(before);

    ASSERT_FALSE(path.empty());
    EXPECT_EQ(ExtractFilePath(path), dir.UPath());
    const std::string report = vxtest::ReadFileBytes(UTF8Encode(path));
    EXPECT_NE(report.find("Reason: general error: Something failed \xC3\xA9\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Stack trace with symbols:"), std::string::npos) << report;
    const std::string attached = "Attached file: " + dir.File("extra.txt") + "\nextra bytes\n";
    EXPECT_NE(report.find(attached), std::string::npos) << report;
    // First and last match being the same place proves the file was attached once despite the
    // double registration.
    EXPECT_EQ(report.find(attached), report.rfind(attached));
    EXPECT_EQ(err, "vx_platform_crash_test: error report written to " + UTF8Encode(path) + "\n");
    EXPECT_FALSE(IsCrashReporterActive()); // only a program body activates it
}

TEST(CrashReporter, MissingOutputFolderWritesNothing) {
    const String before = GetCrashReportOutputPath();
    // The folder is not created on demand: the failure shows as an empty path and nothing on
    // stderr.
    SetCrashReportOutputPath(u"/nonexistent-folder-for-reports/");
    testing::internal::CaptureStderr();
    EXPECT_EQ(StandardEurekaError(u"lost"), u"");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    SetCrashReportOutputPath(before);
}
