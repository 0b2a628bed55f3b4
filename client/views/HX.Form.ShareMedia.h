// TFormShareMedia: one media share (a video or sound file a participant plays to the meeting) as a tab of the
// main window's share tab control. The presenter controls playback from the footer (seek bar, play/pause);
// everyone controls their own volume and zoom. The form is never shown as a window: its content moves into
// the tab. The engine's share object is looked up by DN on each use, so a share the engine freed is never
// touched. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "client/logic/HX.View.MediaShare.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxClosableTabControl.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTrackBarIndicator.h"
#include "media/files/vxMediaPlayback.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TFrameShareMenus;
class TvxTimer;
class TvxConference;
class TConferenceMediaShare;
class TConferenceMediaSharePresenter;
class TCanvas;

using TMediaTabDeleteEvent = TDelegate<void(TvxClosableTabItem* lCurrentTabItem)>;
using TMediaTabMouseEvent = TDelegate<void(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y)>;

class TFormShareMedia : public TForm, public IViewMediaShare, public IvxMediaRenderTarget, public IvxGetText {
  public:
    static constexpr int32_t cZoomNotSet = 0x7FFFFFFF;

    TFormShareMedia(TvxConference* lConference, const String& lShareDN, const TMediaTabDeleteEvent& lTabDeleteEvent,
                    const TMediaTabMouseEvent& lTabItemShareMouseDown, TvxClosableTabControl* lTabControl,
                    TForm* lMainForm);
    ~TFormShareMedia() override;
    TFormShareMedia(const TFormShareMedia&) = delete;
    TFormShareMedia& operator=(const TFormShareMedia&) = delete;

    const String& GetShareDN() const { return FShareDN; }
    TvxClosableTabItem* GetTabItem() const { return FTabItem.Get(); }
    TFrameShareMenus* GetFrameShareMenus() const { return FrameShareMenus; }
    bool GetStarted() const { return FStarted; }
    // The first paint's deferred lay-out has run.
    bool IsLaidOut() const { return FLaidOut; }
    bool GetPlaying() const { return FPlaying; }
    // The position the form itself last put on the seek bar, in seconds.
    int32_t GetCounter() const { return FCounter; }
    // How many seeks the form asked of the presenter.
    int32_t GetSeekCount() const { return FSeekCount; }

    // ---- IViewMediaShare
    void CloseView() override;
    void Delete() override;
    void UpdateControls() override;
    void ActivateView() override;
    int32_t GetZoom() override { return FZoom; }
    void UpdateZoomRate(int32_t lZoomRate) override;
    void SetVolume(int32_t lVolume) override;
    // ---- IvxMediaRenderTarget (the playback draws through PaintBoxShare)
    int GetWidth() override;
    int GetHeight() override;
    void Repaint() override;
    void DrawBitmap(const TvxBitmap& lBitmap) override;
    // ---- IvxGetText
    void OnChangeLanguage(TObject* Sender) override;

    // ---- the controls (owned by the form)
    TvxLayout* LayoutMain = nullptr;
    TFrameShareMenus* FrameShareMenus = nullptr;
    TvxRectangle* RectangleWarning = nullptr;
    TvxLabel* LabelWarning = nullptr;
    TvxButton* ButtonCloseWarning = nullptr;
    TvxRectangle* RectangleShare = nullptr;
    TScrollBox* ScrollBoxShare = nullptr;
    TPaintBox* PaintBoxShare = nullptr;
    TvxRectangle* PanelFooter = nullptr;
    TvxTrackBarIndicator* TrackBarDuration = nullptr;
    TvxLayout* LayoutControls = nullptr;
    TvxButton* ButtonPlayPause = nullptr;
    TvxLabel* LabelPosition = nullptr;
    TvxLabel* LabelCenter = nullptr;
    TvxLabel* LabelDuration = nullptr;
    TvxTrackBarIndicator* TrackBarVolume = nullptr;

  private:
    void BuildLayout();
    void CreateTab(const TMediaTabMouseEvent& lMouseDown);
    void RegisterEvents(bool lRegister);
    TConferenceMediaShare* Share() const;
    TConferenceMediaSharePresenter* Presenter() const;
    bool IsViewer() const;
    void Start();
    // Zoom entries above 100 % at which the picture would not fit the screen leave the lists.
    void CheckZoom();
    void UpdateZoom();
    void UpdatePlayPauseButton();
    void SetQualityPreset(int lPreset);
    void ShowMediaSettings(const TValue& lParam);
    void HideViewerControls();
    void UpdateWarning();
    void CloseTab(bool lTellMainWindow);
    // Stops the playback and forgets the engine.
    void ReleaseShare();
    void CloseAndRelease(bool lTellMainWindow);
    void SetMediaShareVolumeToOthers();

    void LayoutMainPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void PaintBoxSharePaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void ScrollBoxShareResize(TObject* Sender);
    void TimerUpdateTimer(TObject* Sender);
    void ButtonPlayPauseClick(TObject* Sender);
    void TrackBarDurationChange(TObject* Sender);
    void TrackBarDurationMouseEnter(TObject* Sender);
    void TrackBarDurationMouseLeave(TObject* Sender);
    void TrackBarVolumeChange(TObject* Sender);
    void MenusChangeZoom(TObject* Sender, int32_t lZoomRate);
    void QualityChange(TObject* Sender);
    void EndOfMedia(TObject* Sender);
    void ViewerStarted(TObject* Sender);
    bool TabItemCloseRequest(TObject* Sender);
    void OnFullScreenOn(TObject* Sender, const String& lNotifyDN);
    void OnFullScreenOff(TObject* Sender, const String& lNotifyDN);
    void OnConferenceClosed(TObject* Sender, const String& lNotifyDN);
    void OnMainFormClosing(TObject* Sender, const String& lNotifyDN);

    TvxConference* FConference; // null once the window lets go
    const String FShareDN;
    const TWeak<TvxClosableTabControl> FTabControl;
    TForm* const FMainForm;
    TWeak<TvxClosableTabItem> FTabItem;
    TMediaTabDeleteEvent FOnTabDelete;
    bool FStarted = false;
    bool FPlaying = false;
    int32_t FZoom = cZoomNotSet;
    int32_t FLastZoom = cZoomNotSet;
    double FDuration = 0;
    bool FIsShowingQualitySettingForm = false;
    int32_t FCounter = 0;
    int32_t FSeekCount = 0;
    bool FSettingQuality = false;
    bool FLaidOut = false;
    bool FClosed = false;
    bool FReleased = false;
    bool FDestroying = false;
    bool FEventsRegistered = false;
    std::unique_ptr<TvxTimer> FTimerUpdate;
    // The canvas of the paint in progress (the playback draws on it through DrawBitmap).
    TCanvas* FPaintCanvas = nullptr;
};
