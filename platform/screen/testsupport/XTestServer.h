// For tests: an X server of the test's own, and a stand-in for a compositing manager on it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

namespace vxtest {

// Xvfb for one test; DISPLAY points at it meanwhile and is restored at the end of the scope.
class TXvfb {
  public:
    TXvfb() = default;
    ~TXvfb();
    TXvfb(const TXvfb&) = delete;
    TXvfb& operator=(const TXvfb&) = delete;
    // Starts the server and waits until it takes connections.
    bool Start();

  private:
    pid_t FPid = -1;
    std::string FOld;
    bool FHadOld = false;
};

// Plays a compositing manager on the display of DISPLAY: owns the manager's selection while on.
class TFakeCompositor {
  public:
    TFakeCompositor();
    ~TFakeCompositor();
    TFakeCompositor(const TFakeCompositor&) = delete;
    TFakeCompositor& operator=(const TFakeCompositor&) = delete;
    bool Ready() const;
    void Set(bool on);

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace vxtest
