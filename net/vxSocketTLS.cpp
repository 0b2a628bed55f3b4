// TLS on a session: the handshake at connect and at accept, and switching TLS on an open connection
// (the conference protocol's start of TLS after command 109).
#include "common/vxLog.h"
#include "net/vxSocketTCP.h"

namespace {

constexpr int cServerOpenAttempts = 3;
constexpr int cSwitchPollMs = 5; // the reader reports its pause through a flag it looks at this often

class ETLSHandshakeError : public Exception {
  public:
    using Exception::Exception;
};

} // namespace

TSSLSBB* TvxTCPSession::TLSPlugin() const {
    return dynamic_cast<TSSLSBB*>(FSocket->GetSSL());
}

bool TvxTCPSession::DoSSL() {
    return Guarded(this, u"DoSSL", false, [&] {
        TSSLSBB* ssl = TLSPlugin();
        if (!ssl) throw EInvalidOperation(u"TLS is not available: no TLS plug-in is installed");
        ssl->SetPreferredCipher(FSSLCipher);
        ssl->SetCipherLevel(FCipherLevel);
        ssl->SNIHost = FRemoteHost;
        bool ok;
        if (FAccepted)
            ok = FTLSOpen ? FSocket->SSLAcceptConnection() : OpenServerTLS();
        else
            ok = FSocket->SSLDoConnect();
        FSSLCipherRead = ssl->GetCipherSuite();
        if (!ok && ClosedByOwner()) return false; // a lost connection race, say: nothing went wrong
        if (!ok) {
            const String why = FSocket->GetLastErrorDesc();
            throw ETLSHandshakeError(Format(u"TLS handshake with %s failed (%d): %s",
                                            {FRemoteHost.empty() ? FSocket->GetRemoteSinIP() : FRemoteHost,
                                             FSocket->GetLastError(), why.empty() ? String(u"no reason given") : why}));
        }
        return true;
    });
}

bool TvxTCPSession::ClosedByOwner() {
    TLockGuard g(FHandlerLock);
    return FHandlersClosed || FDisconnectRequest || Terminated();
}

bool TvxTCPSession::OpenServerTLS() {
    return Guarded(this, u"OpenServerTLS", false, [&] {
        TSSLSBB* ssl = TLSPlugin();
        if (!ssl) throw EInvalidOperation(u"TLS is not available: no TLS plug-in is installed");
        ssl->SetPreferredCipher(FSSLCipher);
        ssl->SetCipherLevel(FCipherLevel);
        for (int attempt = 0; attempt < cServerOpenAttempts && !FTLSOpen; ++attempt) {
            FTLSOpen = ssl->Open(true);
            if (FSocket->GetSocket() < 0) break; // a recorded error closed the connection: nothing to retry on
        }
        FSSLCipherRead = ssl->GetCipherSuite();
        return FTLSOpen;
    });
}

void TvxTCPSession::SetSSL(bool v) {
    Guarded(this, u"SetSSL", [&] {
        if (FSSL == v) return;
        FSSL = v;
        // Unconnected, the value takes effect when the connection comes up.
        if (GetConnected()) SwitchSSL(v);
    });
}

void TvxTCPSession::SwitchSSL(bool lOn) {
    // The reader and the TLS engine must not both read the socket: pause the reader between two reads.
    if (Reader() && !FDisconnectRequest) {
        FReaderSuspend = true;
        while (!Reader()->GetPaused() && !Terminated() && !FDisconnectRequest)
            Sleep(cSwitchPollMs);
    }
    TTCPOut* writer = Writer();
    while (writer && (writer->Count() > 0 || writer->SendPending()) && !Terminated() && !FDisconnectRequest)
        Sleep(cSwitchPollMs);
    // Nothing is written while the transport changes, neither by the writer nor by a caller's thread.
    TCriticalSection none;
    TLockGuard g(writer ? writer->SendLock() : none);
    if (lOn) {
        // A connection whose handshake failed carries nothing further that either side could read.
        if (!Terminated() && !FDisconnectRequest && !DoSSL()) Disconnect();
    } else {
        FSocket->SSLDoShutdown();
        FTLSOpen = false;
    }
    FReaderSuspend = false;
    if (TTCPIn* r = Reader()) r->SetEvent();
}
