// The session's block socket.
#include "net/vxTCPBlockSocket.h"

void TvxTCPBlockSocket::Connect(const String& IP, const String& Port) {
    if (SocksIP.empty() && HTTPTunnelPort.empty()) {
        DirectConnect(IP, Port);
        return;
    }
    HTTPTunnel = false;
    LastStatusCode = 0;
    CloseSocket();
    SetLastError(WSAEOPNOTSUPP, SocksIP.empty() ? u"HTTP tunnels are not supported" : u"SOCKS is not supported");
}
