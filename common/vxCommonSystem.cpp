// System and version helpers on Linux: facts from uname, /etc/os-release, /proc and /sys.
#include "common/vxCommonSystem.h"

#include "platform/audio/PulseAudio.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace {

// Guards gLegalCopyright, which one thread may set while another copies it.
std::mutex gCopyrightLock;
String gLegalCopyright;

// Windows file times count 100 ns from 1601-01-01; Unix times from 1970-01-01.
constexpr int64_t cUnixEpochAsFileTime = 116444736000000000LL;
// One and a half seconds after the Unix epoch adds 10000000 for the second and 500000000 / 100 =
// 5000000 for the rest. Anything below 100 ns is cut off.
int64_t ToFileTime(const timespec& t) {
    return cUnixEpochAsFileTime + int64_t(t.tv_sec) * 10000000 + t.tv_nsec / 100;
}

std::string Native(const String& s) {
    return ToNativePath(s);
}

// The integer of the component up to the next "." from pos; 0 when it is not one.
int NextComponent(const String& Text, size_t& pos) {
    const size_t dot = Text.find(u'.', pos);
    const String part = Text.substr(pos, dot == String::npos ? String::npos : dot - pos);
    // At the last component pos goes to the end of the text, never beyond it, so substr stays
    // valid and further calls keep giving 0.
    pos = dot == String::npos ? Text.size() : dot + 1;
    return StrToIntDef(part, 0);
}

String ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return Trim(UTF8Decode(line));
}

// The first file that has the key wins, even when its value is empty. Returns an empty text when
// neither has it.
String OsReleaseValue(const std::string& key) {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            // The "=" belongs to the comparison, so that VERSION does not match a line starting
            // with VERSION_ID.
            if (line.rfind(key + "=", 0) != 0) continue;
            std::string v = line.substr(key.size() + 1);
            // One pair of equal quotes around the value is removed; escapes inside it stay as they
            // are.
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return UTF8Decode(v);
        }
    }
    return {};
}

// Reads "key : value" lines and stops at the first match, so for /proc/cpuinfo, which repeats its
// keys for each processor, the first processor answers.
String ProcValue(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        if (Trim(UTF8Decode(line.substr(0, colon))) == UTF8Decode(key)) return Trim(UTF8Decode(line.substr(colon + 1)));
    }
    return {};
}

// 0 gives the kernel release, 1 the machine and any other number the version text. Empty when
// uname fails.
String Uname(int field) {
    utsname u{};
    if (uname(&u) != 0) return {};
    return UTF8Decode(field == 0 ? u.release : field == 1 ? u.machine : u.version);
}

// The WMI facts callers ask for, answered from the Linux sources that hold the same fact.
String LinuxFact(const String& ClassName, const String& Property) {
    struct TFact {
        const char16_t *Class, *Property;
        String (*Read)();
    };
    // A row is found by class and property together, and its source is read anew at each request.
    // A pair without a row gives an empty text, which callers take as an unknown fact.
    static const TFact cFacts[] = {
        {u"Win32_OperatingSystem", u"Caption", [] { return OsReleaseValue("PRETTY_NAME"); }},
        {u"Win32_OperatingSystem", u"Version", [] { return Uname(0); }},
        {u"Win32_OperatingSystem", u"OSArchitecture", [] { return Uname(1); }},
        {u"Win32_ComputerSystem", u"Manufacturer", [] { return ReadFirstLine("/sys/class/dmi/id/sys_vendor"); }},
        {u"Win32_ComputerSystem", u"Model", [] { return ReadFirstLine("/sys/class/dmi/id/product_name"); }},
        {u"Win32_ComputerSystem", u"TotalPhysicalMemory",
         [] {
             // /proc/meminfo counts in units of 1024 bytes while this property is in bytes: "16384
             // kB" becomes 16384 * 1024 = 16777216. A missing or unreadable number gives an empty
             // text, not "0".
             const String kb = ProcValue("/proc/meminfo", "MemTotal");
             const int64_t v = StrToInt64Def(Trim(StringReplace(kb, u"kB", u"", 0)), 0);
             return v > 0 ? IntToStr(v * 1024) : String();
         }},
        {u"Win32_Processor", u"Name", [] { return ProcValue("/proc/cpuinfo", "model name"); }},
        {u"Win32_Processor", u"NumberOfLogicalProcessors", [] { return IntToStr(sysconf(_SC_NPROCESSORS_ONLN)); }},
        {u"Win32_BaseBoard", u"Manufacturer", [] { return ReadFirstLine("/sys/class/dmi/id/board_vendor"); }},
        {u"Win32_BaseBoard", u"Product", [] { return ReadFirstLine("/sys/class/dmi/id/board_name"); }},
        {u"Win32_BIOS", u"Manufacturer", [] { return ReadFirstLine("/sys/class/dmi/id/bios_vendor"); }},
        {u"Win32_BIOS", u"SMBIOSBIOSVersion", [] { return ReadFirstLine("/sys/class/dmi/id/bios_version"); }},
    };
    for (const auto& f : cFacts)
        if (SameText(ClassName, f.Class) && SameText(Property, f.Property)) return f.Read();
    return {};
}

// No share modes here: readers take a shared advisory lock, our writers an exclusive one.
int OpenDenyWrite(const String& FileName) {
    // The lock belongs to the open descriptor and ends when the caller closes it, so the caller
    // must keep it open while reading. LOCK_NB makes a file being written fail at once with -1;
    // waiting is left to ReadTextFileWithTimeout.
    const int fd = ::open(Native(FileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TBytes ReadAll(int fd) {
    TBytes data;
    uint8_t buf[65536];
    // A read may return fewer bytes than the buffer holds, so it goes on until nothing more comes.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        data.insert(data.end(), buf, buf + n);
    return data;
}

// The old name is removed first, so a reader that already has the old file open goes on reading
// the old content. The new file does not take over the old one's permissions. Throws EFCreateError
// when it cannot be created and EWriteError when writing fails, which leaves the part written so
// far on disk.
void WriteWhole(const String& FileName, const uint8_t* data, size_t size) {
    const std::string path = Native(FileName);
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw EFCreateError(Format(u"Cannot create file \"%s\". %s", {FileName, SysErrorMessage(errno)}));
    // Pairs with the shared lock in OpenDenyWrite: while this one is held, our readers are turned
    // away instead of getting half a file.
    flock(fd, LOCK_EX);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) {
            // Kept before close, which may change errno, so that the message names the write
            // error.
            const int e = errno;
            ::close(fd);
            throw EWriteError(Format(u"Stream write error: %s", {SysErrorMessage(e)}));
        }
        // A write may take only part of the data; the next round goes on from there.
        done += size_t(n);
    }
    ::close(fd);
}

// The byte order mark decides the encoding and is not part of the result; without one the bytes go
// through AnsiDecode. FF FE 41 00 and FE FF 00 41 both give "A".
String DecodeText(const TBytes& b) {
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return UTF8BytesToString(b.data() + 3, b.size() - 3);
    if (b.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        String s;
        // Takes whole pairs only, so an odd last byte is dropped.
        for (size_t i = 2; i + 1 < b.size(); i += 2)
            s.push_back(Char(little ? (b[i] | (b[i + 1] << 8)) : ((b[i] << 8) | b[i + 1])));
        return s;
    }
    return AnsiDecode(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

} // namespace

// ---------------------------------------------------------------- version texts

int CompareVersionText(const String& A, const String& B) {
    if (A.empty() || B.empty()) return 0;
    size_t pa = 0, pb = 0;
    int a = 0, b = 0;
    for (int i = 0; i < 3; ++i) {
        a = NextComponent(A, pa);
        b = NextComponent(B, pb);
    }
    return a == b ? 0 : (a < b ? -1 : 1);
}

int GetVersionBuild(const String& Text) {
    if (Text.empty()) return 0;
    size_t pos = 0;
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= Text.size()) return 0;
        v = NextComponent(Text, pos);
    }
    return v;
}

void SetProgramLegalCopyright(const String& Text) {
    std::lock_guard<std::mutex> g(gCopyrightLock);
    gLegalCopyright = Text;
}

String GetLegalCopyright(bool Normalize) {
    String text;
    {
        std::lock_guard<std::mutex> g(gCopyrightLock);
        // Only the copy is made under the lock; the text work below needs none.
        text = gLegalCopyright;
    }
    text = TrimRight(text);
    if (Normalize && !text.empty() && !ContainsStr(UpperCase(text), u"ALL RIGHTS RESERVED"))
        text += u" All Rights Reserved.";
    return text;
}

// ---------------------------------------------------------------- system facts

String vxGetWindowsDescription(uint32_t Platform, uint32_t Major, uint32_t Minor) {
    try {
        struct TEntry {
            uint32_t Platform, Major, Minor;
            const char16_t* Text;
        };
        static const TEntry cNames[] = {{1, 4, 0, u"Windows 95"},
                                        {1, 4, 10, u"Windows 98"},
                                        {2, 4, 0, u"Windows NT"},
                                        {2, 5, 1, u"Windows XP"},
                                        {2, 5, 0, u"Windows 2000"}};
        for (const auto& e : cNames)
            if (e.Platform == Platform && e.Major == Major && e.Minor == Minor) return e.Text;
        // The table needs an exact match, so 5.2 falls through to the unknown name, while 6.0, 6.1
        // and 10.0 all end here, whatever the platform number.
        if (Major > 5) return u"Windows Vista";
    } catch (const std::exception& E) {
        LogRoutineException(E, u"vxGetWindowsDescription");
    }
    return u"Unknown Windows";
}

// Linux has no service packs.
int GetServicePackMajor() {
    return 0;
}

// Every Linux the program runs on has what the newer Windows paths rely on.
bool IsWindowsVistaOrLater() {
    return true;
}

// True for a 32-bit program on a 64-bit kernel. Neither can change while the process runs, so the
// answer is worked out once.
bool IsWow64() {
    static const bool cWow64 = [] {
        if (sizeof(void*) != 4) return false;
        const String m = Uname(1);
        return m == u"x86_64" || m == u"aarch64";
    }();
    return cWow64;
}

TvxIntegrityLevel GetProcessIntegrityLevel() {
    // Taken at the first call and kept, whereas IsUserAdmin asks for the effective user each time;
    // after a change of user the two can differ.
    static const TvxIntegrityLevel cLevel = geteuid() == 0 ? ilHigh : ilMedium;
    return cLevel;
}

bool IsUserAdmin() {
    return geteuid() == 0;
}

namespace {
std::mutex gWindowSystemLock;
std::shared_ptr<IvxWindowSystem> gWindowSystem;

// Hands out a shared reference taken under the lock. The caller then uses it without the lock, and
// a window system replaced in the meantime lives until that call is done.
std::shared_ptr<IvxWindowSystem> WindowSystem() {
    std::lock_guard<std::mutex> g(gWindowSystemLock);
    return gWindowSystem;
}
} // namespace

// Until this is called, or after it is called with null, the window helpers answer with empty
// results.
void SetWindowSystem(std::shared_ptr<IvxWindowSystem> System) {
    std::lock_guard<std::mutex> g(gWindowSystemLock);
    gWindowSystem = std::move(System);
}

// An installed window system answers first. Otherwise the fact is asked for as a number of dots
// per inch, where 96 is a scale of 1.0 and 144 would be 1.5; LinuxFact has no row for this class,
// so the result is then 1.0.
float GetMonitorDpiScale() {
    if (const auto ws = WindowSystem()) return ws->MonitorDpiScale();
    const int64_t dpi = QueryWMIInteger(u"PixelsPerYLogicalInch", u"Win32_DesktopMonitor");
    return dpi == 0 ? 1.0f : float(dpi) / 96.0f;
}

// 0 stands for an unknown fact and for a text that is not a number as well as for a real 0, so
// callers cannot tell these apart.
int64_t QueryWMIInteger(const String& Property, const String& ClassName) {
    const String text = vxQueryWMI(u"SELECT " + Property + u" FROM " + ClassName, Property);
    int64_t v = 0;
    return !text.empty() && TryStrToInt64(text, v) ? v : 0;
}

// Only the class is taken from the query; the property comes from the argument, and a WHERE part
// has no effect. Exceptions are logged and end in an empty text.
String vxQueryWMI(const String& Query, const String& Property) {
    try {
        // "SELECT <properties> FROM <class> [WHERE ...]": the class decides where the fact comes from.
        const int from = PosText(u" FROM ", Query);
        if (from == 0) return {};
        // The 6 is the length of " FROM ". From "SELECT Name FROM Win32_Processor WHERE x" this
        // leaves "Win32_Processor WHERE x", and the cut at the first space leaves the class.
        String rest = Trim(Copy(Query, from + 6, int(Query.size())));
        const size_t space = rest.find(u' ');
        if (space != String::npos) rest.resize(space);
        return LinuxFact(rest, Property);
    } catch (const std::exception& E) {
        LogRoutineException(E, u"vxQueryWMI");
    }
    return {};
}

bool SetWindowAnimation(bool Enabled) {
    return Enabled;
}

// ---------------------------------------------------------------- folders and files

String GetWindowsFolder() {
    return u"/usr/";
}

namespace {
// The program's own temporary folder (mode 0700, made once per process): names in the shared folder can be
// planted. It goes with everything in it when the process exits. A forked child makes its own, so that it
// never removes its parent's.
struct TPrivateTemp {
    // Held for every use of Folder and Owner, which must change together.
    std::mutex Lock;
    std::string Folder; // native, without the trailing delimiter
    // The process that made Folder. After a fork the child still has the parent's number here, and
    // that is how it notices that the folder is not its own.
    pid_t Owner = 0;
};

TPrivateTemp& PrivateTemp() {
    static TPrivateTemp* const temp = new TPrivateTemp; // never destroyed: the exit handler still reads it
    return *temp;
}

void RemovePrivateTempFolder() {
    TPrivateTemp& t = PrivateTemp();
    std::lock_guard<std::mutex> guard(t.Lock);
    // A forked child inherits both the exit handler and the parent's folder name; without the
    // comparison its exit would delete files the parent still uses.
    if (t.Folder.empty() || t.Owner != getpid()) return;
    std::error_code ec;
    std::filesystem::remove_all(t.Folder, ec); // links inside are removed, never followed
    t.Folder.clear();
}

// Makes the folder at the first call and returns the same one afterwards, with a trailing
// delimiter. Empty when it cannot be made; nothing is kept then, so the next call tries again.
String PrivateTempFolder() {
    TPrivateTemp& t = PrivateTemp();
    std::lock_guard<std::mutex> guard(t.Lock);
    if (t.Folder.empty() || t.Owner != getpid()) {
        t.Folder.clear();
        // mkdtemp needs the six X at the end and writes the chosen letters over them in this same
        // string.
        std::string pattern = ToNativePath(GetTempFolder()) + "vxtmp-XXXXXX";
        if (!mkdtemp(pattern.data())) return {};
        // Registered once per process. A forked child inherits the registration, so it needs no
        // second one for its own folder.
        static const bool registered = std::atexit(RemovePrivateTempFolder) == 0;
        (void)registered;
        t.Folder = pattern;
        t.Owner = getpid();
    }
    return IncludeTrailingPathDelimiter(FromNativePath(t.Folder));
}

// Creates the file, failing when anything (a link too) is already there.
bool CreateExclusive(const String& Path) {
    // O_CREAT with O_EXCL makes the check and the creation one step. The descriptor is closed at
    // once, as only the name is being claimed.
    const int fd = ::open(ToNativePath(Path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
} // namespace

// The file is made, empty and only the user's, so that no other process can take the name in between.
String GetTempFileNameFor(const String& FileName) {
    // Tries the plain file name first and adds a code only when it is taken. The file stays in
    // place for the caller to fill; an empty result means that none could be made.
    const String folder = PrivateTempFolder();
    if (folder.empty()) return {};
    const String name = ExtractFileName(FileName);
    String path = folder + name;
    if (CreateExclusive(path)) return path;
    // "report.txt" is split into "report" and ".txt", so that the code goes between them and the
    // extension survives.
    const String ext = ExtractFileExt(name);
    const String base = name.substr(0, name.size() - ext.size());
    // Letters from the access-code alphabet, then digits, as the access codes are made.
    static const char16_t cAlphabet[] = u"ABCDEFGHJKLMNPQRSTWXYZ";
    for (int attempt = 0; attempt < 100; ++attempt) {
        String code;
        // The 22 is the number of letters in cAlphabet and must change with it.
        code += cAlphabet[SystemRandomRange(22)];
        code += cAlphabet[SystemRandomRange(22)];
        for (int i = 0; i < 20; ++i)
            code += Char(u'0' + SystemRandomRange(10));
        // Uses as little of the code as will do: "reportK.txt", then "reportKM.txt", up to all 22
        // characters, before a new code is drawn.
        for (int i = 1; i <= 22; ++i) {
            path = folder + base + code.substr(0, size_t(i)) + ext;
            if (CreateExclusive(path)) return path;
            // Only a taken name is worth another try. Other errors, such as a full disk, would
            // come back for each name.
            if (errno != EEXIST) return {};
        }
    }
    return {};
}

int64_t GetDiskFreeSpace64(const String& Path) {
    struct statvfs s {};
    String p = Path;
    // The nearest existing folder stands for the drive of a path that does not exist yet.
    while (!p.empty() && statvfs(Native(p).c_str(), &s) != 0) {
        const String up = ExtractFileDir(ExcludeTrailingPathDelimiter(p));
        // A path that is its own parent cannot be shortened further; without this check the loop
        // would never end.
        if (up == p) return 0;
        p = up;
    }
    if (p.empty()) return 0;
    // f_bavail counts the blocks open to ordinary users, without those reserved for root, in units
    // of f_frsize.
    return int64_t(s.f_bavail) * int64_t(s.f_frsize);
}

// 0 for an empty file, but also for a missing one and for anything that is not a regular file,
// such as a folder.
int64_t GetFileSize64(const String& FileName) {
    struct stat st {};
    if (stat(Native(FileName).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return st.st_size;
}

bool GetFileTimes(const String& FileName, int64_t& Size, int64_t& LastWriteTime) {
    int64_t created, accessed;
    return GetFileTimesEx(FileName, Size, created, LastWriteTime, accessed);
}

// Times are given as Windows file times. On failure it returns false and leaves the output
// arguments as they were.
bool GetFileTimesEx(const String& FileName, int64_t& Size, int64_t& CreationTime, int64_t& LastWriteTime,
                    int64_t& LastAccessTime) {
    struct statx sx {};
    if (statx(AT_FDCWD, Native(FileName).c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    auto ft = [](const statx_timestamp& t) { return ToFileTime(timespec{time_t(t.tv_sec), long(t.tv_nsec)}); };
    Size = int64_t(sx.stx_size);
    LastWriteTime = ft(sx.stx_mtime);
    LastAccessTime = ft(sx.stx_atime);
    // Without a birth time the last status change is the closest fact.
    CreationTime = (sx.stx_mask & STATX_BTIME) ? ft(sx.stx_btime) : ft(sx.stx_ctime);
    return true;
}

// Empty when the file is missing or being written by us, just as for an empty file.
TBytes ReadFileBytes(const String& FileName) {
    const int fd = OpenDenyWrite(FileName);
    if (fd < 0) return {};
    TBytes data = ReadAll(fd);
    ::close(fd);
    return data;
}

void WriteFileBytes(const String& FileName, const TBytes& Bytes) {
    WriteWhole(FileName, Bytes.data(), Bytes.size());
}

String ReadTextFile(const String& FileName) {
    return ReadTextFileWithTimeout(FileName, 0);
}

// Waits only while the file exists but cannot be opened or locked; a missing file ends it at once.
// With a timeout of 0 there is exactly one attempt. An empty text can therefore mean missing,
// still busy or really empty.
String ReadTextFileWithTimeout(const String& FileName, uint32_t TimeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    int fd;
    while ((fd = OpenDenyWrite(FileName)) < 0) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (!FileExists(FileName) || uint64_t(ms.count()) >= TimeoutMs) return {};
        Sleep(10);
    }
    const TBytes data = ReadAll(fd);
    ::close(fd);
    return data.empty() ? String() : DecodeText(data);
}

// teNone writes UTF-8 without a byte order mark; the other encodings start with the mark that
// DecodeText looks for.
void WriteTextFile(const String& FileName, const String& Text, TvxTextEncoding Encoding) {
    TBytes out;
    switch (Encoding) {
    case teNone:
        out = UTF8Bytes(Text);
        break;
    case teUTF8:
        out = {0xEF, 0xBB, 0xBF};
        for (uint8_t b : UTF8Bytes(Text))
            out.push_back(b);
        break;
    case teUnicode:
    case teBigEndianUnicode: {
        const bool little = Encoding == teUnicode;
        out = little ? TBytes{0xFF, 0xFE} : TBytes{0xFE, 0xFF};
        // Goes by 16-bit units, so a surrogate pair is written as its two halves in order. "A"
        // becomes 41 00 in little-endian and 00 41 in big-endian order.
        for (Char c : Text) {
            const uint8_t lo = uint8_t(c), hi = uint8_t(c >> 8);
            out.push_back(little ? lo : hi);
            out.push_back(little ? hi : lo);
        }
        break;
    }
    }
    WriteWhole(FileName, out.data(), out.size());
}

namespace {

// Short confirmation and notice sounds only: a longer file is not one of ours.
constexpr size_t cMaxSoundFileBytes = 16 * 1024 * 1024;

uint32_t Le32(const TBytes& b, size_t at) {
    // Each byte is widened to 32 bits unsigned before the shift, as a high byte of 0x80 or more
    // would not fit a signed int. The caller must make sure that four bytes are there.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t Le16(const TBytes& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// The samples of a RIFF WAVE file of 16-bit PCM; false for anything else.
bool ReadPcmWave(const TBytes& lFile, std::vector<int16_t>& lSamples, uint32_t& lRate, uint8_t& lChannels) {
    if (lFile.size() < 12 || std::memcmp(lFile.data(), "RIFF", 4) != 0 || std::memcmp(&lFile[8], "WAVE", 4) != 0)
        return false;
    bool format = false;
    // Walks the chunks, each an 8-byte head (name and size) and its body. In the plainest file
    // "fmt " is at 12 with 16 bytes, so "data" is at 36 and the samples start at 44.
    for (size_t at = 12; at + 8 <= lFile.size();) {
        const uint32_t size = Le32(lFile, at + 4);
        const size_t body = at + 8;
        // The loop condition keeps body within the file, so the subtraction cannot wrap. A chunk
        // claiming more bytes than are left ends the reading here.
        if (size > lFile.size() - body) return false;
        if (std::memcmp(&lFile[at], "fmt ", 4) == 0 && size >= 16) {
            const uint16_t tag = Le16(lFile, body), channels = Le16(lFile, body + 2), bits = Le16(lFile, body + 14);
            lRate = Le32(lFile, body + 4);
            // Format tag 1 is plain PCM. The rate may already be set when this returns false, so
            // the outputs count only on true.
            if (tag != 1 || bits != 16 || channels == 0 || channels > 8) return false;
            lChannels = uint8_t(channels);
            format = true;
        } else if (std::memcmp(&lFile[at], "data", 4) == 0 && format) {
            // Two bytes make a sample, so an odd last byte is left out.
            lSamples.resize(size / 2);
            for (size_t i = 0; i < lSamples.size(); ++i)
                lSamples[i] = int16_t(Le16(lFile, body + 2 * i));
            return !lSamples.empty();
        }
        // Chunks start at even offsets: a body of 5 bytes at 20 is followed by one pad byte, and
        // the next chunk is at 26.
        at = body + size + (size & 1);
    }
    return false;
}

} // namespace

// Plays nothing, without an error, when the file cannot be opened, is too large or is not 16-bit
// PCM.
void PlaySoundFile(const String& FileName) {
    const int fd = ::open(UTF8Encode(FileName).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Asks the open descriptor, not the name, so the file measured is the file read. One that
    // fails the test yields no data, which ReadPcmWave refuses.
    const bool small = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= cMaxSoundFileBytes;
    const TBytes data = small ? ReadAll(fd) : TBytes();
    ::close(fd);
    std::vector<int16_t> samples;
    uint32_t rate = 0;
    uint8_t channels = 0;
    if (ReadPcmWave(data, samples, rate, channels)) PaPlaySound(std::move(samples), rate, channels);
}

// ---------------------------------------------------------------- windows and threads

String GetWindowCaption(TvxWindowHandle Window) {
    const auto ws = WindowSystem();
    return ws ? ws->WindowCaption(Window) : String();
}
String GetWindowClassName(TvxWindowHandle Window) {
    const auto ws = WindowSystem();
    return ws ? ws->WindowClassName(Window) : String();
}
bool IsAppWindow(TvxWindowHandle) {
    return false;
}
std::vector<int32_t> EnumerateTopLevelWindows() {
    const auto ws = WindowSystem();
    return ws ? ws->TopLevelWindows() : std::vector<int32_t>();
}
TvxWindowHandle FindProcessMainWindow(uint32_t) {
    return 0;
}
bool GetVisibleWindowRect(TvxWindowHandle Window, TvxRect& Rect) {
    // Cleared first, so the caller does not keep an old rectangle when there is no window system.
    Rect = TvxRect{};
    const auto ws = WindowSystem();
    return ws && ws->VisibleWindowRect(Window, Rect);
}
bool ForceForegroundWindow(TvxWindowHandle) {
    return false;
}

// Waits until the section is free but does not keep it: another thread may enter right after this
// returns true, so the caller must still enter it. A timeout of 0 tries once.
bool WaitForCriticalSection(TCriticalSection* Section, uint32_t TimeoutMs) {
    if (!Section) return false;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (Section->TryEnter()) {
            Section->Leave();
            return true;
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Checked only after a failed try and between pauses, so the wait can run past the timeout
        // by about one pause.
        if (uint64_t(ms.count()) >= TimeoutMs) return false;
        Sleep(20);
    }
}

// Thread names show in debuggers, process lists and crash reports alike, so every thread is named.
void NameThreadForDebugging(const String& Name, uint64_t) {
    TThread::NameThreadForDebugging(Name);
}
