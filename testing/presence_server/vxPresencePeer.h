// The local presence server as a test peer: started on a TLS and a plain port with the test CA's
// "localhost" certificate, the client's trust store set to that CA while it lives, and everything set back
// when it ends.
#pragma once

#include <string>

#include "contacts/protocol/LQ.XMLSession.h"
#include "testing/TestPki.h"
#include "testing/presence_server/vxPresenceServer.h"

namespace vxtest {

class PresencePeer {
  public:
    TvxPresenceServer Server;

    // Accounts are added before or after; false when the certificate or a port cannot be used.
    bool Start() {
        if (!TestPki().Ok || !Server.SetCertificate(TestPki().File("server.crt"), TestPki().File("server.key")))
            return false;
        if (Server.StartTLS() == 0 || Server.StartPlain() == 0) return false;
        SetAPSCAFile(UTF8Decode(TestPki().File("ca.crt")));
        return true;
    }
    ~PresencePeer() {
        Server.Stop();
        SetAPSCAFile(u"");
    }
    // "https://127.0.0.1:<TLS port>/aps/", the base address discovery finds.
    String Base() const { return UTF8Decode("https://127.0.0.1:" + std::to_string(Server.TLSPort()) + "/aps/"); }
    // "127.0.0.1:<plain port>", the access-point server address.
    String AccessPoint() const { return UTF8Decode("127.0.0.1:" + std::to_string(Server.PlainPort())); }
};

} // namespace vxtest
