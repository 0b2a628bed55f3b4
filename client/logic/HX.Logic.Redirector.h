// The service's join redirector: asked for a meeting id, it answers with the address of the meeting's
// conference server in the Location header of a 302.
#pragma once

#include <cstdint>

#include "platform/rtl/Classes.h"

class TvxHTTP;

class TJoinRedirector : public TObject {
  public:
    // Each attempt blocks the caller for at most this long.
    static constexpr int32_t cTimeoutSeconds = 15;

    // Starts with the process's configured host.
    explicit TJoinRedirector(TvxHTTP& lHTTP);

    // The redirector host of this deployment, set once by the program body (empty: none).
    static String GetDefaultHost();
    static void SetDefaultHost(const String& lHost);

    // The redirector's host name (with a port where it needs one); empty: the client knows no redirector.
    const String& GetHost() const { return FHost; }
    void SetHost(const String& v) { FHost = v; }
    // The first label of the host name and a dot: a join URL whose host holds it goes through the redirector.
    String GetMarker() const;

    // The Location the redirector answers for lMeetingId, empty when there is none. https is asked first;
    // plain http follows only when https was answered by something else than a 302, or could not be reached
    // at all; never after the certificate or the TLS handshake failed, nor after an abort.
    String Join(const String& lMeetingId);

    int32_t GetLastStatusCode() const { return FLastStatusCode; }
    int32_t GetLastErrorCode() const { return FLastErrorCode; }
    const String& GetLastErrorMsg() const { return FLastErrorMsg; }

  private:
    TvxHTTP& FHTTP;
    String FHost;
    int32_t FLastStatusCode = 0;
    int32_t FLastErrorCode = 0;
    String FLastErrorMsg;
};

// Whether a WinHTTP error number reports a failed certificate check or TLS handshake.
bool IsSecureChannelError(int32_t lErrorCode);
