// GUIDs, randomness, files and paths of SysUtils.h.
#include "platform/rtl/SysUtils.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

// ---------------------------------------------------------------- GUIDs and randomness

void SystemRandomBytes(void* buffer, size_t count) {
    auto* p = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        // getrandom may deliver fewer bytes than asked, so the loop advances p and repeats until
        // count reaches zero.
        ssize_t n = getrandom(p, count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // This call must not return: falling through would add a negative n to p.
            RaiseLastOSError();
        }
        p += n;
        count -= size_t(n);
    }
}

uint32_t SystemRandomUInt32() {
    uint32_t v;
    SystemRandomBytes(&v, sizeof v);
    return v;
}

uint32_t SystemRandomRange(uint32_t range) {
    if (range <= 1) return 0;
    // limit is a multiple of range, so the accepted values split evenly. For range 6, UINT32_MAX %
    // 6 is 3, limit is 4294967292, and the four values from there up are drawn again.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % range; // reject the biased tail
    uint32_t v;
    do
        v = SystemRandomUInt32();
    while (v >= limit);
    return v % range;
}

TGUID TGUID::NewGuid() {
    TGUID g;
    uint8_t b[16];
    SystemRandomBytes(b, sizeof b);
    // These two masks set the version nibble to 4 (random) and the variant bits to binary 10; the
    // other 122 bits stay random.
    b[6] = (b[6] & 0x0F) | 0x40;
    b[8] = (b[8] & 0x3F) | 0x80;
    // Bytes are joined high byte first, so the version nibble in b[6] becomes the first digit of
    // the third text group.
    g.D1 = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    g.D2 = uint16_t(b[4] << 8 | b[5]);
    g.D3 = uint16_t(b[6] << 8 | b[7]);
    std::memcpy(g.D4, b + 8, 8);
    return g;
}

String GUIDToString(const TGUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2, g.D3, g.D4[0],
                  g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return StrFromAscii(buf);
}

bool TryStringToGUID(const String& s, TGUID& g) {
    if (s.size() != 38 || s[0] != u'{' || s[37] != u'}') return false;
    for (size_t i = 1; i < 37; ++i) {
        // Counting the opening brace as index 0, the 8-4-4-4-12 grouping puts the dashes at these
        // indexes.
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? s[i] != u'-' : !IsHexDigit(s[i])) return false;
    }
    // Needs no digit check of its own, because the loop above has already rejected non-hexadecimal
    // characters at these positions.
    auto hex = [&](size_t from, size_t count) {
        uint32_t v = 0;
        for (size_t i = from; i < from + count; ++i) {
            Char c = s[i];
            v = v * 16 + (IsAsciiDigit(c) ? c - u'0' : (AsciiUpper(c) - u'A' + 10));
        }
        return v;
    };
    // g is first written here, so a rejected text leaves it unchanged.
    g.D1 = hex(1, 8);
    g.D2 = uint16_t(hex(10, 4));
    g.D3 = uint16_t(hex(15, 4));
    g.D4[0] = uint8_t(hex(20, 2));
    g.D4[1] = uint8_t(hex(22, 2));
    for (int k = 0; k < 6; ++k)
        g.D4[2 + k] = uint8_t(hex(25 + 2 * k, 2));
    return true;
}

TGUID StringToGUID(const String& s) {
    TGUID g;
    if (!TryStringToGUID(s, g)) throw EConvertError(Format(RtlConsts::SInvalidGUID, {s}));
    return g;
}

// ---------------------------------------------------------------- files and paths

std::string ToNativePath(const String& path) {
    return UTF8Encode(path);
}
String FromNativePath(const std::string& path) {
    return UTF8Decode(path);
}

namespace {
size_t LastDelimiter(const String& path) {
    size_t p = path.find_last_of(u"/");
    return p;
}
} // namespace

String ExtractFilePath(const String& path) {
    size_t p = LastDelimiter(path);
    return p == String::npos ? String() : path.substr(0, p + 1);
}
String ExtractFileDir(const String& path) {
    size_t p = LastDelimiter(path);
    if (p == String::npos) return {};
    // A file directly under the root, such as "/a", yields "/" and not an empty string.
    return p == 0 ? String(u"/") : path.substr(0, p);
}
String ExtractFileName(const String& path) {
    size_t p = LastDelimiter(path);
    return p == String::npos ? path : path.substr(p + 1);
}
String ExtractFileExt(const String& path) {
    // Searching for either character keeps a dot in a directory name from counting: "/a.d/file"
    // stops at the slash and has no extension.
    size_t p = path.find_last_of(u"./");
    return (p == String::npos || path[p] != u'.') ? String() : path.substr(p);
}
String ChangeFileExt(const String& path, const String& ext) {
    size_t p = path.find_last_of(u"./");
    // ext is appended as given, so it must bring its own dot.
    if (p == String::npos || path[p] != u'.') return path + ext;
    return path.substr(0, p) + ext;
}
String IncludeTrailingPathDelimiter(const String& path) {
    return (!path.empty() && path.back() == PathDelim) ? path : path + PathDelim;
}
String ExcludeTrailingPathDelimiter(const String& path) {
    // The size test leaves a path that is just the delimiter, the root, intact.
    return (path.size() > 1 && path.back() == PathDelim) ? path.substr(0, path.size() - 1) : path;
}

bool FileExists(const String& path) {
    struct stat st;
    return !path.empty() && ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool DirectoryExists(const String& path) {
    struct stat st;
    return !path.empty() && ::stat(ToNativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool ForceDirectories(const String& path) {
    if (path.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(ToNativePath(path)), ec);
    // create_directories also returns false when the path already exists, so success is judged by
    // looking at the result instead.
    return DirectoryExists(path);
}
bool DeleteFile(const String& path) {
    return ::unlink(ToNativePath(path).c_str()) == 0;
}
bool RenameFile(const String& oldName, const String& newName) {
    return ::rename(ToNativePath(oldName).c_str(), ToNativePath(newName).c_str()) == 0;
}
int64_t FileSizeOf(const String& path) {
    struct stat st;
    // A failed stat gives -1, which keeps a missing path apart from an empty file.
    if (::stat(ToNativePath(path).c_str(), &st) != 0) return -1;
    return st.st_size;
}
String GetCurrentDir() {
    std::error_code ec;
    return FromNativePath(std::filesystem::current_path(ec).string());
}

namespace {
std::vector<String>& ProgramArguments() {
    // Built on first use; SetProgramArguments fills this one list, and ParamStr and ParamCount
    // read it.
    static std::vector<String> args;
    return args;
}
} // namespace

void SetProgramArguments(int argc, char** argv) {
    auto& args = ProgramArguments();
    args.clear();
    for (int i = 0; i < argc; ++i)
        args.push_back(FromNativePath(argv[i]));
}

String GetModuleFileName() {
    char buf[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? FromNativePath(std::string(buf, size_t(n))) : String();
}

String ParamStr(int index) {
    // Index 0 comes from the running executable's link and not from the stored argv[0].
    if (index == 0) return GetModuleFileName();
    auto& args = ProgramArguments();
    return (index > 0 && size_t(index) < args.size()) ? args[index] : String();
}

int ParamCount() {
    auto& args = ProgramArguments();
    // The program name is not counted, and the empty test avoids returning -1 before
    // SetProgramArguments has run.
    return args.empty() ? 0 : int(args.size()) - 1;
}

String GetEnvironmentVariable(const String& name) {
    const char* v = std::getenv(UTF8Encode(name).c_str());
    return v ? FromNativePath(v) : String();
}

void Sleep(uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
