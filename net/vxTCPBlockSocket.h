// The session's block socket: direct or SOCKS connects through the socket layer, HTTP CONNECT tunnels with
// the proxy authentication exchanges after a 407, and the reader of the proxy's answers.
#pragma once

#include <utility>
#include <vector>

#include "platform/socket/BlockSocket.h"

// The error a tunnel reports when the proxy sent no status line (Winsock's protocol-not-supported code).
inline constexpr int cTunnelNoAnswer = WSAEPROTONOSUPPORT;
// The error an authentication exchange records when it could build no token.
inline constexpr int cTunnelNoToken = WSAENOBUFS;
// The error of a tunnel the proxy did not open, when no exchange recorded another.
inline constexpr int cTunnelRefused = WSASYSNOTREADY;

class THttpResponseHeader {
  public:
    String Value;
};

// The status line and headers of one proxy answer: headers in arrival order, duplicates kept, names
// compared without regard to case.
class THttpResponse {
  public:
    int StatusCode = 0;

    // Reads a status line and header lines, each within lTimeoutMs; true when a status line with a non-zero
    // status code was read (and the headers up to the empty line).
    bool RecvHeader(TTCPBlockSocket& lSocket, int lTimeoutMs);
    // The value of the lNum-th (from 0) header of that name; false and empty when there is none.
    bool HeaderValueByName(const String& lName, String& lValue, int lNum = 0) const;
    // Among the headers of that name whose value begins with lScheme followed by the end or a blank, the
    // lNum-th; lValue is the rest after the scheme, trimmed.
    bool HeaderValueByNameAndAuthScheme(const String& lName, const String& lScheme, int lNum, String& lValue) const;
    void Clear();
    int HeaderCount() const { return int(FHeaders.size()); }

  private:
    std::vector<std::pair<String, THttpResponseHeader>> FHeaders;
};

class TvxTCPBlockSocket : public TTCPBlockSocket {
  public:
    // Direct or through SOCKS when a SOCKS address is set or no tunnel port is; otherwise through the HTTP
    // proxy's CONNECT tunnel. LastError is 0 once connected, LastStatusCode the proxy's last status.
    void Connect(const String& IP, const String& Port) override;

  private:
    class TTunnel;
};
