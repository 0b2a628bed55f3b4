// One participant's video tile: the latest frame painted letterboxed or cropped, the name, device type,
// microphone and video state, a pause mark and a voice-activity frame, hover buttons and the attendee's
// context menu. The logic drives it through IViewVideo; the video area holds it through
// IContainerOfFloatableVideo. Main thread only.
#pragma once

#include <memory>

#include "client/logic/HX.View.Video.h"
#include "client/views/HX.InternalIF.Video.h"
#include "common/vxGetText.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TCommonPopupMenus;
class TvxImageButton;
class TvxLabel;
class TTimer;

// Where a frame of lSourceWidth x lSourceHeight goes in lClip, keeping its ratio, centred (no rounding).
TRectF VideoLetterboxRect(const TRectF& lClip, float lSourceWidth, float lSourceHeight);
// The part of the frame that fills lClip when the frame's edges are cut: equal strips off left and right,
// or off top and bottom.
TRectF VideoCropSource(const TRectF& lClip, float lSourceWidth, float lSourceHeight);
// Letterboxed modes draw the whole frame; the cropped ones fill the tile.
inline bool IsCroppedAspect(TVideoAspectRatio lMode) {
    return lMode == va4x3Cropped || lMode == va16x9Cropped;
}

class TVideoView : public TFrame, public IViewVideo, public IvxGetText {
  public:
    static constexpr uint32_t cPausedRepaintMs = 250;
    static constexpr float cButtonStripWidth = 128;
    static constexpr float cButtonSlot = 32;
    static constexpr TAlphaColor cBackground = 0xFF303030;

    TVideoView(TComponent* AOwner, IContainerOfFloatableVideo* lContainer, const String& lUserDN,
               TCommonCustomForm* lParentForm);
    ~TVideoView() override;
    TVideoView(const TVideoView&) = delete;
    TVideoView& operator=(const TVideoView&) = delete;

    void OnChangeLanguage(TObject*) override {}
    const String& GetUserDN() const { return FUserDN; }
    TVideoState GetVideoState() const { return FVideoState; }
    TAudioState GetAudioState() const { return FAudioState; }
    void GetSelectedUserDN(String& lUserDN) { lUserDN = FUserDN; }
    void GetSelectedUserDNs(std::vector<String>& lUserDNs) { lUserDNs = {FUserDN}; }
    // The area drops its reference when it takes the tile out.
    void ClearContainer() { FContainer = nullptr; }

    // IViewVideo
    void SetUserCN(const String& lName) override;
    String GetUserCN() override { return FUserCN; }
    void SetVideoState(TVideoState lState) override;
    void SetAudioState(TAudioState lState) override;
    TRect GetBounds() override;
    TRect GetClientBounds() override;
    int32_t GetMonitorIndex() override;
    bool IsFloating() override;
    TPoint GetScreenPosition() override;
    void PaintView() override;
    void ReleaseView() override;
    void Float(bool lForce, TRect& lBounds) override;
    void Dock() override;
    void UpdateSourceSize() override;
    void UpdateMyUserLevel() override;
    void UpdateMyPrivileges() override;
    void UpdatePrivileges() override;
    void UpdateShowNames() override;
    void UpdateAudioType(TAudioType lAudioType, bool lSelfControl) override;
    void UpdateVideoType(TVideoType lVideoType, bool lSelfControl) override;
    void UpdateAudioConferenceType(TAudioConferenceType lType) override;
    void UpdateIntercallState(bool lMuted) override;

    // Parts the area and the tests reach.
    TPaintBox* PaintBox = nullptr;
    TCommonPopupMenus* CommonPopupMenus = nullptr;
    TLayout* LayoutHeader = nullptr;
    TRectangle* RectangleGradationTop = nullptr;
    TLayout* FlowLayoutButtons = nullptr;
    TvxImageButton* ButtonMore = nullptr;
    TvxImageButton* ButtonMic = nullptr;
    TvxImageButton* ButtonVideo = nullptr;
    TvxImageButton* ButtonControlFocus = nullptr;
    TRectangle* RectanglePause = nullptr;
    TImage* ImagePause = nullptr;
    TLayout* LayoutBottom = nullptr;
    TRectangle* RectangleGradationBottom = nullptr;
    TLayout* LayoutScreenName = nullptr;
    TImage* ImageDeviceType = nullptr;
    TvxLabel* LabelName = nullptr;
    TvxImageButton* ButtonDock = nullptr;
    TRectangle* RectangleVoiceActivation = nullptr;
    TRectangle* RectangleVoiceActivationWithAudio = nullptr;
    TTimer* TimerPaint = nullptr; // owned by FTimerPaint

    // How often the tile painted since it was made (the tests' and the benchmark's measure).
    int GetPaintCount() const { return FPaintCount; }
    // Counts events in windows of one second on the animation clock; the count of the last full window
    // is the rate shown.
    struct TRateCounter {
        int Count = 0;
        int Rate = 0;
        double WindowStart = 0;
        void Hit(double lNow);
    };
    // The rates the debug overlay shows: paint events, paint events that reached a paint, paints.
    const TRateCounter& GetPaintEventRate() const { return FPaintEventRate; }
    const TRateCounter& GetEventDrawingRate() const { return FEventDrawingRate; }
    const TRateCounter& GetActualDrawingRate() const { return FActualDrawingRate; }
    // The text of the last debug overlay (empty before one was painted).
    const String& GetStatisticsText() const { return FStatisticsText; }
    // The rectangle of the last paint's picture in the paint box (empty before the first frame).
    const TRectF& GetLastPictureRect() const { return FLastPictureRect; }
    bool GetPopupShowing() const { return FPopupShowing; }
    // The button strip's width for its hidden buttons.
    void UpdateButtonStripWidth();

  protected:
    void PrepareForPaint() override;

  private:
    void CreateControls();
    TvxImageButton* MakeButton(TFmxObject* lParent, const String& lName, const String& lHint, TAlignLayout lAlign);
    void SetButtonImage(TvxImageButton* lButton, const char16_t* lImage);
    void OpenContextMenu();
    void CheckHover();
    bool IsSelfTile();

    void PaintVideo(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void PaintStatistics(TCanvas& Canvas, const TRectF& lPicture);
    void PaintBoxDblClick(TObject* Sender);
    void PaintBoxMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void PaintBoxMouseEnter(TObject* Sender);
    void PaintBoxMouseLeave(TObject* Sender);
    void PaintBoxResize(TObject* Sender);
    void ButtonMoreMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void ButtonMicClick(TObject* Sender);
    void ButtonVideoClick(TObject* Sender);
    void ButtonControlFocusClick(TObject* Sender);
    void ButtonDockMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void PopupMenuAttendeePopup(TObject* Sender);
    void PopupMenuAttendeeCloseUp(TObject* Sender);
    void TimerPaintTimer(TObject* Sender);

    IContainerOfFloatableVideo* FContainer = nullptr;
    String FUserDN;
    String FUserCN;
    TVideoState FVideoState = vsUnknown;
    TAudioState FAudioState = asUnknown;
    float FSourceWidth = 0;
    float FSourceHeight = 0;
    bool FPopupShowing = false;
    bool FReleasing = false;
    bool FReleased = false;
    int FPaintCount = 0;
    bool FPaintEventPending = false;
    TRateCounter FPaintEventRate, FEventDrawingRate, FActualDrawingRate;
    String FStatisticsText;
    TRectF FLastPictureRect;
    std::unique_ptr<TTimer> FTimerPaint;
};
