// For tests: top-level windows made on the display of DISPLAY, in this process or in a probe program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxtest {

// Top-level windows of the calling process on the display of DISPLAY, mapped at once and destroyed with the
// object; no _NET_WM_PID is set, so the server's record of the connection tells whose they are.
struct TXWindowSpec {
    std::string Title;
    std::string ClassName = "VxProbe";
    int Owner = -1;       // index of an earlier window of the same object this one is transient for
    bool Utility = false; // _NET_WM_WINDOW_TYPE_UTILITY
    int Width = 200, Height = 120;
};
class TXTestWindows {
  public:
    explicit TXTestWindows(const std::vector<TXWindowSpec>& lSpecs);
    ~TXTestWindows();
    TXTestWindows(const TXTestWindows&) = delete;
    TXTestWindows& operator=(const TXTestWindows&) = delete;
    bool Ready() const { return !FWindows.empty(); }
    const std::vector<uint32_t>& Windows() const { return FWindows; }
    // Serves the display's events until the connection ends (the server went, or killed this client); then
    // Xlib ends the process, so a probe never outlives the display of a test that stopped early.
    [[noreturn]] void ServeUntilTheDisplayEnds();

  private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::vector<uint32_t> FWindows;
};
// One window filled with a colour (0xRRGGBB), over a connection of its own, mapped at once. Unmanaged ones
// stand where asked with or without a window manager; managed ones get its frame and focus.
class TXColourWindow {
  public:
    TXColourWindow(int x, int y, int w, int h, uint32_t lColour, bool lManaged = false);
    ~TXColourWindow();
    TXColourWindow(const TXColourWindow&) = delete;
    TXColourWindow& operator=(const TXColourWindow&) = delete;
    // Destroys the window now.
    void Close();
    uint32_t Window() const { return FWindow; }
    std::string Id() const { return std::to_string(FWindow); }

  private:
    void* FDisplay = nullptr;
    uint32_t FWindow = 0;
};

// The same windows in a process of their own: "title/class/owner/utility" per window (owner -1 for none,
// utility 0 or 1), for the probe program's command line.
std::string XWindowSpecArgument(const TXWindowSpec& lSpec);
bool ParseXWindowSpec(const std::string& lArgument, TXWindowSpec& lSpec);

} // namespace vxtest
