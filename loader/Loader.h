// The loader's two flows: install-and-start (a join link: make sure the conference client of the wanted
// version is installed, then start it with the link) and update (download, check and start a setup
// without waiting). Downloads are HTTPS only, into a private temporary folder; a setup runs only after
// its detached signature passed the signer check, and from the very file that was checked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "loader/Loader.SetupSigner.h"
#include "platform/rtl/SysUtils.h"

class TvxProgressWindow;
class TvxHTTP;
class TXMLCommonSettings;

struct TLoaderSettings {
    TLoaderSignerSettings Signer;
    // Hosts (with ":port" when not 443) allowed to name a setup in a join link or an update address.
    std::vector<std::string> ServiceHosts;
    // Base of install folders ("$XDG_DATA_HOME", else "~/.local/share").
    std::string InstallBase;
    // Where the private download folders are made ("$TMPDIR", else "/tmp").
    std::string TempBase;
    // Trust store of the HTTPS downloads; empty: the system's.
    std::string CAFile;
    // The file these came from, named in the messages that ask for a setting.
    std::string SettingsFile;
    // The loader's own folder: an update's setup unpacks here (the programs it updates live beside it).
    std::string ProgramFolder;
    // How long a setup may run before the loader goes on without it.
    int SetupTimeoutMs = 60000;
};

// "key=value" lines: ServiceHost (repeated), TrustBundle, SignerName, Issuer and Subject (repeated; the
// built-in lists when none is given), InstallBase, CAFile. Missing keys keep the defaults. A relative
// TrustBundle or CAFile is taken from the settings file's folder.
TLoaderSettings LoadLoaderSettings(const std::string& FileName);
TLoaderSettings DefaultLoaderSettings();

// Compares all four numbers of two "a.b.c.d" versions: <0, 0, >0; an empty or malformed one never equals.
bool ParseVersion(const std::string& Text, uint32_t (&lParts)[4]);
int CompareVersions(const std::string& A, const std::string& B, bool& lComparable);

class TLoader : public TObject {
  public:
    explicit TLoader(TLoaderSettings lSettings);
    ~TLoader() override;

    bool SetupURL(const std::string& URL);
    bool UpdateURL(const std::string& URL);

    // Hooks of the program (tests replace them): a message for the user; the proxy credentials dialog
    // (true on OK); the progress window's factory (none: no window).
    std::function<void(const std::string&)> OnShowMessage;
    std::function<bool(TXMLCommonSettings* lSettings, String& lUser, String& lPassword)> OnAskCredentials;
    std::function<std::unique_ptr<TvxProgressWindow>()> OnCreateProgressWindow;
    // Takes the window when the flow is done with it (the window is freed on the main thread).
    std::function<void(std::unique_ptr<TvxProgressWindow>)> OnFreeProgressWindow;
    // Polled with the window's Esc: true stops the download.
    std::function<bool()> OnCancelRequested;
    // A question with Yes, No and Cancel: true for Yes. None: nothing is asked.
    std::function<bool(const std::string&)> OnAskYesNo;
    // Shows the user a file they chose to read (the desktop's opener). None: nothing is shown.
    std::function<void(const std::string&)> OnOpenFile;

    bool GetAbort() const { return FAbort; }
    // The folder the last download went to (removed with the loader, but for an error page the user
    // chose to read, which stays for the viewer).
    const std::string& GetTempPath() const { return FTempPath; }

    struct TDownloadResult {
        bool Ok = false;
        std::string ErrorMsg;
        int StatusCode = 0;
        int Authenticode = 0;
        int Fd = -1;             // the checked setup, open for reading
        std::string ContentType; // of the server's last answer to the setup's address ("text/html")
    };
    // Host + "/" + path, no scheme.
    TDownloadResult Download(const std::string& URI, const std::string& Setup);

  private:
    void ShowMessage(const std::string& Text);
    void CreateProgressWindow(const String& Product);
    void FreeProgressWindow();
    void UpdateProgressWindow(const std::string& Caption, int Percent, bool& Interrupt);
    bool MakeTempPath();
    bool HostAllowed(const std::string& Authority) const;
    bool FetchDirect(const std::string& Url, const std::string& File, int& lStatus, std::string& lError,
                     std::string& lContentType);
    bool FetchThroughSettings(const std::string& Url, const std::string& File, int& lStatus, std::string& lError,
                              std::string& lContentType);
    // The checked setup's version against the link's and the installed program's; empty when it may run.
    std::string VersionRefusal(int Fd) const;
    // A refusal the user reads: in the progress window, in the log, then in a message box.
    void Refuse(const std::string& lReason, const std::string& lMessage);
    void ApplyCommonSettings(TvxHTTP& Http);
    template <class F> void WithCommonSettings(F&& lUse);
    void OnHTTPUnauthorized(TObject* Sender, bool& Abort);
    bool Validate(const std::string& File, const std::string& Signature, int& Code, int& Fd);
    std::string InstalledVersion(const std::string& Program) const;
    // False when the setup did not end in time or the user pressed Esc (it is then stopped).
    bool ExecuteAndWait(int Fd, const std::vector<std::string>& Args, int& ExitCode, std::string& lError);
    bool StartDetached(const std::string& Program, const std::vector<std::string>& Args);
    // After a failed download that the network answered: its answer, when small, kept as "error.txt" and
    // offered to the user.
    void OfferErrorPage(const std::string& lDownload, const TDownloadResult& lResult);

    TLoaderSettings FSettings;
    std::string FTempPath;
    int FLastPercent = -1;
    std::unique_ptr<TvxProgressWindow> FProgressWindow;
    bool FAbort = false;
    bool FKeepErrorPage = false;
    std::string FVersion, FProduct, FPath, FPFPath, FSetup, FShellExec;
    // The installed version the setup must not go below ("a.b.c.d"; empty when none is installed).
    std::string FInstalledVersion;
    TvxHTTP* FHttp = nullptr;
};

// "Authenticode = XXXX" and the other parts of a failed download's detail, joined by " / ".
std::string DownloadDetail(const TLoader::TDownloadResult& lResult);
// Holds the lock file "VXLOADERMTX" for the rest of the process.
void TakeLoaderMutex();
