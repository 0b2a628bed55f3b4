// The share windows, as the share logic and the share presenters drive them.
#pragma once

#include <cstdint>

#include "platform/rtl/SysUtils.h"

class TShare;
class TvxBitmap;
class TvxConference;

// The pages of a share window: waiting for the share, receiving it, showing it.
enum TSharePage : uint8_t { pgLoading, pgProgress, pgShare };

// One direction of a share window's scrolling; a negative content size: no scroll box yet.
struct TShareScrollInfo {
    float ContentSize = 0;
    float ClientSize = 0;
    float ViewportPosition = 0;
    bool operator==(const TShareScrollInfo&) const = default;
};

class IViewShare {
  public:
    // Detaches the window from its share (key listener, resize timer, annotation tool).
    virtual void ReleaseShareView() = 0;
    virtual void UpdateControls() = 0;
    virtual void ActivateShare() = 0;
    virtual void InvalidateShare() = 0;
    virtual int32_t GetZoom() = 0;
    virtual void SetZoom(int32_t lZoomRate) = 0;
    virtual bool IsScrollChecked() = 0;
    virtual void GetScrollInfo(TShareScrollInfo& lHorizontal, TShareScrollInfo& lVertical) = 0;
    virtual void SetScroll(float lX, float lY) = 0;
    virtual void ShowDefaultFit() = 0;
    // Selects the page (1-based) and raises the page change.
    virtual void SetPage(int32_t lPage) = 0;
    virtual void ShowPage(TSharePage lPage) = 0;
    virtual void DownloadProgress(int32_t lPercent, const String& lShareName) = 0;
    virtual void DownloadEnd(const String& lShareName, int32_t lPageCount) = 0;
    virtual void ShareLiveStopWithConfirmation() = 0;
    virtual void ShareLiveSaveRequest(TvxBitmap* lBitmap) = 0;
    // Text received with the share.
    virtual void SetClipboardText(const String& lText) = 0;
    // 0, 90, 180 or 270 degrees.
    virtual void SetRotation(int32_t lAngle) = 0;
    virtual void NotifySaveResult(const String& lFileName, int32_t lResult) = 0;
    virtual void NotifySnapshotResult(int32_t lResult) = 0;
    virtual void NotifyPrintResult(int32_t lError) = 0;

  protected:
    virtual ~IViewShare() = default;
};

class IViewShares {
  public:
    virtual void CreateShareView(TvxConference* lConference, TShare* lShare, IViewShare*& lView) = 0;
    virtual void ActivateWelcomePage() = 0;

  protected:
    virtual ~IViewShares() = default;
};
