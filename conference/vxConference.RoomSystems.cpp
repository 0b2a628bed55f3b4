// Room-system calls through the server, the meeting's recording on the server and e-mail invitations:
// the engine only frames the commands; the server places the calls, records and sends the mails.
#include "conference/vxConference.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"

namespace {

constexpr uint16_t cSendInvites = 300;
constexpr uint16_t cSipPlaceCall = 2410;
constexpr uint16_t cSipProxyAdd = 2417;
constexpr uint16_t cSipProxyDelete = 2418;
constexpr uint16_t cSipSendDTMF = 2419;
constexpr uint16_t cSSRecordingStart = 2500;
constexpr uint16_t cSSRecordingStop = 2501;
constexpr uint16_t cSSRecordingPause = 2508;
constexpr uint16_t cSSRecordingResume = 2509;
constexpr uint16_t cSSRecordingInquireState = 2510;

constexpr int32_t kDN = 1000;
constexpr int32_t kTemplateId = 600;
constexpr int32_t kMessage = 604;
constexpr int32_t kSubject = 605;
constexpr int32_t kContentType = 606;
constexpr int32_t kReplyTo = 608;
constexpr int32_t kEmails = 650;
constexpr int32_t kEmailToSelf = 651;
constexpr int32_t kSendICal = 652;
constexpr int32_t kCallAddress = 8050;
constexpr int32_t kCallKind = 8075;
constexpr int32_t kDtmf = 8076;
constexpr int32_t kDtmfMode = 8077;
constexpr int32_t kProxyStatus = 8060;
constexpr int32_t kProxyErrorCode = 8061;
constexpr int32_t kProxyErrorType = 8062;
constexpr int32_t kProxyErrorText = 8063;
constexpr int32_t kProxyAddress = 8064;
constexpr int32_t kRecordingError = 7650;
constexpr int32_t kRecordingStopped = 7651;
constexpr int32_t kRecordingState = 7652;
constexpr int32_t kRecordedTime = 7653;

template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

} // namespace

void TvxConference::SendInvites(const TGUID& lTemplateId, const String& lEmails, bool lEmailToSelf, bool lSendICal,
                                const String& lSubject, const String& lReplyTo, const String& lMessage,
                                TContentType lContentType) {
    Guarded(this, u"SendInvites", [&] {
        TvxExtensibleStringSetter w;
        w.SetGUID(kTemplateId, lTemplateId);
        w.SetUnicodeString(kEmails, lEmails);
        w.SetBoolean(kEmailToSelf, lEmailToSelf);
        w.SetBoolean(kSendICal, lSendICal);
        w.SetUnicodeString(kSubject, lSubject);
        w.SetUnicodeString(kReplyTo, lReplyTo);
        w.SetUnicodeString(kMessage, lMessage);
        w.SetInteger(kContentType, lContentType);
        OutData(w.ToByteArray(), cSendInvites, tcpData);
    });
}

void TvxConference::SipPlaceCall(const String& lAddress) {
    Guarded(this, u"SipPlaceCall", [&] {
        TvxExtensibleStringSetter w;
        // This client always places the default kind of call.
        w.SetInteger(kCallKind, 0);
        w.SetUnicodeString(kCallAddress, lAddress);
        OutData(w.ToByteArray(), cSipPlaceCall, tcpData);
    });
}

void TvxConference::SipProxyAdd() {
    Guarded(this, u"SipProxyAdd", [&] { OutData(TBytes(), cSipProxyAdd, tcpData); });
}

void TvxConference::SipProxyDelete(const String& lDN) {
    Guarded(this, u"SipProxyDelete", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kDN, lDN);
        OutData(w.ToByteArray(), cSipProxyDelete, tcpData);
    });
}

void TvxConference::SipSendDTMF(const String& lDN, const String& lDTMF, TRoomSystemDtmfMode lMode) {
    Guarded(this, u"SipSendDTMF", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kDN, lDN);
        w.SetUnicodeString(kDtmf, lDTMF);
        w.SetInteger(kDtmfMode, lMode);
        OutData(w.ToByteArray(), cSipSendDTMF, tcpData);
    });
}

void TvxConference::SSRecordingStart(const TRecordingParams& lParams) {
    Guarded(this, u"SSRecordingStart", [&] { OutData(lParams.ToData(), cSSRecordingStart, tcpData); });
}

void TvxConference::SSRecordingStop() {
    Guarded(this, u"SSRecordingStop", [&] { OutData(TBytes(), cSSRecordingStop, tcpData); });
}

void TvxConference::SSRecordingSharedStop() {
    Guarded(this, u"SSRecordingSharedStop", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kDN, WrapSessionID(cServerRecorderSessionID));
        OutData(w.ToByteArray(), cSSRecordingStop, tcpData);
    });
}

void TvxConference::SSRecordingPause() {
    Guarded(this, u"SSRecordingPause", [&] { OutData(TBytes(), cSSRecordingPause, tcpData); });
}

void TvxConference::SSRecordingResume() {
    Guarded(this, u"SSRecordingResume", [&] { OutData(TBytes(), cSSRecordingResume, tcpData); });
}

void TvxConference::SSRecordingInquireState() {
    Guarded(this, u"SSRecordingInquireState", [&] { OutData(TBytes(), cSSRecordingInquireState, tcpData); });
}

// ---------------------------------------------------------------- the server's answers

void TvxConference::InSipDeleteDialInProxy(const TBytes& lData) {
    Guarded(this, u"InSipDeleteDialInProxy", [&] {
        // The dial-in list has a lock of its own: the main thread reads it meanwhile.
        FData->GetRoomSystemDialInInfos().Delete(TvxExtensibleStringGetter(lData).GetUnicodeString(kDN));
    });
}

void TvxConference::InSipDeleteDialInProxySync() {
    Guarded(this, u"InSipDeleteDialInProxySync", [&] { Raise(OnConferenceRoomSystemDialInInfoUpdate, this); });
}

void TvxConference::InProxyStatus(const TBytes& lData) {
    Guarded(this, u"InProxyStatus", [&] {
        const TvxExtensibleStringGetter r(lData);
        Raise(OnProxyStatus, this, r.GetUnicodeString(kDN), r.GetInteger(kProxyStatus),
              r.GetUnicodeString(kProxyAddress));
    });
}

void TvxConference::InProxyError(const TBytes& lData) {
    Guarded(this, u"InProxyError", [&] {
        const TvxExtensibleStringGetter r(lData);
        Raise(OnError, this, r.GetInteger(kProxyErrorType), r.GetInteger(kProxyErrorCode),
              r.GetUnicodeString(kProxyErrorText));
    });
}

void TvxConference::InSSRecordingError(const TBytes& lData) {
    Guarded(this, u"InSSRecordingError", [&] {
        const TvxExtensibleStringGetter r(lData);
        Raise(OnSSRecordingError, this, r.GetUnicodeString(kRecordingError), r.GetBoolean(kRecordingStopped));
    });
}

// No guard of its own: the main-thread dispatcher logs what escapes.
void TvxConference::InSSRecordingState(const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    Raise(OnSSRecordingState, this, TRecordingState(r.GetInteger(kRecordingState)), r.GetInteger(kRecordedTime));
}
