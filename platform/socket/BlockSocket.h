// The block socket under the session layer: blocking TCP sockets over POSIX (IPv4 and IPv6), timed reads,
// the fields of the proxy kinds and the hook of a TLS plug-in. Errors are kept as Winsock numbers, the
// program's own socket error codes, which peers, logs and the error texts know.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/rtl/SysUtils.h"

// The Winsock numbers this layer reports.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// errno (and getaddrinfo's EAI_*) as a Winsock number; 0 stays 0, unknown values become WSAEINVAL.
int ErrnoToSocketError(int err);
int AddrInfoErrorToSocketError(int eaiError);

enum TSocksType { ST_Socks5, ST_Socks4 };

class TTCPBlockSocket;

// The TLS plug-in contract: a plug-in is made per block socket from the installed implementation.
class TCustomSSL : public TObject {
  public:
    explicit TCustomSSL(TTCPBlockSocket& socket) : FSocket(socket) {}
    virtual String LibName() const { return u"ssl_none"; }
    virtual bool Connect() = 0;
    virtual bool Accept() = 0;
    virtual bool Shutdown() = 0;
    virtual int SendBuffer(const void* buffer, int length) = 0;
    virtual int RecvBuffer(void* buffer, int length) = 0;
    virtual int WaitingData() = 0;

    std::atomic<bool> SSLEnabled{false};
    std::atomic<int> LastError{0};
    String LastErrorDesc;
    TBytes Certificate, PrivateKey, CertCA;
    // The name (or address) the peer's certificate must carry; sent as SNI by a client.
    String SNIHost;

  protected:
    TTCPBlockSocket& FSocket;
};
using TSSLFactory = std::function<std::unique_ptr<TCustomSSL>(TTCPBlockSocket&)>;
// Installs the TLS plug-in class for block sockets created afterwards; none is installed until the TLS
// layer does so.
void SetSSLImplementation(TSSLFactory factory);
bool SSLImplementationInstalled();

// A run of bytes of a gathering send.
struct TSendPiece {
    const void* Buffer;
    size_t Length;
};

class TTCPBlockSocket : public TObject {
  public:
    TTCPBlockSocket();
    ~TTCPBlockSocket() override;
    TTCPBlockSocket(const TTCPBlockSocket&) = delete;
    TTCPBlockSocket& operator=(const TTCPBlockSocket&) = delete;

    // Resolves IP (a name or a numeric IPv4/IPv6 address) and connects to the first address that answers,
    // directly or, when SocksIP is set, through that SOCKS proxy. Results through LastError: 0 when connected.
    virtual void Connect(const String& IP, const String& Port);
    // Ends a running Connect from another thread (it then reports WSAEINTR).
    void AbortConnect() { FAbortConnect = true; }
    void Bind(const String& IP, const String& Port);
    void Listen(int backlog = 16);
    // The handle of an accepted connection, or -1 (LastError tells why).
    int Accept();
    // Waits up to timeoutMs for a connection to accept (or for data on a connected socket).
    bool CanRead(int timeoutMs);
    // Takes over an open OS socket (an accepted connection).
    void SetSocket(int handle);
    int GetSocket() const { return FSocket.load(); }
    // Shuts the connection down at once; the handle itself is released with the object, so that a thread
    // still inside a read on it can never read from a reused handle.
    void CloseSocket();

    // One send call (MSG_NOSIGNAL); answers the bytes written or -1.
    int SendBuffer(const void* buffer, int length);
    // One gathering send call of the pieces in order, as SendBuffer; under TLS the pieces are joined first.
    int SendBuffers(const TSendPiece* pieces, int count);
    // The same without waiting: answers the bytes the socket takes at once, 0 when it takes none now (nor is
    // an error recorded then), -1 on error. Not under TLS, whose records cannot be cut short: it answers 0.
    int SendBuffersNow(const TSendPiece* pieces, int count);
    // A send that can move no byte for timeoutMs fails (WSAETIMEDOUT) instead of waiting on; 0: no limit.
    // Under TLS too, whose records go out on the same socket.
    void SetSendTimeout(int timeoutMs);
    // Closing the handle resets the connection and throws away what waits to be sent (SO_LINGER 0), instead
    // of leaving it to the kernel: for a peer dropped because it stopped reading.
    void SetAbortiveClose();
    // One blocking receive; answers the bytes read, 0 at the end of the stream, -1 on error.
    int RecvBuffer(void* buffer, int length, int* error = nullptr);
    // Collects bytes until length is reached or no further byte arrives within timeoutMs; a read that
    // times out reports WSAETIMEDOUT in error (after some bytes it still answers their count).
    int RecvBufferEx(void* buffer, int length, int timeoutMs, int* error = nullptr);

    int GetLastError() const { return FLastError.load(); }
    String GetLastErrorDesc() const;
    void SetLastError(int code, const String& desc = {});
    // Milliseconds for Connect (0: the operating system's limit).
    int ConnectionTimeout = 0;

    String GetLocalSinIP() const;
    int GetLocalSinPort() const;
    String GetRemoteSinIP() const;
    int GetRemoteSinPort() const;
    // Address family of the open socket (AF_INET, AF_INET6), 0 when closed.
    int GetFamily() const;

    // TLS through the installed plug-in; without one these fail with WSAEPROTONOSUPPORT.
    TCustomSSL* GetSSL() const { return FSSL.get(); }
    bool SSLDoConnect();
    bool SSLAcceptConnection();
    bool SSLDoShutdown();

    // Proxy fields; the connect path that uses them belongs to the session's block socket.
    String HTTPTunnelIP, HTTPTunnelPort, HTTPTunnelUser, HTTPTunnelPass;
    int HTTPTunnelTimeout = 30000;
    bool HTTPTunnel = false;
    String HTTPTunnelRemoteIP, HTTPTunnelRemotePort;
    String SocksIP, SocksPort, SocksUsername, SocksPassword;
    TSocksType SocksType = ST_Socks5;
    // True: a target name is resolved here and the proxy is given its address; false: the proxy resolves
    // the name (SOCKS4a, or the SOCKS5 domain-name form).
    bool SocksResolver = true;
    // Milliseconds for each answer of the SOCKS proxy.
    int SocksTimeout = 30000;
    std::atomic<int> LastStatusCode{0};

  protected:
    void DirectConnect(const String& IP, const String& Port);
    // The SOCKS handshake (SOCKS4/4a, RFC 1928 with RFC 1929) on a connection to the proxy.
    void SocksConnect(const String& IP, const String& Port);

  private:
    void Adopt(int handle);
    std::atomic<int> FSocket{-1};
    std::atomic<int> FLastError{0};
    std::atomic<bool> FAbortConnect{false};
    mutable std::mutex FLock; // the description and the handles kept until destruction
    String FLastErrorDesc;
    std::vector<int> FClosedHandles;
    std::unique_ptr<TCustomSSL> FSSL;
};

// A port given as decimal text or as a service name ("http"), as its number; -1 when unknown.
int ResolvePortNumber(const String& Port);

// The first address of the given family (AF_INET, AF_INET6 or 0 for any) that the resolver gives for a
// name, as numeric text; empty when there is none.
String ResolveNameToIP(const String& name, int family);
