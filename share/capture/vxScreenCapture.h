// Copying a rectangle of the X display into a 32-bit image of a chosen size (scaled when the sizes differ),
// which the bitmap encoder then reads, and the grabber that finds which parts of a share changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/vxBitmap.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"
#include "share/capture/vxDirtyRegion.h"

class TXScreenCapture;

// Main thread (the live share's capture timer); holds its own connection to the display.
class TvxScreenCapture : public TObject {
  public:
    TvxScreenCapture();
    ~TvxScreenCapture() override;

    // Whether the display can be captured; otherwise the text says why.
    bool Ready() const;
    String ErrorText() const;
    TXScreenCapture& Display() { return *FDisplay; }

    const TRect& GetScreenBounds() const { return FScreenBounds; }
    void SetScreenBounds(const TRect& lRect) { SetScreenBounds(lRect, TSize{lRect.Width(), lRect.Height()}); }
    // Nothing when lCaptureRect is the current rectangle, even for another image size.
    void SetScreenBounds(const TRect& lCaptureRect, const TSize& lImageSize);
    const TSize& GetImageSize() const { return FImageSize; }
    int GetBitmapDataSize() const { return FBitmapDataSize; }
    // Kept for the options: an X image holds every mapped window, layered or not.
    bool GetCaptureLayeredWindows() const { return FCaptureLayeredWindows; }
    void SetCaptureLayeredWindows(bool v) { FCaptureLayeredWindows = v; }

    void Capture() { CaptureRect(FScreenBounds); }
    void Capture(const TRect& lSubRect);
    void ToBitmap(TvxBitmap& lBitmap);
    bool MapBitmap(TMapAccess lAccess, TBitmapData& lData);
    void UnmapBitmap(TBitmapData& lData) { lData.Data = nullptr; }

  private:
    void CaptureRect(const TRect& R);
    void ScaleIntoTarget(const TRect& lDest);
    bool Scaled() const { return FImageSize.cx != FScreenBounds.Width() || FImageSize.cy != FScreenBounds.Height(); }

    std::unique_ptr<TXScreenCapture> FDisplay;
    TRect FScreenBounds;
    TSize FImageSize;
    int FBitmapDataSize = 0;
    bool FCaptureLayeredWindows = true;
    // The rectangle at its own size: memory shared with the server where it offers it (a full frame is then
    // written there without a copy of ours), else FStagingMemory.
    uint8_t* FStaging = nullptr;
    std::vector<uint8_t> FStagingMemory;
    std::vector<uint8_t> FTarget; // the image, when it is scaled
};

enum TvxScreenGrabberInitializeResult { irSizeUnchanged, irSizeChanged, irAllocationError };

// How changes are found: the server's record of drawn areas where it keeps one, else a sparse pixel grid.
enum class TvxChangeDetection : uint8_t { Damage, Sampling };

class TvxScreenGrabber : public TObject {
  public:
    static constexpr int cCellSize = 32;
    static constexpr int cPhases = 8;
    static constexpr int cMacroblock = 16;
    static constexpr int cMaxWindows = 256;

    TvxScreenGrabber();
    ~TvxScreenGrabber() override;

    bool Ready() const { return FCapture->Ready(); }
    String ErrorText() const { return FCapture->ErrorText(); }
    TvxScreenCapture& GetCapture() { return *FCapture; }

    TvxScreenGrabberInitializeResult Initialize(const TRect& lCaptureRect, const TSize& lImageSize);
    // Rectangles in image coordinates, at most 16.
    void CaptureDirtyArea(const TRect*& lDirtyRects, int& lCount);
    void CaptureEntireArea(const TRect*& lRect);
    bool MapBitmap(TMapAccess lAccess, TBitmapData& lData) { return FCapture->MapBitmap(lAccess, lData); }
    void UnmapBitmap(TBitmapData& lData) { FCapture->UnmapBitmap(lData); }
    // Null when there is no image; otherwise an opaque copy of it the caller owns.
    std::unique_ptr<TvxBitmap> CloneBitmap();

    const TRect& GetShareRect() const { return FShareRect; }
    TvxChangeDetection GetChangeDetection() const { return FChangeDetection; }
    // Sampling is used where the display keeps no record of changes, whatever is asked.
    void SetChangeDetection(TvxChangeDetection v);
    bool GetComposited() const { return FComposited; }
    void SetComposited(bool v) { FComposited = v; }
    bool GetCaptureLayeredWindows() const { return FCaptureLayeredWindows; }
    void SetCaptureLayeredWindows(bool v) { FCaptureLayeredWindows = v; }
    bool GetCaptureForegroundWindow() const { return FCaptureForegroundWindow; }
    void SetCaptureForegroundWindow(bool v) { FCaptureForegroundWindow = v; }
    bool GetCaptureCursorWindow() const { return FCaptureCursorWindow; }
    void SetCaptureCursorWindow(bool v) { FCaptureCursorWindow = v; }
    bool GetCaptureCaret() const { return FCaptureCaret; }
    void SetCaptureCaret(bool v) { FCaptureCaret = v; }
    // Where the caret is on the screen (its top left); false when there is none. The X server keeps no caret,
    // so only a program that draws its own can tell; without a source no caret is followed.
    using TCaretSource = std::function<bool(TPoint& lScreenPos)>;
    void SetCaretSource(TCaretSource lSource) { FCaretSource = std::move(lSource); }
    static constexpr int cCaretWidth = 8, cCaretHeight = 32;
    bool GetAnnotationMode() const { return FAnnotationMode; }
    void SetAnnotationMode(bool v) { FAnnotationMode = v; }
    bool GetBlankOutNonShareWindows() const { return FBlankOutNonShareWindows; }
    void SetBlankOutNonShareWindows(bool v) { FBlankOutNonShareWindows = v; }
    int GetBitsPerPixel() const { return FBitsPerPixel; }
    int GetGridIndex() const { return FGridIndex; }

    // Windows whose pixels are blanked out of every captured image (a grey box crossed in white), process-wide;
    // nothing registers one yet. A window may also ask through its property cNonCaptureProperty (CARDINAL):
    // bit 0 set leaves it out of captured images when it covers a listed window, bit 1 set blanks a listed
    // window whatever covers it and also when blanking is off for the share.
    static constexpr const char* cNonCaptureProperty = "{545B7677-A2D7-4354-864A-640683571C83}";
    static void RegisterNonShareWindow(uint32_t lWindow);
    static void UnregisterNonShareWindow(uint32_t lWindow);
    static std::vector<uint32_t> NonShareWindows();

    // The sampling phase after lPhase: 0, 3, 6, 1, 4, 7, 2, 5 walk every cell's diagonal in eight frames.
    static int NextPhase(int lPhase) { return (lPhase + 3) % cPhases; }
    // Left and Top down, Right and Bottom up to the encoder's macroblocks.
    static TRect AlignToMacroblocks(const TRect& R);

  private:
    void TakeBaseline();
    bool SampleRow(int lY);
    void AddWindowRect(const TRect& lScreenRect);
    void DetectBySampling();
    void DetectByDamage();
    TRect ToImage(const TRect& lShareRelative) const;
    TRect ScreenRectOfImage(const TRect& lImageRect) const;
    TRect ImageRectOfScreen(const TRect& lScreenRect) const;
    void BlankOutNonShareWindows();
    void AddCaret();

    std::unique_ptr<TvxScreenCapture> FCapture;
    TRect FShareRect;
    TSize FShareSize;
    std::vector<uint32_t> FGrids[cPhases];
    TSize FGridSize;
    int FGridIndex = 0;
    std::vector<uint32_t> FScanline;
    std::vector<uint32_t> FWindows; // handled this frame; 0 stands for the root
    TvxDirtyRegion FDirtyRegion;
    int FFrameCounter = 0;
    TvxChangeDetection FChangeDetection = TvxChangeDetection::Damage;
    bool FComposited = false;
    bool FCaptureLayeredWindows = true;
    bool FCaptureForegroundWindow = false;
    bool FCaptureCursorWindow = false;
    bool FCaptureCaret = true;
    TCaretSource FCaretSource;
    TPoint FCaretPos; // (0,0): none seen
    bool FAnnotationMode = false;
    bool FBlankOutNonShareWindows = true;
    int FBitsPerPixel = 32;
    TRect FDirtyRects[16] = {};
    std::vector<TRect> FDamage;
};
