// The animated pointer sprite of annotation: the local participant's inside the overlay's paint box, or
// another participant's in a small borderless window of its own that every click passes through. A sprite
// sheet of frames, a label with the owner's name that fades after two seconds without movement.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TTimer;
class TXKeepAbove;
class TvxAnnotationWindow;

// The "Settings" of one sprite sheet.
struct TvxPointerSpriteSettings {
    int32_t FrameWidth = 32, FrameHeight = 32, FrameCount = 1, ColCount = 1;
    int32_t HotSpotX = 0, HotSpotY = 0;
    int32_t Interval = 50; // milliseconds a frame; negative plays backwards
    int32_t Scale = 1;     // the sheet's frames are this many times larger than shown
};
// The settings of the program's sprite for a pointer id (the defaults for ids without a sheet).
TvxPointerSpriteSettings PointerSpriteSettings(int32_t lPointerID);
// Whether the program holds a sheet for the id.
bool HasPointerSprite(int32_t lPointerID);

class TvxAnnotationPointerSprite : public TObject {
  public:
    using TTicks = std::function<uint64_t()>;

    // Another participant's pointer in a window of its own, above the owner layer's form when one is given.
    TvxAnnotationPointerSprite(int32_t lAnnotatorID, int32_t lPointerID, const String& lAnnotatorName,
                               bool lHideOnAppMinimize, bool lKeepOnTop, TFmxObject* lOwnerLayer);
    // The local participant's pointer: a paint box inside lParent that takes no clicks, hidden at first.
    static std::unique_ptr<TvxAnnotationPointerSprite> CreateLocalPointer(int32_t lAnnotatorID, int32_t lPointerID,
                                                                          const String& lAnnotatorName,
                                                                          bool lHideOnAppMinimize, bool lKeepOnTop,
                                                                          TControl* lParent);
    ~TvxAnnotationPointerSprite() override;
    TvxAnnotationPointerSprite(const TvxAnnotationPointerSprite&) = delete;
    TvxAnnotationPointerSprite& operator=(const TvxAnnotationPointerSprite&) = delete;

    // Puts the hot spot at the screen point.
    void Move(int32_t lX, int32_t lY);
    void MoveToVirtual(const TvxAnnotationWindow& lWindow, float lX, float lY);
    void Show();
    void Hide();
    void ShowAtNextMove();
    void SetVisible(bool lValue);
    bool GetVisible() const { return FVisible; }
    void SetViewRotateAngle(int32_t lAngle);
    // Another participant's pointer stays above this window of another program (a shared window kept on top)
    // in the window manager's stacking order while it shows; 0: no such window.
    void KeepAbove(uint32_t lWindow);
    uint32_t KeptAbove() const { return FKeepAbove; }

    // One animation step at the tick count (the timer calls it with the system's ticks).
    void Step(uint64_t lTicks);
    void PaintFrame(TCanvas& lCanvas);

    int32_t AnnotatorID() const { return FAnnotatorID; }
    const String& AnnotatorName() const { return FAnnotatorName; }
    int32_t PointerID() const { return FPointerID; }
    TSize FrameSize() const { return FFrameSize; }
    TSize LayerSize() const { return FLayerSize; }
    TPoint HotSpot() const { return FHotSpot; }
    int32_t FrameIndex() const { return FFrameIndex; }
    bool Animated() const { return FTimer != nullptr; }
    bool Placed() const { return FLocation.X != cNotPlaced; }
    TPoint Location() const { return FLocation; }
    float LabelAlpha() const { return FTextAlpha; }
    float LabelAlphaDelta() const { return FTextAlphaDelta; }
    // The remote pointer's window (none for the local pointer).
    TForm* Form() const { return FForm.get(); }
    TTicks Ticks;

  private:
    static constexpr int32_t cNotPlaced = INT32_MAX;
    TvxAnnotationPointerSprite(int32_t lAnnotatorID, int32_t lPointerID, const String& lAnnotatorName,
                               bool lHideOnAppMinimize, bool lKeepOnTop);
    void Place();
    void Repaint();
    void TimerTick(TObject*);
    void ShapeForm();
    void ShapeInputInFrame();
    void UpdateKeeper();

    std::unique_ptr<TForm> FForm;
    uint32_t FKeepAbove = 0;
    std::unique_ptr<TXKeepAbove> FKeeper; // while the form shows over FKeepAbove; goes before the form
    TPaintBox* FPaintBox = nullptr;       // owned by its parent, which may go first
    TWeak<TControl> FParent;
    uint64_t FLastUpdateAnimationParams = 0;
    int32_t FAnnotatorID, FPointerID;
    String FAnnotatorName;
    std::unique_ptr<TBitmap> FFilmStrip;
    TvxPointerSpriteSettings FSettings;
    TAlphaColor FTextBGColor = 0x80FFFFFF, FTextFGColor = 0xFE000000;
    TRectF FTextRect;
    TSize FFrameSize, FLayerSize;
    TPoint FHotSpot;
    int32_t FFrameCount = 1, FColCount = 1, FInterval = 50, FFrameIndex = 0, FFrameDelta = 1;
    TPoint FLocation{cNotPlaced, 0};
    std::unique_ptr<TTimer> FTimer;
    int32_t FStillFrames = 0, FFadeAfter = 0;
    float FTextAlpha = 1, FTextAlphaDelta = 0;
    bool FVisible = false, FHideOnAppMinimize, FKeepOnTop;
    bool FHasLabel = false;
    bool FComposited = false;
    std::vector<TRect> FShape; // the window's bounding shape last set
    uint32_t FShapedFrame = 0; // the window manager's frame the input shape was last set in
    int FFrameChecks = 0;
};
