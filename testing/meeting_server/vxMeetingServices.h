// The meeting server's services: SIP calls and dial-in addresses for room systems with their key tones,
// the recording of a meeting on the server, files to download, and the service information (help and offer
// addresses, terms of service) pushed to each data session after its handshake.
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Threads.h"

class TvxMeetingState;

class TvxMeetingServices {
  public:
    struct TDownload {
        TBytes Content;
        TDateTime DateTime;
        int32_t Version = 0;
    };
    // Errors a participant's request gets back as 2301 (type, code).
    static constexpr int32_t cProxyErrorType = 200;
    enum TProxyErrorCode : int32_t { peNoAddress = 1, peUnknownCall = 2, peBadTones = 3 };
    // Status codes of 2300, as the client's room-system window reads them: a placed call rings (its DN is the
    // one to hang up), a hung-up call has ended.
    enum TCallStatus : int32_t { csEnded = 3, csRinging = 5 };

    // Adds the handlers to the meeting stage.
    explicit TvxMeetingServices(TvxMeetingState& lState);
    TvxMeetingServices(const TvxMeetingServices&) = delete;
    TvxMeetingServices& operator=(const TvxMeetingServices&) = delete;

    // A file that participants can ask for by its exact name.
    void AddDownload(const String& lFilename, const TDownload& lDownload);
    // Payloads of 2600 and 2700 for every data session after its handshake; empty sends none.
    void SetSalesOfficeInfo(const TBytes& lData);
    void SetTermsOfService(const TBytes& lData);
    // The commands for a data session whose handshake is done, in order.
    std::vector<std::pair<uint16_t, TBytes>> AfterHandshake();

    struct TStage; // the calls, dial-ins and recordings of each meeting

  private:
    std::optional<TDownload> Download(const String& lFilename);

    TCriticalSection FLock; // taken inside the meeting stage's lock, never around it
    std::map<String, TDownload> FDownloads VX_GUARDED_BY(FLock);
    TBytes FSalesOfficeInfo VX_GUARDED_BY(FLock);
    TBytes FTermsOfService VX_GUARDED_BY(FLock);
    std::shared_ptr<TStage> FStage; // guarded by the meeting stage's lock
};
