// The platform object on Linux: the control layer's Qt windows and screens, and the X server for the
// pointer and the keyboard.
#pragma once

#include <array>

#include "controls/FMX.vxPlatform.h"

// A cursor of the program's resources: a picture and its hot spot.
class TvxCursorInfoImage : public TvxCursorInfo {
  public:
    TvxCursorInfoImage(std::unique_ptr<TBitmap> lImage, const TPointF& lHotSpot)
        : FImage(std::move(lImage)), FHotSpot(lHotSpot) {}
    const TBitmap& GetImage() const { return *FImage; }
    const TPointF& GetHotSpot() const { return FHotSpot; }

  private:
    std::unique_ptr<TBitmap> FImage;
    TPointF FHotSpot;
};

class TvxPlatformLinux : public TvxPlatform {
  public:
    void SetCursor(TCursor ACursor) override;
    TCursor GetCursor() override { return FCursor; }
    uint32_t GetTickCount() override;
    void GetMouseInfo(TvxMouseInfo& lInfo) override;
    void SetMousePos(float lX, float lY) override;
    using TvxPlatform::SetMousePos;
    void EnableWindowButton(TCommonCustomForm* lForm, TBorderIcon lButton, bool lEnable) override;
    Word NormalizeKey(Word Key, char16_t KeyChar, TShiftState Shift) override { return Key; }
    int32_t WindowsToNativeVirtualKey(Word Key) override { return Key; }
    String ShortCutToText(TShortCut ShortCut) override;
    int32_t TextToShortCut(const String& Text) override;
    bool IsKeyDown(Word Key) override;
    int WatchKeys(std::function<void()> lChanged) override;
    void UnwatchKeys(int lWatch) override;
    bool IsMinimizedApp() override;
    void MinimizeApp() override;
    void RestoreApp() override;
    void EnableFullScreenMode(TCommonCustomForm* Form) override {}
    // True when the window system shows the form otherwise than the form asked: the window manager changed it.
    // Not while the form's own change is on its way: a size that arrives before the window manager's answer
    // (one left from an earlier change, or the user's) would otherwise take the form's request back.
    bool CheckFullScreenState(TCommonCustomForm* Form) override {
        return Form && !Form->IsAwaitingFullScreenState() && Form->GetShownFullScreen() != Form->GetFullScreen();
    }
    void ShowNonActivated(TCommonCustomForm* Form) override;

    // Where resource cursors and the program icon are read from: "<folder><name>.png"; the program's
    // "resources" folder unless set.
    static void SetResourceFolder(const String& lFolder);
    static String GetResourceFolder();

  protected:
    friend TvxPlatform& vxPlatform();
    TvxPlatformLinux();
    TRect DoGetDesktopRect() override;
    TRect DoGetWorkAreaRect() override;
    void EnumMonitors(TvxMonitorArray& lMonitors) override;
    int DoGetPixelsPerInch() override { return FPixelsPerInch; }
    std::unique_ptr<TBitmap> LoadIcon32() override;
    void ApplyFullScreen(TvxFormState& lState) override;
    std::unique_ptr<TvxCursorInfo> CreateCursorInfo(int32_t lResourceID, const TPointF& lHotSpot) override;
    std::unique_ptr<TvxCursorInfo> CreateCursorInfo(const String& lResourceName, const TPointF& lHotSpot) override;

  private:
    int FPixelsPerInch = 96;
    TCursor FCursor = crDefault;
};
