// The modal choice of the application to share: a tile for each application window that runs now, or (with
// "Only show applications that are currently running" unticked) the list of installed applications. Execute
// answers the choice. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "client/logic/HX.View.Application.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/screen/Windows.h"

class TFrame2ButtonsFooter;
class TvxTimer;
class TvxConference;
class TCanvas;

// One application of the choice; a running one has a tile (owned by the dialog, freed with this object).
class TApplicationInfo {
  public:
    TApplicationInfo(TComponent* lOwner, int32_t lIndex, uintptr_t lHandle, const String& lPath, const String& lCaption,
                     IViewApplication* lViewApplication);
    ~TApplicationInfo();
    TApplicationInfo(const TApplicationInfo&) = delete;
    TApplicationInfo& operator=(const TApplicationInfo&) = delete;

    void SetBounds(float lX, float lY, float lWidth);
    void SetSelected(bool v);
    bool GetSelected() const { return FSelected; }
    const String& GetCaption() const { return FCaption; }
    const String& GetPath() const { return FPath; }
    int32_t GetIndex() const { return FIndex; }
    TPaintBox* GetPaintBox() const { return FPaintBox; }
    // The application's small icon, fetched on first use; null when the desktop has none.
    const TBitmap* GetIcon();
    // The window's picture shown in the tile; null while the tile shows the plain window picture.
    const TXWindowPicture* GetThumbnail() const { return FThumbnail.Width > 0 ? &FThumbnail : nullptr; }
    // Where the picture is drawn, in the dialog's coordinates (empty without one).
    const TRect& GetThumbBounds() const { return FThumbBounds; }

  private:
    void Paint(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void EnableThumbnail();
    void PaintThumbnail(TCanvas& lCanvas);

    IViewApplication* const FViewApplication;
    const String FCaption;
    const String FPath;
    const int32_t FIndex;
    const uintptr_t FHandle;
    TPaintBox* FPaintBox = nullptr;
    bool FSelected = false;
    bool FOnMouse = false;
    std::unique_ptr<TBitmap> FIcon;
    bool FGotIcon = false;
    // Taken once, at the tile's first placement: a picture of the window in place of a live thumbnail.
    TXWindowPicture FThumbnail;
    bool FCaptured = false;
    TRect FThumbBounds;
    TRectF FThumbOutlineBounds;
};

class TFormShareApplication : public TForm, public IViewApplication, public IvxGetText {
  public:
    TFormShareApplication(TComponent* AOwner, TvxConference* lConference);
    ~TFormShareApplication() override;
    TFormShareApplication(const TFormShareApplication&) = delete;
    TFormShareApplication& operator=(const TFormShareApplication&) = delete;

    bool Execute(String& lShareDN, String& lShareCN, int32_t& lAppIndex, bool& lIsRunningApp);

    // ---- IViewApplication
    void SelectApplication(TApplicationInfo* lApplication) override;
    void ShareApplication(TApplicationInfo* lApplication) override;
    TObject* GetRunningApplicationsBox() override;
    HWND GetWindowHandle() override { return FWindowHandle; }
    void OnChangeLanguage(TObject*) override {}

    const std::vector<std::unique_ptr<TApplicationInfo>>& GetApplications() const { return FApplications; }
    TApplicationInfo* GetSelectedApplication() const { return FSelectedApplication; }
    bool GetInitialized() const { return FInitialized; }

    TvxLabel* LabelShareApplication = nullptr;
    TvxLabel* LabelExplainTitle = nullptr;
    TvxLabel* LabelExplainDetail = nullptr;
    TvxCheckBox* CheckBoxRunningOnly = nullptr;
    TvxLayout* PanelApplications = nullptr;
    TvxLabel* LabelContent = nullptr;
    TScrollBox* ScrollBoxRunningApplications = nullptr;
    TvxColoredListBox* ListBoxInstalledApplications = nullptr;
    TvxButton* ButtonRefresh = nullptr;
    TFrame2ButtonsFooter* FrameFooter = nullptr;

  private:
    void TimerUpdateTimer(TObject* Sender);
    void ShowApplications();
    void AddRunningApplications();
    void AddInstalledApplications();
    void UpdateLayout();
    void CheckBoxRunningOnlyChange(TObject* Sender);
    void ListBoxChange(TObject* Sender);
    void ListBoxDblClick(TObject* Sender);

    TvxConference* const FConference;
    std::vector<std::unique_ptr<TApplicationInfo>> FApplications;
    // The installed application of each list row, by row.
    std::vector<TApplicationInfo*> FRows;
    TApplicationInfo* FSelectedApplication = nullptr;
    bool FInitialized = false;
    HWND FWindowHandle = 0;
    std::unique_ptr<TvxTimer> FTimerUpdate;
};
