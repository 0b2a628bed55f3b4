// The overlay window of annotation: a borderless, always-on-top window laid over a share view or a shared
// screen area, following it as it moves or resizes, with the annotator's editor on its paint box. In select and
// view modes clicks where nothing is drawn fall through to the window beneath (the window's input shape holds
// only the drawn areas); in the drawing modes the overlay takes every click.
//
// With a compositing manager the window is see-through. Without one (plain X servers) a window cannot show what
// lies beneath it, so it shows only its drawn pixels in select and view modes (its bounding shape), and in the
// drawing modes it paints a picture of the screen beneath, taken when the mode began, under the annotations.
#pragma once

#include <functional>
#include <memory>

#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TTimer;
class TXKeepAbove;
class TvxAnnotator;
class TvxBitmap;

class TFormAnnotationOverlay : public TForm {
  public:
    // The target's rectangle on the screen (empty: the target is not shown, nor is the overlay).
    using TTargetRect = std::function<TRect()>;
    static constexpr uint32_t cFollowMs = 50;

    TFormAnnotationOverlay(TvxAnnotator& lAnnotator, TTargetRect lTarget);
    ~TFormAnnotationOverlay() override;
    TFormAnnotationOverlay(const TFormAnnotationOverlay&) = delete;
    TFormAnnotationOverlay& operator=(const TFormAnnotationOverlay&) = delete;

    // Opens the annotator's editor on the overlay and shows it over the target.
    void Open(bool lForceViewMode = false);
    // Closes the editor (the annotator keeps its styles and mode) and hides the overlay.
    void CloseOverlay();
    bool IsOpen() const { return FOpen; }
    // Moves onto the target when it moved; the timer calls it.
    void FollowTarget();
    // Applies the input (and, without compositor, the bounding) shape of the current mode and drawing.
    void UpdateShape();
    // While open, the overlay stays above this window of another program (the shared window beneath it) in
    // the window manager's stacking order, also when the user raises that window; 0: no such window.
    void KeepAbove(uint32_t lWindow);
    // Whether clicks where nothing is drawn fall through in this mode.
    static bool PassesInputThrough(uint8_t lMode);

    // Paints what lies beneath the overlay, for the drawing modes without compositor; without it the overlay
    // shows a picture of the screen taken when such a mode began.
    std::function<void(TCanvas& lCanvas, const TRectF& lRect)> OnPaintBackdrop;

    TPaintBox* PaintBoxOverlay = nullptr;

  private:
    void PaintBackdrop(TObject*, TCanvas* lCanvas, const TRectF&);
    void EditorChanged();
    void GrabBackdrop();
    void UpdateKeeper();

    TvxAnnotator& FAnnotator;
    TTargetRect FTarget;
    std::unique_ptr<TTimer> FFollowTimer;
    std::unique_ptr<TTimer> FShapeTimer; // reshapes once after a burst of changes
    std::unique_ptr<TvxBitmap> FShapeSurface;
    std::unique_ptr<TBitmap> FBackdrop;
    uint32_t FKeepAbove = 0;
    std::unique_ptr<TXKeepAbove> FKeeper; // while open over FKeepAbove; goes before the window
    bool FOpen = false;
    bool FComposited = false;
    bool FLastPassThrough = true;
    uint64_t FPassThroughSince = 0; // when the screen beneath last showed (monotonic ms)
};
