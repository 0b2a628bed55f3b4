// flock on a lock file; released by close, also when the process dies.
#include "platform/win/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/rtl/SysUtils.h"

namespace {
// flock has no wake-up for a waiter that must give up in time, so a waiter retries at this pace.
constexpr auto cRetryPause = std::chrono::milliseconds(2);
} // namespace

TFileLock::TFileLock(const String& lPath) : FPath(lPath) {}

TFileLock::~TFileLock() {
    Release();
}

bool TFileLock::Acquire(uint32_t lTimeoutMs) {
    if (FHeld) return true;
    if (FFd < 0) FFd = ::open(ToNativePath(FPath).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (FFd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lTimeoutMs);
    for (;;) {
        if (::flock(FFd, LOCK_EX | LOCK_NB) == 0) return FHeld = true;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(cRetryPause);
    }
    ::close(FFd);
    FFd = -1;
    return false;
}

void TFileLock::Release() {
    if (FFd >= 0) ::close(FFd); // drops the lock
    FFd = -1;
    FHeld = false;
}
