// The guidance ("Tips"): an overlay that dims the main window, leaves its main buttons showing through
// holes, and points at each with a numbered explanation and a curved arrow.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "common/vxGetText.h"
#include "controls/FMX.vxBezierLine.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"

class TFormMain;
class TGuidanceCover;
class TGuidanceBackdrop;

// What a step shows: answers whether the step is shown, and gives the target rectangle (main-window
// coordinates), the bubble's offset and the message; the step counter is shared by the five steps.
using TGuidanceStepEvent = std::function<bool(TRectF& lTarget, int32_t& lCounter, TPointF& lOffset, String& lMessage)>;

// Where a step's bubble and arrow go, from the target's top-left (x0, y0) and size in frame coordinates.
struct TGuidanceStepPlace {
    TRectF Hole, Bubble, Line;
    bool PositiveLine = true; // false: the negative provider, turned 180 degrees
};
TGuidanceStepPlace GuidanceStepPlace(float x0, float y0, float w, float h, const TPointF& lOffset);

class TFrameGuidance : public TFrame, public IvxGetText {
  public:
    static constexpr int cSteps = 5;
    static constexpr float cBubbleWidth = 480, cBubbleHeight = 110;

    explicit TFrameGuidance(TComponent* AOwner);
    ~TFrameGuidance() override;
    TFrameGuidance(const TFrameGuidance&) = delete;
    TFrameGuidance& operator=(const TFrameGuidance&) = delete;

    void OnChangeLanguage(TObject*) override {}
    // Lays the steps out and, when hidden, shows the frame and raises OnShowGuidance.
    void ShowGuidance();
    // When shown: hides the frame, stores "Do not show this again" as the guidance answer and raises
    // OnHideGuidance.
    void HideGuidance();
    void UpdateControls();
    // The main window drawn beneath the cover (no compositor is needed for the see-through look).
    void SetBackdrop(TCommonCustomForm* lForm);

    TNotifyEvent OnShowGuidance;
    TNotifyEvent OnHideGuidance;
    std::array<TGuidanceStepEvent, cSteps> OnGuidanceGetButtonData;

    TvxLayout* LayoutBase = nullptr;
    TGuidanceCover* RectangleBase = nullptr;
    std::array<TvxLayout*, cSteps> Layouts{}; // the holes
    TvxLayout* LayoutContents = nullptr;
    std::array<TvxRectangle*, cSteps> LayoutContentN{};
    std::array<TvxLabel*, cSteps> LabelMessage{};
    std::array<TvxLabel*, 3> LabelNo{};
    std::array<TvxLayout*, cSteps> LayoutLine{};
    std::array<TvxBezierLine*, cSteps> BezierLine{};
    TvxLayout* LayoutBorderContainer = nullptr;
    std::array<TvxLayout*, cSteps> LayoutBorder{};
    TvxBezierLinePropertyProvider* BezierLinePropertyProviderPositive = nullptr;
    TvxBezierLinePropertyProvider* BezierLinePropertyProviderNegative = nullptr;
    TvxLayout* LayoutAction = nullptr;
    TvxCheckBox* CheckBoxShow = nullptr;
    TvxButton* ButtonClose = nullptr;

  private:
    void BuildControls();
    void HideStep(int lStep);
    void LayoutBaseResize(TObject* Sender);
    void ButtonCloseClick(TObject* Sender);
    TGuidanceBackdrop* FBackdrop = nullptr;
    bool FUpdating = false;
};

class TFormGuidance : public TForm, public IvxGetText {
  public:
    explicit TFormGuidance(TFormMain* lMainForm);
    ~TFormGuidance() override;
    TFormGuidance(const TFormGuidance&) = delete;
    TFormGuidance& operator=(const TFormGuidance&) = delete;

    void OnChangeLanguage(TObject*) override {}

    // Shows the overlay modally over the main window; an automatic request after an automatic showing
    // that ended other than with Cancel shows nothing.
    static void ShowGuidance(TFormMain* lMainForm, bool lAutomatic);
    static void CloseGuidance();
    static bool IsShown();
    static void UpdateGuidance();
    // The overlay on screen, or null.
    static TFormGuidance* Current();

    TFrameGuidance* FrameGuidance = nullptr;

  protected:
    void DoShow() override;

  private:
    bool StepData(int lStep, TRectF& lTarget, int32_t& lCounter, TPointF& lOffset, String& lMessage);
    void FollowMainForm(TObject* Sender);
    void FrameHide(TObject* Sender);
    void DispatcherHide(TObject* Sender, const String& lNotifyDN);
    TFormMain* FMainForm;
    TPointF FMainFormPosition;
    TSizeF FMainFormSize;
    TWindowState FWindowState;
    std::unique_ptr<TTimer> FFollowTimer;
};
