// The monitor choice: a control that draws every monitor of a desktop as a small picture in its true
// arrangement and lets the user pick one, several (with Ctrl) or the entire desktop; the modal dialog
// around it for sharing, recording and controlling another participant's computer; and the monitor
// configuration, the compact description of this computer's monitors sent to a participant who controls it.
#pragma once

#include <climits>
#include <memory>
#include <vector>

#include "common/vxBitmap.h"
#include "common/vxGetText.h"
#include "platform/fmx/FMX.Controls.h"
#include "platform/fmx/FMX.Forms.h"

class TvxMonitor;
class TvxMonitorSelector;
class TvxLabel;
class TvxLayout;
class TvxPanel;
class TImage;
class TBitmap;
class TvxResizeManager;
class TFrame2ButtonsWithCheckBoxFooter;

// Keys of the monitor configuration and of one monitor's entry in it.
namespace MonitorConfigKeys {
constexpr int32_t cDesktopLeft = 1, cDesktopTop = 2, cDesktopWidth = 3, cDesktopHeight = 4, cMonitorCount = 5,
                  cFirstMonitor = 6;
constexpr int32_t cSelected = 1, cLeft = 2, cTop = 3, cWidth = 4, cHeight = 5, cThumbnail = 6;
// What a configuration from another computer may say, as far as real desktops go: positions and desktop sides
// within 32768 pixels, monitors of 1 to 16384 pixels a side (twice the widest made), at most 16 of them, and
// together no more pixels than four of the largest (about 43 MB of thumbnails); a monitor past that total is
// not read.
constexpr int32_t cMaxSide = 32768, cMaxMonitorSide = 16384, cMaxMonitors = 16;
constexpr int64_t cMaxMonitorPixels = 4 * int64_t(cMaxMonitorSide) * cMaxMonitorSide;
} // namespace MonitorConfigKeys

class TvxMonitorInfo : public TObject {
  public:
    // From this computer's monitor: its picture is captured from the screen.
    TvxMonitorInfo(TvxMonitorSelector* lSelector, const TvxMonitor& lMonitor);
    // From one monitor's entry of a configuration.
    TvxMonitorInfo(TvxMonitorSelector* lSelector, const TBytes& lConfig);
    ~TvxMonitorInfo() override;
    TvxMonitorInfo(const TvxMonitorInfo&) = delete;
    TvxMonitorInfo& operator=(const TvxMonitorInfo&) = delete;

    TBytes SaveConfig();
    void Draw(TCanvas& lCanvas);
    void MouseMove(float X, float Y) { SetHot(Contains(X, Y)); }
    void MouseDown(float X, float Y) { SetSelected(Contains(X, Y)); }
    bool MouseUp(float X, float Y, bool lMulti);

    int32_t GetLeft() const { return FBounds.Left; }
    int32_t GetTop() const { return FBounds.Top; }
    int32_t GetWidth() const { return FBounds.Width(); }
    int32_t GetHeight() const { return FBounds.Height(); }
    const TRect& GetBounds() const { return FBounds; }
    const TRect& GetThumbRect() const { return FThumbRect; }
    void SetThumbRect(const TRect& v) { FThumbRect = v; }
    const TSize& GetThumbSize() const { return FThumbSize; }
    TvxBitmap* GetThumbnail() const { return FThumbnail.get(); }
    bool GetHot() const { return FHot; }
    void SetHot(bool v);
    bool GetSelected() const { return FSelected; }
    void SetSelected(bool v);
    bool GetEntireDesktop() const { return FEntireDesktop; }
    void SetEntireDesktop(bool v);

  private:
    bool Contains(float X, float Y) const;
    void InvalidateThumb();
    void MakeThumbnail();

    TvxMonitorSelector* FSelector;
    TRect FBounds;
    TRect FThumbRect;
    TSize FThumbSize;
    std::unique_ptr<TvxBitmap> FThumbnail;
    std::unique_ptr<TBitmap> FPicture; // the thumbnail as the canvas draws it
    bool FHot = false;
    bool FSelected = false;
    bool FEntireDesktop = false;
};

class TvxMonitorSelector : public TControl {
  public:
    // The largest integer as lDefaultMonitorForRecording: no monitor is imposed.
    TvxMonitorSelector(TComponent* AOwner, int32_t lDefaultMonitorForRecording, const TBytes& lConfig);
    ~TvxMonitorSelector() override;

    bool GetEntireDesktop() const { return FEntireDesktop; }
    void SetEntireDesktop(bool v);
    bool GetMultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool v) { FMultiSelect = v; }
    int32_t GetSelectedMonitor() const;
    std::vector<int32_t> GetSelectedMonitors() const;
    int32_t GetMonitorCount() const { return int32_t(FMonitors.size()); }
    TvxMonitorInfo& GetMonitor(int32_t lIndex) const { return *FMonitors.at(size_t(lIndex)); }
    const TRect& GetDesktopRect() const { return FDesktopRect; }

  protected:
    void Resize() override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void MouseMove(TShiftState Shift, float X, float Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DoMouseLeave() override;

  private:
    void GetMonitorsFromConfig(const TBytes& lData);
    void GetMonitorsFromSystem();

    std::vector<std::unique_ptr<TvxMonitorInfo>> FMonitors;
    TRect FDesktopRect;
    bool FEntireDesktop = false;
    bool FMultiSelect = false;
};

class TFormSelectMonitor : public TForm, public IvxGetText {
  public:
    static constexpr int32_t cNotForRecording = INT_MAX;

    TFormSelectMonitor(TComponent* AOwner, const TBytes& lMonitorConfig, int32_t lDefaultMonitorForRecording);
    ~TFormSelectMonitor() override;
    TFormSelectMonitor(const TFormSelectMonitor&) = delete;
    TFormSelectMonitor& operator=(const TFormSelectMonitor&) = delete;
    void OnChangeLanguage(TObject*) override {}

    int32_t GetSelectedMonitor() const;
    std::vector<int32_t> GetSelectedMonitors() const;
    bool GetMultiSelect() const;
    void SetMultiSelect(bool v);
    bool GetEntireDesktopChecked() const;
    TvxMonitorSelector& GetSelector() const { return *FSelector; }

    TImage* ImageHeader = nullptr;
    TvxLabel* LabelHeader = nullptr;
    TvxPanel* PanelClient = nullptr;
    TvxLabel* LabelInstruction = nullptr;
    TvxLabel* LabelContent = nullptr;
    TvxLayout* LayoutContainer = nullptr;
    TFrame2ButtonsWithCheckBoxFooter* Footer = nullptr;

  private:
    void FormPaint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void SetModeTexts(bool lRecord, bool lRemote);

    TvxMonitorSelector* FSelector = nullptr;
    std::unique_ptr<TvxResizeManager> FResizeManager;
    bool FFirstResizeDone = false;
};

// The dialog's openers: each shows it modally and frees it. −1 as a chosen index is the entire desktop.
bool SelectMonitorToShare(int32_t& lIndex);
bool SelectMonitor(const TBytes& lMonitorConfig, int32_t& lIndex);
bool SelectMonitors(const TBytes& lMonitorConfig, std::vector<int32_t>& lIndexes);
bool SelectMonitorToRecord(int32_t& lIndex);
// This computer's desktop and monitors with their pictures.
void BuildMonitorConfig(TBytes& lBytes);
