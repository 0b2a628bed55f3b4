// The exception logger and the program's log file "<program>.log", and the extra data it hands to crash reports.
#include "common/vxLog.h"

#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "common/vxCommonSysUtils.h"
#include "platform/crash/CrashReporter.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/LoggedExceptions.h"

// Defined by a program body through VX_PROGRAM_VERSION; absent (null) in programs without version information.
extern "C" const TvxProgramVersion vxProgramVersionResource __attribute__((weak));

namespace {

const String cExtraDataFileName = u" ExtraData.txt";
constexpr int cExtraLockAttempts = 10000;

struct TLogState {
    // Held for the whole of one line, open to close: lines of concurrent threads neither interleave nor get lost.
    std::mutex Lock;
    String ProgramFolder;
    String ProgramName;
    String LogName;
    String VersionText;
    String LogFolder;
    bool FirstLineDone = false;

    // Separate from Lock: the crash reporter reads it, possibly from a fatal-signal handler.
    std::mutex ExtraLock;
    TBytes PendingExtraData;
    String ExtraDataFolder; // private folder below the temporary folder, made on first use
};

String ReadVersionText() {
    const TvxProgramVersion* v = &vxProgramVersionResource;
    if (!v) return {};
    return IntToStr(v->Major) + u"." + IntToStr(v->Minor) + u"." + IntToStr(v->Release) + u"." + IntToStr(v->Build);
}

void AttachExtraData(std::vector<String>& lAttachedFiles);

// Leaked on purpose: lines logged while static objects are destroyed must find it (and find the names empty).
TLogState& State() {
    static TLogState* state = [] {
        auto* s = new TLogState;
        const String exe = GetModuleFileName();
        s->ProgramFolder = ExtractFilePath(exe);
        const String file = ExtractFileName(exe);
        const size_t dot = file.rfind(u'.');
        s->ProgramName = dot == String::npos ? file : file.substr(0, dot);
        s->LogName = s->ProgramName;
        s->VersionText = ReadVersionText();
        RegisterAttachedFilesHandler(AttachExtraData);
        return s;
    }();
    return *state;
}

// The file goes into a private folder: a fixed name in the shared temporary folder could be planted by another user.
void AttachExtraData(std::vector<String>& lAttachedFiles) {
    TLogState& s = State();
    // Never waits for good: in a fatal-signal handler the crashed thread may be the one holding the lock.
    std::unique_lock<std::mutex> lock(s.ExtraLock, std::defer_lock);
    for (int attempt = 0; attempt < cExtraLockAttempts && !lock.try_lock(); ++attempt)
        sched_yield();
    if (!lock.owns_lock() || s.PendingExtraData.empty()) return;
    if (s.ExtraDataFolder.empty()) {
        std::string pattern = ToNativePath(GetTempFolder()) + "vxlog-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        s.ExtraDataFolder = IncludeTrailingPathDelimiter(FromNativePath(pattern));
    }
    const String path = s.ExtraDataFolder + cExtraDataFileName;
    const int fd = ::open(ToNativePath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const uint8_t* p = s.PendingExtraData.data();
    size_t left = s.PendingExtraData.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= size_t(n);
    }
    ::close(fd);
    if (!ok) return;
    lAttachedFiles.push_back(path);
    s.PendingExtraData.clear();
}

void SetPendingExtraData(const TBytes& lExtraData) {
    TLogState& s = State();
    std::lock_guard<std::mutex> lock(s.ExtraLock);
    s.PendingExtraData = lExtraData;
}

// Unit end: later lines (from code that runs during shut-down) are not written.
struct TUnitLifetime {
    TUnitLifetime() { State(); }
    ~TUnitLifetime() {
        TLogState& s = State();
        {
            std::lock_guard<std::mutex> lock(s.Lock);
            s.ProgramFolder.clear();
            s.ProgramName.clear();
            s.LogName.clear();
            s.VersionText.clear();
            s.LogFolder.clear();
        }
        std::lock_guard<std::mutex> lock(s.ExtraLock);
        s.PendingExtraData.clear();
        if (!s.ExtraDataFolder.empty()) {
            ::unlink(ToNativePath(s.ExtraDataFolder + cExtraDataFileName).c_str());
            ::rmdir(ToNativePath(s.ExtraDataFolder).c_str());
            s.ExtraDataFolder.clear();
        }
    }
};
const TUnitLifetime gUnitLifetime;

uint16_t X87ControlWord() {
#if defined(__x86_64__) || defined(__i386__)
    uint16_t cw = 0;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
#else
    return 0;
#endif
}

String FloatingPointSuffix(const std::exception& E) {
    if (!dynamic_cast<const EMathError*>(&E)) return {};
    try {
        return Format(u" (8087CW=$%.4x)", {int(X87ControlWord())});
    } catch (...) {
        return {};
    }
}

String MessageOf(const std::exception& E) {
    if (auto* e = dynamic_cast<const Exception*>(&E)) return e->Message();
    return UTF8Decode(E.what());
}

// Our exceptions carry their raise site; for others the handler that logs it is the nearest known place.
const void* RaiseAddressOf(const std::exception& E, const void* lCatchSite) {
    if (auto* e = dynamic_cast<const Exception*>(&E)) return e->RaiseAddress();
    return lCatchSite;
}

template <typename F> String ClassPart(bool lIsNull, F lReadName) {
    if (lIsNull) return u"(nil)";
    try {
        return lReadName();
    } catch (...) {
        return u"(invalid)";
    }
}

void LogClassException(const String& lClassPart, const std::exception& E, const String& MethodName,
                       const TBytes& ExtraData, const void* lCatchSite) {
    SetPendingExtraData(ExtraData);
    const String message = MessageOf(E);
    NotifyLoggedException(lClassPart + u"." + MethodName, message);
    WriteLogLine(Format(u"Exception at %p: [%s%s] %s.%s",
                        {RaiseAddressOf(E, lCatchSite), message, FloatingPointSuffix(E), lClassPart, MethodName}));
}

// The log is the user's: it names meetings and hosts, so only its owner may read it.
int OpenLocked(const std::string& lPath) {
    const int fd = ::open(lPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) ::flock(fd, LOCK_EX); // keeps whole lines apart from another process of the same program
    return fd;
}

bool AppendToFile(const String& lPath, const std::string& lBytes) {
    const std::string path = ToNativePath(lPath);
    int fd = OpenLocked(path);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size >= cMaxLogBytes) {
        // Renamed under the lock: a process that still writes to the old file writes to the kept copy.
        ::rename(path.c_str(), (path + ".1").c_str());
        ::close(fd);
        fd = OpenLocked(path);
        if (fd < 0) return false;
    }
    const char* p = lBytes.data();
    size_t left = lBytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= size_t(n);
    }
    ::close(fd);
    return left == 0;
}

} // namespace

[[gnu::noinline]] void LogMethodException(const TObject* Obj, const std::exception& E, const String& MethodName,
                                          const TBytes& ExtraData) {
    const void* site = __builtin_extract_return_addr(__builtin_return_address(0));
    LogClassException(ClassPart(Obj == nullptr, [&] { return Obj->ClassName(); }), E, MethodName, ExtraData, site);
}

[[gnu::noinline]] void LogClassMethodException(const std::type_info* Cls, const std::exception& E,
                                               const String& MethodName, const TBytes& ExtraData) {
    const void* site = __builtin_extract_return_addr(__builtin_return_address(0));
    LogClassException(ClassPart(Cls == nullptr, [&] { return ClassNameOf(*Cls); }), E, MethodName, ExtraData, site);
}

[[gnu::noinline]] void LogRoutineException(const std::exception& E, const String& RoutineName) {
    const void* site = __builtin_extract_return_addr(__builtin_return_address(0));
    const String message = MessageOf(E);
    NotifyLoggedException(RoutineName, message);
    WriteLogLine(
        Format(u"Exception at %p: [%s%s] %s", {RaiseAddressOf(E, site), message, FloatingPointSuffix(E), RoutineName}));
}

namespace {
std::atomic<TLogLineFilter> GLineFilter{nullptr};
} // namespace

void SetLogLineFilter(TLogLineFilter lFilter) {
    GLineFilter = lFilter;
}

void WriteLogLine(const String& lText, bool NoReport) {
    try {
        const TLogLineFilter filter = GLineFilter;
        const String Text = filter ? filter(lText) : lText;
        TLogState& s = State();
        std::lock_guard<std::mutex> lock(s.Lock);
        if (s.VersionText.empty() || s.ProgramName.empty() || s.LogName.empty()) return;
        if (!s.FirstLineDone) {
            s.FirstLineDone = true;
            if (!NoReport && IsCrashReporterInstalled() && IsCrashReporterActive()) StandardEurekaError(Text);
        }
        const String folder = s.LogFolder.empty() ? s.ProgramFolder : s.LogFolder;
        const String stamp =
            FormatDateTime(FormatSettings.ShortDateFormat + u" " + FormatSettings.LongTimeFormat, NowUTC());
        const String line = s.ProgramName + u" (" + s.VersionText + u"): [" + stamp + u"] " + Text + u"\r\n";
        AppendToFile(folder + s.LogName + u".log", UTF8Encode(line));
    } catch (...) {
        // a line that cannot be written is lost; the caller is already handling an error
    }
}

String GetLogFolder() {
    TLogState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    return s.LogFolder;
}

void SetLogFolder(const String& Folder) {
    {
        TLogState& s = State();
        std::lock_guard<std::mutex> lock(s.Lock);
        s.LogFolder = Folder;
    }
    if (IsCrashReporterInstalled()) SetCrashReportOutputPath(Folder);
}

String GetProgramVersionText() {
    TLogState& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    return s.VersionText;
}

String GetTempFolder() {
    String folder = Trim(GetEnvironmentVariable(u"TMPDIR"));
    if (folder.empty()) folder = u"/tmp";
    return IncludeTrailingPathDelimiter(folder);
}
