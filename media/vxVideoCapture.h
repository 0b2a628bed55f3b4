// Camera capture: the capture object's thread owns the device list, the chosen device's formats and
// inputs, and a start/stop state machine that callers drive from any thread. The concrete class captures
// from video4linux or from the video file that stands in for a camera (platform/video).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/vxVideoFrameParams.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"
#include "platform/video/VideoCapture.h"

enum TVideoInterlaceMode : uint8_t { imOff, imTopFieldFirst, imBottomFieldFirst };

struct TVideoFormat {
    bool Visible = false;
    bool Enabled = false;
    int32_t CaptureWidth = 0;
    int32_t CaptureHeight = 0;
    String Color;
    int32_t Bits = 0;
    double FrameRate = 0;
    int32_t Width = 0; // the size the user of the format wants; the engine's coding size
    int32_t Height = 0;
    TVideoInterlaceMode InterlaceMode = imOff;
};

// "640x480 YUY2, 16 bits, True, 640x480, 29.97 fps, True, 0"
String VideoFormatToString(const TVideoFormat& lFormat);
// Cuts the text field by field and stops at the first missing separator, the later fields keeping lFormat's
// values (Visible True and InterlaceMode imOff to begin with). Raises EConvertError for a frame rate
// outside the range of a double.
void StringToVideoFormat(const String& lText, TVideoFormat& lFormat);
TVideoFormat StringToVideoFormat(const String& lText);
// The rate as format texts and device files write it: general format, 4 significant digits, ".".
String VideoFrameRateToString(double lRate);

enum TVideoCaptureState : uint8_t {
    VideoStart,
    VideoStarting,
    VideoStarted,
    VideoStop,
    VideoStopping,
    VideoStopped,
    VideoError
};

// One captured frame as one packed buffer of 32-bit pixels, valid during the call only.
using TVideoCaptureEvent = std::function<void(const uint8_t* lBitmapBuffer, int32_t lBitmapSize)>;
// One captured frame plane by plane (a planar YUV 4:2:0 capture format), valid during the call only.
using TVideoCaptureExEvent = std::function<void(const TVideoFrameParams& lParams)>;

// A camera's own controls (brightness, contrast, exposure, white balance, focus ...), as the capture's
// controls dialog shows and changes them.
class ICaptureControls {
  public:
    virtual std::vector<TCaptureControlInfo> GetControls() = 0;
    // False with the reason when the camera refuses the value.
    virtual bool SetControl(uint32_t lId, int32_t lValue, String& lError) = 0;

  protected:
    ~ICaptureControls() = default;
};
// Shows the controls dialog of a device over lParent (the form that asked) and returns once it has closed.
// The program's windows provide it; without one no dialog exists.
using TCaptureControlsDialog =
    std::function<void(ICaptureControls& lControls, const String& lDevice, TObject* lParent)>;
void SetCaptureControlsDialog(TCaptureControlsDialog lDialog);

class TVideoCaptureBase : public TThread {
  public:
    TVideoCaptureBase();
    ~TVideoCaptureBase() override;

    // Set before Start; called on the capture's own thread.
    void SetOnCapture(TVideoCaptureEvent lHandler);
    void SetOnCaptureEx(TVideoCaptureExEvent lHandler);

    int32_t LastErrorCode() const;
    String LastErrorText() const;
    String LastLog() const;
    TVideoCaptureState VideoState() const { return FVideoState.load(); }
    double GetFrameRate() const { return FFrameRate.load(); }
    void SetFrameRate(double v) { FFrameRate = v; }
    bool GetAutoDetect() const { return FAutoDetect; }
    void SetAutoDetect(bool v) { FAutoDetect = v; }

    virtual String GetDevices();
    virtual String GetDevice();
    virtual void SetDevice(const String& Value);
    virtual String GetFormats();
    virtual String GetFormat();
    virtual void SetFormat(const String& Value);
    virtual void ClearFormats();
    virtual String GetInputs();
    virtual String GetInput();
    virtual void SetInput(const String& Value);
    // The stored orientation code of the picture; the capture itself does not turn frames by it.
    virtual uint8_t GetVideoOrientation();
    virtual void SetVideoOrientation(uint8_t Value);
    virtual void RefreshDevices() {}
    virtual String Device_Index(int32_t lIndex);
    virtual int32_t Device_Count();
    virtual String Format_Index(int32_t lIndex);
    virtual double Format_FrameRate_Index(int32_t) { return 0; }
    virtual int32_t Format_Count();
    virtual String Input_Index(int32_t lIndex);
    virtual int32_t Input_Count();
    // Whether the chosen device has a dialog of its own controls, and that dialog over lParent.
    virtual bool DialogExists() { return false; }
    virtual void ShowDialog(TObject* lParent) {}
    // The orientation a device gives a picture of that orientation: here always the same.
    virtual uint8_t DeviceOrientation(uint8_t lOrientation) { return lOrientation; }
    // Asks the capture thread to start (or stop) and waits up to Timeout ms; a time-out leaves the request
    // standing.
    virtual bool Start(uint32_t Timeout);
    virtual bool Stop(uint32_t Timeout);
    virtual String DefaultVideoDevice(const std::vector<String>& lDevices);

    static int32_t GetBitmapBufferSize(uint8_t ColorType, int32_t Width, int32_t Height);

  protected:
    void SetLastLog(const String& Text);
    void SetCaptureError(int32_t Code, const String& Text);
    void Raise(const uint8_t* lBuffer, int32_t lSize);
    void RaiseEx(const TVideoFrameParams& lParams);

    mutable TCriticalSection FLock;
    std::vector<String> FDevices VX_GUARDED_BY(FLock);
    String FDevice VX_GUARDED_BY(FLock);
    std::vector<String> FFormats VX_GUARDED_BY(FLock);
    String FFormat VX_GUARDED_BY(FLock);
    std::vector<String> FInputs VX_GUARDED_BY(FLock);
    String FInput VX_GUARDED_BY(FLock);
    int32_t FLastErrorCode VX_GUARDED_BY(FLock) = 0;
    String FLastErrorText VX_GUARDED_BY(FLock);
    String FLastLog VX_GUARDED_BY(FLock);
    uint8_t FVideoOrientation VX_GUARDED_BY(FLock) = 0;
    // Requests (VideoStart, VideoStop) from any thread; results from the capture thread.
    std::atomic<TVideoCaptureState> FVideoState{VideoStopped};
    // Set after each request and at the end, so the capture thread sleeps until there is work.
    TEvent FRequested{false, false};

  private:
    bool Request(TVideoCaptureState lRequest, TVideoCaptureState lDone, uint32_t Timeout);
    std::atomic<double> FFrameRate{0};
    std::atomic<bool> FAutoDetect{false};
    TCriticalSection FLockForStartStop;
    TCriticalSection FCaptureLock;
    TVideoCaptureEvent FOnCapture VX_GUARDED_BY(FCaptureLock);
    TVideoCaptureExEvent FOnCaptureEx VX_GUARDED_BY(FCaptureLock);
};

class TVideoCapture : public TVideoCaptureBase, public ICaptureControls {
  public:
    // Lists the devices and starts the capture thread.
    TVideoCapture();
    ~TVideoCapture() override;

    void SetDevice(const String& Value) override;
    void RefreshDevices() override;
    double Format_FrameRate_Index(int32_t lIndex) override;
    // A video4linux camera's controls; the video file has none, so it has no dialog.
    bool DialogExists() override;
    void ShowDialog(TObject* lParent) override;
    std::vector<TCaptureControlInfo> GetControls() override;
    bool SetControl(uint32_t lId, int32_t lValue, String& lError) override;

  protected:
    void Execute() override;
    void TerminatedSet() override { FRequested.SetEvent(); }

  private:
    // The chosen device as the platform lists it; false when it is not there.
    bool ChosenDevice(TCaptureDeviceInfo& lInfo);
    void StartCapture();
    void ReleaseGraph();
    std::unique_ptr<TCaptureStream> FStream; // capture thread
};
