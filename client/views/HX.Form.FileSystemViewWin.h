// The browser of this computer's folders that the remote file access window embeds: a folder tree rooted at
// the desktop and documents folders, and the entries of the selected folder as large icons, a list or a
// details grid that a worker thread fills. The window itself is never shown: its main layout moves into the
// caller's host control. Main thread, but for the details worker.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "client/logic/Shared.View.FileSystem.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTMSGrid.h"
#include "controls/FMX.vxTreeView.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TThread;

// ---- the rules, without controls

enum TFileSystemViewMode : uint8_t { vmIcons, vmList, vmDetails };

// Whether the current user may read and change an entry (and, for a folder, enter it); false when it
// cannot be examined.
bool HasFullAccess(const String& lPath);
// A name starting with a dot.
bool IsHiddenEntry(const String& lPath);
// What a view shows of an entry: the tree and the details grid show hidden folders, the icons and the list
// do not; an inaccessible folder shows nowhere; a file without full access shows only in the details.
bool EntryShown(TFileSystemViewMode lMode, bool lFolder, bool lAccessible, bool lHidden);
bool TreeShowsFolder(bool lAccessible);
// The full paths of the folders and of the files directly inside lFolder, each sorted by name.
struct TFolderEntries {
    std::vector<String> Folders, Files;
};
TFolderEntries ListFolderEntries(const String& lFolder);
// The name after the last separator, a trailing separator ignored.
String LastPathPart(const String& lPath);
// The lines an icon's name takes: at most three.
int IconTextLines(float lMeasuredHeight, float lLineHeight);
// One row of the details grid, as shown.
struct TDetailTexts {
    bool IsDirectory = false;
    String Path, Name, Date, Type, Size;
};
// The longest path whose details are read; a longer one shows "can not get" as its date.
constexpr size_t cMaxDetailPath = 247;
TDetailTexts DetailTextsOf(const String& lPath, bool lFolder);

// ---- the entry frames

using TFrameEntryEvent = TDelegate<void(TObject* Sender)>;

// One entry of the icon or the list view: an icon and a name on a rounded background that shows hover and
// selection. The tag text is the entry's full path.
class TFrameEntryIcon : public TFrame {
  public:
    TFrameEntryIcon(TComponent* AOwner, bool lLarge);
    bool GetIsSelected() const { return FIsSelected; }
    void SetIsSelected(bool v);
    const String& GetText() const;
    void SetText(const String& lText);
    void SetIcon(const TBitmap* lBitmap);

    // The name needs more lines than the icon view gives it.
    bool TextCut = false;
    TFrameEntryEvent OnSelected;
    TFrameEntryEvent OnDblClick;

    TRectangle* RectangleBackGround = nullptr;
    TImage* ImageIcon = nullptr;
    TvxLabel* LabelText = nullptr;

    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override;
    void DblClick() override;
    void DoMouseEnter() override;
    void DoMouseLeave() override;

  private:
    void ShowLook(bool lSelected, bool lHover);
    bool FIsSelected = false;
};

class TFrameMiddleIcon : public TFrameEntryIcon {
  public:
    explicit TFrameMiddleIcon(TComponent* AOwner) : TFrameEntryIcon(AOwner, true) {}
};

class TFrameListIcon : public TFrameEntryIcon {
  public:
    explicit TFrameListIcon(TComponent* AOwner) : TFrameEntryIcon(AOwner, false) {}
};

// ---- the window

class TFormFileSystemViewWin : public TForm, public IViewFileSystem, public IvxGetText {
  public:
    explicit TFormFileSystemViewWin(TComponent* AOwner);
    ~TFormFileSystemViewWin() override;
    TFormFileSystemViewWin(const TFormFileSystemViewWin&) = delete;
    TFormFileSystemViewWin& operator=(const TFormFileSystemViewWin&) = delete;

    // IViewFileSystem
    void Initialize() override;
    void SetViewParent(TObject* lParent) override;
    void MoveToDesktop() override;
    void RefreshEntries() override;
    void Free() override;
    void GetSelectedItem(String& lPath) override;
    void GetSelectedFolderFiles(std::vector<String>& lPaths) override;
    void GetCurrentFolder(String& lPath) override;

    void OnChangeLanguage(TObject* Sender) override;

    TFileSystemViewMode GetViewMode() const { return FViewMode; }
    // The tree node of a folder shown in the tree, or null.
    TTreeViewItem* FindFolderNode(const String& lPath) const;
    // The frames the icon or the list view shows now, in order.
    std::vector<TFrameEntryIcon*> EntryFrames() const;
    // The paths of the details grid's rows, in order; a load runs while DetailsLoading.
    std::vector<String> DetailPaths() const;
    bool DetailsLoading() const { return !FCurrentShowingDetailPath.empty(); }
    // How many details loads have been started.
    int DetailLoadsStarted() const { return FDetailLoads; }

    TvxLayout* LayoutMain = nullptr;
    TRectangle* Rectangle = nullptr;
    TvxComboBox* ComboBoxViewKind = nullptr;
    TvxTreeView* TreeViewFolders = nullptr;
    TSplitter* Splitter = nullptr;
    TvxLayout* LayoutEntries = nullptr;
    TVertScrollBox* ScrollBoxIcons = nullptr;
    TScrollBox* ScrollBoxList = nullptr;
    TvxTMSGrid* GridDetails = nullptr;

  private:
    struct TDetailsLoad;
    class TUpdateDetailsThread;

    void InitializeGrid();
    void InitializeComboBoxViewKind();
    void InitializeFolderView();
    void SetFolderViewCell(TvxTreeViewItem& lNode, const String& lPath);
    TvxTreeViewItem* AddFolderNode(TvxTreeViewItem* lParent, const String& lPath);
    void AddSubFolders(TvxTreeViewItem& lNode, const String& lPath);
    void ChangedTreeViewItemExpanded(TObject* Sender, bool lExpanded);
    void TreeViewFoldersChange(TObject* Sender);
    void ComboBoxViewKindChange(TObject* Sender);
    void SetViewMode();
    void ShowEntries(const String& lFolder);
    void ShowFrames(const TFolderEntries& lEntries, bool lLarge);
    void ShowDetails(const TFolderEntries& lEntries);
    void StopDetails();
    void AddDetailRow(const TDetailTexts& lDetail);
    void TerminateUpdateDetail();
    void ArrangeIcons();
    void ArrangeListItems();
    float CalcIconItemHeight(TLayout& lLayout, TFrameEntryIcon& lFrame);
    void EntryViewResized(TObject* Sender);
    void FrameSelected(TObject* Sender);
    void FrameDblClicked(TObject* Sender);
    void GridDetailsResize(TObject* Sender);
    void GridDetailsSelectionChanged(TObject* Sender);
    void GridDetailsCellDblClick(TObject* Sender, int ACol, int ARow);
    void ClearEntries();

    TTreeViewItem* FSelectedFolder = nullptr;
    TFrameEntryIcon* FPrevSelected = nullptr;
    TFileSystemViewMode FViewMode = vmIcons;
    // The icon and list views' layouts (each holding its frame), owned by the scroll boxes' content.
    std::vector<TLayout*> FEntryLayouts;
    std::vector<TDetailTexts> FDetails;
    String FSelectedItem;
    bool FViewChanged = false;
    String FCurrentShowingDetailPath;
    // The running details load; a superseded one is cancelled and adds nothing more.
    std::shared_ptr<TDetailsLoad> FLoad;
    std::vector<std::unique_ptr<TThread>> FThreads;
    int FDetailLoads = 0;
    bool FRegistered = false;
};
