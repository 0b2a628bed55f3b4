// The controller: timers, polling, the server's answers, the connection states and the error page.
#include "contacts/logic/LQ.Logic.h"

#include <algorithm>
#include <fstream>

#include "common/vxCommon.h"
#include "common/vxHtmlReferences.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.Common.h"
#include "contacts/logic/LQ.HTTPAuthenticate.h"
#include "contacts/logic/LQ.Logic.Contact.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.Notification.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/logic/LQ.PipeServer.h"
#include "contacts/logic/LQ.Popups.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "contacts/protocol/LQ.OidXtra.h"
#include "contacts/protocol/LQ.SettingLayers.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/protocol/LQ.XMLSettings.h"
#include "platform/crash/CrashReporter.h"
#include "platform/rtl/TimeZone.h"
#include "platform/win/UserFolder.h"

namespace {

// Keeps one signed-in session alive from a set of timers. Login starts an attempt through
// TimerConnectTimer and ConnectToServer, which installs the session's hooks, connects and sends
// the first poll. TimerPollTimer sends further polls, while TimerResponseTimer drains the HTTP
// answers, hands them to HandleResponse and uses quiet ticks to refresh the account.
// FConnectionStatus, FConnected, FDisconnecting, APSConnectResult and APSSessionID are the shared
// state that decides which of these steps may act. Failures lead either to a delayed retry or
// through Disconnect to a new sign-in, and the destructor withdraws the callbacks that point here.
TLQLogic* GLogic = nullptr;

// The page the sign-in window shows with the details of a failed answer.
constexpr const char16_t* cErrorPageTemplate =
    u"<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    u"\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
    u"<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
    u"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n"
    u"<title>Server error</title>\n</head>\n<body>\n"
    u"<h1>The server answered with an error</h1>\n"
    u"<p>Status code: %statuscode%</p>\n<p>Error code: %errorcode%</p>\n<p>Error message: %errormsg%</p>\n"
    u"<h2>Header</h2>\n<pre>%header%</pre>\n<h2>Content</h2>\n<pre>%content%</pre>\n</body>\n</html>\n";

// One pass over the template, so a placeholder inside a value is never replaced again.
String FillTemplate(const String& lTemplate, const std::vector<std::pair<String, String>>& lValues) {
    // A percent sign that starts none of the keys is copied as ordinary text. With %statuscode%
    // mapped to 503, "code: %statuscode%" becomes "code: 503", and scanning goes on behind the key
    // in the template, not inside the inserted value.
    String out;
    size_t i = 0;
    while (i < lTemplate.size()) {
        bool replaced = false;
        // The keys are tried in the order given and the first match wins, so a key that is a
        // prefix of another would have to stand after it.
        if (lTemplate[i] == u'%')
            for (const auto& [key, value] : lValues)
                if (lTemplate.compare(i, key.size(), key) == 0) {
                    out += value;
                    i += key.size();
                    replaced = true;
                    break;
                }
        if (!replaced) out.push_back(lTemplate[i++]);
    }
    return out;
}

// The account's time zone as the computer has it: its Windows zone id.
String LocalTimeZoneName() {
    return ZoneDataWindowsID(ZoneDataHostZone());
}

bool Contains(const String& lText, const char16_t* lPart) {
    return lText.find(lPart) != String::npos;
}

} // namespace

// Gives null until SetLQLogic has been called, and again once the registered controller is
// destroyed, so callers that may run early or late have to check.
TLQLogic* LQLogic() {
    return GLogic;
}

// Only the pointer is kept; ownership stays with the caller. Registering another controller
// replaces the former one without destroying it.
void SetLQLogic(TLQLogic* lLogic) {
    GLogic = lLogic;
}

TLQLogic::TLQLogic() {
    // Each timer is set up while disabled and switched on last, so it cannot tick before its
    // interval and handler are in place.
    const auto make = [this](bool lEnabled, uint32_t lInterval, void (TLQLogic::*lHandler)(TObject*)) {
        auto t = std::make_unique<TLQTimer>();
        t->SetEnabled(false);
        t->SetInterval(lInterval);
        t->OnTimer = MakeMethod(this, lHandler);
        t->SetEnabled(lEnabled);
        return t;
    };
    FTimerConnection = make(true, cConnectionStartInterval, &TLQLogic::TimerConnectTimer);
    FTimerUpdate = make(false, cUpdateInterval, &TLQLogic::TimerUpdateTimer);
    FTimerPoll = make(false, cPollStartInterval, &TLQLogic::TimerPollTimer);
    FTimerResponse = make(false, cResponseInterval, &TLQLogic::TimerResponseTimer);
    FTimerIdleMonitor = make(true, cIdleMonitorInterval, &TLQLogic::TimerIdleMonitorTimer);
    FTimerHotkey = make(true, cHotkeyInterval, &TLQLogic::TimerHotkeyTimer);
    // The interval here is only a placeholder: OnAPSSessionDisconnect sets the real wait before it
    // enables this timer.
    FTimerRelogin = make(false, 1000, &TLQLogic::TimerReloginTimer);
    // The hooks are shared with other code, so the current set is read, changed and written back.
    // Storing a fresh set would wipe the entries that others filled in.
    TLQConferenceHooks hooks = GetLQConferenceHooks();
    hooks.JoinString = [this](const String& lDN, const String& lPassword) {
        String url;
        GetJoinString(lDN, lPassword, true, url, true);
        return url;
    };
    hooks.EnterConference = [this](const String& lJoinURL) { EnterConference(lJoinURL); };
    SetLQConferenceHooks(hooks);
    // A file sent to contacts: its outcome in the main window.
    MessageLogic().FOnShowInformation = [this](const String& lTitle, const String& lText, const String& lButton) {
        if (FViewMain) FViewMain->ShowMessageDialog(lTitle, lText, lButton);
    };
    MessageLogic().FOnShowCommunicationError = [] { ShowCommunicationError(); };
    FProgramFolder = ExtractFilePath(ParamStr(0));
    FBuildNumber = GetExeBuildNumber();
}

// The message logic, the session and the hook sets can outlive this object, and their callbacks
// hold a plain pointer to it. Each one set here or in ConnectToServer must therefore be emptied;
// whoever adds a callback capturing this has to add its removal too.
TLQLogic::~TLQLogic() {
    UnregisterReportHandler(&ProblemReportHandler);
    FPipeServer.reset();
    // Disabling stops further ticks and emptying the handler drops the method pointer, so no timer
    // can reach a half-destroyed controller.
    for (TLQTimer* t : {FTimerHotkey.get(), FTimerIdleMonitor.get(), FTimerResponse.get(), FTimerPoll.get(),
                        FTimerUpdate.get(), FTimerConnection.get(), FTimerRelogin.get()}) {
        t->SetEnabled(false);
        t->OnTimer = {};
    }
    MessageLogic().FOnShowInformation = {};
    MessageLogic().FOnShowCommunicationError = {};
    if (TAPSSession* session = GetAPSSession()) {
        session->SetPollHooks({});
        session->SetHooks({});
        session->FOnAPSSessionError = {};
        session->FOnAPSSessionDisconnect = {};
        session->FOnUpdateAPSInformation = {};
        session->FOnShowAsConnected = {};
        session->FOnHTTPUnauthorized = {};
        session->FOnAPSSessonDispatchCommands = {};
    }
    // The protocol and the meeting definitions must not call into a controller that is gone.
    SetAPSControllerHooks({});
    TLQConferenceHooks hooks = GetLQConferenceHooks();
    hooks.SettingDefinitions = {};
    hooks.StoreProfileClientSettings = {};
    hooks.JoinString = {};
    hooks.EnterConference = {};
    SetLQConferenceHooks(hooks);
    FinalizeSettingsFiles();
    // Cleared only if this object is still the registered one, so destroying an older controller
    // does not unregister its successor.
    if (GLogic == this) GLogic = nullptr;
}

void TLQLogic::InitObjects() {
    Guarded(this, u"InitObjects", [&] {
        // A retry interval that is zero or negative falls back to cRetryInterval. The timer is
        // then stopped, so from here on attempts begin with Login and not with a tick left over
        // from the constructor.
        FTimerConnection->SetInterval(APSRetryInterval > 0 ? uint32_t(APSRetryInterval) : cRetryInterval);
        FTimerConnection->SetEnabled(false);
        TLQPipeHooks hooks;
        hooks.SignedInCN = [this] { return GetSignedInCN(); };
        hooks.DialogRequest = [this](uint8_t lType) { DoDialogRequest(TDialogType(lType)); };
        hooks.AllowConferenceAdd = [] { return GetActiveSettingsDao()->GetAllowConferenceAdd(); };
        // The pipe server asks through these functions at the time of each request, so its answers
        // follow the present connection state and settings and not those at start-up.
        hooks.AllowContacts = [this] { return FConnected && GetActiveSettingsDao()->GetAllowContacts(); };
        FPipeServer = std::make_unique<TLQPipeServer>(nullptr, hooks);
    });
}

// An empty string stands for "nobody is signed in", even if the account data still holds the name
// of the last session.
String TLQLogic::GetSignedInCN() const {
    return FConnected ? GetLQAccountData().GetCN() : String();
}

void TLQLogic::RunStartUpDialog() {
    // The request is taken out and reset before the dialog opens. ConnectToServer comes through
    // here after each completed sign-in, and without the reset a reconnection would open the same
    // dialog again.
    const TDialogType type = FStartUpDlgRequestType;
    FStartUpDlgRequestType = TDialogType::dtNone;
    switch (type) {
    case TDialogType::dtMyMeeting:
        StartMyMeeting();
        break;
    case TDialogType::dtJoin:
        JoinAMeeting();
        break;
    case TDialogType::dtSettings:
        if (FShowSettingsDialog) FShowSettingsDialog();
        break;
    case TDialogType::dtNone:
        break;
    }
}

void TLQLogic::DoDialogRequest(TDialogType lType) {
    Guarded(this, u"DoDialogRequest", [&] {
        // Requests that arrive while signed out are dropped, not queued. Only the dialog named on
        // the command line waits for the sign-in, by way of FStartUpDlgRequestType.
        if (!FConnected) return;
        if (FViewMain && FMakeLQTopMost) FMakeLQTopMost();
        switch (lType) {
        case TDialogType::dtMyMeeting:
            StartMyMeeting();
            break;
        case TDialogType::dtJoin:
            JoinAMeeting();
            break;
        case TDialogType::dtSettings:
            if (FViewMain && FShowSettingsDialog) FShowSettingsDialog();
            break;
        case TDialogType::dtNone:
            break;
        }
    });
}

// Only stores the values; they are read at the next attempt. With directory sign-in
// ConnectToServer replaces the login ID by the Windows user name.
void TLQLogic::SetCredentials(const String& lLoginID, const String& lPassword) {
    FLoginID = lLoginID;
    FPassword = lPassword;
}

String TLQLogic::GetURL() const {
    return u"https://" + HostNameStr() + u"/";
}

// ---------------------------------------------------------------- start-up

String LQUpdateSetupURL(const String& lHost, int32_t lVersion) {
    // The version is padded with zeros to five digits, so version 842 is looked up in the folder
    // 00842.
    return Format(u"http://%s/setup/lq/%.5d/lqsetup.exe", {lHost, lVersion});
}

void TLQLogic::ProcessCommandLineParams(const std::vector<String>& lArguments) {
    Guarded(this, u"ProcessCommandLineParams", [&] {
        static const std::pair<const char16_t*, TDialogType> cWords[] = {{u"ENTERMYMEETING", TDialogType::dtMyMeeting},
                                                                         {u"JOINCONFERENCEDLG", TDialogType::dtJoin},
                                                                         {u"SETTINGSDLG", TDialogType::dtSettings}};
        for (const String& argument : lArguments) {
            // The split is at the first equals sign, so "password=a=b" gives the password "a=b".
            // Names are compared without regard to case, values are kept exactly as typed, and a
            // repeated name overwrites the earlier value.
            const size_t eq = argument.find(u'=');
            if (eq != String::npos) {
                const String name = UpperCase(argument.substr(0, eq));
                if (name == u"USERNAME") FCmdLineUserName = argument.substr(eq + 1);
                if (name == u"PASSWORD") FCmdLinePassword = argument.substr(eq + 1);
                continue;
            }
            // The first recognised dialog word wins. An unknown word leaves the request at dtNone,
            // so a later argument can still set it.
            if (FStartUpDlgRequestType != TDialogType::dtNone || argument.empty()) continue;
            for (const auto& [word, type] : cWords)
                if (UpperCase(argument) == word) FStartUpDlgRequestType = type;
        }
    });
}

// ---------------------------------------------------------------- sign-in

void TLQLogic::LoginWithUsername() {
    Guarded(this, u"LoginWithUsername", [&] {
        // The login ID is trimmed only for this test, so one made of blanks counts as missing,
        // while a password of blanks is accepted.
        if (FPassword.empty() || Trim(FLoginID).empty()) {
            if (FViewLogin) FViewLogin->ShowError(u"Login ID and Password are required.", false);
            return;
        }
        if (FViewLogin) FViewLogin->HideError();
        // The status has to be set before Login is called, because Login and TimerConnectTimer do
        // not start an attempt unless it says initial connecting or reconnecting.
        FConnectionStatus = csInitialConnecting;
        FConnectionInfo.FUseActiveDirectory = false;
        // With the count back at zero, the first retry after a new manual sign-in waits the base
        // interval and not the long one an earlier outage had reached.
        FConnectFailures = 0;
        Login(0);
    });
}

// Makes the first attempt at once by calling the timer's handler directly, so the user does not
// wait for a tick. In a status other than initial connecting or reconnecting it starts no attempt
// and only resets the flag and the meeting display.
void TLQLogic::Login(int32_t lConnectResult) {
    Guarded(this, u"Login", [&] {
        // While this flag is set, OnShowAsConnected ignores the session and TimerResponseTimer
        // throws answers away, so it must be lowered before the attempt starts.
        FDisconnecting = false;
        // Zero means "connected" to TimerConnectTimer and would block the attempt, so it is turned
        // into -1, which asks for one.
        const int32_t code = lConnectResult == 0 ? -1 : lConnectResult;
        if (FConnectionStatus == csInitialConnecting) {
            APSConnectResult = code;
            TimerConnectTimer(FTimerConnection.get());
            FTimerUpdate->SetEnabled(true);
        } else if (FConnectionStatus == csReConnecting) {
            APSConnectResult = code;
            // The timer is enabled before the attempt because a successful ConnectToServer
            // switches it off. In the opposite order it would go on ticking after the sign-in.
            FTimerConnection->SetEnabled(true);
            TimerConnectTimer(FTimerConnection.get());
        }
        if (FViewMain) FViewMain->InitializeMeetingInformation();
    });
}

void TLQLogic::TimerConnectTimer(TObject*) {
    Guarded(this, u"TimerConnectTimer", [&] {
        if (FConnectionStatus != csInitialConnecting && FConnectionStatus != csReConnecting) return;
        const int32_t code = APSConnectResult;
        // Only -1, -2 and codes from 10000 up allow an attempt. So -1 or 10060 is tried again,
        // while 0 (done) and 1 (given up by ConnectToServer) make the tick do nothing.
        if (code != -2 && code != -1 && code < 10000) return;
        // The response timer runs from an accepted sign-in until Disconnect, also before
        // FConnected is set. Testing it keeps a second sign-in from starting while the first still
        // waits for its presence.
        if (FConnected || FTimerResponse->GetEnabled()) return;
        APSAddress.clear();
        // On failure the result is left alone, since ConnectToServer may have stored a code there
        // that decides whether the next tick tries again.
        if (ConnectToServer()) APSConnectResult = 0;
    });
}

// Runs one complete attempt: installs the hooks, finds the server with GetAPS, connects, and then
// either starts polling or sorts the failure. True ends the attempts, also when an update was
// started instead of a session; false leaves the decision to the timer and APSConnectResult.
bool TLQLogic::ConnectToServer() {
    return Guarded(this, u"ConnectToServer", false, [&] {
        if (FConnectionInfo.FUseActiveDirectory) FLoginID = GetWindowsUserName();
        CreateAPSSession(
            MakeMethod(this, &TLQLogic::OnAPSSessionError), MakeMethod(this, &TLQLogic::OnAPSSessionDisconnect),
            MakeMethod(this, &TLQLogic::OnUpdateAPSInformation), MakeMethod(this, &TLQLogic::OnShowAsConnected),
            MakeMethod(this, &TLQLogic::OnHTTPUnauthorized), MakeMethod(this, &TLQLogic::OnAPSSessonDispatchCommands));
        TAPSSession* session = GetAPSSession();
        // The definitions that meeting lists bring answer to the controller's handlers.
        session->FConferenceTemplateNameHandler = MakeMethod(this, &TLQLogic::OnSetConferenceTemplateName);
        session->FConferenceErrorHandler = MakeMethod(this, &TLQLogic::OnConferenceError);
        TAPSPollHooks hooks;
        hooks.Connected = [this] { return FConnected; };
        hooks.Disconnecting = [this] { return FDisconnecting; };
        hooks.SelfOid = [this] { return FSelfOid; };
        hooks.SetPresence = [this](const TvxXmlElement* n) {
            if (FApplyOwnPresence) FApplyOwnPresence(n);
        };
        hooks.ApplyPresenceXMLNodes = [this](const std::vector<const TvxXmlElement*>& lNodes) {
            if (FApplyPresenceList) FApplyPresenceList(lNodes);
        };
        hooks.UpdateVersions = [this](int32_t lMin, int32_t lCurrent, int32_t lPollInterval) {
            FMinVersion = lMin;
            FCurrentVersion = lCurrent;
            // A value of zero or less leaves the present upper limit for the poll interval as it
            // is.
            if (lPollInterval > 0) FTimerPollInterval = uint32_t(lPollInterval);
        };
        // The session gets the same clock that TimerResponseTimer uses to measure the wait for
        // presence, so both tick values can be subtracted.
        hooks.TickCount = [this] { return uint32_t(FTimerResponse->GetTickCount()); };
        // Arriving stored messages become records the message store can keep.
        hooks.NewPopupInfo = [] { return std::unique_ptr<TAPSCommandRecord>(std::make_unique<TPopupInfo>()); };
        // Without it the poll reads no chat line at all.
        hooks.NewChatInfo = [] { return std::make_unique<TChatInfo>(); };
        session->SetPollHooks(hooks);
        // A download's progress goes to the notifications page's progress windows.
        TAPSSessionHooks sessionHooks;
        sessionHooks.ShowDownloadProgress = [](const String& lURL, const String& lFileName) {
            NotificationLogic().OnShowProgressForm(lURL, lFileName);
        };
        sessionHooks.DownloadProgress = [](const String& lURL, int32_t lPercent, bool& lCancel) {
            NotificationLogic().OnUpdateProgressForm(nullptr, lURL, lCancel, lPercent);
        };
        session->SetHooks(sessionHooks);
        session->SetLogging(IsXMLLoggingEnabled());

        TPresenceState state = FViewLogin ? FViewLogin->GetLoginStatus() : csOnline;
        // Back after a lost connection, the user is in the state last chosen, also one chosen meanwhile.
        if (FConnectionStatus == csReConnecting && MyAccountLogic().GetSelfState() <= csInvisible)
            state = MyAccountLogic().GetSelfState();
        const int32_t build = FBuildNumber;
        if (FViewLogin) FViewLogin->SetShowConnecting(true);
        // Address and error code are cleared first, so the test after GetAPS sees the result of
        // this attempt and not of the last one.
        APSAddress.clear();
        APSErrorCode = 0;
        TAPSControllerHooks controller;
        controller.ConnectionEnvironment = [this] { return FConnectionEnvironment; };
        controller.AccessPointServerAddress = [this] { return FAccessPointServerAddress; };
        controller.Canceling = [this] { return FConnectionStatus == csCanceling; };
        // Handling window messages during the search lets the user cancel meanwhile, which the
        // Canceling hook then reports through the connection status.
        controller.ProcessMessages = [this] {
            if (FViewMain)
                FViewMain->ExecuteProcessMessages();
            else
                ProcessMessages();
        };
        controller.TemporaryLogging = [this] { return FTempXMLLogging; };
        // The hooks must be in place before GetAPS, since they supply the environment and the
        // server address it can ask for.
        SetAPSControllerHooks(controller);
        GetAPS();
        if (APSErrorCode != 0 || session->GetURL().empty()) {
            if (FViewLogin) FViewLogin->ShowError(u"Network connection error", true);
            // Error code 1 is final: the stored 1 is refused by TimerConnectTimer and no retry is
            // planned. Other failures store -1, which is accepted, and come back after the delay
            // from ScheduleRetry.
            if (APSErrorCode == 1) {
                APSConnectResult = 1;
            } else {
                APSConnectResult = -1;
                ScheduleRetry();
            }
            return false;
        }
        if (FViewLogin) FViewLogin->HideError();
        TAPSConnectAnswer answer;
        // Signed on through the directory: its token stands for the login ID, with no password.
        const bool token = FConnectionEnvironment != ceTobrelCloud && FConnectionInfo.FUseActiveDirectory;
        const int32_t r =
            session->Connect(token ? FSAMLToken : FLoginID, token ? String() : FPassword, build, state, answer);
        if (r == cAPSResultOk) {
            FTimerConnection->SetEnabled(false);
            FConnectFailures = 0;
            if (FViewMain) FViewMain->ExecuteProcessMessages();
            // Messages were just handled, so the user may have cancelled although the server
            // accepted the sign-in. Leaving here keeps polling from starting.
            if (FConnectionStatus == csCanceling) return false;
            FCheckingForUpdates = true;
            FCheckForUpdates = false;
            // A missing or unreadable version counts as 0, which switches the matching update
            // check off, because no build number from zero up is smaller.
            FMinVersion = StrToIntDef(answer.MinVersion, 0);
            FCurrentVersion = StrToIntDef(answer.CurrentVersion, 0);
            FLQUpdateMode = TLQUpdateMode(answer.UpdateMode);
            SetPollingInterval(answer.PollingInterval);
            if (IViewContactList* list = ContactLogic().FViewContactList) list->SetTextToEditSearch(u"");
            // Marks the account as not yet read, so RefreshAccount loads it in full on the first
            // quiet tick of the new session.
            GetLQAccountData().SetDetailsReceived(false);
            GetMessageTemplateList().Clear();
            if (!answer.SessionID.empty()) APSSessionID = answer.SessionID;
            // A build below the minimum must update before it may work, so polling is not started.
            // A build number of 0 skips this check. With minimum 800 and current 820, build 790
            // stops here, while build 812 goes on to the optional update below.
            if (build > 0 && build < FMinVersion) {
                UpdateMinVersion();
                return true;
            }
            // The optional update starts by itself only on a local installation whose server asks
            // for automatic updates; otherwise the sign-in simply continues.
            if (build < FCurrentVersion && FConnectionEnvironment == ceLocalInstall && FLQUpdateMode == lqAutoUpdate) {
                DoUpdate(FCurrentVersion);
                return true;
            }
            if (!APSSessionID.empty()) {
                if (FViewLogin) {
                    FViewLogin->HideError();
                    FViewLogin->SaveLogonInfo(true);
                }
                FSelfOid = answer.Oid;
                // The presence of the first poll lands in the contact model.
                if (TOIDs* oids = GetOIDs()) oids->Connect(FSelfOid);
                FTimerResponse->SetInterval(cResponseInterval);
                // The response timer has to run before the first poll goes out, because it alone
                // reads the answers and switches the poll timer on again.
                FTimerResponse->SetEnabled(true);
                FTimerPoll->SetInterval(cFastPoll);
                // Counts as if commands had just arrived, so the direct call below picks the fast
                // interval for the next poll and does not add a step to it.
                FProcessedCommands = true;
                TimerPollTimer(FTimerPoll.get());
                FProfileClientSettings = answer.ClientSettings;
                // Stored before UpdateSettings, whose SettingDefinitions hook reads this member
                // whenever it is asked.
                FSettingDefinitions = answer.SettingDefinitions;
                // The empty product text leaves FProductClientSettings unchanged, as the sign-in
                // answer brings only the profile and the definitions.
                UpdateSettings({}, FProfileClientSettings, FSettingDefinitions);
                RunStartUpDialog();
            }
            return true;
        }
        switch (r) {
        case 1:
        case 4:
        case 5:
            // The server has refused these credentials, so the timer is stopped; repeating them
            // would only bring the same refusal.
            FTimerConnection->SetEnabled(false);
            ShowLoginFailure(u"Incorrect Login ID (Email Address) or password. Please retry.");
            return false;
        case 3:
            FTimerConnection->SetEnabled(false);
            ShowLoginFailure(u"This account has been locked.");
            return false;
        case 7:
            FTimerConnection->SetEnabled(false);
            ShowLoginFailure(u"You are not authorized to login to this deployment.");
            return false;
        default:
            // An answer that is not the service's (a proxy's or a hotel network's page) is kept for the user
            // to review when the sign-in is cancelled.
            if ((r == cAPSResultUnreadable || r == cAPSResultNoAnswer) &&
                !session->GetLastResponse().GetContent().empty())
                KeepNetworkResponse(session->GetLastResponse().GetContent());
            // Both outcomes pass the filter in TimerConnectTimer: 10061 is kept as it is, while a
            // code such as 2 would be refused there and is therefore stored as -2.
            APSConnectResult = r > 9999 ? r : -2;
            ScheduleRetry();
            if (FViewLogin) FViewLogin->ShowError(u"Network connection error", true);
            return false;
        }
    });
}

void TLQLogic::KeepNetworkResponse(const TBytes& lContent) {
    Guarded(this, u"KeepNetworkResponse", [&] {
        // Only the user may read it: the private folder, and a file of the user's own.
        const std::string path = UTF8Encode(HTMLResponseErrorPath());
        // Truncating means that only the latest answer is kept. If the file cannot be opened, the
        // write does nothing and the sign-in goes on.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(lContent.data()), std::streamsize(lContent.size()));
    });
}

void TLQLogic::ScheduleRetry() {
    const uint64_t base = APSRetryInterval > 0 ? uint64_t(APSRetryInterval) : cRetryInterval;
    // The wait doubles with each failure: a base of 5000 gives 5000, 10000, 20000 and so on. The
    // shift stops at 8, a factor of 256, and the 64-bit type holds that product for the largest
    // base.
    const uint64_t delay = base << std::min(FConnectFailures, 8);
    ++FConnectFailures;
    // The wait is cut at cMaxRetryInterval, but a configured base above that limit is respected
    // and then used unchanged each time.
    FTimerConnection->SetInterval(uint32_t(std::min(delay, std::max<uint64_t>(base, cMaxRetryInterval))));
    FTimerConnection->SetEnabled(true);
}

void TLQLogic::ShowConnectionLost(bool lLost) {
    TOIDs* oids = GetOIDs();
    // Acts only when the state changes, so a row of failed answers asks for one repaint of the
    // contact list and not for one each.
    if (!oids || oids->GetConnectionLost() == lLost) return;
    oids->SetConnectionLost(lLost);
    oids->FOidsListNeedsRepaint = true;
}

void TLQLogic::ShowLoginFailure(const String& lText) {
    // Ends the attempt without telling the server, and clears address and session ID before the
    // reason is shown. Login has to be called to try again.
    Disconnect(false, false);
    if (FViewLogin) {
        FViewLogin->SetShowConnecting(false);
        FViewLogin->ShowError(lText, false);
    }
}

void TLQLogic::SetPollingInterval(int32_t lSeconds) {
    // Only 1 to 600 seconds are accepted; outside that range the former limit stays. A value of 30
    // is stored as 30000, since the timers count in milliseconds.
    if (lSeconds >= 1 && lSeconds <= 600) FTimerPollInterval = uint32_t(lSeconds) * 1000u;
}

void TLQLogic::StatusChanged() {
    // Pulls the next poll forward. After it TimerPollTimer counts up again from this shorter
    // interval, unless commands arrive. If a poll is still unanswered, the timer is off and the
    // interval applies once it is switched on again.
    FTimerPoll->SetInterval(cStatusChangePoll);
}

// ---------------------------------------------------------------- sign-out and reconnection

void TLQLogic::NotifyDisconnectionToAPS() {
    Guarded(this, u"NotifyDisconnectionToAPS", [&] {
        if (TAPSSession* session = GetAPSSession()) session->Disconnect();
    });
}

void TLQLogic::Disconnect(bool lTellAPS, bool lQuitApp) {
    Guarded(this, u"Disconnect", [&] {
        // Both flags are needed: the first stops work that requires a session, the second makes
        // answers still in the queue be thrown away until Login lowers it.
        FConnected = false;
        FDisconnecting = true;
        // The answers of polls still on their way belong to the session that ends here.
        FAnswersTaken = FPollsSent;
        // A running response timer also blocks TimerConnectTimer, so without this line the sign-in
        // that DisconnectAndReconnect starts next would return at once.
        FTimerResponse->SetEnabled(false);
        FTimerPoll->SetEnabled(false);
        // The server can be told only while the session ID is still there, so this comes before
        // the ID is cleared. Without an ID there is nothing to sign out from.
        if (lTellAPS && !APSSessionID.empty()) NotifyDisconnectionToAPS();
        // An empty address makes SendPoll do nothing, and an empty session ID makes
        // TimerResponseTimer drop poll answers that arrive late.
        APSAddress.clear();
        APSSessionID.clear();
        if (FViewMain) FViewMain->Disconnect(lTellAPS, lQuitApp);
    });
}

void TLQLogic::DisconnectAndReconnect() {
    Guarded(this, u"DisconnectAndReconnect", [&] {
        Disconnect(false, false);
        // Set between the two calls: Login reads the status to choose its path, and
        // ConnectToServer uses it to restore the user's last chosen state.
        FConnectionStatus = csReConnecting;
        Login(-1);
        if (FViewMain) FViewMain->ShowReConnecting(false);
    });
}

// ---------------------------------------------------------------- timers

void TLQLogic::TimerUpdateTimer(TObject*) {
    Guarded(this, u"TimerUpdateTimer", [&] {
        if (!FConnected) return;
        FCheckingForUpdates = true;
        // SendPoll passes this flag along with the polls that follow; ConnectToServer lowers it at
        // the next accepted sign-in.
        FCheckForUpdates = true;
    });
}

void TLQLogic::TimerPollTimer(TObject*) {
    Guarded(this, u"TimerPollTimer", [&] {
        if (FFormMainOKToClose) return;
        // The timer fires once per answer: it stays off until TimerResponseTimer has read
        // something, so polls do not pile up behind a slow server.
        FTimerPoll->SetEnabled(false);
        // After commands the next poll comes fast; after a quiet one the interval grows by
        // cPollStep up to FTimerPollInterval. With a step of 500 and a limit of 2000, an interval
        // of 1000 would become 1500, then 2000, and stay there.
        const uint32_t interval =
            FProcessedCommands ? cFastPoll : std::min(FTimerPoll->GetInterval() + cPollStep, FTimerPollInterval);
        FTimerPoll->SetInterval(std::max(interval, 1u));
        // The flag counts for one interval only. HandleResponse has to raise it again for the fast
        // pace to last.
        FProcessedCommands = false;
        SendPoll();
    });
}

void TLQLogic::SendPoll() {
    TAPSSession* session = GetAPSSession();
    // Without a session or an address nothing is sent and nothing counted, so FPollsSent covers
    // only polls that were handed to the session.
    if (!session || APSAddress.empty()) return;
    ++FPollsSent;
    session->GetCommands(FCheckForUpdates);
}

void TLQLogic::TimerResponseTimer(TObject*) {
    Guarded(this, u"TimerResponseTimer", [&] {
        TAPSSession* session = GetAPSSession();
        if (!FConnected) {
            const uint32_t waiting = session ? session->GetWaitingForPresence() : 0;
            // If the presence does not come in time, the user is shown as connected without it.
            // The unsigned subtraction stays right when the tick counter wraps: 5 minus 0xFFFFFFF0
            // gives 21. A non-zero wait also proves that there is a session to use below.
            if (waiting != 0 && uint32_t(FTimerResponse->GetTickCount()) - waiting > uint32_t(cPresenceWait)) {
                OnShowAsConnected(session);
                session->SetWaitingForPresence(0);
            }
            // Before the sign-in is complete, answers are read only while one is under way. If the
            // wait above has just ended it, the status is csNone, so this tick stops here and the
            // queue is read on the next one.
            if (FConnectionStatus != csCanceling && FConnectionStatus != csInitialConnecting &&
                FConnectionStatus != csReConnecting)
                return;
        }
        bool any = false;
        while (std::unique_ptr<THTTPResponse> r = GlobalHTTP().GetResponses().Read()) {
            // What is still queued after a sign-out, or comes late from an earlier session, belongs to a
            // session that ended: its disconnect must not sign the new one out.
            if (FDisconnecting) continue;
            if (Contains(r->GetUrl(), u"getcommands")) {
                // The session ID in the address ties a poll answer to its session. An answer with
                // another ID is dropped before it can count as taken or switch the poll timer on.
                if (APSSessionID.empty() || !Contains(r->GetUrl(), (u"sid=" + APSSessionID).c_str())) continue;
                ++FAnswersTaken;
            }
            any = true;
            // Switched on before the answer is handled, because handling can end in Disconnect,
            // which switches it off; in the opposite order polling would be revived after a
            // sign-out.
            FTimerPoll->SetEnabled(true);
            HandleResponse(std::move(r));
        }
        // The account calls wait for their results, so they are left to ticks on which no answer
        // needed handling.
        if (!any && FConnected) RefreshAccount();
    });
}

void TLQLogic::HandleResponse(std::unique_ptr<THTTPResponse> lResponse) {
    TAPSSession* session = GetAPSSession();
    const bool poll = Contains(lResponse->GetUrl(), u"getcommands");
    // A poll is known by its address, but a meeting list only by the body of the request that
    // asked for it.
    const bool list = Contains(UTF8BytesToString(lResponse->GetRequestContent()), u"getconferencelist");
    if (lResponse->GetStatusCode() == 200) {
        // One good answer ends the outage: the start time and the doubled period both go back, so
        // the next outage is again treated patiently from the beginning.
        if (FResponseErrorTime != 0) {
            FResponseErrorTime = 0;
            FErrorPeriod = cErrorPeriod;
            ShowConnectionLost(false);
            if (FViewMain) FViewMain->ShowReConnecting(false);
        }
        if (!session || lResponse->GetContent().empty()) return;
        if (poll) {
            // The next poll goes out before the commands are worked through, so the server already
            // has a request open during longer handling.
            SendPoll();
            if (session->DeserializeCommands(lResponse->GetContent()) == 0) FProcessedCommands = true;
        } else if (list) {
            std::vector<std::unique_ptr<TLQConferenceData>> entries;
            // An unreadable list returns before the clearing below, so the meetings already shown
            // are kept.
            if (session->DeserializeConferenceList(lResponse->GetContent(), entries) != cAPSResultOk) return;
            // Meetings and templates go to their process-wide lists, which the schedule logic reads.
            GetConferenceList().Clear();
            GetConferenceTemplateList().Clear();
            for (auto& e : entries) {
                // Worked out before the entry is moved into its list, since the pointer is empty
                // afterwards.
                const bool isTemplate = e->GetIsUserTemplate() || e->GetIsProfileTemplate();
                (isTemplate ? GetConferenceTemplateList() : GetConferenceList()).Add(std::move(e));
            }
            // The batch stays empty because the data is already in the lists; the call only tells
            // the receiver that they have changed.
            TAPSCommandBatch none;
            if (FOnDispatchCommand) FOnDispatchCommand(this, ctConferenceList, none);
        }
    } else if ((lResponse->GetErrorCode() > 0 || lResponse->GetStatusCode() == 0) && (poll || list)) {
        // A connection that ended before its answer carries no error code from the HTTP client, and is
        // no answer all the same.
        AnswerFailed();
    }
}

// Tolerates failures for FErrorPeriod, counted from the first one. With a period of 30000, a first
// failure at tick 100000 and another at 120000 only show the reconnecting notice; one at 130000
// signs in anew and makes the next period 60000, up to cMaxErrorPeriod.
void TLQLogic::AnswerFailed() {
    const int64_t now = FTimerResponse->GetTickCount();
    // Zero means that no outage is running, so only the first failure in a row sets the start
    // time.
    if (FResponseErrorTime == 0) FResponseErrorTime = now;
    ShowConnectionLost(true);
    if (now - FResponseErrorTime < FErrorPeriod) {
        if (FViewMain) FViewMain->ShowReConnecting(true);
        return;
    }
    // A new period starts after the reconnection, each one twice as long as the last, so a server that
    // keeps failing is not hammered with sign-ins.
    FResponseErrorTime = 0;
    FErrorPeriod = std::min(FErrorPeriod * 2, cMaxErrorPeriod);
    DisconnectAndReconnect();
}

void TLQLogic::RefreshAccount() {
    TAPSSession* session = GetAPSSession();
    if (!session) return;
    TAccountData& account = GetLQAccountData();
    // Until the account has been read once, each quiet tick comes this way, so a failed first read
    // is simply tried again.
    if (!account.GetDetailsReceived()) {
        if (session->GetAccount({}, account) == cAPSResultOk) {
            account.SetDetailsReceived(true);
            FLastGetAccount = FTimerResponse->GetTickCount();
            const String local = LocalTimeZoneName();
            // The computer's zone wins over the one stored on the server and is sent back. If the
            // local zone cannot be named, the server's value stays.
            if (!local.empty() && account.GetTimeZone() != local) {
                account.SetTimeZone(local);
                session->SetAccount(account);
            }
            if (!account.GetMeetingRoom().empty()) {
                TLQConferenceData room;
                if (session->GetConference(account.GetMeetingRoom(), room, false) == cAPSResultOk && FOnMeetingRoom)
                    FOnMeetingRoom(room);
            }
        }
        session->GetRegions(GetLQRegions());
        return;
    }
    if (FTimerResponse->GetTickCount() - FLastGetAccount <= cAccountRefresh) return;
    // Asks with the time of the last update. On failure FLastGetAccount is not moved, so the next
    // quiet tick tries again and does not wait another cAccountRefresh.
    if (session->GetAccount({}, account, account.GetLastUpdated()) != cAPSResultOk) return;
    FLastGetAccount = FTimerResponse->GetTickCount();
    // An account deleted on the server ends the session here, and the server is told about the
    // sign-out.
    if (account.GetDeleted().Value() > 0) Disconnect(true, false);
}

void TLQLogic::TimerIdleMonitorTimer(TObject*) {
    Guarded(this, u"TimerIdleMonitorTimer", [&] {
        if (FOnIdleMonitor) FOnIdleMonitor();
        if (FConnected || !FDisconnectForUpgrade) return;
        // Lowered before the dialog opens, so a tick that comes while the dialog is waiting does
        // not ask a second time.
        FDisconnectForUpgrade = false;
        if (ShowUpdateDialog(true)) DoUpdate(FCurrentVersion);
    });
}

void TLQLogic::TimerHotkeyTimer(TObject*) {
    Guarded(this, u"TimerHotkeyTimer", [&] {
        if (!FViewMain || FHotKeyShowLQ.Key == 0) {
            FHotKeyDispChange = false;
            return;
        }
        // The three modifiers must match exactly, pressed or not. A hotkey of Ctrl+L therefore
        // does not react to Ctrl+Shift+L.
        const bool shift = FViewMain->IsKeyDown(16), alt = FViewMain->IsKeyDown(18), ctrl = FViewMain->IsKeyDown(17);
        const bool pressed = FViewMain->IsKeyDown(FHotKeyShowLQ.Key) && shift == FHotKeyShowLQ.Shift &&
                             alt == FHotKeyShowLQ.Alt && ctrl == FHotKeyShowLQ.Ctrl;
        if (!pressed) {
            FHotKeyDispChange = false;
        } else if (!FHotKeyDispChange) {
            FHotKeyDispChange = true;
            FViewMain->BringToFrontOrHide();
        }
    });
}

void TLQLogic::TimerReloginTimer(TObject*) {
    Guarded(this, u"TimerReloginTimer", [&] {
        // The wait is for one sign-in only, and stopping first keeps a long attempt from being
        // started again by its own timer.
        FTimerRelogin->SetEnabled(false);
        DoLogin();
        Login(0);
    });
}

// ---------------------------------------------------------------- session events

void TLQLogic::OnHTTPUnauthorized(TObject*, bool& Abort) {
    // The request is given up when there is no main window or no common setting is active;
    // otherwise the session may go on.
    Abort = !FViewMain || !GetActiveSettingsDao()->HasCommonActiveSetting();
}

void TLQLogic::OnAPSSessonDispatchCommands(TObject* Sender, TCommandType lType, TAPSCommandBatch& lBatch) {
    Guarded(this, u"OnAPSSessonDispatchCommands", [&] {
        if (FOnDispatchCommand) FOnDispatchCommand(Sender, lType, lBatch);
    });
}

void TLQLogic::OnShowAsConnected(TObject*) {
    Guarded(this, u"OnShowAsConnected", [&] {
        // A late answer of a session that was signed out meanwhile does not sign in again.
        if (FDisconnecting) return;
        FConnected = true;
        FDisconnecting = false;
        // With csNone stored, TimerConnectTimer ignores its ticks until a new sign-in or
        // reconnection sets the status again.
        FConnectionStatus = csNone;
        if (FViewMain) FViewMain->ShowConnected(true);
        if (FViewLogin) FViewLogin->SetShowConnecting(false);
    });
}

void TLQLogic::OnAPSSessionDisconnect(TObject*, bool Retry, int32_t SleepDuration) {
    Guarded(this, u"OnAPSSessionDisconnect", [&] {
        // Without Retry the session is replaced at once. With it, the wait is given in seconds,
        // and -1 means to stay signed out with no timer started.
        if (!Retry) {
            DisconnectAndReconnect();
            return;
        }
        Disconnect(false, false);
        if (SleepDuration == -1) {
            Disconnect(false, false);
            return;
        }
        // The wait runs on a timer, so the program stays responsive meanwhile.
        FTimerRelogin->SetInterval(uint32_t(std::max(SleepDuration, 0)) * 1000u + 1u);
        FTimerRelogin->SetEnabled(true);
    });
}

void TLQLogic::OnAPSSessionError(TObject*, const String& Header, const String& Content, const String&) {
    Guarded(this, u"OnAPSSessionError", [&] {
        if (FViewMain) FViewMain->ShowMessageDialog(Header, Content, u"Close");
    });
}

// ---------------------------------------------------------------- settings and the error page

void TLQLogic::UpdateSettings(const String& lProduct, const String& lProfile, const String& lDefinitions) {
    Guarded(this, u"UpdateSettings", [&] {
        // Empty arguments leave the stored texts and the loaded categories alone, so a caller can
        // bring just one layer, as the sign-in does.
        if (!lDefinitions.empty()) LoadConferenceSettingCategories(lDefinitions);
        if (!lProduct.empty()) FProductClientSettings = lProduct;
        if (!lProfile.empty()) FProfileClientSettings = lProfile;
        TLQConferenceHooks hooks = GetLQConferenceHooks();
        hooks.SettingDefinitions = [this] { return FSettingDefinitions; };
        hooks.StoreProfileClientSettings = [this](const String& lText) { FProfileClientSettings = lText; };
        SetLQConferenceHooks(hooks);
        // Each layer reaches the account entry, the program's options and the common settings (proxy,
        // language) before the next layer.
        const TLQSettingsFiles& files = GetLQSettingsFiles();
        // A settings file that is not loaded, or has no active entry, is left out, so the loops
        // below never meet a null record. The pointers are borrowed for this call only.
        std::vector<const IvxXMLSettingProperties*> records;
        if (TXMLAccountInfo* account = files.Accounts ? files.Accounts->GetActiveAccount() : nullptr)
            records.push_back(account);
        if (TXMLLQSettings* options = files.Settings ? files.Settings->GetActiveSettings() : nullptr)
            records.push_back(options);
        if (TXMLCommonSettings* common = files.Common ? files.Common->GetActiveSettings() : nullptr)
            records.push_back(common);
        for (const IvxXMLSettingProperties* record : records)
            ApplySettingDefinitions(lDefinitions, *record);
        for (const IvxXMLSettingProperties* record : records)
            ApplyProductClientSettings(lProduct, *record);
        for (const IvxXMLSettingProperties* record : records)
            ApplyProfileClientSettings(lProfile, *record);
    });
}

void TLQLogic::WriteResponseErrorPage(const THTTPResponse* lResponse, String& lSummary, String* lPagePath) {
    // Without an answer, or if a later step fails, neither lSummary nor lPagePath is touched, so a
    // caller can tell by them whether a page was written.
    if (!lResponse) return;
    try {
        const String status = IntToStr(lResponse->GetStatusCode());
        const String code = IntToStr(lResponse->GetErrorCode());
        // The texts from the server are escaped, so markup in them is shown as text and does not
        // become part of the page. The two numbers need no escaping.
        const String page = FillTemplate(cErrorPageTemplate,
                                         {{u"%statuscode%", status},
                                          {u"%errorcode%", code},
                                          {u"%errormsg%", HtmlEscapeText(lResponse->GetErrorMsg())},
                                          {u"%header%", HtmlEscapeText(lResponse->GetHeader())},
                                          {u"%content%", HtmlEscapeText(UTF8BytesToString(lResponse->GetContent()))}});
        const std::string path = PrivateUserFolder("lq") + "/lq_err.html";
        const std::string bytes = UTF8Encode(page);
        // The page is written under a temporary name and then renamed, so a failed write leaves
        // the former page in place. The block around the stream closes the file before the rename.
        const std::string temp = path + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), std::streamsize(bytes.size()));
            if (!out) return;
        }
        if (std::rename(temp.c_str(), path.c_str()) != 0) return;
        // The path is optional: a caller that needs only the summary passes null.
        if (lPagePath) *lPagePath = UTF8Decode(path);
        lSummary = u"Status Code: " + status + u" Error Code: " + code + u" Error Message: " + lResponse->GetErrorMsg();
    } catch (...) {
        // The page is a convenience; failures inside are ignored.
    }
}
