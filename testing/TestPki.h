// A test CA made with the openssl program, with server certificates signed by it, and openssl s_server
// as a TLS peer on a port of its own choosing.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Types.h"
#include "testing/TestSupport.h"

namespace vxtest {

// The files: ca.crt/.key; server.crt/.key ("localhost", also for 127.0.0.1); other.crt/.key (subject
// "other", for the same names); self.crt/.key (self-signed "localhost"); weak.crt/.key ("localhost" with a
// 1024-bit RSA key); sha1.crt/.key ("localhost", signed by the CA with SHA-1); expired.crt/.key ("localhost",
// signed by the CA, valid only on 1 January 2020).
class TTestPki {
  public:
    // The set in lDir, made there first with lMake.
    TTestPki(const std::string& lDir, bool lMake);
    std::string File(const std::string& name) const { return FDir + "/" + name; }
    TBytes Read(const std::string& name) const;
    bool Ok = false;

  private:
    bool Openssl(std::vector<std::string> args);
    bool Signed(const std::string& name, const std::string& cn, const std::string& key = "rsa:2048",
                const std::string& digest = "-sha256");
    bool Expired();
    std::string FDir;
};

// Made on first use: shared by the test programs of a build tree for the day, else for the whole program.
const TTestPki& TestPki();

// openssl s_server -www with one of the test certificates; stopped with the object.
class TTLSServer {
  public:
    bool Start(const std::vector<std::string>& extraArgs, const std::string& cert = "server");
    std::string Port;

  private:
    TempDir FDir;
    ChildProcess FProcess;
};

} // namespace vxtest
