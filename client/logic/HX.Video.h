// The video presenter: one tile per user whose video is paused or playing, bound to the tile view the
// video area made for it, and the area's presentation settings (style, aspect ratio, picture-in-picture
// size, names, main user). Paint requests are coalesced on the notification center. Main thread; the lock
// still guards the tiles because view calls are made while it is held.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/logic/HX.View.Video.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Threads.h"
#include "platform/rtl/Values.h"

class TVideos;

// What the presenter tells the layout manager when a tile floats or docks. The presenter sits below the
// layout manager: it knows only this, asked anew for every use, never a stored manager.
class IVideoLayoutLink {
  public:
    virtual void UpdateVideos() = 0;
    virtual void SetAllowFollowing(bool lAllow) = 0;
    virtual void SetVideoFloat(const String& lUserDN, IViewVideo* lView) = 0;
    virtual void SetVideoDock(const String& lUserDN) = 0;
    virtual void SetVideoLayout(const String& lUserDN, IViewVideo* lView, bool lFloating) = 0;

  protected:
    virtual ~IVideoLayoutLink() = default;
};
// Answers the layout manager now, or null when there is none.
using TVideoLayoutLinkSource = std::function<IVideoLayoutLink*()>;

class TVideo : public TObject {
  public:
    TVideo(TVideos* lOwner, const String& lUserCN, const String& lUserDN, IViewVideo* lView);
    // Releases the view.
    ~TVideo() override;
    TVideo(const TVideo&) = delete;
    TVideo& operator=(const TVideo&) = delete;

    IViewVideo* GetView() const { return FView; }
    const String& GetUserDN() const { return FUserDN; }
    const String& GetUserCN() const { return FUserCN; }
    void SetUserCN(const String& v);
    const TRect& GetBounds() const { return FBounds; }
    void SetBounds(const TRect& v) { FBounds = v; }
    bool GetOnScreen() const { return FOnScreen; }
    void SetOnScreen(bool v) { FOnScreen = v; }
    bool GetExcludeFollowLayout() const { return FExcludeFollowLayout; }
    void SetExcludeFollowLayout(bool v) { FExcludeFollowLayout = v; }
    TVideoState GetState() const { return FState; }
    void SetState(TVideoState v);
    void SetAudioState(TAudioState v);
    // True without view or when the view does not float.
    bool GetDocked() const;

    void Paint();
    void UpdateSourceSize();
    // Docks unless the tile keeps out of follow-my-layout (lForce docks it anyway).
    void Dock(bool lForce);
    void Float();
    void SwitchFloat();
    void SendLayout();

  private:
    TVideos* const FOwner;
    IViewVideo* FView;
    const String FUserDN;
    String FUserCN;
    TRect FBounds{};
    bool FOnScreen = true;
    bool FExcludeFollowLayout = false;
    TVideoState FState = vsUnknown;
};

class TVideos : public TObject {
  public:
    // lCN answers a user's name (the attendee logic's by default); lLayout the layout manager.
    TVideos(IViewVideos* lView, TVideoLayoutLinkSource lLayout, std::function<String(const String&)> lCN,
            std::function<String()> lMyDN);
    // Drops the queued paints, then frees the tiles.
    ~TVideos() override;
    TVideos(const TVideos&) = delete;
    TVideos& operator=(const TVideos&) = delete;

    IViewVideos* GetView() const { return FView; }
    IVideoLayoutLink* Layout() const { return FLayout ? FLayout() : nullptr; }

    bool Add(const String& lUserDN) VX_EXCLUDES(FLock);
    bool Delete(const String& lUserDN) VX_EXCLUDES(FLock);
    bool Exists(const String& lUserDN) VX_EXCLUDES(FLock);
    int32_t Count() VX_EXCLUDES(FLock);
    std::vector<String> GetDNs() VX_EXCLUDES(FLock);
    // Every tile's name and on-screen rectangle; in vsTabs the hidden tabs as 10 x 10.
    std::vector<TSmartVideoDisplayDimensions> GetAllVideos() VX_EXCLUDES(FLock);
    void SetDisplayBounds(const String& lUserDN, const TRect& lBounds) VX_EXCLUDES(FLock);
    bool GetExcludeFollowLayout(const String& lUserDN) VX_EXCLUDES(FLock);
    // False also when the lock is held elsewhere at this moment.
    bool IsExcludeFollowLayout(const String& lUserDN) VX_EXCLUDES(FLock);
    void SetExcludeFollowLayout(const String& lUserDN, bool lExclude) VX_EXCLUDES(FLock);
    bool IsDocked(const String& lUserDN) VX_EXCLUDES(FLock);
    bool IsFloated(const String& lUserDN) VX_EXCLUDES(FLock);
    bool IsNoVideoDocked() VX_EXCLUDES(FLock);
    bool IsNoVideoFloated() VX_EXCLUDES(FLock);
    void Dock(const String& lUserDN, bool lForce) VX_EXCLUDES(FLock);
    void Float(const String& lUserDN) VX_EXCLUDES(FLock);
    void SwitchFloat(const String& lUserDN) VX_EXCLUDES(FLock);
    void SendLayout() VX_EXCLUDES(FLock);
    void SetToForeground(const String& lUserDN);
    bool UpdateLayout();
    // Queues one repaint of the tile on the notification center.
    void Paint(const String& lUserDN);
    void UpdateState(const String& lUserDN, TVideoState lState) VX_EXCLUDES(FLock);
    void UpdateAudioState(const String& lUserDN, TAudioState lState) VX_EXCLUDES(FLock);
    void UpdateAudioConferenceType(const String& lUserDN, TAudioConferenceType lType) VX_EXCLUDES(FLock);
    void UpdateIntercallState(const String& lUserDN, bool lMuted) VX_EXCLUDES(FLock);
    void UpdateFloatBounds(const String& lUserDN, bool lForceFloat, const TRect& lBounds) VX_EXCLUDES(FLock);
    void UpdateUserCN(const String& lUserDN, const String& lUserCN) VX_EXCLUDES(FLock);
    void UpdateAudioType(TAudioType lAudioType, bool lSelfControl) VX_EXCLUDES(FLock);
    void UpdateVideoType(TVideoType lVideoType, bool lSelfControl) VX_EXCLUDES(FLock);
    void NotifyUpdatedMyPrivileges() VX_EXCLUDES(FLock);
    void NotifyUpdatedMyUserLevel() VX_EXCLUDES(FLock);
    void NotifyUpdatedPrivileges(const String& lUserDN) VX_EXCLUDES(FLock);

    TVideoStyle GetStyle() const { return FStyle; }
    void SetStyle(TVideoStyle v);
    TVideoAspectRatio GetAspectRatio() const { return FAspectRatio; }
    void SetAspectRatio(TVideoAspectRatio v);
    float GetPIPRatio() const { return FPIPRatio; }
    void SetPIPRatio(float v);
    bool GetShowNames() const { return FShowNames; }
    void SetShowNames(bool v);
    const String& GetMainVideoUserDN() const { return FMainVideoUserDN; }
    // Only to a user with a tile.
    void SetMainVideoUserDN(const String& v) VX_EXCLUDES(FLock);

  private:
    TVideo* Find(const String& lUserDN) VX_REQUIRES(FLock);
    // Runs lAction on the tile of lUserDN, when there is one, under the lock.
    void WithVideo(const String& lUserDN, const std::function<void(TVideo&)>& lAction) VX_EXCLUDES(FLock);
    void DoPaint(const TValue& lParam) VX_EXCLUDES(FLock);

    IViewVideos* const FView;
    const TVideoLayoutLinkSource FLayout;
    const std::function<String(const String&)> FCN;
    const std::function<String()> FMyDN;
    TCriticalSection FLock;
    // In the order added.
    std::vector<std::unique_ptr<TVideo>> FVideos VX_GUARDED_BY(FLock);
    TVideoStyle FStyle = vsBestFit;
    TVideoAspectRatio FAspectRatio = vaOriginal;
    float FPIPRatio = 0.5f;
    bool FShowNames = true;
    String FMainVideoUserDN;
};
