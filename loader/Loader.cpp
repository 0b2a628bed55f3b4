#include "loader/Loader.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/Shared.CommonSettings.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.XMLFile.h"
#include "common/vxLog.h"
#include "loader/vxProgressWindow.h"
#include "net/vxHTTP.h"
#include "net/vxSocketTCP.h"
#include "net/vxSocketUri.h"
#include "platform/http/HttpTransfer.h"

extern char** environ;

namespace {

// What the network answered in place of a setup, kept for the user to read.
constexpr const char* cErrorPage = "error.txt";
// A setup of both programs is a small part of this; a longer download is no setup of ours and is not kept.
constexpr int64_t cMaxSetupBytes = 512 * 1024 * 1024;

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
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
    s.InstallBase = !data.empty() && data[0] == '/' ? data : Env("HOME") + "/.local/share";
    const std::string tmp = Env("TMPDIR");
    s.TempBase = !tmp.empty() && tmp[0] == '/' ? tmp : "/tmp";
    return s;
}

TLoaderSettings LoadLoaderSettings(const std::string& FileName) {
    TLoaderSettings s = DefaultLoaderSettings();
    std::ifstream in(FileName);
    std::string line;
    bool issuers = false, subjects = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "ServiceHost")
            s.ServiceHosts.push_back(Lower(value));
        else if (key == "TrustBundle")
            s.Signer.Trust.TrustBundle = UTF8Decode(value);
        else if (key == "SignerName")
            s.Signer.Trust.SignerName = UTF8Decode(value);
        else if (key == "InstallBase")
            s.InstallBase = value;
        else if (key == "CAFile")
            s.CAFile = value;
        else if (key == "Issuer") {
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
    if (OnFreeProgressWindow) OnFreeProgressWindow(std::move(FProgressWindow));
    FProgressWindow.reset();
}

void TLoader::UpdateProgressWindow(const std::string& Caption, int Percent, bool& Interrupt) {
    if (FProgressWindow) {
        std::string text = Caption;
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
    if (!::mkdtemp(templ.data())) return false; // mode 0700
    FTempPath = templ + "/";
    return true;
}

bool TLoader::HostAllowed(const std::string& Authority) const {
    const std::string a = Lower(Authority);
    for (const std::string& h : FSettings.ServiceHosts)
        if (h == a) return true;
    return false;
}

bool TLoader::FetchDirect(const std::string& Url, const std::string& File, int& lStatus, std::string& lError) {
    // The proxy the environment names for HTTPS (host:port, with or without "http://").
    THttpSessionOptions options;
    options.UserAgent = u"Loader";
    std::string proxy = Env("https_proxy");
    if (proxy.empty()) proxy = Env("HTTPS_PROXY");
    if (!proxy.empty()) {
        const size_t s = proxy.find("://");
        if (s != std::string::npos) proxy = proxy.substr(s + 3);
        while (!proxy.empty() && proxy.back() == '/')
            proxy.pop_back();
        const size_t colon = proxy.rfind(':');
        options.Access = THttpProxyAccess::Named;
        options.ProxyHost = UTF8Decode(proxy.substr(0, colon));
        options.ProxyPort = colon == std::string::npos ? 80 : std::atoi(proxy.c_str() + colon + 1);
    }
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        lError = "Unable to write the download";
        return false;
    }
    THttpSession session(options);
    THttpExchange x;
    x.Url = UTF8Decode(Url);
    x.Verb = u"GET";
    x.TimeoutSeconds = 60;
    int64_t total = -1, done = 0;
    bool writeFailed = false;
    x.OnHeader = [&](const String& header) {
        const std::string h = Lower(UTF8Encode(header));
        const size_t at = h.find("\ncontent-length:");
        total = at == std::string::npos ? -1 : std::atoll(h.c_str() + at + 16);
        done = 0;
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) writeFailed = true;
        bool stop = false;
        UpdateProgressWindow("Downloading [%d%%] ...", 0, stop);
        if (stop) FAbort = true;
    };
    bool tooLarge = false;
    x.OnData = [&](const uint8_t* data, size_t n) {
        if (done + static_cast<int64_t>(n) > cMaxSetupBytes) {
            tooLarge = true;
            return false;
        }
        if (::write(fd, data, n) != static_cast<ssize_t>(n)) {
            writeFailed = true;
            return false;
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
    const THttpExchangeResult r = session.Perform(x);
    ::close(fd);
    lStatus = r.StatusCode;
    if (r.ErrorCode != 0) lError = UTF8Encode(WinHttpErrorName(r.ErrorCode));
    if (tooLarge) lError = "The download is larger than a setup can be";
    return r.ErrorCode == 0 && r.StatusCode == 200 && !writeFailed && !tooLarge && !FAbort;
}

template <class F> void TLoader::WithCommonSettings(F&& lUse) {
    TvxXmlDocumentEx document;
    const String file = GetCommonSettingsFileName();
    LoadXMLFileDocument(document, file);
    TXMLCommonSettingsData data(&document);
    data.SetOnGetDN(TGetDNEvent([](TObject*, String& lDN) { lDN = u"DEFAULT"; }));
    data.SetXMLFileName(file);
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
    if (ok && FHttp) {
        FHttp->SetProxyUser(user);
        FHttp->SetProxyPassword(password);
    } else {
        Abort = true;
        FAbort = true;
    }
}

bool TLoader::FetchThroughSettings(const std::string& Url, const std::string& File, int& lStatus, std::string& lError) {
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
    if (lStatus != 200 || FAbort) return false;
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) return false;
    const TBytes& content = response.GetContent();
    const bool written =
        content.empty() || ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    ::close(fd);
    return written;
}

bool TLoader::Validate(const std::string& File, const std::string& Signature, int& Code, int& Fd) {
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

TLoader::TDownloadResult TLoader::Download(const std::string& URI, const std::string& Setup) {
    TDownloadResult r;
    try {
        const std::string file = FTempPath + Setup, signature = file + ".sig";
        const std::string url = "https://" + URI, sigUrl = url + ".sig";
        auto attempt = [&](bool direct) {
            r.StatusCode = 0;
            r.ErrorMsg.clear();
            bool stop = false;
            UpdateProgressWindow("Downloading [%d%%] ...", 0, stop);
            if (stop) FAbort = true;
            if (FAbort) return false;
            int status = 0;
            std::string error;
            bool ok = direct ? FetchDirect(url, file, status, error) : FetchThroughSettings(url, file, status, error);
            // Only the shared HTTP client's status is reported, as the flows show it.
            r.StatusCode = direct ? 0 : status;
            r.ErrorMsg = error;
            if (!FAbort) {
                int sigStatus = 0;
                std::string sigError;
                // The signature comes the same way; a missing one leaves the setup unsigned.
                const bool sigOk = direct ? FetchDirect(sigUrl, signature, sigStatus, sigError)
                                          : FetchThroughSettings(sigUrl, signature, sigStatus, sigError);
                if (!sigOk) ::unlink(signature.c_str());
            }
            if (FAbort) return false;
            if (::access(file.c_str(), F_OK) == 0) {
                if (::access(signature.c_str(), F_OK) != 0)
                    r.Authenticode = -1;
                else if (Validate(file, signature, r.Authenticode, r.Fd))
                    return ok;
            }
            return false;
        };
        r.Ok = attempt(true);
        if (!r.Ok && !FAbort) {
            if (r.Fd >= 0) ::close(r.Fd), r.Fd = -1;
            r.Authenticode = 0;
            r.Ok = attempt(false);
        }
        if (FAbort) {
            r.Ok = false;
            r.ErrorMsg = "Cancelled";
        }
        if (!r.Ok && r.Fd >= 0) ::close(r.Fd), r.Fd = -1;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Download");
    }
    return r;
}

std::string TLoader::InstalledVersion(const std::string& Program) const {
    // The version the setup wrote beside the program (first line of "<program>.version").
    std::ifstream in(Program + ".version");
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

bool TLoader::ExecuteAndWait(int Fd, const std::vector<std::string>& Args, int& ExitCode) {
    try {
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
        pid_t pid = 0;
        const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        // An installer that takes long is waited for: the installed version is tested only after it.
        const auto started = std::chrono::steady_clock::now();
        int status = 0;
        for (;;) {
            const pid_t w = ::waitpid(pid, &status, WNOHANG);
            if (w == pid) break;
            if (w < 0 && errno != EINTR) return false;
            ::usleep(100000);
            const auto ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                    .count();
            bool ignored = false;
            UpdateProgressWindow("Installing ...", static_cast<int>(std::min<int64_t>(100, (ms + 25) / 50)), ignored);
        }
        ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, Program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    return rc == 0;
}

void TLoader::OfferErrorPage(const std::string& lDownload, int lStatusCode) {
    if (lStatusCode == 0 || FTempPath.empty() || lDownload.empty()) return;
    const std::string file = FTempPath + lDownload, page = FTempPath + cErrorPage;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 1 || st.st_size > 65534) return;
    if (lDownload != cErrorPage) {
        ::unlink(page.c_str());
        if (::rename(file.c_str(), page.c_str()) != 0) return;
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
        const std::string scheme = Lower(UTF8Encode(uri->GetScheme()));
        const std::string authority = Lower(UTF8Encode(uri->GetAuthority()));
        bool update = false;
        std::string query = UTF8Encode(uri->GetQuery());
        if (!query.empty() && query[0] == '?') query.erase(0, 1);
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
        if (FVersion.empty() || FSetup.empty() || FShellExec.empty() || (FPath.empty() && FPFPath.empty()))
            return false;
        // Only the service's own pages name what is downloaded, where it goes and what is started.
        if ((scheme != "https" && scheme != "http") || !HostAllowed(authority) || !SafeRelativePath(FSetup, false) ||
            !SafeRelativePath(FShellExec, true) || !SafeRelativePath(FPFPath, false))
            return false;
        FPath = FSettings.InstallBase + "/" + FPFPath + "/";
        if (!MakeFolders(FPath) || ::access(FPath.c_str(), W_OK) != 0) {
            ShowMessage("Unable to write to your system.");
            return false;
        }
        const std::string program = FPath + FShellExec;
        auto installed = [&](bool lOrNewer) {
            if (::access(program.c_str(), X_OK) != 0) return false;
            bool comparable = false;
            const int c = CompareVersions(InstalledVersion(program), FVersion, comparable);
            return comparable && (c == 0 || (lOrNewer && c > 0));
        };
        TDownloadResult result;
        bool ran = false;
        // Never an older setup over a newer program.
        if (!installed(true) || (update && installed(false))) {
            if (!MakeTempPath()) {
                ShowMessage("Unable to write to your system.");
                return false;
            }
            const std::string setup = FSetup.substr(FSetup.rfind('/') + 1);
            CreateProgressWindow(UTF8Decode(FProduct));
            result = Download(authority + "/" + FSetup, setup);
            if (result.Ok) {
                ran = true;
                bool ignored = false;
                UpdateProgressWindow("Installing ...", 100, ignored);
                int exitCode = 0;
                ExecuteAndWait(result.Fd, {"--silent", "--dir=" + FPath}, exitCode);
                ::close(result.Fd);
                if (exitCode == 100 || exitCode == 1)
                    ShowMessage("You must restart Windows to complete the web components update.");
            }
            FreeProgressWindow();
        }
        if (installed(true)) {
            return StartDetached(program, {"/URL=" + URL});
        }
        const std::string detail = DownloadDetail(result);
        if (ran) {
            ShowMessage("Unable to install web components.  [" + detail + "].");
        } else {
            ShowMessage("Unable to download web components.  [" + detail + "]");
            if (!FAbort) OfferErrorPage(FSetup.substr(FSetup.rfind('/') + 1), result.StatusCode);
        }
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
        const std::string authority = Lower(UTF8Encode(uri->GetAuthority()));
        const std::string path = UTF8Encode(uri->GetAbsolutePath());
        FSetup = path.substr(path.rfind('/') + 1);
        if (FSetup.empty() || !HostAllowed(authority) || !SafeRelativePath(path.substr(1), false)) return false;
        FProduct = "Updating ...";
        if (Lower(FSetup) == "lqsetup.exe" || Lower(FSetup) == "lqsetup") {
            const size_t slash = path.rfind('/');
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
        CreateProgressWindow(UTF8Decode(FProduct));
        TDownloadResult result = Download(authority + path + UTF8Encode(uri->GetQuery()), FSetup);
        bool ok = false;
        if (result.Ok) {
            bool ignored = false;
            UpdateProgressWindow("Installing ...", 100, ignored);
            // Detached, from the checked descriptor: the setup goes on after the loader ended.
            const std::string fdPath = "/proc/self/fd/" + std::to_string(result.Fd);
            std::vector<std::string> args{"--silent"};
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
            ok = ::posix_spawn(&pid, fdPath.c_str(), &actions, &attr, argv.data(), environ) == 0;
            posix_spawnattr_destroy(&attr);
            posix_spawn_file_actions_destroy(&actions);
            ::close(result.Fd);
        }
        if (!ok) {
            std::string detail = DownloadDetail(result);
            if (detail.empty()) detail = "Not Installed";
            ShowMessage("Unable to update.  [" + detail + "]");
        }
        FreeProgressWindow();
        return ok;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"UpdateURL");
        FreeProgressWindow();
        return false;
    }
}
