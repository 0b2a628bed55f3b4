// Feeds arbitrary bytes, as the answers of an HTTP proxy to CONNECT, to the session's tunnel: a peer on a
// loopback port answers each connection with the next part of the input (parts separated by the line
// "--next--"), so that 407 answers lead into the NTLM, Digest and Basic exchanges, on kept-alive or new
// connections. The tunnel opens or fails with an error, never crashes or waits for bytes that cannot come.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/LoopbackPeer.h"
#include "net/vxTCPBlockSocket.h"

namespace {

std::vector<std::string> Replies(const uint8_t* data, size_t size) {
    static const std::string cMarker = "--next--\n";
    const std::string all(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t next; (next = all.find(cMarker, at)) != std::string::npos; at = next + cMarker.size())
        out.push_back(all.substr(at, next - at));
    out.push_back(all.substr(at));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TLoopbackPeer peer;
    if (size == 0 || size > 65536) return 0;
    peer.Serve(Replies(data, size));
    {
        TvxTCPBlockSocket socket;
        socket.HTTPTunnelIP = u"127.0.0.1";
        socket.HTTPTunnelPort = IntToStr(peer.Port());
        socket.HTTPTunnelUser = u"DOMAIN\\user";
        socket.HTTPTunnelPass = u"secret";
        socket.HTTPTunnelTimeout = 5000;
        try {
            socket.Connect(u"192.0.2.7", u"443");
        } catch (const Exception&) {
            // the security package refused a challenge
        }
        (void)socket.GetLastError();
        (void)socket.LastStatusCode.load();
    }
    peer.Finish();
    return 0;
}
