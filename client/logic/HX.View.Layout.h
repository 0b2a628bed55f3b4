// The main window's arrangement as the controller and the layout manager drive it. Rectangles are in
// screen pixels; a monitor is the monitor index of a floating window.
#pragma once

#include <cstdint>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"

struct TLayoutData;

class IViewLayout {
  public:
    virtual void GetLayoutData(TLayoutData& lData) = 0;
    virtual void SetLayoutData(const TLayoutData& lData) = 0;
    virtual void SetRibbonExpanded(bool lExpanded) = 0;
    virtual bool IsLayoutAvailable() = 0;
    virtual void OpenSideMenu(bool lAnimate, float lWidth) = 0;
    virtual void CloseSideMenu(bool lAnimate) = 0;
    virtual void FloatVideos(const TRect& lBounds) = 0;
    virtual bool IsVideoAreaFloating() = 0;
    virtual void DockVideos() = 0;
    // False when docked.
    virtual bool GetFloatingVideosBounds(TRect& lBounds, int32_t& lMonitor) = 0;
    virtual void GetVideoAreaScreenBounds(TRect& lBounds) = 0;
    virtual void FloatChats(const TRect& lBounds) = 0;
    virtual bool IsChatFloating() = 0;
    virtual void DockChats() = 0;
    // False when docked.
    virtual bool GetFloatingChatsBounds(TRect& lBounds, int32_t& lMonitor) = 0;
    virtual void GetChatScreenBounds(TRect& lBounds) = 0;
    virtual void GetDocksiteSize(TSize& lSize) = 0;
    virtual void GetShareAreaSize(TSize& lSize) = 0;
    // 0 x 0 for the layouts without a video area (loWebinar, loShare).
    virtual void GetVideoAreaSize(TSize& lSize) = 0;
    virtual float GetSideMenuWidth() = 0;
    virtual TScreenLayout GetCurrentLayout() = 0;
    virtual void SetFollowMyLayoutChecked(bool lChecked) = 0;
    virtual bool IsFollowMyLayoutChecked() = 0;
    virtual void SetMainVideoUser(const String& lUserDN) = 0;
    // Picture-in-picture size in percent; the view selects its nearest entry.
    virtual void SetVideoPIPSize(int32_t lSize) = 0;
    virtual int32_t GetVideoPIPSize() = 0;
    virtual bool IsFullScreenBarVisible() = 0;
    // Also raises the dispatcher's full-screen event (500 on, 501 off).
    virtual void SetFullScreen(bool lOn) = 0;
    virtual void ChangedSideMenuActiveType() = 0;
    virtual bool IsLayoutLocked() = 0;
    // Without a use; it keeps the order of the methods after it.
    virtual void ExtraLayoutHook() = 0;
    // Width: the side-menu splitter's minimum, height: the classic video splitter's client minimum.
    virtual void GetClassicMinSize(TSize& lSize) = 0;
    virtual void GetVideoSplitterClientMinSize(TSize& lSize) = 0;
    virtual void GetVideoSplitterMinSize(TSize& lSize) = 0;
    // lArea: 0 the floating video area, 1 the floating chat panel, 2 the main window.
    virtual bool IsFloatingAreaMinimized(int32_t lArea) = 0;
    virtual void SetMainFormBounds(const TRect& lBounds) = 0;
    virtual void GetMainFormBounds(TRect& lBounds, int32_t& lMonitor) = 0;

  protected:
    virtual ~IViewLayout() = default;
};
