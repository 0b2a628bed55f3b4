// What the video tiles and the video area ask of the video logic and the layout manager: the frames and
// their sizes, the presenter's style, aspect mode, main user and show-names flag, the menu rules, and the
// actions the tiles and the layout menu start. The views reach it only through VideoViewsLogic(): in the
// program the video logic and the layout manager answer behind it; view tests install the simple logic,
// which answers from an engine and keeps the layout choices itself.
#pragma once

#include <memory>
#include <vector>

#include "client/logic/HX.View.Video.h"
#include "common/vxBitmap.h"
#include "platform/rtl/Rect.h"

class IViewVideo;

class IVideoViewsLogic {
  public:
    virtual ~IVideoViewsLogic() = default;

    // ---- frames; the procedure runs while the frame is held steady, on the calling thread
    virtual void GetUserVideoBitmap(const String& lUserDN, const TBitmapProc& lProc) = 0;
    virtual TSize GetUserVideoDimensions(const String& lUserDN) = 0;
    int32_t GetUserVideoWidth(const String& lUserDN) { return GetUserVideoDimensions(lUserDN).cx; }
    int32_t GetUserVideoHeight(const String& lUserDN) { return GetUserVideoDimensions(lUserDN).cy; }
    // Width over height of the user's frames; 0 when there are none.
    float GetUserVideoAspectRatio(const String& lUserDN);
    virtual void SetDisplayBounds(const String& lUserDN, const TRect& lBounds) = 0;
    virtual bool IsDebugMode() = 0;
    virtual bool IsHighSpeedDrawing() = 0;
    // What the debug overlay of a tile shows beside the tile's own rates (0 where unknown).
    struct TVideoStatistics {
        int32_t CaptureWidth = 0, CaptureHeight = 0, CaptureRate = 0, EncodeRate = 0;
        int32_t HighQualityKbps = 0, LowQualityKbps = 0;
        int32_t FrameRate = 0, PaintRate = 0;
    };
    virtual TVideoStatistics GetVideoStatistics(const String& lUserDN) = 0;

    // ---- the presenter's choices
    virtual TVideoStyle GetStyle() = 0;
    virtual TVideoAspectRatio GetAspectRatio() = 0;
    virtual String GetMainUserDN() = 0;
    virtual bool GetShowNames() = 0;
    // The local user's DN.
    virtual String GetMyDN() = 0;
    virtual std::vector<String> GetDNs() = 0;
    int32_t Count() { return int32_t(GetDNs().size()); }
    // The user's video is docked (false for a user without a tile).
    virtual bool IsVideoFloatEnable(const String& lUserDN) = 0;
    virtual bool IsExcludeFollowLayout(const String& lUserDN) = 0;
    virtual bool IsVideoControlEnabled(const String& lUserDN) = 0;
    // The layout menu's items: at least one video docked (for Dock All: at least one floating).
    virtual bool IsLayoutMenuEnabled() = 0;
    virtual bool IsDockAllEnabled() = 0;

    // ---- actions
    virtual void ChangeUserVideo(const String& lUserDN) = 0;
    virtual void ChangeVideoStyle(TVideoStyle lStyle, const String& lMainUserDN) = 0;
    virtual void ChangeVideoUserDN(const String& lUserDN) = 0;
    virtual void SetExcludeFollowLayout(const String& lUserDN, bool lExclude) = 0;

    // ---- the layout manager
    virtual void SetVideoFloat(const String& lUserDN, IViewVideo* lView) = 0;
    virtual void SetVideoDock(const String& lUserDN) = 0;
    virtual void SetVideoBounds(const String& lUserDN, IViewVideo* lView) = 0;
    virtual void SetVideoAspectRatio(TVideoAspectRatio lAspectRatio) = 0;
    virtual void SetVideoShowNames(bool lShowNames) = 0;
    virtual void SetVideoPIPSize(int32_t lPercent) = 0;
    virtual void UpdateVideos() = 0;
    // The screen layout hides docked video (a share fills the window, or the classic layout's side menu
    // is closed) unless the whole video panel floats.
    virtual bool IsDockedVideoHidden() = 0;
};

// The simple logic of the view tests: frames and sizes from the data module's engine; the style, the main
// user, the aspect mode, the show-names flag and the floating state are kept here and handed back to the
// video area (SetArea) as the presenter would.
class TVideoViewsLogic : public IVideoViewsLogic {
  public:
    void SetArea(IViewVideos* lArea) { FArea = lArea; }

    void GetUserVideoBitmap(const String& lUserDN, const TBitmapProc& lProc) override;
    TSize GetUserVideoDimensions(const String& lUserDN) override;
    void SetDisplayBounds(const String& lUserDN, const TRect& lBounds) override;
    bool IsDebugMode() override { return FDebugMode; }
    void SetDebugMode(bool v) { FDebugMode = v; }
    bool IsHighSpeedDrawing() override { return false; }
    TVideoStatistics GetVideoStatistics(const String&) override { return FStatistics; }
    void SetVideoStatistics(const TVideoStatistics& v) { FStatistics = v; }
    TVideoStyle GetStyle() override { return FStyle; }
    TVideoAspectRatio GetAspectRatio() override { return FAspectRatio; }
    String GetMainUserDN() override { return FMainUserDN; }
    bool GetShowNames() override { return FShowNames; }
    String GetMyDN() override;
    std::vector<String> GetDNs() override { return FDNs; }
    bool IsVideoFloatEnable(const String& lUserDN) override;
    bool IsExcludeFollowLayout(const String& lUserDN) override;
    bool IsVideoControlEnabled(const String&) override { return true; }
    bool IsLayoutMenuEnabled() override;
    bool IsDockAllEnabled() override { return !FFloating.empty(); }
    void ChangeUserVideo(const String& lUserDN) override;
    void ChangeVideoStyle(TVideoStyle lStyle, const String& lMainUserDN) override;
    void ChangeVideoUserDN(const String& lUserDN) override;
    void SetExcludeFollowLayout(const String& lUserDN, bool lExclude) override;
    void SetVideoFloat(const String& lUserDN, IViewVideo*) override;
    void SetVideoDock(const String& lUserDN) override;
    void SetVideoBounds(const String&, IViewVideo*) override {}
    void SetVideoAspectRatio(TVideoAspectRatio lAspectRatio) override;
    void SetVideoShowNames(bool lShowNames) override;
    void SetVideoPIPSize(int32_t lPercent) override;
    void UpdateVideos() override;
    bool IsDockedVideoHidden() override { return false; }

    // The presenter's side: the users whose tiles exist, in order of arrival.
    void AddUser(const String& lUserDN);
    void RemoveUser(const String& lUserDN);
    const TRect* DisplayBounds(const String& lUserDN) const;

  protected:
    IViewVideos* FArea = nullptr;
    bool FDebugMode = false;
    TVideoStatistics FStatistics;
    TVideoStyle FStyle = vsBestFit;
    TVideoAspectRatio FAspectRatio = va4x3Letterbox;
    String FMainUserDN;
    bool FShowNames = true;
    std::vector<String> FDNs;
    std::vector<String> FFloating;
    std::vector<String> FExcluded;
    std::vector<std::pair<String, TRect>> FDisplayBounds;
};

class TVideoLogic;
class TvxLayoutManager;
class TVideos;

// The program's: the video logic (and its presenter, which drives the area through IViewVideos) and the
// layout manager. Unset links take the singletons, asked at each call, since they come and go with the
// main window; without them every question answers neutrally and every action does nothing.
class TVideoViewsLogicAdapter : public IVideoViewsLogic {
  public:
    explicit TVideoViewsLogicAdapter(TVideoLogic* lVideo = nullptr, TvxLayoutManager* lLayout = nullptr)
        : FVideo(lVideo), FLayout(lLayout) {}

    void GetUserVideoBitmap(const String& lUserDN, const TBitmapProc& lProc) override;
    TSize GetUserVideoDimensions(const String& lUserDN) override;
    void SetDisplayBounds(const String& lUserDN, const TRect& lBounds) override;
    bool IsDebugMode() override;
    bool IsHighSpeedDrawing() override;
    TVideoStatistics GetVideoStatistics(const String& lUserDN) override;
    TVideoStyle GetStyle() override;
    TVideoAspectRatio GetAspectRatio() override;
    String GetMainUserDN() override;
    bool GetShowNames() override;
    String GetMyDN() override;
    std::vector<String> GetDNs() override;
    bool IsVideoFloatEnable(const String& lUserDN) override;
    bool IsExcludeFollowLayout(const String& lUserDN) override;
    bool IsVideoControlEnabled(const String& lUserDN) override;
    bool IsLayoutMenuEnabled() override;
    bool IsDockAllEnabled() override;
    void ChangeUserVideo(const String& lUserDN) override;
    void ChangeVideoStyle(TVideoStyle lStyle, const String& lMainUserDN) override;
    void ChangeVideoUserDN(const String& lUserDN) override;
    void SetExcludeFollowLayout(const String& lUserDN, bool lExclude) override;
    void SetVideoFloat(const String& lUserDN, IViewVideo* lView) override;
    void SetVideoDock(const String& lUserDN) override;
    void SetVideoBounds(const String& lUserDN, IViewVideo* lView) override;
    void SetVideoAspectRatio(TVideoAspectRatio lAspectRatio) override;
    void SetVideoShowNames(bool lShowNames) override;
    void SetVideoPIPSize(int32_t lPercent) override;
    void UpdateVideos() override;
    bool IsDockedVideoHidden() override;

  private:
    TVideoLogic* Video() const;
    TvxLayoutManager* Layout() const;
    TVideos* Videos() const;

    TVideoLogic* const FVideo;
    TvxLayoutManager* const FLayout;
};

// The installed logic (the program's adapter, made on first use); tests install their own. Main thread.
IVideoViewsLogic& VideoViewsLogic();
void SetVideoViewsLogic(std::shared_ptr<IVideoViewsLogic> lLogic);
