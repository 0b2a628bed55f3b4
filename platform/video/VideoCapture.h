// Camera capture on video4linux (through libv4l2, which also opens the cameras that need a helper), and a
// capture source that plays a video file (read with libavformat) behind the same interface, so that a computer
// without a camera runs the whole video path. Frames are handed on as 32-bit pixels (B, G, R, A), or, for
// the planar format "I420", as YUV 4:2:0 planes; rows top-down.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"

struct TCaptureDeviceInfo {
    String Name;      // shown to the user and chosen by
    std::string Node; // "/dev/video0", or the video file's path
    bool File = false;
};

// One frame shape a device offers: Color is the four-character code the format lists use ("YUY2",
// "MJPG", "NV12", "I420"; "RGB" for uncompressed 24- or 32-bit pixels).
struct TCaptureFormatInfo {
    String Color;
    int32_t Bits = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    double FrameRate = 0;
};

// The video file played as a camera; empty: none. The environment variable VX_VIDEO_CAPTURE_FILE gives the
// default, a setting may replace it.
void SetVideoCaptureFile(const std::string& lPath);
std::string VideoCaptureFile();

// The capture devices: every video4linux node that captures, then the video file when one is set.
std::vector<TCaptureDeviceInfo> EnumerateCaptureDevices();
// A device's formats (the file offers its own size and rate, as 32-bit pixels; it plays at any size, also as
// "I420") and its analogue inputs.
std::vector<TCaptureFormatInfo> EnumerateCaptureFormats(const TCaptureDeviceInfo& lDevice);
std::vector<String> EnumerateCaptureInputs(const TCaptureDeviceInfo& lDevice);

// One of a camera's own controls. A button has no value; a read-only control is shown and not changed; an
// inactive one is changed by another control first (a manual exposure while the automatic one is on).
struct TCaptureControlInfo {
    enum TKind : uint8_t { ckInteger, ckBoolean, ckMenu, ckButton };
    uint32_t Id = 0;
    String Name;
    TKind Kind = ckInteger;
    int32_t Minimum = 0;
    int32_t Maximum = 0;
    int32_t Step = 1;
    int32_t Default = 0;
    int32_t Value = 0;
    std::vector<std::pair<int32_t, String>> MenuItems; // value and text
    bool ReadOnly = false;
    bool Inactive = false;
};

// A device's controls as they stand now (none for the video file, which has none, or a device that is gone),
// and the change of one; false with the reason when the device refuses it.
std::vector<TCaptureControlInfo> EnumerateCaptureControls(const TCaptureDeviceInfo& lDevice);
bool SetCaptureControl(const TCaptureDeviceInfo& lDevice, uint32_t lId, int32_t lValue, String& lError);

// One captured frame, valid during the call only: 32-bit pixels in plane 0, or Y, U and V planes (the
// chroma planes half as wide and high) when Planar.
struct TCaptureFrame {
    bool Planar = false;
    const uint8_t* Planes[3] = {nullptr, nullptr, nullptr};
    int32_t Pitches[3] = {0, 0, 0};
    int32_t Width = 0;
    int32_t Height = 0;
};

// A running capture: frames arrive on its own thread until it is destroyed.
class TCaptureStream {
  public:
    using TFrameHandler = std::function<void(const TCaptureFrame& lFrame)>;
    virtual ~TCaptureStream() = default;

    enum TFailure : uint8_t { cfNone, cfNoDevice, cfSetFormat, cfStart };
    struct TResult {
        std::unique_ptr<TCaptureStream> Stream;
        TFailure Failure = cfNone;
        String Error;
    };
    // lInput is an index into the device's inputs (-1: leave it); lFrameRate 0 keeps the format's own.
    static TResult Open(const TCaptureDeviceInfo& lDevice, const TCaptureFormatInfo& lFormat, double lFrameRate,
                        int lInput, TFrameHandler lHandler);
};
