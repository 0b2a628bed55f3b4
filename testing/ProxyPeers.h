// Real proxies for tests, each in a private folder on a free loopback port, stopped at the end of the
// scope: squid (CONNECT with no authentication, Basic, Digest or NTLM) and dante (SOCKS4 and SOCKS5).
#pragma once

#include <cstdint>
#include <string>

#include "testing/TestSupport.h"

namespace vxtest {

// squid lets the user alice with the password s3cret through (ntlm_fake_auth takes any password).
class SquidPeer {
  public:
    enum TMode { None, Basic, Digest, Ntlm };
    explicit SquidPeer(TMode mode) : FMode(mode) {}
    ~SquidPeer();
    bool Start();
    int Port() const { return FPort; }
    // The access log, where each tunnel shows as "TCP_TUNNEL/200".
    std::string AccessLog() const;
    // Whether the access log comes to hold lText within lMs: squid logs a tunnel only once it noticed both
    // ends closed, a moment after the client is done with it.
    bool Logged(const std::string& lText, uint32_t lMs = 20000) const;

  private:
    TMode FMode;
    TempDir FDir;
    ChildProcess FProcess;
    std::string FName;
    int FPort = 0;
};

// danted; with UserName it checks the system's password database, so Start creates the account
// socksuser (password s3cret) when it is missing and the destructor removes it again.
class DantePeer {
  public:
    explicit DantePeer(bool userName) : FUserName(userName) {}
    ~DantePeer();
    bool Start();
    int Port() const { return FPort; }

  private:
    bool FUserName;
    bool FCreatedUser = false;
    TempDir FDir;
    ChildProcess FProcess;
    int FPort = 0;
};

} // namespace vxtest
