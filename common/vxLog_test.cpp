/*
 * Checks the log file, the crash-report data and the guard helpers of the exception logger. The
 * LogProbe tests copy a probe program into a private folder, run it with a list of actions and
 * read the files it leaves, because program name, version and first-line state belong to a whole
 * process. The other tests call the logger inside the test program, which has no version and so
 * writes no log; they look at crash reports and at declared exceptions instead.
 */
#include "common/vxLog.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/crash/CrashReporter.h"
#include "platform/rtl/DateUtils.h"
#include "testing/ExpectLoggedExceptions.h"
#include "testing/TestSupport.h"

namespace {
// Cuts the text at each CR LF and drops the separators: "a\r\nb\r\n" gives "a" and "b", with start
// ending at 6, the text's size. A remainder without CR LF is not returned but fails the test;
// empty text gives no lines and passes.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the file must end with CR LF";
    return lines;
}

// Finds files whose name contains the part anywhere, in this folder only, not in subfolders. The
// order is unspecified.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& part) {
    std::vector<std::string> found;
    for (auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().find(part) != std::string::npos) found.push_back(e.path().string());
    return found;
}

// The probe copied into a private folder under a name with dots, so the program folder is ours.
class LogProbe : public testing::Test {
  protected:
    // To be called once per test: copy_file raises an error when the target already exists.
    void Install(const char* source) { std::filesystem::copy_file(source, FProgram); }
    // The program path goes in front of the actions, which are taken by value so that the caller's
    // list stays unchanged.
    int Run(std::vector<std::string> actions, std::string* output = nullptr) {
        actions.insert(actions.begin(), FProgram);
        std::string out;
        const int rc = vxtest::RunCommand(actions, &out);
        if (output) *output = out;
        return rc;
    }
    // The logger cuts the program name at its last dot, so "log.probe.bin" logs to
    // "log.probe.log".
    std::string LogText() const { return vxtest::ReadFileBytes(FDir.File("log.probe.log")); }

    // Must stay declared before FProgram, whose initializer uses it.
    vxtest::TempDir FDir;
    const std::string FProgram = FDir.File("log.probe.bin");
};

// The groups are month, day, year, hour, minute, second, AM or PM, and the text of the line.
const std::regex
    cLine(R"(log\.probe \(1\.2\.3\.4\): \[(\d{1,2})/(\d{1,2})/(\d{4}) (\d{1,2}):(\d\d):(\d\d) (AM|PM)\] (.*))");
} // namespace

TEST_F(LogProbe, LineFormatAndExceptionTexts) {
    Install(VX_LOG_PROBE);
    // Local time 14 hours ahead of UTC: a line stamped with local time would be far off.
    ASSERT_EQ(Run({"tz",      "Pacific/Kiritimati",
                   "nil",     "Do not create an XML element directly",
                   "object",  "Division by zero",
                   "fpu",     "Floating point division by zero",
                   "class",   "Floating point overflow",
                   "routine", "'x' is not a valid integer value",
                   "std",     "plain \xC3\xA9\xE2\x82\xAC",
                   "object",  "",
                   "fpu",     "",
                   "line",    "own text"}),
              0);
    const std::string text = LogText();
    ASSERT_GE(text.size(), 3u);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF"); // no byte-order mark
    const auto lines = SplitCrLf(text);
    const char* addr = "Exception at [0-9A-F]{16}: ";
    // Null objects are named "(nil)". Only errors of the EMathError family carry the control word,
    // and it stands inside the brackets even when the message is empty. A routine is named without
    // a class in front.
    const std::string expected[] = {
        std::string(addr) + R"(\[Do not create an XML element directly\] \(nil\)\.InitializeFields)",
        std::string(addr) + R"(\[Division by zero\] TProbeObject\.Compute)", // integer error: no suffix
        std::string(addr) + R"(\[Floating point division by zero \(8087CW=\$037F\)\] TProbeObject\.Compute)",
        std::string(addr) + R"(\[Floating point overflow \(8087CW=\$037F\)\] TProbeObject\.Create)",
        std::string(addr) + R"(\['x' is not a valid integer value\] ParseValue)",
        std::string(addr) + "\\[plain \xC3\xA9\xE2\x82\xAC\\] TProbeObject\\.Compute",
        std::string(addr) + R"(\[\] TProbeObject\.Compute)",
        std::string(addr) + R"(\[ \(8087CW=\$037F\)\] TProbeObject\.Compute)",
        "own text",
    };
    // Must stop the test on a mismatch, because the loop uses the same index for both lists.
    ASSERT_EQ(lines.size(), std::size(expected)) << text;
    const TDateTime utc = NowUTCDateTime();
    for (size_t i = 0; i < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, cLine)) << lines[i];
        EXPECT_TRUE(std::regex_match(m[8].str(), std::regex(expected[i]))) << lines[i];
        // Turns the 12-hour clock into 24 hours: 12 AM gives 0, 12 PM gives 12 and 3 PM gives 15.
        int hour = std::stoi(m[4]) % 12 + (m[7] == "PM" ? 12 : 0);
        const TDateTime stamp = EncodeDateTime(std::stoi(m[3]), std::stoi(m[1]), std::stoi(m[2]), hour, std::stoi(m[5]),
                                               std::stoi(m[6]), 0);
        // The difference of two TDateTime values is in days, so it is scaled to seconds. Five
        // minutes leave room for a slow run, while a local stamp would be off by 50400 seconds.
        EXPECT_LT(std::abs(stamp - utc) * SecsPerDay, 300) << lines[i];
    }
}

TEST_F(LogProbe, ProgramWithoutVersionLogsNothing) {
    Install(VX_LOG_PROBE_NOVERSION);
    std::string out;
    // Without a version WriteLogLine returns before it touches the first-line flag, the crash
    // reporter or a file, so neither the active reporter nor the new folder makes a difference.
    ASSERT_EQ(
        Run({"version", "activate", "line", "first", "nil", "error", "folder", FDir.Path() + "/sub/", "line", "second"},
            &out),
        0);
    EXPECT_EQ(out, "version=\n");
    // The probe itself does not count here: "log.probe.bin" contains no ".log".
    EXPECT_TRUE(FilesIn(FDir.Path(), ".log").empty());
    EXPECT_TRUE(FilesIn(FDir.Path(), "-crash-").empty()); // no line, so nothing for the crash reporter
}

TEST_F(LogProbe, ProgramFolderUntilTheLogFolderIsSet) {
    Install(VX_LOG_PROBE);
    vxtest::TempDir other;
    std::string out;
    // "before" lands beside the program and "after" in the other folder. "lost" has a folder that
    // cannot be opened; the failure is swallowed and the program still ends with 0.
    ASSERT_EQ(Run({"version", "line", "before", "folder", other.Path() + "/", "line", "after", "folder",
                   "/nonexistent-log-folder/", "line", "lost", "atexit"},
                  &out),
              0);
    EXPECT_EQ(out, "version=1.2.3.4\n");
    const auto first = SplitCrLf(LogText());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_TRUE(first[0].ends_with("] before")) << first[0];
    const std::string otherText = vxtest::ReadFileBytes(other.File("log.probe.log"));
    const auto second = SplitCrLf(otherText);
    ASSERT_EQ(second.size(), 1u) << otherText; // "lost" went nowhere, and nothing after unit end
    EXPECT_TRUE(second[0].ends_with("] after")) << second[0];
}

// Past its size limit the log moves aside (one copy is kept) and starts again; the program's line filter
// sees every line first.
TEST_F(LogProbe, FullLogMovesAsideAndLinesPassTheFilter) {
    Install(VX_LOG_PROBE);
    // Three quarters of the limit, 3145728. One such line stays below the limit and two exceed it.
    const std::string big = std::to_string(cMaxLogBytes * 3 / 4);
    // The size is checked before a line is appended. The second big line still finds a file below
    // the limit and takes it past; the third write finds it full, moves it aside and starts the
    // new log.
    ASSERT_EQ(Run({"bigline", big, "bigline", big, "filter", "line", "pw=s3cret"}), 0);
    const auto kept = SplitCrLf(vxtest::ReadFileBytes(FDir.File("log.probe.log.1")));
    EXPECT_EQ(kept.size(), 2u);
    const auto lines = SplitCrLf(LogText());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("] pw=***")) << lines[0];
    // The new file, too, is readable and writable by its owner alone.
    EXPECT_EQ(std::filesystem::status(FDir.File("log.probe.log")).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // This run appends to the log that already holds the short line. The two big lines follow it,
    // and "third" finds the file full, so the kept copy now has three lines and the new log has
    // one.
    ASSERT_EQ(Run({"bigline", big, "bigline", big, "line", "third"}), 0);
    EXPECT_EQ(SplitCrLf(vxtest::ReadFileBytes(FDir.File("log.probe.log.1"))).size(), 3u); // the first copy is gone
    EXPECT_EQ(SplitCrLf(LogText()).size(), 1u);
}

TEST_F(LogProbe, TwoThreadsLoseNoLine) {
    Install(VX_LOG_PROBE);
    const int count = 2000;
    // Each thread writes its own numbered lines, "A 0" to "A 1999" and "B 0" to "B 1999".
    ASSERT_EQ(Run({"threads", std::to_string(count)}), 0);
    const auto lines = SplitCrLf(LogText());
    // The exact total together with the search for every text below shows that no line is lost or
    // doubled; the pattern match shows that none is mixed with another.
    ASSERT_EQ(lines.size(), size_t(2 * count));
    std::set<std::string> seen;
    for (auto& line : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, cLine)) << line;
        seen.insert(m[8]);
    }
    for (int n = 0; n < count; ++n) {
        EXPECT_TRUE(seen.count("A " + std::to_string(n))) << n;
        EXPECT_TRUE(seen.count("B " + std::to_string(n))) << n;
    }
}

TEST_F(LogProbe, OnlyTheFirstLineReachesTheCrashReporter) {
    Install(VX_LOG_PROBE);
    struct {
        std::vector<std::string> actions;
        bool reported;
    } cases[] = {
        {{"activate", "line", "first", "line", "second"}, true},
        {{"line", "first", "activate", "line", "second"}, false}, // inactive at the first line: never again
        {{"activate", "noreport", "first", "line", "second"}, false},
    };
    for (auto& c : cases) {
        // A new folder for each case, so that lines and reports are counted from zero. It is set
        // before any line is logged, which also sends the report there.
        vxtest::TempDir folder;
        std::vector<std::string> actions = {"folder", folder.Path() + "/"};
        actions.insert(actions.end(), c.actions.begin(), c.actions.end());
        std::string out;
        ASSERT_EQ(Run(actions, &out), 0);
        EXPECT_EQ(SplitCrLf(vxtest::ReadFileBytes(folder.File("log.probe.log"))).size(), 2u);
        const auto reports = FilesIn(folder.Path(), "-crash-"); // the log folder is the report folder too
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << out;
        if (!c.reported) continue;
        EXPECT_NE(vxtest::ReadFileBytes(reports[0]).find("Reason: general error: first\n"), std::string::npos);
        EXPECT_NE(out.find("error report written to " + reports[0]), std::string::npos) << out;
    }
}

TEST(Log, ExtraDataGoesIntoTheNextCrashReport) {
    vxtest::TempDir reports;
    // The report path is process-wide; it is saved here and put back at the end of the test.
    const String before = GetCrashReportOutputPath();
    SetCrashReportOutputPath(reports.UPath());
    const EInvalidOperation error(u"failed");
    // Covers the five exceptions logged below, all with the message "failed".
    vxtest::ExpectLoggedExceptions logged(u"failed", 5);
    // Asks for a report directly, since WriteLogLine does not get that far in a program without a
    // version. CaptureStderr must be paired with GetCapturedStderr, which gives stderr back.
    auto report = [] {
        testing::internal::CaptureStderr();
        const String path = StandardEurekaError(u"report");
        testing::internal::GetCapturedStderr();
        return vxtest::ReadFileBytes(UTF8Encode(path));
    };
    // Cuts the path of the extra data file out of a report, or answers "" when none is attached.
    // "Attached file: " has 15 characters and " ExtraData.txt" has 14, so with start 100 and at
    // 140 the path runs from 115 to 154, which is 39 characters.
    auto extraFile = [](const std::string& r) {
        const size_t at = r.find(" ExtraData.txt\n");
        if (at == std::string::npos) return std::string();
        const size_t start = r.rfind("Attached file: ", at);
        return r.substr(start + 15, at + 14 - start - 15);
    };

    // The zero byte in the middle shows that the data is passed on by length and not cut like a C
    // string.
    LogMethodException(nullptr, error, u"Send", {'p', 'a', 'y', 0, 'l'});
    std::string r = report();
    const std::string file = extraFile(r);
    ASSERT_FALSE(file.empty()) << r;
    EXPECT_EQ(file.rfind(UTF8Encode(GetTempFolder()), 0), 0u) << file;
    EXPECT_NE(r.find(file + "\npay" + std::string(1, '\0') + "l\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::status(std::filesystem::path(file).parent_path()).permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    // Writing the file clears the pending bytes, so the next report has none to attach.
    EXPECT_TRUE(extraFile(report()).empty()) << "attached once only";

    LogClassMethodException(&typeid(TObject), error, u"Create", {'x'});
    LogRoutineException(error, u"Parse"); // leaves the pending bytes alone
    // The private folder is used again, so the path is the same, and the file is truncated first:
    // nothing of the longer earlier data remains.
    EXPECT_NE(report().find(file + "\nx\n"), std::string::npos);

    LogMethodException(nullptr, error, u"Send", {'y'});
    LogMethodException(nullptr, error, u"Send"); // discards them
    EXPECT_TRUE(extraFile(report()).empty());
    SetCrashReportOutputPath(before);
}

TEST(Log, TempFolderEndsWithSeparator) {
    const String saved = GetEnvironmentVariable(u"TMPDIR");
    // The blanks around the value are trimmed and the missing separator is added; without the
    // variable the folder is "/tmp/".
    setenv("TMPDIR", " /var/tmp ", 1);
    EXPECT_EQ(GetTempFolder(), u"/var/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(GetTempFolder(), u"/tmp/");
    // When the variable was empty or unset at the start, it is left unset.
    if (!saved.empty()) setenv("TMPDIR", UTF8Encode(saved).c_str(), 1);
}

TEST(Log, TestProgramHasNoVersionAndLogsNothing) {
    EXPECT_EQ(GetProgramVersionText(), u"");
}

// The guard helper logs with the object's class and the method's name, and answers the neutral result.
class TGuardedCounter : public TObject {
  public:
    int GetCount(bool lFail) const {
        // The neutral result -1 differs from the 7 of a successful call, so the tests can tell
        // which way the call went.
        return Guarded(this, u"GetCount", -1, [&] {
            if (lFail) throw EListError(u"List index out of bounds (3)");
            return 7;
        });
    }
};

void LogUndeclared() {
    LogRoutineException(EInvalidOperation(u"nobody expects this"), u"Undeclared");
}
// Declares two exceptions and logs one. The shortfall can only show when the declaration goes out
// of scope, which is why this is a function of its own.
void LogOnceWhereTwoAreDeclared() {
    vxtest::ExpectLoggedExceptions twice(u"Declared", 2);
    LogRoutineException(EInvalidOperation(u"once"), u"Declared");
}
void DeclareAndLogNothing() {
    vxtest::ExpectLoggedExceptions never(u"Declared");
}

TEST(LoggedExceptions, GuardedMethodsAreSeenByTheTestsObserver) {
    TGuardedCounter counter;
    EXPECT_EQ(counter.GetCount(false), 7);
    // Matches by the message, any number of times, while the inner declaration matches by class
    // and method. The exception fits both.
    vxtest::ExpectLoggedExceptions outer(u"out of bounds", vxtest::ExpectLoggedExceptions::cAnyTimes);
    {
        vxtest::ExpectLoggedExceptions inner(u"TGuardedCounter.GetCount", 1); // the innermost match takes it
        EXPECT_EQ(counter.GetCount(true), -1);
        EXPECT_EQ(inner.Count(), 1);
    }
    EXPECT_EQ(outer.Count(), 0);
    EXPECT_EQ(counter.GetCount(true), -1); // matched by its message
    // A body that succeeds hands back its own result, 1, and logs nothing, so the outer count
    // stays at the one from the call before.
    EXPECT_EQ(GuardedRoutine(u"Parse", 0, [] { return 1; }), 1);
    EXPECT_EQ(outer.Count(), 1);
}

// EXPECT_NONFATAL_FAILURE passes when its statement causes exactly one non-fatal failure
// containing the given text, so these failures do not count against this test.
TEST(LoggedExceptions, UndeclaredOrMiscountedExceptionsFailTheTest) {
    EXPECT_NONFATAL_FAILURE(LogUndeclared(), "did not declare");
    EXPECT_NONFATAL_FAILURE(LogOnceWhereTwoAreDeclared(), "logged exceptions matching \"Declared\"");
    EXPECT_NONFATAL_FAILURE(DeclareAndLogNothing(), "expected a logged exception matching \"Declared\"");
}
