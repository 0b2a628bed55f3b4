// The remote file access window: this computer's folders above (the file system view), the other
// participant's folder listing below, and the buttons that move around and copy in both directions. The
// listing, the space check and the transfers travel through the share logic and come back through the
// remote file access presenter. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "client/logic/HX.View.RemoteFileAccess.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTMSGrid.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class IViewFactory;
class IViewFileSystem;
class IViewFileProgress;
class TSplitter;

// ---- the rules of the other computer's paths and listings, without controls

// The folder above lPath on a computer of that system: a root ("C:", "/") stays as it is.
String RemoteParentPath(const String& lPath, TvxOperatingSystemType lOS);
// A folder inside lPath.
String RemoteChildPath(const String& lPath, const String& lName, TvxOperatingSystemType lOS);
// The drive-box entry that holds a desktop folder: its drive on Windows, "/" elsewhere.
String RemoteDriveOf(const String& lDesktopPath, TvxOperatingSystemType lOS);
// The drive chosen after the drive list: "C:", else "/", else none.
String FirstRemoteDrive(const std::vector<String>& lDrives);
// A listed size in kilobytes: "--" for 0.
String RemoteSizeText(int64_t lSizeKB);
// Whether a local entry of the folder has one of the names (case ignored).
bool LocalNamesClash(const std::vector<String>& lLocalPaths, const std::vector<String>& lNames);
// Whether a remote row is named exactly as the local file will be named there.
bool RemoteNameClashes(const std::vector<String>& lRemoteNames, const String& lLocalName);

class TFormRemoteFileAccess : public TForm, public IViewRemoteFileAccess, public IvxGetText {
  public:
    // lViewFactory makes the transfers' progress windows.
    TFormRemoteFileAccess(TComponent* AOwner, const String& lFilesDN, const String& lUserDN,
                          IViewFactory* lViewFactory);
    ~TFormRemoteFileAccess() override;
    TFormRemoteFileAccess(const TFormRemoteFileAccess&) = delete;
    TFormRemoteFileAccess& operator=(const TFormRemoteFileAccess&) = delete;

    // IViewRemoteFileAccess
    void Show() override;
    void Close() override;
    void AddList(const String& lName, int64_t lSize, int32_t lAttributes, TDateTime lTime) override;
    void BeginList(const String& lDesktopPath) override;
    void EndList() override;
    void ConferenceFileUploadProgress(const String& lDN, const String& lPath, const String& lName, int32_t lPercent,
                                      bool& lAbort) override;
    void EndProgress(const String& lDN) override;
    String GetUserDN() override { return FUserDN; }
    void NotifyCopyable(bool lCanCopy) override;

    void OnChangeLanguage(TObject* Sender) override;

    const String& GetPath() const { return FPath; }
    const String& GetFilesDN() const { return FFilesDN; }
    IViewFileSystem* GetViewFileSystem() const { return FViewFileSystem; }
    // The progress window of a running transfer, or null.
    IViewFileProgress* GetProgress(const String& lDN) const;
    // The names of the remote rows, in order.
    std::vector<String> RemoteNames() const;

    TRectangle* RectangleToolBarLocal = nullptr;
    TvxLabel* LabelStaticLocalCaption = nullptr;
    TvxButton* ButtonCopyToRemote = nullptr;
    TvxButton* ButtonLocalRequestDesktop = nullptr;
    TvxLayout* LayoutLocal = nullptr;
    TSplitter* SplitterTop = nullptr;
    TRectangle* RectangleToolBarRemote = nullptr;
    TvxLabel* LabelStaticRemoteCaption = nullptr;
    TvxComboBox* ComboBoxDrive = nullptr;
    TvxButton* ButtonBack = nullptr;
    TvxButton* ButtonRefresh = nullptr;
    TvxButton* ButtonCopyToLocal = nullptr;
    TvxButton* ButtonRemoteRequestDesktop = nullptr;
    TvxLayout* LayoutRemote = nullptr;
    TvxTMSGrid* GridRemote = nullptr;

  private:
    void BuildControls();
    void SetCaptions();
    void RequestList(const String& lFolder);
    void ComboBoxDriveChange(TObject* Sender);
    void ButtonBackClick(TObject* Sender);
    void ButtonRefreshClick(TObject* Sender);
    void ButtonRemoteRequestDesktopClick(TObject* Sender);
    void ButtonLocalRequestDesktopClick(TObject* Sender);
    void GridRemoteDblClick(TObject* Sender, int ACol, int ARow);
    void ButtonCopyToLocalClick(TObject* Sender);
    void ButtonCopyToRemoteClick(TObject* Sender);
    void CopyToRemote();
    void FormClose(TObject* Sender, TCloseAction& Action);
    void GridRemoteResize(TObject* Sender);
    // Asks before overwriting; true for "Overwrite".
    bool ConfirmOverwrite(const String& lWhere);

    struct TRemoteRow {
        String Name;
        bool IsDirectory = false;
    };

    String FFilesDN;
    String FUserDN;
    IViewFactory* FViewFactory;
    TvxOperatingSystemType FTargetOS = osUnknown;
    IViewFileSystem* FViewFileSystem = nullptr;
    String FDesktopPath;
    String FDriveForDesktop;
    String FPath;
    std::vector<TRemoteRow> FRows;
    // One progress window per running transfer; main thread only, like every call of the presenter.
    std::map<String, IViewFileProgress*> FViewFileUploadProgresses;
    bool FIgnoreChangeComboBox = true;
    bool FCopyToRemote = false;
    bool FClosed = false;
    bool FRegistered = false;
};
