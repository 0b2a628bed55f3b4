// TLS plug-in on OpenSSL 3 with memory BIOs: the socket is read and written here, the engine only ever
// sees memory, so the session's reader and writer can share one TLS session without holding the engine
// while they block on the socket.
#include "platform/tls/ssl_sbb.h"

#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct TSSLEngine {
    SSL_CTX* Ctx = nullptr;
    SSL* Ssl = nullptr; // owns its two memory BIOs
    BIO* In = nullptr;  // raw bytes from the peer
    BIO* Out = nullptr; // raw bytes for the peer
    ~TSSLEngine() {
        if (Ssl) SSL_free(Ssl);
        if (Ctx) SSL_CTX_free(Ctx);
    }
};

namespace {

struct TSuite {
    int Index;
    const char* OpenSSLName;
    const char* Name;
    bool TLS13;
};
// The indexes up to 43 are the suite numbers peers and settings know; the AEAD suites that OpenSSL adds
// continue the numbering from 44. Suites OpenSSL 3 no longer has (RC4, DES, 3DES, export, static DH,
// SSL 2) have no entry and can never be offered.
const TSuite cSuites[] = {
    {12, "AES128-SHA", "TLS_RSA_WITH_AES_128_CBC_SHA", false},
    {13, "AES256-SHA", "TLS_RSA_WITH_AES_256_CBC_SHA", false},
    {24, "DHE-DSS-AES128-SHA", "TLS_DHE_DSS_WITH_AES_128_CBC_SHA", false},
    {25, "DHE-DSS-AES256-SHA", "TLS_DHE_DSS_WITH_AES_256_CBC_SHA", false},
    {28, "DHE-RSA-AES128-SHA", "TLS_DHE_RSA_WITH_AES_128_CBC_SHA", false},
    {29, "DHE-RSA-AES256-SHA", "TLS_DHE_RSA_WITH_AES_256_CBC_SHA", false},
    {44, "ECDHE-ECDSA-AES128-GCM-SHA256", "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256", false},
    {45, "ECDHE-ECDSA-AES256-GCM-SHA384", "TLS_ECDHE_ECDSA_WITH_AES_256_GCM_SHA384", false},
    {46, "ECDHE-RSA-AES128-GCM-SHA256", "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256", false},
    {47, "ECDHE-RSA-AES256-GCM-SHA384", "TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384", false},
    {48, "ECDHE-ECDSA-CHACHA20-POLY1305", "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256", false},
    {49, "ECDHE-RSA-CHACHA20-POLY1305", "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256", false},
    {50, "DHE-RSA-AES128-GCM-SHA256", "TLS_DHE_RSA_WITH_AES_128_GCM_SHA256", false},
    {51, "DHE-RSA-AES256-GCM-SHA384", "TLS_DHE_RSA_WITH_AES_256_GCM_SHA384", false},
    {52, "DHE-RSA-CHACHA20-POLY1305", "TLS_DHE_RSA_WITH_CHACHA20_POLY1305_SHA256", false},
    {53, "TLS_AES_128_GCM_SHA256", "TLS_AES_128_GCM_SHA256", true},
    {54, "TLS_AES_256_GCM_SHA384", "TLS_AES_256_GCM_SHA384", true},
    {55, "TLS_CHACHA20_POLY1305_SHA256", "TLS_CHACHA20_POLY1305_SHA256", true},
};

const TSuite* FindSuite(int lIndex) {
    for (const TSuite& s : cSuites)
        if (s.Index == lIndex) return &s;
    return nullptr;
}

// Forward-secret AEAD suites, strongest first; the FIPS forms leave out ChaCha20, which FIPS 140 does not approve.
const std::vector<int> cModern = {45, 47, 48, 49, 44, 46, 51, 52, 50};
const std::vector<int> cModernFIPS = {45, 47, 44, 46, 51, 50};
const std::vector<int> cTLS13 = {54, 55, 53};
const std::vector<int> cTLS13FIPS = {54, 53};
// The older suites of the levels that ask for them: the server's list, and what a client offers besides.
const std::vector<int> cLegacyServer = {25, 24, 13, 12};
const std::vector<int> cLegacyClient = {29, 28, 25, 24, 13, 12};

std::vector<int> Join(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

// Versions and suites of a level. TLS 1.1 is never enabled; levels with TLS 1.0 start the handshake at
// OpenSSL's security level 0, without which TLS 1.0 cannot sign its handshake, and go back to the default
// level once the peer has chosen a later version (RaiseLevelPastLegacy).
struct TLevelPolicy {
    int MinVersion, MaxVersion;
    std::vector<int> Server, Client, TLS13;
};

const TLevelPolicy& Policy(TCipherLevel lLevel) {
    static const TLevelPolicy cPolicies[] = {
        {TLS1_2_VERSION, TLS1_3_VERSION, cModern, cModern, cTLS13},                                         // clDefault
        {TLS1_VERSION, TLS1_3_VERSION, Join(cModern, cLegacyServer), Join(cModern, cLegacyClient), cTLS13}, // clNoWeak
        {TLS1_VERSION, TLS1_3_VERSION, Join(cModernFIPS, cLegacyServer), Join(cModernFIPS, cLegacyClient),
         cTLS13FIPS},                                                   // clFIPS140
        {TLS1_VERSION, TLS1_VERSION, cLegacyServer, cLegacyClient, {}}, // clIntercallSIP: its bridge speaks TLS 1.0
    };
    return cPolicies[lLevel <= clIntercallSIP ? lLevel : clNoWeak];
}

std::string SuiteList(const std::vector<int>& lIndexes) {
    std::string r;
    for (int i : lIndexes)
        if (const TSuite* s = FindSuite(i)) {
            if (!r.empty()) r += ':';
            r += s->OpenSSLName;
        }
    return r;
}

// Offers and answers are made at level 0 while the version is open. The first handshake message after
// the version was agreed (the server's certificate, or the client's answer on our server side) arrives
// before any certificate or signature of the peer is checked: from TLS 1.2 on, those checks run at the
// level the context had before it was lowered, so weak keys and SHA-1 chains fail as at the default level.
int StrictLevelIndex() {
    static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

void RaiseLevelPastLegacy(int lWrite, int, int lContentType, const void* lBuf, size_t lLen, SSL* lSsl, void*) {
    if (lWrite || lContentType != SSL3_RT_HANDSHAKE || lLen == 0) return;
    const int type = static_cast<const uint8_t*>(lBuf)[0];
    if (type == SSL3_MT_HELLO_REQUEST || type == SSL3_MT_CLIENT_HELLO || type == SSL3_MT_SERVER_HELLO) return;
    if (SSL_version(lSsl) < TLS1_2_VERSION) return;
    const intptr_t strict = reinterpret_cast<intptr_t>(SSL_get_ex_data(lSsl, StrictLevelIndex()));
    if (SSL_get_security_level(lSsl) < strict) SSL_set_security_level(lSsl, int(strict));
}

bool Contains(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

String Text(const char* s) {
    return UTF8Decode(std::string(s ? s : ""));
}

// ------------------------------------------------------------ loaders and the shared store

// Certificates and keys are accepted as PEM or DER.
std::vector<X509*> LoadCertificates(const TBytes& lBytes) {
    std::vector<X509*> r;
    if (lBytes.empty()) return r;
    BIO* bio = BIO_new_mem_buf(lBytes.data(), int(lBytes.size()));
    while (X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr))
        r.push_back(x);
    BIO_free(bio);
    if (r.empty()) {
        const unsigned char* p = lBytes.data();
        if (X509* x = d2i_X509(nullptr, &p, long(lBytes.size()))) r.push_back(x);
    }
    ERR_clear_error();
    return r;
}

EVP_PKEY* LoadKey(const TBytes& lBytes) {
    if (lBytes.empty()) return nullptr;
    BIO* bio = BIO_new_mem_buf(lBytes.data(), int(lBytes.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key) {
        const unsigned char* p = lBytes.data();
        key = d2i_AutoPrivateKey(nullptr, &p, long(lBytes.size()));
    }
    ERR_clear_error();
    return key;
}

void FreeAll(std::vector<X509*>& v) {
    for (X509* x : v)
        X509_free(x);
    v.clear();
}

// The own certificate with its key and the CA certificates, shared by every plug-in of the process.
struct TCertStore {
    std::mutex Lock; // GlobalCertLock: guards everything below
    X509* Certificate = nullptr;
    EVP_PKEY* Key = nullptr;
    std::vector<X509*> CA;
    TBytes CertificateBytes, KeyBytes, CABytes;

    // Takes what a plug-in was given: a certificate and key, or CA certificates, that differ from the
    // stored ones replace them, so a renewed certificate is not silently ignored. Answers an error text.
    String Update(const TBytes& lCertificate, const TBytes& lKey, const TBytes& lCA) {
        if (!lCertificate.empty() && !lKey.empty() && (lCertificate != CertificateBytes || lKey != KeyBytes)) {
            std::vector<X509*> certs = LoadCertificates(lCertificate);
            EVP_PKEY* key = LoadKey(lKey);
            if (certs.empty() || !key || X509_check_private_key(certs[0], key) != 1) {
                FreeAll(certs);
                EVP_PKEY_free(key);
                ERR_clear_error();
                return u"The certificate or its private key cannot be read, or they do not belong together";
            }
            X509_free(Certificate);
            EVP_PKEY_free(Key);
            Certificate = certs[0];
            for (size_t i = 1; i < certs.size(); ++i)
                X509_free(certs[i]);
            Key = key;
            CertificateBytes = lCertificate;
            KeyBytes = lKey;
        }
        if (!lCA.empty() && lCA != CABytes) {
            std::vector<X509*> ca = LoadCertificates(lCA);
            if (ca.empty()) return u"The CA certificate cannot be read";
            FreeAll(CA);
            CA = std::move(ca);
            CABytes = lCA;
        }
        return {};
    }
};

// Lives until the process ends: a session still shaking hands at exit may use it.
TCertStore& GlobalCertStorage() {
    static TCertStore* store = new TCertStore;
    return *store;
}

// Only one server handshake step runs at a time in the process.
std::mutex& GlobalServerLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

int ClientCertificateCallback(SSL* ssl, X509** lCertificate, EVP_PKEY** lKey) {
    auto* self = static_cast<TSSLSBB*>(SSL_get_app_data(ssl));
    if (!self || self->ClientCertificatePFX.empty()) return 0;
    const unsigned char* p = self->ClientCertificatePFX.data();
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, long(self->ClientCertificatePFX.size()));
    std::string password = UTF8Encode(self->ClientCertificatePassword);
    const bool ok = p12 && PKCS12_parse(p12, password.c_str(), lKey, lCertificate, nullptr) == 1;
    PKCS12_free(p12);
    OPENSSL_cleanse(password.data(), password.size());
    std::fill(self->ClientCertificatePFX.begin(), self->ClientCertificatePFX.end(), 0);
    self->ClientCertificatePFX.clear();
    std::fill(self->ClientCertificatePassword.begin(), self->ClientCertificatePassword.end(), u'\0');
    self->ClientCertificatePassword.clear();
    ERR_clear_error();
    return ok ? 1 : 0;
}

// Why the engine stopped, in words a user can act on.
String EngineErrorText(SSL* ssl) {
    const long verify = ssl ? SSL_get_verify_result(ssl) : X509_V_OK;
    if (verify != X509_V_OK)
        return u"The server's certificate was refused: " + Text(X509_verify_cert_error_string(verify));
    if (const unsigned long e = ERR_peek_last_error()) {
        char buf[256];
        ERR_error_string_n(e, buf, sizeof buf);
        return u"TLS error: " + Text(buf);
    }
    return u"The TLS handshake failed";
}

bool IsIPAddress(const std::string& s) {
    in6_addr a;
    return inet_pton(AF_INET, s.c_str(), &a) == 1 || inet_pton(AF_INET6, s.c_str(), &a) == 1;
}

} // namespace

// ------------------------------------------------------------ suites and installation

int SuiteIndexOf(const char* lOpenSSLName) {
    if (!lOpenSSLName) return -1;
    for (const TSuite& s : cSuites)
        if (std::strcmp(s.OpenSSLName, lOpenSSLName) == 0) return s.Index;
    return -1;
}

String SuiteName(int lIndex) {
    const TSuite* s = FindSuite(lIndex);
    return s ? Text(s->Name) : String();
}

std::vector<String> CertificateNames(const TBytes& lCertificate) {
    std::vector<String> names;
    std::vector<X509*> certs = LoadCertificates(lCertificate);
    if (certs.empty()) return names;
    X509* leaf = certs.front();
    if (auto* alt = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(leaf, NID_subject_alt_name, nullptr, nullptr))) {
        for (int i = 0; i < sk_GENERAL_NAME_num(alt); ++i) {
            const GENERAL_NAME* n = sk_GENERAL_NAME_value(alt, i);
            if (n->type == GEN_DNS) {
                const ASN1_IA5STRING* dns = n->d.dNSName;
                names.push_back(UTF8Decode(std::string(reinterpret_cast<const char*>(ASN1_STRING_get0_data(dns)),
                                                       size_t(ASN1_STRING_length(dns)))));
            } else if (n->type == GEN_IPADD) {
                const ASN1_OCTET_STRING* ip = n->d.iPAddress;
                char text[INET6_ADDRSTRLEN] = {};
                const int length = ASN1_STRING_length(ip);
                if (length == 4 || length == 16)
                    inet_ntop(length == 4 ? AF_INET : AF_INET6, ASN1_STRING_get0_data(ip), text, sizeof text);
                if (text[0]) names.push_back(Text(text));
            }
        }
        GENERAL_NAMES_free(alt);
    }
    if (names.empty()) {
        char cn[256] = {};
        if (X509_NAME_get_text_by_NID(X509_get_subject_name(leaf), NID_commonName, cn, sizeof cn) > 0)
            names.push_back(Text(cn));
    }
    for (X509* x : certs)
        X509_free(x);
    ERR_clear_error();
    return names;
}

void InstallSSLSBB() {
    static std::once_flag once;
    std::call_once(once, [] {
        GlobalCertStorage();
        GlobalServerLock();
        SetSSLImplementation([](TTCPBlockSocket& s) { return std::make_unique<TSSLSBB>(s); });
    });
}

// ------------------------------------------------------------ plug-in

TSSLSBB::TSSLSBB(TTCPBlockSocket& lSocket) : TCustomSSL(lSocket) {}

TSSLSBB::~TSSLSBB() {
    Shutdown();
}

String TSSLSBB::LibVersion() const {
    return Text(OpenSSL_version(OPENSSL_VERSION));
}

void TSSLSBB::Fail(int lError, const String& lDesc) {
    std::lock_guard<std::mutex> g(FErrorLock);
    if (LastError) return; // the first cause is the one worth reporting
    LastErrorDesc = lDesc;
    LastError = lError;
}

bool TSSLSBB::Shutdown() {
    std::unique_ptr<TSSLEngine> engine;
    {
        std::lock_guard<std::mutex> g(FEngineLock);
        engine.reset(FEngine);
        FEngine = nullptr;
    }
    SSLEnabled = false;
    std::lock_guard<std::mutex> g(FDecodedLock);
    FDecoded.clear();
    FDecodedHead = 0;
    return true;
}

bool TSSLSBB::PrepareEngine() {
    Shutdown();
    auto engine = std::make_unique<TSSLEngine>();
    const TLevelPolicy& policy = Policy(FCipherLevel);
    std::vector<int> suites = FServer ? policy.Server : policy.Client;
    std::vector<int> tls13 = policy.TLS13;
    int minVersion = policy.MinVersion, maxVersion = policy.MaxVersion;
    if (const int preferred = FPreferredCipher; !FServer && preferred >= 0) {
        const TSuite* s = FindSuite(preferred);
        if (!s || !(Contains(suites, preferred) || Contains(tls13, preferred))) {
            Fail(WSAEPROTONOSUPPORT, Format(u"The cipher suite %d is not available at this TLS level", {preferred}));
            return false;
        }
        suites.clear();
        tls13.clear();
        if (s->TLS13) {
            tls13.push_back(preferred);
            minVersion = TLS1_3_VERSION;
        } else {
            suites.push_back(preferred);
            maxVersion = std::min(maxVersion, TLS1_2_VERSION);
        }
    }

    engine->Ctx = SSL_CTX_new(FServer ? TLS_server_method() : TLS_client_method());
    SSL_CTX* ctx = engine->Ctx;
    int strictLevel = 0;
    bool ok = ctx && SSL_CTX_set_min_proto_version(ctx, minVersion) && SSL_CTX_set_max_proto_version(ctx, maxVersion);
    if (ok) {
        // A client cannot leave a gap in the versions it offers (OpenSSL then offers those below the gap
        // only), so a client refuses TLS 1.1 once the server has chosen it, before any data flows.
        SSL_CTX_set_options(ctx, SSL_OP_NO_RENEGOTIATION | SSL_OP_NO_COMPRESSION |
                                     (FServer ? SSL_OP_NO_TLSv1_1 | SSL_OP_CIPHER_SERVER_PREFERENCE : 0));
        const bool legacy = minVersion < TLS1_2_VERSION;
        strictLevel = SSL_CTX_get_security_level(ctx);
        std::string list = SuiteList(suites);
        if (!list.empty()) {
            if (legacy) list += ":@SECLEVEL=0";
            ok = SSL_CTX_set_cipher_list(ctx, list.c_str()) == 1;
        }
        if (legacy) SSL_CTX_set_security_level(ctx, 0);
        if (FServer) SSL_CTX_set_dh_auto(ctx, 1); // DHE suites need the server's group
        ok = ok && SSL_CTX_set_ciphersuites(ctx, SuiteList(tls13).c_str()) == 1;
    }
    if (!ok) {
        Fail(WSAEPROTONOSUPPORT, u"The TLS engine cannot be set up: " + EngineErrorText(nullptr));
        return false;
    }

    {
        TCertStore& store = GlobalCertStorage();
        std::lock_guard<std::mutex> g(store.Lock);
        if (const String error = store.Update(Certificate, PrivateKey, CertCA); !error.empty()) {
            Fail(WSAEINVAL, error);
            return false;
        }
        if (FServer) {
            if (!store.Certificate || !store.Key) {
                Fail(WSAEINVAL, u"No server certificate with its private key was given");
                return false;
            }
            SSL_CTX_use_certificate(ctx, store.Certificate);
            SSL_CTX_use_PrivateKey(ctx, store.Key);
            for (X509* ca : store.CA)
                SSL_CTX_add1_chain_cert(ctx, ca); // the whole chain goes to the client
        } else {
            SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_set_default_verify_paths(ctx);
            X509_STORE* trusted = SSL_CTX_get_cert_store(ctx);
            for (X509* ca : store.CA)
                X509_STORE_add_cert(trusted, ca);
            if (!ClientCertificatePFX.empty()) SSL_CTX_set_client_cert_cb(ctx, ClientCertificateCallback);
        }
    }
    ERR_clear_error();

    engine->Ssl = SSL_new(ctx);
    engine->In = BIO_new(BIO_s_mem());
    engine->Out = BIO_new(BIO_s_mem());
    if (!engine->Ssl || !engine->In || !engine->Out) {
        BIO_free(engine->In);
        BIO_free(engine->Out);
        Fail(WSAENOBUFS, u"The TLS engine cannot be created");
        return false;
    }
    SSL_set_bio(engine->Ssl, engine->In, engine->Out);
    SSL_set_app_data(engine->Ssl, this);
    if (minVersion < TLS1_2_VERSION && maxVersion >= TLS1_2_VERSION) {
        SSL_set_ex_data(engine->Ssl, StrictLevelIndex(), reinterpret_cast<void*>(intptr_t(strictLevel)));
        SSL_set_msg_callback(engine->Ssl, RaiseLevelPastLegacy);
    }
    if (FServer) {
        SSL_set_accept_state(engine->Ssl);
    } else {
        // The certificate must name the host we meant to reach, not merely chain to a trusted root.
        const std::string host = UTF8Encode(SNIHost.empty() ? FSocket.GetRemoteSinIP() : SNIHost);
        if (IsIPAddress(host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(engine->Ssl), host.c_str());
        } else {
            SSL_set_tlsext_host_name(engine->Ssl, host.c_str());
            SSL_set1_host(engine->Ssl, host.c_str());
        }
        SSL_set_connect_state(engine->Ssl);
    }
    std::lock_guard<std::mutex> g(FEngineLock);
    FEngine = engine.release();
    return true;
}

bool TSSLSBB::Open(bool lServer) {
    FServer = lServer;
    {
        std::lock_guard<std::mutex> g(FErrorLock);
        LastError = 0;
        LastErrorDesc.clear();
    }
    FTimedOut = false;
    FPeerClosed = false;
    SSLEnabled = false;
    if (FSocket.GetSocket() < 0) {
        Fail(WSAENOTSOCK, u"The connection is not open");
        return false;
    }
    if (!PrepareEngine()) return false;
    const bool ok = Handshake();
    if (!ok) Shutdown(); // nothing of a failed handshake may look negotiated
    if (LastError) FSocket.CloseSocket();
    SSLEnabled = ok;
    return ok;
}

bool TSSLSBB::Connect() {
    const bool ok = Open(false);
    if (!ok && FTimedOut && !LastError) LastError = WSAETIMEDOUT;
    return ok;
}

bool TSSLSBB::Handshake() {
    using TClock = std::chrono::steady_clock;
    auto lastReceived = TClock::now();
    for (;;) {
        int rc, error;
        String failure;
        {
            std::unique_lock<std::mutex> server(GlobalServerLock(), std::defer_lock);
            if (FServer) server.lock();
            std::lock_guard<std::mutex> g(FEngineLock);
            ERR_clear_error();
            rc = SSL_do_handshake(FEngine->Ssl);
            error = SSL_get_error(FEngine->Ssl, rc);
            if (rc != 1 && error != SSL_ERROR_WANT_READ) failure = EngineErrorText(FEngine->Ssl);
            if (rc == 1 && SSL_version(FEngine->Ssl) == TLS1_1_VERSION) {
                failure = u"The server chose TLS 1.1, which is never used";
                rc = 0;
            }
            // The last handshake read may have carried the peer's first data as well: the engine holds it, no
            // socket read would wake for it, so it is decoded now.
            if (rc == 1) FeedLocked(nullptr, 0);
        }
        FlushOutput(true); // also the alert that tells the peer why we gave up
        if (rc == 1) return LastError == 0;
        if (!failure.empty()) {
            Fail(WSAECONNABORTED, failure);
            return false;
        }
        if (LastError) return false;
        const int h = FSocket.GetSocket();
        if (h < 0) {
            Fail(WSAENOTSOCK, u"The connection was closed during the TLS handshake");
            return false;
        }
        const int64_t waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - lastReceived).count();
        if (waited >= HandshakeTimeout) {
            std::lock_guard<std::mutex> g(FErrorLock);
            LastErrorDesc = u"The TLS handshake timed out: the peer did not answer";
            FTimedOut = true;
            return false;
        }
        pollfd p{h, POLLIN, 0};
        if (::poll(&p, 1, int(std::min<int64_t>(HandshakeTimeout - waited, 100))) <= 0) continue;
        const ssize_t n = ::recv(h, FRecvBuffer, sizeof FRecvBuffer, MSG_DONTWAIT);
        if (n == 0) {
            Fail(WSAECONNRESET, u"The peer closed the connection during the TLS handshake");
            return false;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            Fail(ErrnoToSocketError(errno), u"The connection failed during the TLS handshake");
            return false;
        }
        {
            std::lock_guard<std::mutex> g(FEngineLock);
            BIO_write(FEngine->In, FRecvBuffer, int(n));
        }
        lastReceived = TClock::now();
    }
}

void TSSLSBB::SendOut(const uint8_t* lData, size_t lSize) {
    while (lSize > 0) {
        const int h = FSocket.GetSocket();
        if (h < 0) {
            Fail(WSAENOTSOCK, u"The connection is closed");
            return;
        }
        const ssize_t n = ::send(h, lData, lSize, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(ErrnoToSocketError(errno), u"The connection failed while sending");
            return;
        }
        lData += n;
        lSize -= size_t(n);
    }
}

void TSSLSBB::FlushOutput(bool lWait) {
    FOutputPending = true;
    for (;;) {
        std::unique_lock<std::mutex> send(FSendLock, std::defer_lock);
        if (lWait)
            send.lock();
        else if (!send.try_lock())
            return; // its holder sends these bytes after its own
        lWait = false;
        FOutputPending = false;
        {
            std::lock_guard<std::mutex> g(FEngineLock);
            const size_t pending = FEngine ? BIO_ctrl_pending(FEngine->Out) : 0;
            FOutBuffer.resize(pending);
            if (pending) BIO_read(FEngine->Out, FOutBuffer.data(), int(pending));
        }
        if (!FOutBuffer.empty() && !LastError) SendOut(FOutBuffer.data(), FOutBuffer.size());
        send.unlock();
        if (!FOutputPending) return;
    }
}

int TSSLSBB::SendBuffer(const void* lBuffer, int lLength) {
    if (lLength <= 0) return 0;
    {
        std::lock_guard<std::mutex> g(FEngineLock);
        if (!FEngine) return lLength; // without an engine nothing is sent
        ERR_clear_error();
        size_t written = 0;
        if (SSL_write_ex(FEngine->Ssl, lBuffer, size_t(lLength), &written) != 1) {
            const String failure = EngineErrorText(FEngine->Ssl);
            Fail(WSAECONNABORTED, failure);
        }
    }
    FlushOutput(true);
    // A broken connection is reported, so that the writer stops instead of encrypting into the void.
    return LastError ? -1 : lLength;
}

void TSSLSBB::FeedLocked(const uint8_t* lData, size_t lSize) {
    if (!FEngine) return;
    if (lSize > 0) BIO_write(FEngine->In, lData, int(lSize));
    constexpr size_t cStep = 16384; // one TLS record's plaintext
    std::lock_guard<std::mutex> g(FDecodedLock);
    for (;;) {
        if (FDecodedHead > 0 && FDecodedHead == FDecoded.size()) {
            FDecoded.clear();
            FDecodedHead = 0;
        }
        const size_t at = FDecoded.size();
        FDecoded.resize(at + cStep);
        size_t got = 0;
        ERR_clear_error();
        const int rc = SSL_read_ex(FEngine->Ssl, FDecoded.data() + at, cStep, &got);
        FDecoded.resize(at + (rc == 1 ? got : 0));
        if (rc == 1) continue;
        const int error = SSL_get_error(FEngine->Ssl, rc);
        if (error == SSL_ERROR_WANT_READ) break;
        if (error == SSL_ERROR_ZERO_RETURN) {
            FPeerClosed = true; // close_notify: the end of the stream
        } else {
            const String failure = EngineErrorText(FEngine->Ssl);
            Fail(WSAECONNABORTED, failure);
        }
        break;
    }
}

int TSSLSBB::ReadDecoded(bool lBlocking) {
    for (;;) {
        {
            std::lock_guard<std::mutex> g(FDecodedLock);
            if (FDecoded.size() > FDecodedHead) return int(FDecoded.size() - FDecodedHead);
        }
        if (LastError || FPeerClosed) return 0;
        const int h = FSocket.GetSocket();
        if (h < 0) return 0;
        const ssize_t n = ::recv(h, FRecvBuffer, sizeof FRecvBuffer, lBlocking ? 0 : MSG_DONTWAIT);
        if (n == 0) {
            FPeerClosed = true;
            return 0;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            if (!lBlocking && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
            Fail(ErrnoToSocketError(errno), u"The connection failed while receiving");
            return 0;
        }
        bool answer;
        {
            std::lock_guard<std::mutex> g(FEngineLock);
            if (!FEngine) return 0;
            FeedLocked(FRecvBuffer, size_t(n));
            answer = BIO_ctrl_pending(FEngine->Out) > 0; // a key update wants its reply
        }
        if (answer) FlushOutput(false);
    }
}

int TSSLSBB::RecvBuffer(void* lBuffer, int lLength) {
    if (FSocket.GetSocket() < 0 || lLength <= 0) return 0;
    ReadDecoded(true);
    std::lock_guard<std::mutex> g(FDecodedLock);
    const size_t n = std::min(size_t(lLength), FDecoded.size() - FDecodedHead);
    if (n == 0) return LastError ? -1 : 0;
    std::memcpy(lBuffer, FDecoded.data() + FDecodedHead, n);
    FDecodedHead += n;
    if (FDecodedHead == FDecoded.size()) {
        FDecoded.clear();
        FDecodedHead = 0;
    }
    return int(n);
}

int TSSLSBB::WaitingData() {
    return ReadDecoded(false);
}

int TSSLSBB::GetCipherSuite() const {
    std::lock_guard<std::mutex> g(FEngineLock);
    if (!FEngine || !SSL_is_init_finished(FEngine->Ssl)) return -1;
    return SuiteIndexOf(SSL_CIPHER_get_name(SSL_get_current_cipher(FEngine->Ssl)));
}
