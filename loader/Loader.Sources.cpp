/*
 * Finds the join or update link that the loader works on and keeps the desktop's scheme handler in
 * place. A link comes either from the arguments, where a link of the loader's own scheme is
 * rewritten to https, or from a shared object on disk. For the latter, Search walks a folder tree,
 * a bounded reader parses each matching file, and member fields collect the newest complete one; a
 * join URL is built only if that file was written within ten minutes of now. Handler registration
 * compares the stored entry and the current default first and changes only what differs.
 */
#include "loader/Loader.Sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "common/vxLog.h"
#include "net/vxSocketUri.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/DesktopEntries.h"

extern char** environ;

std::string AsciiLowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

constexpr size_t cMaxAmfString = 1024;

// A bounded reader over the bytes of one file; a read past the end raises.
struct TAmfReader {
    const std::string& Data;
    size_t Pos = 0;
    void Need(size_t n) const {
        // The subtraction is unsigned and would wrap to a huge number if Pos were past the end;
        // the second test catches that case. With 20 bytes and Pos 18, Need(2) passes and Need(3)
        // raises.
        if (Data.size() - Pos < n || Pos > Data.size()) throw std::runtime_error("Invalid shared object file");
    }
    unsigned Byte() {
        Need(1);
        return static_cast<unsigned char>(Data[Pos++]);
    }
    void Skip(size_t n) {
        Need(n);
        Pos += n;
    }
    std::string ReadAmfString() {
        const size_t n = (Byte() << 8) | Byte();
        if (n > cMaxAmfString) throw std::runtime_error("Invalid shared object file");
        Need(n);
        std::string s = Data.substr(Pos, n);
        Pos += n;
        return s;
    }
    double ReadAmfNumber() {
        // The eight bytes are stored high byte first, so shifting builds the bit pattern of the
        // double whatever the host's byte order: 3F F0 and six zero bytes give 0x3FF0000000000000,
        // which is 1.0.
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | Byte();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
};

std::string Home() {
    const char* home = std::getenv("HOME");
    return home && *home ? std::string(home) : std::string();
}

} // namespace

std::string GetCommandLineParam(const std::vector<std::string>& Args, const std::string& Name) {
    for (const std::string& arg : Args) {
        const size_t eq = arg.find('=');
        const std::string name = Upper(eq == std::string::npos ? arg : arg.substr(0, eq));
        // Name is compared as given, so a caller has to pass it in upper case. The first argument
        // of that name decides even when its value is empty.
        if (name == Name) return eq == std::string::npos ? std::string() : arg.substr(eq + 1);
    }
    return {};
}

std::string GetURLParam(const std::vector<std::string>& Args) {
    std::string url = GetCommandLineParam(Args, "/URL");
    if (url.empty()) {
        const std::string prefix = std::string(cJoinLinkScheme) + "://";
        for (const std::string& arg : Args)
            if (AsciiLowerCase(arg.substr(0, prefix.size())) == prefix) {
                url = "https://" + arg.substr(prefix.size());
                break;
            }
    }
    // Upper changes bytes in place, so a position in its result is valid in url too. The 20
    // characters replaced stop before the "?", which stays to begin the query.
    const size_t at = Upper(url).find("LAUNCHER.APPLICATION?");
    if (at != std::string::npos) url.replace(at, 20, "join");
    return url;
}

std::string GetUpdateParam(const std::vector<std::string>& Args) {
    return GetCommandLineParam(Args, "/UPDATE");
}

namespace {

// Runs a program found on PATH and waits; its exit code, -1 when it could not run. Its output, when asked
// for, is read from a pipe.
int RunTool(const std::vector<std::string>& lArgs, std::string* lOutput) {
    std::vector<char*> argv;
    for (const std::string& a : lArgs)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int out[2] = {-1, -1};
    if (lOutput && ::pipe2(out, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (lOutput) {
        // The copy made on descriptor 1 does not inherit O_CLOEXEC, so the tool keeps it as its
        // output while both original pipe ends stay out of the child.
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, out[1]);
    }
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before reading, or read would never see the end of
    // the stream after the tool exits.
    if (lOutput) {
        ::close(out[1]);
        char buffer[512];
        ssize_t n = 0;
        while (rc == 0 && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
            lOutput->append(buffer, static_cast<size_t>(n));
        ::close(out[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ApplicationsFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/') return std::string(data) + "/applications";
    const std::string home = Home();
    return home.empty() ? std::string() : home + "/.local/share/applications";
}

} // namespace

namespace {

// Empty for a loader path that an entry cannot hold.
std::vector<std::pair<String, String>> SchemeHandlerKeys(const std::string& lLoader) {
    const String exec = DesktopExecValue(UTF8Decode(lLoader));
    if (exec.empty()) return {};
    // %u is the desktop's field code for a single URL. It is appended after the path was
    // converted, so it does not pass through DesktopExecValue.
    return {{u"Type", u"Application"},
            {u"Name", u"Meeting links"},
            {u"Comment", u"Joins a meeting from its link"},
            {u"Exec", exec + u" %u"},
            {u"Terminal", u"false"},
            {u"NoDisplay", u"true"},
            {u"MimeType", u"x-scheme-handler/" + UTF8Decode(cJoinLinkScheme) + u";"}};
}

} // namespace

std::string SchemeHandlerDesktopEntry(const std::string& lLoader) {
    const auto keys = SchemeHandlerKeys(lLoader);
    return keys.empty() ? std::string() : DesktopEntryText(keys);
}

bool RegisterSchemeHandler(const std::string& lLoader, std::string& lError) {
    const std::string folder = ApplicationsFolder();
    if (folder.empty()) {
        lError = "no home folder";
        return false;
    }
    const auto keys = SchemeHandlerKeys(lLoader);
    if (keys.empty()) {
        lError = "a desktop entry cannot start " + lLoader;
        return false;
    }
    const std::string file = folder + "/" + cSchemeHandlerEntry;
    std::string current;
    if (std::ifstream in(file, std::ios::binary); in)
        current.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // An entry that is missing or unreadable leaves current empty and so counts as different, and
    // a failed folder creation shows up as a failed save.
    if (current != DesktopEntryText(keys)) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        if (!SaveDesktopEntry(UTF8Decode(file), keys)) {
            lError = "cannot write " + file;
            return false;
        }
        ::chmod(file.c_str(), 0644);
    }
    const std::string type = std::string("x-scheme-handler/") + cJoinLinkScheme;
    std::string handler;
    // xdg-mime ends its answer with a line break, so only the first line is compared. A failed
    // query leads to registration as well.
    if (RunTool({"xdg-mime", "query", "default", type}, &handler) == 0 &&
        handler.substr(0, handler.find('\n')) == cSchemeHandlerEntry)
        return true;
    if (RunTool({"xdg-mime", "default", cSchemeHandlerEntry, type}, nullptr) != 0) {
        lError = "xdg-mime could not register the handler";
        return false;
    }
    return true;
}

TvxFlashSharedObject::TvxFlashSharedObject() {
    const std::string home = Home();
    if (home.empty()) return;
    FChromeDirectory = home + "/.config/google-chrome/Default/Pepper Data/Shockwave Flash/WritableRoot/#SharedObjects/";
    FBaseDirectory = home + "/.macromedia/Flash_Player/";
}

TvxFlashSharedObject::TvxFlashSharedObject(std::string ChromeDirectory, std::string BaseDirectory)
    : FChromeDirectory(std::move(ChromeDirectory)), FBaseDirectory(std::move(BaseDirectory)) {}

std::string TvxFlashSharedObject::GetUrlChrome(const std::string& SharedObjectName) {
    return Search(FChromeDirectory, SharedObjectName);
}

std::string TvxFlashSharedObject::GetUrl(const std::string& SharedObjectName) {
    return Search(FBaseDirectory, SharedObjectName);
}

std::string TvxFlashSharedObject::Search(const std::string& Folder, const std::string& SharedObjectName) {
    // The results of an earlier search are cleared, since GetSharedObjectUrl can run two searches
    // on one object. Only the name's last extension is dropped, as it is for the files.
    FSharedObjectName = AsciiLowerCase(SharedObjectName.substr(0, SharedObjectName.rfind('.')));
    FUrl.clear();
    FQuery.clear();
    FFilename.clear();
    FYoungest = -1.0;
    if (Folder.empty()) return {};
    SearchSharedObjects(Folder);
    if (FUrl.empty() || FQuery.empty()) return {};
    try {
        struct stat st {};
        if (::stat(FFilename.c_str(), &st) != 0) return {};
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        if (Now != 0) now = {Now, 0};
        const double apart = std::fabs(static_cast<double>(now.tv_sec - st.st_mtim.tv_sec) +
                                       static_cast<double>(now.tv_nsec - st.st_mtim.tv_nsec) / 1e9);
        // The distance counts in both directions, so a file dated up to ten minutes ahead of the
        // clock is also fresh: 599.9 seconds pass, 600.0 do not.
        if (apart >= 600.0) return {};
        std::unique_ptr<TUri> uri;
        if (!TUri::TryCreate(UTF8Decode(FUrl), TUriKind::Absolute, uri) || !uri) return {};
        const std::string scheme = UTF8Encode(uri->GetScheme());
        const std::string host = UTF8Encode(uri->GetHost());
        if (scheme.empty() || host.empty()) return {};
        // Only scheme and host come from the stored URL; its path gives way to "/join" and its own
        // query to the stored one.
        return scheme + "://" + host + "/join?" + FQuery;
    } catch (const std::exception& E) {
        LogMethodException(nullptr, E, u"GetUrl");
        return {};
    }
}

void TvxFlashSharedObject::SearchSharedObjects(const std::string& Folder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Folder.c_str()), ::closedir);
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(dir.get()))
        names.emplace_back(e->d_name);
    // A listing in a stable order: the order the file system gives is arbitrary.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = Folder + (Folder.back() == '/' ? "" : "/") + name;
        struct stat st {};
        // lstat does not follow links, so a symbolic link is neither folder nor regular file here
        // and the recursion cannot run in a circle through one. Names with a leading dot, "." and
        // ".." among them, are not descended into.
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (name[0] != '.') SearchSharedObjects(path);
        } else if (S_ISREG(st.st_mode) && AsciiLowerCase(name.substr(0, name.rfind('.'))) == FSharedObjectName) {
            ReadSharedObjectFile(path);
        }
    }
}

void TvxFlashSharedObject::ReadSharedObjectFile(const std::string& FileName) {
    try {
        std::ifstream in(FileName, std::ios::binary);
        if (!in) return;
        const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        TAmfReader r{data};
        // Checked first because the signature lies in bytes 6 to 9: a file of fewer than 16 bytes
        // raises here and is passed over.
        r.Need(16);
        if (data.compare(6, 4, "TCSO") != 0) return;
        r.Skip(16);
        r.ReadAmfString();
        r.Skip(4);
        std::string url, query;
        // Lower than FYoungest's start of -1.0, so an object without a "datetime" number can never
        // be chosen.
        double dateTime = -2.0;
        while (data.size() > 1 && r.Pos < data.size() - 1) {
            const std::string name = AsciiLowerCase(r.ReadAmfString());
            const unsigned type = r.Byte();
            if (type == 0) {
                const double d = r.ReadAmfNumber();
                if (name == "datetime") dateTime = d;
            } else if (type == 2) {
                std::string s = r.ReadAmfString();
                if (name == "url")
                    url = std::move(s);
                else if (name == "query")
                    query = std::move(s);
            } else {
                // The length of other value types is not known here, so the next name cannot be
                // found. The whole file is given up, even if url and query were already read.
                return;
            }
            r.Skip(1);
        }
        // Strictly greater: of two objects with the same time the first in sorted order stays. The
        // four fields change together, so that FFilename names the file whose age Search tests.
        if (dateTime > FYoungest && !url.empty() && !query.empty()) {
            FYoungest = dateTime;
            FUrl = url;
            FQuery = query;
            FFilename = FileName;
        }
    } catch (const std::exception&) {
        // A damaged file is passed over; the search goes on.
    }
}

std::string GetSharedObjectUrl(TvxFlashSharedObject& Reader, const std::string& Name) {
    std::string url = Reader.GetUrlChrome(Name);
    if (url.empty()) url = Reader.GetUrl(Name);
    return url;
}

std::string GetLoaderSettingsUrl() {
    TvxFlashSharedObject reader;
    return GetSharedObjectUrl(reader, "LoaderSettings");
}
