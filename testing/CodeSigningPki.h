// Signed programs for the signer check: tiny PE programs (64 and 32 bits) built with MinGW (with a version resource), a
// code-signing PKI made with the openssl program, signatures by osslsigncode (nested ones, and RFC 3161
// time stamps from `openssl ts -reply` behind a loopback HTTP server) and detached CMS signatures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Types.h"
#include "testing/TestSupport.h"

namespace vxtest {

// Files (all in Dir()):
//   bundle.pem         the trust bundle: the root and the time-stamp authority's root (one root here)
//   unsigned.exe       the program without a signature; text.txt a text file
//   good.exe           signed by the maker through "Test Code Signing Class 3 CA" (root in the bundle)
//   good32.exe         the same for a 32-bit program (PE32 optional header)
//   tampered.exe       good.exe with one byte of its image changed
//   case.exe           the maker's subject in other letter case
//   serverauth.exe     the maker's names, but a certificate for TLS servers, not code signing
//   self.exe           the maker's names on a self-signed certificate
//   rogue.exe          the maker's names through an authority of the same name that is not in the bundle
//   lookalike.exe      the maker's common name, another organisation, through an accepted authority
//   nested.exe         a look-alike outer signature with the maker's signature nested inside
//   expiring.exe       the maker's names on a certificate that ends within a day, no time stamp
//   stamped.exe        the same certificate with a time stamp
//   payload.bin/.sig   a payload with the maker's detached CMS signature; payload-tampered.bin beside it
class TCodeSigningPki {
  public:
    TCodeSigningPki();
    std::string File(const std::string& name) const { return FDir.File(name); }
    bool Ok = false;
    std::string Error; // what failed while making them
    // A time at which the expiring certificate has ended and every other one is still valid.
    int64_t AfterExpiry = 0;
    static constexpr const char* cIssuer = "Test Code Signing Class 3";
    static constexpr const char* cSubjectComma = "Test Maker, Inc.";
    static constexpr const char* cSubjectStop = "Test Maker. Inc.";
    // The maker's whole subject as the verifier prints it.
    static constexpr const char* cSignerName = "CN=Test Maker\\, Inc.,O=Test Maker\\, Inc.,C=US";

  private:
    bool Run(std::vector<std::string> args);
    bool Certificate(const std::string& name, const std::string& subject, const std::string& issuer,
                     const std::string& extensions, int days);
    bool Sign(const std::string& in, const std::string& out, const std::string& signer,
              const std::vector<std::string>& extra = {});
    TempDir FDir;
};

// Made on first use, for the whole test program (the tools must be installed).
const TCodeSigningPki& CodeSigningPki();

} // namespace vxtest
