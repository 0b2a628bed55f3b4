// Feeds arbitrary bytes, as the answers of a SOCKS proxy, to the block socket's SOCKS4/4a and SOCKS5
// handshake: a peer on a loopback port writes them and ends its stream. The first byte picks the protocol,
// the target's form and whether a user name is offered; the rest is what the proxy answers. The handshake
// ends in success or a socket error, never in a crash or a wait for bytes that cannot come.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/LoopbackPeer.h"
#include "platform/socket/BlockSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TLoopbackPeer peer;
    if (size == 0 || size > 4096) return 0;
    const uint8_t mode = data[0];
    peer.Serve({std::string(reinterpret_cast<const char*>(data) + 1, size - 1)});
    {
        TTCPBlockSocket socket;
        socket.SocksIP = u"127.0.0.1";
        socket.SocksPort = IntToStr(peer.Port());
        socket.SocksType = mode & 1 ? ST_Socks4 : ST_Socks5;
        socket.SocksTimeout = 5000;
        // The proxy resolves names, so that no target name reaches the resolver here.
        socket.SocksResolver = false;
        if (mode & 2) {
            socket.SocksUsername = u"user";
            socket.SocksPassword = u"secret";
        }
        static const char16_t* const cTargets[] = {u"192.0.2.7", u"2001:db8::7", u"target.invalid"};
        socket.Connect(cTargets[(mode >> 2) % 3], u"443");
        (void)socket.GetLastError();
    }
    peer.Finish();
    return 0;
}
