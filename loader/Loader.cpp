/*
 * Installs or updates programs from a link. SetupURL and UpdateURL take the link apart, accept it
 * only from a configured service host, and call Download, which fetches a setup and its detached
 * signature, first through the environment's proxies and then, if needed, through the stored proxy
 * settings. Download checks signature and version on one open descriptor, and that descriptor is
 * what gets executed, so a file exchanged at the path meanwhile is not run. FAbort is the shared
 * cancel flag: progress and credential callbacks set it, and later steps test it. FTempPath holds
 * the downloads until the destructor clears it.
 */
#include "loader/Loader.h"
#include "loader/Loader.Sources.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/Shared.CommonSettings.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.XMLFile.h"
#include "common/vxLog.h"
#include "loader/setup/Setup.Archive.h"
#include "loader/vxProgressWindow.h"
#include "net/vxHTTP.h"
#include "net/vxSocketTCP.h"
#include "net/vxSocketUri.h"
#include "platform/http/HttpTransfer.h"

extern char** environ;

namespace {

// What the network answered in place of a setup, kept for the user to read.
constexpr const char* cErrorPage = "error.txt";
// The setup program's exit codes for a package it refused and a folder it could not write.
constexpr int cSetupRefused = 3, cSetupCannotWrite = 4;
// A setup of both programs is a small part of this; a longer download is no setup of ours and is not kept.
constexpr int64_t cMaxSetupBytes = 512 * 1024 * 1024;

// The media type of a response's header block, lower case, without parameters.
std::string ContentTypeOf(const std::string& lHeader) {
    const std::string h = AsciiLowerCase(lHeader);
    // The search text starts with a line break so that the name matches only at the start of a
    // line; at + 14 is the first character after the colon. "Content-Type: Text/HTML;
    // charset=utf-8" gives "text/html".
    const size_t at = h.find("\ncontent-type:");
    if (at == std::string::npos) return {};
    std::string v = h.substr(at + 14, h.find_first_of(";\r\n", at + 14) - (at + 14));
    while (!v.empty() && v.front() == ' ')
        v.erase(0, 1);
    while (!v.empty() && v.back() == ' ')
        v.pop_back();
    return v;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// One relative path of plain names: no empty, "." or ".." part, no leading "/", no backslash.
bool SafeRelativePath(const std::string& p, bool lSingleName) {
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos || p.find('\0') != std::string::npos)
        return false;
    if (lSingleName && p.find('/') != std::string::npos) return false;
    std::stringstream ss(p);
    std::string part;
    while (std::getline(ss, part, '/'))
        if (part.empty() || part == "." || part == "..") return false;
    // getline yields no last empty part for a trailing slash, so "a/b/" gets through the loop as
    // "a" and "b" and is refused here.
    return p.back() != '/';
}

std::string Hex(int code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(code));
    return buf;
}

bool MakeFolders(const std::string& path) {
    std::string sofar;
    std::stringstream ss(path);
    std::string part;
    while (std::getline(ss, part, '/')) {
        if (part.empty()) {
            if (sofar.empty()) sofar = "/";
            continue;
        }
        sofar += (sofar.empty() || sofar.back() == '/' ? "" : "/") + part;
        // A folder that exists already is fine, so a repeated call succeeds. EEXIST would also
        // come from a plain file of that name; SetupURL's access test on the path with its
        // trailing slash catches that one.
        if (::mkdir(sofar.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The query keys of a join link, percent-decoded, "+" read as a blank.
std::vector<std::pair<std::string, std::string>> QueryKeys(const std::string& q) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::stringstream ss(q);
    std::string item;
    auto decode = [](std::string s) {
        for (char& c : s)
            if (c == '+') c = ' ';
        return UTF8Encode(TUri::UnescapeDataString(UTF8Decode(s)));
    };
    while (std::getline(ss, item, '&')) {
        // Items are cut apart before decoding, so an encoded "&" or "=" stays inside its value:
        // "path=a%26b" gives the value "a&b". A key without "=" is kept with an empty value, which
        // is how "update" can be given.
        const size_t eq = item.find('=');
        keys.emplace_back(decode(item.substr(0, eq)), eq == std::string::npos ? "" : decode(item.substr(eq + 1)));
    }
    return keys;
}

} // namespace

TLoaderSettings DefaultLoaderSettings() {
    TLoaderSettings s;
    s.Signer = DefaultSignerSettings();
    const std::string data = Env("XDG_DATA_HOME");
    // A base folder is taken from its XDG or TMPDIR variable only when that is absolute; an empty
    // or relative value gives way to the default, so the current folder does not decide where
    // things go.
    s.InstallBase = !data.empty() && data[0] == '/' ? data : Env("HOME") + "/.local/share";
    const std::string tmp = Env("TMPDIR");
    s.TempBase = !tmp.empty() && tmp[0] == '/' ? tmp : "/tmp";
    return s;
}

TLoaderSettings LoadLoaderSettings(const std::string& FileName) {
    TLoaderSettings s = DefaultLoaderSettings();
    s.SettingsFile = FileName;
    // Without a slash rfind gives npos, and npos + 1 is 0, so folder is empty and relative values
    // stay relative to the current folder. With "/etc/vx/loader.conf" it is "/etc/vx/".
    const std::string folder = FileName.substr(0, FileName.rfind('/') + 1);
    auto beside = [&](const std::string& v) { return v.empty() || v[0] == '/' ? v : folder + v; };
    std::ifstream in(FileName);
    std::string line;
    bool issuers = false, subjects = false;
    // A file that cannot be opened gives no lines, so the defaults stand. Text after the first "="
    // is taken whole, blanks included; a repeated single-value key keeps its last value.
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "ServiceHost")
            s.ServiceHosts.push_back(AsciiLowerCase(value));
        else if (key == "TrustBundle")
            s.Signer.Trust.TrustBundle = UTF8Decode(beside(value));
        else if (key == "SignerName")
            s.Signer.Trust.SignerName = UTF8Decode(value);
        else if (key == "InstallBase")
            s.InstallBase = value;
        else if (key == "CAFile")
            s.CAFile = beside(value);
        else if (key == "Issuer") {
            // The first Issuer line drops the default list and later ones add to the new list, so
            // a file either keeps the defaults or replaces them whole. Subject works the same way.
            if (!issuers) s.Signer.Issuers.clear();
            issuers = true;
            s.Signer.Issuers.push_back(UTF8Decode(value));
        } else if (key == "Subject") {
            if (!subjects) s.Signer.Subjects.clear();
            subjects = true;
            s.Signer.Subjects.push_back(UTF8Decode(value));
        }
    }
    return s;
}

bool ParseVersion(const std::string& Text, uint32_t (&lParts)[4]) {
    size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= Text.size() || Text[pos] < '0' || Text[pos] > '9') return false;
        uint64_t v = 0;
        while (pos < Text.size() && Text[pos] >= '0' && Text[pos] <= '9') {
            v = v * 10 + static_cast<uint64_t>(Text[pos++] - '0');
            // Testing after each digit keeps v below 2^32 before the next multiplication, so the
            // 64-bit sum cannot overflow however long the number is.
            if (v > 0xFFFFFFFFu) return false;
        }
        lParts[i] = static_cast<uint32_t>(v);
        if (i < 3) {
            if (pos >= Text.size() || Text[pos] != '.') return false;
            ++pos;
        }
    }
    return pos == Text.size();
}

int CompareVersions(const std::string& A, const std::string& B, bool& lComparable) {
    uint32_t a[4], b[4];
    lComparable = ParseVersion(A, a) && ParseVersion(B, b);
    if (!lComparable) return 1;
    for (int i = 0; i < 4; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

std::string DownloadDetail(const TLoader::TDownloadResult& r) {
    std::string d = r.ErrorMsg;
    if (r.Authenticode != 0) d += (d.empty() ? "" : " / ") + std::string("Authenticode = ") + Hex(r.Authenticode);
    if (r.StatusCode != 0) d += (d.empty() ? "" : " / ") + std::string("StatusCode = ") + std::to_string(r.StatusCode);
    return d;
}

void TakeLoaderMutex() {
    // The descriptor is kept for the life of the process, because closing it would drop the lock.
    // The lock is shared, so several loaders can hold it at once, and O_CLOEXEC keeps started
    // programs from inheriting it.
    static int fd = -1;
    if (fd >= 0) return;
    std::string dir = Env("XDG_RUNTIME_DIR");
    if (dir.empty() || dir[0] != '/') dir = "/tmp";
    fd = ::open((dir + "/VXLOADERMTX." + std::to_string(::getuid()) + ".lock").c_str(),
                O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        // Another update holds it; nothing waits on the mark.
    }
}

TLoader::TLoader(TLoaderSettings lSettings) : FSettings(std::move(lSettings)) {}

TLoader::~TLoader() {
    FreeProgressWindow();
    if (!FTempPath.empty()) {
        // The folder is ours alone: remove what the downloads left in it.
        if (DIR* d = ::opendir(FTempPath.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                // Only the entries directly in the folder are unlinked, and rmdir removes nothing
                // but an empty folder. After the user chose to read the network's page, that page
                // and the folder stay behind for the viewer.
                if (name != "." && name != ".." && !(FKeepErrorPage && name == cErrorPage))
                    ::unlink((FTempPath + name).c_str());
            }
            ::closedir(d);
        }
        if (!FKeepErrorPage) ::rmdir(FTempPath.c_str());
    }
}

void TLoader::ShowMessage(const std::string& Text) {
    if (OnShowMessage)
        OnShowMessage(Text);
    else
        std::fprintf(stderr, "Error: %s\n", Text.c_str());
}

void TLoader::CreateProgressWindow(const String& Product) {
    if (FProgressWindow || !OnCreateProgressWindow) return;
    FProgressWindow = OnCreateProgressWindow();
    if (!FProgressWindow) return;
    FProgressWindow->SetButtonCaption(u"Cancel");
    FProgressWindow->SetCaption(Product);
    FProgressWindow->Show();
    FProgressWindow->BringToFront();
    FProgressWindow->SetLabelCaption(u"Starting ...");
    FProgressWindow->SetPercent(0);
}

void TLoader::FreeProgressWindow() {
    if (!FProgressWindow) return;
    FProgressWindow->Hide();
    // Ownership goes to the handler; without one, the reset below destroys the window here. Either
    // way FProgressWindow ends up null, so a second call does nothing.
    if (OnFreeProgressWindow) OnFreeProgressWindow(std::move(FProgressWindow));
    FProgressWindow.reset();
}

// Interrupt is only ever set to true here, not cleared, so the caller has to start it at false and
// carry it over into FAbort where the cancel should last.
void TLoader::UpdateProgressWindow(const std::string& Caption, int Percent, bool& Interrupt) {
    if (FProgressWindow) {
        std::string text = Caption;
        // Only the first of each placeholder is filled: "Downloading [%d%%] ..." at 42 becomes
        // "Downloading [42%] ...". A negative percent, used when the size is unknown, leaves the
        // bar where it is.
        const size_t d = text.find("%d");
        if (d != std::string::npos) text.replace(d, 2, std::to_string(Percent));
        const size_t p = text.find("%%");
        if (p != std::string::npos) text.replace(p, 2, "%");
        FProgressWindow->SetLabelCaption(UTF8Decode(text));
        if (Percent >= 0) FProgressWindow->SetPercent(Percent);
        FLastPercent = Percent;
        if (FProgressWindow->GetCancel()) Interrupt = true;
    }
    if (OnCancelRequested && OnCancelRequested()) Interrupt = true;
}

bool TLoader::MakeTempPath() {
    if (!FTempPath.empty()) return true;
    std::string templ = FSettings.TempBase + "/vxloader-XXXXXX";
    // mkdtemp replaces the six X in place and creates the folder, so templ names an existing
    // folder afterwards. On failure FTempPath stays empty and the destructor then has nothing to
    // remove.
    if (!::mkdtemp(templ.data())) return false; // mode 0700
    FTempPath = templ + "/";
    return true;
}

bool TLoader::HostAllowed(const std::string& Authority) const {
    const std::string a = AsciiLowerCase(Authority);
    // The whole authority is compared, port included: an entry "host" does not admit "host:8443".
    // With no ServiceHost configured no link is accepted.
    for (const std::string& h : FSettings.ServiceHosts)
        if (h == a) return true;
    return false;
}

bool TLoader::FetchDirect(const std::string& Url, const std::string& File, int& lStatus, std::string& lError,
                          std::string& lContentType) {
    // The proxies the environment names (https_proxy, no_proxy, credentials in their URLs), as curl reads them.
    THttpSessionOptions options;
    options.UserAgent = u"Loader";
    options.Access = THttpProxyAccess::Environment;
    // The file is created executable for its owner because the setup is later run from it, and
    // O_NOFOLLOW refuses a link lying at that name.
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        lError = std::string("Unable to write the download: ") + std::strerror(errno);
        return false;
    }
    THttpSession session(options);
    THttpExchange x;
    x.Url = UTF8Decode(Url);
    x.Verb = u"GET";
    x.TimeoutSeconds = 60;
    int64_t total = -1, done = 0;
    std::string writeError;
    // Each header restarts the file and the counter, so the body of an earlier answer is not left
    // in front of the final one.
    x.OnHeader = [&](const String& header) {
        const std::string h = AsciiLowerCase(UTF8Encode(header));
        const size_t at = h.find("\ncontent-length:");
        total = at == std::string::npos ? -1 : std::atoll(h.c_str() + at + 16);
        lContentType = ContentTypeOf(h);
        done = 0;
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) writeError = std::strerror(errno);
        bool stop = false;
        UpdateProgressWindow("Downloading [%d%%] ...", 0, stop);
        if (stop) FAbort = true;
    };
    bool tooLarge = false;
    x.OnData = [&](const uint8_t* data, size_t n) {
        // Tested before writing, on the bytes really received, so the limit holds also when the
        // server states no length or a wrong one.
        if (done + static_cast<int64_t>(n) > cMaxSetupBytes) {
            tooLarge = true;
            return false;
        }
        // A short write is followed by one that gives the reason (a full disk: ENOSPC).
        for (size_t at = 0; at < n;) {
            const ssize_t w = ::write(fd, data + at, n - at);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                writeError = std::strerror(w < 0 ? errno : ENOSPC);
                return false;
            }
            at += size_t(w);
        }
        done += static_cast<int64_t>(n);
        bool stop = false;
        UpdateProgressWindow("Downloading [%d%%] ...", total > 0 ? static_cast<int>(done * 100 / total) : -1, stop);
        if (stop) FAbort = true;
        return !FAbort;
    };
    x.Cancelled = [&] {
        bool stop = false;
        if (OnCancelRequested && OnCancelRequested()) stop = true;
        if (FProgressWindow && FProgressWindow->GetCancel()) stop = true;
        if (stop) FAbort = true;
        return FAbort;
    };
    errno = 0;
    const THttpExchangeResult r = session.Perform(x);
    // close can report a write error that was held back until then; an earlier error is kept,
    // since it is nearer to the cause.
    if (::close(fd) != 0 && writeError.empty()) writeError = std::strerror(errno);
    lStatus = r.StatusCode;
    // The loader's own reasons come first, as stopping the transfer from OnData can leave an error
    // in the result too. The opening words "Unable to write" matter: Download looks for them to
    // decide against another attempt.
    if (tooLarge)
        lError = "The download is larger than a setup can be";
    else if (!writeError.empty())
        lError = "Unable to write the download: " + writeError;
    else if (r.ErrorCode != 0 && !FAbort)
        lError = UTF8Encode(r.ErrorText.empty() ? WinHttpErrorName(r.ErrorCode) : r.ErrorText);
    else if (r.StatusCode != 200 && !FAbort)
        lError = "The server answered " + std::to_string(r.StatusCode);
    return r.ErrorCode == 0 && r.StatusCode == 200 && writeError.empty() && !tooLarge && !FAbort;
}

template <class F> void TLoader::WithCommonSettings(F&& lUse) {
    TvxXmlDocumentEx document;
    const String file = GetCommonSettingsFileName();
    LoadXMLFileDocument(document, file);
    TXMLCommonSettingsData data(&document);
    data.SetOnGetDN(TGetDNEvent([](TObject*, String& lDN) { lDN = u"DEFAULT"; }));
    data.SetXMLFileName(file);
    // The settings live in document and data, which end with this call, so lUse must not keep the
    // pointer it is given.
    lUse(data.GetActiveSettings());
}

void TLoader::ApplyCommonSettings(TvxHTTP& Http) {
    WithCommonSettings([&](TXMLCommonSettings* s) {
        if (!s) return;
        Http.SetAutoProxy(s->GetAutoProxy().GetValue());
        Http.SetProxyType(static_cast<TProxyTypes>(s->GetProxyType().GetValue()));
        Http.SetProxyAddress(s->GetProxyAddress().GetValue());
        Http.SetProxyPort(s->GetProxyPort().GetValue());
        Http.SetProxyUser(s->GetProxyUser().GetValue());
        Http.SetProxyPassword(s->GetProxyPassword().GetValue());
        Http.SetProxyAutoConfigUrl(s->GetProxyAutoConfigUrl().GetValue());
    });
    Http.SetOnHTTPUnauthorized(
        THTTPUnauthorizedEvent([this](TObject* Sender, bool& Abort) { OnHTTPUnauthorized(Sender, Abort); }));
}

void TLoader::OnHTTPUnauthorized(TObject*, bool& Abort) {
    String user, password;
    bool ok = false;
    WithCommonSettings([&](TXMLCommonSettings* s) { ok = OnAskCredentials && OnAskCredentials(s, user, password); });
    // Without a handler, or when it answers false, both the request and the whole download end:
    // FAbort also keeps Download from trying on.
    if (ok && FHttp) {
        FHttp->SetProxyUser(user);
        FHttp->SetProxyPassword(password);
    } else {
        Abort = true;
        FAbort = true;
    }
}

bool TLoader::FetchThroughSettings(const std::string& Url, const std::string& File, int& lStatus, std::string& lError,
                                   std::string& lContentType) {
    TvxHTTP http;
    FHttp = &http;
    ApplyCommonSettings(http);
    http.SetMaxContentBytes(cMaxSetupBytes);
    THTTPResponse response;
    http.Get(UTF8Decode(Url), 60000, response, THTTPProgressEvent([this](TObject*, int32_t percent, bool& Interrupt) {
                 UpdateProgressWindow("Downloading [%d%%] ...", percent, Interrupt);
                 if (Interrupt) FAbort = true;
             }));
    FHttp = nullptr;
    lStatus = response.GetStatusCode();
    lError = UTF8Encode(response.GetErrorMsg());
    lContentType = ContentTypeOf(UTF8Encode(response.GetHeader()));
    // An answer other than 200 is not written to File, unlike in FetchDirect, which stores the
    // body whatever the status is. A page from the direct attempt can therefore still lie there.
    if (lStatus != 200 || FAbort) return false;
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        lError = std::string("Unable to write the download: ") + std::strerror(errno);
        return false;
    }
    const TBytes& content = response.GetContent();
    bool written =
        content.empty() || ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    if (::close(fd) != 0) written = false;
    if (!written) {
        lError = std::string("Unable to write the download: ") + (errno ? std::strerror(errno) : "the disk is full");
        ::unlink(File.c_str());
    }
    return written;
}

bool TLoader::Validate(const std::string& File, const std::string& Signature, int& Code, int& Fd) {
    // The file is opened once, and the check reads through the descriptor's /proc path, so putting
    // another file at the name afterwards has no effect on what is run. On success the caller owns
    // Fd and has to close it; on failure Fd is not touched.
    const int fd = ::open(File.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    Code =
        CheckSetupPayload(FSettings.Signer, UTF8Decode("/proc/self/fd/" + std::to_string(fd)), UTF8Decode(Signature));
    if (Code != 0) {
        ::close(fd);
        return false;
    }
    Fd = fd;
    return true;
}

std::string TLoader::VersionRefusal(int Fd) const {
    TSetupInfo info;
    std::string error;
    if (!ReadSetupInfo(Fd, info, error)) return error;
    bool comparable = false;
    if (!FInstalledVersion.empty() && CompareVersions(info.Version, FInstalledVersion, comparable) < 0 && comparable)
        return "The setup (version " + info.Version + ") is older than the installed program (version " +
               FInstalledVersion + ")";
    // A link's version has to match exactly, and texts that cannot be compared count as different.
    // UpdateURL does not set FVersion, so for an update alone this test falls away and only the
    // one above applies.
    if (!FVersion.empty() && (CompareVersions(info.Version, FVersion, comparable) != 0 || !comparable))
        return "The setup is version " + info.Version + ", the meeting link asks for version " + FVersion;
    return {};
}

TLoader::TDownloadResult TLoader::Download(const std::string& URI, const std::string& Setup) {
    TDownloadResult r;
    try {
        const std::string file = FTempPath + Setup, signature = file + ".sig";
        const std::string url = "https://" + URI, sigUrl = url + ".sig";
        // One full try, used first with FetchDirect and then with FetchThroughSettings. True means
        // that r.Fd is an open, checked setup. It does not reset r.Authenticode, so that is done
        // before the second call.
        auto attempt = [&](bool direct) {
            r.StatusCode = 0;
            r.ErrorMsg.clear();
            bool stop = false;
            UpdateProgressWindow("Downloading [%d%%] ...", 0, stop);
            if (stop) FAbort = true;
            if (FAbort) return false;
            int status = 0;
            std::string error, type;
            bool ok = direct ? FetchDirect(url, file, status, error, type)
                             : FetchThroughSettings(url, file, status, error, type);
            // Only the shared HTTP client's status is reported, as the flows show it.
            r.StatusCode = direct ? 0 : status;
            r.ErrorMsg = error;
            r.ContentType = type;
            // A disk that cannot take the setup cannot take it by another way either.
            if (!ok && error.rfind("Unable to write", 0) == 0) return false;
            bool signed_ = false;
            if (ok && !FAbort) {
                int sigStatus = 0;
                std::string sigError, sigType;
                // The signature comes the same way; a missing one leaves the setup unsigned.
                signed_ = direct ? FetchDirect(sigUrl, signature, sigStatus, sigError, sigType)
                                 : FetchThroughSettings(sigUrl, signature, sigStatus, sigError, sigType);
                if (!signed_) ::unlink(signature.c_str());
                if (!signed_ && sigError.rfind("Unable to write", 0) == 0) {
                    r.ErrorMsg = sigError;
                    return false;
                }
            }
            // The file can exist even after a refused answer, as FetchDirect creates it before
            // asking. Such a download is without signature and gets Authenticode -1, but keeps the
            // text of its own error.
            if (FAbort || ::access(file.c_str(), F_OK) != 0) return false;
            if (!signed_) {
                r.Authenticode = -1;
                if (r.ErrorMsg.empty()) r.ErrorMsg = "The setup is not signed";
                return false;
            }
            if (!Validate(file, signature, r.Authenticode, r.Fd)) {
                r.ErrorMsg = UTF8Encode(
                    ExplainSetupPayload(FSettings.Signer, UTF8Decode(file), UTF8Decode(signature), r.Authenticode));
                return false;
            }
            // Checked: the version it carries is read from the very bytes that were checked.
            r.ErrorMsg = VersionRefusal(r.Fd);
            if (!r.ErrorMsg.empty()) {
                ::close(r.Fd);
                r.Fd = -1;
                return false;
            }
            return ok;
        };
        r.Ok = attempt(true);
        // A refusal of the host's own, signed setup is the same through any proxy: no second attempt.
        const bool refusedSetup =
            !r.Ok && r.Authenticode == 0 && !r.ErrorMsg.empty() &&
            (r.ErrorMsg.rfind("The setup", 0) == 0 || r.ErrorMsg.rfind("Unable to write", 0) == 0);
        // Authenticode 0 with a text beginning "The setup" is a version refusal after a good
        // signature and ends here. "The setup is not signed" comes with -1 and "The server
        // answered 404" begins otherwise, so both go on to the second way.
        if (!r.Ok && !FAbort && !refusedSetup) {
            if (r.Fd >= 0) ::close(r.Fd), r.Fd = -1;
            const TDownloadResult first = r;
            r.Authenticode = 0;
            r.Ok = attempt(false);
            // The second way failed before reaching the host: the first one's account is the better one.
            if (!r.Ok && r.StatusCode == 0 && !first.ErrorMsg.empty() && !FAbort) {
                r.ErrorMsg = first.ErrorMsg;
                r.Authenticode = first.Authenticode;
            }
        }
        // Cancelling wins even over a finished download. The descriptor is closed after this test,
        // because turning Ok to false here is one of the cases that leave it open.
        if (FAbort) {
            r.Ok = false;
            r.ErrorMsg = "Cancelled";
        }
        if (!r.Ok && r.Fd >= 0) ::close(r.Fd), r.Fd = -1;
        // Nothing refused stays: the signature is gone, the setup too unless it is a page the user may read.
        ::unlink(signature.c_str());
        // An HTML answer stays on disk when the shared client gave a status, since OfferErrorPage
        // may show it. A setup that passed stays as well; the caller or the destructor removes it.
        if (!r.Ok && !(r.ContentType == "text/html" && r.StatusCode != 0)) ::unlink(file.c_str());
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Download");
    }
    return r;
}

std::string TLoader::InstalledVersion(const std::string& Program) const {
    // The version the setup wrote beside the program (first line of "<program>.version").
    std::ifstream in(Program + ".version");
    std::string line;
    // A missing file leaves line empty. That does not parse as a version, so SetupURL treats the
    // program as not installed and fetches the setup.
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool TLoader::ExecuteAndWait(int Fd, const std::vector<std::string>& Args, int& ExitCode, std::string& lError) {
    try {
        // The path is resolved in the child, where /proc/self is the child itself, so the
        // descriptor has to exist there under the same number.
        const std::string path = "/proc/self/fd/" + std::to_string(Fd);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : Args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The same descriptor, kept open across exec: the checked file is the one that runs.
        posix_spawn_file_actions_adddup2(&actions, Fd, Fd);
        // What the setup says goes to a file of the private folder, for the message when it fails.
        const std::string said = FTempPath + "setup.log";
        posix_spawn_file_actions_addopen(&actions, 2, said.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            lError = std::string("The setup cannot start: ") + std::strerror(rc);
            return false;
        }
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        for (;;) {
            // Polling instead of a blocking wait keeps the window moving and lets a cancel or the
            // time limit be seen within about a tenth of a second.
            const pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) break;
            if (w < 0 && errno != EINTR) return false;
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count();
            bool cancel = false;
            // The bar follows the time, not the setup's real progress: 1000 ms give (1000 + 25) /
            // 50 = 20, and from about five seconds on it stays at 100.
            UpdateProgressWindow("Installing ...", static_cast<int>(std::min<int64_t>(100, (ms + 25) / 50)), cancel);
            if (cancel || ms >= FSettings.SetupTimeoutMs) {
                // Stopped, and waited for, so that nothing writes into the program folder behind us.
                ::kill(pid, SIGTERM);
                ::waitpid(pid, &status, 0);
                if (cancel) FAbort = true;
                lError = cancel ? "Cancelled"
                                : "The setup did not finish within " + std::to_string(FSettings.SetupTimeoutMs / 1000) +
                                      " seconds";
                return false;
            }
            ::usleep(100000);
        }
        // A setup ended by a signal has no exit code of its own and is given 255, which is none of
        // the codes explained below.
        ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
        std::ifstream in(said);
        std::string line, last;
        while (std::getline(in, line))
            if (!line.empty()) last = line;
        if (last.rfind("setup: ", 0) == 0) last.erase(0, 7);
        if (ExitCode == cSetupRefused)
            lError = "The setup refused its package" + (last.empty() ? std::string() : ": " + last);
        else if (ExitCode == cSetupCannotWrite)
            lError = "The setup could not write the program folder" + (last.empty() ? std::string() : ": " + last);
        // True says that the setup ran to its end, not that it succeeded; the exit code tells
        // that, and codes other than 3 and 4 leave lError empty.
        return true;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"ExecuteAndWait");
        return false;
    }
}

bool TLoader::StartDetached(const std::string& Program, const std::vector<std::string>& Args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(Program.c_str()));
    for (const std::string& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A session of its own separates the program from the loader's terminal, so it can live on
    // after the loader ends. It is not waited for: true means started.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, Program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

void TLoader::Refuse(const std::string& lReason, const std::string& lMessage) {
    if (FProgressWindow) FProgressWindow->SetLabelCaption(UTF8Decode(lReason.empty() ? lMessage : lReason));
    std::fprintf(stderr, "loader: %s\n", lMessage.c_str());
    WriteLogLine(UTF8Decode(lMessage));
    ShowMessage(lMessage);
}

void TLoader::OfferErrorPage(const std::string& lDownload, const TDownloadResult& lResult) {
    // Only a page the network sent in place of the setup is offered, never a setup.
    if (lResult.StatusCode == 0 || lResult.ContentType != "text/html" || FTempPath.empty() || lDownload.empty()) return;
    const std::string file = FTempPath + lDownload, page = FTempPath + cErrorPage;
    struct stat st {};
    // lstat, not stat, so that a link is refused and not followed. Pages from 1 to 65534 bytes are
    // offered; others are deleted.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 || st.st_size > 65534) {
        ::unlink(file.c_str());
        return;
    }
    // A setup that is itself called error.txt already lies at the target; unlinking the target
    // first would delete the page.
    if (lDownload != cErrorPage) {
        ::unlink(page.c_str());
        if (::rename(file.c_str(), page.c_str()) != 0) {
            ::unlink(file.c_str());
            return;
        }
    }
    if (!OnAskYesNo || !OnAskYesNo("An error message was received from your network, would you like to view it?"))
        return;
    // The viewer reads it after the loader has ended.
    FKeepErrorPage = true;
    if (OnOpenFile) OnOpenFile(page);
}

bool TLoader::SetupURL(const std::string& URL) {
    try {
        std::unique_ptr<TUri> uri;
        if (!TUri::TryCreate(UTF8Decode(URL), TUriKind::Absolute, uri) || !uri) return false;
        const std::string scheme = AsciiLowerCase(UTF8Encode(uri->GetScheme()));
        const std::string authority = AsciiLowerCase(UTF8Encode(uri->GetAuthority()));
        bool update = false;
        std::string query = UTF8Encode(uri->GetQuery());
        if (!query.empty() && query[0] == '?') query.erase(0, 1);
        // Of a repeated key the last value counts, and "update" works by being present, whatever
        // its value. Unknown keys are ignored.
        for (const auto& [key, value] : QueryKeys(query)) {
            if (key == "version")
                FVersion = value;
            else if (key == "product")
                FProduct = value;
            else if (key == "setup")
                FSetup = value;
            else if (key == "path")
                FPath = value;
            else if (key == "pfpath")
                FPFPath = value;
            else if (key == "shellexec")
                FShellExec = value;
            else if (key == "update")
                update = true;
        }
        // These are needed before anything is shown or created; a link without them is refused
        // without a message. One of path and pfpath is enough.
        if (FVersion.empty() || FSetup.empty() || FShellExec.empty() || (FPath.empty() && FPFPath.empty()))
            return false;
        if ((scheme != "https" && scheme != "http") || !HostAllowed(authority)) {
            ShowMessage("The meeting link comes from \"" + authority +
                        "\", which is not a service host of the loader. To install from it, add the line "
                        "\"ServiceHost=" +
                        authority + "\" to the loader's settings (" + FSettings.SettingsFile + ").");
            return false;
        }
        // Only the service's own pages name what is downloaded, where it goes and what is started: all of
        // it stays below the install base. "path" names the install folder itself, absolute or relative.
        std::string folder = FPFPath;
        if (!FPath.empty()) {
            folder = FPath;
            const std::string base = FSettings.InstallBase + "/";
            // With the base "/home/u/share" the path "/home/u/share/Vx/App/" becomes "Vx/App". An
            // absolute path elsewhere keeps its leading slash and is refused by SafeRelativePath
            // below.
            if (folder.rfind(base, 0) == 0) folder = folder.substr(base.size());
            while (!folder.empty() && folder.back() == '/')
                folder.pop_back();
        }
        if (!SafeRelativePath(FSetup, false) || !SafeRelativePath(FShellExec, true) ||
            !SafeRelativePath(folder, false)) {
            ShowMessage("The meeting link names a setup, a program or a folder outside the loader's folders.");
            return false;
        }
        // From here on FPath is the absolute install folder with a trailing slash, which the
        // program's path and the setup's --dir argument rely on.
        FPath = FSettings.InstallBase + "/" + folder + "/";
        if (!MakeFolders(FPath) || ::access(FPath.c_str(), W_OK) != 0) {
            ShowMessage("Unable to write to your system.");
            return false;
        }
        const std::string program = FPath + FShellExec;
        // Reads the version file anew at each call, so the same test serves before and after the
        // setup runs. A version that cannot be compared counts as not installed.
        auto installed = [&](bool lOrNewer) {
            if (::access(program.c_str(), X_OK) != 0) return false;
            bool comparable = false;
            const int c = CompareVersions(InstalledVersion(program), FVersion, comparable);
            return comparable && (c == 0 || (lOrNewer && c > 0));
        };
        if (::access(program.c_str(), X_OK) == 0) FInstalledVersion = InstalledVersion(program);
        TDownloadResult result;
        bool ran = false;
        std::string reason;
        // Never an older setup over a newer program.
        if (!installed(true) || (update && installed(false))) {
            if (!MakeTempPath()) {
                ShowMessage("Unable to write to your system.");
                return false;
            }
            // FSetup may carry folders that belong to the URL; locally only its last part is used,
            // since the private folder is flat.
            const std::string setup = FSetup.substr(FSetup.rfind('/') + 1);
            CreateProgressWindow(UTF8Decode(FProduct));
            result = Download(authority + "/" + FSetup, setup);
            if (result.Ok) {
                ran = true;
                bool ignored = false;
                UpdateProgressWindow("Installing ...", 100, ignored);
                int exitCode = 0;
                const bool ended = ExecuteAndWait(result.Fd, {"--silent", "--dir=" + FPath}, exitCode, reason);
                ::close(result.Fd);
                ::unlink((FTempPath + setup).c_str());
                if (ended && (exitCode == 100 || exitCode == 1))
                    ShowMessage("You must restart Linux to complete the web components update.");
                else if (ended && exitCode != 0 && reason.empty())
                    reason = "The setup ended with code " + std::to_string(exitCode);
            }
            // What counts is the program now on disk, not the exit code: a setup that reports
            // failure but leaves the wanted version counts as installed.
            if (!installed(true)) {
                const std::string detail = ran ? reason : DownloadDetail(result);
                const std::string message = ran ? "Unable to install web components.  [" + detail + "]."
                                                : "Unable to download web components.  [" + detail + "]";
                Refuse(ran ? reason : result.ErrorMsg, message);
                FreeProgressWindow();
                if (!ran && !FAbort) OfferErrorPage(setup, result);
                return false;
            }
            FreeProgressWindow();
        }
        if (installed(true)) return StartDetached(program, {"/URL=" + URL});
        ShowMessage("Unable to install web components.  [].");
        return false;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"SetupURL");
        FreeProgressWindow();
        return false;
    }
}

bool TLoader::UpdateURL(const std::string& URL) {
    try {
        TakeLoaderMutex();
        std::unique_ptr<TUri> uri;
        if (!TUri::TryCreate(UTF8Decode(URL), TUriKind::Absolute, uri) || !uri) return false;
        const std::string authority = AsciiLowerCase(UTF8Encode(uri->GetAuthority()));
        const std::string path = UTF8Encode(uri->GetAbsolutePath());
        FSetup = path.substr(path.rfind('/') + 1);
        // The order matters: an empty path gives an empty FSetup and returns before substr(1),
        // which would throw on it.
        if (FSetup.empty() || !SafeRelativePath(path.substr(1), false)) return false;
        if (!HostAllowed(authority)) {
            ShowMessage("The update comes from \"" + authority +
                        "\", which is not a service host of the loader. To update from it, add the line "
                        "\"ServiceHost=" +
                        authority + "\" to the loader's settings (" + FSettings.SettingsFile + ").");
            return false;
        }
        FProduct = "Updating ...";
        if (AsciiLowerCase(FSetup) == "lqsetup.exe" || AsciiLowerCase(FSetup) == "lqsetup") {
            const size_t slash = path.rfind('/');
            // The build is read from the five characters before the last slash:
            // "/files/12345/lqsetup" gives 12345. A single character that is no digit turns n into
            // -1 for good, and the caption then says Build 0.
            const std::string build = slash >= 5 ? path.substr(slash - 5, 5) : std::string();
            int n = 0;
            for (char c : build)
                n = (c >= '0' && c <= '9' && n >= 0) ? n * 10 + (c - '0') : -1;
            FProduct =
                "Updating the Application (Build " + std::to_string(build.size() == 5 && n >= 0 ? n : 0) + ") ...";
        }
        if (!MakeTempPath()) {
            ShowMessage("Unable to write to your system.");
            return false;
        }
        // The programs it updates live beside the loader; the setup must not take them back.
        std::string folder = FSettings.ProgramFolder;
        while (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        // The installed version comes from "lq.version" in the program folder; if it is missing,
        // the text is empty and no downgrade test takes place.
        FInstalledVersion = folder.empty() ? std::string() : InstalledVersion(folder + "/lq");
        CreateProgressWindow(UTF8Decode(FProduct));
        TDownloadResult result = Download(authority + path + UTF8Encode(uri->GetQuery()), FSetup);
        bool ok = false;
        if (result.Ok && folder.empty()) result.ErrorMsg = "The loader does not know its own folder";
        if (result.Ok && !folder.empty()) {
            bool ignored = false;
            UpdateProgressWindow("Installing ...", 100, ignored);
            // Detached, from the checked descriptor: the setup goes on after the loader ended.
            const std::string fdPath = "/proc/self/fd/" + std::to_string(result.Fd);
            std::vector<std::string> args{"--silent", "--dir=" + folder};
            std::vector<char*> argv{const_cast<char*>(fdPath.c_str())};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, result.Fd, result.Fd);
            posix_spawnattr_t attr;
            posix_spawnattr_init(&attr);
            posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
            pid_t pid = 0;
            // Success means only that the setup started; its exit code is not seen. The destructor
            // may unlink the file under it, which does not disturb a program already running.
            ok = ::posix_spawn(&pid, fdPath.c_str(), &actions, &attr, argv.data(), environ) == 0;
            posix_spawnattr_destroy(&attr);
            posix_spawn_file_actions_destroy(&actions);
        }
        // The child has its own copy of the descriptor, so closing this one does not affect it.
        if (result.Fd >= 0) ::close(result.Fd);
        if (!ok) {
            std::string detail = DownloadDetail(result);
            if (detail.empty()) detail = "Not Installed";
            Refuse(result.ErrorMsg, "Unable to update.  [" + detail + "]");
        }
        FreeProgressWindow();
        return ok;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"UpdateURL");
        FreeProgressWindow();
        return false;
    }
}
