// The desktop's status area (a system tray host, on X11 through the XEmbed tray protocol): one icon with its
// picture and tool tip, the mouse buttons pressed and released on it, balloon messages and its place on the
// screen. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Types.h"

class TPlatformTrayIcon {
  public:
    enum class TMouseAction : uint8_t { Down, Up, DoubleClick };
    // The button, and the pointer's screen position at that moment.
    using TMouseHandler = std::function<void(TMouseAction lAction, TMouseButton lButton, int lX, int lY)>;
    enum class TMessageIcon : uint8_t { None, Information, Warning, Critical };

    TPlatformTrayIcon();
    ~TPlatformTrayIcon();
    TPlatformTrayIcon(const TPlatformTrayIcon&) = delete;
    TPlatformTrayIcon& operator=(const TPlatformTrayIcon&) = delete;

    // Whether the desktop has a status area now.
    static bool Available();
    void SetIcon(const TBitmap& lPicture);
    void SetToolTip(const String& lText);
    String GetToolTip() const;
    // False when the desktop has no status area to take the icon.
    bool Show();
    void Hide();
    bool GetVisible() const;
    // The icon's place on the screen; empty while it is not shown.
    TRect GetGeometry() const;
    void ShowMessage(const String& lTitle, const String& lText, TMessageIcon lIcon, int lTimeoutMs);

    TMouseHandler OnMouse;

  private:
    struct TImpl;
    std::unique_ptr<TImpl> F;
};
