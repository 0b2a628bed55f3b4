// The block socket's TLS plug-in on OpenSSL 3: cipher levels, the certificate store shared by every
// session of the process, client and server handshakes, and the buffers between socket, engine and caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/socket/BlockSocket.h"

// The TLS strength a session asks for, in wire order.
enum TCipherLevel : uint8_t { clDefault, clNoWeak, clFIPS140, clIntercallSIP };

// Installs TSSLSBB as the TLS implementation of every block socket created afterwards (once per process).
void InstallSSLSBB();

// The suite index for an OpenSSL cipher name, -1 for one that has no index.
int SuiteIndexOf(const char* lOpenSSLName);
// The standard name of a suite index ("TLS_RSA_WITH_AES_128_CBC_SHA"), empty when unknown.
String SuiteName(int lIndex);

// The names a certificate (PEM or DER; the first of a chain) is valid for: its subject's alternative DNS
// names and addresses, else its common name; empty when it cannot be read.
std::vector<String> CertificateNames(const TBytes& lCertificate);

struct TSSLEngine; // the OpenSSL objects of one handshake, behind this header

class TSSLSBB : public TCustomSSL {
  public:
    explicit TSSLSBB(TTCPBlockSocket& lSocket);
    ~TSSLSBB() override;

    String LibVersion() const;
    String LibName() const override { return u"ssl_sbb"; }
    // Runs a whole handshake on the open socket; true when the TLS session stands.
    bool Open(bool lServer);
    bool Connect() override;
    // Server handshakes run in Open(true) beforehand; accepting alone never shakes hands.
    bool Accept() override { return true; }
    bool Shutdown() override;
    bool BiShutdown() { return Shutdown(); }
    int SendBuffer(const void* lBuffer, int lLength) override;
    int RecvBuffer(void* lBuffer, int lLength) override;
    int WaitingData() override;
    String GetSSLVersion() const { return u"SSLv3 or TLSv1"; }
    String GetPeerSubject() const { return {}; }
    String GetPeerIssuer() const { return {}; }
    String GetPeerName() const { return {}; }
    String GetPeerFingerprint() const { return {}; }
    String GetCertInfo() const { return {}; }

    // The negotiated suite index; -1 without an established session.
    int GetCipherSuite() const;
    // The suite the client offers alone; -1 offers the level's whole list.
    int GetPreferredCipher() const { return FPreferredCipher; }
    void SetPreferredCipher(int v) { FPreferredCipher = v; }
    TCipherLevel GetCipherLevel() const { return FCipherLevel; }
    void SetCipherLevel(TCipherLevel v) { FCipherLevel = v; }
    // A client certificate with its key (PKCS #12), offered when a server asks; both are cleared after use.
    TBytes ClientCertificatePFX;
    String ClientCertificatePassword;
    // Milliseconds without received bytes after which a handshake gives up.
    int HandshakeTimeout = 10000;

  private:
    friend struct TSSLEngine;
    bool PrepareEngine();
    bool Handshake();
    // Pending engine output to the socket; the writer waits for the send lock, the reader only tries it.
    void FlushOutput(bool lWait);
    void SendOut(const uint8_t* lData, size_t lSize);
    // Received bytes into the engine and decrypted bytes out of it; FEngineLock held by the caller.
    void FeedLocked(const uint8_t* lData, size_t lSize);
    // Reads the socket until decrypted bytes wait (blocking) or as far as it holds bytes (not blocking).
    int ReadDecoded(bool lBlocking);
    void Fail(int lError, const String& lDesc);

    // Set before a handshake by the thread that runs it (the session's), read by it alone.
    bool FServer = false;
    std::atomic<int> FPreferredCipher{-1};
    std::atomic<TCipherLevel> FCipherLevel{clNoWeak};

    // The engine: created and freed by the handshake thread, used by the reader and the writer.
    mutable std::mutex FEngineLock; // guards FEngine and the engine's memory buffers
    TSSLEngine* FEngine = nullptr;
    // Serialises socket writes of engine output, so that records leave in the order the engine made them.
    std::mutex FSendLock;
    TBytes FOutBuffer; // guarded by FSendLock
    std::atomic<bool> FOutputPending{false};
    std::atomic<bool> FPeerClosed{false};
    std::atomic<bool> FTimedOut{false};
    std::mutex FErrorLock; // guards LastErrorDesc; the first error of a connection is kept

    // Socket receive buffer: used by the thread that reads (the handshake, then the session's reader).
    uint8_t FRecvBuffer[32768];
    // Decrypted bytes not yet read by the caller.
    std::mutex FDecodedLock; // guards FDecoded and FDecodedHead
    TBytes FDecoded;
    size_t FDecodedHead = 0;
};
