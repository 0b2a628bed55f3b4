// Crash reports. A fatal-signal handler writes the reason and the raw stack trace with async-signal-safe calls
// only, has a helper process add the symbols, and ends the process: after heap corruption the allocator's lock
// may be held, so nothing in the dying process may allocate or load debug symbols. Reports made outside a
// signal (unhandled exceptions, general errors) are symbolised in place and carry the attached files.
#include "platform/crash/CrashReporter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <typeinfo>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <backward.hpp>
#pragma GCC diagnostic pop

#include "platform/rtl/SysUtils.h"

namespace {

// Turns a fatal signal, an uncaught exception or a general error into a numbered text file in the
// output folder. The signal path takes its names and paths from fixed global buffers, which
// ordinary code fills beforehand, and hands the closed file to the helper by path. The terminate
// and general-error paths share one writer that may allocate and call registered handlers. Signals
// are caught only after activation, while a general error initialises what it needs itself. Signal
// and terminate reports first claim a process-wide slot and then end the process; a general error
// returns to its caller.
constexpr size_t cPathCapacity = 4096;
constexpr int cMaxFrames = 64;
constexpr size_t cMaxAttachedBytes = 1 << 20;
constexpr size_t cAltStackSize = 256 * 1024;
constexpr int cFatalSignals[] = {SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS};

struct TCrashState {
    std::mutex Lock; // handlers and output path; only tried, never waited for, inside a signal handler
    std::vector<TCrashAttachedFilesHandler> Handlers;
    std::vector<TCrashReportHandler> ReportHandlers;
    String OutputPath;
};

// Leaked on purpose: reports may be made while static objects are being destroyed.
TCrashState& State() {
    static TCrashState* state = new TCrashState;
    return *state;
}

// Plain copies for the signal handler; the output path is double-buffered so a reader never sees a torn copy.
char gOutputPath[2][cPathCapacity];
std::atomic<int> gOutputIndex{0};
char gProgramName[256] = "program";
std::atomic<bool> gActive{false};
// Kernel id of the thread that owns the fatal report, 0 while there is none. It is never reset,
// because the owner ends the process.
std::atomic<long> gReportingThread{0};
// Runs on across all reports of the process, so several general errors get different file names.
std::atomic<unsigned> gReportSequence{0};
// The symbol helper beside the program, found at activation; empty when there is none.
char gHelperPath[cPathCapacity] = "";
constexpr int cHelperWaitMs = 20000; // symbols of a large program load in a few seconds

long CurrentThreadId() {
    return long(syscall(SYS_gettid));
}

String DefaultOutputPath() {
    String tmp = Trim(GetEnvironmentVariable(u"TMPDIR"));
    if (tmp.empty()) tmp = u"/tmp";
    return IncludeTrailingPathDelimiter(tmp);
}

// Fills the slot readers are not using and only then switches the index. The callers hold the
// state lock, so two writers cannot pick the same slot. Paths over 4095 bytes are cut to leave
// room for the terminator.
void PublishOutputPath(const String& path) {
    const std::string native = ToNativePath(path);
    const int next = 1 - gOutputIndex.load();
    const size_t n = std::min(native.size(), cPathCapacity - 1);
    std::memcpy(gOutputPath[next], native.data(), n);
    gOutputPath[next][n] = 0;
    gOutputIndex.store(next);
}

// Takes the state lock itself, and that mutex is not recursive, so callers must run this before
// they lock the state, as the output path functions do.
void EnsureInitialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        const std::string exe = ToNativePath(ExtractFileName(GetModuleFileName()));
        if (!exe.empty()) {
            const size_t n = std::min(exe.size(), sizeof gProgramName - 1);
            std::memcpy(gProgramName, exe.data(), n);
            gProgramName[n] = 0;
        }
        std::lock_guard<std::mutex> lock(State().Lock);
        if (State().OutputPath.empty()) State().OutputPath = DefaultOutputPath();
        PublishOutputPath(State().OutputPath);
    });
}

// ---------------------------------------------------------------- async-signal-safe output

class TFdWriter {
  public:
    explicit TFdWriter(int fd) : FFd(fd) {}
    TFdWriter& Str(const char* s) { return Bytes(s, std::strlen(s)); }
    TFdWriter& Bytes(const char* s, size_t n) {
        // write may take only part of the data or be interrupted by a signal, so the loop goes on
        // with the rest. Any other failure drops the remainder silently, since a crash report has
        // nowhere to report its own errors.
        while (n > 0) {
            const ssize_t w = ::write(FFd, s, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) break;
            s += w;
            n -= size_t(w);
        }
        return *this;
    }
    // Digits are filled in from the end of the buffer, and zeros are added until minDigits is
    // reached: Dec(7, 2) stores '7', then '0', and writes "07". A 64-bit value has at most 20
    // digits, so 24 bytes are enough.
    TFdWriter& Dec(uint64_t v, int minDigits = 1) {
        char buf[24];
        int i = sizeof buf;
        do {
            buf[--i] = char('0' + v % 10);
            v /= 10;
        } while ((v || sizeof buf - i < size_t(minDigits)) && i > 0);
        return Bytes(buf + i, sizeof buf - i);
    }
    // Fixed width: "0x" and 16 digits, highest nibble first (shift 60 down to 0). The 18 bytes
    // carry no terminator, so they are written by length.
    TFdWriter& Hex(uint64_t v) {
        char buf[18] = {'0', 'x'};
        for (int i = 0; i < 16; ++i)
            buf[2 + i] = "0123456789abcdef"[(v >> (60 - 4 * i)) & 15];
        return Bytes(buf, sizeof buf);
    }

  private:
    int FFd;
};

// Appends as much as fits and always terminates. dst must already hold a terminated string shorter
// than cap, or the room left would be computed wrongly.
void AppendText(char* dst, size_t cap, const char* src) {
    const size_t used = std::strlen(dst);
    size_t n = std::strlen(src);
    if (used + n >= cap) n = cap - used - 1;
    std::memcpy(dst + used, src, n);
    dst[used + n] = 0;
}

void AppendNumber(char* dst, size_t cap, uint64_t v) {
    char buf[24];
    int i = sizeof buf - 1;
    buf[i] = 0;
    do {
        buf[--i] = char('0' + v % 10);
        v /= 10;
    } while (v && i > 0);
    AppendText(dst, cap, buf + i);
}

// A new report file "<program>-crash-<pid>-<n>.txt" in the output folder, created exclusively.
int OpenReport(char* path, size_t cap) {
    // The name is rebuilt with a fresh number on each attempt, so the first report of process 4321
    // ends in "-crash-4321-0.txt". Only a name that already exists is worth another try; a missing
    // folder or a refused permission fails at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        path[0] = 0;
        AppendText(path, cap, gOutputPath[gOutputIndex.load()]);
        AppendText(path, cap, gProgramName);
        AppendText(path, cap, "-crash-");
        AppendNumber(path, cap, uint64_t(getpid()));
        AppendText(path, cap, "-");
        AppendNumber(path, cap, gReportSequence.fetch_add(1));
        AppendText(path, cap, ".txt");
        // O_EXCL keeps an existing report from being overwritten, and mode 0600 lets only the
        // owner read the file, which may contain attached files.
        const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Civil date from the Unix time, by plain arithmetic (no locale, no allocation).
void WriteUtcTime(TFdWriter& out) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    const int64_t secs = ts.tv_sec;
    int64_t days = secs / 86400;
    const int64_t rem = secs % 86400;
    // Counts days from 1 March of year 0, so that a leap day falls at the end of the counted year.
    // Eras are 400 years of 146097 days. For Unix time 0: days 719468, era 4, doe 135080, yoe 369,
    // doy 306, mp 10, which gives day 1, month 1 and year 369 + 1600 + 1 = 1970.
    days += 719468;
    const int64_t era = days / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the year that began in March, so they belong to the next calendar
    // year.
    const int64_t y = yoe + era * 400 + (m <= 2);
    out.Dec(uint64_t(y), 4).Str("-").Dec(uint64_t(m), 2).Str("-").Dec(uint64_t(d), 2).Str(" ");
    out.Dec(uint64_t(rem / 3600), 2).Str(":").Dec(uint64_t(rem / 60 % 60), 2).Str(":").Dec(uint64_t(rem % 60), 2);
    out.Str(" UTC\n");
}

void WriteHeader(TFdWriter& out) {
    out.Str("Crash report\nProgram: ").Str(gProgramName).Str("\nProcess: ").Dec(uint64_t(getpid()));
    out.Str("\nThread: ").Dec(uint64_t(CurrentThreadId())).Str("\nTime: ");
    WriteUtcTime(out);
}

void WriteRawTrace(int fd) {
    void* frames[cMaxFrames];
    // backtrace_symbols_fd writes straight to the descriptor, whereas backtrace_symbols would
    // allocate its result. TFdWriter does not buffer, so the heading is sure to come before the
    // frames.
    const int n = backtrace(frames, cMaxFrames);
    TFdWriter(fd).Str("\nStack trace:\n");
    backtrace_symbols_fd(frames, n, fd);
}

const char* SignalName(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGABRT:
        return "SIGABRT";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGBUS:
        return "SIGBUS";
    default:
        return "signal";
    }
}

// ---------------------------------------------------------------- best-effort sections

void WriteSymbolTrace(int fd) {
    try {
        backward::StackTrace st;
        st.load_here(cMaxFrames);
        st.skip_n_firsts(2); // the unwinder's own frames
        backward::TraceResolver resolver;
        resolver.load_stacktrace(st);
        // The whole section is collected before it is written, so an exception while resolving
        // leaves no half-written trace in the report.
        std::string text = "\nStack trace with symbols:\n";
        for (size_t i = 0; i < st.size(); ++i) {
            const backward::ResolvedTrace t = resolver.resolve(st[i]);
            char addr[32];
            std::snprintf(addr, sizeof addr, "#%-2zu %p ", i, t.addr);
            text += addr;
            text += t.object_function.empty() ? "??" : t.object_function;
            if (!t.source.filename.empty())
                text += " at " + t.source.filename + ":" + std::to_string(t.source.line);
            else if (!t.object_filename.empty())
                text += " in " + t.object_filename;
            text += "\n";
        }
        TFdWriter(fd).Bytes(text.data(), text.size());
    } catch (...) {
    }
}

// Returns a copy so that handlers run without the lock; a handler may then register or unregister
// without a deadlock.
std::vector<TCrashAttachedFilesHandler> HandlersSnapshot() {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.Lock);
    return s.Handlers;
}

void WriteAttachedFiles(int fd) {
    TFdWriter out(fd);
    // A handler that throws ends this section, but the header, reason and trace are already in the
    // file.
    try {
        std::vector<String> files;
        for (auto handler : HandlersSnapshot())
            handler(files);
        for (const String& file : files) {
            const std::string native = ToNativePath(file);
            out.Str("\nAttached file: ").Bytes(native.data(), native.size()).Str("\n");
            const int in = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
            if (in < 0) continue;
            char buf[4096];
            size_t total = 0;
            ssize_t n;
            // The limit is tested before each read. With full 4096-byte blocks the copy stops
            // after 256 of them, at exactly 1 MiB; a longer file is cut there without a note.
            while (total < cMaxAttachedBytes && (n = ::read(in, buf, sizeof buf)) > 0) {
                out.Bytes(buf, size_t(n));
                total += size_t(n);
            }
            ::close(in);
            out.Str("\n");
        }
    } catch (...) {
    }
}

void AnnounceReport(const char* what, const char* path) {
    TFdWriter(STDERR_FILENO).Str(gProgramName).Str(": ").Str(what).Str(" written to ").Str(path).Str("\n");
}

// Starts the symbol helper on the report and waits for it, a bounded time, with async-signal-safe calls
// (the raw system calls: the library's fork runs fork handlers that take locks, and sanitizers wrap fork and
// wait; there is no event to wait on here, so the wait polls).
// lInterrupted is the instruction the signal interrupted (0 when unknown): the helper looks that frame up as it
// stands instead of as a return address.
void AddSymbolsByHelper(const char* reportPath, uintptr_t lInterrupted) {
    if (!gHelperPath[0]) return;
    char pidText[24] = "";
    AppendNumber(pidText, sizeof pidText, uint64_t(getpid()));
    char pcText[24] = "";
    AppendNumber(pcText, sizeof pcText, uint64_t(lInterrupted));
    char* const argv[] = {gHelperPath, const_cast<char*>(reportPath), pidText, pcText, nullptr};
    char* const envp[] = {nullptr};
    // With no sharing flags and a zero stack this acts like fork: the child goes on with its own
    // copy of the memory and stack.
    const pid_t child = pid_t(syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
    if (child == 0) {
        execve(gHelperPath, argv, envp);
        // Reached only if execve fails. _exit skips exit handlers and stdio flushing, which must
        // not run in a copy of the crashed process.
        _exit(127);
    }
    if (child < 0) return;
    // Only the sleeps are counted: 2000 polls of 10 ms make the 20 seconds.
    for (int waited = 0; waited < cHelperWaitMs; waited += 10) {
        int status = 0;
        const pid_t r = pid_t(syscall(SYS_wait4, child, &status, WNOHANG, nullptr));
        // Done when the child has been reaped, or when there is nothing left to wait for; an
        // interrupted call is simply tried again.
        if (r == child || (r < 0 && errno != EINTR)) return;
        const timespec tick = {0, 10 * 1000 * 1000};
        nanosleep(&tick, nullptr);
    }
    // A helper that overruns is killed and then reaped with a blocking wait, so the crash cannot
    // hang on it.
    kill(child, SIGKILL);
    syscall(SYS_wait4, child, nullptr, 0, nullptr);
}

void FindHelper() {
    const std::string helper = ToNativePath(ExtractFilePath(GetModuleFileName())) + "vx_crash_symbols";
    // The strict comparison leaves room for the terminator, which the copy of size + 1 bytes
    // includes. If the test fails the path stays empty and signal reports keep the raw trace only.
    if (helper.size() < cPathCapacity && ::access(helper.c_str(), X_OK) == 0)
        std::memcpy(gHelperPath, helper.c_str(), helper.size() + 1);
}

// ---------------------------------------------------------------- handlers

// Only the first thread that fails reports; a fault inside the report ends the process at once.
bool EnterReport() {
    long expected = 0;
    const long self = CurrentThreadId();
    // On failure the exchange loads the current owner into expected. Another thread's id means
    // wait for that thread to finish; the caller's own id means the report itself failed, and
    // false tells the caller to die.
    if (gReportingThread.compare_exchange_strong(expected, self)) return true;
    if (expected != self)
        for (;;)
            pause(); // the reporting thread ends the process
    return false;
}

// Restores the default action and raises the signal, so the parent process sees the true cause of
// death and a core dump remains possible.
[[noreturn]] void Die(int sig) {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    // The kernel blocks a signal while its handler runs; without this, raise would only leave it
    // pending.
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    // Used only if raise did not end the process; it follows the shell convention, so SIGSEGV (11)
    // gives 139.
    _exit(128 + sig);
}

uintptr_t InterruptedInstruction(const void* lContext) {
    if (!lContext) return 0;
    const auto* uc = static_cast<const ucontext_t*>(lContext);
#if defined(__x86_64__)
    return uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return uintptr_t(uc->uc_mcontext.pc);
#else
    (void)uc;
    return 0;
#endif
}

// Without a report file the process still dies by the original signal. The announcement comes
// after the helper, so by then the named file is finished or the helper has been given up.
void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    if (!EnterReport()) Die(sig);
    char path[cPathCapacity];
    const int fd = OpenReport(path, sizeof path);
    if (fd >= 0) {
        TFdWriter out(fd);
        WriteHeader(out);
        out.Str("Reason: fatal signal ").Str(SignalName(sig)).Str(" (").Dec(uint64_t(sig)).Str(")");
        // An abort is sent by software and has no fault address; si_addr would show unrelated
        // bytes of the union.
        if (sig != SIGABRT) out.Str(" at address ").Hex(uint64_t(reinterpret_cast<uintptr_t>(info->si_addr)));
        out.Str("\n");
        WriteRawTrace(fd);
        ::close(fd);
        AddSymbolsByHelper(path, InterruptedInstruction(context));
        AnnounceReport("crash report", path);
    }
    Die(sig);
}

std::string DescribeCurrentException() {
    const std::exception_ptr current = std::current_exception();
    // terminate is also called without an exception, for example when a joinable std::thread is
    // destroyed.
    if (!current) return "std::terminate called without an active exception";
    try {
        std::rethrow_exception(current);
    } catch (const Exception& e) {
        return "unhandled exception " + UTF8Encode(e.ClassName()) + ": " + UTF8Encode(e.Message());
    } catch (const std::exception& e) {
        return "unhandled exception " + UTF8Encode(ClassNameOf(typeid(e))) + ": " + e.what();
    } catch (...) {
        return "unhandled exception of unknown type";
    }
}

// Writes a complete report outside signal context; answers its path.
std::string WriteReport(const std::string& reason) {
    EnsureInitialised();
    char path[cPathCapacity];
    const int fd = OpenReport(path, sizeof path);
    if (fd < 0) return {};
    TFdWriter out(fd);
    WriteHeader(out);
    out.Str("Reason: ").Bytes(reason.data(), reason.size()).Str("\n");
    WriteSymbolTrace(fd);
    WriteAttachedFiles(fd);
    ::close(fd);
    return path;
}

[[noreturn]] void OnTerminate() {
    if (EnterReport()) {
        const std::string path = WriteReport(DescribeCurrentException());
        if (!path.empty()) AnnounceReport("crash report", path.c_str());
    }
    // Die resets SIGABRT to its default action first, so this abort does not enter the signal
    // handler.
    Die(SIGABRT);
}

// After a stack overflow the normal stack has no room for a handler, so the SIGSEGV report needs
// memory of its own. sigaltstack sets it for the calling thread.
void InstallAlternateStack() {
    static char* stack = new char[cAltStackSize]; // lives as long as the process
    stack_t ss{};
    ss.ss_sp = stack;
    ss.ss_size = cAltStackSize;
    sigaltstack(&ss, nullptr);
}

} // namespace

bool IsCrashReporterInstalled() {
    return true;
}

bool IsCrashReporterActive() {
    return gActive.load();
}

void CrashReporterActivate() {
    EnsureInitialised();
    // A second call stops here, so the handlers are installed once.
    if (gActive.exchange(true)) return;
    void* warm[1];
    backtrace(warm, 1); // loads the unwinder now: its first use allocates, which a signal handler must not
    InstallAlternateStack();
    FindHelper();
    // Installed after the preparations above, because a signal may arrive as soon as sigaction
    // returns. SA_SIGINFO supplies the fault address and context, and SA_ONSTACK selects the
    // alternate stack.
    struct sigaction sa {};
    sa.sa_sigaction = OnFatalSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : cFatalSignals)
        sigaction(sig, &sa, nullptr);
    std::set_terminate(OnTerminate);
}

// Does not claim the reporting slot, so it can be called repeatedly and a later crash still gets
// its own report.
String StandardEurekaError(const String& lText) {
    const std::string path = WriteReport("general error: " + UTF8Encode(lText));
    if (!path.empty()) AnnounceReport("error report", path.c_str());
    std::vector<TCrashReportHandler> handlers;
    {
        // The list is copied under the lock and called without it. A handler unregistered in the
        // meantime may therefore still get this report.
        std::lock_guard<std::mutex> lock(State().Lock);
        handlers = State().ReportHandlers;
    }
    if (!path.empty() && !handlers.empty()) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (auto handler : handlers)
            handler(UTF8Decode(text), lText);
    }
    return FromNativePath(path);
}

void RegisterReportHandler(TCrashReportHandler lHandler) {
    if (!lHandler) return;
    std::lock_guard<std::mutex> lock(State().Lock);
    auto& h = State().ReportHandlers;
    // A handler registered twice is kept once, so it is called once per report and a single
    // unregister removes it.
    if (std::find(h.begin(), h.end(), lHandler) == h.end()) h.push_back(lHandler);
}

void UnregisterReportHandler(TCrashReportHandler lHandler) {
    std::lock_guard<std::mutex> lock(State().Lock);
    auto& h = State().ReportHandlers;
    h.erase(std::remove(h.begin(), h.end(), lHandler), h.end());
}

// An empty folder restores the default. The new path applies from the next report on, including
// those of the signal handler.
void SetCrashReportOutputPath(const String& lFolder) {
    EnsureInitialised();
    std::lock_guard<std::mutex> lock(State().Lock);
    State().OutputPath = lFolder.empty() ? DefaultOutputPath() : IncludeTrailingPathDelimiter(lFolder);
    PublishOutputPath(State().OutputPath);
}

String GetCrashReportOutputPath() {
    EnsureInitialised();
    std::lock_guard<std::mutex> lock(State().Lock);
    return State().OutputPath;
}

void RegisterAttachedFilesHandler(TCrashAttachedFilesHandler lHandler) {
    if (!lHandler) return;
    std::lock_guard<std::mutex> lock(State().Lock);
    auto& h = State().Handlers;
    if (std::find(h.begin(), h.end(), lHandler) == h.end()) h.push_back(lHandler);
}

void UnregisterAttachedFilesHandler(TCrashAttachedFilesHandler lHandler) {
    std::lock_guard<std::mutex> lock(State().Lock);
    auto& h = State().Handlers;
    h.erase(std::remove(h.begin(), h.end(), lHandler), h.end());
}
