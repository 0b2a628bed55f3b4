// The video area and its tiles, as the video logic and presenters drive them.
#pragma once

#include <cstdint>

#include "common/vxConferenceTypes.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"

// Splits the video display into an area, IViewVideos, and its tiles, IViewVideo. The area makes a
// tile for a user DN, and the caller then drives that tile directly with names, states and types.
// Ratio, style and main user concern the arrangement and go to the area. The features struct is
// only passed by reference, so its declaration is enough here.
struct TConferenceFeatures;

// How the video area arranges its tiles (the layout record's video style).
enum TVideoStyle : uint8_t { vsBestFit, vsTabs, vsFloating, vsPIP, vsComposition, vsConversation };

class IViewVideo {
  public:
    virtual void SetUserCN(const String& lName) = 0;
    virtual String GetUserCN() = 0;
    virtual void SetVideoState(TVideoState lState) = 0;
    virtual void SetAudioState(TAudioState lState) = 0;
    virtual TRect GetBounds() = 0;
    virtual TRect GetClientBounds() = 0;
    virtual int32_t GetMonitorIndex() = 0;
    virtual bool IsFloating() = 0;
    virtual TPoint GetScreenPosition() = 0;
    virtual void PaintView() = 0;
    virtual void ReleaseView() = 0;
    // lBounds is not const, so the caller must pass a variable and may find it changed afterwards.
    virtual void Float(bool lForce, TRect& lBounds) = 0;
    virtual void Dock() = 0;
    virtual void UpdateSourceSize() = 0;
    virtual void UpdateMyUserLevel() = 0;
    virtual void UpdateMyPrivileges() = 0;
    virtual void UpdatePrivileges() = 0;
    virtual void UpdateShowNames() = 0;
    virtual void UpdateAudioType(TAudioType lAudioType, bool lSelfControl) = 0;
    virtual void UpdateVideoType(TVideoType lVideoType, bool lSelfControl) = 0;
    virtual void UpdateAudioConferenceType(TAudioConferenceType lType) = 0;
    virtual void UpdateIntercallState(bool lMuted) = 0;

  protected:
    // Protected, so a tile cannot be deleted through this pointer; ReleaseView is the call offered
    // to let it go.
    virtual ~IViewVideo() = default;
};

class IViewVideos {
  public:
    virtual void SetPIPRatio(double lRatio) = 0;
    virtual double GetPIPRatio() = 0;
    virtual void SetAspectRatio(TVideoAspectRatio lAspectRatio) = 0;
    virtual TVideoAspectRatio GetAspectRatio() = 0;
    virtual IViewVideo* CreateVideoView(const String& lUserDN) = 0;
    virtual void UpdateLayout() = 0;
    virtual void ConferenceFeaturesChanged(const TConferenceFeatures& lFeatures) = 0;
    virtual void SetToForeGound(const String& lUserDN) = 0;
    // Carries no value, unlike VideoShowNamesChanged, so an implementation has to get the current
    // setting elsewhere.
    virtual void UpdateShowNames() = 0;
    virtual void UpdateMainUserDN(const String& lUserDN) = 0;
    // The area leaves the tabbed arrangement when lOldStyle is vsTabs and enters it when lNewStyle is.
    virtual void UpdateVideoStyle(TVideoStyle lOldStyle, TVideoStyle lNewStyle) = 0;
    virtual void VideoShowNamesChanged(bool lShowNames) = 0;
    virtual void VideoAspectRatioChanged(TVideoAspectRatio lAspectRatio) = 0;

  protected:
    virtual ~IViewVideos() = default;
};
