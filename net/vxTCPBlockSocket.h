// The session's block socket: the direct connect path, with the proxy kinds chosen by its fields.
#pragma once

#include "platform/socket/BlockSocket.h"

class TvxTCPBlockSocket : public TTCPBlockSocket {
  public:
    // Direct when neither a SOCKS address nor a tunnel port is set. Tunnels and SOCKS are not built
    // yet: they fail with WSAEOPNOTSUPP and leave the socket closed.
    void Connect(const String& IP, const String& Port) override;
};
