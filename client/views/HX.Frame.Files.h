// The handouts panel of the conference window: the files attendees handed out in the meeting. Hosts and
// presenters add and remove them; everybody saves one, several or all of them into a folder. Handouts that
// arrive while the panel is not shown count as unread for the main window's badge. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "client/logic/HX.View.Files.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColoredListBox.h"
#include "controls/FMX.vxControls.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/rtl/Values.h"

class TFormBalloonFrame;
class TFrameFilesRow;
class TFramePopupShareOpenFile;
class TMenuItem;
class TvxFlowLayoutWithDrop;
class TvxPopupMenu;

// What the first chosen file of a hand-out says before anything is shared: nothing wrong, or the refusal
// to show (a plain message or an error task dialog).
struct THandoutFileCheck {
    enum TKind : uint8_t { hfcShare, hfcNoExtension, hfcPortableDevice, hfcExtensionNotSupported };
    TKind Kind = hfcShare;
    String Message;
};
THandoutFileCheck CheckHandoutFile(const String& lFileName);

// A handout's name as the other computer or the service gave it, reduced to a plain file name that stays
// inside the folder it is saved to; empty when nothing usable is left.
String HandoutSaveName(const String& lFileName);

class TFrameFiles : public TFrame, public IViewFiles, public IvxGetText {
  public:
    explicit TFrameFiles(TComponent* AOwner);
    ~TFrameFiles() override;
    TFrameFiles(const TFrameFiles&) = delete;
    TFrameFiles& operator=(const TFrameFiles&) = delete;

    void Initialize();
    int32_t GetUnreadCount() const;
    void ClearUnreadFileNum();
    void HideFilesHandoutsFeature();
    // Asks for the files to hand out and shares them (lFromCloud is kept for the main window's callers).
    void ShareFilesHandouts(bool lFromCloud = false);
    // False, changing nothing, for a file DN already listed (case ignored).
    bool AddHandout(const String& lFileDN, const String& lFileName);
    TFrameFilesRow* GetRow(const String& lFileDN) const;
    TFramePopupShareOpenFile* GetFrameOpenFile() const { return FFrameOpenFile; }
    TFormBalloonFrame* GetFormOpenFile() const { return FFormOpenFile; }

    // IViewFiles
    void UpdateControls() override;
    void Add(const String& lFileDN, const String& lFileName) override { AddHandout(lFileDN, lFileName); }
    void Delete(const String& lFileDN) override;
    void GetFilename(const String& lFileDN, String& lFileName) override;
    std::unique_ptr<TStringList> GetDstSharedFiles() override;

    void OnChangeLanguage(TObject* Sender) override {}

    // Whether the main window shows its side menu on this page; a new handout then counts as read.
    std::function<bool()> IsShownInSideMenu;

    TRectangle* RectangleCannotFiles = nullptr;
    TvxLabel* LabelCannotFilesTitle = nullptr;
    TvxLabel* LabelCannotFilesMessage = nullptr;
    TvxLayout* LayoutFiles = nullptr;
    TvxPanel* PanelButtons = nullptr;
    TvxFlowLayoutWithDrop* FlowLayoutButtons = nullptr;
    TvxButton* ButtonFlowLayoutDrop = nullptr;
    TvxButton* ButtonShareFiles = nullptr;
    TvxButton* ButtonSaveAll = nullptr;
    TvxPanel* PanelContents = nullptr;
    TvxColoredListBox* ListBoxFiles = nullptr;
    TRectangle* RectangleNoFiles = nullptr;
    TvxLabel* LabelNoFilesTitle = nullptr;
    TvxLabel* LabelNoFilesMessage = nullptr;
    TvxPopupMenu* PopupMenuActions = nullptr;
    TMenuItem* MenuItemSave = nullptr;
    TMenuItem* MenuItemRemove = nullptr;

  private:
    void BuildControls();
    bool SideMenuOnFiles() const;
    TListBoxItem* FindItem(const String& lFileDN) const;
    void PopupAt(const TPointF& lScreenPoint);
    void ButtonShareFilesClick(TObject* Sender);
    void ButtonSaveAllClick(TObject* Sender);
    void DelayedShowSelectDirectory(const TValue& Param);
    void ListBoxFilesContextPopup(TObject* Sender, float X, float Y, bool& Handled);
    void OnClickMore(TObject* Sender, const String& lFileDN);
    void MenuItemSaveClick(TObject* Sender);
    void MenuItemRemoveClick(TObject* Sender);
    void ShareLocalClick(TObject* Sender);
    // Asks for a folder; false when the user cancelled.
    bool SelectFolder(String& lFolder);
    void SaveFileFromRow(const String& lFolder, TListBoxItem& lItem);

    std::shared_ptr<IFMXMouseService> FMouseService;
    TFramePopupShareOpenFile* FFrameOpenFile = nullptr;
    TFormBalloonFrame* FFormOpenFile = nullptr;
    bool FRegistered = false;
};
