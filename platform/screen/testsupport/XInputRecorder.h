// For tests: a managed window on the display of DISPLAY that notes every pointer and key event it receives,
// as text ("move 30,40", "key-down Control_L", "button-down 3 ctrl", "button-up 3 ctrl", "key-up Control_L"),
// on a connection and a thread of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxtest {

class TXInputRecorder {
  public:
    TXInputRecorder(int x, int y, int w, int h);
    ~TXInputRecorder();
    TXInputRecorder(const TXInputRecorder&) = delete;
    TXInputRecorder& operator=(const TXInputRecorder&) = delete;
    bool Ready() const { return FWindow != 0; }
    uint32_t Window() const { return FWindow; }
    std::string Id() const { return std::to_string(FWindow); }
    // What arrived so far, oldest first; Clear forgets it.
    std::vector<std::string> Events();
    void Clear();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    uint32_t FWindow = 0;
};

} // namespace vxtest
