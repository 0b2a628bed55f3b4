// The engine itself: creation and destruction, the session slots and list, the send path, the two
// dispatchers with the catalogue's gates, session errors and corruption.
#include "conference/vxConference.h"
#include "conference/vxConferenceVideo.h"

#include <chrono>

#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommonSysUtils.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxApplications.h"
#include "conference/vxConferenceChats.h"
#include "conference/vxConferenceCommands.h"
#include "conference/vxConferenceRecorder.h"
#include "conference/vxMediaShares.h"
#include "conference/vxParticipants.h"
#include "conference/vxShares.h"
#include "conference/vxWaitingRoom.h"
#include "media/audio/vxAudioVoIP.h"
#include "net/vxSocketCommon.Win.h"
#include "platform/video/VideoDevices.h"

namespace {

constexpr uint32_t cStopDispatchingMs = 3000;
// Also the longest the main thread serves its queue before the deadline is looked at again: 3000 /
// 100 gives about 30 rounds.
constexpr uint32_t cStopDispatchingStepMs = 100;
constexpr uint32_t cKeepAliveIntervalMs = 2000;
constexpr uint16_t cKeepAlive = 150;
constexpr uint32_t cUserPingIntervalMs = 3000;
constexpr uint32_t cDeviceChangeIntervalMs = 1000;

// OnTCPError indexes this with the session type, so the order has to match the values of
// TSessionType.
const char16_t* const cSessionNames[] = {u"Data: ", u"Audio: ", u"Video: "};

} // namespace

TvxConference::TvxConference(TComponent* AOwner) : TComponent(AOwner) {
    Guarded(this, u"InitVariables", [&] {
        FStopwatchStart = QueryPerformanceCounter64();
        FIP = GetPublicLocalIP();
        FTCPPing = std::make_unique<TTCPPing>(*this);
        FTCPPing->SetInterval(cKeepAliveIntervalMs);
        FTCPPing->SetEnabled(true);
        FUserPingTimer = std::make_unique<TvxTimer>();
        FUserPingTimer->SetInterval(cUserPingIntervalMs);
        FUserPingTimer->OnTimer = MakeMethod(this, &TvxConference::OnTimerUserPing);
        FUserPingTimer->SetEnabled(true);
        FDeviceChangeTimer = std::make_unique<TvxTimer>();
        FDeviceChangeTimer->SetInterval(cDeviceChangeIntervalMs);
        FDeviceChangeTimer->OnTimer = MakeMethod(this, &TvxConference::OnTimerDeviceChange);
        FDeviceChangeTimer->SetWake(FAudioDeviceWake);
        FDeviceChangeTimer->SetEnabled(true);
        RegisterDeviceNotifications();
    });
    Guarded(this, u"InitConference", [&] {
        FApplications = std::make_unique<TConferenceApplications>();
        FData = std::make_unique<TVCSConferenceData>();
        FChats = std::make_unique<TConferenceChats>();
        FWaitingUsers = std::make_unique<TConferenceWaitingUsers>(this);
        FShares = std::make_unique<TConferenceShares>(
            [this](const String& lShareDN) {
                if (OnSharePaint) OnSharePaint(this, lShareDN);
            },
            nullptr);
        // These callbacks hold the engine's pointer and read its state when called, not now. They
        // therefore see the current UID, name and settings, and must not be called once the engine
        // is gone.
        TShareEngineLink link;
        link.SelfUID = [this] { return FSelfUID.load(); };
        link.SelfName = [this] { return GetUserCN(GetDN()); };
        // Read where an annotator is made: mostly on the main thread, for a participant who is ready (1335) on
        // the data session's dispatch thread, which also reads the conference data when a meeting opens.
        link.FreehandSmoothing = [this] { return FData->GetAnnotationFreehandSmoothing(); };
        link.SendAnnotations = [this](const String& lDN, const TBytes& lData, const String& lUserDN) {
            // An empty user DN means no single recipient and picks the overload without one.
            if (lUserDN.empty())
                OutShareAnnotations(lDN, lData);
            else
                OutShareAnnotations(lDN, lData, lUserDN);
        };
        link.ShowShare = [this](const String& lDN, int32_t lPage, int32_t lStep) { OutShareShow(lDN, lPage, lStep); };
        FShares->SetEngineLink(std::move(link));
        FMediaShares = std::make_unique<TConferenceMediaShares>(*this);
        // Participants are made on the main thread, which owns the own DN and the conference data.
        FFiles = std::make_unique<TConferenceFiles>();
        FFiles->FReceiver.OnError = MakeMethod(this, &TvxConference::OnFileReceiverError);
        // The callback fills both values anew each time it is called, so a change of the own DN or
        // the codec reaches participants made later.
        FUsers = std::make_unique<TConferenceUsers>([this](String& lSelfDN, TVideoCodec& lVideoCodec) {
            lSelfDN = GetDN();
            lVideoCodec = FData->GetVideoCodec();
        });
        CreateVideo();
    });
}

// Takes the engine down from the outside in. Handlers stop first, then whatever still sends on the
// sessions, then the sessions themselves, and the share list goes near the end because live
// capture workers paint through it. A new part that sends on a session has to end before
// CloseSessions.
TvxConference::~TvxConference() {
    Guarded(this, u"Destroy", [&] {
        // Before StopDispatching serves the main thread while handlers end: a worker finishing then would report.
        SilenceLiveShareCaptures();
        StopDispatching();
        // The media grabbers send on the sessions.
        if (FMediaShares) FMediaShares->DeleteAll();
        CloseRecorder();        // finishes the file while the voice mix still feeds it
        CloseAudio();           // its threads send through the sessions
        DestroyVideo();         // the capture and the encoding thread send on the sessions
        EndLiveShareCaptures(); // the workers paint through the share list
        FFiles.reset();         // its threads use the engine
        FUserPingTimer.reset();
        FDeviceChangeTimer.reset();
        UnregisterDeviceNotifications();
        if (FTCPPing) {
            // Terminate only asks for the end; WaitFor makes sure of it before the object, which
            // works on this engine, is freed.
            FTCPPing->Terminate();
            FTCPPing->WaitFor();
            FTCPPing.reset();
        }
        // Cleared before the sessions close, so that closing them can't raise these events to the
        // client any more.
        OnConnected = nullptr;
        OnDisconnected = nullptr;
        // A copy is needed: CloseSessions erases from FTCPClients while it walks the vector it was
        // given, and it takes the same lock itself.
        std::vector<TvxTCPSession*> all;
        {
            TLockGuard g(FTCPClientsLock);
            all = FTCPClients;
        }
        CloseSessions(all);
        if (FShares) FShares->DeleteAll(); // their paint threads end before the events they raise go
        EndApplications();
    });
}

// ---------------------------------------------------------------- slots and the session list

TvxTCPSession* TvxConference::AsSession(TObject* Sender) {
    // Gives null for a null sender or one of another class, which is why the event handlers test
    // the result first.
    return dynamic_cast<TvxTCPSession*>(Sender);
}

// Compares the address only and doesn't touch the session, so it can be asked about a pointer
// whose session may already be closed.
bool TvxConference::Listed(TvxTCPSession* lSession) {
    TLockGuard g(FTCPClientsLock);
    return std::find(FTCPClients.begin(), FTCPClients.end(), lSession) != FTCPClients.end();
}

int TvxConference::SessionCount() {
    TLockGuard g(FTCPClientsLock);
    return int(FTCPClients.size());
}

// Closes in two phases: sessions are taken out of the list and slots under the locks, then closed
// with the locks released. Pointers that aren't in the list are passed over, so the list decides
// who closes a session.
void TvxConference::CloseSessions(const std::vector<TvxTCPSession*>& lSessions) {
    std::vector<TvxTCPSession*> closing;
    {
        TLockGuard g(FTCPClientsLock);
        for (TvxTCPSession* s : lSessions) {
            const auto it = std::find(FTCPClients.begin(), FTCPClients.end(), s);
            // If two threads pass the same session, the first erases it and the second finds
            // nothing and skips it; Disconnect and Close then run once. The same holds for a
            // pointer given twice in lSessions.
            if (it == FTCPClients.end()) continue;
            FTCPClients.erase(it);
            TSessionSlot& slot = FSlots[s->GetSessionType()];
            {
                // The slot's lock is taken inside the list's lock. Code that needs both has to
                // keep this order, or two threads could each wait for the other.
                TLockGuard sg(slot.Lock);
                // A session may stand in whichever of the three places, so each is checked.
                // Afterwards GetTCPSession can no longer hand out a session that is about to
                // close.
                if (slot.Active == s) slot.Active = nullptr;
                if (slot.Pending == s) slot.Pending = nullptr;
                if (slot.Previous == s) slot.Previous = nullptr;
            }
            // Set ahead of Disconnect and Close, for a session that may still be connecting.
            s->SetConnectAbort(true);
            closing.push_back(s);
        }
    }
    // Close waits for the session's handlers on other threads, which may want either lock: both are free here.
    for (TvxTCPSession* s : closing) {
        s->Disconnect();
        s->Close();
    }
}

// Makes a session with its events already attached, so none is missed once it connects. It isn't
// entered in FTCPClients or a slot here; that is left to the caller, and CloseSessions ignores the
// session until it is listed.
TvxTCPSession* TvxConference::NewSession(TSessionType lSessionType) {
    auto* s = new TvxTCPSession(lSessionType); // freed by the session layer's clean-up thread after Close
    s->SetSynchronization(FSynchronization);
    s->OnTCPConnect = MakeMethod(this, &TvxConference::OnTCPConnect);
    s->OnTCPDisconnect = MakeMethod(this, &TvxConference::OnTCPDisconnect);
    s->OnTCPError = MakeMethod(this, &TvxConference::OnTCPError);
    s->OnTCPDataCorrupt = MakeMethod(this, &TvxConference::OnTCPDataCorrupt);
    s->OnTCPDispatch = MakeMethod(this, &TvxConference::OnTCPDispatch);
    s->OnTCPSynchronizedDispatch = MakeMethod(this, &TvxConference::OnTCPSynchronizedDispatch);
    // The keep-alive's echo only adds a round trip to its session's list: it is timed as it comes in.
    s->SetReaderDispatch(cKeepAlive);
    s->OnProxyUnauthorized = MakeMethod(this, &TvxConference::OnProxyUnauthorized);
    return s;
}

// The lock covers reading the slot, not the use of the result: the session may leave the slot
// right after the return. OnTCPError only compares the pointer, while work on the active session
// in this code goes through WithActive.
TvxTCPSession* TvxConference::GetTCPSession(TSessionType lSessionType) {
    TSessionSlot& slot = FSlots[lSessionType];
    TLockGuard g(slot.Lock);
    return slot.Active;
}

bool TvxConference::Connected(TSessionType lSessionType) {
    // Stays false unless WithActive runs the lambda, so no active session reads as not connected.
    bool connected = false;
    WithActive(lSessionType, [&](TvxTCPSession& s) { connected = s.GetConnected(); });
    return connected;
}

TGUID TvxConference::GetSelfGUID() const {
    // A GUID is 16 bytes, so without the lock a reader could copy one that is only half written.
    TLockGuard g(FSelfLock);
    return FSelfGUID;
}

// ---------------------------------------------------------------- sending

void TvxConference::OutData(const TBytes& lData, uint16_t lCommand, TSessionType lSessionType) {
    OutData(lData, lCommand, TTCPCommandValues{}, lSessionType);
}

// Sends on whichever session is active for the type at that moment. To answer on one particular
// session, for instance during its handshake, use the overloads that take a session.
void TvxConference::OutData(const TBytes& lData, uint16_t lCommand, const TTCPCommandValues& lValues,
                            TSessionType lSessionType) {
    Guarded(this, u"OutData",
            [&] { WithActive(lSessionType, [&](TvxTCPSession& s) { s.OutData(lData, lCommand, lValues); }); });
}

void TvxConference::OutData(TvxTCPSession* lSession, const TBytes& lData, uint16_t lCommand,
                            TSessionType lSessionType) {
    OutData(lSession, lData, lCommand, TTCPCommandValues{}, lSessionType);
}

// The session is given, so its type isn't needed and the last parameter has no name. The data goes
// to that session whether or not it is the active one; a null session drops it silently.
void TvxConference::OutData(TvxTCPSession* lSession, const TBytes& lData, uint16_t lCommand,
                            const TTCPCommandValues& lValues, TSessionType) {
    Guarded(this, u"OutData", [&] {
        if (lSession) lSession->OutData(lData, lCommand, lValues);
    });
}

bool TvxConference::OutExist(uint16_t lCommand) {
    bool exists = false;
    WithActive(tcpData, [&](TvxTCPSession& s) { exists = s.OutExist(lCommand); });
    return exists;
}

bool TvxConference::OutVideoPacketsExist(const TSessionUID& lUID) {
    return Guarded(this, u"OutVideoPacketsExist", false, [&] {
        constexpr uint16_t cVideoPacket = 1200;
        bool found = false;
        WithActive(tcpVideo, [&](TvxTCPSession& s) {
            // A packet counts as a match only when the integer in field 1303 and the GUID in field
            // 1312 both agree with lUID.
            found = s.InCount(cVideoPacket, TTCPCommandFunc([&](const TTCPCommand& c) {
                                  const TvxExtensibleStringGetter r(c.GetData());
                                  return SameSessionUID(TSessionUID{r.GetInteger(1303), r.GetGUID(1312)}, lUID);
                              })) > 0;
        });
        return found;
    });
}

// ---------------------------------------------------------------- dispatch

bool TvxConference::StopDispatching() {
    return Guarded(this, u"StopDispatching", true, [&] {
        // Has to come before the wait: both dispatchers return at once when this is false, so the
        // counters can run down instead of being refilled.
        FDispatch = false;
        // The steady clock doesn't jump when the system time is changed, so the wait keeps its
        // length.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cStopDispatchingMs);
        // Handlers on the main thread may be waiting to run: they are served while we wait.
        while (FActiveDispatch > 0 || FActiveDispatchSynchronized > 0) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            if (IsMainThread())
                RunUntil([&] { return FActiveDispatch == 0 && FActiveDispatchSynchronized == 0; },
                         cStopDispatchingStepMs);
            else
                Sleep(cStopDispatchingStepMs);
        }
        return true;
    });
}

namespace {

// Counts a handler for as long as the object lives. The destructor lowers the counter on early
// returns and exceptions too; a missed decrement would make StopDispatching wait its full time.
struct TCounted {
    std::atomic<int32_t>& Counter;
    explicit TCounted(std::atomic<int32_t>& c) : Counter(c) { ++Counter; }
    ~TCounted() { --Counter; }
};

} // namespace

// Runs the dispatch-thread half of a command if DecideDispatch allows it, and reports through
// lHandled whether it is dealt with. On the early returns lHandled keeps the value it came in
// with.
void TvxConference::OnTCPDispatch(TObject* Sender, const TBytes& lData, uint16_t lCommand, bool& lHandled) {
    if (!FDispatch) return;
    const TCounted counted(FActiveDispatch);
    try {
        TvxTCPSession* session = AsSession(Sender);
        if (!session) return;
        // The voice setting is taken from the published value here, whereas
        // OnTCPSynchronizedDispatch reads the audio sources from FData.
        const TvxDispatchDecision d = DecideDispatch(lCommand, FEvents, FPublishedVoIP);
        if (!d.RunDispatch) return;
        // Kept as a separate step: written to the right of the || below, the handler would be
        // skipped whenever d.Consumed is true. For command 1500 the handler answers false, so
        // lHandled becomes d.Consumed.
        const bool handled = HandleDispatch(*session, lData, lCommand);
        lHandled = d.Consumed || handled;
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"OnTCPDispatch");
        // A handler that threw has not dealt with the command, so it is reported as unhandled.
        lHandled = false;
    }
}

void TvxConference::OnTCPSynchronizedDispatch(TObject* Sender, const TBytes& lData, uint16_t lCommand) {
    if (!FDispatch) return;
    const TCounted counted(FActiveDispatchSynchronized);
    Guarded(this, u"OnTCPSynchronizedDispatch", [&] {
        TvxTCPSession* session = AsSession(Sender);
        if (!session) return;
        // Before FData exists this is false, and the gates decide as if voice over IP were not
        // among the audio sources.
        const bool voip = FData && FData->GetAudioSources().Contains(asVoIP);
        if (!DecideDispatch(lCommand, FEvents, voip).RunMain) return;
        HandleMain(*session, lData, lCommand);
    });
}

// The dispatch-thread handlers built so far; the answer is whether the handler itself handled the command
// (for stages whose handler decides).
bool TvxConference::HandleDispatch(TvxTCPSession& lSession, const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case 100:
        InHandshakeStart(lSession, lData);
        return true;
    case 103:
        InHandshakeSettings(lSession, lData);
        return true;
    case 109:
        InHandshakeStartTLS(lSession);
        return true;
    case 130:
        InRecordingSettings(lData);
        return true;
    case 150:
        InKeepAlive(lSession, lData);
        return true;
    case 202:
        InSessionReplaced(lSession);
        return true;
    case 203:
        InRedirect(lData);
        return true;
    // The commands answered with a plain false, from this one to 3001, each have a second half
    // under the same number in HandleMain. When such a half is added or removed, the answer here
    // has to be looked at as well.
    case 400:
        InWaitingListUpdate(lData);
        return false;
    case 1006:
        InUserPing(lData);
        return true;
    case 1200:
        // The handler decides for each packet, and HandleMain has a case for 1200 too.
        return InVideoPacket(lData);
    case 1202:
        InVideoRequestState(lData);
        return true;
    // Answered as handled with no work done; without these cases they would fall through to
    // HandleShareDispatch.
    case 1222:
    case 1224:
        return true;
    case 2801:
        InSmartVideoHeight(lData);
        return true;
    case 1400:
        InConferenceOpen(lData);
        return false;
    case 1413:
        InConferenceRelocated(lSession);
        return false;
    case 1415:
        InConferenceEnter();
        return false;
    case 1500:
        InChatAdd(lData);
        return false;
    case 1502:
        InChatDelete(lData);
        return false;
    case 1700:
        InQuestionnaireDefinition(lData);
        return true;
    case 1800:
        InViral(lData);
        return true;
    case 1900:
        InDeviceDatabase(lData);
        return true;
    // Of these numbers 1371 and 1602 also appear in HandleMain's file group, so their work is
    // split between the two threads; the others are listed on this side only.
    case 1371:
    case 1600:
    case 1602:
    case 1603:
    case 1605:
    case 1606:
        return HandleFilesDispatch(lData, lCommand);
    case 2302:
    case 2418:
    case 2600:
    case 2700:
        return HandleServicesDispatch(lData, lCommand);
    case 2900:
        InRaiseHandAdd(lData);
        return false;
    case 2901:
        InRaiseHandDelete(lData);
        return false;
    case 2902:
        InRaiseHandDeleteAll();
        return false;
    case 3000:
        InRecordingUserAdd(lData);
        return false;
    case 3001:
        InRecordingUserDelete(lData);
        return false;
    case 3100:
        InRoomSystemMixedUserUpdate(lData);
        return true;
    case 1100:
        InAudioPacket(lSession, lData);
        return true;
    case 1380:
    case 1382:
    case 1384:
    case 1385:
    case 1386:
        return HandleMediaShareDispatch(lData, lCommand);
    case 2505:
        InGetAacFileHash(lData);
        return true;
    case 2507:
        InGetAacEncoderDll(lData);
        return true;
    // Whatever has no case above lands with the shares, unknown numbers included. A new command
    // for another area therefore needs its own case.
    default:
        return HandleShareDispatch(lData, lCommand);
    }
}

// The main-thread counterpart of HandleDispatch. It gives no answer, since
// OnTCPSynchronizedDispatch has no handled flag to set, and it is reached only when DecideDispatch
// grants RunMain. Handlers here may raise client events directly.
void TvxConference::HandleMain(TvxTCPSession& lSession, const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case 104:
        InHandshakeConnectedSync(lSession, lData);
        break;
    case 1200:
        InVideoPacketSync(lData);
        break;
    case 1205:
        ResetVideo();
        break;
    case 105:
        InHandshakeDisconnectedSync();
        break;
    // Four notices share one handler, which gets the command number to tell them apart.
    case 131:
    case 132:
    case 140:
    case 141:
        InRecordingNoticeSync(lCommand, lData);
        break;
    case 400:
        InWaitingListUpdateSync(lData);
        break;
    case 401:
        InWaitingListDeleteSync(lData);
        break;
    case 402:
        InWaitingListStateSync(lData);
        break;
    case 1005:
        InUserDeleteSync(lData);
        break;
    case 1007:
        InUserUpdateSync(lData);
        break;
    case 1013:
        InUserFollowLayoutSync();
        break;
    case 1014:
        InUserCongestedSync(lData);
        break;
    case 1400:
        InConferenceOpenSync(lData);
        break;
    case 1401:
        InConferenceCloseSync();
        break;
    case 1403:
        InConferenceUpdateSync(lData);
        break;
    case 1404:
        InConferencePasswordSync();
        break;
    case 1405:
        InConferenceMessageSync(lData);
        break;
    case 1408:
        InConferenceDeniedSync(lData);
        break;
    case 1411:
        InConferenceWaitingSync(lData);
        break;
    case 1412:
        InConferenceDoneWaitingSync(lData);
        break;
    case 1413:
        InConferenceRelocatedSync(lData);
        break;
    case 1414:
        InConferenceEnableSync(lData);
        break;
    case 1415:
        InConferenceEnterSync(lData);
        break;
    case 1105:
        InAudioStateSync(lData);
        break;
    case 1426:
        InConferenceAudioCallSync();
        break;
    case 1500:
        InChatAddSync(lData);
        break;
    case 1502:
        InChatDeleteSync(lData);
        break;
    case 1503:
        InChatTextSync(lData);
        break;
    case 1370:
    case 1371:
    case 1373:
    case 1601:
    case 1602:
    case 1604:
    case 1607:
        HandleFilesMain(lData, lCommand);
        break;
    case 2001:
    case 2003:
    case 2300:
    case 2301:
    // The only service command also listed in HandleDispatch; both halves have to agree on its
    // data.
    case 2418:
    case 2502:
    case 2503:
        HandleServicesMain(lData, lCommand);
        break;
    case 2900:
        InRaiseHandAddSync(lData);
        break;
    case 2901:
        InRaiseHandDeleteSync(lData);
        break;
    case 2902:
        InRaiseHandDeleteAllSync();
        break;
    case 3000:
        InRecordingUserAddSync(lData);
        break;
    case 3001:
        InRecordingUserDeleteSync(lData);
        break;
    case 3900:
        InStatusSync(lData);
        break;
    // 1380 and 1382 are listed in HandleDispatch as well. 1384 to 1386 are handled only there, and
    // 1381, 1383 and 1387 only here.
    case 1380:
    case 1381:
    case 1382:
    case 1383:
    case 1387:
        HandleMediaShareMain(lData, lCommand);
        break;
    // As in HandleDispatch, unlisted numbers go to the shares.
    default:
        HandleShareMain(lData, lCommand);
        break;
    }
}

// ---------------------------------------------------------------- session events

void TvxConference::OnTCPError(TObject* Sender, int32_t lSocketError) {
    Guarded(this, u"OnTCPError", [&] {
        TvxTCPSession* session = AsSession(Sender);
        if (!session) return;
        const TSessionType type = session->GetSessionType();
        if (GetTCPSession(type) != session || !OnError) return;
        // The prefix names the session: an error on the video session reads "Video: " followed by
        // the system's text.
        OnError(this, cErrorSession, lSocketError, String(cSessionNames[type]) + GetSocketErrorText(lSocketError));
    });
}

// Only logs and counts; the session isn't closed from here and no event is raised.
void TvxConference::OnTCPDataCorrupt(TObject*, uint16_t lCommand) {
    WriteLogLine(u"TCP data corruption detected, possible command = " + IntToStr(int32_t(lCommand)));
    ++FTCPCorruptedPackets;
}

// Stores the proxy's address first and raises the flag last, so that whoever reacts to the flag
// finds the host already there. If the sender isn't a session the flag still goes up and the
// earlier host stays.
void TvxConference::OnProxyUnauthorized(TObject* Sender) {
    if (auto* session = dynamic_cast<TvxTCPSession*>(Sender)) {
        TProxyTypes type;
        String address;
        int port;
        session->GetUsedProxy(type, address, port);
        TLockGuard g(FProxyUnauthorizedLock);
        FProxyUnauthorizedHost = address;
    }
    FProxyUnauthorized = true;
}

// Collects why connecting failed, each reason once and one per line. Three idle sessions with the
// reasons A, A and B give A and B on two lines. An empty text means there is nothing to report, or
// not yet.
String TvxConference::GetConnectFailure() {
    return Guarded(this, u"GetConnectFailure", String(), [&] {
        TLockGuard g(FTCPClientsLock);
        std::vector<String> reasons;
        for (TvxTCPSession* s : FTCPClients) {
            // One session that isn't idle may still succeed, so the reasons gathered so far are
            // dropped and the answer is empty.
            if (s->GetState() != ssIdle) return String();
            const String reason = s->GetConnectFailure();
            if (!reason.empty() && std::find(reasons.begin(), reasons.end(), reason) == reasons.end())
                reasons.push_back(reason);
        }
        String text;
        for (const String& r : reasons)
            text += (text.empty() ? u"" : u"\n") + r;
        return text;
    });
}

String TvxConference::GetProxyUnauthorizedHost() const {
    // The string is copied under the lock because OnProxyUnauthorized may be assigning it at the
    // same time.
    TLockGuard g(FProxyUnauthorizedLock);
    return FProxyUnauthorizedHost;
}

void TvxConference::Reset() {
    // Forgets only the redirect port; sessions, slots and participants stay as they are.
    Guarded(this, u"Reset", [&] { FRedirectPort = 0; });
}
