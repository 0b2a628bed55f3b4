// The camera-video feature logic: which video actions the menus, buttons and tiles may offer, the requests
// to the engine behind them, the video style and main user through the layout manager, and the engine's
// video facts passed through to the views. It owns the video presenter. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/logic/HX.Video.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"

class TvxConference;
class TvxBitmap;
class TAttendeeLogic;
class TConferenceLogic;
class TvxLayoutManager;
class IViewVideos;
class IViewMyVideo;

// Whom the video logic talks to; unset members take the process's singletons, asked at each use.
struct TVideoLogicLinks {
    TvxConference* Conference = nullptr;
    TAttendeeLogic* Attendees = nullptr;
    TConferenceLogic* ConferenceLogic = nullptr;
    TvxLayoutManager* LayoutManager = nullptr;
};

class TVideoLogic : public TObject {
  public:
    // Registers for the main window's closing (event 1), which frees the object.
    explicit TVideoLogic(TVideoLogicLinks lLinks = {});
    ~TVideoLogic() override;
    TVideoLogic(const TVideoLogic&) = delete;
    TVideoLogic& operator=(const TVideoLogic&) = delete;

    void Initialize(IViewVideos* lViewVideos, IViewMyVideo* lViewMyVideo);
    // Lets go of both views; the presenter keeps the video area.
    void Finalize();
    TVideos* GetVideos() const { return FVideos.get(); }
    IViewMyVideo* GetViewMyVideo() const { return FViewMyVideo; }
    bool GetVideoOpened() const { return FVideoOpened; }
    void SetVideoOpened(bool v) { FVideoOpened = v; }
    bool GetNeedToOpenVideo() const { return FNeedToOpenVideo; }
    void SetNeedToOpenVideo(bool v) { FNeedToOpenVideo = v; }
    bool GetIsDebugMode() const { return FIsDebugMode; }
    void SetIsDebugMode(bool v) { FIsDebugMode = v; }
    bool GetIsHighSpeedDrawing() const { return FIsHighSpeedDrawing; }
    void SetIsHighSpeedDrawing(bool v) { FIsHighSpeedDrawing = v; }
    TVideoStyle GetStyle() const;
    String GetMainUserDN() const;
    TVideoAspectRatio GetAspectRatio() const;

    // ---- actions on videos
    void PlayMyVideo();
    void PauseMyVideo();
    void StopMyVideo();
    void PlayUserVideo(const String& lUserDN);
    void PauseUserVideo(const String& lUserDN);
    void StopUserVideo(const String& lUserDN);
    void PlayUserVideos(const TStringDynArray& lUserDNs);
    void PauseUserVideos(const TStringDynArray& lUserDNs);
    void StopUserVideos(const TStringDynArray& lUserDNs);
    void PlayAllVideo();
    void PauseAllVideo();
    void StopAllVideo();
    void ChangeMyVideo();
    void ChangeUserVideo(const String& lUserDN);
    // For each DN in order: unknown states are skipped, so is a pause of a stopped video.
    void VideoControl(TVideoRequestState lRequest, const TStringDynArray& lUserDNs);

    // ---- layout
    void ChangeVideoStyle(TVideoStyle lStyle, const String& lMainUserDN);
    void ChangeVideoUserDN(const String& lUserDN);
    void DockVideo(const String& lUserDN, bool lForce);
    void FloatVideo(const String& lUserDN);
    // True is kept only for a docked tile.
    void SetExcludeFollowLayout(const String& lUserDN, bool lExclude);
    void SetExcludeFollowLayout(const TStringDynArray& lUserDNs, bool lExclude);
    bool GetExcludeFollowLayout(const String& lUserDN);
    bool IsExcludeFollowLayout(const String& lUserDN);
    void SetDisplayBounds(const String& lUserDN, const TRect& lBounds);
    void VideoAspectRatioChanged(TVideoAspectRatio lAspectRatio);
    void VideoShowNamesChanged(bool lShowNames);
    int32_t Count();
    std::vector<String> GetDNs();

    // ---- engine events
    void ConferenceEntered();
    void ConferenceAudioType(TObject* Sender, TAudioType lAudioType, bool lSelfControl);
    void ConferenceVideoType(TObject* Sender, TVideoType lVideoType, bool lSelfControl);
    void ConferenceUserCN(TObject* Sender, const String& lUserDN, const String& lUserCN);
    void ConferenceVideoDisplayAspectRatio(TObject* Sender, TVideoAspectRatio lAspectRatio);
    void NotifyUpdatedMyPrivileges();
    void NotifyUpdatedMyUserLevel();
    void NotifyUpdatedPrivileges(const String& lUserDN);
    // A user's video state as the engine reports it: a paused or playing video gets its tile (event 100), a
    // stopped one loses it (event 101); then the area relayouts and the tile repaints.
    void UserVideoStateChanged(const String& lUserDN, TVideoState lState);
    void UserVideoPaint(const String& lUserDN);

    // ---- the engine's facts
    void GetUserVideoBitmap(const String& lUserDN, const std::function<void(TvxBitmap&)>& lProc);
    void GetVideoPreviewBitmap(const std::function<void(TvxBitmap&)>& lProc);
    bool GetVideoStarted();
    // The set-up wizard's preview: the engine keeps the camera's picture also while the video is not sent.
    void SetVideoPrevewEnabled(bool lEnabled);
    TSize GetUserVideoDimensions(const String& lUserDN);
    int32_t GetUserVideoWidth(const String& lUserDN);
    int32_t GetUserVideoHeight(const String& lUserDN);
    float GetUserVideoAspectRatio(const String& lUserDN);
    int32_t GetUserVideoFrameRate(const String& lUserDN);
    int32_t GetUserVideoPaintRate(const String& lUserDN);
    // The size the own camera captures at in its current format; 0 before a format was chosen.
    int32_t GetMyVideoCaptureWidth();
    int32_t GetMyVideoCaptureHeight();
    int32_t GetVideoHighQualityBitsPerSecond();
    int32_t GetVideoLowQualityBitsPerSecond();
    String GetVideoCodecString();
    // The caller owns the lists; null on failure.
    std::unique_ptr<TStringList> GetVideoDevices();
    std::unique_ptr<TStringList> GetVideoInputs();
    void SetVideoDevice(const String& lDevice, bool lTryAgain);
    void SetVideoInput(const String& lInput);
    void SetVideoPriority(TVideoPriority lPriority);
    // Whether the engine may change the camera's format to the size the meeting codes at.
    void SetAutomaticResolutionAdjustment(bool lValue);
    void SetConferenceVideoType(TVideoType lVideoType);
    void SetConferenceSelfControl(bool lSelfControl);
    void SaveToFileDeviceConfiguration(const String& lFileName);

    // ---- predicates
    bool IsVideoAvailable();
    bool IsVideoOnlyLayoutEnable();
    bool IsMyVideoAvailable();
    bool IsExistingMyVideoDevice();
    bool IsVideoControlEnabled(const String& lUserDN);
    bool IsMyVideoControlEnabled();
    bool IsAllVideoControlEnabled();
    bool IsMyVideoStartEnabled();
    bool IsMyVideoPauseEnabled();
    bool IsMyVideoStopEnabled();
    bool IsVideoStateUnknown(const String& lUserDN);
    bool IsVideoStateStop(const String& lUserDN);
    bool IsVideoStatePause(const String& lUserDN);
    bool IsVideoStatePlay(const String& lUserDN);
    bool IsMyVideoStateStop();
    bool IsMyVideoStatePause();
    bool IsMyVideoStatePlay();
    bool IsAllVideoPauseEnabled();
    bool IsAllVideoStopEnabled();
    bool IsAllVideoStartEnabled();
    bool IsVideoSettingsEnable(const String& lUserDN);
    bool IsVideoSettingsEnable(const TStringDynArray& lUserDNs);
    bool IsVideoActivePictureEnable(const String& lUserDN);
    bool IsVideoActivePictureEnable(const TStringDynArray& lUserDNs);
    bool IsVideoFloatEnable(const String& lUserDN);
    bool IsVideoFloatEnable(const TStringDynArray& lUserDNs);
    bool IsVideoDockEnable(const String& lUserDN);
    bool IsVideoDockEnable(const TStringDynArray& lUserDNs);
    bool IsBestFitEnabled();
    bool IsTabsEnabled();
    bool IsPictureInPictureEnabled();
    bool IsCompositionEnabled();
    bool IsConversationEnabled();
    bool IsAspectRatioEnabled();
    bool IsFloatAllEnabled();
    bool IsDockAllEnabled();

  private:
    TvxConference* Engine() const;
    TAttendeeLogic* Attendees() const;
    TConferenceLogic* Conference() const;
    TvxLayoutManager* Layout() const;
    TVideoState State(const String& lUserDN);
    String MyDN();
    bool IsHost();
    bool AnyTileDocked();
    // Whether any attendee's state is one of lStates.
    bool AnyAttendeeIn(std::initializer_list<TVideoState> lStates);
    void MainFormClosing(TObject* Sender, const String& lDN);

    const TVideoLogicLinks FLinks;
    std::unique_ptr<TVideos> FVideos;
    bool FVideoOpened = false;
    bool FNeedToOpenVideo = false;
    IViewVideos* FViewVideos = nullptr;
    IViewMyVideo* FViewMyVideo = nullptr;
    bool FIsDebugMode = false;
    bool FIsHighSpeedDrawing = false;
};

// The one video logic, made on the first call (again after the main window's closing freed it).
TVideoLogic* VideoLogic();
bool HasVideoLogic();
