// Message-mode local pipes in place of the system's named pipes: AF_UNIX stream sockets in the private
// per-user folder, each message preceded by its length (4 bytes, little-endian). Both ends check that the
// peer runs as the same user. Error codes are those of the system the programs were written for, so the
// components above keep their meaning (109: the other end went away).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/Types.h"

inline constexpr int ERROR_FILE_NOT_FOUND = 2;
inline constexpr int ERROR_ACCESS_DENIED = 5;
inline constexpr int ERROR_INVALID_HANDLE = 6;
inline constexpr int ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr int ERROR_INVALID_DATA = 13;
inline constexpr int ERROR_GEN_FAILURE = 31;
inline constexpr int ERROR_BROKEN_PIPE = 109;
inline constexpr int ERROR_SEM_TIMEOUT = 121;
inline constexpr int ERROR_PIPE_BUSY = 231;
inline constexpr int ERROR_NO_DATA = 232;
inline constexpr int ERROR_PIPE_NOT_CONNECTED = 233;
inline constexpr int ERROR_MORE_DATA = 234;
inline constexpr int ERROR_PIPE_CONNECTED = 535;
inline constexpr int ERROR_IO_PENDING = 997;

// The largest message a pipe end accepts; a longer announced length ends the connection before anything
// is allocated for it.
inline constexpr uint32_t cMaxPipeMessage = 16 * 1024 * 1024;

// The error code for an errno value (0, the end of the stream, is a broken pipe).
int PipeErrorFromErrno(int Errno);

// A manual-reset event that poll() can wait on (eventfd). Not copyable.
class TPollEvent {
  public:
    explicit TPollEvent(bool InitialState = false);
    ~TPollEvent();
    TPollEvent(const TPollEvent&) = delete;
    TPollEvent& operator=(const TPollEvent&) = delete;
    void SetEvent();
    void ResetEvent();
    bool IsSet() const;
    int Handle() const { return FFd; }

  private:
    int FFd;
};

struct TPeerCredentials {
    pid_t Pid = 0;
    uid_t Uid = 0;
    gid_t Gid = 0;
};
bool GetPeerCredentials(int Socket, TPeerCredentials& Credentials);
// The one rule for both ends: the peer runs as the user lUid (this process's effective user in use).
bool PeerAllowed(const TPeerCredentials& Credentials, uid_t lUid);

// The socket file of a pipe name inside the private folder; names that are not plain short file names are
// replaced by a hash of the name.
std::string PipeSocketPath(const String& PipeName);

// A listening pipe: owns the name (a lock file beside the socket) until it is closed.
class TPipeListenSocket {
  public:
    TPipeListenSocket() = default;
    ~TPipeListenSocket() { Close(); }
    TPipeListenSocket(const TPipeListenSocket&) = delete;
    TPipeListenSocket& operator=(const TPipeListenSocket&) = delete;
    // Answers 0 or an error code (ERROR_PIPE_BUSY when another server holds the name).
    int Open(const String& PipeName);
    void Close();
    int Handle() const { return FFd; }
    const std::string& Path() const { return FPath; }
    // Takes one waiting client: checks its credentials and greets it. Answers the connected socket
    // (non-blocking) or -1 with lError: ERROR_IO_PENDING when none waits, ERROR_ACCESS_DENIED for a peer of
    // another user, ERROR_NO_DATA when it left before the greeting.
    int Accept(int& lError);

  private:
    int FFd = -1;
    int FLockFd = -1;
    std::string FPath;
    ino_t FInode = 0;
};

// Connects to the server of PipeName and waits up to lWaitTime ms for its greeting, calling lWhileWaiting
// every few milliseconds meanwhile (a server of the same thread needs it to serve its listener). Answers the
// connected socket (non-blocking) or -1 (no server, a server of another user, refused, or no greeting in time).
int ConnectPipe(const String& PipeName, uint32_t lWaitTime, const std::function<void()>& lWhileWaiting = nullptr);
// Closes and forgets a socket handle (-1 is left alone).
void ClosePipe(int& Socket);
// Ends both directions of a connection, so that the other end sees the end at once.
void ShutdownPipe(int Socket);

// Transfers on a connected (non-blocking) pipe socket: answer the bytes moved, 0 when the call would block,
// or -1 with lError set (ERROR_BROKEN_PIPE when the other end has gone).
ptrdiff_t PipeReceive(int Socket, void* lBuffer, size_t lCount, int& lError);
ptrdiff_t PipeSend(int Socket, const void* lBuffer, size_t lCount, int& lError);

enum TPipeWaitResult : uint8_t { pwReady, pwKilled, pwTimeout, pwError };
// Waits up to lTimeoutMs (-1: no limit) until lKill is set (pwKilled, checked first), or until the socket
// is readable (or writable, with lWantWrite) or lData is set (pwReady). Without a socket (-1) or a data event
// (null) only the others count. pwError with lError on failure.
TPipeWaitResult WaitPipe(const TPollEvent& lKill, int Socket, bool lWantWrite, const TPollEvent* lData, int lTimeoutMs,
                         int& lError);

// The computer's name (pipes reach this computer only); empty when it cannot be read.
String LocalComputerName();

// Collects length-prefixed messages from a byte stream. The body is grown as its bytes arrive, so a peer
// that announces a long message and sends nothing costs nothing.
class TPipeMessageReader {
  public:
    explicit TPipeMessageReader(uint32_t lMaxSize = cMaxPipeMessage) : FMax(lMaxSize) {}
    // Where the next read may store bytes, and how many.
    uint8_t* Space(size_t& lCount);
    // lCount bytes were stored at Space(); false when an announced length is above the limit.
    bool Commit(size_t lCount);
    bool HasMessage() const { return FComplete; }
    // The complete message (possibly empty); the reader then starts on the next one.
    TBytes TakeMessage();
    size_t Capacity() const { return FBody.capacity(); }

  private:
    const uint32_t FMax;
    uint8_t FHeader[4] = {};
    size_t FHeaderGot = 0;
    uint32_t FLength = 0;
    size_t FBodyGot = 0;
    TBytes FBody;
    bool FComplete = false;
};

// The bytes of one message as they go on the wire: the length, lPrefix, then lBuffer.
TBytes EncodePipeMessage(const void* lPrefix, size_t lPrefixCount, const void* lBuffer, size_t lCount);
