// TvxLayoutManager: the keeper of the conference window's arrangement (screen layout, the division of the
// dock site, floating video area and chat panel, full screen, the video area's presentation) and both ends
// of follow-my-layout: while the local user leads, its changes go to the others as layout messages; layout
// messages from a leader are applied here. It coalesces video-area relayouts on a 10 ms timer, reports the
// shown videos every 10 s and keeps the user's local layout in the account settings. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "client/logic/HX.Video.h"
#include "client/logic/Shared.LayoutManagerCommon.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TSet.h"

class TvxConference;
class TVideoLogic;
class IViewLayout;
class IViewVideo;
class TLogicTimer;
class TvxExtensibleStringSetter;
class TvxExtensibleStringGetter;

enum TvxLoadLayoutFlag : uint8_t { llDockVideos, llDockChats };
using TvxLoadLayoutFlags = TSet<TvxLoadLayoutFlag>;

// The layout message types.
enum TLayoutMessageType : int32_t {
    lmDocking = 0,
    lmVideoStyle = 1,
    lmVideoShowNames = 2,
    lmVideoPIPName = 3,
    lmVideoPIPSize = 4,
    lmVideoDock = 5,
    lmVideoFloat = 6,
    lmVideoBounds = 7,
    lmVideoForeground = 8,
    lmVideoPanelFloat = 9,
    lmVideoPanelDock = 10,
    lmZoom = 11,
    lmScroll = 12,
    lmMediaZoom = 13,
    lmShowTabGroups = 14,
    lmChatPanelFloat = 15,
    lmChatPanelDock = 16,
    lmVideoAspectRatio = 17,
    lmSideMenuActiveType = 18,
    lmRotate = 19,
};

// The active share's view state as the share presenters know it.
struct TLayoutShareState {
    String DN;
    int32_t Zoom = 0;
    double ScrollHorizontal = 0, ScrollVertical = 0;
    int32_t Page = 0;
    int32_t Rotation = 0;
};

// What the layout manager asks of the share and media-share presenters; unset hooks find no share.
struct TLayoutShareHooks {
    std::function<bool(TLayoutShareState& lState)> ActiveShare;
    std::function<bool(TLayoutShareState& lState)> ActiveMediaShare;
    // Each answers whether the share was there and took the change.
    std::function<bool(const String& lShareDN, int32_t lZoom)> SetZoom;
    std::function<bool(const String& lShareDN, const String& lOriginator, double lHorizontal, double lVertical)>
        SetScroll;
    std::function<bool(const String& lShareDN, int32_t lRotation, int32_t lPage)> Rotate;
    std::function<void(const String& lShareDN, int32_t lZoom)> SetMediaZoom;
};

// Whom the manager talks to. Unset members take the process's singletons (the data module's engine, the
// video, conference and chat logic), asked at each use.
struct TLayoutManagerLinks {
    TvxConference* Conference = nullptr;
    TVideoLogic* VideoLogic = nullptr;
    TLayoutShareHooks Shares;
    std::function<void(bool lFloating)> ChatFloatStateChanged;
    // The application controller's LayoutLoaded.
    std::function<void()> LayoutLoaded;
    std::function<bool()> VideoFeatureOn;
    std::function<bool()> ChatFeatureOn;
    // Where the shown-video report goes; unset, to the engine (command 2800).
    std::function<void(const String& lClientUserDN, const std::vector<TSmartVideoDisplayDimensions>& lVideos)>
        ReportVideoDimensions;
};

// Links to lConference and the singletons.
inline TLayoutManagerLinks Links(TvxConference* lConference) {
    TLayoutManagerLinks l;
    l.Conference = lConference;
    return l;
}

class TvxLayoutManager : public TObject, public IVideoLayoutLink {
  public:
    static constexpr uint32_t cVideoUpdateIntervalMs = 10;
    static constexpr uint32_t cVideoDimensionsIntervalMs = 10000;
    // The splitter between two areas.
    static constexpr int32_t cSplitter = 5;

    // Raises: the one manager comes from LayoutManager().
    [[noreturn]] static void Create();
    // The manager's own constructor, for the accessor and for tests that need more than one.
    static std::unique_ptr<TvxLayoutManager> CreateInstance(TLayoutManagerLinks lLinks = {});
    ~TvxLayoutManager() override;
    TvxLayoutManager(const TvxLayoutManager&) = delete;
    TvxLayoutManager& operator=(const TvxLayoutManager&) = delete;

    IViewLayout* GetViewLayout() const { return FViewLayout; }
    void SetViewLayout(IViewLayout* v) { FViewLayout = v; }
    TLayoutManagerLinks& Links() { return FLinks; }
    const String& GetSelfID() const { return FSelf; }
    bool GetAllowFollowing() const { return FAllowFollowing; }
    void SetAllowFollowing(bool lAllow) override { FAllowFollowing = lAllow; }
    TScreenLayout GetLayout() const { return FLayout; }
    TScreenLayout GetLayoutForVideoDocking() const { return FLayoutForVideoDocking; }
    float GetRelativeShareWidth() const { return FRelShareWidth; }
    void SetRelativeShareWidth(float v) { FRelShareWidth = v; }
    float GetRelativeShareHeight() const { return FRelShareHeight; }
    void SetRelativeShareHeight(float v) { FRelShareHeight = v; }
    float GetRelativeVideoHeight() const { return FRelVideoHeight; }
    void SetRelativeVideoHeight(float v) { FRelVideoHeight = v; }
    float GetRelativeSideMenuWidth() const { return FRelSideMenuWidth; }
    float GetNormalSideMenuWidth() const;
    bool GetLayoutReceived() const { return FLayoutReceived; }
    void SetLayoutReceived(bool v) { FLayoutReceived = v; }
    bool GetReceiveEnabled() const { return FReceiveEnabled; }
    void SetReceiveEnabled(bool v) { FReceiveEnabled = v; }
    const TSize& GetNormalVideoSize() const { return FNormalVideoSize; }
    const TSize& GetNormalChatSize() const { return FNormalChatSize; }
    // The ordinal of the side menu's page (smtUnknown 0, smtAttendee 1, smtChat 2, smtFile 3).
    uint8_t GetSideMenuActiveType() const { return FSideMenuActiveType; }
    void SetSideMenuActiveType(uint8_t v);
    bool GetSideMenuOpen() const;
    bool IsChatPanelFloating() const;
    bool IsVideoPanelFloating() const;
    bool IsVideoUpdatePending() const;

    // ---- layouts
    void SetLayout(TScreenLayout lLayout);
    void SetLayoutForVideoDocking();
    void ReloadLayout(TvxLoadLayoutFlags lFlags);
    // The meeting's layout (command 1406).
    void Receive(TScreenLayout lLayout, bool lFullScreen);
    // One layout message (command 1407); a damaged one is ignored whole.
    void Receive(const TBytes& lData);
    void ApplyMyLayout();
    void ApplyMyLayoutToUser(const String& lUserDN);
    void ApplyPendingChanges(const String& lShareDN);
    void SetAll();
    void SetDocking();
    void SetAllVideos();
    TSize CalcSideMenuArea();
    TSize CalcShareArea(TScreenLayout lLayout);
    TSize CalcVideoArea(TScreenLayout lLayout);
    // lLoading: the record is loaded for a new layout (not a received one).
    void AdjustLayoutData(TLayoutData& lData, bool lLoading);
    void SplitterMoved();
    void ChangeSideMenuOpened(bool lOpened, bool lAnimation);
    void SendSideMenuActiveType();
    void SwitchChatPanelFloat();
    void SwitchVideoPanelFloat();
    void UpdateFloatingChatPanel();
    void UpdateFloatingVideosPanel();
    void SendChatPanelDock();
    void SendChatPanelFloat();
    void SendVideoPanelDock();
    void SendVideoPanelFloat();
    bool IsFullScreen() const;
    void SetFullScreen(bool lOn);
    void SwitchFullScreen();
    void ExitFullScreen();

    // ---- the video area
    void SetVideoStyle(TVideoStyle lStyle, const String& lMainUserDN);
    void SetVideoPIPName();
    void SetVideoPIPSize();
    void SetVideoShowNames(bool lShowNames);
    void SetVideoAspectRatio(TVideoAspectRatio lAspectRatio);
    void SetVideoForeground(const String& lUserDN);
    void SetVideoForeground(int32_t lIndex);
    void SetVideoDock(const String& lUserDN) override;
    void SetVideoFloat(const String& lUserDN, IViewVideo* lView) override;
    void SetVideoBounds(const String& lUserDN, IViewVideo* lView);
    void SetVideoLayout(const String& lUserDN, IViewVideo* lView, bool lFloating) override;
    void UpdateVideos() override;

    // ---- shares and the ribbon
    void SetZoom();
    void SetRotate();
    void SetMediaZoom();
    void SetScroll(float lVertical, float lHorizontal);

    void StoreLocalLayout();
    bool Following() const;

  private:
    explicit TvxLayoutManager(TLayoutManagerLinks lLinks);
    TvxConference* Engine() const;
    TVideoLogic* Video() const;
    TVideos* Videos() const;
    bool VideoOn() const;
    bool ChatOn() const;
    void ChatFloatStateChanged(bool lFloating);
    TSize Docksite() const;
    // The view's current arrangement.
    TLayoutData CurrentLayoutData();
    void LoadLayout(TLayoutData lData, bool lLoading);
    bool RestoreLocalLayout(TScreenLayout lLayout, bool lFullScreen);
    void MainFormClosing(TObject* Sender, const String& lDN);
    void VideoUpdateTimer(TObject* Sender);
    void VideoDimensionsTimer(TObject* Sender);

    // Messages.
    TvxExtensibleStringSetter& BeginMessage(TLayoutMessageType lType);
    void Send();
    void SendVideoStyle();
    void SendRect(int32_t lMonitor, const TRect& lScreen);
    void SendTileRect(TLayoutMessageType lType, const String& lUserDN, IViewVideo* lView);
    void SendPanelRect(TLayoutMessageType lType, bool lVideo);
    bool ActiveShare(TLayoutShareState& lState, bool lMedia) const;
    // The share's zoom (11, 13), scroll (12) or rotation (19).
    void SendShare(TLayoutMessageType lType, const TLayoutShareState& lState);
    void SendActiveShare(TLayoutMessageType lType);
    void Dispatch(int32_t lType, const TvxExtensibleStringGetter& r, const TBytes& lData);
    void StoreForShare(const String& lShareDN, const TBytes& lData);

    TLayoutManagerLinks FLinks;
    IViewLayout* FViewLayout = nullptr;
    std::unique_ptr<TvxExtensibleStringSetter> FSetter;
    const String FSelf;
    bool FAllowFollowing = true;
    TScreenLayout FLayout = loStyle1;
    TScreenLayout FLayoutForVideoDocking = loStyle1;
    bool FApplyLayout = false;
    float FRelShareWidth = 0.75f;
    float FRelShareHeight = 0.75f;
    float FRelVideoHeight = 0.5f;
    float FRelSideMenuWidth = 0.2f;
    bool FLayoutReceived = false;
    bool FLoadingLayout = false;
    std::unique_ptr<TLogicTimer> FVideoUpdateTimer;
    std::unique_ptr<TLogicTimer> FVideoDimensionsSendUpdateTimer;
    String FTargetUserDN;
    bool FReceiveEnabled = true;
    TSize FNormalVideoSize{-1, -1};
    TSize FNormalChatSize{-1, -1};
    TvxLoadLayoutFlags FLoadFlags;
    std::map<String, std::vector<TBytes>> FPendingLayoutChanges;
    uint8_t FSideMenuActiveType = 0;
};

// The one layout manager, made on the first call (again after the main window's closing freed it).
TvxLayoutManager* LayoutManager();
bool HasLayoutManager();
