/*
 * Shows the local file system above a grid of another computer's files and starts copies both
 * ways. Remote listings are asynchronous in style: RequestList asks the share logic, and the
 * answer is taken in through BeginList, AddList per entry and EndList. FPath holds the remote
 * folder last chosen and is set before its listing is asked for; while it is empty, the listing is
 * of drives. A copy to the remote side is a chain: the click asks for a capacity check,
 * NotifyCopyable asks for a fresh listing, and EndList then runs CopyToRemote. FCopyToRemote marks
 * that chain as pending.
 */
#include "client/views/HX.Form.RemoteFileAccess.h"

#include <cmath>
#include <set>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.View.Factory.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/logic/Shared.View.FileProgress.h"
#include "client/views/HX.Form.FileSystemViewWin.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxCommonStrUtils.h"
#include "common/vxCommonSystem.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxTaskForms.h"
#include "controls/HX.View.Printer.h"
#include "platform/fmx/FMX.StdCtrls.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Tested as a single bit, because an entry can carry further attributes: 0x11 & 0x10 is non-zero,
// so that entry counts as a folder.
constexpr int32_t cDirectoryAttribute = 0x10;

// An unknown system falls into the backslash case; only osMacOSX gives a slash. The function of
// the same name below draws a toolbar line, and the argument list decides which one a call means.
Char Separator(TvxOperatingSystemType lOS) {
    return lOS == osMacOSX ? u'/' : u'\\';
}

TvxButton* ToolButton(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const char16_t* lText) {
    auto* b = Make<TvxButton>(lOwner, lParent, lName, TAlignLayout::Left);
    b->SetStyleLookup(u"ImageButtonHorizontalTextStyle");
    b->SetText(Tr(lText));
    b->GetHint().SetText(Tr(lText));
    TTextLayout text;
    text.Text = b->GetText();
    text.Font = b->GetFont();
    // The width follows the translated text in the button's own font, rounded up so that no
    // fraction of a pixel is lost: a text 80.3 wide gives 81 + 36 = 117.
    b->SetWidth(std::ceil(text.TextWidth()) + 36);
    b->GetMargins().SetLeft(4);
    return b;
}

TLine* Separator(TComponent* lOwner, TFmxObject* lParent) {
    auto* line = Make<TLine>(lOwner, lParent, nullptr, TAlignLayout::Left);
    line->LineType = TLineType::Left;
    line->SetWidth(9);
    line->GetMargins().SetLeft(4);
    line->SetStrokeColor(0xFFB9B9B9);
    return line;
}

TRectangle* ToolBar(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    auto* bar = Make<TRectangle>(lOwner, lParent, lName, TAlignLayout::Top, 32);
    bar->SetFillColor(0xFFF3F3F3);
    SetStrokeKind(*bar, TBrushKind::None);
    bar->GetPadding().SetRect({4, 3, 4, 3});
    return bar;
}

} // namespace

// ---------------------------------------------------------------- the rules

String RemoteParentPath(const String& lPath, TvxOperatingSystemType lOS) {
    // Works on a copy and never climbs above the root. "C:\Users\" loses its trailing backslash
    // and becomes "C:"; "C:" contains no separator, so it comes back unchanged. On macOS "/Users"
    // would leave an empty parent, which is turned into "/", and an empty path gives "/" too.
    // Elsewhere an empty path stays empty, which stands for the drive list.
    String path = lPath;
    if (!path.empty() && path.back() == u'\\') path.pop_back();
    const Char separator = Separator(lOS);
    // The last character does not count: "/Users/" goes to "/".
    const size_t at = path.size() > 1 ? path.find_last_of(separator, path.size() - 2) : String::npos;
    if (at == String::npos) return lOS == osMacOSX && path.empty() ? u"/" : path;
    String parent = path.substr(0, at);
    if (lOS == osMacOSX && parent.empty()) parent = u"/";
    return parent;
}

// Adds a separator only when the path does not already end in one, so "/" and "Users" give
// "/Users" rather than "//Users", while "C:" and "Users" give "C:\Users".
String RemoteChildPath(const String& lPath, const String& lName, TvxOperatingSystemType lOS) {
    const Char separator = Separator(lOS);
    if (!lPath.empty() && lPath.back() == separator) return lPath + lName;
    return lPath + separator + lName;
}

// The result must equal a drive box entry exactly, as the desktop button compares the two texts.
// "C:\Users\x\Desktop" gives "C:" with the colon but no backslash; a Windows path without a colon
// gives an empty string.
String RemoteDriveOf(const String& lDesktopPath, TvxOperatingSystemType lOS) {
    if (lOS != osWindows) return u"/";
    const size_t colon = lDesktopPath.find(u':');
    return colon == String::npos ? String() : lDesktopPath.substr(0, colon + 1);
}

// The order of preference comes from the outer loop, not from the list: for "D:", "C:" the result
// is "C:". When neither "C:" nor "/" is listed, the result is empty and EndList selects no drive,
// so the user has to pick one.
String FirstRemoteDrive(const std::vector<String>& lDrives) {
    for (const char16_t* wanted : {u"C:", u"/"})
        for (const String& drive : lDrives)
            if (drive == wanted) return drive;
    return {};
}

// Takes kilobytes, not bytes. Zero shows as "--" for files and folders alike; other values get the
// locale's thousands separators and no decimals, so 1234567 reads "1,234,567 KB" where the
// separator is a comma.
String RemoteSizeText(int64_t lSizeKB) {
    if (lSizeKB == 0) return u"--";
    return FloatToStrF(double(lSizeKB), ffNumber, 18, 0) + u" KB";
}

// Compares file names without their folders and in upper case, so "C:\Temp\Report.txt" clashes
// with a remote "REPORT.TXT". An empty list on either side means no clash.
bool LocalNamesClash(const std::vector<String>& lLocalPaths, const std::vector<String>& lNames) {
    std::set<String> names;
    for (const String& name : lNames)
        names.insert(AnsiUpperCase(name));
    for (const String& path : lLocalPaths)
        if (names.count(AnsiUpperCase(ExtractFileName(path)))) return true;
    return false;
}

// The local name goes through SanitizeFileNameChars before the comparison, while the listed names
// are used as they came. Unlike LocalNamesClash, this comparison is case-sensitive.
bool RemoteNameClashes(const std::vector<String>& lRemoteNames, const String& lLocalName) {
    const String sanitized = SanitizeFileNameChars(lLocalName);
    for (const String& name : lRemoteNames)
        if (name == sanitized) return true;
    return false;
}

// ---------------------------------------------------------------- the window

TFormRemoteFileAccess::TFormRemoteFileAccess(TComponent* AOwner, const String& lFilesDN, const String& lUserDN,
                                             IViewFactory* lViewFactory)
    : TForm(AOwner), FFilesDN(lFilesDN), FUserDN(lUserDN), FViewFactory(lViewFactory) {
    try {
        SetName(u"FormRemoteFileAccess");
        SetCaption(Tr(u"Remote File Access"));
        SetClientWidth(909);
        SetClientHeight(643);
        SetPosition(TFormPosition::MainFormCenter);
        // Must be known before the first listing arrives, because BeginList derives the desktop's
        // drive from it and path handling takes its separator from it.
        FTargetOS = HasAttendeeLogic() ? AttendeeLogic()->GetUserOSType(FUserDN) : osUnknown;
        BuildControls();
        // Owned here, not by the application: this window frees it when it closes or goes.
        auto* view = new TFormFileSystemViewWin(nullptr);
        FViewFileSystem = view;
        // Needs LayoutLocal, so BuildControls has to run first; the same goes for SetCaptions
        // below, which writes to the toolbar labels.
        FViewFileSystem->SetViewParent(LayoutLocal);
        FViewFileSystem->Initialize();
        SetCaptions();
        OnClose = MakeMethod(this, &TFormRemoteFileAccess::FormClose);
        // An empty folder asks for the drives. FPath is still empty at this point, and that is how
        // AddList and EndList recognise the answer.
        RequestList(String());
        UILanguage().RegisterComponent(this, false);
        FRegistered = true;
        FIgnoreChangeComboBox = false;
    } catch (const std::exception& e) {
        LogMethodException(this, e, u"Create");
        throw;
    }
}

TFormRemoteFileAccess::~TFormRemoteFileAccess() {
    if (FRegistered) UILanguage().UnregisterComponent(this);
    // Progress views still open belong to transfers that got no EndProgress, so they are closed
    // here before the map lets go of them.
    for (auto& [dn, progress] : FViewFileUploadProgresses)
        progress->CloseProgress();
    FViewFileUploadProgresses.clear();
    // Null if FormClose has already freed the view, which keeps it from being freed twice.
    if (FViewFileSystem) FViewFileSystem->Free();
}

void TFormRemoteFileAccess::BuildControls() {
    RectangleToolBarLocal = ToolBar(this, this, u"RectangleToolBarLocal");
    LabelStaticLocalCaption =
        Make<TvxLabel>(this, RectangleToolBarLocal, u"LabelStaticLocalCaption", TAlignLayout::Left);
    LabelStaticLocalCaption->SetWidth(170);
    LabelStaticLocalCaption->SetWordWrap(false);
    Separator(this, RectangleToolBarLocal);
    ButtonCopyToRemote = ToolButton(this, RectangleToolBarLocal, u"ButtonCopyToRemote", u"Copy Selected To Remote");
    ButtonCopyToRemote->OnClick = MakeMethod(this, &TFormRemoteFileAccess::ButtonCopyToRemoteClick);
    Separator(this, RectangleToolBarLocal);
    ButtonLocalRequestDesktop =
        ToolButton(this, RectangleToolBarLocal, u"ButtonLocalRequestDesktop", u"Go to Desktop Folder");
    ButtonLocalRequestDesktop->OnClick = MakeMethod(this, &TFormRemoteFileAccess::ButtonLocalRequestDesktopClick);
    LayoutLocal = Make<TvxLayout>(this, this, u"LayoutLocal", TAlignLayout::Top, 287);
    // FMX stacks top-aligned controls by their vertical position, so 40 here, 400 for the splitter
    // and 500 for the remote toolbar fix the order from top to bottom rather than the final
    // coordinates. Changing them can swap the bars.
    LayoutLocal->SetPosition({0, 40});
    SplitterTop = Make<TSplitter>(this, this, u"SplitterTop", TAlignLayout::Top, 4);
    SplitterTop->SetPosition({0, 400});
    SplitterTop->MinSize = 20;
    RectangleToolBarRemote = ToolBar(this, this, u"RectangleToolBarRemote");
    RectangleToolBarRemote->SetPosition({0, 500});
    LabelStaticRemoteCaption =
        Make<TvxLabel>(this, RectangleToolBarRemote, u"LabelStaticRemoteCaption", TAlignLayout::Left);
    LabelStaticRemoteCaption->SetWidth(134);
    LabelStaticRemoteCaption->SetWordWrap(false);
    ComboBoxDrive = Make<TvxComboBox>(this, RectangleToolBarRemote, u"ComboBoxDrive", TAlignLayout::Left);
    ComboBoxDrive->SetWidth(56);
    ComboBoxDrive->OnChange = MakeMethod(this, &TFormRemoteFileAccess::ComboBoxDriveChange);
    ButtonBack = ToolButton(this, RectangleToolBarRemote, u"ButtonBack", u"Back");
    ButtonBack->OnClick = MakeMethod(this, &TFormRemoteFileAccess::ButtonBackClick);
    ButtonRefresh = ToolButton(this, RectangleToolBarRemote, u"ButtonRefresh", u"Refresh");
    ButtonRefresh->OnClick = MakeMethod(this, &TFormRemoteFileAccess::ButtonRefreshClick);
    Separator(this, RectangleToolBarRemote);
    ButtonCopyToLocal = ToolButton(this, RectangleToolBarRemote, u"ButtonCopyToLocal", u"Copy Selected To Local");
    ButtonCopyToLocal->OnClick = MakeMethod(this, &TFormRemoteFileAccess::ButtonCopyToLocalClick);
    Separator(this, RectangleToolBarRemote);
    ButtonRemoteRequestDesktop =
        ToolButton(this, RectangleToolBarRemote, u"ButtonRemoteRequestDesktop", u"Go to Desktop Folder");
    ButtonRemoteRequestDesktop->OnClick = MakeMethod(this, &TFormRemoteFileAccess::ButtonRemoteRequestDesktopClick);
    LayoutRemote = Make<TvxLayout>(this, this, u"LayoutRemote", TAlignLayout::Client);
    GridRemote = Make<TvxTMSGrid>(this, LayoutRemote, u"GridRemote", TAlignLayout::Client);
    GridRemote->SetColumnCount(3);
    GridRemote->SetRowCount(0);
    GridRemote->DefaultRowHeight = 24;
    // Only the size and date columns get a fixed width; GridRemoteResize gives the name column
    // what is left.
    GridRemote->SetColumnWidths(1, 100);
    GridRemote->SetColumnWidths(2, 150);
    GridRemote->OnResize = MakeMethod(this, &TFormRemoteFileAccess::GridRemoteResize);
    GridRemote->OnCellDblClick = MakeMethod(this, &TFormRemoteFileAccess::GridRemoteDblClick);
}

// Replaces the provisional window title from the constructor. It runs again on a language change,
// so text that depends on the language and on the two users' names belongs here. Without attendee
// logic the names are empty and the labels end in "()".
void TFormRemoteFileAccess::SetCaptions() {
    const String cn = HasAttendeeLogic() ? AttendeeLogic()->GetCN(FUserDN) : String();
    const String mine = HasAttendeeLogic() ? AttendeeLogic()->GetMyCN() : String();
    SetCaption(Tr(u"Files") + u":" + cn);
    LabelStaticLocalCaption->SetText(Tr(u"Local") + u" (" + mine + u")");
    LabelStaticRemoteCaption->SetText(Tr(u"Remote") + u" (" + cn + u")");
}

void TFormRemoteFileAccess::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        SetCaptions();
        // The grid's column headers are translated in BeginList, so a new listing is what brings
        // them into the new language.
        RequestList(FPath);
    });
}

// Does not touch FPath; callers set it first, because double clicks, copies and the drive test in
// AddList read it when the answer is in. Without share logic nothing is asked for and the grid
// stays as it is.
void TFormRemoteFileAccess::RequestList(const String& lFolder) {
    if (HasShareLogic()) ShareLogic()->RequestGetFilesList(FFilesDN, FUserDN, lFolder);
}

void TFormRemoteFileAccess::Show() {
    Guarded(this, u"Show", [&] { TForm::Show(); });
}

void TFormRemoteFileAccess::Close() {
    Guarded(this, u"Close", [&] { TForm::Close(); });
}

// ---------------------------------------------------------------- listings

void TFormRemoteFileAccess::BeginList(const String& lDesktopPath) {
    Guarded(this, u"BeginList", [&] {
        FDesktopPath = lDesktopPath;
        FDriveForDesktop = RemoteDriveOf(lDesktopPath, FTargetOS);
        GridRemote->ClearSelection();
        GridRemote->SetRowCount(0);
        FRows.clear();
        GridRemote->SetColumnHeader(0, Tr(u"Name"));
        GridRemote->SetColumnHeader(1, Tr(u"Size"));
        GridRemote->SetColumnHeader(2, Tr(u"Date modified"));
    });
}

void TFormRemoteFileAccess::AddList(const String& lName, int64_t lSize, int32_t lAttributes, TDateTime lTime) {
    Guarded(this, u"AddList", [&] {
        // Time 0 marks a drive, but also an entry whose time the packed format cannot hold (before 1980):
        // only the listing of the drives, before any folder was chosen, holds drives.
        const bool undated = lTime.Value() == 0;
        if (undated && FPath.empty()) {
            // A drive of the drive list; a drive list asked again adds no second entry.
            for (int i = 0; i < ComboBoxDrive->GetCount(); ++i)
                if (ComboBoxDrive->GetListItem(i)->GetText() == lName) return;
            // Adding an entry must not look like a choice by the user: ComboBoxDriveChange would
            // otherwise be free to set FPath and ask for a folder while the drives are still
            // coming in.
            FIgnoreChangeComboBox = true;
            ComboBoxDrive->AddItem(lName);
            FIgnoreChangeComboBox = false;
            return;
        }
        const int row = GridRemote->GetRowCount();
        GridRemote->SetRowCount(row + 1);
        GridRemote->SetCells(0, row, lName);
        const bool folder = (lAttributes & cDirectoryAttribute) != 0;
        if (const std::unique_ptr<TBitmap> icon = folder ? GetFolderIconLarge() : GetFileNameIconSmall(lName))
            GridRemote->SetBitmaps(0, row, icon.get());
        GridRemote->SetCells(1, row, RemoteSizeText(lSize));
        GridRemote->SetCells(2, row, undated ? String() : DateTimeToStr(lTime));
        // Must happen once for each grid row added above, so that FRows[row] keeps describing that
        // row. The drive branch returns earlier and adds to neither.
        FRows.push_back({lName, folder});
    });
}

void TFormRemoteFileAccess::EndList() {
    Guarded(this, u"EndList", [&] {
        GridRemote->Repaint();
        if (FRows.empty() && FPath.empty()) {
            // The drive list: the usual drive is listed without a click.
            std::vector<String> drives;
            for (int i = 0; i < ComboBoxDrive->GetCount(); ++i)
                drives.push_back(ComboBoxDrive->GetListItem(i)->GetText());
            const String drive = FirstRemoteDrive(drives);
            // The change flag is not set here, on purpose: selecting the drive runs
            // ComboBoxDriveChange, which sets FPath and asks for the drive's listing. With "D:",
            // "C:" in the box, index 1 is selected.
            for (int i = 0; i < ComboBoxDrive->GetCount(); ++i)
                if (drives[size_t(i)] == drive) ComboBoxDrive->SetItemIndex(i);
        }
        FIgnoreChangeComboBox = false;
        if (FCopyToRemote) {
            // Cleared before the copy starts, so that a listing which ends later, for instance
            // while a dialog of CopyToRemote is open, does not start the same copy again.
            FCopyToRemote = false;
            CopyToRemote();
        }
    });
}

std::vector<String> TFormRemoteFileAccess::RemoteNames() const {
    std::vector<String> names;
    for (const TRemoteRow& r : FRows)
        names.push_back(r.Name);
    return names;
}

// ---------------------------------------------------------------- moving around the other computer

void TFormRemoteFileAccess::ComboBoxDriveChange(TObject*) {
    Guarded(this, u"ComboBoxDriveChange", [&] {
        // Index -1 means that nothing is selected and would be out of range for GetListItem. The
        // flag filters out changes made by the code itself.
        if (FIgnoreChangeComboBox || ComboBoxDrive->GetItemIndex() < 0) return;
        FPath = ComboBoxDrive->GetListItem(ComboBoxDrive->GetItemIndex())->GetText();
        RequestList(FPath);
    });
}

void TFormRemoteFileAccess::ButtonBackClick(TObject*) {
    Guarded(this, u"ButtonBackClick", [&] {
        // At a drive root the path stays the same, so the button then acts as a refresh.
        FPath = RemoteParentPath(FPath, FTargetOS);
        RequestList(FPath);
    });
}

void TFormRemoteFileAccess::ButtonRefreshClick(TObject*) {
    Guarded(this, u"ButtonRefreshClick", [&] { RequestList(FPath); });
}

void TFormRemoteFileAccess::ButtonRemoteRequestDesktopClick(TObject*) {
    Guarded(this, u"ButtonRemoteRequestDesktopClick", [&] {
        FPath = FDesktopPath;
        for (int i = 0; i < ComboBoxDrive->GetCount(); ++i)
            if (ComboBoxDrive->GetListItem(i)->GetText() == FDriveForDesktop) {
                // Without the flag the change handler would overwrite FPath with the bare drive,
                // such as "C:", and the desktop folder would not be listed. If the drive is not in
                // the box, the selection stays and the desktop is listed all the same.
                FIgnoreChangeComboBox = true;
                ComboBoxDrive->SetItemIndex(i);
                FIgnoreChangeComboBox = false;
            }
        RequestList(FPath);
    });
}

void TFormRemoteFileAccess::ButtonLocalRequestDesktopClick(TObject*) {
    Guarded(this, u"ButtonLocalRequestDesktopClick", [&] {
        if (FViewFileSystem) FViewFileSystem->MoveToDesktop();
    });
}

void TFormRemoteFileAccess::GridRemoteResize(TObject*) {
    Guarded(this, u"GridRemoteResize", [&] {
        // The name column takes the rest: a grid 909 wide with columns of 100 and 150 leaves 909 -
        // 100 - 150 - 18 = 641.
        GridRemote->SetColumnWidths(0, std::trunc(GridRemote->GetWidth() - GridRemote->GetColumnWidths(1) -
                                                  GridRemote->GetColumnWidths(2) - 18));
    });
}

void TFormRemoteFileAccess::GridRemoteDblClick(TObject*, int, int ARow) {
    Guarded(this, u"GridRemoteDblClick", [&] {
        if (ARow < 0 || size_t(ARow) >= FRows.size()) return;
        // A reference into FRows, which BeginList empties, so it must not be used after
        // RequestList. A double click on a plain file leaves FPath as it is and merely lists the
        // folder again.
        const TRemoteRow& row = FRows[size_t(ARow)];
        if (row.Name == u"..")
            FPath = RemoteParentPath(FPath, FTargetOS);
        else if (row.IsDirectory)
            FPath = RemoteChildPath(FPath, row.Name, FTargetOS);
        RequestList(FPath);
    });
}

// ---------------------------------------------------------------- copies

bool TFormRemoteFileAccess::ConfirmOverwrite(const String& lWhere) {
    return TaskMessageDlg(itWarning, Tr(u"Overwrite files?"),
                          lWhere + u"\r\n" + Tr(u"Do you want to overwrite these files?"),
                          {Tr(u"Overwrite"), Tr(u"Cancel")}, TvxTaskButtons(), cDialogScreenCenter, nullptr,
                          0) == cCustomButtonResult;
}

void TFormRemoteFileAccess::ButtonCopyToLocalClick(TObject*) {
    Guarded(this, u"ButtonCopyToLocalClick", [&] {
        std::set<String> seen;
        std::vector<String> names;
        // Collects the selected rows in grid order, leaving out "..". Names that differ only in
        // case are taken once, the first one winning: of "Readme.txt" and "README.TXT" a single
        // file is fetched. Folders are not filtered out here.
        for (size_t r = 0; r < FRows.size(); ++r)
            if (GridRemote->IsRowSelected(int(r)) && FRows[r].Name != u".." &&
                seen.insert(AnsiUpperCase(FRows[r].Name)).second)
                names.push_back(FRows[r].Name);
        if (names.empty() || !FViewFileSystem) return;
        std::vector<String> local;
        FViewFileSystem->GetSelectedFolderFiles(local);
        if (LocalNamesClash(local, names) &&
            !ConfirmOverwrite(Tr(u"One or more files already exist on the local computer.")))
            return;
        String target;
        FViewFileSystem->GetCurrentFolder(target);
        ShareLogic()->GetRemoteFiles(FFilesDN, target, names, FPath, FUserDN);
    });
}

void TFormRemoteFileAccess::ButtonCopyToRemoteClick(TObject*) {
    Guarded(this, u"ButtonCopyToRemoteClick", [&] {
        String selected;
        if (FViewFileSystem) FViewFileSystem->GetSelectedItem(selected);
        if (selected.empty()) return;
        // A negative size from GetFileSize64 is sent as 0, so the capacity request never carries a
        // negative number.
        const int64_t size = std::max<int64_t>(0, GetFileSize64(selected));
        // Set before the request, because NotifyCopyable ignores an answer while no copy is
        // pending.
        FCopyToRemote = true;
        ShareLogic()->RequestConfirmCopyable(FFilesDN, FUserDN, FPath, IntToStr(size));
    });
}

void TFormRemoteFileAccess::NotifyCopyable(bool lCanCopy) {
    Guarded(this, u"NotifyCopyable", [&] {
        if (!FCopyToRemote) return;
        // On a yes the pending flag stays set, as EndList needs it to start the copy. On a no it
        // is cleared first, or the next ordinary refresh would copy the file after all.
        if (lCanCopy) {
            // The fresh listing's end copies, so that the overwrite check sees what is there now.
            RequestList(FPath);
            return;
        }
        FCopyToRemote = false;
        TaskMessageDlg(itError, Tr(u"Error"), Tr(u"The storage capacity is not enough."), {}, TvxTaskButtons{tbOK},
                       cDialogScreenCenter, nullptr, 0);
    });
}

// Reads the selection again instead of keeping it from the click, since the user can change it
// while the answers are on their way. A missing local view leaves the selection empty, so the
// early return also covers the later uses of FViewFileSystem.
void TFormRemoteFileAccess::CopyToRemote() {
    Guarded(this, u"CopyToRemote", [&] {
        String selected;
        if (FViewFileSystem) FViewFileSystem->GetSelectedItem(selected);
        if (selected.empty()) return;
        const String name = ExtractFileName(selected);
        String folder;
        FViewFileSystem->GetCurrentFolder(folder);
        const String path = IncludeTrailingPathDelimiter(folder) + name;
        // Tested before FileExists, which is false for a folder; in the other order a folder would
        // bring up the message that it does not exist.
        if (DirectoryExists(path)) return; // folders are not copied
        if (!FileExists(path)) {
            TaskMessageDlg(itError, Tr(u"Error"), name + Tr(u" does not exist."), {}, TvxTaskButtons{tbOK},
                           cDialogScreenCenter, nullptr, 0);
            FViewFileSystem->RefreshEntries();
            return;
        }
        if (RemoteNameClashes(RemoteNames(), name) &&
            !ConfirmOverwrite(Tr(u"One or more files already exist on the remote computer.")))
            return;
        ShareLogic()->SetRemoteFiles(FFilesDN, folder, FPath, FUserDN, {name});
    });
}

// ---------------------------------------------------------------- transfers

IViewFileProgress* TFormRemoteFileAccess::GetProgress(const String& lDN) const {
    const auto it = FViewFileUploadProgresses.find(lDN);
    return it == FViewFileUploadProgresses.end() ? nullptr : it->second;
}

// Keeps one progress view per lDN, created at the first report and reused until EndProgress
// removes it. The view is shown when a report of 0 percent comes in. lAbort carries the user's
// wish to cancel back to the caller; if no view can be made, it keeps the caller's value.
void TFormRemoteFileAccess::ConferenceFileUploadProgress(const String& lDN, const String& lPath, const String& lName,
                                                         int32_t lPercent, bool& lAbort) {
    Guarded(this, u"ConferenceFileUploadProgress", [&] {
        IViewFileProgress* progress = GetProgress(lDN);
        if (!progress) {
            progress = FViewFactory ? FViewFactory->CreateFileProgressView() : nullptr;
            if (!progress) return;
            const String text = lPath.empty() ? lName : IncludeTrailingPathDelimiter(lPath) + lName;
            progress->Initialize(3, Tr(u"Transfer in progress"), text, true);
            FViewFileUploadProgresses[lDN] = progress;
        }
        if (!progress) return;
        progress->SetProgress(lPercent);
        if (lPercent == 0) progress->ShowProgress();
        lAbort = progress->GetAbort();
    });
}

// Uses the same lDN as the progress reports. Both sides are listed again, even when no progress
// view existed, because the direction of the transfer is not known here.
void TFormRemoteFileAccess::EndProgress(const String& lDN) {
    Guarded(this, u"EndProgress", [&] {
        if (IViewFileProgress* progress = GetProgress(lDN)) {
            progress->CloseProgress();
            FViewFileUploadProgresses.erase(lDN);
        }
        if (FViewFileSystem) FViewFileSystem->RefreshEntries();
        RequestList(FPath);
    });
}

void TFormRemoteFileAccess::FormClose(TObject*, TCloseAction& Action) {
    Guarded(this, u"FormClose", [&] {
        // The cleanup runs once, however often the event comes.
        if (FClosed) return;
        FClosed = true;
        if (FViewFileSystem) {
            FViewFileSystem->Free();
            // Other handlers and the destructor test this pointer, so it has to be null as soon as
            // the view is gone.
            FViewFileSystem = nullptr;
        }
        if (HasShareLogic()) ShareLogic()->DeleteRemoteFiles(FFilesDN);
        // Makes the framework free the form after closing; the destructor then closes the
        // remaining progress views and ends the language registration.
        Action = caFree;
    });
}
