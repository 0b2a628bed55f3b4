// The media-share presenter: one TMediaShare per media file a participant plays to the meeting, bound to
// its window, and TMediaShares, which holds them and knows which is active. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "common/vxNotificationCenter.h"
#include "platform/rtl/Threads.h"

class TvxConference;
class TMediaShares;
class IViewFactory;
class IViewMediaShare;
class IViewMediaShares;

class TMediaShare : public TObject, public IvxFreeNotification {
  public:
    TMediaShare(TMediaShares* lOwner, const String& lShareDN);
    ~TMediaShare() override;
    TMediaShare(const TMediaShare&) = delete;
    TMediaShare& operator=(const TMediaShare&) = delete;

    void Initialize(IViewMediaShare* lView);
    const String& GetShareDN() const { return FShareDN; }
    IViewMediaShare* GetView() const { return FView; }
    void FreeNotification(TObject* Object) override;

  private:
    TMediaShares* const FOwner;
    const String FShareDN;
    IViewMediaShare* FView = nullptr;
    TObject* FViewObject = nullptr;
};

class TMediaShares : public TObject {
  public:
    TMediaShares(TvxConference* lConference, IViewFactory* lViewFactory);
    ~TMediaShares() override;
    TMediaShares(const TMediaShares&) = delete;
    TMediaShares& operator=(const TMediaShares&) = delete;

    TvxConference* GetConference() const { return FConference; }
    String GetActiveShareDN() const { return FActiveShareDN; }
    // Makes the media-shares window on the first call; without it the share is dropped.
    bool Add(const String& lShareDN) VX_EXCLUDES(FLock);
    bool Delete(const String& lShareDN) VX_EXCLUDES(FLock);
    void DeleteAll() VX_EXCLUDES(FLock);
    // Tells the meeting which media share this client shows and brings it in front.
    void ActivateShare(const String& lShareDN);
    void Show(const String& lShareDN) VX_EXCLUDES(FLock);
    void UpdateControls() VX_EXCLUDES(FLock);
    int32_t GetZoom(const String& lShareDN) VX_EXCLUDES(FLock);
    void SetZoom(const String& lShareDN, int32_t lZoom) VX_EXCLUDES(FLock);
    void SetVolume(const String& lShareDN, int32_t lVolume) VX_EXCLUDES(FLock);
    std::vector<String> GetDNs() VX_EXCLUDES(FLock);

    // The meeting's command that names the media share shown (the engine's media shares bind it).
    std::function<void(const String& lShareDN)> OnOutShareMediaShow;

  private:
    IViewMediaShare* ViewOf(const String& lShareDN) VX_REQUIRES(FLock);
    void MakeActive(const String& lShareDN);

    TvxConference* const FConference;
    IViewFactory* const FViewFactory;
    IViewMediaShares* FView = nullptr;
    TCriticalSection FLock;
    std::map<String, std::unique_ptr<TMediaShare>> FShares VX_GUARDED_BY(FLock);
    String FActiveShareDN;
};
