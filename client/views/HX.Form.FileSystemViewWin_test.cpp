// The file system view on a temporary tree seen by an unprivileged user (a root test runs itself again as
// nobody): which entries each view shows, long and Unicode names, the details worker and the current folder.
// Also the remote file access window with listings of a Windows and a macOS computer fed to it as the
// presenter feeds them, and the rules of remote paths without a window.
#include "client/views/HX.Form.FileSystemViewWin.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "client/views/HX.Factory.Views.h"
#include "client/views/HX.Form.RemoteFileAccess.h"
#include "client/views/HX.Form.RemoteRequestStatus.h"
#include "client/views/Shared.Form.FileProgress.h"
#include "client/views/Shared.Frame.CommonIconCell.h"
#include "common/vxTestScopes.h"
#include "controls/FMX.vxTMSGrid.TestSupport.h"
#include "controls/HX.View.Printer.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"
#include "testing/XDisplay.h"

namespace {

namespace fs = std::filesystem;
constexpr uint32_t cWaitMs = 30000;

void Write(const std::string& lPath, const std::string& lText = "x") {
    std::ofstream(lPath, std::ios::binary) << lText;
}

std::vector<String> Names(const std::vector<TFrameEntryIcon*>& lFrames) {
    std::vector<String> names;
    for (TFrameEntryIcon* f : lFrames)
        names.push_back(f->GetText());
    return names;
}

std::vector<String> LastParts(const std::vector<String>& lPaths) {
    std::vector<String> names;
    for (const String& p : lPaths)
        names.push_back(LastPathPart(p));
    return names;
}

// ---------------------------------------------------------------- rules without a window

TEST(FileSystemViewRules, WhatEachViewShows) {
    const struct {
        bool Folder, Accessible, Hidden;
        bool Icons, List, Details;
    } cases[] = {
        {true, true, false, true, true, true},     {true, true, true, false, false, true},
        {true, false, false, false, false, false}, {true, false, true, false, false, false},
        {false, true, false, true, true, true},    {false, true, true, true, true, true},
        {false, false, false, false, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EntryShown(vmIcons, c.Folder, c.Accessible, c.Hidden), c.Icons);
        EXPECT_EQ(EntryShown(vmList, c.Folder, c.Accessible, c.Hidden), c.List);
        EXPECT_EQ(EntryShown(vmDetails, c.Folder, c.Accessible, c.Hidden), c.Details);
    }
    EXPECT_TRUE(TreeShowsFolder(true));
    EXPECT_FALSE(TreeShowsFolder(false));
    EXPECT_EQ(IconTextLines(14, 14), 1);
    EXPECT_EQ(IconTextLines(56, 14), 3) << "four lines are cut after three";
    EXPECT_EQ(LastPathPart(u"/home/ada/Desktop/"), u"Desktop");
    EXPECT_EQ(LastPathPart(u"/"), u"/");
    EXPECT_TRUE(IsHiddenEntry(u"/home/ada/.config"));
    EXPECT_FALSE(IsHiddenEntry(u"/home/ada/config"));
}

TEST(RemoteFileAccessRules, PathsSizesAndNameClashes) {
    EXPECT_EQ(RemoteParentPath(u"C:\\Users\\bob", osWindows), u"C:\\Users");
    EXPECT_EQ(RemoteParentPath(u"C:\\Users\\", osWindows), u"C:");
    EXPECT_EQ(RemoteParentPath(u"C:", osWindows), u"C:") << "up from a drive root lists it again";
    EXPECT_EQ(RemoteParentPath(u"/Users", osMacOSX), u"/") << "up from a folder under the root";
    EXPECT_EQ(RemoteParentPath(u"/Users/bob", osMacOSX), u"/Users");
    EXPECT_EQ(RemoteParentPath(u"/", osMacOSX), u"/");
    EXPECT_EQ(RemoteChildPath(u"C:", u"Users", osWindows), u"C:\\Users");
    EXPECT_EQ(RemoteChildPath(u"/", u"Users", osMacOSX), u"/Users");
    EXPECT_EQ(RemoteChildPath(u"/Users", u"bob", osMacOSX), u"/Users/bob");
    EXPECT_EQ(RemoteDriveOf(u"D:\\Users\\bob\\Desktop", osWindows), u"D:");
    EXPECT_EQ(RemoteDriveOf(u"/Users/bob/Desktop", osMacOSX), u"/");
    EXPECT_EQ(FirstRemoteDrive({u"A:", u"C:", u"D:"}), u"C:");
    EXPECT_EQ(FirstRemoteDrive({u"/"}), u"/");
    EXPECT_EQ(FirstRemoteDrive({u"D:"}), u"");
    EXPECT_EQ(RemoteSizeText(0), u"--");
    EXPECT_EQ(RemoteSizeText(1234), u"1,234 KB");
    EXPECT_TRUE(LocalNamesClash({u"/tmp/t/Report.PDF"}, {u"report.pdf"})) << "another case asks";
    EXPECT_FALSE(LocalNamesClash({u"/tmp/t/Report.PDF"}, {u"report.doc"}));
    EXPECT_TRUE(RemoteNameClashes({u"a_b.txt"}, u"a:b.txt")) << "the sanitized name";
    EXPECT_FALSE(RemoteNameClashes({u"A_B.txt"}, u"a:b.txt")) << "exactly, case included";
    EXPECT_FALSE(RemoteNameClashes({u"a:b.txt"}, u"a:b.txt"));
}

// ---------------------------------------------------------------- the view on a tree

struct FileSystemView : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
};

// Runs as the unprivileged user it is (or was made): the tree is its own, so a folder of mode 000 is closed to
// it as to any other user.
void CheckTheViewOnATree() {
    vxtest::TempDir root;
    const std::string desktop = root.File("Desktop"), documents = root.File("Documents");
    vxtest::ScopedEnv desk("XDG_DESKTOP_DIR", desktop), docs("XDG_DOCUMENTS_DIR", documents);
    fs::create_directories(desktop + "/open/deep");
    fs::create_directories(desktop + "/.hidden");
    fs::create_directories(desktop + "/locked/inside");
    fs::create_directories(desktop + "/Grüße 日本");
    fs::create_directories(documents);
    Write(desktop + "/a.txt");
    Write(desktop + "/.dot.txt");
    Write(desktop + "/readonly.txt");
    const std::string longName = "a name of many words that needs four lines under its icon to be read whole.txt";
    Write(desktop + "/" + longName);
    std::string deep = desktop + "/open";
    while (deep.size() < 260)
        deep += "/" + std::string(40, 'd');
    fs::create_directories(deep);
    Write(deep + "/far.txt");
    ASSERT_EQ(::chmod((desktop + "/readonly.txt").c_str(), 0444), 0);
    ASSERT_EQ(::chmod((desktop + "/locked").c_str(), 0), 0);
    struct TUnlock {
        std::string Path;
        ~TUnlock() { ::chmod(Path.c_str(), 0755); }
    } unlock{desktop + "/locked"};
    ASSERT_FALSE(HasFullAccess(UTF8Decode(desktop + "/locked"))) << "the test runs as a user the mode applies to";

    auto* form = new TFormFileSystemViewWin(nullptr);
    std::unique_ptr<TForm> host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 800, 400);
    auto* place = new TLayout(host.get());
    place->SetParent(host.get());
    place->SetAlign(TAlignLayout::Client);
    IViewFileSystem& view = *form;
    view.SetViewParent(place);
    view.Initialize();
    host->Show();
    host->Realign();

    // Without a selection the current folder is the desktop, and there are no entries of a folder.
    String current;
    view.GetCurrentFolder(current);
    EXPECT_EQ(current, UTF8Decode(desktop));
    std::vector<String> inside{u"x"};
    view.GetSelectedFolderFiles(inside);
    EXPECT_TRUE(inside.empty());

    // The tree: both roots; the desktop's accessible folders, the hidden one too, not the closed one.
    ASSERT_EQ(form->TreeViewFolders->GetCount(), 2);
    TTreeViewItem* top = form->TreeViewFolders->GetItem(0);
    std::vector<String> tree;
    for (int i = 0; i < top->GetCount(); ++i)
        tree.push_back(top->GetItem(i)->GetText());
    EXPECT_EQ(tree, (std::vector<String>{u".hidden", u"Grüße 日本", u"open"}));
    // Deeper levels wait for their node to open.
    TTreeViewItem* open = form->FindFolderNode(UTF8Decode(desktop + "/open"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(form->FindFolderNode(UTF8Decode(desktop + "/open/deep")), nullptr);
    static_cast<TvxTreeViewItem*>(open)->ToggleExpanded(); // its expander, as a click toggles it
    EXPECT_NE(form->FindFolderNode(UTF8Decode(desktop + "/open/deep")), nullptr);

    // The icon view of the desktop: no hidden folder, no closed one, no file without full access.
    view.MoveToDesktop();
    const std::vector<String> icons = Names(form->EntryFrames());
    EXPECT_EQ(icons, (std::vector<String>{u"Grüße 日本", u"open", u".dot.txt", UTF8Decode(longName), u"a.txt"}));
    TFrameEntryIcon* longFrame = form->EntryFrames().at(3);
    auto* layout = dynamic_cast<TLayout*>(longFrame->GetTagObject());
    ASSERT_NE(layout, nullptr);
    const float line = [&] {
        TTextLayout one;
        one.Text = u"Wg";
        one.Font = longFrame->LabelText->GetFont();
        return one.TextHeight();
    }();
    const float threeLines = longFrame->ImageIcon->GetHeight() + 3 * line + 4 + 4;
    EXPECT_NEAR(layout->GetHeight(), std::ceil(threeLines), 1.0f) << "cut after three lines";
    EXPECT_TRUE(longFrame->TextCut);

    // The list view shows the same.
    form->ComboBoxViewKind->SetItemIndex(1);
    EXPECT_EQ(form->GetViewMode(), vmList);
    EXPECT_EQ(Names(form->EntryFrames()), icons);

    // The details: hidden folders and every file, never the closed folder; filled by the worker.
    form->ComboBoxViewKind->SetItemIndex(2);
    ASSERT_TRUE(RunUntil([&] { return !form->DetailsLoading(); }, cWaitMs));
    EXPECT_EQ(LastParts(form->DetailPaths()), (std::vector<String>{u".hidden", u"Grüße 日本", u"open", u".dot.txt",
                                                                   UTF8Decode(longName), u"a.txt", u"readonly.txt"}));
    EXPECT_EQ(form->GridDetails->GetColumnHeader(1), u"Date modified");
    EXPECT_EQ(form->GridDetails->GetCells(3, 5), u"1 Bytes") << "the size of a.txt";
    EXPECT_EQ(form->GridDetails->GetCells(3, 0), u"") << "a folder has no size";
    EXPECT_FALSE(form->GridDetails->GetCells(2, 5).empty()) << "a type";
    // The same folder again while nothing runs is loaded again; a path over 247 characters has no date.
    const int loads = form->DetailLoadsStarted();
    view.RefreshEntries();
    EXPECT_EQ(form->DetailLoadsStarted(), loads + 1);
    ASSERT_TRUE(RunUntil([&] { return !form->DetailsLoading(); }, cWaitMs));
    const TDetailTexts far = DetailTextsOf(UTF8Decode(deep + "/far.txt"), false);
    EXPECT_EQ(far.Date, u"can not get");
    EXPECT_EQ(DetailTextsOf(UTF8Decode(desktop + "/a.txt"), false).Size, u"1 Bytes");

    // Selecting a folder: its entries and the current folder.
    form->TreeViewFolders->SetSelected(open);
    view.GetCurrentFolder(current);
    EXPECT_EQ(current, UTF8Decode(desktop + "/open"));
    view.GetSelectedFolderFiles(inside);
    EXPECT_EQ(inside.size(), 2u);

    // Freed while a load of a big folder runs: nothing is added after.
    const std::string many = desktop + "/open/deep";
    for (int i = 0; i < 300; ++i)
        Write(many + "/f" + std::to_string(i) + ".txt");
    form->TreeViewFolders->SetSelected(form->FindFolderNode(UTF8Decode(many)));
    view.Free();
    host.reset();
}

TEST_F(FileSystemView, ShowsWhatAnUnprivilegedUserMayUseInEachView) {
    if (::geteuid() != 0) {
        CheckTheViewOnATree();
        return;
    }
    std::string self(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    ASSERT_GT(n, 0);
    self.resize(size_t(n));
    VX_REQUIRE_PROGRAM("setpriv");
    vxtest::TempDir home;
    ASSERT_EQ(::chmod(home.Path().c_str(), 0777), 0);
    std::string out;
    const int rc = vxtest::RunCommand(
        {"env", "HOME=" + home.Path(), "TMPDIR=" + home.Path(), "XDG_RUNTIME_DIR=" + home.Path(),
         "XDG_CONFIG_HOME=" + home.Path(), "XDG_DATA_HOME=" + home.Path(), "QT_QPA_PLATFORM=offscreen",
         // Fontconfig keeps what it read for a user without a cache of its own to the end: not this code's.
         "LSAN_OPTIONS=detect_leaks=0", vxtest::FindProgram("setpriv"), "--reuid=65534", "--regid=65534",
         "--clear-groups", "--inh-caps=-all", "--bounding-set=-all", self,
         "--gtest_filter=FileSystemView.ShowsWhatAnUnprivilegedUserMayUseInEachView"},
        &out, 120000);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

// The details grid as painted: each entry's icon left of its name, the columns as wide as they were made,
// the name column taking what the others leave.
TEST_F(FileSystemView, TheDetailsShowEachEntrysIconLeftOfItsNameInColumnsOfTheirWidths) {
    vxtest::TempDir root;
    const std::string desktop = root.File("Desktop");
    vxtest::ScopedEnv desk("XDG_DESKTOP_DIR", desktop), docs("XDG_DOCUMENTS_DIR", root.File("Documents"));
    fs::create_directories(desktop + "/Slides");
    fs::create_directories(root.File("Documents"));
    Write(desktop + "/notes.txt", "plain words");
    Write(desktop + "/page.html", "<!DOCTYPE html><html><body>x</body></html>");

    auto* form = new TFormFileSystemViewWin(nullptr);
    auto host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 1000, 300);
    auto* place = new TLayout(host.get());
    place->SetParent(host.get());
    place->SetAlign(TAlignLayout::Client);
    IViewFileSystem& view = *form;
    view.SetViewParent(place);
    view.Initialize();
    host->Show();
    host->Realign();
    form->ComboBoxViewKind->SetItemIndex(2);
    view.MoveToDesktop();
    ASSERT_TRUE(RunUntil([&] { return !form->DetailsLoading(); }, cWaitMs));
    ASSERT_EQ(LastParts(form->DetailPaths()), (std::vector<String>{u"Slides", u"notes.txt", u"page.html"}));

    TvxTMSGrid& grid = *form->GridDetails;
    const float widths[] = {std::trunc(grid.GetWidth() - 400 - 18), 150, 150, 100};
    for (int col = 0; col < 4; ++col)
        EXPECT_EQ(grid.GetColumnWidths(col), widths[col]) << "column " << col;
    const std::unique_ptr<TBitmap> shot = host->MakeScreenshot(1);
    EXPECT_TRUE(shot->SaveToFile(UTF8Decode(fmxtest::Artefact("file-system-details.png"))));
    vxtest::ExpectPaintedColumnWidths(*shot, grid);
    for (int row = 0; row < 3; ++row)
        vxtest::ExpectPaintedIconLeftOfName(*shot, grid, row);
    EXPECT_FALSE(vxtest::SamePixels(*grid.GetBitmaps(0, 0), *grid.GetBitmaps(0, 1))) << "a folder, a text";
    EXPECT_TRUE(vxtest::SamePixels(*grid.GetBitmaps(0, 2), *GetPathIconSmall(UTF8Decode(desktop + "/page.html"))))
        << "the desktop's icon of its type";

    // The tree: the desktop's node shows the folder's icon, then its name, drawn once.
    auto* cell = dynamic_cast<TFrameCommonIconCell*>(form->TreeViewFolders->GetItem(0)->GetTagObject());
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetText(), u"Desktop");
    const TRectF icon = cell->ImageIcon->GetAbsoluteRect(), row = cell->GetAbsoluteRect();
    const TAlphaColor back = shot->GetPixel(int(icon.Left) - 1, int(icon.Top));
    int picture = 0;
    float firstInk = -1, lastInk = -1;
    for (int y = int(icon.Top); y < int(icon.Bottom); ++y) {
        for (int x = int(icon.Left); x < int(icon.Right); ++x)
            picture += shot->GetPixel(x, y) != back;
        for (int x = int(icon.Right); x < int(row.Right); ++x)
            if (vxtest::IsInk(shot->GetPixel(x, y))) {
                if (firstInk < 0 || x < firstInk) firstInk = float(x);
                lastInk = std::max(lastInk, float(x));
            }
    }
    EXPECT_GT(picture, int(icon.Width() * icon.Height()) / 8) << "the folder's icon is painted";
    EXPECT_GT(firstInk, icon.Right);
    EXPECT_LT(firstInk, icon.Right + 12) << "the name follows the icon";
    TTextLayout measure;
    measure.Text = u"Desktop";
    measure.Font = cell->LabelText->GetFont();
    EXPECT_LT(lastInk - firstInk, measure.TextWidth() + 2) << "the name is drawn once";

    // A narrower window: only the name column gives way.
    host->SetBounds(0, 0, 900, 300);
    host->Realign();
    EXPECT_EQ(grid.GetColumnWidths(0), std::trunc(grid.GetWidth() - 400 - 18));
    EXPECT_EQ(grid.GetColumnWidths(3), 100);
    view.Free();
    host.reset();
}

// ---------------------------------------------------------------- remote file access

struct RemoteFileAccess : ::testing::Test {
    static void SetUpTestSuite() { fmxtest::InitGui(); }
    void SetUp() override {
        Form = new TFormRemoteFileAccess(nullptr, u"files1", u"bob", &Factory);
        Form->Show();
    }
    void TearDown() override { delete Form; }
    // A listing of the other computer as the presenter hands it on.
    void List(const String& lDesktop, const std::vector<std::tuple<String, int64_t, int32_t>>& lEntries,
              double lTime = 46000.5) {
        Form->BeginList(lDesktop);
        for (const auto& [name, size, attributes] : lEntries)
            Form->AddList(name, size, attributes, TDateTime(lTime));
        Form->EndList();
    }

    // Progress windows are real ones.
    struct TFactory : TViewsFactory {
        IViewFileProgress* CreateFileProgressView() override {
            auto* f = new TFormFileProgress(nullptr);
            Made.emplace_back(f);
            return f;
        }
        std::vector<std::unique_ptr<TFormFileProgress>> Made;
    } Factory;
    TFormRemoteFileAccess* Form = nullptr;
};

TEST_F(RemoteFileAccess, DrivesFoldersAndProgressOfAWindowsComputer) {
    EXPECT_EQ(Form->GetPath(), u"");
    // The first listing is the drive list: "C:" is chosen (and would be listed).
    List(u"C:\\Users\\bob\\Desktop", {{u"A:", 0, 0}, {u"C:", 0, 0}, {u"D:", 0, 0}}, 0);
    EXPECT_EQ(Form->ComboBoxDrive->GetCount(), 3);
    EXPECT_EQ(Form->GetPath(), u"C:");
    List(u"C:\\Users\\bob\\Desktop", {{u"Users", 0, 0x10}, {u"empty.txt", 0, 0x20}, {u"big.bin", 1234, 0x20}});
    EXPECT_EQ(Form->GridRemote->GetCells(1, 1), u"--") << "a 0 KB file";
    EXPECT_EQ(Form->GridRemote->GetCells(1, 2), u"1,234 KB");
    // Into a folder and up again; up from the drive root stays there.
    Form->GridRemote->OnCellDblClick(Form->GridRemote, 0, 0);
    EXPECT_EQ(Form->GetPath(), u"C:\\Users");
    Form->ButtonBack->Click();
    EXPECT_EQ(Form->GetPath(), u"C:");
    Form->ButtonBack->Click();
    EXPECT_EQ(Form->GetPath(), u"C:");

    // The first report opens the transfer's window, the end closes it.
    bool abort = true;
    Form->ConferenceFileUploadProgress(u"t1", u"C:\\Users", u"big.bin", 0, abort);
    EXPECT_FALSE(abort);
    ASSERT_NE(Form->GetProgress(u"t1"), nullptr);
    ASSERT_EQ(Factory.Made.size(), 1u);
    EXPECT_TRUE(Factory.Made[0]->GetVisible());
    Form->ConferenceFileUploadProgress(u"t1", u"C:\\Users", u"big.bin", 50, abort);
    EXPECT_EQ(Factory.Made.size(), 1u) << "later reports move the same window";
    Form->EndProgress(u"t1");
    EXPECT_EQ(Form->GetProgress(u"t1"), nullptr);
    EXPECT_FALSE(Factory.Made[0]->GetVisible());
}

// As painted: a folder's and a file's icon left of their names; the name column takes what the size and
// date columns leave.
TEST_F(RemoteFileAccess, TheRemoteListingShowsIconsLeftOfTheNames) {
    Form->SetBounds(0, 0, 800, 600);
    Form->Realign();
    List(u"C:\\Users\\bob\\Desktop", {{u"C:", 0, 0}}, 0);
    List(u"C:\\Users\\bob\\Desktop",
         {{u"..", 0, 0x10}, {u"Users", 0, 0x10}, {u"report.pdf", 12, 0x20}, {u"notes.txt", 1, 0x20}});
    TvxTMSGrid& grid = *Form->GridRemote;
    EXPECT_EQ(grid.GetColumnWidths(0),
              std::trunc(grid.GetWidth() - grid.GetColumnWidths(1) - grid.GetColumnWidths(2) - 18));
    const std::unique_ptr<TBitmap> shot = Form->MakeScreenshot(1);
    EXPECT_TRUE(shot->SaveToFile(UTF8Decode(fmxtest::Artefact("remote-file-access.png"))));
    vxtest::ExpectPaintedColumnWidths(*shot, grid);
    for (int row = 0; row < 4; ++row)
        vxtest::ExpectPaintedIconLeftOfName(*shot, grid, row);
    EXPECT_TRUE(vxtest::SamePixels(*grid.GetBitmaps(0, 0), *grid.GetBitmaps(0, 1))) << "two folders";
    EXPECT_FALSE(vxtest::SamePixels(*grid.GetBitmaps(0, 1), *grid.GetBitmaps(0, 2))) << "a folder, a PDF";
    for (int row : {2, 3})
        EXPECT_TRUE(vxtest::SamePixels(*grid.GetBitmaps(0, row), *GetFileNameIconSmall(grid.GetCells(0, row))))
            << "the desktop's icon of the name's type";
}

TEST_F(RemoteFileAccess, AMacComputerWithoutDriveCGetsTheRoot) {
    List(u"/Users/bob/Desktop", {{u"/", 0, 0}}, 0);
    EXPECT_EQ(Form->GetPath(), u"/");
}

TEST(RemoteRequestStatus, ShowsTheRequestAndItsAnswerThenCloses) {
    fmxtest::InitGui();
    TWeak<TFormRemoteRequestStatus> notice(new TFormRemoteRequestStatus(nullptr));
    notice.Get()->ShowRequest(u"Remote File Access", u"Bob");
    EXPECT_EQ(notice.Get()->LabelHeader->GetText(), u"Remote File Access");
    EXPECT_EQ(notice.Get()->LabelSubHeader->GetText(),
              u"Your request for Remote File Access of Bob has been sent to the remote computer. This user can allow "
              u"or deny your request. Awaiting response...");
    EXPECT_EQ(notice.Get()->LabelStatus->GetText(), u"waiting...");
    notice.Get()->SetStatus(u"approved.");
    EXPECT_EQ(notice.Get()->LabelStatus->GetText(), u"approved.");
    ASSERT_TRUE(RunUntil([&] { return notice.Get() == nullptr; }, cWaitMs)) << "it closes and frees itself";
}

} // namespace
