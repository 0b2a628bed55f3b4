// The contact-list program's controller: the sign-in state, the six timers that drive everything that
// happens without a user action (connection, update check, poll, response, idle monitor, hot key), the poll
// and response loop with its error period, the presence session's events and the error page.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "common/Shared.DataFolder.h"
#include "contacts/logic/LQ.Clock.h"
#include "contacts/logic/LQ.ViewDialog.h"
#include "contacts/logic/LQ.ViewMessages.h"
#include "contacts/protocol/LQ.APSSession.h"

enum TConnectionStatus : uint8_t { csNone, csCanceling, csInitialConnecting, csReConnecting };
enum TLQUpdateMode : uint8_t { lqNoUpdate, lqAutoUpdate, lqManualUpdate };
// Scoped: scNone is also the empty shortcut of the platform services.
enum class TStateChangeReason : uint8_t { scNone, scAutoBusy, scAutoAway };
// Scoped: dtNone is also an audio dial type of the shared meeting record.
enum class TDialogType : uint8_t { dtNone, dtMyMeeting, dtJoin, dtSettings };

// The host the program's setups are downloaded from (a setting of the build).
inline constexpr const char16_t* cLQUpdateHost = cDefaultCloudHost;
// "http://<host>/setup/lq/<version, at least five digits>/lqsetup.exe"; the Loader checks its signer.
String LQUpdateSetupURL(const String& lHost, int32_t lVersion);
// The host updates come from: the first service host of the loader's settings (the file
// VX_LOADER_SETTINGS names, else "loader.conf" in lProgramFolder), the build's update host without one.
String LQUpdateHost(const String& lProgramFolder);

// The main window as the controller reaches it.
class IViewMain {
  public:
    virtual ~IViewMain() = default;
    virtual void ShowConnected(bool lConnected) = 0;
    virtual void ShowReConnecting(bool lReConnecting) = 0;
    // The controller has signed out (telling the server when lTellAPS); the window shows it.
    virtual void Disconnect(bool lTellAPS, bool lQuitApp) = 0;
    virtual void BringToFrontOrHide() = 0;
    virtual bool IsKeyDown(uint16_t lVirtualKey) = 0;
    virtual void ExecuteProcessMessages() = 0;
    virtual void InitializeMeetingInformation() = 0;
    // A task dialog with one button.
    virtual void ShowMessageDialog(const String& lTitle, const String& lText, const String& lButton) = 0;
    // Start-up and closing: the main window closes (the program ends with it), or the program quits.
    virtual void Close() = 0;
    virtual void QuitApplication() = 0;
    virtual void ShowLoginForm() = 0;
    // The message commands of the main menu follow the messages page (its selection, its templates).
    virtual void UpdateMessageControls() {}
    // The contact list's view changed (true: the regular view): the window ticks it and stores it.
    virtual void SetContactListDisplayType(bool) {}
};

// The sign-in window as the controller reaches it.
class IViewLogin {
  public:
    virtual ~IViewLogin() = default;
    virtual bool GetShowConnecting() = 0;
    virtual void SetShowConnecting(bool v) = 0;
    virtual void ShowError(const String& lText, bool lWithDetails) = 0;
    virtual void HideError() = 0;
    virtual TPresenceState GetLoginStatus() = 0;
    // The login entries are stored (a new login ID only with lAllowAdd); then the window refreshes.
    virtual void SaveLogonInfo(bool) {}
    virtual void UpdateControls() {}
};

// The hot key that shows or hides the main window: a virtual key (0: none) and Shift, Alt, Ctrl.
struct THotKeyState {
    uint16_t Key = 0;
    bool Shift = false, Alt = false, Ctrl = false;
};

class TvxXmlDocumentEx;
class TXMLAccountData;
class TXMLLQSettingsData;
class TXMLCommonSettingsData;
class TXMLBlobData;
class TXMLOidXtraData;
class TXMLFavoriteData;
class TLQPipeServer;
class TCommandData;

// The single-instance lock "VXLQMTX" in the user's private runtime folder; null when another instance
// holds it (or it cannot be made).
class TFileLock;
std::unique_ptr<TFileLock> TakeLQInstanceLock();

class TLQLogic : public TObject {
  public:
    static constexpr uint32_t cConnectionStartInterval = 1000;
    static constexpr uint32_t cUpdateInterval = 300000;
    static constexpr uint32_t cPollStartInterval = 5000;
    static constexpr uint32_t cResponseInterval = 250;
    static constexpr uint32_t cIdleMonitorInterval = 500;
    static constexpr uint32_t cHotkeyInterval = 50;
    static constexpr uint32_t cFastPoll = 1000;        // after an answer with content, and after sign-in
    static constexpr uint32_t cPollStep = 1000;        // added per empty answer up to the cap
    static constexpr uint32_t cStatusChangePoll = 500; // after an own-status change
    static constexpr int64_t cErrorPeriod = 60000;     // failing answers before a reconnection
    static constexpr int64_t cMaxErrorPeriod = 960000; // the back-off's limit
    static constexpr int64_t cPresenceWait = 5000;     // the own presence missing this long: shown as connected
    static constexpr int64_t cAccountRefresh = 300000;
    static constexpr uint32_t cRetryInterval = 15000;     // between sign-in attempts unless the server says
    static constexpr uint32_t cMaxRetryInterval = 300000; // the attempts' back-off stops growing here

    TLQLogic();
    ~TLQLogic() override;
    TLQLogic(const TLQLogic&) = delete;
    TLQLogic& operator=(const TLQLogic&) = delete;

    // Once, by the main window's initialisation: the connection timer waits for a sign-in.
    void InitObjects();
    // The log folder (and with it the crash reports' folder): the per-user data folder.
    void InitVariables();

    IViewMain* FViewMain = nullptr;
    IViewLogin* FViewLogin = nullptr;
    IViewMessages* FViewMessages = nullptr;

    // The my-account logic's login ID and password.
    void SetCredentials(const String& lLoginID, const String& lPassword);
    // The access point's host; empty: the service's cloud host.
    void SetAccessPointServerAddress(const String& v) { FAccessPointServerAddress = v; }
    void SetConnectionEnvironment(TConnectionEnvironment v) { FConnectionEnvironment = v; }
    TConnectionEnvironment GetConnectionEnvironment() const { return FConnectionEnvironment; }
    // The start's environment: the service's cloud, with its host as the access point. Always true.
    bool InitConnectionEnvironment();

    // The command-line words: USERNAME= and PASSWORD= (split at the first "="), and the first of
    // ENTERMYMEETING, JOINCONFERENCEDLG and SETTINGSDLG (any case) as the dialog after sign-in.
    void ProcessCommandLineParams(const std::vector<String>& lArguments);
    const String& GetCmdLineUserName() const { return FCmdLineUserName; }
    const String& GetCmdLinePassword() const { return FCmdLinePassword; }
    TDialogType GetStartUpDlgRequestType() const { return FStartUpDlgRequestType; }

    void DoLogin();
    // The start's sign-in: at once with a user name from the command line, else by the stored account's
    // automatic sign-in; the dedicated server's first tries the integrated sign-in.
    void SetupClassicLogin();
    void SetupDedicatedLogin();
    void TrySSOTokenLogin();
    bool LoginWithDirectoryCredentials();
    void LoginWithUsername();
    void Login(int32_t lConnectResult);
    bool ConnectToServer();
    void DisconnectAndReconnect();
    // The sign-out the main window asks for; then tells the main window.
    void Disconnect(bool lTellAPS, bool lQuitApp);
    void NotifyDisconnectionToAPS();
    void SetPollingInterval(int32_t lSeconds);
    // Every own-status change polls again soon, so the change goes out quickly.
    void StatusChanged();

    String GetURL() const;
    bool GetConnected() const { return FConnected; }
    // The session counts as signed in without a server (tests).
    void SetConnectedForTests(bool lConnected) { FConnected = lConnected; }
    bool GetDisconnecting() const { return FDisconnecting; }
    TConnectionStatus GetConnectionStatus() const { return FConnectionStatus; }
    void SetConnectionStatus(TConnectionStatus v) { FConnectionStatus = v; }
    uint32_t GetTimerPollInterval() const { return FTimerPollInterval; }
    // Polls sent and their answers taken off the HTTP client's queue since the controller was made.
    int32_t GetPollsSent() const { return FPollsSent; }
    int32_t GetAnswersTaken() const { return FAnswersTaken; }
    bool GetReConnectingShown() const { return FResponseErrorTime != 0; }
    // Sign-in attempts that failed in a row since the user's last sign-in or the last success.
    int32_t GetConnectFailures() const { return FConnectFailures; }
    int32_t GetMinVersion() const { return FMinVersion; }
    int32_t GetCurrentVersion() const { return FCurrentVersion; }
    TLQUpdateMode GetLQUpdateMode() const { return FLQUpdateMode; }
    const String& GetProfileClientSettings() const { return FProfileClientSettings; }
    const String& GetProductClientSettings() const { return FProductClientSettings; }
    const String& GetSettingDefinitions() const { return FSettingDefinitions; }
    THotKeyState FHotKeyShowLQ;
    bool FFormMainOKToClose = false;
    // The contact list's filter box shows its hint rather than a filter (kept by the windows).
    bool FEditSearchEmpty = false;
    bool FTempXMLLogging = false;

    TLQTimer& GetTimerConnection() { return *FTimerConnection; }
    TLQTimer& GetTimerUpdate() { return *FTimerUpdate; }
    TLQTimer& GetTimerPoll() { return *FTimerPoll; }
    TLQTimer& GetTimerResponse() { return *FTimerResponse; }
    TLQTimer& GetTimerIdleMonitor() { return *FTimerIdleMonitor; }
    TLQTimer& GetTimerHotkey() { return *FTimerHotkey; }

    // The join URL of a meeting DN from the presence server's meeting lookup (empty after a refusal, which
    // is shown), with the user's keys when lWithUser and the password when given.
    void GetJoinString(const String& lDN, const String& lPassword, bool lWithUser, String& lJoinURL, bool lSecure);
    // Raises the open meeting's window, else starts the conference client with the URL; false when neither.
    bool EnterConference(const String& lJoinURL);
    // The conference client: the registered path of "HX", else beside the contact-list program.
    String HXProgramPath() const;

    // Applies the server's setting layers to the meeting options and rebuilds the setting catalogue.
    void UpdateSettings(const String& lProduct, const String& lProfile, const String& lDefinitions);

    // Fills the error page from the response, writes it to the private runtime folder and answers the
    // summary; nothing without a response. lPagePath gets the page's file.
    void WriteResponseErrorPage(const THTTPResponse* lResponse, String& lSummary, String* lPagePath = nullptr);

    // Command batches go here (the presence and dispatch logic binds it).
    TAPSDispatchCommandsEvent FOnDispatchCommand;
    // The contact model's presence application (own echo and the contacts' lists).
    std::function<void(const TvxXmlElement*)> FApplyOwnPresence;
    std::function<void(const std::vector<const TvxXmlElement*>&)> FApplyPresenceList;
    // The own meeting room's definition, read after the account details arrived.
    std::function<void(const TLQConferenceData&)> FOnMeetingRoom;
    // The presence logic's part of the idle monitor (own status, repaint), every 500 ms.
    std::function<void()> FOnIdleMonitor;

    // ---------------------------------------------------------------- start-up, updates, closing
    IViewDialog* FViewDialog = nullptr;
    // The settings files in their order (accounts, program settings, common, blobs, extra data,
    // favourites); a file that does not load is kept with "_error" appended and its defaults apply.
    void InitializeSettingsFiles();
    void FinalizeSettingsFiles();
    void ReloadCommonSettings();
    void ReloadLQSettings();
    // At sign-out: the accounts, favourites, settings, blobs and extra contact data are saved and read again
    // from their files.
    void ReloadAccountStores();
    // A network's answer kept for the user to review after a cancelled sign-in (in the program's private
    // folder; a sign-in answered by something that is not the service writes it), and its removal at start-up.
    static String HTMLResponseErrorPath();
    void DeleteHTMLResponseError();
    TXMLAccountData* GetAccountData() const { return FAccountData.get(); }
    TXMLLQSettingsData* GetLQSettingsData() const { return FLQSettingsData.get(); }
    TXMLCommonSettingsData* GetCommonSettingsData() const { return FCommonSettingsData.get(); }
    TXMLBlobData* GetBlobData() const { return FBlobData.get(); }
    TXMLOidXtraData* GetOidXtraData() const { return FOidXtraData.get(); }
    TXMLFavoriteData* GetFavoriteData() const { return FFavoriteData.get(); }
    const String& GetLastDN() const { return FLastDN; }
    // The program's folder (with a trailing separator), where the loader lies beside the program.
    const String& GetProgramFolder() const { return FProgramFolder; }
    void SetProgramFolder(const String& v) { FProgramFolder = v; }
    // The own build number sent and compared with the server's versions (the program file's by default).
    int32_t GetBuildNumber() const { return FBuildNumber; }
    void SetBuildNumber(int32_t v) { FBuildNumber = v; }
    bool GetDisconnectForUpgrade() const { return FDisconnectForUpgrade; }
    void UpdateMinVersion();
    void DoCheckForUpdates();
    // Switches the user-interface language to a culture (empty: the system's) unless it is the current one.
    void UpdateLanguage(const String& lCulture);
    // The update question (the timers held meanwhile); true for yes.
    bool ShowUpdateDialog(bool lRequired);
    // Starts the loader with the setup's address and closes the main window.
    void DoUpdate(int32_t lVersion);
    // What closing the main window means; lMinimize hides it to the tray.
    void DoCloseAction(const std::function<void()>& lMinimize);
    void ActionExitAppExecute();
    void ExecuteLogout();
    void ActionDeleteAccountExecute();
    // Asks the user, then sends the crash reporter's report to the presence server; true when sent.
    bool SendProblemReport(const String& lReportText, const String& lDetails);

    // ---------------------------------------------------------------- integrated sign-in
    // What the deployment says of its directory, and the directory's answer.
    TConnectionInfo& GetConnectionInfo() { return FConnectionInfo; }
    const String& GetSAMLToken() const { return FSAMLToken; }
    bool GetLoginWasSSOPassThrough() const { return FLoginWasSSOPassThrough; }

    // ---------------------------------------------------------------- the program's pipe
    // Made by InitObjects; the conference client reports its meetings there.
    TLQPipeServer* GetPipeServer() const { return FPipeServer.get(); }
    // The own CN while signed in, else empty.
    String GetSignedInCN() const;
    // A dialog the pipe or the command line asks for: only while signed in.
    void DoDialogRequest(TDialogType lType);
    // Enters the user's own meeting room through the conference client.
    void StartMyMeeting();
    void JoinAMeeting();
    // The own meeting room's definition, read from the server; null (and the user told) when that fails.
    std::unique_ptr<TLQConferenceData> GetMyMeeting();
    // The own meeting room's address as a message of lType to the accounts; lSent tells whether it went out.
    void SendMeetingInvitation(const std::vector<TGUID>& lOids, TMessageType lType, bool& lSent);
    // A logged invitation or file offer the user chose: asked, then joined or downloaded.
    void DoHistoryItem(const TCommandData* lData);
    // The meeting definitions' events.
    void OnConferenceError(TObject* Sender, const String& lHeader, const String& lContent, const String& lInfo);
    bool OnSetConferenceTemplateName(TObject* Sender, String& lTemplateName);
    // The service's web pages in the desktop's browser, signed in through a web access token where one is
    // given.
    void ActionOpenMyAccountPage();
    void ActionOpenMyConferencesPage();
    void MoveToResetPasswordPage();
    void MoveChangePasswordPage();
    // The online manual and the troubleshooting page, in the language of the user interface.
    void ActionOnlineManualExecute();
    void ActionOnlineManualTopicExecute(TManualTopicType lTopic);
    void ActionTroubleshootingExecute();
    // What the main window binds: its settings dialog, and raising it above the others.
    std::function<void()> FShowSettingsDialog, FMakeLQTopMost;

  private:
    static void ProblemReportHandler(const String& lReportText, const String& lMessage);
    void RunStartUpDialog();
    void OnGetDN(TObject* Sender, String& lDN);
    void OnGetDNExtraOid(TObject* Sender, String& lDN);
    std::unique_ptr<TvxXmlDocumentEx> FAccountDoc, FLQSettingsDoc, FCommonSettingsDoc, FBlobDoc, FOidXtraDoc,
        FFavoriteDoc;
    std::unique_ptr<TXMLAccountData> FAccountData;
    std::unique_ptr<TXMLLQSettingsData> FLQSettingsData;
    std::unique_ptr<TXMLCommonSettingsData> FCommonSettingsData;
    std::unique_ptr<TXMLBlobData> FBlobData;
    std::unique_ptr<TXMLOidXtraData> FOidXtraData;
    std::unique_ptr<TXMLFavoriteData> FFavoriteData;
    void LoadLQSettings();
    void LoadCommonSettings();
    void PublishSettingsFiles();
    String FLastDN;
    String FProgramFolder;
    int32_t FBuildNumber = 0;
    bool FDisconnectForUpgrade = false;
    std::unique_ptr<TLQPipeServer> FPipeServer;
    TConnectionInfo FConnectionInfo;
    String FSAMLToken;
    bool FLoginWasSSOPassThrough = false;
    String WindowsLoginURL() const;
    void ClassicStart();

  private:
    void TimerConnectTimer(TObject* Sender);
    void TimerUpdateTimer(TObject* Sender);
    void TimerPollTimer(TObject* Sender);
    void TimerResponseTimer(TObject* Sender);
    void TimerIdleMonitorTimer(TObject* Sender);
    void TimerHotkeyTimer(TObject* Sender);
    void TimerReloginTimer(TObject* Sender);
    void HandleResponse(std::unique_ptr<THTTPResponse> lResponse);
    void AnswerFailed();
    void RefreshAccount();
    void ShowLoginFailure(const String& lText);
    // A failed attempt: the next one waits the retry interval, twice as long for each failure in a row.
    void ScheduleRetry();
    void KeepNetworkResponse(const TBytes& lContent);
    // The server answers nothing while the user is signed in: the contacts' states are no longer known.
    void ShowConnectionLost(bool lLost);

    void OnHTTPUnauthorized(TObject* Sender, bool& Abort);
    void OnAPSSessonDispatchCommands(TObject* Sender, TCommandType lType, TAPSCommandBatch& lBatch);
    void OnShowAsConnected(TObject* Sender);
    void OnUpdateAPSInformation(TObject* Sender);
    void OnAPSSessionDisconnect(TObject* Sender, bool Retry, int32_t SleepDuration);
    void OnAPSSessionError(TObject* Sender, const String& Header, const String& Content, const String& Info);

    // Main thread only.
    std::unique_ptr<TLQTimer> FTimerConnection, FTimerUpdate, FTimerPoll, FTimerResponse, FTimerIdleMonitor,
        FTimerHotkey;
    std::unique_ptr<TLQTimer> FTimerRelogin; // the wait a disconnect with a retry asks for
    bool FHotKeyDispChange = false;
    String FAccessPointServerAddress;
    TConnectionEnvironment FConnectionEnvironment = ceUnAssigned;
    String FLoginID, FPassword;
    bool FConnected = false;
    bool FDisconnecting = false;
    bool FCheckingForUpdates = false, FCheckForUpdates = false;
    TConnectionStatus FConnectionStatus = csNone;
    uint32_t FTimerPollInterval = cPollStartInterval;
    int32_t FMinVersion = 0, FCurrentVersion = 0;
    TLQUpdateMode FLQUpdateMode = lqNoUpdate;
    int64_t FResponseErrorTime = 0; // tick of the first failing answer of the period; 0: none
    int64_t FErrorPeriod = cErrorPeriod;
    int32_t FConnectFailures = 0;
    bool FProcessedCommands = false;
    String FProfileClientSettings, FProductClientSettings, FSettingDefinitions;
    int64_t FLastGetAccount = 0;
    TGUID FSelfOid;
    int32_t FPollsSent = 0, FAnswersTaken = 0;
    String FCmdLineUserName, FCmdLinePassword;
    TDialogType FStartUpDlgRequestType = TDialogType::dtNone;
    void SendPoll();
};

// The process's one controller (null before it is made and after it is freed).
TLQLogic* LQLogic();
void SetLQLogic(TLQLogic* lLogic);
