// The media-share windows.
#pragma once

#include <cstdint>

class TMediaShare;
class TvxConference;

class IViewMediaShare {
  public:
    virtual void CloseView() = 0;
    virtual void Delete() = 0;
    virtual void UpdateControls() = 0;
    // Default zoom -3 when none is set; starts playing for share level 1; activates the share tab.
    virtual void ActivateView() = 0;
    virtual int32_t GetZoom() = 0;
    virtual void UpdateZoomRate(int32_t lZoomRate) = 0;
    virtual void SetVolume(int32_t lVolume) = 0;

  protected:
    virtual ~IViewMediaShare() = default;
};

class IViewMediaShares {
  public:
    virtual void CreateMediaShareView(TvxConference* lConference, TMediaShare* lShare, IViewMediaShare*& lView) = 0;

  protected:
    virtual ~IViewMediaShares() = default;
};
