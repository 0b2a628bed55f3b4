// Routines several parts of the contact-list program share: presence words and their display texts,
// contact pictures with the built-in fall-back images, stream and URL helpers, the nudge shake of a chat
// window, random texts, and the still picture the settings pages take from a camera.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "contacts/protocol/LQ.APSSession.h"
#include "contacts/protocol/LQ.Types.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"
#include "platform/video/VideoCapture.h"

class TBitmap;
class TCommonCustomForm;

// Any letter case; a word outside the table (also "unknown") reads as csDefault.
TPresenceState InternalStatusStrToStatusType(const String& lWord);
// Translated.
String PresenceStateToUIString(TPresenceState lState);
// Every line feed without a carriage return before it becomes CR LF.
String ConvertDisplayMessage(const String& lText);

// The program's built-in pictures, as PNG.
enum TLQBuiltInPicture : uint8_t { bpNoPicture, bpDefaultPicture, bpUnknownPicture, bpOfflinePicture };
const TBytes& BuiltInPicture(TLQBuiltInPicture lPicture);
// Loads the picture or a fall-back image; true when the default image was used.
bool LoadPictureOrDefault(TBitmap& lBitmap, TStream* lPicture, bool lHasPicture, bool lDefault);
// False when either is missing.
bool BytesToMemoryStream(const TBytes& lBytes, TMemoryStream* lStream);
void CopyMemoryStream(TStream& lSource, TMemoryStream& lTarget);
// From the last "/" on; the whole text without one.
String GetURLTail(const String& lText);
// lLength characters of "abcdefghijklmnopqrstuvwxyz0123456789" from the system's random source.
String RandomString(int32_t lLength);
// "<ISO 639 language>-<ISO 3166 country>" of the locale the program runs in.
void GetLocaleName(String& lText);
// The nudge: lCount rounds of four 10-pixel jolts, each drawn and held for 10 ms.
void ShakeForm(TCommonCustomForm& lForm, int32_t lCount);
// "Unable to communicate with server. Please try again." in a message box.
void ShowCommunicationError();
void SetFormTop(TCommonCustomForm& lForm, int32_t lValue);
void SetFormLeft(TCommonCustomForm& lForm, int32_t lValue);

// The format a still picture is taken in: the first 320 x 240 in 24-bit RGB, else the first 320 x 240;
// -1 when none fits.
int32_t ChooseStillImageFormat(const std::vector<TCaptureFormatInfo>& lFormats);

// A still picture from a camera for the user's own picture. The camera's thread and the main thread share
// the last frame; either side skips its work while the other holds it, neither waits (but for the frame of a
// paused capture, which the camera's thread leaves alone).
class TStillImageCapture : public TObject {
  public:
    static constexpr int32_t cWidth = 320, cHeight = 240;
    TStillImageCapture();
    ~TStillImageCapture() override;
    TStillImageCapture(const TStillImageCapture&) = delete;
    TStillImageCapture& operator=(const TStillImageCapture&) = delete;

    bool HasBitMap();
    // Owned by the capture object; null while the camera's thread holds the frame or before a frame came.
    TBitmap* GetVideoBitmap();
    // Frees lBitmap; a new 320 x 240 copy of the last frame when there is one and it is free now.
    void CreateCopyVideoBitmap(TBitmap*& lBitmap);
    bool GetEnabled() const;
    void SetEnabled(bool v);
    void SetCameraName(const String& v);
    // While paused the camera keeps running and the last frame stays as it was.
    bool GetPaused() const { return FPaused.load(); }
    void SetPaused(bool v) { FPaused = v; }
    const std::vector<TCaptureDeviceInfo>& GetVideoDevices() const { return FVideoDevices; }
    // Frames taken into the picture so far (any thread).
    int32_t GetFrameCount() const { return FFrameCount.load(); }
    // Raised on the camera's thread after a frame was taken.
    TNotifyEvent FOnFrameChanged;

  private:
    // A running camera's thread may hold the frame: the main thread then skips. A paused one takes the lock
    // no more, so waiting is bounded by the one copy it may still be making.
    bool LockFrame() VX_TRY_ACQUIRE(true, FVideoLock);
    void ChooseDevice();
    void Start();
    void Stop();
    void OnFrame(const TCaptureFrame& lFrame);

    std::unique_ptr<TCaptureStream> FCapture;
    std::vector<TCaptureDeviceInfo> FVideoDevices;
    std::unique_ptr<TBitmap> FVideoBitmap;
    TCaptureFormatInfo FVideoFormat;
    int32_t FDevice = -1;
    std::atomic<bool> FPaused{false};
    String FCameraName;
    TCriticalSection FVideoLock;
    // The last frame, B G R A top-down, guarded by FVideoLock.
    std::vector<uint8_t> FvxVideoBitmap VX_GUARDED_BY(FVideoLock);
    int32_t FFrameWidth VX_GUARDED_BY(FVideoLock) = 0;
    int32_t FFrameHeight VX_GUARDED_BY(FVideoLock) = 0;
    std::atomic<uint32_t> FBitmapSize{0};
    std::atomic<int32_t> FFrameCount{0};
};
