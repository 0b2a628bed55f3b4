// The calls, dial-in addresses and recordings live per meeting beside the meetings, guarded by the stage's
// lock; the files and service information that a test configures have a lock of their own.
#include "testing/meeting_server/vxMeetingServices.h"

#include <chrono>
#include <optional>

#include "common/vxConferenceTypes.Data.h"
#include "testing/meeting_server/vxMeetingState.h"

namespace {

// Keys of the fields in the commands' payloads. The same key can serve requests and answers:
// cUserDN names the call to end in 2411 and the call whose status changed in 2300.
enum : int32_t {
    cUserDN = 1000,
    cFilename = 6000,
    cFileDate = 6001,
    cFileSize = 6002,
    cFileVersion = 6003,
    cFileData = 6004,
    cRecordingError = 7650,
    cRecordingErrorStops = 7651,
    cRecordingState = 7652,
    cRecordedTime = 7653,
    cCallAddress = 8050,
    cProxyStatus = 8060,
    cProxyErrorCode = 8061,
    cProxyErrorType = 8062,
    cProxyErrorText = 8063,
    cProxyAddress = 8064,
    cDtmfDigits = 8076,
    cDtmfMode = 8077,
    cDataRoomSystemDialInInfos = 3170,
};

using TState = TvxMeetingState;
using TMeeting = TvxMeetingState::TMeeting;
using TParticipant = TvxMeetingState::TParticipant;
using TServices = TvxMeetingServices;
using TClock = std::chrono::steady_clock;

// Runs lFill at once on a fresh setter and returns the bytes, so the lambdas passed in may capture
// locals by reference. If lFill sets nothing, the payload has no fields.
TBytes Payload(const std::function<void(TvxExtensibleStringSetter&)>& lFill) {
    TvxExtensibleStringSetter w;
    lFill(w);
    return w.ToByteArray();
}

// Gives the sender's meeting, or null when the connection has no participant or the participant
// has not entered. A non-null result also proves lFrom non-null, which RecordingStep relies on
// when it reads the level.
TMeeting* EnteredMeeting(TState& s, TParticipant* lFrom) VX_NO_THREAD_SAFETY_ANALYSIS {
    if (!lFrom || lFrom->State != TvxMeetingState::psEntered) return nullptr;
    return s.MeetingOf(lFrom->Connection);
}

// Answers the asking connection alone; the rest of the meeting sees no failed request. The type is
// the same for all these errors, so the code tells them apart.
void SendProxyError(TState& s, int lConnection, int32_t lCode, const String& lText) VX_NO_THREAD_SAFETY_ANALYSIS {
    s.SendTo(lConnection, 2301, Payload([&](auto& w) {
                 w.SetInteger(cProxyErrorCode, lCode);
                 w.SetInteger(cProxyErrorType, TServices::cProxyErrorType);
                 w.SetUnicodeString(cProxyErrorText, lText);
             }));
}

// Accepts a non-empty string made up of the listed tones. "12#A" passes; "12a" fails at its third
// character because lower-case letters are not in the set.
bool ValidTones(const String& lDigits) {
    static const String cTones = u"0123456789*#ABCD";
    return !lDigits.empty() && lDigits.find_first_not_of(cTones) == String::npos;
}

// One meeting's recording on the server; the recorded time leaves out the pauses.
struct TRecording {
    TRecordingState State = TRecordingState::Stopped;
    // Has meaning only while State is Started; Seconds() ignores it otherwise. The steady clock
    // keeps changes of the wall clock out of the recorded time.
    TClock::time_point RunningSince;
    int64_t RecordedSeconds = 0; // before RunningSince

    // Adds the running stretch to the stored seconds while recording. With 10 stored and a start
    // 5.8 seconds ago it gives 15, as the cast drops the fraction.
    int32_t Seconds() const {
        int64_t s = RecordedSeconds;
        if (State == TRecordingState::Started)
            s += std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - RunningSince).count();
        return int32_t(s);
    }
};

// A new entry starts with no calls, no dial-ins and a stopped recording of 0 seconds, so a meeting
// needs no setup before its first request.
struct TMeetingServices {
    std::map<String, String> Calls; // DN → the address called
    std::vector<TRoomSystemDialInInfo> DialIns;
    TRecording Recording;
};

} // namespace

// The handlers hold this through a shared pointer, so it lives as long as the last of them. It is
// declared publicly in the class so that the free functions here can name it.
struct TvxMeetingServices::TStage {
    std::map<String, TMeetingServices> Meetings; // by the meeting's DN as configured
    // Both counters run across all meetings and never go back, so a DN is not given out again
    // after its call or dial-in has gone.
    int NextCall = 1;
    int NextDialIn = 1;
    // Creates the entry on first use. The reference stays valid when other meetings are added,
    // because a map does not move its elements.
    TMeetingServices& Of(const TMeeting& m) { return Meetings[m.Config.DN]; }
};

namespace {

using TStagePtr = std::shared_ptr<TvxMeetingServices::TStage>;

void AddCallHandlers(TState& lState, const TStagePtr& lStage) {
    lState.AddHandler(2410, [lStage](TState& s, int lConnection, TParticipant* lFrom,
                                     const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        if (!m) return true;
        // Trimming comes before the test, so an address of blanks alone is refused like a missing
        // one, and the stored address has no blanks around it.
        const String address = Trim(r.GetUnicodeString(cCallAddress));
        if (address.empty()) {
            SendProxyError(s, lConnection, TServices::peNoAddress, u"No address to call");
            return true;
        }
        // The first call is "cn=sip-call-1". Calling the same address twice makes two calls with
        // different DNs, and each has to be ended by its own.
        const String dn = u"cn=sip-call-" + IntToStr(lStage->NextCall++);
        lStage->Of(*m).Calls[dn] = address;
        // The caller is among the receivers and learns here the DN that 2411 and 2419 expect.
        s.Broadcast(*m, 2300, Payload([&](auto& w) {
            w.SetUnicodeString(cUserDN, dn);
            w.SetInteger(cProxyStatus, TServices::csRinging);
            w.SetUnicodeString(cProxyAddress, address);
        }));
        return true;
    });
    // The end of a call carries no address.
    lState.AddHandler(2411, [lStage](TState& s, int lConnection, TParticipant* lFrom,
                                     const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        if (!m) return true;
        const String dn = r.GetUnicodeString(cUserDN);
        // Looks up and removes in one step: erase returns 0 when the DN is not there. Ending a
        // call twice thus gives an error the second time, and so does the DN of a dial-in, which
        // 2418 removes.
        if (!lStage->Of(*m).Calls.erase(dn)) {
            SendProxyError(s, lConnection, TServices::peUnknownCall, u"No such call: " + dn);
            return true;
        }
        s.Broadcast(*m, 2300, Payload([&](auto& w) {
            w.SetUnicodeString(cUserDN, dn);
            w.SetInteger(cProxyStatus, TServices::csEnded);
        }));
        return true;
    });
    // Key tones go to a call or a dialled-in room system; nothing comes back unless they cannot.
    lState.AddHandler(2419, [lStage](TState& s, int lConnection, TParticipant* lFrom,
                                     const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        if (!m) return true;
        const TMeetingServices& ms = lStage->Of(*m);
        const String dn = r.GetUnicodeString(cUserDN);
        // Calls and dial-ins are kept apart, so both are searched, and only within the sender's
        // own meeting.
        const bool known = ms.Calls.count(dn) || std::any_of(ms.DialIns.begin(), ms.DialIns.end(),
                                                             [&](const auto& d) { return d.FUserDN == dn; });
        const int32_t mode = r.GetInteger(cDtmfMode);
        // The target is checked before the tones, so a request wrong in both ways gets the
        // unknown-call error and no second one.
        if (!known)
            SendProxyError(s, lConnection, TServices::peUnknownCall, u"No such call: " + dn);
        else if (!ValidTones(r.GetUnicodeString(cDtmfDigits)) || (mode != dmRTP && mode != dmPCM))
            SendProxyError(s, lConnection, TServices::peBadTones, u"Invalid key tones");
        return true;
    });
}

// Writes one field per address, all under the same key and in order of creation. Two dial-ins give
// two fields with key 3170.
TBytes DialInData(const std::vector<TRoomSystemDialInInfo>& lDialIns) {
    return Payload([&](auto& w) {
        for (const auto& d : lDialIns)
            w.SetByteArray(cDataRoomSystemDialInInfos, d.ToData());
    });
}

void AddDialInHandlers(TState& lState, const TStagePtr& lStage) {
    // A new dial-in address reaches everyone with the conference data.
    lState.AddHandler(2417, [lStage](TState& s, int, TParticipant* lFrom,
                                     const TvxExtensibleStringGetter&) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        if (!m) return true;
        // One number goes into both the address and the DN, so "room-1" belongs to
        // "cn=room-proxy-1" and the pair can be matched by eye in a test.
        const String n = IntToStr(lStage->NextDialIn++);
        auto& dialIns = lStage->Of(*m).DialIns;
        dialIns.push_back(TRoomSystemDialInInfo{{u"sip:room-" + n + u"@127.0.0.1"}, u"cn=room-proxy-" + n, false});
        // Sends the meeting's whole list and not just the new entry, so a receiver can replace
        // what it had.
        s.Broadcast(*m, 1403, DialInData(dialIns));
        return true;
    });
    lState.AddHandler(2418, [lStage](TState& s, int lConnection, TParticipant* lFrom,
                                     const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TMeeting* m = EnteredMeeting(s, lFrom);
        if (!m) return true;
        const String dn = r.GetUnicodeString(cUserDN);
        auto& dialIns = lStage->Of(*m).DialIns;
        // Finds the entry by its DN; the SIP address is not accepted in its place.
        const auto it = std::find_if(dialIns.begin(), dialIns.end(), [&](const auto& d) { return d.FUserDN == dn; });
        if (it == dialIns.end()) {
            SendProxyError(s, lConnection, TServices::peUnknownCall, u"No such dial-in address: " + dn);
            return true;
        }
        dialIns.erase(it);
        // The removal is told by the DN alone, under the same command number as the request,
        // without sending the list again.
        s.Broadcast(*m, 2418, Payload([&](auto& w) { w.SetUnicodeString(cUserDN, dn); }));
        return true;
    });
}

// Reads the state and the clock at the moment of the call, so the state has to be set before this
// is used.
TBytes StateData(const TRecording& lRecording) {
    return Payload([&](auto& w) {
        w.SetInteger(cRecordingState, int32_t(lRecording.State));
        w.SetInteger(cRecordedTime, lRecording.Seconds());
    });
}

// Refusals go to the asker alone. The stop flag is false because a refused request leaves the
// recording as it was.
void SendRecordingError(TState& s, int lConnection, const String& lText) VX_NO_THREAD_SAFETY_ANALYSIS {
    s.SendTo(lConnection, 2502, Payload([&](auto& w) {
                 w.SetUnicodeString(cRecordingError, lText);
                 w.SetBoolean(cRecordingErrorStops, false);
             }));
}

// One step of the recording: from a state, through a passing state that everyone sees, to the next.
struct TRecordingStep {
    uint16_t Command;
    // The states in which the command is accepted. A step with one such state lists it twice, so
    // the test can compare both without a count.
    TRecordingState From[2];
    TRecordingState Passing, To;
    const char16_t* Refusal;
};

// Only hosts record; a shared stop names the server's recorder.
bool RecordingStep(TState& s, TvxMeetingServices::TStage& lStage, const TRecordingStep& lStep, int lConnection,
                   TParticipant* lFrom, const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
    // The checks run in a fixed order, level, recorder, state, and the first that fails sends the
    // one error. A request without a recorder DN is accepted; one that is given has to match.
    TMeeting* m = EnteredMeeting(s, lFrom);
    if (!m) return true;
    String recorder;
    TRecording& rec = lStage.Of(*m).Recording;
    if (lFrom->Level != ulHost)
        SendRecordingError(s, lConnection, u"Only hosts can record the meeting");
    else if (r.TryGetUnicodeString(cUserDN, recorder) && recorder != WrapSessionID(cServerRecorderSessionID))
        SendRecordingError(s, lConnection, u"No such recorder");
    else if (rec.State != lStep.From[0] && rec.State != lStep.From[1])
        SendRecordingError(s, lConnection, lStep.Refusal);
    else {
        // Has to run before the state changes, because Seconds() counts the running stretch only
        // in Started. Pausing after 10 seconds stores 10; resuming a minute later and running 5
        // more gives 15.
        if (rec.State == TRecordingState::Started) rec.RecordedSeconds = rec.Seconds();
        if (lStep.To == TRecordingState::Started) rec.RunningSince = TClock::now();
        // The time is cleared before the broadcasts, so both the stopping and the stopped message
        // carry 0, and the next start counts from 0.
        if (lStep.To == TRecordingState::Stopped) rec.RecordedSeconds = 0;
        // StateData reads the state from the record, so the passing state is stored for the first
        // broadcast and replaced at once. Between requests the record holds Stopped, Started or
        // Paused.
        rec.State = lStep.Passing;
        s.Broadcast(*m, 2503, StateData(rec));
        rec.State = lStep.To;
        s.Broadcast(*m, 2503, StateData(rec));
    }
    return true;
}

void AddRecordingHandlers(TState& lState, const TStagePtr& lStage) {
    using RS = TRecordingState;
    // Static because the handlers keep references to these elements long after this function
    // returns. Stopping is allowed from a pause too; starting from a pause is refused, since 2509
    // resumes.
    static const TRecordingStep cSteps[] = {
        {2500, {RS::Stopped, RS::Stopped}, RS::Starting, RS::Started, u"The meeting is already being recorded"},
        {2501, {RS::Started, RS::Paused}, RS::Stopping, RS::Stopped, u"The meeting is not being recorded"},
        {2508, {RS::Started, RS::Started}, RS::Pausing, RS::Paused, u"The recording is not running"},
        {2509, {RS::Paused, RS::Paused}, RS::Resuming, RS::Started, u"The recording is not paused"},
    };
    // The loop variable must stay a reference: a copy would be gone when the handler runs.
    for (const TRecordingStep& step : cSteps)
        lState.AddHandler(step.Command, [lStage, &step](TState& s, int lConnection, TParticipant* lFrom,
                                                        const TvxExtensibleStringGetter& r) {
            return RecordingStep(s, *lStage, step, lConnection, lFrom, r);
        });
    lState.AddHandler(2510, [lStage](TState& s, int lConnection, TParticipant* lFrom, const TvxExtensibleStringGetter&)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    // Answers the asker alone with the same message as the
                                    // broadcasts, and needs no host level, so a participant can
                                    // learn the state without waiting for a change.
                                    if (TMeeting* m = EnteredMeeting(s, lFrom))
                                        s.SendTo(lConnection, 2503, StateData(lStage->Of(*m).Recording));
                                    return true;
                                });
}

} // namespace

// The stage is made before the handlers that copy its pointer. The two file handlers below hold a
// plain pointer to this object instead, so it must outlive their use by the meeting state.
TvxMeetingServices::TvxMeetingServices(TvxMeetingState& lState) : FStage(std::make_shared<TStage>()) {
    AddCallHandlers(lState, FStage);
    AddDialInHandlers(lState, FStage);
    AddRecordingHandlers(lState, FStage);
    // Files are served to any data session, in a meeting or not; an unknown name answers with the name only.
    lState.AddHandler(2000, [this](TState& s, int lConnection, TParticipant*, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    const String name = r.GetUnicodeString(cFilename);
                                    const std::optional<TDownload> file = Download(name);
                                    s.SendTo(lConnection, 2001, Payload([&](auto& w) {
                                                 w.SetUnicodeString(cFilename, name);
                                                 // Tests whether the file was found, not whether it
                                                 // has content, so an empty file still gets its date,
                                                 // size and version.
                                                 if (!file) return;
                                                 w.SetInteger(cFileDate, int32_t(file->DateTime.Value()));
                                                 w.SetInteger(cFileSize, int32_t(file->Content.size()));
                                                 w.SetInteger(cFileVersion, file->Version);
                                             }));
                                    return true;
                                });
    lState.AddHandler(2002, [this](TState& s, int lConnection, TParticipant*, const TvxExtensibleStringGetter& r)
                                VX_NO_THREAD_SAFETY_ANALYSIS {
                                    const String name = r.GetUnicodeString(cFilename);
                                    const std::optional<TDownload> file = Download(name);
                                    // The content goes out whole in a single answer.
                                    s.SendTo(lConnection, 2003, Payload([&](auto& w) {
                                                 w.SetUnicodeString(cFilename, name);
                                                 if (file) w.SetByteArray(cFileData, file->Content);
                                             }));
                                    return true;
                                });
}

// Returns a copy made under the lock, so the caller can go on using the content while a test
// replaces the file.
std::optional<TvxMeetingServices::TDownload> TvxMeetingServices::Download(const String& lFilename) {
    TLockGuard g(FLock);
    const auto it = FDownloads.find(lFilename);
    if (it == FDownloads.end()) return std::nullopt;
    return it->second;
}

void TvxMeetingServices::AddDownload(const String& lFilename, const TDownload& lDownload) {
    TLockGuard g(FLock);
    // A second file of the same name replaces the first.
    FDownloads[lFilename] = lDownload;
}

void TvxMeetingServices::SetSalesOfficeInfo(const TBytes& lData) {
    TLockGuard g(FLock);
    // Storing sends nothing by itself; the data goes to sessions for which AfterHandshake is
    // called later.
    FSalesOfficeInfo = lData;
}

void TvxMeetingServices::SetTermsOfService(const TBytes& lData) {
    TLockGuard g(FLock);
    FTermsOfService = lData;
}

// Gives up to two commands, 2600 before 2700, with copies of the data, so they can be sent after
// the lock is released.
std::vector<std::pair<uint16_t, TBytes>> TvxMeetingServices::AfterHandshake() {
    TLockGuard g(FLock);
    std::vector<std::pair<uint16_t, TBytes>> commands;
    if (!FSalesOfficeInfo.empty()) commands.emplace_back(2600, FSalesOfficeInfo);
    if (!FTermsOfService.empty()) commands.emplace_back(2700, FTermsOfService);
    return commands;
}
