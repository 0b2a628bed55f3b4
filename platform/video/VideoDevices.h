// Cameras coming and going, as udev announces video4linux capture devices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/rtl/SysUtils.h"

enum class TVideoDeviceChange : uint8_t { Added, Removed };

// What a udev event of a device means for the camera list: only capture devices count (a camera's metadata
// node or an output-only device is no camera). lCapabilities is udev's ID_V4L_CAPABILITIES, null when the
// event carries none (removals often do not), which counts as a camera.
std::optional<TVideoDeviceChange> VideoDeviceChangeOf(const char* lAction, const char* lSubsystem,
                                                      const char* lCapabilities);

// Listens on its own thread from creation to destruction; the handler runs on that thread with the device
// node ("/dev/video0"), and never after the destructor returns. Changes that are no udev event (the video
// file that stands in for a camera, VideoCapture.h) reach it on the thread that makes them.
class TVideoDeviceMonitor {
  public:
    using THandler = std::function<void(TVideoDeviceChange lChange, const String& lDeviceNode)>;
    explicit TVideoDeviceMonitor(THandler lHandler);
    ~TVideoDeviceMonitor();
    TVideoDeviceMonitor(const TVideoDeviceMonitor&) = delete;
    TVideoDeviceMonitor& operator=(const TVideoDeviceMonitor&) = delete;
    // False when udev could not be reached: no notices come then.
    bool Listening() const;

    struct TImpl;

  private:
    friend void NotifyVideoDeviceChange(TVideoDeviceChange lChange, const String& lDeviceNode);
    THandler FHandler;
    std::unique_ptr<TImpl> F;
};

// Tells every monitor of a camera that came or went without udev knowing.
void NotifyVideoDeviceChange(TVideoDeviceChange lChange, const String& lDeviceNode);
