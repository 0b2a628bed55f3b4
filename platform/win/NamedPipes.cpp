// Local pipes on AF_UNIX stream sockets.
#include "platform/win/NamedPipes.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/rtl/SysUtils.h"
#include "platform/win/UserFolder.h"

namespace {
// The byte a server sends once it has accepted a client. connect() already succeeds while the
// client waits in the backlog, so only this byte tells the client that it is being served.
constexpr uint8_t cGreeting = 1;
constexpr size_t cReadStep = 64 * 1024;

// The name becomes a file name, so a slash is refused and so is a leading dot, which rules out `.`
// and `..`.
bool IsPlainName(const std::string& s) {
    if (s.empty() || s.size() > 64 || s[0] == '.') return false;
    return std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

std::string HexHash(const std::string& s) {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    // The bytes are taken as unsigned; a signed char above 127 would be sign-extended and spoil
    // the upper bits of the hash.
    for (unsigned char c : s)
        h = (h ^ c) * 1099511628211ull;
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// False when the path does not fit together with its terminating zero, which the memset has
// already put in place.
bool FillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// Stops at zero because poll() takes a negative timeout as waiting without limit.
int RemainingMs(std::chrono::steady_clock::time_point deadline) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<int64_t>(ms.count(), 0));
}
} // namespace

int PipeErrorFromErrno(int Errno) {
    switch (Errno) {
    case 0:
    case EPIPE:
    case ECONNRESET:
    case ENOTCONN:
        return ERROR_BROKEN_PIPE;
    case ENOENT:
    case ECONNREFUSED:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EMSGSIZE:
        return ERROR_INVALID_DATA;
    case ETIMEDOUT:
        return ERROR_SEM_TIMEOUT;
    case EAGAIN:
        return ERROR_IO_PENDING;
    // Errors without a code of their own end here, among them the ENAMETOOLONG that Open passes
    // for a path too long for a socket address.
    default:
        return ERROR_GEN_FAILURE;
    }
}

// ---------------------------------------------------------------- events

TPollEvent::TPollEvent(bool InitialState) : FFd(eventfd(InitialState ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    if (FFd < 0) RaiseLastOSError();
}

TPollEvent::~TPollEvent() {
    close(FFd);
}

// Adds one to the eventfd's counter, which stays readable until it is reset. The write would block
// only with the counter at its maximum, and then the event is set anyway, so the result can be
// ignored.
void TPollEvent::SetEvent() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(FFd, &one, sizeof one);
}

// A single read takes the counter to zero however often the event was set. On an event that is not
// set, the non-blocking read fails at once and changes nothing.
void TPollEvent::ResetEvent() {
    uint64_t value;
    [[maybe_unused]] ssize_t n = read(FFd, &value, sizeof value);
}

// Polls with no waiting time and does not read, so asking leaves the event set.
bool TPollEvent::IsSet() const {
    pollfd p{FFd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

// ---------------------------------------------------------------- credentials and names

bool GetPeerCredentials(int Socket, TPeerCredentials& Credentials) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // The kernel supplies these values for the connected peer; nothing the peer sends enters into
    // them.
    if (getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    Credentials.Pid = cred.pid;
    Credentials.Uid = cred.uid;
    Credentials.Gid = cred.gid;
    return true;
}

bool PeerAllowed(const TPeerCredentials& Credentials, uid_t lUid) {
    return Credentials.Uid == lUid;
}

namespace {
bool SameUserPeer(int socket) {
    TPeerCredentials c;
    return GetPeerCredentials(socket, c) && PeerAllowed(c, geteuid());
}
} // namespace

std::string PipeSocketPath(const String& PipeName) {
    // Pipe names ignore case, as they did where the programs came from.
    const std::string name = UTF8Encode(LowerCase(PipeName));
    const std::string file = IsPlainName(name) ? name : "h-" + HexHash(name);
    return PrivateUserFolder("pipes") + "/" + file + ".sock";
}

// ---------------------------------------------------------------- listening

int TPipeListenSocket::Open(const String& PipeName) {
    // A listener opened again gives up its former name before it takes the new one.
    Close();
    std::string path;
    try {
        path = PipeSocketPath(PipeName);
    } catch (const EOSError& e) {
        return PipeErrorFromErrno(e.ErrorCode());
    }
    sockaddr_un addr;
    if (!FillAddress(path, addr)) return PipeErrorFromErrno(ENAMETOOLONG);
    // The lock says who owns the name; a socket file without a lock holder is left from a server that died.
    const std::string lockPath = path.substr(0, path.size() - 5) + ".lock";
    // The lock file's path is the socket's with the five characters `.sock` replaced. The
    // descriptor stays open as long as the name is owned, since closing it drops the lock.
    FLockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FLockFd < 0) return PipeErrorFromErrno(errno);
    if (flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        close(FLockFd);
        FLockFd = -1;
        return e == EWOULDBLOCK ? ERROR_PIPE_BUSY : PipeErrorFromErrno(e);
    }
    // bind() fails on an existing file, so a leftover has to go first. This must stay behind the
    // lock: done earlier, it would remove the socket of a running server.
    unlink(path.c_str());
    FFd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    struct stat st {};
    // The order matters: bind() creates the file, chmod() narrows it to the owner, and only then
    // does listen() let clients connect. The final stat() notes which file is ours for Close.
    if (FFd < 0 || bind(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(FFd, 64) != 0 || stat(path.c_str(), &st) != 0) {
        const int e = errno;
        // FPath is not set yet, so Close would leave the file behind; it is removed here. The
        // error was saved first because these calls may overwrite errno.
        if (FFd >= 0) unlink(path.c_str());
        Close();
        return PipeErrorFromErrno(e);
    }
    FPath = path;
    FInode = st.st_ino;
    return 0;
}

void TPipeListenSocket::Close() {
    if (FFd >= 0) {
        struct stat st {};
        // Unlinks only the file this listener created; another file under the same path has a
        // different inode and is left alone. It happens before the lock is dropped, so no
        // successor can have bound the name meanwhile.
        if (!FPath.empty() && stat(FPath.c_str(), &st) == 0 && st.st_ino == FInode) unlink(FPath.c_str());
        close(FFd);
        FFd = -1;
    }
    if (FLockFd >= 0) {
        close(FLockFd);
        FLockFd = -1;
    }
    FPath.clear();
}

int TPipeListenSocket::Accept(int& lError) {
    lError = 0;
    int c = accept4(FFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c < 0) {
        lError = PipeErrorFromErrno(errno);
        return -1;
    }
    if (!SameUserPeer(c)) {
        close(c);
        lError = ERROR_ACCESS_DENIED;
        return -1;
    }
    const uint8_t hello = cGreeting;
    // Without MSG_NOSIGNAL a client that has already left would end the whole server with SIGPIPE.
    if (send(c, &hello, 1, MSG_NOSIGNAL) != 1) {
        close(c);
        lError = ERROR_NO_DATA;
        return -1;
    }
    return c;
}

// ---------------------------------------------------------------- connecting

int ConnectPipe(const String& PipeName, uint32_t lWaitTime, const std::function<void()>& lWhileWaiting) {
    sockaddr_un addr;
    try {
        if (!FillAddress(PipeSocketPath(PipeName), addr)) return -1;
    } catch (const EOSError&) {
        // Failing to work out the socket's path looks to the caller like any other failed
        // connection.
        return -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lWaitTime);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    while (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A full backlog is the busy server of old: wait for a free place until the time is up.
        if (errno != EAGAIN || RemainingMs(deadline) == 0) {
            ClosePipe(fd);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The client checks the server as well, before it reads anything from it.
    if (!SameUserPeer(fd)) {
        ClosePipe(fd);
        return -1;
    }
    pollfd p{fd, POLLIN, 0};
    uint8_t hello = 0;
    while (true) {
        const int left = RemainingMs(deadline);
        // With a callback the wait is cut into slices of at most 5 ms, so about 12 ms left are
        // waited as 5, 5 and 2 with a call after each. Without one, the whole remainder is waited
        // in one go.
        const int r = poll(&p, 1, lWhileWaiting ? std::min(left, 5) : left);
        if (r < 0 && errno == EINTR) continue;
        // Running out of a slice is not yet a timeout. The loop gives up only after a poll made
        // with no time left, so a greeting that arrives at the last moment still counts.
        if (r == 0 && left > 0) {
            if (lWhileWaiting) lWhileWaiting();
            continue;
        }
        // The socket also becomes readable when the server hangs up; recv() then brings no byte
        // and the attempt fails.
        if (r == 1 && recv(fd, &hello, 1, 0) == 1 && hello == cGreeting) return fd;
        ClosePipe(fd);
        return -1;
    }
}

// Storing -1 in the caller's variable makes a second call harmless, where closing the old number
// again could hit a descriptor opened since.
void ClosePipe(int& Socket) {
    if (Socket >= 0) close(Socket);
    Socket = -1;
}

// ---------------------------------------------------------------- messages

uint8_t* TPipeMessageReader::Space(size_t& lCount) {
    // Offers no room until TakeMessage has been called, so bytes of the next message cannot mix
    // with the finished one.
    if (FComplete) {
        lCount = 0;
        return nullptr;
    }
    if (FHeaderGot < sizeof FHeader) {
        lCount = sizeof FHeader - FHeaderGot;
        return FHeader + FHeaderGot;
    }
    // Grows only when all earlier room is filled: to double, by at least cReadStep, but never past
    // the announced length. A message of 200000 bytes gets 65536, then 131072, then 200000.
    if (FBodyGot == FBody.size()) {
        const size_t want = std::min<size_t>(FLength, std::max(FBodyGot * 2, FBodyGot + cReadStep));
        FBody.reserve(want);
        FBody.resize(want);
    }
    lCount = FBody.size() - FBodyGot;
    return FBody.data() + FBodyGot;
}

bool TPipeMessageReader::Commit(size_t lCount) {
    if (FHeaderGot < sizeof FHeader) {
        FHeaderGot += lCount;
        if (FHeaderGot < sizeof FHeader) return true;
        FLength =
            uint32_t(FHeader[0]) | uint32_t(FHeader[1]) << 8 | uint32_t(FHeader[2]) << 16 | uint32_t(FHeader[3]) << 24;
        if (FLength > FMax) return false;
        // A message of length 0 is complete with its header; no body bytes will follow to finish
        // it.
        FComplete = FLength == 0;
        return true;
    }
    FBodyGot += lCount;
    // The two meet exactly, because Space never offers room beyond the announced length and a read
    // therefore cannot run into the next header.
    FComplete = FBodyGot == FLength;
    return true;
}

TBytes TPipeMessageReader::TakeMessage() {
    TBytes out = std::move(FBody);
    out.resize(FLength);
    // Space takes the body's size as the room handed out so far, so the next message has to start
    // from an empty one.
    FBody = TBytes();
    FHeaderGot = FBodyGot = 0;
    FLength = 0;
    FComplete = false;
    return out;
}

TBytes EncodePipeMessage(const void* lPrefix, size_t lPrefixCount, const void* lBuffer, size_t lCount) {
    const uint32_t total = uint32_t(lPrefixCount + lCount);
    TBytes out;
    out.reserve(4 + size_t(total));
    // Low byte first whatever the machine's own order, matching Commit: 300 goes out as 44, 1, 0,
    // 0.
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(total >> (8 * i)));
    // A part with a count of 0 is skipped, so its pointer may be null.
    if (lPrefixCount)
        out.insert(out.end(), static_cast<const uint8_t*>(lPrefix),
                   static_cast<const uint8_t*>(lPrefix) + lPrefixCount);
    if (lCount)
        out.insert(out.end(), static_cast<const uint8_t*>(lBuffer), static_cast<const uint8_t*>(lBuffer) + lCount);
    return out;
}

// The descriptor stays open and must still be closed; a thread polling it wakes up.
void ShutdownPipe(int Socket) {
    if (Socket >= 0) shutdown(Socket, SHUT_RDWR);
}

ptrdiff_t PipeReceive(int Socket, void* lBuffer, size_t lCount, int& lError) {
    for (;;) {
        const ssize_t n = recv(Socket, lBuffer, lCount, MSG_DONTWAIT);
        if (n > 0) return n;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        // recv() answers 0 at the end of the stream, whereas 0 from this function means nothing to
        // read yet, so the end is turned into -1 with ERROR_BROKEN_PIPE. Ask for at least one
        // byte, as an empty read can look like the end.
        lError = PipeErrorFromErrno(n == 0 ? 0 : errno);
        return -1;
    }
}

ptrdiff_t PipeSend(int Socket, const void* lBuffer, size_t lCount, int& lError) {
    for (;;) {
        const ssize_t n = send(Socket, lBuffer, lCount, MSG_NOSIGNAL | MSG_DONTWAIT);
        // May be less than lCount when the socket's buffer fills up; the caller has to send the
        // rest later.
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        lError = PipeErrorFromErrno(errno);
        return -1;
    }
}

TPipeWaitResult WaitPipe(const TPollEvent& lKill, int Socket, bool lWantWrite, const TPollEvent* lData, int lTimeoutMs,
                         int& lError) {
    // poll() skips entries with a negative descriptor.
    pollfd p[3] = {{lKill.Handle(), POLLIN, 0},
                   {Socket, short(POLLIN | (lWantWrite ? POLLOUT : 0)), 0},
                   {lData ? lData->Handle() : -1, POLLIN, 0}};
    for (;;) {
        const int rc = poll(p, 3, lTimeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) {
            lError = PipeErrorFromErrno(errno);
            return pwError;
        }
        // Looked at before the others, so a stop request wins even while data keeps arriving.
        if (p[0].revents) return pwKilled;
        // poll() also reports a hang-up or an error on the socket, unasked, and these count as
        // ready; the next transfer then yields the actual error.
        return rc == 0 ? pwTimeout : pwReady;
    }
}

String LocalComputerName() {
    // The last byte is withheld from gethostname() and stays zero, so a name cut short is still
    // terminated.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return UTF8Decode(name);
}
