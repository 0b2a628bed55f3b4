// THXLogic: the conference client's application controller. It reads the join URL, finds the meeting's
// server, connects the engine and carries the client through one meeting (connect, version check and
// self-update, open, password, enter, locked meetings, close), talking to the user only through the views
// the main window hands it. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/logic/HX.Logic.Clock.h"
#include "client/logic/HX.Logic.StartUp.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Values.h"

class IViewMain;
class IViewAttendees;
class IViewChats;
class IViewFiles;
class IViewJoin;
class IViewDialog;
class IViewConference;
class IViewNotification;
class IViewDisplayMessage;
class IViewHXDisplayMessage;
class IViewVideos;
class IViewShares;
class IViewLayout;
class IViewFactory;
class IViewConnections;
class IViewMyVideo;
class IViewMyMic;
class IViewMySpeaker;
class IViewAllDevices;
class IViewMyQVPC;
class IViewPrinter;
class IViewPassword;
class TJoinRedirector;
class THXCommands;
class TMode;
class TvxConference;
class THXPipeServer;
class TContactServer;
class TContentServer;
class TContents;
class TLQMessages;

class THXLogic : public TObject {
  public:
    // The supervision timer's period, the connect time-out and the zero-ping warning.
    static constexpr uint32_t cConnectionTimerMs = 500;
    static constexpr int64_t cConnectTimeoutMs = 60000;
    static constexpr int64_t cZeroPingWarningMs = 15000;
    // A locked meeting is opened again this much later; a waiting room that lets n clients in spreads their
    // retries over up to cMaxRetrySlots slots of cRetrySlotMs.
    static constexpr int64_t cLockedRetryMs = 10000;
    static constexpr int64_t cRetrySlotMs = 500;
    static constexpr int32_t cMaxRetrySlots = 20;

    // Reads the command line and the join URL; registers for the main window's closing (event 1), which
    // frees the controller.
    THXLogic();
    ~THXLogic() override;
    THXLogic(const THXLogic&) = delete;
    THXLogic& operator=(const THXLogic&) = delete;

    // The main window's views, in this order, once. Connects when a join URL is known, else asks for a
    // meeting id.
    void Initialize(IViewMain* lViewMain, IViewAttendees* lViewAttendees, IViewChats* lViewChats,
                    IViewFiles* lViewFiles, IViewJoin* lViewJoin, IViewDialog* lViewDialog,
                    IViewConference* lViewConference, IViewNotification* lViewNotification,
                    IViewNotification* lViewError, IViewDisplayMessage* lViewDisplayMessage,
                    IViewHXDisplayMessage* lViewHXDisplayMessage, IViewVideos* lViewVideos, IViewShares* lViewShares,
                    IViewLayout* lViewLayout, IViewFactory* lViewFactory, IViewConnections* lViewConnections,
                    IViewMyVideo* lViewMyVideo, IViewMyMic* lViewMyMic, IViewMySpeaker* lViewMySpeaker,
                    IViewAllDevices* lViewAllDevices, IViewMyQVPC* lViewMyQVPC, IViewPrinter* lViewPrinter);
    // Lets go of the views.
    void Finalize();

    void DoConnect();
    void DoCheckForUpdates();
    // The meeting's product name, "HX" until the engine knows it.
    String GetProductName() const;
    // The meeting's highest live-share frame rate; 0: no limit.
    int32_t GetMaxLiveFrames() const;
    const String& GetNewScreenName() const { return FNewScreenName; }
    void SetNewScreenName(const String& v);
    // The camera's own controls dialog: whether the chosen camera has one, and the dialog over lParent.
    bool IsVideoCaptureDialogExist();
    void ShowVideoCaptureDialog(TObject* lParent);

    // ---- what the start-up read (for the windows and for tests)
    const String& GetConferenceUrl() const { return FConferenceUrl; }
    const TJoinUrl& GetJoinUrl() const { return FJoin; }
    TJoinRedirector& GetRedirector() { return *FRedirector; }
    bool GetConferenceLocked() const { return FConferenceLocked; }
    bool GetConferenceHasOpened() const { return FConferenceHasOpened; }
    // The meeting closed (ended, or left) after it had opened.
    bool GetConferenceHasClosed() const { return FConferenceHasClosed; }
    bool GetLayoutLoaded() const { return FLayoutLoaded; }
    const String& GetConferenceAddress() const { return FConferenceAddress; }
    bool GetAgreedTOS() const { return FAgreedTOS; }

    // ---- engine events (from the data module)
    void ConferenceConnected(TObject* Sender);
    void ConferenceDisconnected(TObject* Sender);
    void ConferenceRelocated(TObject* Sender, const String& lAddress);
    void ConferenceOpen(TObject* Sender, const String& lDN, String& lPassword, bool& lAllowEnter);
    void ConferencePassword(TObject* Sender);
    void ConferenceEnter(TObject* Sender, const String& lDN);
    void ConferenceEntered(TObject* Sender);
    void ConferenceClose(TObject* Sender);
    void ConferenceDenied(TObject* Sender, const TBytes& lData);
    void ConferenceEnable(TObject* Sender, const TBytes& lData);
    // The server's news of the waiting list while this participant waits: the waiting room and its counts, the
    // admission and the expulsion.
    void ConferenceWaitingListState(TObject* Sender, const TBytes& lData);

    // ---- timers and the shared HTTP client
    void TimerConnectionExpired(TObject* Sender);
    void HTTPUnauthorized(TObject* Sender, bool& lAbort);

    // The folder the Loader is looked for in (the program's own by default), and the folder its copy is
    // started from (a private folder of the user's by default).
    void SetApplicationDirectory(const String& lFolder) { FApplicationDirectory = lFolder; }
    void SetUpdateFolder(const String& lFolder) { FUpdateFolder = lFolder; }
    // The commands offered to the windows: wizard, dialogs, audio reset, hot keys, storage sharing.
    THXCommands& Commands() { return *FCommands; }
    // Asks for the host's or presenter's password and takes that role with it.
    void TakeHostOrPresenter();

    // The earliest tick of the logic's clock for the next open of a locked meeting.
    int64_t GetNextConferenceTryOpen() const { return FNextConferenceTryOpen; }

  private:
    void InitializeFields();
    void InitializeMeetingEvents(IViewAttendees* lViewAttendees, IViewMyVideo* lViewMyVideo);
    void InitializeCommands(class TDataModuleConference* lModule);
    void InitializeCommandLine();
    void InitializeConference();
    void ApplySettings();
    void ApplyProxySettings();
    void SaveProxyCredentials(const String& lUser, const String& lPassword);
    void ShowConnectionSettings();
    void DeferredClose(const TValue& lParam);
    void ParseUrl();
    String Join(const String& lMeetingId);
    void DoJoin();
    void Connect(const String& lMeetingId, const String& lPassword);
    String GetRestartURL();
    void DownloadUpdate();
    void DoCloseConference();
    void CloseDialogsAndMainForm();
    void CheckPing();
    void CheckProxyCredentials();
    void CheckLockedRetry();
    void CheckConnectTimeout();
    void ShowError(const String& lTitle, const String& lText);
    void MainFormClosing(TObject* Sender, const String& lDN);
    TvxConference* Engine() const;
    bool UsesWaitingList() const;

    // Views from Initialize (owned by the main window).
    IViewMain* FViewMain = nullptr;
    IViewFiles* FViewFiles = nullptr;
    IViewJoin* FViewJoin = nullptr;
    IViewDialog* FViewDialog = nullptr;
    IViewConference* FViewConference = nullptr;
    IViewDisplayMessage* FViewDisplayMessage = nullptr;
    IViewHXDisplayMessage* FViewHXDisplayMessage = nullptr;
    IViewNotification* FViewNotification = nullptr;
    IViewNotification* FViewError = nullptr;
    IViewLayout* FViewLayout = nullptr;
    IViewFactory* FViewFactory = nullptr;
    IViewConnections* FViewConnections = nullptr;
    IViewMyMic* FViewMyMic = nullptr;
    IViewMyQVPC* FViewMyQVPC = nullptr;
    IViewMySpeaker* FViewMySpeaker = nullptr;
    IViewAllDevices* FViewAllDevices = nullptr;
    IViewPrinter* FViewPrinter = nullptr;
    // Made through the factory while the meeting asks for its password.
    IViewPassword* FViewPassword = nullptr;

    String FApplicationDirectory;
    String FUpdateFolder;
    String FConferenceUrl;
    TJoinUrl FJoin; // the keys of FConferenceUrl; Address may come from the redirector
    String FConferenceAddress;
    String FNewScreenName;
    bool FNeedReParseURL = false;
    bool FGetUserNamePassword = false;
    bool FConferenceLocked = false;
    bool FConferenceHasOpened = false;
    bool FConferenceHasClosed = false;
    bool FPasswordSent = false; // a meeting password went with the entry since the last connect
    bool FAgreedTOS = false;
    bool FLayoutLoaded = false;
    bool FWaitWaitingRoomNotification = false;
    bool FShowWaitingRoom = false;
    TDateTime FConferenceOpenTime{0.0};
    int64_t FNextConferenceTryOpen = 0; // tick of the logic's clock
    int32_t FPingRating = -1;
    int64_t FLastPingRating = -1; // tick where the current run of zero ratings began; -1 unset
    bool FZeroPingView = false;

    std::unique_ptr<TJoinRedirector> FRedirector;
    std::unique_ptr<THXCommands> FCommands;
    std::unique_ptr<TLogicTimer> FTimerConnection;
    TLogicStopwatch FConnectionStopwatch;
    std::unique_ptr<TMode> FMode;

  public:
    // The meeting's modes, read again each time the meeting is entered.
    TMode& GetMode() { return *FMode; }

    // ---- the pipes to the contact-list program and the share-content clients
    TContactServer* GetContactServer() const { return FContactServer.get(); }
    // Invites the contacts of the contact-list program into this meeting through that program; true when
    // the invitation was handed to it.
    bool InviteByContacts(const std::vector<class TSharedContact*>& lContacts);
    bool GetConnectedWithLQ() const { return FConnectedWithLQ; }
    // Called while the pipe endpoints are freed (the main window's contact enumerator forgets the server).
    TNotifyEvent FOnServerFree;

  private:
    void InitializeIPC();
    void FinalizeIPC();
    void ChangedConnectedStateWithLQ(bool lConnected);
    void LQConferenceInfo(String& lDN, bool& lHasMainView, uint64_t& lMainWindowHandle);
    // The meeting's DN changes: the contact-list program hears of the old one's close and the new one's open.
    void ReportConferenceDNToLQ(const String& lDN);
    void BroadcastPipeServerAlive();

    std::unique_ptr<THXPipeServer> FPipeServer;
    std::unique_ptr<TContactServer> FContactServer;
    std::unique_ptr<TContentServer> FContentServer;
    std::unique_ptr<TContents> FContents;
    std::unique_ptr<TLQMessages> FLQMessages;
    bool FConnectedWithLQ = false;
};

// The one controller, made on the first call (again after the main window's closing freed it).
THXLogic& HXLogic();
// Whether it exists now.
bool HasHXLogic();
