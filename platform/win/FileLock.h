// A lock file in place of a named mutex between processes: an exclusive flock on a file beside the data it
// guards. The file itself stays; removing it would let two processes lock two different files.
#pragma once

#include <cstdint>

#include "platform/rtl/Types.h"

class TFileLock {
  public:
    explicit TFileLock(const String& lPath);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Waits up to lTimeoutMs (monotonic); false when another holder kept it that long or the file cannot
    // be opened.
    bool Acquire(uint32_t lTimeoutMs);
    void Release();
    bool GetHeld() const { return FHeld; }

  private:
    String FPath;
    int FFd = -1;
    bool FHeld = false;
};
