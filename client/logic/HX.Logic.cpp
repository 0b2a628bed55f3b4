// The application controller: creation, the join URL, the redirector, connecting and the supervision timer,
// the version check and the self-update, and the engine events of one meeting's join.
#include "client/logic/HX.Logic.h"

#include <algorithm>
#include <filesystem>

#include "client/logic/HX.CallProvider.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Devices.h"
#include "client/logic/HX.InstalledApplication.h"
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/logic/HX.Logic.AudioEvents.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.ContentEvents.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Redirector.h"
#include "client/logic/HX.Logic.RemoteEvents.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.ShareLayout.h"
#include "client/logic/HX.Logic.Video.h"
#include "client/logic/HX.Logic.VideoEvents.h"
#include "client/logic/HX.Mode.h"
#include "client/logic/HX.Users.h"
#include "client/logic/HX.View.Conference.h"
#include "client/logic/HX.View.Connections.h"
#include "client/logic/HX.View.Factory.h"
#include "client/logic/HX.View.InviteMeetingRoom.h"
#include "client/logic/HX.View.Join.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.Notification.h"
#include "client/logic/HX.View.Password.h"
#include "client/logic/HX.View.Settings.h"
#include "client/logic/HX.View.WaitingRoom.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/logic/pipes/HX.Contents.h"
#include "client/logic/pipes/HX.HXPipeServer.h"
#include "client/logic/pipes/HX.LQPipe.h"
#include "client/logic/pipes/Shared.ContactServer.h"
#include "client/logic/pipes/Shared.ContentServer.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonSystem.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "conference/vxPingList.h"
#include "media/audio/vxAudioMixerControl.h"
#include "net/vxHTTP.h"
#include "net/vxSocketTCP.h"
#include "net/vxSocketUri.h"
#include "platform/rtl/DateUtils.h"
#include "platform/win/ProgramLauncher.h"
#include "platform/win/UserFolder.h"

namespace {

// Set by HXLogic() on its first call and cleared when the main window closes or the controller is
// destroyed. It stays null while the constructor runs.
THXLogic* gHXLogic = nullptr; // main thread

// The Loader's program file beside the client's, started to install another version.
constexpr const char16_t* cLoaderFileName = u"loader";
// The private folder where a restart URL waits for the Loader, and the argument naming its file.
constexpr const char* cRestartFolder = "restart";
// The path is appended directly, so name and value form one argument. DownloadUpdate writes it for
// the Loader.
constexpr const char16_t* cUrlFileArgument = u"/URLFILE=";
// Applies when the proxy is found automatically: CheckProxyCredentials holds its prompt back until
// the connecting message has been up this long.
constexpr int64_t cProxyPromptDelayMs = 5001;
constexpr int32_t cModalOK = 1;
// Keys of the denied and enabled payloads.
constexpr int32_t cDataWaitNotification = 3186;
// ConferenceEnable reads this flag first and ignores the payload when it is false.
constexpr int32_t cDataEnabled = 3017;
constexpr int32_t cDataWaitingClients = 3185;
// The waiting-list payload.
constexpr int32_t cDataWaitingListText = 1000;
// Compared with the admitted and expelled values below; other states change nothing.
constexpr int32_t cDataWaitingListState = 807;
constexpr int32_t cDataWaitingListFirst = 808;
constexpr int32_t cDataWaitingListSecond = 809;
constexpr int32_t cWaitingListAdmitted = 1;
constexpr int32_t cWaitingListExpelled = 2;
// The dialog result that CheckConnectTimeout takes as the wish to open the connection settings.
constexpr int32_t cButtonConnectionSettings = 101;

// Given to FindUrlArgument as the reader for a URL that arrives in a file. The folder is checked
// before the file is opened, and a file from elsewhere yields an empty string and is left in
// place.
String ReadPrivateUrlFile(const String& lPath) {
    // Only a file in our own private folder: another user could otherwise hand the client a meeting.
    if (!IsPrivateFolder(ToNativePath(ExcludeTrailingPathDelimiter(ExtractFilePath(lPath))))) return {};
    const String url = Trim(ReadTextFile(lPath));
    // The URL may hold a meeting password, so the file is removed as soon as it has been read. A
    // second start with the same argument therefore does not get the URL again.
    DeleteFile(lPath);
    return url;
}

} // namespace

// Creates the controller on first use. The pointer is assigned after the constructor returns, so
// code run by the constructor must not call this function: it would find null and start a second
// construction.
THXLogic& HXLogic() {
    if (!gHXLogic) gHXLogic = new THXLogic();
    return *gHXLogic;
}

// Callbacks that can run after the main window has closed ask this first. Calling HXLogic()
// directly at that time would create a new controller.
bool HasHXLogic() {
    return gHXLogic != nullptr;
}

// ---------------------------------------------------------------- creation and end

THXLogic::THXLogic()
    : FRedirector(std::make_unique<TJoinRedirector>(GlobalHTTP())), FCommands(std::make_unique<THXCommands>()),
      FMode(std::make_unique<TMode>()) {
    // The order matters: the command line supplies the URL that InitializeConference parses, and
    // the fields, the join data among them, must have their starting values before that.
    Guarded(this, u"Create", [&] {
        FNewScreenName.clear();
        InitializeFields();
        InitializeCommandLine();
        InitializeIPC();
        InitializeConference();
        LoadDeviceDatabase();
    });
    EventDispatcher()->RegisterEvent(cEventMainFormClosing, MakeMethod(this, &THXLogic::MainFormClosing));
}

// Undoes the registrations that hold a method of this object. Any left behind would call into
// freed memory.
THXLogic::~THXLogic() {
    Guarded(this, u"Destroy", [&] {
        if (HasEventDispatcher())
            EventDispatcher()->UnRegisterEvent(cEventMainFormClosing, MakeMethod(this, &THXLogic::MainFormClosing));
        // DoCloseConference queues DeferredClose for later. If the object goes before the queue is
        // worked off, the entry has to go with it.
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &THXLogic::DeferredClose));
        // The unauthorized handler is cleared only while it is still this object's, so a handler
        // set by somebody else in the meantime stays.
        if (GlobalHTTP().GetOnHTTPUnauthorized() == MakeMethod(this, &THXLogic::HTTPUnauthorized))
            GlobalHTTP().SetOnHTTPUnauthorized({});
        FinalizeIPC();
    });
    // MainFormClosing has cleared the global already. The test covers a controller deleted in
    // another way, and leaves the global alone if it names a different one.
    if (gHXLogic == this) gHXLogic = nullptr;
}

void THXLogic::MainFormClosing(TObject*, const String&) {
    // The global goes first, so that nothing reaches a controller being freed.
    gHXLogic = nullptr;
    // Must stay the last statement, since no member may be touched after it.
    delete this;
}

void THXLogic::InitializeFields() {
    Guarded(this, u"InitializeFields", [&] {
        FApplicationDirectory = ExtractFilePath(GetModuleFileName());
        FTimerConnection = std::make_unique<TLogicTimer>();
        FTimerConnection->SetInterval(cConnectionTimerMs);
        FTimerConnection->OnTimer = MakeMethod(this, &THXLogic::TimerConnectionExpired);
        // The timer runs from construction on, before Initialize has brought the views. That is
        // why the checks it calls test their view pointers first.
        FTimerConnection->SetEnabled(true);
        // Holds until a URL is parsed, because ParseUrl replaces the whole of FJoin.
        FJoin.SSLCipher = -1;
    });
}

void THXLogic::InitializeCommandLine() {
    Guarded(this, u"InitializeCommandLine", [&] {
        std::vector<String> arguments;
        // Starts at 1, as argument 0 is the program itself.
        for (int i = 1; i <= ParamCount(); ++i)
            arguments.push_back(ParamStr(i));
        FConferenceUrl = FindUrlArgument(arguments, ReadPrivateUrlFile);
    });
}

void THXLogic::InitializeConference() {
    Guarded(this, u"InitializeConference", [&] {
        // The proxy comes first because ParseUrl may ask the redirector over HTTP, and that
        // request already has to go through it.
        ApplyProxySettings();
        if (!FConferenceUrl.empty()) ParseUrl();
    });
}

// Copies the stored proxy settings to the global HTTP client. It runs at construction and again
// from ApplySettings, so changed settings count for the next request. Without common settings the
// client keeps what it has and gets no unauthorized handler here.
void THXLogic::ApplyProxySettings() {
    if (TXMLCommonSettings* common = GetCommonSettings()) {
        TvxHTTP& http = GlobalHTTP();
        http.SetAutoProxy(common->GetAutoProxy().GetValue());
        http.SetProxyType(TProxyTypes(common->GetProxyType().GetValue()));
        http.SetProxyAddress(common->GetProxyAddress().GetValue());
        http.SetProxyPort(common->GetProxyPort().GetValue());
        http.SetProxyUser(common->GetProxyUser().GetValue());
        http.SetProxyPassword(common->GetProxyPassword().GetValue());
        http.SetProxyAutoConfigUrl(common->GetProxyAutoConfigUrl().GetValue());
        http.SetOnHTTPUnauthorized(MakeMethod(this, &THXLogic::HTTPUnauthorized));
    }
}

void THXLogic::Initialize(IViewMain* lViewMain, IViewAttendees* lViewAttendees, IViewChats* lViewChats,
                          IViewFiles* lViewFiles, IViewJoin* lViewJoin, IViewDialog* lViewDialog,
                          IViewConference* lViewConference, IViewNotification* lViewNotification,
                          IViewNotification* lViewError, IViewDisplayMessage* lViewDisplayMessage,
                          IViewHXDisplayMessage* lViewHXDisplayMessage, IViewVideos* lViewVideos,
                          IViewShares* lViewShares, IViewLayout* lViewLayout, IViewFactory* lViewFactory,
                          IViewConnections* lViewConnections, IViewMyVideo* lViewMyVideo, IViewMyMic* lViewMyMic,
                          IViewMySpeaker* lViewMySpeaker, IViewAllDevices* lViewAllDevices, IViewMyQVPC* lViewMyQVPC,
                          IViewPrinter* lViewPrinter) {
    // The views are stored first, because the steps after them read the members. The meeting
    // events and the logics are wired next, then the settings are applied, and connecting comes
    // last, when whatever the engine reports finds its receivers in place.
    Guarded(this, u"Initialize", [&] {
        FViewMain = lViewMain;
        FViewFiles = lViewFiles;
        FViewJoin = lViewJoin;
        FViewDialog = lViewDialog;
        FViewConference = lViewConference;
        FViewDisplayMessage = lViewDisplayMessage;
        FViewHXDisplayMessage = lViewHXDisplayMessage;
        FViewNotification = lViewNotification;
        FViewError = lViewError;
        FViewLayout = lViewLayout;
        FViewFactory = lViewFactory;
        FViewConnections = lViewConnections;
        FViewMyMic = lViewMyMic;
        FViewMyQVPC = lViewMyQVPC;
        FViewMySpeaker = lViewMySpeaker;
        FViewAllDevices = lViewAllDevices;
        FViewPrinter = lViewPrinter;
        // Copies the view pointers set above into the event handlers, so it cannot move before
        // them.
        InitializeMeetingEvents(lViewAttendees, lViewMyVideo);
        ChatLogic()->SetMainView(FViewMain);
        ChatLogic()->Initialize(lViewChats);
        TvxLayoutManager* layout = LayoutManager();
        layout->SetViewLayout(FViewLayout);
        // The flag answers the LayoutLoaded hooks of the conference logic and the video events. It
        // is set before the video events are told, so a question they ask in reply already gets
        // true. ConferenceOpen sets it back.
        layout->Links().LayoutLoaded = [this] {
            FLayoutLoaded = true;
            if (TDataModuleConference* m = DataModuleConference()) m->GetVideoEvents().LayoutLoaded();
        };
        VideoLogic()->Initialize(lViewVideos, lViewMyVideo);
        TShareLogic* share = ShareLogic();
        share->SetViews({FViewMain, FViewDialog, FViewNotification, lViewAttendees});
        share->Hooks().ProductName = [this] { return GetProductName(); };
        // The engine's media shares, while there is an engine.
        share->Hooks().ShareMediaFile = [](const String& lDN, const String& lCN, const String& lFile) {
            if (TDataModuleConference* m = DataModuleConference()) m->GetConference().ShareMediaFile(lDN, lCN, lFile);
        };
        share->Hooks().CloseMediaShare = [](const String& lDN) {
            if (TDataModuleConference* m = DataModuleConference()) m->GetConference().CloseMediaShare(lDN);
        };
        // Like its neighbours, this hook looks the module up at each call and keeps no pointer,
        // since the engine can go before the share logic does. Without an engine the owner is an
        // empty string.
        share->Hooks().GetShareMediaOwner = [](const String& lDN) {
            TDataModuleConference* m = DataModuleConference();
            return m ? m->GetConference().GetShareMediaOwner(lDN) : String();
        };
        share->Hooks().SetMediaVolumeToOthers = [](const String& lDN, int32_t lVolume) {
            if (TDataModuleConference* m = DataModuleConference())
                m->GetConference().SetMediaVolumeToOthers(lDN, lVolume);
        };
        share->Initialize(lViewShares, FViewFactory);
        BindShareLayout();
        ApplySettings();
        // Set when the proxy asked for credentials while the constructor parsed the URL and no
        // view could show the prompt. Now the views exist, so the redirector is asked again. The
        // flag is cleared first, so the second parse is not repeated.
        if (FNeedReParseURL) {
            FNeedReParseURL = false;
            ParseUrl();
        }
        // A URL given at the start connects without a question; otherwise the user is asked for a
        // meeting ID and password.
        if (!FConferenceUrl.empty())
            DoConnect();
        else
            DoJoin();
    });
}

void THXLogic::ApplySettings() {
    Guarded(this, u"ApplySettings", [&] {
        TXMLHXSettings* hx = GetHXSettings();
        // Gives this installation an identity once and keeps it from then on; DoConnect uses it as
        // the DN when the URL names no user. The text form of a GUID has 38 characters with its
        // braces, so taking 36 from index 1 leaves the bare GUID.
        if (hx && hx->GetUniqueID().empty()) hx->SetUniqueID(LowerCase(GUIDToString(TGUID::NewGuid()).substr(1, 36)));
        FCommands->ApplyAudioDevices();
        // The hot keys need a main view and settings, so a call before Initialize leaves them out
        // and still applies the proxy.
        if (FViewMain && hx) FViewMain->ApplyHotKeys(*hx);
        ApplyProxySettings();
    });
}

// The handlers of the running meeting's events and the attendee logic get their views and what they ask
// of the controller.
void THXLogic::InitializeMeetingEvents(IViewAttendees* lViewAttendees, IViewMyVideo* lViewMyVideo) {
    TDataModuleConference* module = DataModuleConference();
    // Without the module nothing below is wired, the commands included, as they are initialized
    // from this method too.
    if (!module) return;
    TEngineEventViews views;
    views.Main = FViewMain;
    views.Attendees = lViewAttendees;
    views.Conference = FViewConference;
    views.Notification = FViewNotification;
    views.Error = FViewError;
    views.DisplayMessage = FViewDisplayMessage;
    views.Dialog = FViewDialog;
    views.Files = FViewFiles;
    views.MyVideo = lViewMyVideo;
    views.MyMic = FViewMyMic;
    views.MyQVPC = FViewMyQVPC;
    views.MySpeaker = FViewMySpeaker;
    views.AllDevices = FViewAllDevices;
    THXEngineEvents& events = module->GetEngineEvents();
    events.Initialize(views);
    module->GetAudioEvents().Initialize(views);
    module->GetVideoEvents().Initialize(views, FViewLayout);
    // Milliseconds since ConferenceEnter, or -1 while no meeting has been entered. An unset time
    // has the value 0, and measuring from it would give a huge age instead of "not yet".
    const auto sinceOpen = [this] {
        return FConferenceOpenTime.Value() > 0 ? MilliSecondsBetween(Now(), FConferenceOpenTime) : int64_t(-1);
    };
    events.Hooks().ProductName = [this] { return GetProductName(); };
    events.Hooks().MillisecondsSinceEntered = sinceOpen;
    TAttendeeLogic* attendees = AttendeeLogic();
    attendees->Initialize(lViewAttendees);
    attendees->SetMainViews(FViewMain, FViewNotification);
    attendees->GetAttendees().SetDialogView(FViewDialog);
    attendees->Hooks().MillisecondsSinceOpen = sinceOpen;
    // The screen name chosen by a waiting user returns here. CheckLockedRetry stays idle in a
    // meeting with a waiting list until it is set.
    attendees->Hooks().SetNewScreenName = [this](const String& lCN) { SetNewScreenName(lCN); };
    events.Hooks().ApplySettings = [this] { ApplySettings(); };
    TConferenceLogic* conference = ConferenceLogic();
    conference->SetMainView(FViewMain);
    conference->Hooks().ProductName = [this] { return GetProductName(); };
    // Read through a hook and not copied, because the time is set only when the meeting is
    // entered, well after this wiring.
    conference->Hooks().ConferenceOpenTime = [this] { return FConferenceOpenTime; };
    conference->Hooks().LayoutLoaded = [this] { return FLayoutLoaded; };
    conference->Hooks().HasCustomMode = [this] { return FMode->HasCustomModes(); };
    conference->Hooks().CallProvider = [] { return static_cast<ICallProviderTexts*>(&HXCallProvider()); };
    conference->Hooks().SetAudioListenerMute = [](bool lMute) {
        if (TDataModuleConference* module = DataModuleConference()) module->GetConference().SetAudioListenerMute(lMute);
    };
    attendees->Hooks().IsAutomaticRecordAvailable = [] {
        return HasConferenceLogic() && ConferenceLogic()->IsAutomaticRecordAvailable();
    };
    // A copy of the hook assigned just above, so both ask the conference logic the same question.
    // It has to follow that assignment, or it would copy an empty function.
    events.Hooks().IsAutomaticRecordAvailable = attendees->Hooks().IsAutomaticRecordAvailable;
    events.Hooks().InquireRecordingState = [] {
        if (HasConferenceLogic()) ConferenceLogic()->SSRecordingInquireState();
    };
    module->GetRemoteEvents().Initialize(
        {FViewMain, FViewNotification, FViewDialog, FViewHXDisplayMessage, FViewFactory});
    attendees->Hooks().ShowRemoteRequestStatus = [](const String& lWhat, const String& lUserCN) {
        if (TDataModuleConference* m = DataModuleConference())
            m->GetRemoteEvents().ShowRemoteRequestStatus(lWhat, lUserCN);
    };
    THXContentEvents& content = module->GetContentEvents();
    content.Initialize({FViewMain, FViewError, FViewFiles, FViewFactory, FViewLayout, FViewPrinter});
    // The URL may have been parsed during construction. ParseUrl passes the value on too, for URLs
    // that are read later.
    content.SetSkipInitialLayout(FJoin.SkipInitialLayout);
    // Reads FJoin at the time of the call, so a URL entered later in the join dialog is taken into
    // account.
    content.Hooks().HasStartupAction = [this] { return FJoin.StartupAction != saNone; };
    content.Hooks().ReceiveLayout = [](TScreenLayout lLayout, bool lFullScreen) {
        if (HasLayoutManager()) LayoutManager()->Receive(lLayout, lFullScreen);
    };
    content.Hooks().ReceiveLayoutData = [](const TBytes& lData) {
        if (HasLayoutManager()) LayoutManager()->Receive(lData);
    };
    attendees->Hooks().LayoutFollowing = [] { return HasLayoutManager() && LayoutManager()->Following(); };
    attendees->Hooks().ApplyMyLayoutToUser = [](const String& lUserDN) {
        if (HasLayoutManager()) LayoutManager()->ApplyMyLayoutToUser(lUserDN);
    };
    InitializeCommands(module);
    // The room-system window hears of calls, dial-in addresses and the room-system state once it exists.
    content.Hooks().InviteMeetingRoomView = [this] { return Commands().GetInviteMeetingRoomView(); };
    attendees->Hooks().RoomSystemUpdateControls = [this] {
        if (IViewInviteMeetingRoom* view = Commands().GetInviteMeetingRoomView()) view->UpdateControls();
    };
}

void THXLogic::TakeHostOrPresenter() {
    FCommands->TakeHostOrPresenter();
}

// The device events reach the commands through the controller while it exists.
void THXLogic::InitializeCommands(TDataModuleConference* lModule) {
    // The commands get their views before any hook is set, so a device event that arrives early
    // already finds them.
    FCommands->Initialize({FViewMain, FViewDialog, FViewFactory, FViewFiles, FViewNotification, FViewError});
    FCommands->Hooks().PTTAvailable = [] { return AudioLogic()->IsPushToTalkAvailable(); };
    FCommands->Hooks().PTTEnabled = [] { return AudioLogic()->IsPushToTalkEnable(); };
    FCommands->Hooks().StopSharing = [] { ShareLogic()->StopActiveShare(); };
    FCommands->Hooks().StopControl = [] { ShareLogic()->StopControl(); };
    AudioLogic()->SetShowMyAudioSettings([] {
        if (HasHXLogic()) HXLogic().Commands().ShowMyAudioSettings();
    });
    // The hooks from here on capture nothing and ask HasHXLogic() at each call. They belong to the
    // conference module, which can still raise events when the controller is gone; a captured this
    // would dangle then.
    TAudioEventHooks& audio = lModule->GetAudioEvents().Hooks();
    audio.ResetAudio = [] {
        if (HasHXLogic()) HXLogic().Commands().ResetAudio();
    };
    audio.ShowAudioPreference = [](bool lForPhoneBridge) {
        if (HasHXLogic()) HXLogic().Commands().ShowAudioPreference(lForPhoneBridge);
    };
    audio.ShowCallViewAutomatically = [] {
        if (HasHXLogic()) HXLogic().Commands().ShowCall(true);
    };
    audio.SetAudioInitializing = [](bool lInitializing) {
        if (HasHXLogic()) HXLogic().Commands().SetAVInitializing(true, lInitializing);
    };
    audio.ConfiguratorAudioStarted = [] {
        if (!HasHXLogic()) return;
        // The configurator window need not exist, so its pointer is tested at each use. The
        // Configurator hooks pass the same null on to their callers.
        if (IViewConfigurator* view = HXLogic().Commands().GetConfiguratorView()) view->AudioStarted();
    };
    audio.Configurator = []() -> IViewConfigurator* {
        return HasHXLogic() ? HXLogic().Commands().GetConfiguratorView() : nullptr;
    };
    audio.ConfiguratorPageWaiting = [](TConfiguratorPart lPart) {
        // Whether the meeting has opened is read when the page reports, not when the hook is set,
        // as the state changes in between.
        if (HasHXLogic()) HXLogic().Commands().ConfiguratorPageWaiting(lPart, HXLogic().GetConferenceHasOpened());
    };
    audio.SetAudioRecordDeviceSelected = [](bool lSelected) {
        if (HasHXLogic()) HXLogic().Commands().SetAudioRecordDeviceSelected(lSelected);
    };
    TVideoEventHooks& video = lModule->GetVideoEvents().Hooks();
    video.Configurator = []() -> IViewConfigurator* {
        return HasHXLogic() ? HXLogic().Commands().GetConfiguratorView() : nullptr;
    };
    video.ConfiguratorPageWaiting = [](TConfiguratorPart lPart) {
        if (HasHXLogic()) HXLogic().Commands().ConfiguratorPageWaiting(lPart, HXLogic().GetConferenceHasOpened());
    };
    video.CanOpenVideo = [] { return HasHXLogic() && HXLogic().Commands().CanOpenVideo(); };
    video.LayoutLoaded = [] { return HasHXLogic() && HXLogic().GetLayoutLoaded(); };
    // The tools get the address of the current join. After a relocation that is the new server,
    // because ConferenceRelocated writes it to FJoin.
    lModule->GetConference().OnNetworkTool = [](TObject*, TNetworkTool lTool, bool lRun, const String& lUserDN) {
        if (HasHXLogic()) HXLogic().Commands().ShowNetworkTools(lTool, HXLogic().GetJoinUrl().Address, lRun, lUserDN);
    };
    TEngineEventHooks& engine = lModule->GetEngineEvents().Hooks();
    engine.ConferenceHasOpened = [] { return HasHXLogic() && HXLogic().GetConferenceHasOpened(); };
    engine.AudioRecordDeviceSelected = [] {
        return HasHXLogic() && HXLogic().Commands().GetAudioRecordDeviceSelected();
    };
    engine.RecordingDeviceCount = [] {
        TvxAudioMixerDeviceManager& mixer = AudioMixerDeviceManager();
        // The device list is read right after this, and the engine can ask for the count before
        // anything else has used the mixer.
        mixer.InitializeIfNeeded();
        return int(mixer.GetRecordingDevices().GetCount());
    };
    engine.ConfiguratorPageWaiting = [](TConfiguratorPart lPart) {
        if (HasHXLogic()) HXLogic().Commands().ConfiguratorPageWaiting(lPart, HXLogic().GetConferenceHasOpened());
    };
    engine.UpdatePTT = [] {
        if (HasHXLogic()) HXLogic().Commands().UpdatePTT();
    };
    lModule->GetEngineEvents().Hooks().UpdateAudioPreference = [] {
        if (HasHXLogic()) HXLogic().Commands().UpdateAudioPreference();
    };
    lModule->GetEngineEvents().Hooks().ShowVideoSettings = [] {
        if (HasHXLogic()) HXLogic().Commands().ShowVideoSetting(true);
    };
}

void THXLogic::Finalize() {
    Guarded(this, u"Finalize", [&] {
        // The commands go first, while the views and the factory they were given are still there.
        FCommands->Finalize();
        // The factory is cleared while its pointer is still held. The views are not owned here:
        // the lines below only forget them, and methods that test their view pointers then do
        // nothing.
        if (FViewFactory) FViewFactory->Clear();
        FViewMain = nullptr;
        FViewFiles = nullptr;
        FViewJoin = nullptr;
        FViewDialog = nullptr;
        FViewConference = nullptr;
        FViewNotification = nullptr;
        FViewError = nullptr;
        FViewLayout = nullptr;
        if (HasLayoutManager()) {
            LayoutManager()->SetViewLayout(nullptr);
            // The link captured this, so it must not stay in a layout manager that lives on. The
            // same holds for the hooks reset below.
            LayoutManager()->Links().LayoutLoaded = nullptr;
        }
        if (HasVideoLogic()) VideoLogic()->Finalize();
        FViewFactory = nullptr;
        FViewConnections = nullptr;
        FViewMyMic = nullptr;
        FViewMyQVPC = nullptr;
        FViewMySpeaker = nullptr;
        FViewAllDevices = nullptr;
        FViewPassword = nullptr;
        if (HasShareLogic()) ShareLogic()->Hooks().ProductName = nullptr;
        if (HasConferenceLogic()) {
            // The conference logic may outlive this controller by a moment of the main window's closing.
            TConferenceLogic* conference = ConferenceLogic();
            conference->SetMainView(nullptr);
            conference->Hooks().ProductName = nullptr;
            conference->Hooks().ConferenceOpenTime = nullptr;
            conference->Hooks().LayoutLoaded = nullptr;
            conference->Hooks().HasCustomMode = nullptr;
            conference->Hooks().CallProvider = nullptr;
            conference->Hooks().SetAudioListenerMute = nullptr;
        }
    });
}

bool THXLogic::IsVideoCaptureDialogExist() {
    return Guarded(this, u"IsVideoCaptureDialogExist", false, [&] {
        TvxConference* engine = Engine();
        return engine && engine->VideoCaptureDialog();
    });
}

void THXLogic::ShowVideoCaptureDialog(TObject* lParent) {
    Guarded(this, u"ShowVideoCaptureDialog", [&] {
        if (TvxConference* engine = Engine()) engine->ShowVideoCaptureDialog(lParent);
    });
}

// Looks the engine up at each call and gives null when there is no conference module. Callers
// should take it afresh and not keep the pointer across events.
TvxConference* THXLogic::Engine() const {
    TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

void THXLogic::SetNewScreenName(const String& v) {
    // The name is kept even without an engine, since the retry and waiting room logic read the
    // member and not the engine's CN.
    FNewScreenName = v;
    if (TvxConference* engine = Engine()) engine->SetCN(v);
}

// ---------------------------------------------------------------- join URL and redirector

void THXLogic::ParseUrl() {
    Guarded(this, u"ParseUrl", [&] {
        // Replaces all join data at once, so nothing of an earlier URL is left. The layout flag is
        // handed on before the IsJoin test, so a URL that is no join resets it as well.
        FJoin = ParseJoinUrl(FConferenceUrl);
        if (TDataModuleConference* m = DataModuleConference())
            m->GetContentEvents().SetSkipInitialLayout(FJoin.SkipInitialLayout);
        if (!FJoin.IsJoin) return;
        Settings().SetAccountDN(FJoin.AccountDN);
        // A URL can name the redirector instead of a meeting server. The redirector is then asked
        // for the meeting, and only the host of its answer replaces the address; ports, password
        // and DN stay as the URL gave them.
        if (IsRedirectorHost(FJoin.Address, FRedirector->GetMarker())) {
            const String location = Join(FJoin.ConferenceDN);
            // An empty or malformed answer leaves the address unchanged. TryCreate reports the
            // malformed one by its result, so it ends here without an exception.
            std::unique_ptr<TUri> uri;
            if (!location.empty() && TUri::TryCreate(location, TUriKind::Absolute, uri)) FJoin.Address = uri->GetHost();
        }
    });
}

// Asks the redirector where a meeting is. An empty result means failure; the status and error text
// then stay in the redirector, where Connect reads them for its message.
String THXLogic::Join(const String& lMeetingId) {
    return Guarded(this, u"Join", String(), [&] { return FRedirector->Join(lMeetingId); });
}

void THXLogic::DoJoin() {
    Guarded(this, u"DoJoin", [&] {
        if (!FViewJoin) return;
        String meetingId, password;
        // A cancelled dialog ends here, and nothing is connected.
        if (FViewJoin->ShowJoinDialog(meetingId, password)) Connect(meetingId, password);
    });
}

// Joins by meeting ID. It finds the server through the redirector, builds a join URL from the
// answer, and then takes the same way through ParseUrl and DoConnect as a URL from the command
// line.
void THXLogic::Connect(const String& lMeetingId, const String& lPassword) {
    Guarded(this, u"Connect", [&] {
        const String location = Join(lMeetingId);
        if (location.empty()) {
            ShowError(u"Error", Format(u"Unable to join the specified meeting. [%d / %d / %s]",
                                       {FRedirector->GetLastStatusCode(), FRedirector->GetLastErrorCode(),
                                        FRedirector->GetLastErrorMsg()}));
            return;
        }
        const TUri uri(location);
        // The redirector answers an unknown meeting or a failure with the location of an error
        // page, so the path is examined before the host is used. It is lower-cased because the
        // search itself minds case.
        const String path = LowerCase(uri.GetAbsolutePath());
        if (path.find(u"join-conf-not-exist") != String::npos) {
            ShowError(u"Error", u"Meeting does not exist.");
            return;
        }
        if (path.find(u"join-error.") != String::npos) {
            ShowError(u"Error", u"Unknown join error.");
            return;
        }
        // Keeps the server and port of the answer but builds path and query anew. Escaping keeps
        // an ID such as "a&b" whole: it becomes "a%26b" and does not start a second parameter. The
        // URL is stored because GetRestartURL needs it again after an update.
        FConferenceUrl = u"https://" + uri.GetAuthority() + u"/join?dn=" + TUri::EscapeDataString(lMeetingId);
        if (!lPassword.empty()) FConferenceUrl += u"&password=" + TUri::EscapeDataString(lPassword);
        ParseUrl();
        DoConnect();
    });
}

void THXLogic::ShowError(const String& lTitle, const String& lText) {
    // Without a dialog view the message is dropped and the caller goes on, so closing a meeting
    // does not depend on it having been shown.
    if (FViewDialog)
        FViewDialog->TaskMessageDlg(itError, lTitle, lText, {}, TvxTaskButtons{tbOK}, cDialogScreenCenter, nullptr, 2);
}

// ---------------------------------------------------------------- connecting

void THXLogic::DoConnect() {
    Guarded(this, u"DoConnect", [&] {
        // A lock left from an earlier connection would let the timer try to open the meeting
        // before this connection stands.
        FConferenceLocked = false;
        TvxConference* engine = Engine();
        // Left before the message and the stopwatch start, so an attempt that cannot begin does
        // not end in a timeout later.
        if (FJoin.Address.empty() || !engine) return;
        if (FViewNotification) FViewNotification->ShowMessage(cMessageConnecting, u"", true, true, 0);
        // Arms CheckConnectTimeout. ConferenceConnected stops the watch on success and the timeout
        // itself on failure.
        FConnectionStopwatch.Restart();
        TXMLHXSettings* hx = GetHXSettings();
        // The user named by the URL comes first, then the stored settings, then an empty string.
        // The CN on the next line follows the same order.
        engine->SetDN(!FJoin.UserID.empty() ? FJoin.UserID : hx ? hx->GetUniqueID() : String());
        engine->SetCN(!FJoin.UserCN.empty() ? FJoin.UserCN : hx ? hx->GetCN() : String());
        if (const String culture = UILanguage().GetCulture(); !culture.empty()) engine->SetCulture(culture);
        engine->SetRemoteHost(FJoin.Address);
        // Meeting links name the web host the meeting's data gives; a service that gives none is reached by the
        // host the user's own link named.
        engine->SetDefaultHostName(FJoin.Address);
        // The default is written into FJoin, so a later connect after a relocation or changed
        // settings uses the same ports.
        if (FJoin.Ports.empty()) FJoin.Ports = cDefaultConferencePorts;
        engine->SetRemotePorts(FJoin.Ports);
        if (TXMLCommonSettings* common = GetCommonSettings()) {
            engine->FAutoProxy = false;
            engine->FAutoProxy = common->GetAutoProxy().GetValue();
            engine->FProxyType = TProxyTypes(common->GetProxyType().GetValue());
            engine->FProxyAddress = common->GetProxyAddress().GetValue();
            engine->FProxyPort = common->GetProxyPort().GetValue();
            engine->FProxyAutoConfigUrl = common->GetProxyAutoConfigUrl().GetValue();
            // Credentials typed during this run stay.
            if (engine->FProxyUser.empty() && engine->FProxyPassword.empty()) {
                // Both fields must be empty before the stored pair is taken, so a typed user with
                // an empty password is not mixed with a stored password.
                engine->FProxyUser = common->GetProxyUser().GetValue();
                engine->FProxyPassword = common->GetProxyPassword().GetValue();
            }
        }
        engine->SetSSLCipher(FJoin.SSLCipher);
        if (hx && hx->GetQos().GetValue()) {
            const int32_t type = hx->GetQosTrafficType().GetValue();
            engine->EnableQos(type, type, type);
        }
        // Comes last, since the engine must have its identity, address, ports, proxy and QoS
        // before it starts.
        engine->Connect();
    });
}

// Called when a proxy refuses the global HTTP client. There are three ways out: without a view it
// aborts and asks for the URL to be parsed again, on a cancelled prompt it aborts, and with an
// answer lAbort stays as it came and the credentials are set.
void THXLogic::HTTPUnauthorized(TObject*, bool& lAbort) {
    Guarded(this, u"HTTPUnauthorized", [&] {
        if (!FViewMain) {
            // The views do not exist yet: the join URL is read again once they do.
            lAbort = true;
            FNeedReParseURL = true;
            return;
        }
        String user, password;
        bool save = false;
        if (!FViewMain->GetUserNamePassword(user, password, save)) {
            lAbort = true;
            return;
        }
        GlobalHTTP().SetProxyUser(user);
        GlobalHTTP().SetProxyPassword(password);
        // The engine keeps its own proxy credentials. It gets the same answer, so the user is not
        // asked a second time for the meeting connection.
        if (TvxConference* engine = Engine()) {
            engine->FProxyUser = user;
            engine->FProxyPassword = password;
        }
        if (save) SaveProxyCredentials(user, password);
    });
}

// Stores the pair and writes the settings to disk at once. It is called only when the user ticked
// the save option; otherwise the credentials last for this run.
void THXLogic::SaveProxyCredentials(const String& lUser, const String& lPassword) {
    if (TXMLCommonSettings* common = GetCommonSettings()) {
        common->GetProxyUser().SetValue(lUser);
        common->GetProxyPassword().SetValue(lPassword);
        Settings().Save();
    }
}

// ---------------------------------------------------------------- the supervision timer

void THXLogic::TimerConnectionExpired(TObject*) {
    Guarded(this, u"TimerConnectionExpired", [&] {
        // Goes out before the engine is looked for, so listeners on the pipe hear of the client
        // even while it has no engine.
        BroadcastPipeServerAlive();
        // A precondition of the checks below: several of them dereference Engine() without a test
        // of their own.
        if (!Engine()) return;
        CheckPing();
        CheckProxyCredentials();
        CheckLockedRetry();
        if (HasChatLogic()) ChatLogic()->CheckPendingChatDeletes();
        // Last, because it can open a dialog and even start a new connection, and the other checks
        // should not wait for the user's answer.
        CheckConnectTimeout();
    });
}

// Reports the connection quality when its rating changes and brings up the rating window once if
// the worst rating, 0, lasts too long.
void THXLogic::CheckPing() {
    if (!FViewMain || !FViewConnections) return;
    TvxConference& engine = *Engine();
    const int32_t ping = engine.GetAveragePing(5);
    const int32_t rating = GetPingRating(ping);
    if (rating != FPingRating) {
        FPingRating = rating;
        // A negative average means there is no ping value. The view then gets -1 and not a rating.
        FViewConnections->UpdatePing(ping < 0 ? -1 : rating);
    }
    // Despite its name, FLastPingRating holds a tick count: the last time the rating was not 0 or
    // no ping was known. Each such tick moves it forward, so the difference to now is the length
    // of the current unbroken run of rating 0. A negative start value is replaced on the first
    // pass.
    const int64_t now = LogicClock()->GetTickCount();
    if (ping == -1 || rating != 0 || FLastPingRating < 0)
        FLastPingRating = now;
    else if (now - FLastPingRating >= cZeroPingWarningMs && !FZeroPingView) {
        // Set before the window is shown, so the warning is not repeated on the following ticks
        // while the rating stays at 0.
        FZeroPingView = true;
        FViewConnections->ShowConnectionRating();
    }
}

void THXLogic::CheckProxyCredentials() {
    TvxConference& engine = *Engine();
    // The prompt may let the timer run on while it is open. The flag keeps a later tick from
    // opening a second one.
    if (!FViewNotification || !FViewMain || FGetUserNamePassword) return;
    // Asks only during a connection attempt: the connecting message must be up, the data
    // connection missing, and a proxy must have refused the login.
    if (FViewNotification->GetMessageType() != cMessageConnecting || engine.Connected(tcpData) ||
        !engine.FProxyUnauthorized)
        return;
    // With automatic proxy detection the refusal may be passing, as another way can still succeed.
    // At 5000 ms it still waits; from 5001 ms on it asks.
    if (engine.FAutoProxy && FViewNotification->GetElapsedMs() < cProxyPromptDelayMs) return;
    FGetUserNamePassword = true;
    // Resets the flag on every way out, an exception from the prompt included. Left set, it would
    // stop further prompts and keep CheckConnectTimeout from telling a refusal at once.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear{FGetUserNamePassword};
    // Ends the running attempt before the user is asked, so it does not go on with the refused
    // credentials while the prompt is open.
    engine.Disconnect(true);
    String user, password;
    bool save = false;
    if (FViewMain->GetUserNamePassword(user, password, save)) {
        engine.FProxyUser = user;
        engine.FProxyPassword = password;
        // The answer is for the proxy that asked, which may be one a PAC script or the desktop named.
        engine.FProxyCredentialsHost = engine.GetProxyUnauthorizedHost();
        engine.Connect();
        if (save) SaveProxyCredentials(user, password);
    } else {
        // A cancelled prompt only changes the message. The connection stopwatch runs on, so
        // CheckConnectTimeout still ends the attempt.
        FViewNotification->SetUnableToConnect(true);
    }
}

// Tries a locked meeting again. It waits while a notification is expected, while a waiting-list
// user has given no screen name, and until FNextConferenceTryOpen. The denied, enable and
// waiting-list events set these conditions; this timer check does the opening.
void THXLogic::CheckLockedRetry() {
    if (!FConferenceLocked || FWaitWaitingRoomNotification) return;
    if (UsesWaitingList() && FNewScreenName.empty()) return;
    if (LogicClock()->GetTickCount() < FNextConferenceTryOpen) return;
    // Cleared before Open, so one lock leads to one try. If the meeting refuses again,
    // ConferenceDenied sets the flag and a new time.
    FConferenceLocked = false;
    Engine()->Open(FJoin.ConferenceDN);
}

void THXLogic::CheckConnectTimeout() {
    if (!FViewMain || !FViewNotification || !FConnectionStopwatch.IsRunning()) return;
    // A refusal that waiting cannot mend is told at once, with its reason; a refused login to a proxy is
    // asked for again by the credentials prompt instead.
    const String refusal =
        FGetUserNamePassword || Engine()->FProxyUnauthorized ? String() : Engine()->GetConnectFailure();
    // With a refusal the user is told on this tick; without one the whole time limit has to pass.
    if (refusal.empty() && FConnectionStopwatch.GetElapsedMilliseconds() < cConnectTimeoutMs) return;
    // Stopped before the dialog opens, because the timer can tick behind it and would otherwise
    // open another one.
    FConnectionStopwatch.Stop();
    FViewNotification->HideMessage();
    if (!FViewDialog) return;
    const String text = refusal.empty()
                            ? String(u"Unable to connect to meeting.\nPlease try again later or change your "
                                     u"connection settings.")
                            : u"Unable to connect to meeting.\n" + refusal +
                                  u"\nPlease try again later or change your connection settings.";
    const int32_t result =
        FViewDialog->TaskMessageDlg(itError, u"Unable to connect", text, {u"Close", u"Connection Settings"},
                                    TvxTaskButtons{}, cDialogScreenCenter, nullptr, 2);
    // Connects again after the settings window closes, whether or not something was changed in it.
    // DoConnect restarts the stopwatch, so the new attempt has the full time limit.
    if (result == cButtonConnectionSettings) {
        ShowConnectionSettings();
        DoConnect();
    }
}

// ---------------------------------------------------------------- version check and self-update

void THXLogic::ConferenceConnected(TObject*) {
    Guarded(this, u"ConferenceConnected", [&] {
        // Stopped first: from here on the connection stands, and a later tick must not report a
        // timeout.
        FConnectionStopwatch.Stop();
        if (FViewNotification) FViewNotification->HideMessage();
        TvxConference& engine = *Engine();
        // The versions are compared before the meeting is opened. When another version is needed,
        // the meeting is not opened by this client; the restart URL leads back to it.
        if (UpdateNeeded(GetProgramVersionText(), engine.FServerVersion)) {
            DownloadUpdate();
            return;
        }
        // Opening continues with ConferenceOpen, which asks for the terms and supplies the
        // password.
        engine.Open(FJoin.ConferenceDN);
        if (FViewConference) FViewConference->ConferenceHasConnected();
    });
}

String THXLogic::GetRestartURL() {
    return Guarded(this, u"GetRestartURL", String(), [&] {
        const TvxConference* engine = Engine();
        // FApplicationDirectory ends with a delimiter. Without removing it, ExtractFilePath would
        // return the same folder; with it removed, "C:\Apps\HX\5\" gives the parent "C:\Apps\HX\".
        return BuildRestartUrl(FConferenceUrl, GetProductName(), engine ? engine->FServerVersion : String(),
                               ExtractFilePath(ExcludeTrailingPathDelimiter(FApplicationDirectory)));
    });
}

// Starts a copy of the Loader with the restart URL. Each step that fails ends the method silently,
// before anything is launched.
void THXLogic::DownloadUpdate() {
    Guarded(this, u"DownloadUpdate", [&] {
        const String restart = GetRestartURL();
        const String loader = FApplicationDirectory + cLoaderFileName;
        if (restart.empty() || !FileExists(loader)) return;
        namespace fs = std::filesystem;
        // A folder set in FUpdateFolder replaces the private one. The Loader runs from there, so
        // its program file beside the client is not in use while a version is being installed.
        const String folder = FUpdateFolder.empty() ? FromNativePath(PrivateUserFolder("update")) : FUpdateFolder;
        const String copy = IncludeTrailingPathDelimiter(folder) + cLoaderFileName;
        std::error_code error;
        // Overwrites the copy of an earlier update, which would otherwise make the call fail. The
        // overload with an error code reports failure without throwing.
        fs::copy_file(ToNativePath(loader), ToNativePath(copy), fs::copy_options::overwrite_existing, error);
        if (error) return;
        // The URL may hold the meeting's password: it goes to the Loader in a file of our private folder,
        // not on a command line that every user of the computer can read.
        const String urlFile = IncludeTrailingPathDelimiter(FromNativePath(PrivateUserFolder(cRestartFolder))) +
                               IntToHex(SystemRandomUInt32(), 8) + u".url";
        // The suffix is one more query parameter, so it relies on the restart URL already having a
        // query.
        WriteTextFile(urlFile, restart + u"&update", teUTF8);
        String why;
        // If the program does not start, nobody will read and remove the file, and it may hold the
        // password.
        if (!LaunchProgram({copy, cUrlFileArgument + urlFile}, false, why)) DeleteFile(urlFile);
    });
}

void THXLogic::DoCheckForUpdates() {
    Guarded(this, u"DoCheckForUpdates", [&] {
        TvxConference* engine = Engine();
        if (!engine || !FViewDialog) return;
        const String product = GetProductName();
        // An installer version that is missing or not a number counts as 0. The user is asked
        // before an update starts; unlike this, ConferenceConnected starts one without a question.
        if (InstallerNewer(StrToIntDef(engine->FInstallerVersion, 0), GetProgramVersionText())) {
            if (FViewDialog->TaskMessageDlg(itConfirmation, Format(u"An update to %s is available", {product}),
                                            Format(u"Do you want to update %s?", {product}), {}, u"Press OK to upgrade",
                                            TvxTaskButtons{tbOK, tbCancel}, cDialogScreenCenter, nullptr,
                                            2) == cModalOK)
                DownloadUpdate();
        } else {
            FViewDialog->TaskMessageDlg(itConfirmation, u"Your software is up to date!",
                                        u"There is no update available at this time.", {}, u"Press OK to continue",
                                        TvxTaskButtons{tbOK}, cDialogScreenCenter, nullptr, 2);
        }
    });
}

void THXLogic::ShowConnectionSettings() {
    if (!FViewFactory) return;
    IViewSettings* settings = FViewFactory->CreateSettingsView();
    if (!settings) return;
    // Releases the view on every way out, also when ShowSettings throws.
    struct TRelease {
        IViewSettings* View;
        ~TRelease() { View->Release(); }
    } release{settings};
    settings->ShowSettings(cSettingsPageConnection);
}

String THXLogic::GetProductName() const {
    const TvxConference* engine = Engine();
    // The engine's product name is used once it has one. Hooks for window texts call this at each
    // use, so they follow the change from the fallback.
    return engine && !engine->FProduct.empty() ? engine->FProduct : String(u"HX");
}

// ---------------------------------------------------------------- one meeting's join

void THXLogic::ConferenceDisconnected(TObject*) {
    Guarded(this, u"ConferenceDisconnected", [&] {
        // The pointer is set only while ConferencePassword is running, so this reaches a password
        // prompt that is still open when the connection goes.
        if (FViewPassword) FViewPassword->ClosePassword();
        if (FViewConference) FViewConference->ConferenceHasDisconnected();
        if (FViewMain) FViewMain->CloseGuidance();
    });
}

void THXLogic::ConferenceRelocated(TObject*, const String& lAddress) {
    Guarded(this, u"ConferenceRelocated", [&] {
        if (FViewMain) FViewMain->Reset();
        // Only the address changes. The meeting's DN, password and ports stay, so the same join
        // goes on at the other server.
        FJoin.Address = lAddress;
        DoConnect();
    });
}

// Answers the engine through its two reference parameters: the password to send, and lAllowEnter,
// which is set to false when the terms are not accepted and otherwise left as it came.
void THXLogic::ConferenceOpen(TObject*, const String&, String& lPassword, bool& lAllowEnter) {
    Guarded(this, u"ConferenceOpen", [&] {
        lPassword.clear();
        TXMLHXSettings* hx = GetHXSettings();
        // The version the server announced; a server that announces none has nothing to agree to.
        const String version = Engine() ? Engine()->GetTermsOfService().Version : String();
        // The agreement counts for one version. If the user agreed to "2" and the server announces
        // "3", the terms are shown again. Without settings the agreement cannot be remembered, so
        // each opening asks.
        FAgreedTOS = version.empty() || (hx && hx->GetAgreedToTerms().GetValue() == version);
        if (!FAgreedTOS && FViewMain && FViewMain->ShowTermsOfService()) {
            FAgreedTOS = true;
            if (hx) hx->GetAgreedToTerms().SetValue(version);
        }
        // Both flags belong to one opening. A retry starts again without a loaded layout and
        // without a sent password.
        FLayoutLoaded = false;
        FPasswordSent = false;
        if (FAgreedTOS) {
            lPassword = FJoin.ConferencePassword;
            // Remembered for ConferencePassword: if the meeting asks although a password went out,
            // the prompt says it was refused.
            FPasswordSent = !lPassword.empty();
        } else {
            lAllowEnter = false;
            // Last: closing the main window finalises the controller, this object included.
            if (FViewMain) FViewMain->CloseMainForm(false);
        }
    });
}

void THXLogic::ConferencePassword(TObject*) {
    Guarded(this, u"ConferencePassword", [&] {
        // Holds a reference to the member, not a copy, because the view is created after this
        // object. The member is null again on every way out, so ConferenceDisconnected cannot
        // reach a released view.
        struct TRelease {
            IViewPassword*& View;
            ~TRelease() {
                if (View) View->Release();
                View = nullptr;
            }
        } release{FViewPassword};
        if (!FViewPassword && FViewFactory) FViewPassword = FViewFactory->CreatePasswordView();
        if (!FViewPassword) return;
        String password;
        // Asked again after a password went to the meeting: that one was refused.
        if (FViewPassword->Execute(FPasswordSent ? cPasswordMeetingRefused : cPasswordMeeting, password)) {
            // Kept in the join data, so ConferenceOpen sends it by itself when a locked meeting is
            // tried again or the server changes.
            FJoin.ConferencePassword = password;
            FPasswordSent = true;
            Engine()->Enter(password);
        } else {
            // A cancelled prompt gives up the connection, since the meeting cannot be entered
            // without an answer.
            Engine()->Disconnect(false);
        }
    });
}

void THXLogic::ConferenceEnter(TObject*, const String& lDN) {
    Guarded(this, u"ConferenceEnter", [&] {
        ReportConferenceDNToLQ(lDN);
        if (FViewConference) FViewConference->ConferenceOpening();
        // Starting point for the hooks that ask how long the meeting has been open; before this
        // they answer -1.
        FConferenceOpenTime = Now();
    });
}

void THXLogic::ConferenceEntered(TObject*) {
    Guarded(this, u"ConferenceEntered", [&] {
        const TVCSConferenceData& data = Engine()->GetData();
        const String scheme = data.GetScheme() == TScheme::SchemeHttps ? u"https://" : u"http://";
        // Built from the meeting data, which is there only now, so the address can name another
        // host than the one used to connect. The DN is escaped because it holds characters such as
        // "=" and ",".
        FConferenceAddress =
            Format(u"%s%s/join?dn=%s", {scheme, data.GetHostName(), TUri::EscapeDataString(FJoin.ConferenceDN)});
        if (FViewConference) FViewConference->UpdateConferenceAddress(FJoin.ConferenceDN);
        // Set before the view is told, so anything that asks during ConferenceHasOpened already
        // sees an open meeting. ConferenceClose uses it to tell an ended meeting from one that was
        // not entered.
        FConferenceHasOpened = true;
        if (FViewConference) FViewConference->ConferenceHasOpened();
        // The drawing programs' windows must not own the share frame in meetings of the design market.
        if (data.GetVerticalMarket() == vmAECM) ActivateAutoCadSupport(Engine());
        FMode->Initialize();
        // When no prompt was made but parts of the configurator are due, its timer handler is
        // called directly instead of waiting for the timer.
        if (!FCommands->PromptForConfigurator() && !FCommands->GetConfiguratorPartsToShow().Empty())
            FCommands->TimerConfiguratorExpired(this);
        if (FViewMain) FViewMain->UpdateControls();
    });
}

void THXLogic::ConferenceClose(TObject*) {
    Guarded(this, u"ConferenceClose", [&] {
        FConferenceHasClosed = true;
        TvxConference* engine = Engine();
        // A user still waiting at a locked meeting is told that it has ended. One who was inside
        // hears that the host ended it, unless the close was requested on this side. In the other
        // cases, such as the user leaving, the window closes without a message.
        if (FConferenceLocked && FViewDialog)
            ShowError(u"Closing the Dialog Box", u"The meeting has ended.");
        else if (FConferenceHasOpened && engine && !engine->GetCloseRequested())
            // Somebody else ended it: the window does not just vanish under the user.
            ShowError(u"Closing the Dialog Box", u"The host has ended the meeting.");
        DoCloseConference();
    });
}

int32_t THXLogic::GetMaxLiveFrames() const {
    TvxConference* engine = Engine();
    return engine ? engine->GetData().GetMaxLiveFrames() : 0;
}

// Decides between the two ways of waiting: plain retries at a locked meeting, or a waiting list
// that needs a screen name first. Without an engine the answer is no.
bool THXLogic::UsesWaitingList() const {
    TvxConference* engine = Engine();
    return engine && engine->GetData().GetAllowWaitingRoom();
}

// A refused entry is normally not final: it sets the lock that CheckLockedRetry works on. Only a
// closed waiting room ends the join here.
void THXLogic::ConferenceDenied(TObject*, const TBytes& lData) {
    Guarded(this, u"ConferenceDenied", [&] {
        TvxConference& engine = *Engine();
        if (UsesWaitingList() && engine.GetData().GetWaitingRoomState() == wrClose) {
            ShowError(u"Waiting Room is closed",
                      u"The host has closed the Waiting Room, you cannot join this session.");
            DoCloseConference();
            return;
        }
        FConferenceLocked = true;
        const bool waitingList = UsesWaitingList();
        // With a waiting list and no name yet, no time is set, since CheckLockedRetry would not
        // act before the name is there anyway.
        if (!waitingList || !FNewScreenName.empty())
            FNextConferenceTryOpen = LogicClock()->GetTickCount() + cLockedRetryMs;
        const TvxExtensibleStringGetter data(lData);
        // The member changes only if the payload holds the key; otherwise an earlier wait stays in
        // force. While it is set, no retry is made on time alone.
        bool waitNotification = false;
        if (data.TryGetBoolean(cDataWaitNotification, waitNotification))
            FWaitWaitingRoomNotification = waitNotification;
        // Asked last, when the lock is in place. The answer reaches SetNewScreenName and lets the
        // retries begin.
        if (waitingList && FNewScreenName.empty() && FViewMain) FViewMain->AskScreenName(engine.GetCN());
    });
}

void THXLogic::ConferenceEnable(TObject*, const TBytes& lData) {
    Guarded(this, u"ConferenceEnable", [&] {
        const TvxExtensibleStringGetter data(lData);
        // Ignored by a client that is not waiting, so the event cannot schedule an opening of a
        // meeting already entered.
        if (!data.GetBoolean(cDataEnabled) || !FConferenceLocked) return;
        // With 1 waiting client the next try is due now. With 5 the random range is 4, and larger
        // crowds are held at cMaxRetrySlots. The test for 1 or less also keeps 0 and negative
        // numbers from being cast to a huge unsigned range.
        const int32_t waiting = data.GetInteger(cDataWaitingClients);
        const int64_t now = LogicClock()->GetTickCount();
        // Many clients let in at once would all open together: each picks one of up to 20 slots.
        FNextConferenceTryOpen =
            waiting <= 1
                ? now
                : now + cRetrySlotMs * int64_t(SystemRandomRange(uint32_t(std::min(waiting - 1, cMaxRetrySlots))));
        // Ends the wait that ConferenceDenied may have set. The opening itself is left to the next
        // timer tick after the chosen time.
        FWaitWaitingRoomNotification = false;
    });
}

void THXLogic::ConferenceWaitingListState(TObject*, const TBytes& lData) {
    Guarded(this, u"ConferenceWaitingListState", [&] {
        const TvxExtensibleStringGetter data(lData);
        // The text serves only as a sign that the payload is a waiting-list state; its content is
        // not used here.
        if (data.GetUnicodeStringOrWideString(cDataWaitingListText).empty()) return;
        // Start at -1, so a missing number fails the test below and the window is not updated with
        // an invented value.
        int32_t first = -1, second = -1;
        data.TryGetInteger(cDataWaitingListFirst, first);
        data.TryGetInteger(cDataWaitingListSecond, second);
        const bool waitingList = UsesWaitingList();
        IViewWaitingRoom* room = nullptr;
        bool isNew = false;
        if (waitingList && first >= 0 && second >= 0 && FViewFactory &&
            FViewFactory->GetWaitingRoomView(waitingList, room, isNew) && room) {
            // Shown once, and only to a user who is waiting and has given a screen name. The
            // numbers are updated in any case, so the window is current when it appears.
            if (FConferenceLocked && !FShowWaitingRoom && !FNewScreenName.empty()) {
                room->ShowWaitingRoom();
                FShowWaitingRoom = true;
            }
            room->Update(first, second);
        }
        // The states below concern a user who is still outside; one who is in the meeting needs
        // only the update above.
        if (!FConferenceLocked) return;
        switch (data.GetInteger(cDataWaitingListState)) {
        case cWaitingListAdmitted:
            // Makes the retry due at once, so the next timer tick opens the meeting.
            FNextConferenceTryOpen = LogicClock()->GetTickCount();
            FWaitWaitingRoomNotification = false;
            break;
        case cWaitingListExpelled:
            // The waiting room window goes before the message, so it does not stay behind the
            // dialog while the user reads.
            if (room) room->CloseWaitingRoom();
            ShowError(u"Closing the Dialog Box", u"You have been expelled from the Waiting Room.");
            DoCloseConference();
            break;
        default:
            break;
        }
    });
}

// Ends the meeting's windows in two steps. Listeners are told now, while everything still exists;
// the main window is closed later through the notification centre, because closing it frees this
// controller, whose method may still be running inside an engine event.
void THXLogic::DoCloseConference() {
    Guarded(this, u"DoCloseConference", [&] {
        if (FViewMain) FViewMain->CloseMainMenu();
        EventDispatcher()->NotifyEvent(this, cEventConferenceClosed);
        TvxNotificationCenter::AddNotification(MakeMethod(this, &THXLogic::DeferredClose), TValue());
    });
}

void THXLogic::DeferredClose(const TValue&) {
    CloseDialogsAndMainForm();
}

// Open task dialogs are closed before the window they belong to. Closing the main form comes last
// because it can free this object, so no member may be read after it.
void THXLogic::CloseDialogsAndMainForm() {
    if (FViewDialog) FViewDialog->CloseAllTaskDlg();
    if (FViewMain) FViewMain->CloseMainForm(false);
}
