// A stand-in for the system's GSSAPI, for tests of Kerberos under Negotiate: one context speaks two legs
// ("spnego-initial", then "spnego-final" for the server's answer), and it counts what it handed out.
#pragma once

#include <string>

namespace vxtest {

struct TFakeGssState {
    bool NoTickets = false; // the credential cache holds none
    bool Refuse = false;    // the KDC refuses the ticket
    std::string LastTarget; // the name the last context asked a ticket for
    std::string LastInput;  // the last token from the server
    bool HostBasedName = false, SpnegoMechanism = false;
    int Names = 0, Credentials = 0, Contexts = 0, Buffers = 0; // handed out and not yet returned
    int Outstanding() const { return Names + Credentials + Contexts + Buffers; }
};

// Puts itself in place of the system's layer while it lives; one at a time.
class TFakeGssapi {
  public:
    TFakeGssapi();
    ~TFakeGssapi();
    TFakeGssapi(const TFakeGssapi&) = delete;
    TFakeGssapi& operator=(const TFakeGssapi&) = delete;
    TFakeGssState& State();
};

} // namespace vxtest
