// Calls to room systems and SIP addresses, the reports of the server's proxy participants, and recording
// of the meeting on the server. The server does the work; the engine frames the requests and turns the
// answers into events.
#include "conference/vxConference.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"

namespace {

// Of these commands only 2418 travels both ways: SipProxyDelete sends it and HandleServicesMain
// receives it. The others are either requests or reports.
enum : uint16_t {
    cCmdProxyStatus = 2300,
    cCmdProxyError = 2301,
    cCmdProxyDebugInfo = 2302,
    cCmdSipPlaceCall = 2410,
    cCmdSipHangup = 2411,
    cCmdSipProxyAdd = 2417,
    cCmdSipProxyDelete = 2418,
    cCmdSipSendDTMF = 2419,
    cCmdRecordingStart = 2500,
    cCmdRecordingStop = 2501,
    cCmdRecordingError = 2502,
    cCmdRecordingState = 2503,
    cCmdRecordingPause = 2508,
    cCmdRecordingResume = 2509,
    cCmdRecordingInquireState = 2510,
};

// These constants are private to this source file. The DN key repeats the value used for remote
// control, and the two have to be kept equal by hand.
enum : int32_t {
    cKeyDN = 1000,
    cKeyRecordingError = 7650,
    cKeyRecordingErrorStops = 7651,
    cKeyRecordingState = 7652,
    cKeyRecordedTime = 7653,
    cKeyCallAddress = 8050,
    cKeyProxyStatus = 8060,
    cKeyProxyErrorCode = 8061,
    cKeyProxyErrorType = 8062,
    cKeyProxyErrorText = 8063,
    cKeyProxyAddress = 8064,
    cKeyProxyDebugLine = 8065,
    cKeyCallKind = 8075,
    cKeyDtmfDigits = 8076,
    cKeyDtmfMode = 8077,
};

// This client places only one kind of call.
constexpr int32_t cCallKindAddress = 0;

template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

TBytes Named(const String& lDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyDN, lDN);
    return w.ToByteArray();
}

} // namespace

// ---------------------------------------------------------------- calls

void TvxConference::SipPlaceCall(const String& lAddress) {
    // The address is sent as given, without a check of its form. A failure stays within the guard,
    // so the caller gets no sign of it.
    Guarded(this, u"SipPlaceCall", [&] {
        TvxExtensibleStringSetter w;
        w.SetInteger(cKeyCallKind, cCallKindAddress);
        w.SetUnicodeString(cKeyCallAddress, lAddress);
        OutData(w.ToByteArray(), cCmdSipPlaceCall, tcpData);
    });
}

void TvxConference::SipHangup(const String& lDN) {
    Guarded(this, u"SipHangup", [&] { OutData(Named(lDN), cCmdSipHangup, tcpData); });
}

void TvxConference::SipProxyAdd() {
    // The command number says everything, so the payload is empty.
    Guarded(this, u"SipProxyAdd", [&] { OutData(TBytes{}, cCmdSipProxyAdd, tcpData); });
}

// Only asks the server. The local dial-in record stays until a 2418 comes in and
// InSipDeleteDialInProxy removes it.
void TvxConference::SipProxyDelete(const String& lDN) {
    Guarded(this, u"SipProxyDelete", [&] { OutData(Named(lDN), cCmdSipProxyDelete, tcpData); });
}

void TvxConference::SipSendDTMF(const String& lDN, const String& lDTMF, TRoomSystemDtmfMode lMode) {
    Guarded(this, u"SipSendDTMF", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cKeyDN, lDN);
        w.SetUnicodeString(cKeyDtmfDigits, lDTMF);
        // The mode travels as its integer value, so renumbering the enumerators would change the
        // protocol.
        w.SetInteger(cKeyDtmfMode, lMode);
        OutData(w.ToByteArray(), cCmdSipSendDTMF, tcpData);
    });
}

// Changes the data and raises nothing; InSipDeleteDialInProxySync has to follow for the views to
// hear of it.
void TvxConference::InSipDeleteDialInProxy(const TBytes& lData) {
    Guarded(this, u"InSipDeleteDialInProxy", [&] {
        FData->GetRoomSystemDialInInfos().Delete(TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyDN));
    });
}

void TvxConference::InSipDeleteDialInProxySync() {
    // Raised whether or not a record was removed, so handlers should read the list again and not
    // assume that it shrank.
    Guarded(this, u"InSipDeleteDialInProxySync", [&] { Raise(OnConferenceRoomSystemDialInInfoUpdate, this); });
}

// ---------------------------------------------------------------- the server's proxy participants

void TvxConference::InProxyStatus(const TBytes& lData) {
    Guarded(this, u"InProxyStatus", [&] {
        const TvxExtensibleStringGetter r(lData);
        // A payload without an address still raises the event, with an empty string in its place.
        Raise(OnProxyStatus, this, r.GetUnicodeString(cKeyDN), r.GetInteger(cKeyProxyStatus),
              r.GetUnicodeString(cKeyProxyAddress));
    });
}

void TvxConference::InProxyError(const TBytes& lData) {
    Guarded(this, u"InProxyError", [&] {
        const TvxExtensibleStringGetter r(lData);
        // The type goes before the code, although their keys are numbered the other way round. A
        // payload with 8061 = 486 and 8062 = 2 is raised as type 2, code 486.
        Raise(OnError, this, r.GetInteger(cKeyProxyErrorType), r.GetInteger(cKeyProxyErrorCode),
              r.GetUnicodeString(cKeyProxyErrorText));
    });
}

// Reached from HandleServicesDispatch and not from HandleServicesMain, which is why the handler is
// fetched under a lock below.
void TvxConference::InProxyDebugInfo(const TBytes& lData) {
    Guarded(this, u"InProxyDebugInfo", [&] {
        const TvxExtensibleStringGetter r(lData);
        const int32_t count = r.GetTypeCount(cKeyProxyDebugLine);
        std::vector<String> lines;
        // A negative count cast to size_t would become a huge number and make reserve throw.
        // Clamped to zero it reserves nothing, and the loop then runs no times.
        lines.reserve(size_t(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i)
            lines.push_back(r.GetUnicodeString(cKeyProxyDebugLine, i));
        TProxyDebugInfoEvent handler;
        {
            // The handler is copied under the lock, so assigning another one under the same lock
            // cannot disturb the call. It is called after the release, which lets it take
            // FProxyDebugInfoLock itself or run for long without blocking others.
            TLockGuard g(FProxyDebugInfoLock);
            handler = OnProxyDebugInfo;
        }
        Raise(handler, this, lines);
    });
}

// ---------------------------------------------------------------- recording on the server

void TvxConference::SSRecordingStart(const TRecordingParams& lParams) {
    Guarded(this, u"SSRecordingStart", [&] { OutData(lParams.ToData(), cCmdRecordingStart, tcpData); });
}

void TvxConference::SSRecordingStop() {
    Guarded(this, u"SSRecordingStop", [&] { OutData(TBytes{}, cCmdRecordingStop, tcpData); });
}

void TvxConference::SSRecordingSharedStop() {
    // Uses the same command as SSRecordingStop. The difference lies in the payload, which names
    // the server recorder's session where the plain stop sends nothing.
    Guarded(this, u"SSRecordingSharedStop",
            [&] { OutData(Named(WrapSessionID(cServerRecorderSessionID)), cCmdRecordingStop, tcpData); });
}

// No local state changes on pause or resume; the application learns the recording's state from
// OnSSRecordingState.
void TvxConference::SSRecordingPause() {
    Guarded(this, u"SSRecordingPause", [&] { OutData(TBytes{}, cCmdRecordingPause, tcpData); });
}

void TvxConference::SSRecordingResume() {
    Guarded(this, u"SSRecordingResume", [&] { OutData(TBytes{}, cCmdRecordingResume, tcpData); });
}

// Returns no state itself. A state report arrives separately as command 2503 and goes through
// InSSRecordingState.
void TvxConference::SSRecordingInquireState() {
    Guarded(this, u"SSRecordingInquireState", [&] { OutData(TBytes{}, cCmdRecordingInquireState, tcpData); });
}

void TvxConference::InSSRecordingError(const TBytes& lData) {
    Guarded(this, u"InSSRecordingError", [&] {
        const TvxExtensibleStringGetter r(lData);
        // The flag only tells the handler whether the error ended the recording; nothing is
        // stopped here.
        Raise(OnSSRecordingError, this, r.GetUnicodeString(cKeyRecordingError), r.GetBoolean(cKeyRecordingErrorStops));
    });
}

// Without a guard of its own: the main-thread dispatcher logs what escapes.
void TvxConference::InSSRecordingState(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    Raise(OnSSRecordingState, this, TRecordingState(r.GetInteger(cKeyRecordingState)), r.GetInteger(cKeyRecordedTime));
}

// ---------------------------------------------------------------- dispatch of this file's and the services'
// commands

bool TvxConference::HandleServicesDispatch(const TBytes& lData, uint16_t lCommand) {
    // The first of two stages. True means the command is finished; false leaves it for
    // HandleServicesMain, so a command that touches data owned by the main thread must return
    // false here.
    switch (lCommand) {
    case cCmdProxyDebugInfo:
        InProxyDebugInfo(lData);
        return true;
    case cCmdSipProxyDelete: // the meeting's data changes on the main thread only
        return false;
    // This handler and the next only store strings under FServiceInfoLock and raise no event, so
    // they need not wait for the main thread.
    case 2600:
        InSalesOfficeInfo(lData);
        return true;
    case 2700:
        InTermsOfService(lData);
        return true;
    default:
        return false;
    }
}

// The second stage returns nothing, so a command without a case is dropped silently.
void TvxConference::HandleServicesMain(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    // 2001 and 2003 bring the answers to the download requests 2000 and 2002.
    case 2001:
        InDownloadFileInfo(lData);
        break;
    case 2003:
        InDownloadFile(lData);
        break;
    case cCmdProxyStatus:
        InProxyStatus(lData);
        break;
    case cCmdProxyError:
        InProxyError(lData);
        break;
    case cCmdSipProxyDelete:
        // The order matters: the record goes first, so a handler of the update event that reads
        // the list sees it without the deleted room system.
        InSipDeleteDialInProxy(lData);
        InSipDeleteDialInProxySync();
        break;
    case cCmdRecordingError:
        InSSRecordingError(lData);
        break;
    case cCmdRecordingState:
        InSSRecordingState(lData);
        break;
    default:
        break;
    }
}
