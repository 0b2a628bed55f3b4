// Block socket on POSIX sockets.
#include "platform/socket/BlockSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Carries TCP connections over POSIX sockets and translates errno and resolver failures to Winsock
// numbers. A handle arrives through DirectConnect, Bind or SetSocket, and Adopt retires the one
// held before. SendBuffer and RecvBuffer hand over to the TLS plug-in once its SSLEnabled is set,
// and otherwise go straight to the kernel. The handle, the error number and the abort flag are
// atomic, so one thread can close or abort while another is blocked; FLock guards the error text
// and the retired handles. The plug-in factory is global, under its own lock, and is consulted
// when a block socket is constructed.
struct TErrnoMap {
    int Errno;
    int Wsa;
};
// Each errno with the Winsock number of the same meaning.
const TErrnoMap cErrnoTable[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAEBADF},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {ENOTEMPTY, WSAENOTEMPTY},
    {EUSERS, WSAEUSERS},
    {EDQUOT, WSAEDQUOT},
    {ESTALE, WSAESTALE},
    {EREMOTE, WSAEREMOTE},
};

std::mutex gSSLFactoryLock;
TSSLFactory gSSLFactory;

std::string Utf8(const String& s) {
    return UTF8Encode(s);
}

// A family other than IPv4 or IPv6 leaves the buffer zeroed and so gives an empty text.
String AddressText(const sockaddr* sa) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
    return UTF8Decode(buf);
}

int AddressPort(const sockaddr* sa) {
    if (sa->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    if (sa->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
    return 0;
}

// Resolves for a stream socket; answers the Winsock number of a failure.
int Resolve(const String& IP, const String& Port, bool passive, addrinfo** result) {
    // With passive set, an empty IP means the wildcard address, otherwise the loopback address. An
    // empty port becomes "0", with which Bind lets the kernel pick a free one. On success the
    // caller owns the list and must release it with freeaddrinfo.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    if (passive) hints.ai_flags = AI_PASSIVE;
    const std::string host = Utf8(IP), port = Utf8(Port);
    const int rc =
        getaddrinfo(host.empty() ? nullptr : host.c_str(), port.empty() ? "0" : port.c_str(), &hints, result);
    return rc == 0 ? 0 : AddrInfoErrorToSocketError(rc);
}

} // namespace

// Several errno values may share a number: EPIPE and ECONNRESET both give 10054, so a send to a
// peer that has gone reads like a reset connection.
int ErrnoToSocketError(int err) {
    if (err == 0) return 0;
    for (const auto& e : cErrnoTable)
        if (e.Errno == err) return e.Wsa;
    return WSAEINVAL;
}

int AddrInfoErrorToSocketError(int eaiError) {
    switch (eaiError) {
    case 0:
        return 0;
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return WSANO_DATA;
#endif
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_SERVICE:
        return WSAEINVAL;
    case EAI_MEMORY:
        return WSAENOBUFS;
    // The real cause is in errno here, so this has to be called before anything else can overwrite
    // it.
    case EAI_SYSTEM:
        return ErrnoToSocketError(errno);
    default:
        return WSANO_RECOVERY;
    }
}

void SetSSLImplementation(TSSLFactory factory) {
    std::lock_guard<std::mutex> g(gSSLFactoryLock);
    gSSLFactory = std::move(factory);
}

bool SSLImplementationInstalled() {
    std::lock_guard<std::mutex> g(gSSLFactoryLock);
    return static_cast<bool>(gSSLFactory);
}

// The factory is copied under the lock but called outside it, so a plug-in's constructor may call
// SSLImplementationInstalled without deadlocking. It receives a socket whose derived part does not
// exist yet, so it should do no more than keep the reference.
TTCPBlockSocket::TTCPBlockSocket() {
    TSSLFactory factory;
    {
        std::lock_guard<std::mutex> g(gSSLFactoryLock);
        factory = gSSLFactory;
    }
    if (factory) FSSL = factory(*this);
}

// CloseSocket comes first because it moves the current handle into FClosedHandles, which the loop
// then releases. No other thread may still be using the object. FSSL is destroyed after this body,
// when the handles are already closed.
TTCPBlockSocket::~TTCPBlockSocket() {
    CloseSocket();
    for (int h : FClosedHandles)
        ::close(h);
}

// Leaving out desc clears the text of an earlier error.
void TTCPBlockSocket::SetLastError(int code, const String& desc) {
    FLastError = code;
    std::lock_guard<std::mutex> g(FLock);
    FLastErrorDesc = desc;
}

String TTCPBlockSocket::GetLastErrorDesc() const {
    std::lock_guard<std::mutex> g(FLock);
    return FLastErrorDesc;
}

// The object owns the handle from here on and closes it in the destructor.
void TTCPBlockSocket::Adopt(int handle) {
    CloseSocket();
    FSocket = handle;
}

void TTCPBlockSocket::SetSocket(int handle) {
    Adopt(handle);
    SetLastError(0);
}

void TTCPBlockSocket::CloseSocket() {
    // The exchange lets just one of several concurrent callers get the handle; the others see -1
    // and return.
    const int h = FSocket.exchange(-1);
    if (h < 0) return;
    ::shutdown(h, SHUT_RDWR); // wakes a reader blocked on it
    // The descriptor stays open until destruction, so an object reconnected three times holds
    // three retired handles besides the current one.
    std::lock_guard<std::mutex> g(FLock);
    FClosedHandles.push_back(h);
}

void TTCPBlockSocket::Connect(const String& IP, const String& Port) {
    if (SocksIP.empty())
        DirectConnect(IP, Port);
    else
        SocksConnect(IP, Port);
}

void TTCPBlockSocket::DirectConnect(const String& IP, const String& Port) {
    CloseSocket();
    // An abort requested before this point is forgotten. One that arrives while Resolve is running
    // takes effect when it returns: the loop is then skipped and WSAEINTR reported.
    FAbortConnect = false;
    addrinfo* list = nullptr;
    if (const int rc = Resolve(IP, Port, false, &list)) {
        SetLastError(rc);
        return;
    }
    int error = WSAHOST_NOT_FOUND;
    // The clock starts once for all addresses, after name resolution. With a ConnectionTimeout of
    // 5000, a first address that uses 4000 ms leaves 1000 for the next.
    const auto start = std::chrono::steady_clock::now();
    for (addrinfo* ai = list; ai && !FAbortConnect; ai = ai->ai_next) {
        // Non-blocking only for the connect, which then returns EINPROGRESS instead of holding the
        // thread for the system's own limit.
        const int h = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (h < 0) {
            error = ErrnoToSocketError(errno);
            continue;
        }
        int rc = ::connect(h, ai->ai_addr, ai->ai_addrlen);
        int err = rc == 0 ? 0 : errno;
        if (err == EINPROGRESS) {
            // Poll in short steps so that AbortConnect and the time limit take effect.
            err = ETIMEDOUT;
            // ETIMEDOUT stands unless the poll brings a result, so leaving the loop at the time
            // limit needs no assignment.
            while (!FAbortConnect) {
                pollfd p{h, POLLOUT, 0};
                rc = ::poll(&p, 1, 50);
                if (rc > 0) {
                    // Being writable only means that the attempt is over. SO_ERROR tells how: 0
                    // replaces ETIMEDOUT when connected, otherwise the errno of the failure does.
                    socklen_t len = sizeof err;
                    getsockopt(h, SOL_SOCKET, SO_ERROR, &err, &len);
                    break;
                }
                if (rc < 0 && errno != EINTR) {
                    err = errno;
                    break;
                }
                const auto ms =
                    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count();
                if (ConnectionTimeout > 0 && ms >= ConnectionTimeout) break;
            }
            // An abort wins even over a connection completed in the same step; the handle is then
            // closed below.
            if (FAbortConnect) err = EINTR;
        }
        if (err == 0) {
            // The reads and sends of this class rely on a blocking handle.
            fcntl(h, F_SETFL, fcntl(h, F_GETFL) & ~O_NONBLOCK);
            freeaddrinfo(list);
            Adopt(h);
            SetLastError(0);
            return;
        }
        ::close(h);
        // The last address tried decides the reported error: refused, then unreachable, ends as
        // unreachable.
        error = ErrnoToSocketError(err);
    }
    freeaddrinfo(list);
    SetLastError(FAbortConnect ? WSAEINTR : error);
}

void TTCPBlockSocket::Bind(const String& IP, const String& Port) {
    CloseSocket();
    addrinfo* list = nullptr;
    if (const int rc = Resolve(IP, Port, true, &list)) {
        SetLastError(rc);
        return;
    }
    int error = WSAEADDRNOTAVAIL;
    // The first address that can be bound is used and the rest are ignored, as the object holds
    // one current handle.
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int h = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (h < 0) {
            error = ErrnoToSocketError(errno);
            continue;
        }
        // Lets a restarted server bind its port while old connections on it are still in
        // TIME_WAIT.
        const int one = 1;
        setsockopt(h, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(h, ai->ai_addr, ai->ai_addrlen) == 0) {
            freeaddrinfo(list);
            Adopt(h);
            SetLastError(0);
            return;
        }
        error = ErrnoToSocketError(errno);
        ::close(h);
    }
    freeaddrinfo(list);
    SetLastError(error);
}

void TTCPBlockSocket::Listen(int backlog) {
    const int h = FSocket.load();
    SetLastError(h < 0 ? WSAENOTSOCK : (::listen(h, backlog) == 0 ? 0 : ErrnoToSocketError(errno)));
}

int TTCPBlockSocket::Accept() {
    const int h = FSocket.load();
    if (h < 0) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    // The new handle belongs to the caller, to close or to pass to SetSocket of another object. An
    // accepted handle does not inherit close-on-exec from the listener, so it is requested here.
    int c;
    do
        c = ::accept4(h, nullptr, nullptr, SOCK_CLOEXEC);
    while (c < 0 && errno == EINTR);
    SetLastError(c < 0 ? ErrnoToSocketError(errno) : 0);
    return c;
}

// True can also mean that the peer has closed or the connection failed, since poll reports these
// too; the following receive tells which. A negative timeout waits without limit.
bool TTCPBlockSocket::CanRead(int timeoutMs) {
    const int h = FSocket.load();
    if (h < 0) return false;
    pollfd p{h, POLLIN, 0};
    int rc;
    do
        rc = ::poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

void TTCPBlockSocket::SetSendTimeout(int timeoutMs) {
    const int h = FSocket.load();
    if (h < 0) return;
    // 2500 ms becomes 2 seconds and 500000 microseconds.
    timeval tv{};
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    setsockopt(h, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

void TTCPBlockSocket::SetAbortiveClose() {
    const int h = FSocket.load();
    if (h < 0) return;
    // Takes effect at ::close, which for a handle held by this object happens in the destructor,
    // not in CloseSocket.
    const linger l{1, 0};
    setsockopt(h, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

// May take fewer bytes than length; the caller sends the remainder with another call.
int TTCPBlockSocket::SendBuffer(const void* buffer, int length) {
    if (FSSL && FSSL->SSLEnabled) return FSSL->SendBuffer(buffer, length);
    const int h = FSocket.load();
    if (h < 0) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE, which
    // by default ends the process.
    ssize_t n;
    do
        n = ::send(h, buffer, size_t(length), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    // On a blocking handle, EAGAIN means that the limit from SetSendTimeout has run out.
    if (n < 0) SetLastError(errno == EAGAIN || errno == EWOULDBLOCK ? WSAETIMEDOUT : ErrnoToSocketError(errno));
    return int(n);
}

namespace {
// One sendmsg of up to 64 pieces (the rest goes with the caller's next call).
ssize_t SendPieces(int h, const TSendPiece* pieces, int count, int flags) {
    // Of 100 pieces the first 64 are offered, and the result counts only bytes from those.
    constexpr int cMaxVectors = 64;
    iovec vectors[cMaxVectors];
    msghdr m{};
    m.msg_iov = vectors;
    m.msg_iovlen = size_t(std::min(count, cMaxVectors));
    // iovec has no const form, but sendmsg only reads from the buffers.
    for (size_t i = 0; i < m.msg_iovlen; ++i)
        vectors[i] = {const_cast<void*>(pieces[i].Buffer), pieces[i].Length};
    ssize_t n;
    do
        n = ::sendmsg(h, &m, flags | MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n;
}
} // namespace

int TTCPBlockSocket::SendBuffersNow(const TSendPiece* pieces, int count) {
    if (FSSL && FSSL->SSLEnabled) return 0;
    const int h = FSocket.load();
    if (h < 0) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    // MSG_DONTWAIT applies to this call alone, so the handle stays blocking for reads on other
    // threads.
    const ssize_t n = SendPieces(h, pieces, count, MSG_DONTWAIT);
    if (n >= 0) return int(n);
    // Here EAGAIN means a full send buffer, not an expired time limit as in SendBuffers.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    SetLastError(ErrnoToSocketError(errno));
    return -1;
}

int TTCPBlockSocket::SendBuffers(const TSendPiece* pieces, int count) {
    if (FSSL && FSSL->SSLEnabled) {
        // Records of the whole instead of one for each piece.
        std::vector<uint8_t> joined;
        for (int i = 0; i < count; ++i) {
            const auto* p = static_cast<const uint8_t*>(pieces[i].Buffer);
            joined.insert(joined.end(), p, p + pieces[i].Length);
        }
        // The answer counts bytes across the joined run, so callers advance through their pieces
        // as they do without TLS.
        return SendBuffer(joined.data(), int(joined.size()));
    }
    const int h = FSocket.load();
    if (h < 0) {
        SetLastError(WSAENOTSOCK);
        return -1;
    }
    const ssize_t n = SendPieces(h, pieces, count, 0);
    if (n < 0) SetLastError(errno == EAGAIN || errno == EWOULDBLOCK ? WSAETIMEDOUT : ErrnoToSocketError(errno));
    return int(n);
}

// The end of the stream gives 0 with error 0, unlike in RecvBufferEx, which turns it into
// WSAECONNRESET.
int TTCPBlockSocket::RecvBuffer(void* buffer, int length, int* error) {
    int err = 0;
    int n;
    if (FSSL && FSSL->SSLEnabled) {
        n = FSSL->RecvBuffer(buffer, length);
        if (n < 0) err = FSSL->LastError;
    } else {
        const int h = FSocket.load();
        if (h < 0) {
            n = -1;
            err = WSAENOTSOCK;
        } else {
            ssize_t r;
            do
                r = ::recv(h, buffer, size_t(length), 0);
            while (r < 0 && errno == EINTR);
            n = int(r);
            if (r < 0) err = ErrnoToSocketError(errno);
        }
    }
    if (error) *error = err;
    // A successful read leaves an earlier LastError in place, and the description is not touched
    // either way.
    if (err) FLastError = err;
    return n;
}

// The timeout starts afresh for each wait and does not limit the whole call: at 1000 ms, ten bytes
// arriving 900 ms apart are all collected, over about nine seconds.
int TTCPBlockSocket::RecvBufferEx(void* buffer, int length, int timeoutMs, int* error) {
    auto* out = static_cast<uint8_t*>(buffer);
    int got = 0, err = 0;
    while (got < length) {
        // Bytes the plug-in has already decrypted are no longer in the kernel's buffer, so polling
        // the handle could time out with data at hand.
        const bool pending = FSSL && FSSL->SSLEnabled && FSSL->WaitingData() > 0;
        if (!pending && !CanRead(timeoutMs)) {
            // CanRead also answers false when another thread has closed the socket; the handle
            // tells the two apart.
            err = GetSocket() < 0 ? WSAENOTSOCK : WSAETIMEDOUT;
            break;
        }
        const int n = RecvBuffer(out + got, length - got, &err);
        if (n <= 0) {
            if (n == 0 && err == 0) err = WSAECONNRESET; // the end of the stream inside a timed read
            break;
        }
        got += n;
    }
    if (error) *error = err;
    if (err) FLastError = err;
    // With 8 bytes wanted and 3 received, a timeout answers 3 with error 10060, and an ended
    // stream answers 3 with 10054. With nothing received, these give 0 and -1.
    return got > 0 ? got : (err == WSAETIMEDOUT ? 0 : -1);
}

String TTCPBlockSocket::GetLocalSinIP() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int h = FSocket.load();
    if (h < 0 || getsockname(h, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    return AddressText(reinterpret_cast<sockaddr*>(&ss));
}

// After a Bind to port 0 this gives the port the kernel chose.
int TTCPBlockSocket::GetLocalSinPort() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int h = FSocket.load();
    if (h < 0 || getsockname(h, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
    return AddressPort(reinterpret_cast<sockaddr*>(&ss));
}

// Empty for a listening socket too, as getpeername fails without a peer.
String TTCPBlockSocket::GetRemoteSinIP() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int h = FSocket.load();
    if (h < 0 || getpeername(h, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return {};
    return AddressText(reinterpret_cast<sockaddr*>(&ss));
}

int TTCPBlockSocket::GetRemoteSinPort() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int h = FSocket.load();
    if (h < 0 || getpeername(h, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
    return AddressPort(reinterpret_cast<sockaddr*>(&ss));
}

// Asks for the local address, so it also works on a bound socket that has no peer.
int TTCPBlockSocket::GetFamily() const {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int h = FSocket.load();
    if (h < 0 || getsockname(h, reinterpret_cast<sockaddr*>(&ss), &len) != 0) return 0;
    return ss.ss_family;
}

// The TCP connection must already be open. If the plug-in fails without setting its LastError,
// WSAECONNABORTED is reported, so a failure does not leave 0 behind.
bool TTCPBlockSocket::SSLDoConnect() {
    if (!FSSL) {
        SetLastError(WSAEPROTONOSUPPORT, u"No TLS plug-in is installed");
        return false;
    }
    const bool ok = FSSL->Connect();
    SetLastError(ok ? 0 : (FSSL->LastError ? FSSL->LastError.load() : WSAECONNABORTED), FSSL->LastErrorDesc);
    return ok;
}

// The server's side of the handshake, for a handle taken over with SetSocket; errors are reported
// as in SSLDoConnect.
bool TTCPBlockSocket::SSLAcceptConnection() {
    if (!FSSL) {
        SetLastError(WSAEPROTONOSUPPORT, u"No TLS plug-in is installed");
        return false;
    }
    const bool ok = FSSL->Accept();
    SetLastError(ok ? 0 : (FSSL->LastError ? FSSL->LastError.load() : WSAECONNABORTED), FSSL->LastErrorDesc);
    return ok;
}

bool TTCPBlockSocket::SSLDoShutdown() {
    if (!FSSL) {
        SetLastError(WSAEPROTONOSUPPORT, u"No TLS plug-in is installed");
        return false;
    }
    // The plug-in's result is passed on without being recorded in this object's LastError.
    return FSSL->Shutdown();
}

String ResolveNameToIP(const String& name, int family) {
    addrinfo hints{};
    hints.ai_family = family;
    // Without a socket type, getaddrinfo would list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string host = Utf8(name);
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return {};
    String result;
    // An address of a family AddressText cannot write gives an empty text, and the loop moves on
    // to the next.
    for (addrinfo* ai = list; ai && result.empty(); ai = ai->ai_next)
        result = AddressText(ai->ai_addr);
    freeaddrinfo(list);
    return result;
}
