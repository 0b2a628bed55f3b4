// The controller's start and end: the single-instance lock, the settings files, the version check and the
// loader's start, the close decision and the problem report.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "common/Shared.CommonSettings.h"
#include "common/Shared.DataFolder.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxCommonZLib.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "contacts/protocol/LQ.OidXtra.h"
#include "contacts/protocol/LQ.Types.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSession.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "net/vxSocketCommon.Win.h"
#include "platform/crash/CrashReporter.h"
#include "platform/win/FileLock.h"
#include "platform/win/ProgramLauncher.h"
#include "platform/win/UserFolder.h"

namespace {

// The lock's file name in the private user folder. Instances see each other only through this one
// name.
constexpr char cInstanceLockName[] = "VXLQMTX";
// The step number and product text of the contact-list program's problem reports.
constexpr int32_t cProblemStep = 8000;
constexpr const char16_t* cProblemProduct = u"LQ";

// Follows links, so a link to a program counts. A missing file fails the stat call, and a folder
// fails the regular-file test even though it usually has the execute bit.
bool IsExecutable(const String& lPath) {
    struct stat st {};
    const std::string path = UTF8Encode(lPath);
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

} // namespace

// The crash reporter's handler: the process's controller sends the report on.
void TLQLogic::ProblemReportHandler(const String& lReportText, const String& lMessage) {
    // Registered as a plain function without an object, so it looks up the process's controller.
    // While none is set, nothing is sent.
    if (TLQLogic* logic = LQLogic()) logic->SendProblemReport(lReportText, lMessage);
}

// An empty result means that the lock was not obtained. The caller has to keep the returned object
// for as long as it runs, since destroying it gives the lock up.
std::unique_ptr<TFileLock> TakeLQInstanceLock() {
    return GuardedRoutine(u"TakeLQInstanceLock", std::unique_ptr<TFileLock>(), [] {
        auto lock = std::make_unique<TFileLock>(FromNativePath(PrivateUserFolder() + "/" + cInstanceLockName));
        // Never waits: the lock is held exactly while another instance runs, and the system drops it with a
        // process that ended, so a file left behind blocks nothing.
        if (!lock->Acquire(0)) lock.reset();
        return lock;
    });
}

// ---------------------------------------------------------------- settings files

void TLQLogic::OnGetDN(TObject*, String& lDN) {
    // Besides answering, this notes the name as the last one used. OnGetDNExtraOid answers the
    // same but leaves FLastDN alone.
    lDN = FLoginID;
    FLastDN = FLoginID;
}

void TLQLogic::OnGetDNExtraOid(TObject*, String& lDN) {
    lDN = FLoginID;
}

// Hands out borrowed pointers; the controller's unique_ptr members stay the owners. It has to run
// again whenever one of these data objects is replaced, or the readers would keep a pointer to a
// freed one. A file that is not loaded is published as null.
void TLQLogic::PublishSettingsFiles() {
    SetLQSettingsFiles({FAccountData.get(), FLQSettingsData.get(), FCommonSettingsData.get()});
    if (FOidXtraData) FOidXtraData->SetOptions(FLQSettingsData.get());
}

namespace {

// One file: its document (empty when the file is missing or damaged) and the data object over it.
template <typename T>
void LoadSettingsFile(const String& lFileName, std::unique_ptr<TvxXmlDocumentEx>& lDocument, std::unique_ptr<T>& lData,
                      const TGetDNEvent& lOnGetDN) {
    // The document is filled before the data object is built over it. The callback and the file
    // name are set even when nothing could be read, so a new, empty store also knows its file.
    lDocument = std::make_unique<TvxXmlDocumentEx>();
    LoadXMLFileDocument(*lDocument, lFileName);
    lData = std::make_unique<T>(lDocument.get());
    lData->SetOnGetDN(lOnGetDN);
    lData->SetXMLFileName(lFileName);
}

// The callback goes first, so the data object cannot call into the controller while it is being
// freed. The data object goes before the document because it works on that document through a
// plain pointer.
template <typename T> void FreeSettingsFile(std::unique_ptr<TvxXmlDocumentEx>& lDocument, std::unique_ptr<T>& lData) {
    if (lData) lData->SetOnGetDN({});
    lData.reset();
    lDocument.reset();
}

} // namespace

// Also used by ReloadLQSettings and ReloadAccountStores, so start and reload bind the same file
// and the same callback.
void TLQLogic::LoadLQSettings() {
    LoadSettingsFile(GetLQFileName(cLQSettingsFileSuffix), FLQSettingsDoc, FLQSettingsData,
                     MakeMethod(this, &TLQLogic::OnGetDN));
}

void TLQLogic::LoadCommonSettings() {
    LoadSettingsFile(GetCommonSettingsFileName(), FCommonSettingsDoc, FCommonSettingsData,
                     MakeMethod(this, &TLQLogic::OnGetDN));
}

// Loads the stores one after the other and publishes them at the end, so readers get pointers to
// objects that exist. The report handler is registered first, ahead of all the loading.
void TLQLogic::InitializeSettingsFiles() {
    RegisterReportHandler(&ProblemReportHandler);
    const TGetDNEvent getDN = MakeMethod(this, &TLQLogic::OnGetDN);
    LoadSettingsFile(GetLQFileName(cAccountsFileSuffix), FAccountDoc, FAccountData, getDN);
    TStringList logins;
    FAccountData->GetStrings(&logins);
    // With the stored logins "alice" and "bob" the last user becomes "alice". A later OnGetDN call
    // overwrites it with FLoginID.
    if (logins.GetCount() > 0) FLastDN = logins[0];
    // Emptied before the settings are read, so no entry from before this load stays in it.
    GetLQRegions().clear();
    LoadLQSettings();
    LoadCommonSettings();
    LoadSettingsFile(GetLQFileName(cBlobsFileSuffix), FBlobDoc, FBlobData, getDN);
    LoadSettingsFile(GetLQFileName(cOidXtraFileSuffix), FOidXtraDoc, FOidXtraData,
                     MakeMethod(this, &TLQLogic::OnGetDNExtraOid));
    // A failure in the favorites is logged here and goes no further, so the other stores are still
    // published. The other loads have no such guard: an exception from them leaves this method
    // before PublishSettingsFiles.
    try {
        LoadSettingsFile(GetLQFileName(cFavoritesFileSuffix), FFavoriteDoc, FFavoriteData, getDN);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"CreateFavoriteXMLObjects");
    }
    PublishSettingsFiles();
}

void TLQLogic::FinalizeSettingsFiles() {
    // Makes a second call harmless: once these three are gone there is nothing left to free.
    if (!FAccountData && !FLQSettingsData && !FCommonSettingsData) return;
    // Withdraws the published pointers before any of the objects behind them is freed.
    SetLQSettingsFiles({});
    FreeSettingsFile(FAccountDoc, FAccountData);
    FreeSettingsFile(FFavoriteDoc, FFavoriteData);
    FreeSettingsFile(FLQSettingsDoc, FLQSettingsData);
    FreeSettingsFile(FCommonSettingsDoc, FCommonSettingsData);
    FreeSettingsFile(FBlobDoc, FBlobData);
    FreeSettingsFile(FOidXtraDoc, FOidXtraData);
}

void TLQLogic::ReloadCommonSettings() {
    Guarded(this, u"ReloadCommonSettings", [&] {
        // Only the common settings are withdrawn; the accounts and the program's settings stay
        // reachable during the reload. The slot must be empty before the next line frees the
        // object.
        SetLQSettingsFiles({FAccountData.get(), FLQSettingsData.get(), nullptr});
        FreeSettingsFile(FCommonSettingsDoc, FCommonSettingsData);
        LoadCommonSettings();
        PublishSettingsFiles();
        // The data object is a new one, so the client settings the controller holds are passed on
        // once more. ReloadLQSettings does the same.
        UpdateSettings(FProductClientSettings, FProfileClientSettings, FSettingDefinitions);
    });
}

void TLQLogic::ReloadLQSettings() {
    Guarded(this, u"ReloadLQSettings", [&] {
        SetLQSettingsFiles({FAccountData.get(), nullptr, FCommonSettingsData.get()});
        // The extra store keeps its own pointer to the settings, which SetLQSettingsFiles does not
        // reach. It is cleared before the settings are freed, and PublishSettingsFiles sets it
        // again.
        if (FOidXtraData) FOidXtraData->SetOptions(nullptr);
        // What is on disk now is what comes back; this copy is not written over it.
        if (FLQSettingsData) FLQSettingsData->SetSaveOnFree(false);
        FreeSettingsFile(FLQSettingsDoc, FLQSettingsData);
        LoadLQSettings();
        PublishSettingsFiles();
        UpdateSettings(FProductClientSettings, FProfileClientSettings, FSettingDefinitions);
    });
}

void TLQLogic::ReloadAccountStores() {
    Guarded(this, u"ReloadAccountStores", [&] {
        // Nothing may reach the stores while they are away; each saves itself as it is freed.
        SetLQSettingsFiles({nullptr, nullptr, FCommonSettingsData.get()});
        // The account logic holds a pointer to the favorites that is not among the published
        // files, so it is taken back by hand here and given the new object at the end.
        MyAccountLogic().SetFavoriteData(nullptr);
        if (FOidXtraData) FOidXtraData->SetOptions(nullptr);
        const TGetDNEvent getDN = MakeMethod(this, &TLQLogic::OnGetDN);
        // Each store is freed before the same file is loaded again. The order matters because a
        // store saves itself as it is freed: loading first would read the file without those last
        // changes. The common settings are not touched and stay published throughout.
        FreeSettingsFile(FAccountDoc, FAccountData);
        LoadSettingsFile(GetLQFileName(cAccountsFileSuffix), FAccountDoc, FAccountData, getDN);
        FreeSettingsFile(FFavoriteDoc, FFavoriteData);
        LoadSettingsFile(GetLQFileName(cFavoritesFileSuffix), FFavoriteDoc, FFavoriteData, getDN);
        FreeSettingsFile(FLQSettingsDoc, FLQSettingsData);
        LoadLQSettings();
        FreeSettingsFile(FBlobDoc, FBlobData);
        LoadSettingsFile(GetLQFileName(cBlobsFileSuffix), FBlobDoc, FBlobData, getDN);
        FreeSettingsFile(FOidXtraDoc, FOidXtraData);
        LoadSettingsFile(GetLQFileName(cOidXtraFileSuffix), FOidXtraDoc, FOidXtraData,
                         MakeMethod(this, &TLQLogic::OnGetDNExtraOid));
        PublishSettingsFiles();
        MyAccountLogic().SetFavoriteData(FFavoriteData.get());
    });
}

// Address and environment are set as a pair. Later code picks the update address and the kind of
// update question by FConnectionEnvironment, so the two must not drift apart.
bool TLQLogic::InitConnectionEnvironment() {
    return Guarded(this, u"InitConnectionEnvironment", false, [&] {
        FAccessPointServerAddress = cDefaultCloudHost;
        FConnectionEnvironment = ceTobrelCloud;
        return true;
    });
}

void TLQLogic::InitVariables() {
    Guarded(this, u"InitVariables", [&] { SetLogFolder(IncludeTrailingPathDelimiter(GetDataFolder())); });
}

String TLQLogic::HTMLResponseErrorPath() {
    return UTF8Decode(PrivateUserFolder("lq") + "/response.html");
}

void TLQLogic::DeleteHTMLResponseError() {
    // Errors are of no interest: the file is usually not there.
    std::remove(UTF8Encode(HTMLResponseErrorPath()).c_str());
}

// ---------------------------------------------------------------- versions and updates

void TLQLogic::UpdateMinVersion() {
    Guarded(this, u"UpdateMinVersion", [&] {
        // In the cloud environment, or when updates are automatic or manual, the sign-out is
        // marked as one for an upgrade. In other cases the user is signed out without that mark.
        // The server is told either way.
        if (FConnectionEnvironment == ceTobrelCloud || FLQUpdateMode == lqAutoUpdate || FLQUpdateMode == lqManualUpdate)
            FDisconnectForUpgrade = true;
        if (FViewLogin) FViewLogin->SetShowConnecting(false);
        NotifyDisconnectionToAPS();
    });
}

void TLQLogic::OnUpdateAPSInformation(TObject*) {
    Guarded(this, u"OnUpdateAPSInformation", [&] {
        const int32_t own = FBuildNumber;
        // The minimum is checked first and on each call. With own build 100, minimum 200 and
        // current 210, UpdateMinVersion runs and the optional offer is skipped; with minimum 50
        // the offer is reached, but only if a check was under way. A build number of 0 does not
        // count as below the minimum.
        if (own > 0 && own < FMinVersion) {
            UpdateMinVersion();
        } else if (FCheckingForUpdates && own < FCurrentVersion) {
            if (FConnectionEnvironment == ceTobrelCloud) {
                const int32_t mode = GetActiveSettingsDao()->GetProgramUpdate();
                // Values 0 and 2 lead to the question; any other value offers nothing at this
                // point.
                if (mode == 0 || mode == 2) {
                    if (ShowUpdateDialog(false))
                        DoUpdate(FCurrentVersion);
                    else
                        // Declined: not offered again while the program runs.
                        FTimerUpdate->SetEnabled(false);
                }
            } else if (FLQUpdateMode == lqAutoUpdate) {
                // Outside the cloud the automatic mode updates without asking; the other modes do
                // nothing here.
                DoUpdate(FCurrentVersion);
            }
        }
        // The settings asked for have arrived: the next polls go without them again.
        FCheckingForUpdates = false;
        FCheckForUpdates = false;
    });
}

void TLQLogic::UpdateLanguage(const String& lCulture) {
    Guarded(this, u"UpdateLanguage", [&] {
        TLanguage& language = UILanguage();
        // An empty culture is passed on every time. A named one is set only when it differs from
        // the current one, so repeating the same culture changes nothing.
        if (lCulture.empty() || lCulture != language.GetCulture()) language.SetCulture(lCulture);
    });
}

// The user asked for this check, so both outcomes get an answer. Equal numbers count as up to
// date: build 987 against version 987 brings the information dialog. Declining here leaves the
// update timer as it was, unlike in OnUpdateAPSInformation.
void TLQLogic::DoCheckForUpdates() {
    Guarded(this, u"DoCheckForUpdates", [&] {
        if (FBuildNumber < FCurrentVersion) {
            if (ShowUpdateDialog(false)) DoUpdate(FCurrentVersion);
        } else if (FViewDialog) {
            FViewDialog->ShowInformationDialog(u"Your software is up to date!",
                                               u"There is no update available at this time.");
        }
    });
}

bool TLQLogic::ShowUpdateDialog(bool lRequired) {
    return Guarded(this, u"ShowUpdateDialog", false, [&] {
        // Without a dialog view the answer is no, and the timers are left as they are.
        if (!FViewDialog) return false;
        // Nothing runs behind the question: no poll, no sign-in and no second question.
        TLQTimer* const timers[] = {FTimerResponse.get(), FTimerPoll.get(), FTimerIdleMonitor.get(),
                                    FTimerUpdate.get()};
        bool enabled[4];
        for (size_t k = 0; k < 4; ++k) {
            // Each timer's state is remembered, because one that was already off must not be
            // switched on afterwards.
            enabled[k] = timers[k]->GetEnabled();
            timers[k]->SetEnabled(false);
        }
        const TConnectionStatus status = FConnectionStatus;
        // Set to csNone for as long as the question is open and put back below, together with the
        // timers.
        FConnectionStatus = csNone;
        const bool yes =
            lRequired ? FViewDialog->AskConfirmation(u"Quorvane update is required",
                                                     u"You must upgrade Quorvane in order to login.\n"
                                                     u"If you cancel this upgrade, you will not be able to login.")
                      : FViewDialog->AskConfirmation(u"An update to Quorvane is available",
                                                     u"Do you want to update Quorvane?");
        // Restored before the answer goes back. The caller can therefore switch FTimerUpdate off
        // after a no, and nothing here turns it on again.
        for (size_t k = 0; k < 4; ++k)
            timers[k]->SetEnabled(enabled[k]);
        FConnectionStatus = status;
        return yes;
    });
}

// The file named by the environment variable wins over loader.conf in the program folder. The
// first ServiceHost line with a value is the result. If the file is missing the loop does not run,
// and the built-in host is returned.
String LQUpdateHost(const String& lProgramFolder) {
    return GuardedRoutine(u"LQUpdateHost", String(cLQUpdateHost), [&] {
        // The loader downloads only from the hosts of its settings: the update is asked of the first one.
        String file = GetEnvironmentVariable(u"VX_LOADER_SETTINGS");
        if (file.empty()) file = lProgramFolder + u"loader.conf";
        std::ifstream in(UTF8Encode(file));
        std::string line;
        while (std::getline(in, line)) {
            // A file with Windows line ends leaves a carriage return on the line, which would
            // become part of the host name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // The key with its equals sign is 12 characters long, so "ServiceHost=updates" gives
            // "updates". A line with nothing after the sign is skipped and the search goes on. The
            // key must start the line and match in case.
            if (line.rfind("ServiceHost=", 0) == 0 && line.size() > 12) return UTF8Decode(line.substr(12));
        }
        return String(cLQUpdateHost);
    });
}

// Hands the work to the loader and closes the program only after the loader has started. If the
// loader is missing or cannot be started, the method returns early and the program stays open.
void TLQLogic::DoUpdate(int32_t lVersion) {
    Guarded(this, u"DoUpdate", [&] {
        const String loader = FProgramFolder + u"loader";
        if (!IsExecutable(loader)) {
            if (FViewDialog)
                FViewDialog->ShowErrorDialog(u"Update loader not found",
                                             u"The automatic updater is missing. Quorvane cannot be updated.");
            return;
        }
        // The cloud address is built from the loader's host and the wanted version. A local
        // installation offers its setup on its own server under a fixed name without the version.
        // APSAddress must end in a slash, as the path is added directly.
        const String setup = FConnectionEnvironment == ceTobrelCloud
                                 ? LQUpdateSetupURL(LQUpdateHost(FProgramFolder), lVersion)
                                 : APSAddress + u"u/lqsetup.exe";
        int32_t pid = 0;
        String error;
        // One argument and no shell: the address needs no quoting.
        if (!SpawnProgram({loader, u"/UPDATE=" + setup}, {}, pid, error)) return;
        // Set before Close, because DoCloseAction returns at once when it finds this flag and so
        // asks nothing. ActionExitAppExecute relies on the same order.
        FFormMainOKToClose = true;
        if (FViewMain) FViewMain->Close();
    });
}

// ---------------------------------------------------------------- closing

void TLQLogic::DoCloseAction(const std::function<void()>& lMinimize) {
    // The result is left in FFormMainOKToClose: true lets the window close, false keeps it. The
    // stored choice 1 closes, 2 minimizes and 0 goes on to the question; any other value leaves
    // the flag false and asks nothing. Without a dialog view the window stays open as well.
    Guarded(this, u"DoCloseAction", [&] {
        if (FFormMainOKToClose) return;
        TActiveSettingsDao* settings = GetActiveSettingsDao();
        switch (settings->GetAppCloseAction()) {
        case 1:
            FFormMainOKToClose = true;
            return;
        case 2:
            if (lMinimize) lMinimize();
            return;
        case 0:
            break;
        default:
            return;
        }
        if (!FViewDialog) return;
        bool ticked = false;
        const TCloseAnswer answer = FViewDialog->AskTwoButtons(
            u"Close Quorvane",
            u"You can log out and exit Quorvane, or minimize Quorvane to the system tray.\nWhich Setting do you "
            u"prefer?",
            FConnected ? u"Log out and exit" : u"Exit", u"Minimize to tray", u"Don't ask this again", ticked);
        // The tick box counts only with one of the two buttons. Cancel with the box ticked stores
        // nothing, so the question comes again next time.
        switch (answer) {
        case TCloseAnswer::Cancel:
            FFormMainOKToClose = false;
            break;
        case TCloseAnswer::FirstButton:
            // Stores the choice and then takes the same way out as Closed, which leaves without
            // storing anything.
            if (ticked) settings->SetAppCloseAction(1);
            [[fallthrough]];
        case TCloseAnswer::Closed:
            FFormMainOKToClose = true;
            if (FViewMain) FViewMain->Disconnect(true, true);
            break;
        case TCloseAnswer::SecondButton:
            // The flag stays false, since minimizing keeps the program running.
            if (lMinimize) lMinimize();
            if (ticked) settings->SetAppCloseAction(2);
            break;
        }
    });
}

void TLQLogic::ActionExitAppExecute() {
    Guarded(this, u"ActionExitAppExecute", [&] {
        FFormMainOKToClose = true;
        if (FViewMain) FViewMain->Close();
    });
}

void TLQLogic::ExecuteLogout() {
    Guarded(this, u"ExecuteLogout", [&] {
        // The second argument is false, so the user is signed out but the program is not asked to
        // quit. The close question passes true for both.
        if (FViewMain) FViewMain->Disconnect(true, false);
    });
}

void TLQLogic::ActionDeleteAccountExecute() {
    Guarded(this, u"ActionDeleteAccountExecute", [&] {
        ReloadCommonSettings();
        // The reload replaced the data object, so the pointer is read only now and tested again.
        if (FCommonSettingsData) FCommonSettingsData->Save();
    });
}

// ---------------------------------------------------------------- problem reports

bool TLQLogic::SendProblemReport(const String& lReportText, const String& lDetails) {
    return Guarded(this, u"SendProblemReport", false, [&] {
        // Checked before the question, so the user is not asked about a report that has no server
        // to go to. The method returns true only when the server answered cAPSResultOk; a refusal
        // by the user also gives false.
        TAPSSession* session = GetAPSSession();
        if (!session || session->GetURL().empty() || !FViewDialog) return false;
        // The report holds the program's state and this computer's details: they leave only with consent.
        if (!FViewDialog->AskConfirmation(u"Send a problem report?",
                                          u"Quorvane ran into a problem. Do you want to send a report of it, with "
                                          u"this computer's system information, to help correct it?"))
            return false;
        TvxSystemInformation info;
        info.LoadFromSystem();
        // The text is converted to UTF-8 and then compressed, so a reader has to decompress the
        // bytes before decoding them.
        const std::string report = UTF8Encode(lReportText);
        const TBytes log = CompressBytes(TBytes(report.begin(), report.end()));
        String ip = GetPublicLocalIP();
        // Falls back on the local host's address when no public one is found.
        if (ip.empty()) ip = GetLocalHostIP();
        return session->SetProblem(TvxSystemInformation::CachedSystemInfo().FingerPrint, FSelfOid, log,
                                   info.SaveToXml(false), lDetails, cProblemStep, cProblemProduct, ip,
                                   GetLQAccountData().GetCN()) == cAPSResultOk;
    });
}
