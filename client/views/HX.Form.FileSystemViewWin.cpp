/*
 * Shows a small file browser: a folder tree on the left and the chosen folder's entries on the
 * right as icons, list or details grid. After construction, Initialize must run to fill the view
 * chooser and the tree. Selecting a node leads to ShowEntries, which lists the folder and either
 * builds one frame per entry on the main thread or starts a worker that sends grid rows back one
 * by one. FLoad identifies the current details load, so that rows of an older one are dropped.
 * FViewMode decides which view is attached and filled.
 */
#include "client/views/HX.Form.FileSystemViewWin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "client/views/HX.Frame.Build.h"
#include "client/views/Shared.Frame.CommonIconCell.h"
#include "common/vxCommonShell.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/HX.View.Printer.h"
#include "platform/fmx/FMX.ShellIcons.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Threads.h"

namespace fs = std::filesystem;

namespace {

constexpr float cIconCell = 72, cFileIconGap = 4, cListHeight = 22, cListGap = 5, cListTextExtra = 35;
constexpr int cMaxIconLines = 3;
constexpr TAlphaColor cSelectedFill = 0xFFD0E4FC, cHoverFill = 0xFFF1F6FD, cLookStroke = 0xFF7DA2CE;

std::string Native(const String& lPath) {
    return UTF8Encode(lPath);
}

// The local time of a statx timestamp.
TDateTime LocalTime(int64_t lSeconds) {
    // localtime_r fills the caller's struct instead of a shared buffer, which matters because the
    // details worker gets here through DetailTextsOf. The struct counts years from 1900 and months
    // from 0, so 124 and 0 become 2024 and 1.
    const time_t t = time_t(lSeconds);
    struct tm local {};
    localtime_r(&t, &local);
    return EncodeDate(uint16_t(local.tm_year + 1900), uint16_t(local.tm_mon + 1), uint16_t(local.tm_mday)) +
           EncodeTime(uint16_t(local.tm_hour), uint16_t(local.tm_min), uint16_t(local.tm_sec), 0);
}

} // namespace

// ---------------------------------------------------------------- the rules

bool HasFullAccess(const String& lPath) {
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as having no full access.
    if (stat(Native(lPath).c_str(), &st) != 0) return false;
    // Full access: reading and changing it, and for a folder entering it; judged with the effective ids.
    const int mode = S_ISDIR(st.st_mode) ? (R_OK | W_OK | X_OK) : (R_OK | W_OK);
    return faccessat(AT_FDCWD, Native(lPath).c_str(), mode, AT_EACCESS) == 0;
}

// Goes by the leading dot of the last part, with trailing slashes ignored: "/home/a/.cfg/" is
// hidden, "/home/.a/cfg" is not.
bool IsHiddenEntry(const String& lPath) {
    const String name = LastPathPart(lPath);
    return !name.empty() && name[0] == u'.';
}

// A folder needs full access in every mode, and a hidden one appears in details alone. For a file
// the hidden mark plays no part: an accessible ".profile" shows among the icons where the folder
// ".config" does not. The details worker does not call this but applies the same rule by testing
// folders and passing every file.
bool EntryShown(TFileSystemViewMode lMode, bool lFolder, bool lAccessible, bool lHidden) {
    if (lFolder) return lAccessible && (lMode == vmDetails || !lHidden);
    return lMode == vmDetails || lAccessible;
}

bool TreeShowsFolder(bool lAccessible) {
    return lAccessible;
}

// Lists one level, without recursion. A folder that can't be opened gives two empty lists, and an
// error on the way ends the loop with what was read so far.
TFolderEntries ListFolderEntries(const String& lFolder) {
    TFolderEntries entries;
    std::error_code ec;
    for (fs::directory_iterator it(Native(lFolder), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        const String path = UTF8Decode(it->path().string());
        // This follows links, so a link to a folder is listed as a folder. An entry whose type
        // can't be read falls to the files.
        if (it->is_directory(typeError))
            entries.Folders.push_back(path);
        else
            entries.Files.push_back(path);
    }
    // The order is by character code, so "Zeta" comes before "alpha".
    std::sort(entries.Folders.begin(), entries.Folders.end());
    std::sort(entries.Files.begin(), entries.Files.end());
    return entries;
}

// "/home/a/" gives "a", "/" stays "/", and a name without a slash comes back whole. The loop stops
// at one character so that the root isn't emptied.
String LastPathPart(const String& lPath) {
    String path = lPath;
    while (path.size() > 1 && path.back() == u'/')
        path.pop_back();
    const size_t slash = path.find_last_of(u'/');
    return slash == String::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// Rounds to whole lines and keeps the result between 1 and 3. With a line height of 14, a measured
// 41 gives 3, 70 gives 5 cut to 3, and an empty name's 0 gives 1. The check above the division
// covers a font that reports no height.
int IconTextLines(float lMeasuredHeight, float lLineHeight) {
    if (lLineHeight <= 0) return 1;
    const int lines = int(std::lround(lMeasuredHeight / lLineHeight));
    return std::clamp(lines, 1, cMaxIconLines);
}

// Runs on the worker thread, so it produces plain texts and touches no control; the icon is added
// later in AddDetailRow.
TDetailTexts DetailTextsOf(const String& lPath, bool lFolder) {
    TDetailTexts d;
    d.IsDirectory = lFolder;
    d.Path = lPath;
    d.Name = LastPathPart(lPath);
    d.Type = ShellTypeName(lPath);
    struct statx sx {};
    // The length is tested first, so a path over the limit is never passed to statx and is shown
    // as unknown. A link is described by its own time and size, not its target's, although
    // ListFolderEntries sorts it by its target.
    const bool known = lPath.size() <= cMaxDetailPath &&
                       statx(AT_FDCWD, Native(lPath).c_str(), AT_SYMLINK_NOFOLLOW, STATX_MTIME | STATX_SIZE, &sx) == 0;
    if (!known)
        d.Date = Tr(u"can not get");
    else
        d.Date = DateTimeToStr(LocalTime(sx.stx_mtime.tv_sec));
    // The size stays empty for folders and for entries whose data could not be read.
    if (!lFolder && known) d.Size = FormatByteSize(sx.stx_size);
    return d;
}

// ---------------------------------------------------------------- entry frames

TFrameEntryIcon::TFrameEntryIcon(TComponent* AOwner, bool lLarge) : TFrame(AOwner) {
    SetName(lLarge ? u"FrameMiddleIcon" : u"FrameListIcon");
    SetSize(lLarge ? 72 : 318, lLarge ? 78 : 22);
    // Made first, so it lies behind the icon and the text. It and both other children refuse hits,
    // which leaves the frame itself to receive the mouse.
    RectangleBackGround = Make<TRectangle>(this, this, u"RectangleBackGround", TAlignLayout::Contents);
    RectangleBackGround->XRadius = 5;
    RectangleBackGround->YRadius = 5;
    RectangleBackGround->SetHitTest(false);
    ImageIcon = Make<TImage>(this, this, u"ImageIcon", lLarge ? TAlignLayout::Top : TAlignLayout::Left);
    ImageIcon->SetHitTest(false);
    LabelText = Make<TvxLabel>(this, this, u"LabelText", TAlignLayout::Client);
    LabelText->SetHitTest(false);
    if (lLarge) {
        ImageIcon->SetHeight(48);
        ImageIcon->GetMargins().SetRect({4, 4, 4, 0});
        LabelText->GetMargins().SetRect({4, 0, 4, 4});
        LabelText->SetTextAlign(TTextAlign::Center);
        LabelText->SetWordWrap(true);
        // A name longer than the lines its layout allows is cut there.
        SetClipChildren(true);
    } else {
        ImageIcon->SetWidth(16);
        ImageIcon->GetMargins().SetRect({4, 3, 4, 3});
        LabelText->GetMargins().SetRect({4, 0, 4, 0});
        LabelText->SetWordWrap(false);
    }
    ShowLook(false, false);
}

// Selection wins over hovering when both are given. With neither, the brushes are switched off and
// the colours set below have no visible effect.
void TFrameEntryIcon::ShowLook(bool lSelected, bool lHover) {
    const bool filled = lSelected || lHover;
    SetFillKind(*RectangleBackGround, filled ? TBrushKind::Solid : TBrushKind::None);
    RectangleBackGround->SetFillColor(lSelected ? cSelectedFill : cHoverFill);
    SetStrokeKind(*RectangleBackGround, filled ? TBrushKind::Solid : TBrushKind::None);
    RectangleBackGround->SetStrokeColor(cLookStroke);
    RectangleBackGround->Repaint();
}

void TFrameEntryIcon::SetIsSelected(bool v) {
    FIsSelected = v;
    ShowLook(v, false);
}

const String& TFrameEntryIcon::GetText() const {
    return LabelText->GetText();
}

void TFrameEntryIcon::SetText(const String& lText) {
    LabelText->SetText(lText);
}

// The picture is copied, so the caller keeps its bitmap and may free it afterwards. Null leaves
// the present picture.
void TFrameEntryIcon::SetIcon(const TBitmap* lBitmap) {
    if (lBitmap) ImageIcon->GetBitmap().Assign(*lBitmap);
}

void TFrameEntryIcon::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TFrame::MouseDown(Button, Shift, X, Y);
    Guarded(this, u"FrameMouseDown", [&] {
        // The window hears first: its FrameSelected takes the mark off the previous frame and
        // records the path, and then this frame marks itself.
        if (OnSelected) OnSelected(this);
        SetIsSelected(true);
    });
}

void TFrameEntryIcon::DblClick() {
    Guarded(this, u"FrameDblClick", [&] {
        if (OnDblClick) OnDblClick(this);
    });
}

void TFrameEntryIcon::DoMouseEnter() {
    TFrame::DoMouseEnter();
    Guarded(this, u"FrameMouseEnter", [&] {
        // A selected frame ignores hovering on entry and on leaving, otherwise moving the mouse
        // across it would wipe out the selection colour.
        if (!FIsSelected) ShowLook(false, true);
    });
}

void TFrameEntryIcon::DoMouseLeave() {
    TFrame::DoMouseLeave();
    Guarded(this, u"FrameMouseLeave", [&] {
        if (!FIsSelected) ShowLook(false, false);
    });
}

// ---------------------------------------------------------------- details worker

// Main-thread state of one details load: the worker's rows are added only while it is the window's
// current load.
struct TFormFileSystemViewWin::TDetailsLoad {
    // Used on the main thread alone, and after Cancelled was found false. The window's destructor
    // sets Cancelled first, so a late callback does not follow a pointer to a freed window.
    TFormFileSystemViewWin* Form;
    // Atomic because the main thread sets it while the worker reads it between entries.
    std::atomic<bool> Cancelled{false};
};

// Reads the details of each entry off the main thread and hands them over one at a time. It owns
// copies of the lists and a share of the load, so the window may start another load while this one
// is still winding down.
class TFormFileSystemViewWin::TUpdateDetailsThread : public TThread {
  public:
    TUpdateDetailsThread(std::shared_ptr<TDetailsLoad> lLoad, TFolderEntries lEntries)
        : FLoad(std::move(lLoad)), FEntries(std::move(lEntries)) {}
    // Joins here, before FLoad and FEntries are destroyed, because Execute still reads them.
    // Destroying a running worker therefore blocks the caller until it has finished.
    ~TUpdateDetailsThread() override {
        Terminate();
        WaitFor();
    }

  protected:
    void Execute() override {
        NameThreadForDebugging(u"UpdateDetails");
        // Folders go first, so they lead the grid. After a stop the loops still run to their end,
        // but each remaining entry costs just the check.
        for (const String& folder : FEntries.Folders)
            if (!Stopped() && HasFullAccess(folder)) UpdateDetail(true, folder);
        for (const String& file : FEntries.Files)
            if (!Stopped()) UpdateDetail(false, file);
        const std::shared_ptr<TDetailsLoad> load = FLoad;
        // Queued rather than synchronized, since the worker has nothing left to wait for. The
        // closure holds its own share of the load, and the comparison with FLoad keeps an outdated
        // load from ending a newer one.
        TThread::Queue(this, [load] {
            if (!load->Cancelled && load->Form && load->Form->FLoad == load) load->Form->TerminateUpdateDetail();
        });
    }

  private:
    bool Stopped() const { return Terminated() || FLoad->Cancelled; }
    void UpdateDetail(bool lFolder, const String& lPath) {
        const TDetailTexts detail = DetailTextsOf(lPath, lFolder);
        const std::shared_ptr<TDetailsLoad> load = FLoad;
        // Synchronize returns after the main thread has run the closure, which is why detail may
        // be captured by reference. It also keeps the rows in the order they were read.
        Synchronize(this, [load, &detail] {
            if (!load->Cancelled && load->Form && load->Form->FLoad == load) load->Form->AddDetailRow(detail);
        });
    }
    std::shared_ptr<TDetailsLoad> FLoad;
    TFolderEntries FEntries;
};

// ---------------------------------------------------------------- the window

TFormFileSystemViewWin::TFormFileSystemViewWin(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormFileSystemViewWin");
    SetCaption(u"FileSystemView.Windows");
    SetClientWidth(640);
    SetClientHeight(287);
    LayoutMain = Make<TvxLayout>(this, this, u"LayoutMain", TAlignLayout::Client);
    Rectangle = Make<TRectangle>(this, LayoutMain, u"Rectangle", TAlignLayout::Top, 32);
    Rectangle->SetFillColor(0xFFF3F3F3);
    SetStrokeKind(*Rectangle, TBrushKind::None);
    Rectangle->GetPadding().SetRect({4, 4, 4, 4});
    ComboBoxViewKind = Make<TvxComboBox>(this, Rectangle, u"ComboBoxViewKind", TAlignLayout::Right);
    ComboBoxViewKind->SetWidth(120);
    TreeViewFolders = Make<TvxTreeView>(this, LayoutMain, u"TreeViewFolders", TAlignLayout::Left);
    TreeViewFolders->SetWidth(201);
    Splitter = Make<TSplitter>(this, LayoutMain, u"Splitter", TAlignLayout::Left);
    Splitter->SetWidth(5);
    Splitter->MinSize = 20;
    LayoutEntries = Make<TvxLayout>(this, LayoutMain, u"LayoutEntries", TAlignLayout::Client);
    // The three entry views begin without a parent; SetViewMode attaches the one that matches
    // FViewMode. The form owns them all, so a detached view is still freed with it.
    ScrollBoxIcons = Make<TVertScrollBox>(this, nullptr, u"ScrollBoxIcons", TAlignLayout::Client);
    ScrollBoxList = Make<TScrollBox>(this, nullptr, u"ScrollBoxList", TAlignLayout::Client);
    GridDetails = Make<TvxTMSGrid>(this, nullptr, u"GridDetails", TAlignLayout::Client);
    ScrollBoxIcons->OnResize = MakeMethod(this, &TFormFileSystemViewWin::EntryViewResized);
    ScrollBoxList->OnResize = MakeMethod(this, &TFormFileSystemViewWin::EntryViewResized);
    InitializeGrid();
    UILanguage().RegisterComponent(this, false);
    FRegistered = true;
}

TFormFileSystemViewWin::~TFormFileSystemViewWin() {
    // The load is cancelled first and the workers are joined next, while the grid and the tree
    // still exist. The entry layouts have no owner and must be deleted here by ClearEntries.
    StopDetails();
    FThreads.clear();
    if (FRegistered) UILanguage().UnregisterComponent(this);
    ClearEntries();
}

void TFormFileSystemViewWin::InitializeGrid() {
    GridDetails->SetColumnCount(4);
    GridDetails->SetRowCount(0);
    const float widths[] = {300, 150, 150, 100};
    for (int i = 0; i < 4; ++i)
        GridDetails->SetColumnWidths(i, widths[i]);
    GridDetails->OnResize = MakeMethod(this, &TFormFileSystemViewWin::GridDetailsResize);
    GridDetails->OnSelectionChanged = MakeMethod(this, &TFormFileSystemViewWin::GridDetailsSelectionChanged);
    GridDetails->OnCellDblClick = MakeMethod(this, &TFormFileSystemViewWin::GridDetailsCellDblClick);
    // Sets the column headers. The view chooser is still empty when the constructor gets here, so
    // its part of OnChangeLanguage is skipped.
    OnChangeLanguage(this);
}

void TFormFileSystemViewWin::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // Refilling the chooser loses its selection, so the index is saved and put back, with 0
        // standing in when nothing was selected.
        const int index = ComboBoxViewKind->GetItemIndex();
        if (ComboBoxViewKind->GetCount() > 0) {
            InitializeComboBoxViewKind();
            ComboBoxViewKind->SetItemIndex(index < 0 ? 0 : index);
        }
        const char16_t* headers[] = {u"Name", u"Date modified", u"Type", u"Size"};
        for (int i = 0; i < 4; ++i)
            GridDetails->SetColumnHeader(i, Tr(headers[i]));
    });
}

void TFormFileSystemViewWin::InitializeComboBoxViewKind() {
    // The handler is detached while the items change, so that clearing and adding can't switch the
    // view. The order of the texts must match the values of TFileSystemViewMode, because
    // ComboBoxViewKindChange casts the index to it.
    ComboBoxViewKind->OnChange = nullptr;
    ComboBoxViewKind->Clear();
    for (const char16_t* text : {u"Icons", u"List", u"Detail"})
        ComboBoxViewKind->AddItem(Tr(text));
    ComboBoxViewKind->OnChange = MakeMethod(this, &TFormFileSystemViewWin::ComboBoxViewKindChange);
}

void TFormFileSystemViewWin::Initialize() {
    Guarded(this, u"Initialize", [&] {
        InitializeComboBoxViewKind();
        ComboBoxViewKind->SetItemIndex(0);
        FViewMode = vmIcons;
        SetViewMode();
        InitializeFolderView();
        // Attached last, so building the tree lists no entries. Until a node is selected
        // FSelectedFolder is null and the entry view stays empty.
        TreeViewFolders->OnChange = MakeMethod(this, &TFormFileSystemViewWin::TreeViewFoldersChange);
    });
}

void TFormFileSystemViewWin::SetViewParent(TObject* lParent) {
    Guarded(this, u"SetViewParent", [&] {
        // Moves the whole content into a host control while this form remains the owner, so the
        // form has to outlive its use there. An argument that is not an FMX object changes
        // nothing.
        if (auto* host = dynamic_cast<TFmxObject*>(lParent)) {
            LayoutMain->SetParent(host);
            LayoutMain->SetAlign(TAlignLayout::Client);
        }
    });
}

void TFormFileSystemViewWin::Free() {
    // The object must have been created with new and may not be touched after this call.
    delete this;
}

// ---------------------------------------------------------------- the folder tree

void TFormFileSystemViewWin::InitializeFolderView() {
    Guarded(this, u"InitializeFolderView", [&] {
        TreeViewFolders->BeginUpdate();
        // The trailing delimiter goes because nodes are found by comparing path strings exactly,
        // in FindFolderNode and MoveToDesktop.
        for (const String& root : {GetDesktopFolder(), GetMyDocumentsFolder()})
            if (!root.empty()) AddFolderNode(nullptr, ExcludeTrailingPathDelimiter(root));
        TreeViewFolders->EndUpdate();
    });
}

TvxTreeViewItem* TFormFileSystemViewWin::AddFolderNode(TvxTreeViewItem* lParent, const String& lPath) {
    auto* node = new TvxTreeViewItem(this);
    SetFolderViewCell(*node, lPath);
    if (lParent)
        node->SetParent(lParent);
    else
        node->SetParent(TreeViewFolders);
    AddSubFolders(*node, lPath);
    return node;
}

// A folder's node shows the desktop's icon of the folder and its name in a cell; the node keeps the name
// for its own measures and lookups but leaves the drawing to the cell.
void TFormFileSystemViewWin::SetFolderViewCell(TvxTreeViewItem& lNode, const String& lPath) {
    auto* cell = new TFrameCommonIconCell(&lNode);
    cell->ImageIcon->SetSize(16, 16);
    cell->GetIconMargin().SetRect({2, 2, 2, 2});
    // release passes the bitmap on together with the true, so the cell takes ownership here,
    // unlike TFrameEntryIcon::SetIcon, which copies.
    if (std::unique_ptr<TBitmap> icon = GetPathIconSmall(lPath)) cell->SetIcon(icon.release(), true);
    cell->SetText(LastPathPart(lPath));
    // The full path in the tag string is the node's key: expanding, searching and showing entries
    // all read it, while the text holds just the last part.
    lNode.SetTagString(lPath);
    lNode.SetTagObject(cell);
    lNode.SetText(LastPathPart(lPath));
    lNode.SetFontColor(TAlphaColors::Null);
    lNode.SetShowCheckBox(false);
    lNode.OnExpand = MakeMethod(this, &TFormFileSystemViewWin::ChangedTreeViewItemExpanded);
    lNode.SetFrame(cell);
}

// One level only: a folder with sub-folders of its own gets an empty placeholder, replaced when it opens.
void TFormFileSystemViewWin::AddSubFolders(TvxTreeViewItem& lNode, const String& lPath) {
    Guarded(this, u"AddSubFolders", [&] {
        // For "/a" holding "b", which in turn holds "c", this adds "b" with a placeholder under
        // it; "c" is read when "b" is opened. Each child costs one more listing, to learn whether
        // it needs the expand mark.
        for (const String& folder : ListFolderEntries(lPath).Folders) {
            if (!TreeShowsFolder(HasFullAccess(folder))) continue;
            auto* child = new TvxTreeViewItem(this);
            SetFolderViewCell(*child, folder);
            child->SetParent(&lNode);
            if (!ListFolderEntries(folder).Folders.empty()) {
                auto* placeholder = new TvxTreeViewItem(this);
                placeholder->SetShowCheckBox(false);
                // Tag 1 is what tells a placeholder from a real folder, so other nodes of this
                // tree must not use it.
                placeholder->SetTag(1);
                placeholder->SetParent(child);
            }
        }
    });
}

void TFormFileSystemViewWin::ChangedTreeViewItemExpanded(TObject* Sender, bool lExpanded) {
    Guarded(this, u"ChangedTreeViewItemExpanded", [&] {
        auto* node = dynamic_cast<TvxTreeViewItem*>(Sender);
        if (!node || !lExpanded) return;
        bool hadPlaceholder = false;
        // Runs backwards because deleting a child shifts the indexes of those after it.
        for (int i = node->GetCount() - 1; i >= 0; --i)
            if (auto* child = dynamic_cast<TvxTreeViewItem*>(node->GetItem(i)); child && child->GetTag() == 1) {
                child->Delete();
                hadPlaceholder = true;
            }
        // The placeholder doubles as the mark for "not read yet". Without this check, every
        // reopening would add the same sub-folders again.
        if (hadPlaceholder) AddSubFolders(*node, node->GetTagString());
    });
}

// Walks the tree with a stack of its own instead of recursion. It sees just the nodes made so far,
// so a folder below an unopened node gives null, as does a path spelled differently, for instance
// with a trailing slash.
TTreeViewItem* TFormFileSystemViewWin::FindFolderNode(const String& lPath) const {
    std::vector<TTreeViewItem*> stack;
    for (int i = 0; i < TreeViewFolders->GetCount(); ++i)
        stack.push_back(TreeViewFolders->GetItem(i));
    while (!stack.empty()) {
        TTreeViewItem* node = stack.back();
        stack.pop_back();
        if (node->GetTag() != 1 && node->GetTagString() == lPath) return node;
        for (int i = 0; i < node->GetCount(); ++i)
            stack.push_back(node->GetItem(i));
    }
    return nullptr;
}

void TFormFileSystemViewWin::TreeViewFoldersChange(TObject*) {
    Guarded(this, u"TreeViewFoldersChange", [&] {
        FSelectedFolder = TreeViewFolders->GetSelected();
        // With no selection the entries already on view are left alone.
        if (FSelectedFolder) ShowEntries(FSelectedFolder->GetTagString());
    });
}

void TFormFileSystemViewWin::MoveToDesktop() {
    Guarded(this, u"MoveToDesktop", [&] {
        const String desktop = ExcludeTrailingPathDelimiter(GetDesktopFolder());
        for (int i = 0; i < TreeViewFolders->GetCount(); ++i) {
            TTreeViewItem* node = TreeViewFolders->GetItem(i);
            if (node->GetTagString() != desktop) continue;
            // Selecting the node that is already selected would be no change to react to, so the
            // entries are shown directly; otherwise the tree's OnChange does it.
            if (TreeViewFolders->GetSelected() == node)
                ShowEntries(desktop);
            else
                TreeViewFolders->SetSelected(node);
            return;
        }
    });
}

void TFormFileSystemViewWin::RefreshEntries() {
    Guarded(this, u"RefreshEntries", [&] {
        // Works from the tree's selection, so a folder opened by double click in the entry view
        // gives way to the tree's folder.
        if (!FSelectedFolder) return;
        const String path = FSelectedFolder->GetTagString();
        // A folder whose name holds a dot is taken for a file: its parent is shown.
        if (LastPathPart(path).find(u'.') != String::npos)
            ShowEntries(ExcludeTrailingPathDelimiter(ExtractFilePath(path)));
        else
            ShowEntries(path);
    });
}

// ---------------------------------------------------------------- the entry views

void TFormFileSystemViewWin::ComboBoxViewKindChange(TObject*) {
    Guarded(this, u"ComboBoxViewKindChange", [&] {
        const int index = ComboBoxViewKind->GetItemIndex();
        // The index is cast to the mode and later used to index the array of views, so anything
        // outside 0 to 2 must stop here.
        if (index < 0 || index > 2) return;
        FViewMode = TFileSystemViewMode(index);
        SetViewMode();
    });
}

void TFormFileSystemViewWin::SetViewMode() {
    Guarded(this, u"SetViewMode", [&] {
        // Changing parents and alignment can resize the boxes. The flag makes EntryViewResized
        // ignore that, since the entries of the new mode aren't built yet.
        FViewChanged = true;
        TControl* views[] = {ScrollBoxIcons, ScrollBoxList, GridDetails};
        for (TControl* view : views)
            view->SetParent(nullptr);
        views[FViewMode]->SetParent(LayoutEntries);
        views[FViewMode]->SetAlign(TAlignLayout::Client);
        FViewChanged = false;
        // Each mode keeps its entries in a different form, so the folder is listed again for the
        // new view.
        if (FSelectedFolder) ShowEntries(FSelectedFolder->GetTagString());
    });
}

void TFormFileSystemViewWin::ClearEntries() {
    // Reset before the deletions, because the frame it points to is freed with its layout.
    // FSelectedItem is a plain path and stays as it was.
    FPrevSelected = nullptr;
    for (TLayout* layout : FEntryLayouts)
        delete layout;
    FEntryLayouts.clear();
}

void TFormFileSystemViewWin::ShowEntries(const String& lFolder) {
    Guarded(this, u"ShowEntries", [&] {
        ClearEntries();
        const TFolderEntries entries = ListFolderEntries(lFolder);
        if (FViewMode == vmDetails) {
            // The same folder's load still running is not started again.
            if (lFolder == FCurrentShowingDetailPath) return;
            // Remembered while the load runs. TerminateUpdateDetail clears it at the end, which
            // lets a later call for the same folder read it afresh.
            FCurrentShowingDetailPath = lFolder;
            ShowDetails(entries);
            return;
        }
        // Leaving details must cancel the worker, or it would go on adding rows to a grid that is
        // no longer on view.
        StopDetails();
        FCurrentShowingDetailPath.clear();
        ShowFrames(entries, FViewMode == vmIcons);
    });
}

void TFormFileSystemViewWin::ShowFrames(const TFolderEntries& lEntries, bool lLarge) {
    Guarded(this, lLarge ? u"ShowIcons" : u"ShowListItems", [&] {
        const TFileSystemViewMode mode = lLarge ? vmIcons : vmList;
        TScrollBox* box = lLarge ? static_cast<TScrollBox*>(ScrollBoxIcons) : ScrollBoxList;
        const auto add = [&](const String& lPath, bool lFolder) {
            if (!EntryShown(mode, lFolder, HasFullAccess(lPath), IsHiddenEntry(lPath))) return;
            // Created without an owner: FEntryLayouts is the list through which ClearEntries frees
            // it, and the frame, owned by the layout, goes with it. The size set next is
            // provisional until the arranging step.
            auto* layout = new TLayout(nullptr);
            layout->SetSize(lLarge ? cIconCell : 200, lLarge ? cIconCell : cListHeight);
            layout->SetTagString(lPath);
            layout->SetParent(box);
            TFrameEntryIcon* frame =
                lLarge ? static_cast<TFrameEntryIcon*>(new TFrameMiddleIcon(layout)) : new TFrameListIcon(layout);
            frame->SetParent(layout);
            frame->SetAlign(lLarge ? TAlignLayout::Client : TAlignLayout::Left);
            frame->SetText(LastPathPart(lPath));
            frame->SetTagString(lPath);
            frame->SetTagObject(layout);
            // The arranging methods and EntryFrames find the frame through this tag; a layout
            // without it would be placed but not measured.
            layout->SetTagObject(frame);
            frame->OnSelected = MakeMethod(this, &TFormFileSystemViewWin::FrameSelected);
            frame->OnDblClick = MakeMethod(this, &TFormFileSystemViewWin::FrameDblClicked);
            if (const std::unique_ptr<TBitmap> icon = lFolder ? GetPathIconLarge(lPath) : GetFileIconLarge(lPath))
                frame->SetIcon(icon.get());
            FEntryLayouts.push_back(layout);
        };
        for (const String& folder : lEntries.Folders)
            add(folder, true);
        for (const String& file : lEntries.Files)
            add(file, false);
        if (lLarge)
            ArrangeIcons();
        else
            ArrangeListItems();
        box->SetViewportPosition({0, 0});
        box->UpdateContent();
        box->Repaint();
    });
}

// Sets the layout's height from its wrapped name. With the margins given in the constructor, no
// padding and a line of 14, one line needs 48 + 14 + 4 + 4 = 70 and three lines need 98. A longer
// name is held at three lines and flagged in TextCut.
float TFormFileSystemViewWin::CalcIconItemHeight(TLayout& lLayout, TFrameEntryIcon& lFrame) {
    TTextLayout text;
    text.Text = lFrame.GetText();
    text.Font = lFrame.LabelText->GetFont();
    text.WordWrap = true;
    const float width =
        cIconCell - lFrame.LabelText->GetMargins().GetLeft() - lFrame.LabelText->GetMargins().GetRight();
    // The width is the cell's 72 less 4 on each side, so 64. The large height lets the name wrap
    // in full, which is how a name over three lines is noticed.
    text.MaxSize = {width, 1000};
    const float measured = text.TextHeight();
    TTextLayout one;
    one.Text = u"Wg";
    one.Font = text.Font;
    const float line = one.TextHeight();
    const int lines = IconTextLines(measured, line);
    // The half unit absorbs rounding in the measurement: with a line of 14, text counts as cut
    // above 42.5 instead of 42.
    lFrame.TextCut = measured > line * float(cMaxIconLines) + 0.5f;
    const float height = lFrame.ImageIcon->GetHeight() + float(lines) * line + lFrame.GetPadding().GetTop() +
                         lFrame.GetPadding().GetBottom() + lFrame.ImageIcon->GetMargins().GetTop() +
                         lFrame.ImageIcon->GetMargins().GetBottom() + lFrame.LabelText->GetMargins().GetTop() +
                         lFrame.LabelText->GetMargins().GetBottom();
    lLayout.SetHeight(std::ceil(height));
    return lLayout.GetHeight();
}

void TFormFileSystemViewWin::ArrangeIcons() {
    Guarded(this, u"ArrangeIcons", [&] {
        float x = 0, y = 0, rowHeight = 0;
        const float width = ScrollBoxIcons->GetWidth();
        for (TLayout* layout : FEntryLayouts) {
            layout->SetPosition({x, y});
            if (auto* frame = dynamic_cast<TFrameEntryIcon*>(layout->GetTagObject()))
                rowHeight = std::max(rowHeight, CalcIconItemHeight(*layout, *frame));
            // Cells are 76 apart, and the check asks whether the next one still fits. In a box 300
            // wide, cells stand at 0, 76, 152 and 228, and the fifth starts a new row below the
            // tallest of these four. As the test follows the placing, a box narrower than one cell
            // still gets one per row.
            x += cIconCell + cFileIconGap;
            if (x + cIconCell > width) {
                x = 0;
                y += rowHeight + cFileIconGap;
                rowHeight = 0;
            }
        }
    });
}

void TFormFileSystemViewWin::ArrangeListItems() {
    Guarded(this, u"ArrangeListItems", [&] {
        float x = 0, y = 0, columnWidth = 0;
        const float height = ScrollBoxList->GetHeight();
        for (TLayout* layout : FEntryLayouts) {
            layout->SetPosition({x, y});
            if (auto* frame = dynamic_cast<TFrameEntryIcon*>(layout->GetTagObject())) {
                TTextLayout text;
                text.Text = frame->GetText();
                text.Font = frame->LabelText->GetFont();
                // The extra 35 covers the icon's 16 with its margins of 4 and 4 and the text's
                // margins of 4 and 4, together 32, and leaves 3 to spare.
                const float width = std::ceil(text.TextWidth()) + cListTextExtra;
                layout->SetWidth(width);
                frame->SetWidth(width);
                columnWidth = std::max(columnWidth, width);
            }
            // Fills downwards, then to the right. In a box 100 high, items stand at 0, 22, 44 and
            // 66; the next would end at 110, so it opens a column past the widest item of this one
            // plus the gap.
            y += cListHeight;
            if (y + cListHeight > height) {
                y = 0;
                x += columnWidth + cListGap;
                columnWidth = 0;
            }
        }
    });
}

void TFormFileSystemViewWin::EntryViewResized(TObject* Sender) {
    // Only the view on show is rearranged; a hidden one gets its layout when SetViewMode shows it
    // again.
    if (FViewChanged) return;
    if (Sender == ScrollBoxIcons && FViewMode == vmIcons) {
        ArrangeIcons();
        ScrollBoxIcons->UpdateContent();
    } else if (Sender == ScrollBoxList && FViewMode == vmList) {
        ArrangeListItems();
        ScrollBoxList->UpdateContent();
    }
}

std::vector<TFrameEntryIcon*> TFormFileSystemViewWin::EntryFrames() const {
    std::vector<TFrameEntryIcon*> frames;
    for (TLayout* layout : FEntryLayouts)
        if (auto* frame = dynamic_cast<TFrameEntryIcon*>(layout->GetTagObject())) frames.push_back(frame);
    return frames;
}

// ---------------------------------------------------------------- details

void TFormFileSystemViewWin::StopDetails() {
    // The flag is set before the pointer is dropped, because the worker holds its own share and
    // learns of the stop through it. Workers still running stay in FThreads, since erasing one
    // would block in its destructor.
    if (FLoad) FLoad->Cancelled = true;
    FLoad.reset();
    // Finished workers go; one still running hears the cancel and goes later.
    FThreads.erase(std::remove_if(FThreads.begin(), FThreads.end(),
                                  [](const std::unique_ptr<TThread>& t) { return t->Finished(); }),
                   FThreads.end());
}

void TFormFileSystemViewWin::ShowDetails(const TFolderEntries& lEntries) {
    Guarded(this, u"ShowDetails", [&] {
        StopDetails();
        // FDetails and the grid rows run in parallel: row n of the grid is FDetails[n]. Both must
        // be emptied together, as the selection and double click handlers look paths up by row.
        FDetails.clear();
        GridDetails->SetRowCount(0);
        GridDetails->ClearSelection();
        GridDetails->SetHitTest(false);
        TreeViewFolders->SetHitTest(false);
        FLoad = std::make_shared<TDetailsLoad>();
        // Must be set before Start, because the worker's callbacks read it.
        FLoad->Form = this;
        ++FDetailLoads;
        auto thread = std::make_unique<TUpdateDetailsThread>(FLoad, lEntries);
        thread->Start();
        FThreads.push_back(std::move(thread));
    });
}

void TFormFileSystemViewWin::AddDetailRow(const TDetailTexts& lDetail) {
    Guarded(this, u"UpdateDetail", [&] {
        const int row = GridDetails->GetRowCount();
        GridDetails->SetRowCount(row + 1);
        GridDetails->SetCells(0, row, lDetail.Name);
        // The theme's pictures are read here: the bitmaps belong to the main thread.
        if (const std::unique_ptr<TBitmap> icon = GetPathIconSmall(lDetail.Path))
            GridDetails->SetBitmaps(0, row, icon.get());
        GridDetails->SetCells(1, row, lDetail.Date);
        GridDetails->SetCells(2, row, lDetail.Type);
        GridDetails->SetCells(3, row, lDetail.Size);
        // Appended for the row just added, which keeps the index equal to the grid's row number.
        FDetails.push_back(lDetail);
        GridDetails->Repaint();
    });
}

void TFormFileSystemViewWin::TerminateUpdateDetail() {
    Guarded(this, u"TerminateUpdateDetail", [&] {
        GridDetails->SetHitTest(true);
        TreeViewFolders->SetHitTest(true);
        FCurrentShowingDetailPath.clear();
    });
}

std::vector<String> TFormFileSystemViewWin::DetailPaths() const {
    std::vector<String> paths;
    for (const TDetailTexts& d : FDetails)
        paths.push_back(d.Path);
    return paths;
}

// ---------------------------------------------------------------- selection

void TFormFileSystemViewWin::FrameSelected(TObject* Sender) {
    Guarded(this, u"MiddleIconSelected", [&] {
        auto* frame = dynamic_cast<TFrameEntryIcon*>(Sender);
        if (!frame) return;
        // A second click on the same frame skips this, so its mark is not taken off and put back.
        if (FPrevSelected && FPrevSelected != frame) FPrevSelected->SetIsSelected(false);
        FPrevSelected = frame;
        FSelectedItem = frame->GetTagString();
    });
}

void TFormFileSystemViewWin::FrameDblClicked(TObject* Sender) {
    Guarded(this, u"MiddleIconDblClicked", [&] {
        auto* frame = dynamic_cast<TFrameEntryIcon*>(Sender);
        if (!frame || !DirectoryExists(frame->GetTagString())) return;
        // Later: showing the folder frees the frame whose handler runs now.
        TThread::ForceQueue(nullptr, [weak = TWeak<TFormFileSystemViewWin>(this), path = frame->GetTagString()] {
            if (TFormFileSystemViewWin* form = weak.Get()) form->ShowEntries(path);
        });
    });
}

void TFormFileSystemViewWin::GridDetailsResize(TObject*) {
    Guarded(this, u"GridDetailsResize", [&] {
        // The name column takes what the other three leave, less 18. With those at 150, 150 and
        // 100 and a grid 700 wide, that is 282.
        const float rest =
            GridDetails->GetColumnWidths(1) + GridDetails->GetColumnWidths(2) + GridDetails->GetColumnWidths(3);
        GridDetails->SetColumnWidths(0, std::trunc(GridDetails->GetWidth() - rest - 18));
    });
}

void TFormFileSystemViewWin::GridDetailsSelectionChanged(TObject*) {
    Guarded(this, u"GridDetailsCellClick", [&] {
        const int row = GridDetails->GetFocusedCell().Row;
        // The focused row can be negative or lie beyond the details read so far; the last selected
        // path is then kept.
        if (row >= 0 && size_t(row) < FDetails.size()) FSelectedItem = FDetails[size_t(row)].Path;
    });
}

void TFormFileSystemViewWin::GridDetailsCellDblClick(TObject*, int, int ARow) {
    Guarded(this, u"GridDetailsCellDblClick", [&] {
        if (ARow < 0 || size_t(ARow) >= FDetails.size() || !FDetails[size_t(ARow)].IsDirectory) return;
        // A copy, not a reference: ShowEntries leads to ShowDetails, which clears FDetails while
        // the path is still in use.
        const String path = FDetails[size_t(ARow)].Path;
        ShowEntries(path);
    });
}

void TFormFileSystemViewWin::GetSelectedItem(String& lPath) {
    lPath = FSelectedItem;
}

void TFormFileSystemViewWin::GetSelectedFolderFiles(std::vector<String>& lPaths) {
    lPaths.clear();
    Guarded(this, u"GetSelectedFolderFiles", [&] {
        if (!FSelectedFolder) return;
        // Reads the disk again and returns all entries, folders first, without the access and
        // hidden tests the views apply, so the result may hold more than is on screen.
        const TFolderEntries entries = ListFolderEntries(FSelectedFolder->GetTagString());
        lPaths = entries.Folders;
        lPaths.insert(lPaths.end(), entries.Files.begin(), entries.Files.end());
    });
}

void TFormFileSystemViewWin::GetCurrentFolder(String& lPath) {
    Guarded(this, u"GetCurrentFolder", [&] {
        // The tree's folder comes first, then the parent of the last selected entry, so
        // "/home/a/x.txt" gives "/home/a", and the desktop when neither exists.
        if (FSelectedFolder)
            lPath = FSelectedFolder->GetTagString();
        else if (!FSelectedItem.empty())
            lPath = ExcludeTrailingPathDelimiter(ExtractFilePath(FSelectedItem));
        else
            lPath = ExcludeTrailingPathDelimiter(GetDesktopFolder());
    });
}
