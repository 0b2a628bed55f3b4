/*
 * Lets the user choose files from the service's cloud storage and passes the choice to the sharing
 * commands. TFormCloudStorage signs in, shows the chooser modally and holds a TFrameCloudStorage,
 * whose tree lists folders and whose grid lists the chosen folder's content. Listings run
 * asynchronously: each finished one adds subfolder nodes and starts their listings in turn. Tree
 * and grid keep plain pointers to items owned through FRoots, so Clear empties both before
 * releasing the roots. The credentials are shared in two file-level strings, and a failed listing
 * leads back to the TFormInput prompt.
 */
#include "client/views/HX.Form.CloudStorage.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/shared/Shared.Frame.ImageList.h"
#include "common/Shared.DataFolder.h"
#include "common/Shared.Settings.h"
#include "common/vxCommonTimeZone.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxLimitSize.h"
#include "controls/FMX.vxTaskControls.h"
#include "controls/HX.View.Layout.h"
#include "controls/HX.View.Printer.h"
#include "controls/vxCommonDPI.h"

namespace {

constexpr const char16_t* cDocumentExtensions =
    u"*.DOC;*.DOCX;*.PPT;*.PPTX;*.PPTM;*.POTX;*.PPS;*.PPSX;*.POT;*.TXT;*.RTF;*.XLS;*.XLSX;*.PDF;*.VSD;";
constexpr const char16_t* cUserNameSpecials = u"@._+-~!#$%^&*()=[]{}|;:<>,/?`\"";
constexpr const char16_t* cIncorrectLogin = u"Incorrect login ID or password.";
// Two blanks before "problem", as the service has always shown it.
constexpr const char16_t* cIncorrectLoginLicenses =
    u"Incorrect login ID or password. This error can also appear if there is a  problem with your account licenses.";
constexpr float cRowHeight = 24, cIconSize = 16, cIconGap = 4;
constexpr TAlphaColor cBorder = 0xFFB9B9B9;

// Set after a successful prompt and read for every listing. They live as long as the process, so a
// second chooser does not have to ask again.
String RememberedUser, RememberedPassword; // main thread

String DateText(TDateTime lUtc) {
    // Date and time are both taken from the converted value, so an entry near midnight UTC also
    // shows the right local day.
    return DateToStr(UTCToLocalTime(lUtc)) + u" " + TimeToStr(UTCToLocalTime(lUtc));
}

} // namespace

// ---------------------------------------------------------------- the rules

String FormatItemSize(int64_t lSize) {
    constexpr double cKB = 1024, cMB = 1048576, cGB = 1073741824;
    double v = double(lSize);
    const char16_t* unit = u"Bytes";
    // The comparisons are strict and the result is cut, not rounded: 1024 stays "1024 Bytes", 1536
    // becomes 1.5 and shows as "1 KB", and exactly 1048576 shows as "1024 KB".
    if (v > cGB) {
        v /= cGB;
        unit = u"GB";
    } else if (v > cMB) {
        v /= cMB;
        unit = u"MB";
    } else if (v > cKB) {
        v /= cKB;
        unit = u"KB";
    }
    return IntToStr(int64_t(std::trunc(v))) + u" " + Tr(unit);
}

bool IsShareableDocumentFile(const String& lName, int64_t lSize) {
    // Empty files are refused, while a file of exactly the maximum size still passes.
    if (lSize <= 0 || lSize > cMaxShareableDocumentBytes) return false;
    const String ext = AnsiUpperCase(ExtractFileExt(lName));
    // Refuses a name without an extension and one that ends in a bare dot.
    if (ext.size() < 2) return false;
    // The star and the semicolon make the match exact. "a.doc" searches for "*.DOC;" and is found,
    // while "a.do" searches for "*.DO;", which does not match the start of "*.DOC;".
    return String(cDocumentExtensions).find(u"*" + ext + u";") != String::npos;
}

bool IsShareableDocument(TCloudStorageItem* lItem) {
    if (!lItem) return false;
    // Folders always pass, so that in document mode the grid still shows them and the user can
    // open them from there.
    if (TSCLogic::IsFolder(lItem)) return true;
    return IsShareableDocumentFile(lItem->FName, lItem->FSize);
}

bool IsStorageUserNameChar(char16_t c) {
    // Plain ASCII ranges, so accented letters are refused. TFormInput builds the filter of its
    // login box from this same rule.
    if ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
    return c != 0 && String(cUserNameSpecials).find(c) != String::npos;
}

String EnumerateErrorMessage(const String& lUsername, const String& lPassword, int32_t lStatusCode) {
    const char16_t* message = u"Network connection error";
    if (lStatusCode == 401) message = cIncorrectLoginLicenses;
    // Tested last, so it wins over the status: a 401 with an empty password gives the short text,
    // a 401 with both values filled gives the one about licenses, and other codes give the network
    // error.
    if (lUsername.empty() || lPassword.empty()) message = cIncorrectLogin;
    return Tr(message);
}

void GetRememberedStorageCredentials(String& lUsername, String& lPassword) {
    lUsername = RememberedUser;
    lPassword = RememberedPassword;
}

void SetRememberedStorageCredentials(const String& lUsername, const String& lPassword) {
    RememberedUser = lUsername;
    RememberedPassword = lPassword;
}

// ---------------------------------------------------------------- the folder row

TFrameCellCloudStorageItem::TFrameCellCloudStorageItem(TComponent* AOwner) : TvxMSCell(AOwner) {
    SetName(u"FrameCellCloudStorageItem");
    SetSize(200, cRowHeight);
    // The row is only drawn over its tree node. With hit testing off here and on its children,
    // clicks reach the node below and select it.
    SetHitTest(false);
    LayoutCellCloudStorageItem = Make<TvxLayout>(this, this, u"LayoutCellCloudStorageItem", TAlignLayout::Client);
    LayoutCellCloudStorageItem->GetPadding().SetRect({0, cIconGap, cIconGap, cIconGap});
    LayoutCellCloudStorageItem->SetHitTest(false);
    auto icon = [&](const char16_t* lName, const char16_t* lImage) {
        auto* image = Make<TImage>(this, LayoutCellCloudStorageItem, lName, TAlignLayout::Left);
        image->SetWidth(cIconSize);
        image->GetMargins().SetRight(cIconGap);
        image->SetHitTest(false);
        GetFrameSharedImageList()->AssignTo(lImage, *image);
        // All three pictures start hidden, and SetCloudStorageItem shows the one that suits the
        // item's kind.
        image->SetVisible(false);
        return image;
    };
    ImageIconMyFiles = icon(u"ImageIconMyFiles", u"ImageCloudStorageMyFiles");
    ImageIconMeetings = icon(u"ImageIconMeetings", u"ImageCloudStorageMeetings");
    ImageIconFolder = icon(u"ImageIconFolder", u"ImageCloudStorageFolder");
    LabelTitle = Make<TvxLabel>(this, LayoutCellCloudStorageItem, u"LabelTitle", TAlignLayout::Client);
    LabelTitle->SetWordWrap(false);
    LabelTitle->SetHitTest(false);
}

namespace {
// The shared image list's picture of a folder kind (files take the desktop's icon of their type).
String FolderImageName(TCloudStorageItemKind lKind) {
    // Follows the same grouping as the row icons in SetCloudStorageItem, so a folder looks alike
    // in tree and grid. A kind that is added to one has to be added to the other.
    switch (lKind) {
    case ikRoot:
    case ikMyFolder:
    case ikMyFiles:
        return u"ImageCloudStorageMyFiles";
    case ikMeetingsFolder:
    case ikMeetingFolder:
        return u"ImageCloudStorageMeetings";
    default:
        return u"ImageCloudStorageFolder";
    }
}
} // namespace

void TFrameCellCloudStorageItem::SetCloudStorageItem(TCloudStorageItem* lItem) {
    // Only borrowed: the item belongs to the tree of items below FRoots and must outlive this row.
    FItem = lItem;
    LabelTitle->SetText(lItem ? lItem->FName : String());
    // With no item the row counts as a file and its title is empty.
    const int kind = lItem ? int(lItem->FKind) : int(ikFile);
    ImageIconMyFiles->SetVisible(kind == ikRoot || kind == ikMyFolder || kind == ikMyFiles);
    ImageIconMeetings->SetVisible(kind == ikMeetingsFolder || kind == ikMeetingFolder);
    // A range test, so it depends on the order in which TCloudStorageItemKind declares its values.
    ImageIconFolder->SetVisible(kind >= ikSharedFromOthers && kind <= ikFolder);
}

// ---------------------------------------------------------------- the frame

struct TFrameCloudStorage::TLink {
    // Set to null by the frame's destructor. Listing callbacks share ownership of the link, so
    // they can still look here after the frame is gone.
    TFrameCloudStorage* Frame = nullptr;
    // Raised by Clear. A callback that remembers an older number belongs to a tree that has been
    // dropped.
    uint32_t Generation = 0;
};

namespace {
// A grid whose rows are chosen whole: a click selects its row, and a Ctrl click adds one only when the
// chooser takes several.
class TCloudStorageGrid : public TvxTMSGrid {
  public:
    using TvxTMSGrid::TvxTMSGrid;
    // Follows TFrameCloudStorage::SetMultiSelect, which reaches it through a cast.
    bool MultiSelect = false;
    void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) override {
        // Without Ctrl in the shift state the base grid takes the click as a plain one, and the
        // earlier selection is replaced.
        if (!MultiSelect) Shift.Exclude(ssCtrl);
        TvxTMSGrid::MouseDown(Button, Shift, X, Y);
        const TTMSFMXGridCell at = GetFocusedCell();
        // A Ctrl click can also take a row out of the selection. Such a row must not be selected
        // again by the loop below.
        if (Button != mbLeft || at.Row < 0 || !IsRowSelected(at.Row)) return;
        // The whole row shows as chosen; the clicked cell stays the focused one.
        for (int col = 0; col < GetColumnCount(); ++col)
            SelectCell(col, at.Row);
        SelectCell(at.Col, at.Row);
    }
};

// The item of a grid row, whichever cell of the row is selected.
TCloudStorageItem* RowItem(const TvxTMSGrid& lGrid, int lRow) {
    // The range check lets callers pass the focused row unchecked, including a negative one when
    // no cell is focused.
    return lRow >= 0 && lRow < lGrid.GetRowCount() ? static_cast<TCloudStorageItem*>(lGrid.GetTagObject(lRow))
                                                   : nullptr;
}
} // namespace

TFrameCloudStorage::TFrameCloudStorage(TComponent* AOwner) : TFrame(AOwner), FLink(std::make_shared<TLink>()) {
    FLink->Frame = this;
    SetName(u"FrameCloudStorage");
    SetSize(600, 350);
    RectangleTreeview = Make<TRectangle>(this, this, u"RectangleTreeview", TAlignLayout::Left);
    RectangleTreeview->SetWidth(200);
    RectangleTreeview->SetStrokeColor(cBorder);
    RectangleTreeview->GetPadding().SetRect({1, 1, 1, 1});
    TreeViewFolders = Make<TvxColoredTreeView>(this, RectangleTreeview, u"TreeViewFolders", TAlignLayout::Client);
    TreeViewFolders->SetItemHeight(cRowHeight);
    // One folder at a time, and choosing a folder does not choose the folders inside it.
    TreeViewFolders->MultiSelect = false;
    TreeViewFolders->SetSelectFill(false);
    TreeViewFolders->OnChange = MakeMethod(this, &TFrameCloudStorage::TreeViewFoldersChange);
    SplitterCS = Make<TvxSplitter>(this, this, u"SplitterCS", TAlignLayout::Left);
    SplitterCS->SetWidth(5);
    SplitterCS->MinSize = 5;
    RectangleGrid = Make<TRectangle>(this, this, u"RectangleGrid", TAlignLayout::Client);
    RectangleGrid->SetStrokeColor(cBorder);
    RectangleGrid->GetPadding().SetRect({1, 1, 1, 1});
    // Must be a TCloudStorageGrid, because SetMultiSelect casts to that type without a check.
    TMSGridFiles = Make<TCloudStorageGrid>(this, RectangleGrid, u"TMSGridFiles", TAlignLayout::Client);
    TMSGridFiles->SetColumnCount(3);
    TMSGridFiles->SetRowCount(0);
    TMSGridFiles->DefaultRowHeight = cRowHeight;
    // Date and size have fixed widths. GridResize gives the name column what remains.
    TMSGridFiles->SetColumnWidths(1, 150);
    TMSGridFiles->SetColumnWidths(2, 100);
    TMSGridFiles->OnSelectionChanged = MakeMethod(this, &TFrameCloudStorage::GridSelectionChanged);
    TMSGridFiles->OnCellDblClick = MakeMethod(this, &TFrameCloudStorage::GridCellDblClick);
    TMSGridFiles->OnResize = MakeMethod(this, &TFrameCloudStorage::GridResize);
    AniIndicatorLoading = Make<TAniIndicator>(this, this, u"AniIndicatorLoading", TAlignLayout::Center);
    AniIndicatorLoading->SetSize(50, 50);
    AniIndicatorLoading->SetVisible(false);
    // Never shown. Its font is the measure for the blank texts made in ReserveItemWidth.
    MeasureLabel = Make<TvxLabel>(this, this, u"MeasureLabel", TAlignLayout::None);
    MeasureLabel->SetVisible(false);
    UILanguage().RegisterComponent(this, false);
}

TFrameCloudStorage::~TFrameCloudStorage() {
    // Cut off first: a listing that ends later finds no frame and does nothing.
    FLink->Frame = nullptr;
    UILanguage().UnregisterComponent(this);
    TreeViewFolders->ClearAll();
}

void TFrameCloudStorage::SetMultiSelect(bool v) {
    FMultiSelect = v;
    static_cast<TCloudStorageGrid*>(TMSGridFiles)->MultiSelect = v;
}

void TFrameCloudStorage::Clear() {
    Guarded(this, u"Clear", [&] {
        // Running listings are not stopped, only disowned: from here on their callbacks find a
        // different generation and drop their results.
        ++FLink->Generation;
        FSelectedFolder = nullptr;
        FLastSelectedRow = -1;
        TreeViewFolders->ClearAll();
        TMSGridFiles->ClearSelection();
        TMSGridFiles->SetRowCount(0);
        AniIndicatorLoading->SetVisible(false);
        // Released last, since the tree rows and the grid's tag objects pointed at items below
        // these roots. A listing still running holds its own copy of the root pointers, so its
        // items survive until it ends.
        FRoots.clear();
    });
}

TvxColoredTreeViewItem* TFrameCloudStorage::AddFolderNode(TvxColoredTreeViewItem* lParent, TCloudStorageItem* lItem) {
    auto* node = new TvxColoredTreeViewItem(this);
    // The node owns its row, so deleting the node removes both.
    auto* cell = new TFrameCellCloudStorageItem(node);
    cell->SetCloudStorageItem(lItem);
    // Measured once per refresh, on the first root, with 0 meaning not measured yet. An icon 16
    // wide with a right margin of 4 and no left margin gives 20.
    if (lParent == nullptr && FFolderIconRoom == 0) {
        TImage& icon = *cell->ImageIconMyFiles;
        FFolderIconRoom = icon.GetMargins().GetLeft() + icon.GetWidth() + icon.GetMargins().GetRight();
    }
    ReserveItemWidth(*node, cell->LabelTitle->GetText());
    node->SetFrame(cell);
    node->SetShowCheckBox(false);
    node->SetParent(lParent ? static_cast<TFmxObject*>(lParent) : TreeViewFolders);
    return node;
}

void TFrameCloudStorage::ReserveItemWidth(TvxColoredTreeViewItem& lNode, const String& lText) {
    lNode.SetWordWrap(false);
    lNode.SetTextAlign(TTextAlign::Leading);
    const auto width = [&](const String& lMeasured) {
        TTextLayout layout;
        layout.Text = lMeasured;
        layout.Font = MeasureLabel->GetFont();
        return layout.TextWidth();
    };
    // With a name 60 wide, 20 for the icon and blanks of 4, the wanted width is 80. Twenty blanks
    // only equal it, so the loop adds one more and stops at 84.
    const float wanted = width(lText) + FFolderIconRoom;
    String text;
    // Blanks just wider than the icon and the name, so that the tree sizes and scrolls for the row drawn over
    // the node; bounded in case a font measures blanks as nothing.
    for (int i = 0; i < 1000 && width(text) <= wanted; ++i)
        text += u" ";
    lNode.SetText(text);
}

void TFrameCloudStorage::RefreshFolders() {
    Guarded(this, u"RefreshFolders", [&] {
        Clear();
        // Forces a new measurement with the first root below.
        FFolderIconRoom = 0;
        auto myFiles = std::make_shared<TCloudStorageItem>(Tr(u"My Files"), u"MyFiles", ikMyFiles, true);
        auto meetings = std::make_shared<TCloudStorageItem>(Tr(u"Meetings"), u"Meetings", ikMeetingsFolder, true);
        FRoots = {myFiles, meetings};
        TvxColoredTreeViewItem* myFilesNode = AddFolderNode(nullptr, myFiles.get());
        TvxColoredTreeViewItem* meetingsNode = AddFolderNode(nullptr, meetings.get());
        // Leaves one row's height free between the two root folders.
        meetingsNode->GetMargins().SetTop(cRowHeight);
        StartEnumeration(myFiles.get());
        StartEnumeration(meetings.get());
        // Selecting comes after the listings have been started: it leads to TreeViewFoldersChange,
        // where ShowFolderItems asks whether the folder is still being listed.
        TreeViewFolders->SetSelected(myFilesNode);
    });
}

void TFrameCloudStorage::StartEnumeration(TCloudStorageItem* lItem) {
    String user, password;
    GetRememberedStorageCredentials(user, password);
    const std::shared_ptr<TLink> link = FLink;
    // Remembered by value. If Clear raises the number from 4 to 5, a listing begun under 4 no
    // longer matches, and its callbacks get no frame even though the frame still exists.
    const uint32_t generation = link->Generation;
    const auto roots = FRoots; // the listing keeps its tree alive until it ends
    const auto current = [link, generation] {
        return link->Frame && link->Generation == generation ? link->Frame : nullptr;
    };
    // The listing gets the credentials of this moment and hands them back with an error.
    // FrameEnumerateError compares them with the remembered ones to see whether they are outdated.
    SCLogic()->EnumerateAsync(
        lItem, user, password,
        [current, roots](TObject* Sender) {
            if (TFrameCloudStorage* frame = current()) frame->OnEnumerateStart(Sender);
        },
        [current, roots](TObject* Sender) {
            if (TFrameCloudStorage* frame = current()) frame->OnEnumerateFinish(Sender);
        },
        [current, roots](TCloudStorageItem* lFailed, const String& lUser, const String& lPassword, int32_t lStatus) {
            TFrameCloudStorage* frame = current();
            if (frame && frame->OnEnumerateError) frame->OnEnumerateError(lFailed, lUser, lPassword, lStatus);
        });
}

void TFrameCloudStorage::Retry(TCloudStorageItem* lItem) {
    Guarded(this, u"Retry", [&] {
        // An item whose node has left the tree is not listed again.
        if (lItem && FindTreeItem(lItem)) StartEnumeration(lItem);
    });
}

TvxColoredTreeViewItem* TFrameCloudStorage::FindTreeItem(const TCloudStorageItem* lItem) const {
    if (!lItem) return nullptr;
    // Searches depth first, a node before its children. It compares ids and not pointers, so a
    // folder is also found through another item object with the same id, such as one from the
    // grid. The std::function is needed because the lambda calls itself.
    std::function<TvxColoredTreeViewItem*(TTreeViewItem*)> search = [&](TTreeViewItem* lNode) {
        auto* node = dynamic_cast<TvxColoredTreeViewItem*>(lNode);
        if (!node) return static_cast<TvxColoredTreeViewItem*>(nullptr);
        auto* cell = dynamic_cast<TFrameCellCloudStorageItem*>(node->GetInnerFrame());
        if (cell && cell->GetCloudStorageItem() && cell->GetCloudStorageItem()->FId == lItem->FId) return node;
        for (int i = 0; i < node->GetCount(); ++i)
            if (TvxColoredTreeViewItem* found = search(node->GetItem(i))) return found;
        return static_cast<TvxColoredTreeViewItem*>(nullptr);
    };
    for (int i = 0; i < TreeViewFolders->GetCount(); ++i)
        if (TvxColoredTreeViewItem* found = search(TreeViewFolders->GetItem(i))) return found;
    return nullptr;
}

void TFrameCloudStorage::SelectFolder(TCloudStorageItem* lItem) {
    Guarded(this, u"SelectFolder", [&] {
        // Selecting the node has the same effect as a click on it: TreeViewFoldersChange fills the
        // grid.
        if (TvxColoredTreeViewItem* node = FindTreeItem(lItem)) TreeViewFolders->SetSelected(node);
    });
}

void TFrameCloudStorage::OnEnumerateStart(TObject* Sender) {
    Guarded(this, u"OnEnumerateStart", [&] {
        TvxColoredTreeViewItem* node = FindTreeItem(static_cast<TCloudStorageItem*>(Sender));
        // Subfolders are listed in the background as well, and only the folder on display may
        // switch the indicator on.
        if (node && node == TreeViewFolders->GetSelected()) AniIndicatorLoading->SetVisible(true);
    });
}

void TFrameCloudStorage::OnEnumerateFinish(TObject* Sender) {
    Guarded(this, u"OnEnumerateFinish", [&] {
        // A frame that has been taken out of its window ignores the result.
        if (!GetParent()) return;
        // Another folder's listing ending leaves the indicator of a selected folder still being listed.
        AniIndicatorLoading->SetVisible(FSelectedFolder && SCLogic()->IsEnumerating(FSelectedFolder->FId));
        auto* item = static_cast<TCloudStorageItem*>(Sender);
        // Without a child list there is nothing to show, so the nodes from an earlier listing stay
        // as they are.
        TvxColoredTreeViewItem* node = item && item->HasChildList() ? FindTreeItem(item) : nullptr;
        if (!node) return;
        // A folder listed again has new children: the nodes of the old ones go first.
        while (node->GetCount() > 0)
            delete node->GetItem(node->GetCount() - 1);
        for (int32_t i = 0; i < item->GetChildCount(); ++i) {
            TCloudStorageItem* child = item->GetChild(i);
            // Files appear only in the grid. Each subfolder gets a node and a listing of its own,
            // which ends in this method again, so the tree fills level by level until folders
            // without subfolders are reached.
            if (child->FKind == ikFile) continue;
            AddFolderNode(node, child);
            StartEnumeration(child);
        }
        // While the listing ran, ShowFolderItems left the grid empty, so the selected folder's
        // rows are filled in now.
        if (node == TreeViewFolders->GetSelected()) ShowFolderItems(item);
        node->Expand(true);
    });
}

void TFrameCloudStorage::TreeViewFoldersChange(TObject*) {
    Guarded(this, u"TreeViewFoldersChange", [&] {
        auto* node = dynamic_cast<TvxColoredTreeViewItem*>(TreeViewFolders->GetSelected());
        if (!node) return;
        if (!node->GetIsExpanded()) node->Expand(false);
        auto* cell = dynamic_cast<TFrameCellCloudStorageItem*>(node->GetInnerFrame());
        TCloudStorageItem* item = cell ? cell->GetCloudStorageItem() : nullptr;
        // A change event for the folder already shown is ignored, which keeps the grid's rows and
        // selection.
        if (item && item != FSelectedFolder) {
            ShowFolderItems(item);
            DoSelectFolderChanged(item);
            FSelectedFolder = item;
        }
    });
}

void TFrameCloudStorage::DoSelectFolderChanged(TCloudStorageItem* lItem) {
    if (OnSelectFolderChanged) OnSelectFolderChanged(lItem);
}

void TFrameCloudStorage::ShowFolderItems(TCloudStorageItem* lItem) {
    Guarded(this, u"ShowFolderItems", [&] {
        TMSGridFiles->ClearSelection();
        TMSGridFiles->SetRowCount(0);
        // Forgets the row of the previous folder. Otherwise choosing row 0 here after row 0 there
        // would look unchanged to GridSelectionChanged and go unreported.
        FLastSelectedRow = -1;
        // Translated on each fill, so a new language appears in the headers with the next folder
        // shown.
        const char16_t* headers[] = {u"Name", u"Date modified", u"Size"};
        for (int i = 0; i < 3; ++i)
            TMSGridFiles->SetColumnHeader(i, Tr(headers[i]));
        if (!lItem) return;
        const bool enumerating = SCLogic()->IsEnumerating(lItem->FId);
        AniIndicatorLoading->SetVisible(enumerating);
        // The listing's worker replaces the children while it runs: they are read once it has reported.
        if (enumerating || !lItem->HasChildList()) return;
        for (int32_t i = 0; i < lItem->GetChildCount(); ++i) {
            TCloudStorageItem* child = lItem->GetChild(i);
            // The chooser decides through OnValidateItem what is listed. With no handler set,
            // everything is.
            if (OnValidateItem && !OnValidateItem(child)) continue;
            // Skipped children leave no gap, so a row number is not a child index. The tag object
            // set below is the way from a row back to its item.
            const int row = TMSGridFiles->GetRowCount();
            TMSGridFiles->SetRowCount(row + 1);
            TMSGridFiles->PutTagObject(row, child);
            TMSGridFiles->SetCells(0, row, child->FName);
            if (child->FKind == ikFile) {
                if (const std::unique_ptr<TBitmap> icon = GetFileNameIconSmall(child->FName))
                    TMSGridFiles->SetBitmaps(0, row, icon.get());
            } else {
                TMSGridFiles->SetBitmaps(0, row, GetFrameSharedImageList()->GetBitmap(FolderImageName(child->FKind)));
            }
            if (child->FKind == ikFile) {
                // A zero date means none is known, and the cell stays blank. Folder rows get
                // neither date nor size.
                if (double(child->FDateTime) != 0) TMSGridFiles->SetCells(1, row, DateText(child->FDateTime));
                TMSGridFiles->SetCells(2, row, FormatItemSize(child->FSize));
            }
        }
        TMSGridFiles->Repaint();
    });
}

TCloudStorageItem* TFrameCloudStorage::GetSelectedItem() const {
    // The topmost selected row counts, whether it holds a file or a folder.
    for (int row = 0; row < TMSGridFiles->GetRowCount(); ++row)
        if (TMSGridFiles->IsRowSelected(row)) return RowItem(*TMSGridFiles, row);
    return nullptr;
}

std::vector<TCloudStorageItem*> TFrameCloudStorage::GetSelectedItems() const {
    std::vector<TCloudStorageItem*> items;
    for (int row = 0; row < TMSGridFiles->GetRowCount(); ++row)
        if (TMSGridFiles->IsRowSelected(row))
            if (TCloudStorageItem* item = RowItem(*TMSGridFiles, row); item && item->FKind == ikFile)
                items.push_back(item);
    return items;
}

std::vector<TCloudStorageItem*> TFrameCloudStorage::GridItems() const {
    std::vector<TCloudStorageItem*> items;
    for (int row = 0; row < TMSGridFiles->GetRowCount(); ++row)
        items.push_back(RowItem(*TMSGridFiles, row));
    return items;
}

void TFrameCloudStorage::GridSelectionChanged(TObject*) {
    Guarded(this, u"TMSGridFilesSelectCell", [&] {
        const int row = TMSGridFiles->GetFocusedCell().Row;
        // MouseDown in the grid selects a row cell by cell, which can raise this event several
        // times for one click. Remembering the row reports each choice once.
        if (row == FLastSelectedRow) return;
        FLastSelectedRow = row;
        if (TCloudStorageItem* item = RowItem(*TMSGridFiles, row); item && OnSelectItemChanged)
            OnSelectItemChanged(item);
    });
}

void TFrameCloudStorage::GridCellDblClick(TObject*, int, int ARow) {
    Guarded(this, u"TMSGridFilesDblClick", [&] {
        TCloudStorageItem* item = RowItem(*TMSGridFiles, ARow);
        // Opens a folder by selecting its tree node. A double click on a file does nothing here.
        if (item && item->FKind != ikFile) SelectFolder(item);
    });
}

void TFrameCloudStorage::GridResize(TObject*) {
    Guarded(this, u"TMSGridFilesResize", [&] {
        // Takes the present widths of the other two columns: a grid 400 wide leaves 400 - 150 -
        // 100 - 18 = 132 for the names.
        TMSGridFiles->SetColumnWidths(0, std::trunc(TMSGridFiles->GetWidth() - TMSGridFiles->GetColumnWidths(1) -
                                                    TMSGridFiles->GetColumnWidths(2) - 18));
    });
}

// ---------------------------------------------------------------- the sign-in prompt

namespace {
constexpr float cInputHeight = 334, cInputPanelHeight = 188;
}

TFormInput::TFormInput(TComponent* AOwner) : TFormTaskDialog(AOwner) {
    SetName(u"FormInput");
    SetCaption(Tr(u"Login"));
    SetClientWidth(392);
    // Only a starting height. ShowInputForm calls SetErrorMessage before showing the prompt, and
    // its ResizeForm sets the real one.
    SetClientHeight(291);
    SetBorderStyle(TFormBorderStyle::Single);
    SetFormStyle(TFormStyle::StayOnTop);
    SetPosition(TFormPosition::MainFormCenter);
    LabelHeader->SetText(Tr(u"Authentication required"));
    if (const TBitmap* icon = TaskIconImage(itShield, false)) ImageIcon->GetBitmap().Assign(*icon);
    LabelContent->SetVisible(false);
    LabelInstruction->SetVisible(false);
    PanelClient->SetHeight(cInputPanelHeight);

    auto label = [&](const char16_t* lName, const String& lText) {
        auto* l = Make<TvxLabel>(this, PanelClient, lName, TAlignLayout::Top, 22);
        l->SetText(lText);
        l->GetMargins().SetTop(4);
        return l;
    };
    auto edit = [&](const char16_t* lName) {
        auto* e = Make<TvxEdit>(this, PanelClient, lName, TAlignLayout::Top, 26);
        e->SetStyleLookup(u"editstyle");
        return e;
    };
    LabelExplanation = label(u"LabelExplanation", Tr(u"Enter your login ID and password"));
    TFont bold = LabelExplanation->GetFont();
    bold.Style = TFontStyles{fsBold};
    LabelExplanation->SetFont(bold);
    LabelExplanation->SetFontColor(0xFF0072D2);
    LabelUnauthorized = label(u"LabelUnauthorized", u"");
    LabelUnauthorized->SetFontColor(0xFFE00000);
    LabelUnauthorized->SetWordWrap(true);
    LabelUnauthorized->SetAutoSize(true);
    LabelUnauthorized->SetVisible(false);
    LabelUserName = label(u"LabelUserName", Tr(u"Login ID"));
    EditUserName = edit(u"EditUserName");
    EditUserName->SetMaxLength(cMaxUserNameLength);
    String allowed;
    // Runs over printable ASCII from the blank (0x20) to the tilde (0x7E) and keeps what the rule
    // accepts. The blank itself is not accepted.
    for (char16_t c = 0x20; c < 0x7F; ++c)
        if (IsStorageUserNameChar(c)) allowed += c;
    EditUserName->SetFilterChar(allowed);
    EditUserName->OnChangeTracking = MakeMethod(this, &TFormInput::EditUserNameChange);
    EditUserName->OnKeyDown = MakeMethod(this, &TFormInput::EditUserNameKeyDown);
    LabelPassword = label(u"LabelPassword", Tr(u"Password"));
    EditPassword = edit(u"EditPassword");
    EditPassword->SetPassword(true);

    ButtonOK->ModalResult = mrNone; // the prompt stays open until the storage accepts
    ButtonOK->OnClick = MakeMethod(this, &TFormInput::ButtonOKClick);
    ButtonCancel->ModalResult = mrCancel;
    OnKeyDown = [this](TObject*, Word& Key, Char&, TShiftState Shift) {
        // Escape cancels only without Shift, Ctrl or Alt held.
        if (Key == vkEscape && Shift.Empty()) SetModalResult(mrCancel);
    };
    RegisterGdiPlusEditTextControls({EditUserName, EditPassword});
    // Setting the text also runs EditUserNameChange, which is attached by now. A failure to read
    // the settings leaves the box empty and the prompt usable.
    Guarded(this, u"FormCreate", [&] { EditUserName->SetText(THXSettingsDao().GetCurrentSettingDN()); });
    SetActiveControl(EditUserName);
}

void TFormInput::SetErrorMessage(const String& lMessage) {
    LabelUnauthorized->SetText(lMessage);
    // An empty message hides the label. This has to come before ResizeForm, which reads the
    // visibility.
    LabelUnauthorized->SetVisible(!lMessage.empty());
    ResizeForm();
}

void TFormInput::ResizeForm() {
    Guarded(this, u"ResizeForm", [&] {
        // Panel and window grow by the same amount, so the buttons keep their place below the
        // panel. A message 36.8 high adds 36: the panel becomes 224 and the window 370.
        const float extra = LabelUnauthorized->GetVisible() ? std::trunc(LabelUnauthorized->GetHeight()) : 0;
        PanelClient->SetHeight(cInputPanelHeight + extra);
        SetClientHeight(int(cInputHeight + extra));
    });
}

void TFormInput::EditUserNameChange(TObject*) {
    Guarded(this, u"UpdateControls", [&] {
        // The message speaks of the login just tried, so it goes as soon as the user edits the
        // login ID.
        LabelUnauthorized->SetVisible(false);
        ResizeForm();
    });
}

void TFormInput::EditUserNameKeyDown(TObject*, Word&, Char& KeyChar, TShiftState Shift) {
    // A typed character beyond the typing limit is refused; pasting still reaches the box's limit.
    if (KeyChar >= 0x20 && !Shift.Contains(ssCtrl) && EditUserName->GetText().size() >= size_t(cMaxTypedUserNameLength))
        KeyChar = 0;
}

void TFormInput::ButtonOKClick(TObject*) {
    Guarded(this, u"ButtonOKClick", [&] {
        const String user = GetUsername(), password = GetPassword();
        // Incomplete input is answered here, without asking the storage.
        if (user.empty() || password.empty()) {
            SetErrorMessage(Tr(cIncorrectLogin));
            return;
        }
        const int32_t status = SCLogic()->Authorize(user, password);
        // Only a status of 200 closes the prompt. With any other it stays open, keeps the entries
        // and shows a message, so the user can correct them.
        if (status == 200)
            SetModalResult(mrOk);
        else
            SetErrorMessage(Tr(status == 401 ? cIncorrectLoginLicenses : cIncorrectLogin));
    });
}

// ---------------------------------------------------------------- the chooser

TFormCloudStorage::TFormCloudStorage(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormCloudStorage");
    SetClientWidth(700);
    SetClientHeight(410);
    SetFormStyle(TFormStyle::StayOnTop);
    SetPosition(TFormPosition::MainFormCenter);
    FrameCloudStorage = new TFrameCloudStorage(this);
    FrameCloudStorage->SetAlign(TAlignLayout::Client);
    FrameCloudStorage->SetParent(this);
    LayoutFooter = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom, 52);
    IconHelp = Make<TvxImage>(this, LayoutFooter, u"IconHelp", TAlignLayout::Left);
    IconHelp->SetWidth(16);
    IconHelp->GetMargins().SetRect({14, 18, 0, 18});
    IconHelp->OnClick = MakeMethod(this, &TFormCloudStorage::IconHelpClick);
    GetFrameSharedImageList()->AssignTo(u"ImageUnknown", *IconHelp);
    Frame2ButtonsFooter = new TFrame2ButtonsFooter(this);
    Frame2ButtonsFooter->SetAlign(TAlignLayout::Client);
    Frame2ButtonsFooter->SetParent(LayoutFooter);
    Frame2ButtonsFooter->GetButtonOK().OnClick = MakeMethod(this, &TFormCloudStorage::ButtonOKClick);
    Frame2ButtonsFooter->GetButtonCancel().OnClick = MakeMethod(this, &TFormCloudStorage::ButtonCancelClick);
    OnKeyDown = [this](TObject*, Word& Key, Char&, TShiftState Shift) {
        if (Key == vkEscape && Shift.Empty()) ButtonCancelClick(this);
    };
    FLimitSize = new TvxLimitSize(this);
    FLimitSize->SetName(u"LimitSize");
    FLimitSize->SetParent(this);
    FLimitSize->SetLimit(700, 200, 0, 0);
    OnShow = MakeMethod(this, &TFormCloudStorage::FormShow);
    OnHide = MakeMethod(this, &TFormCloudStorage::FormHide);
    FrameCloudStorage->OnSelectFolderChanged = [](TObject*) {};
    FrameCloudStorage->OnSelectItemChanged = [](TObject*) {};
    FrameCloudStorage->OnEnumerateError = MakeMethod(this, &TFormCloudStorage::FrameEnumerateError);
    // One prompt serves the chooser's whole life and belongs to this form. ShowInputForm resets
    // its message and password each time.
    FFormInput = new TFormInput(this);
    UpdateMessages();
    UILanguage().RegisterComponent(this, false);
    // Tells the destructor that there is a registration to take back.
    FRegistered = true;
}

TFormCloudStorage::~TFormCloudStorage() {
    if (FRegistered) UILanguage().UnregisterComponent(this);
}

void TFormCloudStorage::UpdateMessages() {
    Guarded(this, u"UpdateMessages", [&] {
        Frame2ButtonsFooter->GetButtonOK().SetText(Tr(u"Share"));
        // The chooser can exist before the main logic does, and then a fixed name stands in the
        // caption.
        const String product = HasHXLogic() ? HXLogic().GetProductName() : String(u"Quorvane");
        SetCaption(Format(Tr(u"%s Cloud Files"), {product}));
    });
}

void TFormCloudStorage::OnChangeLanguage(TObject*) {
    // The same texts as in the constructor, fetched again in the new language.
    UpdateMessages();
}

void TFormCloudStorage::ShowCloudStorageView(int32_t lSCKind) {
    Guarded(this, u"ShowCloudStorageView", [&] {
        FSCKind = TLaunchSCKind(lSCKind);
        // The storage of the service the meeting runs on.
        if (HasConferenceLogic())
            if (TvxConference* engine = ConferenceLogic()->GetConference())
                SCLogic()->SetZRTHostName(engine->GetZRTHostName());
        String user, password;
        GetRememberedStorageCredentials(user, password);
        // The remembered credentials are tried first, and the prompt appears only if the storage
        // refuses them. If the user cancels it, the chooser is not opened at all.
        if (SCLogic()->Authorize(user, password) != 200 && !ShowInputForm(u"")) return;
        // The filter has to be in place before ShowModal, because FormShow starts the listings
        // whose results pass through it.
        if (FSCKind == lscDocument)
            FrameCloudStorage->OnValidateItem = [](TCloudStorageItem* lItem) { return IsShareableDocument(lItem); };
        else if (FSCKind == lscFiles)
            FrameCloudStorage->OnValidateItem = [](TCloudStorageItem*) { return true; };
        // A document is shared one at a time. The other kinds allow several rows.
        FrameCloudStorage->SetMultiSelect(FSCKind != lscDocument);
        ShowModal();
    });
}

bool TFormCloudStorage::ShowInputForm(const String& lMessage) {
    return Guarded(this, u"ShowInputForm", false, [&] {
        FFormInput->SetErrorMessage(lMessage);
        FFormInput->EditPassword->SetText(u"");
        // The prompt runs its own modal loop, in which callbacks of other listings can still
        // arrive. The flag makes FrameEnumerateError queue their items and not open a second
        // prompt.
        FPrompting = true;
        const bool ok = FFormInput->ShowModal() == mrOk;
        FPrompting = false;
        // Has to happen before the box is emptied on the next line, so that the accepted password
        // is the one remembered.
        if (ok) SetRememberedStorageCredentials(FFormInput->GetUsername(), FFormInput->GetPassword());
        FFormInput->EditPassword->SetText(u"");
        return ok;
    });
}

void TFormCloudStorage::FormShow(TObject*) {
    Guarded(this, u"FormShow", [&] {
        // A form shown again still carries the true set by FormHide, which would suppress the
        // prompt on errors.
        FCancel = false;
        FrameCloudStorage->RefreshFolders();
    });
}

void TFormCloudStorage::FormHide(TObject*) {
    Guarded(this, u"FormHide", [&] {
        FCancel = true;
        // The queued pointers refer to items of the tree that Clear is about to release.
        FWaitingRetries.clear();
        FrameCloudStorage->Clear();
    });
}

void TFormCloudStorage::FrameEnumerateError(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword,
                                            int32_t lStatusCode) {
    Guarded(this, u"OnEnumerateError", [&] {
        String user, password;
        GetRememberedStorageCredentials(user, password);
        // Example: two listings fail with old credentials. The first opens the prompt, and the
        // user signs in. If the second error arrives after that, its credentials differ from the
        // remembered ones, and the folder is listed again without another question.
        if (lUsername != user || lPassword != password) {
            // Other credentials were accepted since this listing began.
            FrameCloudStorage->Retry(lItem);
            return;
        }
        if (FPrompting) {
            // The prompt already open will settle this one too. The item waits until the user has
            // answered.
            FWaitingRetries.push_back(lItem);
            return;
        }
        if (!FCancel && ShowInputForm(EnumerateErrorMessage(lUsername, lPassword, lStatusCode))) {
            FrameCloudStorage->Retry(lItem);
            // The queue is emptied before the loop, so an item queued again during a retry goes
            // into a fresh list and does not disturb the one being walked.
            const std::vector<TCloudStorageItem*> waiting = std::exchange(FWaitingRetries, {});
            for (TCloudStorageItem* item : waiting)
                FrameCloudStorage->Retry(item);
            return;
        }
        // Without accepted credentials the chooser cannot go on. The flag keeps errors still to
        // come from asking again, and the window closes.
        FCancel = true;
        FWaitingRetries.clear();
        TForm::Close();
    });
}

void TFormCloudStorage::ButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        // Stays true when nothing is selected or the logic is absent, so OK then just closes.
        // Otherwise the command's answer decides, and false keeps the chooser open for another
        // choice.
        bool close = true;
        if (FSCKind == lscDocument) {
            if (TCloudStorageItem* item = FrameCloudStorage->GetSelectedItem(); item && HasHXLogic())
                close = HXLogic().Commands().ShareDocumentFileFromStorage(item->FId, item->FName);
        } else if (FSCKind == lscFiles) {
            std::vector<String> ids, names;
            std::vector<int64_t> sizes; // whole: a 4 GiB + 1 byte file must not pass as 1 byte
            // The three lists run in parallel: entry i of each describes the same file.
            for (TCloudStorageItem* item : FrameCloudStorage->GetSelectedItems()) {
                ids.push_back(item->FId);
                names.push_back(item->FName);
                sizes.push_back(item->FSize);
            }
            if (!ids.empty() && HasHXLogic()) close = HXLogic().Commands().ShareFilesFromStorage(ids, names, sizes);
        }
        if (close) TForm::Close();
    });
}

void TFormCloudStorage::ButtonCancelClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonCancelClick", [&] {
        // Set before the window closes, so that a listing failing in the meantime does not bring
        // up the sign-in prompt.
        FCancel = true;
        SetModalResult(mrCancel);
    });
}

void TFormCloudStorage::IconHelpClick(TObject*) {
    Guarded(this, u"IconHelpClick", [&] {
        String url = HasConferenceLogic() ? ConferenceLogic()->WLOnlineManualURL() : String();
        // The manual address from the conference logic has priority. The general help topic on
        // sharing files is used when there is none or no conference logic exists.
        if (url.empty()) url = GetHelpTopicURL(mtShareFiles);
        OpenDocument(url);
    });
}
