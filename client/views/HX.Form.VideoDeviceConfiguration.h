// The customised video formats of a camera: the built-in default, the files of the video-format folder and the
// files the configuration server offers, one of which becomes the camera's configuration on OK (a server file is
// downloaded into the folder first). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "client/model/HX.VideoFormats.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTMSGrid.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TabControl.h"

class TvxTimer;

// Opens the dialog for a camera that has a record in the video device settings; on OK without download errors the
// chosen file (empty: the default settings) becomes its configuration and the video restarts.
void VideoDeviceConfiguration(const String& lDeviceName);

class TFormVideoDeviceConfiguration : public TForm, public IvxGetText {
  public:
    enum TRowKind : uint8_t { rkDefault = 1, rkLocal = 2, rkServer = 3 };
    struct TRow {
        TRowKind Kind;
        String Name, Format, Version, Date, Status, FileName;
    };
    static constexpr int32_t cTimeoutSeconds = 15;

    TFormVideoDeviceConfiguration(TComponent* AOwner, int32_t lMinor, int32_t lMajor, const String& lFileName);
    ~TFormVideoDeviceConfiguration() override;
    TFormVideoDeviceConfiguration(const TFormVideoDeviceConfiguration&) = delete;
    TFormVideoDeviceConfiguration& operator=(const TFormVideoDeviceConfiguration&) = delete;
    void OnChangeLanguage(TObject*) override {}

    const std::vector<TRow>& GetRows() const { return FRows; }
    int32_t GetFocusRow() const { return FNodeToFocus; }
    const String& GetFileName() const { return FFilename; }
    int32_t GetErrorCount() const { return FErrorCount; }
    // Picks a grid row (from 1), as a click on it does.
    void SelectRow(int32_t lRow);

    TvxButton* ButtonSelect = nullptr;
    TvxButton* ButtonRefreshList = nullptr;
    TvxButton* ButtonCancel = nullptr;
    TvxButton* ButtonOK = nullptr;
    TTabControl* Pages = nullptr;
    TTabItem* TabSheetInitializing = nullptr;
    TTabItem* TabSheetConfigurations = nullptr;
    TTabItem* TabSheetDownload = nullptr;
    TvxTMSGrid* GridConfigurations = nullptr;
    TvxMemo* MemoLog = nullptr;

  private:
    void DownloadConfigurations();
    void EnumerateLocalConfigurations();
    void AddConfigufationRow(TRow lRow);
    void Select();
    void TimerDownloadTimer(TObject* Sender);
    // The answers of the server, on the main thread: its list (status 0 without one), a file.
    void ListConfigurations(int32_t lStatus, const TBytes& lList);
    void Downloaded(const TRow& lRow, int32_t lStatus, const TBytes& lBody);
    void ShowRows();

    const String FCurrentFile;
    const TFormatVersion FCurrentVersion;
    const String FFolder;
    std::vector<TRow> FRows;
    int32_t FNodeToFocus = 1;
    String FFilename;
    int32_t FErrorCount = 0;
    std::unique_ptr<TvxTimer> FTimerDownload;
    // Answers that come after the dialog closed, or a list asked for before the latest, are dropped.
    const std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
    int32_t FListing = 0;
};
