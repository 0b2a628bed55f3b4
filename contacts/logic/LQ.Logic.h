// The contact-list program's controller: the sign-in state, the six timers that drive everything that
// happens without a user action (connection, update check, poll, response, idle monitor, hot key), the poll
// and response loop with its error period, the presence session's events and the error page.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "contacts/logic/LQ.Clock.h"
#include "contacts/protocol/LQ.APSSession.h"

enum TConnectionStatus : uint8_t { csNone, csCanceling, csInitialConnecting, csReConnecting };
enum TLQUpdateMode : uint8_t { lqNoUpdate, lqAutoUpdate, lqManualUpdate };
enum TStateChangeReason : uint8_t { scNone, scAutoBusy, scAutoAway };
// Scoped: dtNone is also an audio dial type of the shared meeting record.
enum class TDialogType : uint8_t { dtNone, dtMyMeeting, dtJoin, dtSettings };

// The host the program's setups are downloaded from (a setting of the build).
inline constexpr const char16_t* cLQUpdateHost = cDefaultCloudHost;
// "http://<host>/setup/lq/<version, at least five digits>/lqsetup.exe"; the Loader checks its signer.
String LQUpdateSetupURL(const String& lHost, int32_t lVersion);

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
};

// The hot key that shows or hides the main window: a virtual key (0: none) and Shift, Alt, Ctrl.
struct THotKeyState {
    uint16_t Key = 0;
    bool Shift = false, Alt = false, Ctrl = false;
};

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

    TLQLogic();
    ~TLQLogic() override;
    TLQLogic(const TLQLogic&) = delete;
    TLQLogic& operator=(const TLQLogic&) = delete;

    // Once, by the main window's initialisation: the connection timer waits for a sign-in.
    void InitObjects();

    IViewMain* FViewMain = nullptr;
    IViewLogin* FViewLogin = nullptr;

    // The my-account logic's login ID and password.
    void SetCredentials(const String& lLoginID, const String& lPassword);
    // The access point's host; empty: the service's cloud host.
    void SetAccessPointServerAddress(const String& v) { FAccessPointServerAddress = v; }
    void SetConnectionEnvironment(TConnectionEnvironment v) { FConnectionEnvironment = v; }
    TConnectionEnvironment GetConnectionEnvironment() const { return FConnectionEnvironment; }

    // The command-line words: USERNAME= and PASSWORD= (split at the first "="), and the first of
    // ENTERMYMEETING, JOINCONFERENCEDLG and SETTINGSDLG (any case) as the dialog after sign-in.
    void ProcessCommandLineParams(const std::vector<String>& lArguments);
    const String& GetCmdLineUserName() const { return FCmdLineUserName; }
    const String& GetCmdLinePassword() const { return FCmdLinePassword; }
    TDialogType GetStartUpDlgRequestType() const { return FStartUpDlgRequestType; }

    void DoLogin();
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
    bool GetDisconnecting() const { return FDisconnecting; }
    TConnectionStatus GetConnectionStatus() const { return FConnectionStatus; }
    void SetConnectionStatus(TConnectionStatus v) { FConnectionStatus = v; }
    uint32_t GetTimerPollInterval() const { return FTimerPollInterval; }
    // Polls sent and their answers taken off the HTTP client's queue since the controller was made.
    int32_t GetPollsSent() const { return FPollsSent; }
    int32_t GetAnswersTaken() const { return FAnswersTaken; }
    bool GetReConnectingShown() const { return FResponseErrorTime != 0; }
    int32_t GetMinVersion() const { return FMinVersion; }
    int32_t GetCurrentVersion() const { return FCurrentVersion; }
    TLQUpdateMode GetLQUpdateMode() const { return FLQUpdateMode; }
    const String& GetProfileClientSettings() const { return FProfileClientSettings; }
    const String& GetProductClientSettings() const { return FProductClientSettings; }
    const String& GetSettingDefinitions() const { return FSettingDefinitions; }
    THotKeyState FHotKeyShowLQ;
    bool FFormMainOKToClose = false;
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
    // The meetings the conference client has open: DN -> its main window (0 removes).
    void SetRunningConference(const String& lDN, uint32_t lWindow);
    uint32_t GetRunningConferenceHandle(const String& lDN) const;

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
    bool FProcessedCommands = false;
    String FProfileClientSettings, FProductClientSettings, FSettingDefinitions;
    int64_t FLastGetAccount = 0;
    TGUID FSelfOid;
    int32_t FPollsSent = 0, FAnswersTaken = 0;
    std::map<String, uint32_t> FRunningConferences;
    String FCmdLineUserName, FCmdLinePassword;
    TDialogType FStartUpDlgRequestType = TDialogType::dtNone;
    void SendPoll();
};

// The process's one controller (null before it is made and after it is freed).
TLQLogic* LQLogic();
void SetLQLogic(TLQLogic* lLogic);
