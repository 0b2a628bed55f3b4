// The cloud-storage chooser against the test storage on 127.0.0.1: the tree grows as each folder's listing
// arrives, refusals prompt or retry as the credentials say, and a chooser freed while listings run hears
// nothing of them afterwards.
#include "client/views/HX.Form.CloudStorage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "client/logic/Shared.ContentStorage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxTMSGrid.TestSupport.h"
#include "controls/HX.View.Printer.h"
#include "net/vxHTTP.Requests.h"
#include "net/vxHTTP.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/StoragePeer.h"
#include "testing/TestSupport.h"

namespace {

TEST(CloudStorageRules, SizesAndWhatMayBeSharedAsADocument) {
    const struct {
        int64_t Size;
        const char16_t* Text;
    } sizes[] = {
        {0, u"0 Bytes"},          {1024, u"1024 Bytes"}, {1025, u"1 KB"},       {1048577, u"1 MB"},
        {1073741824, u"1024 MB"}, {1610612736, u"1 GB"}, {4294967297, u"4 GB"}, // past 32 bits
    };
    for (const auto& s : sizes)
        EXPECT_EQ(FormatItemSize(s.Size), s.Text) << s.Size;

    const struct {
        const char16_t* Name;
        int64_t Size;
        bool Shareable;
    } documents[] = {
        {u"Report.pdf", 10, true},         {u"REPORT.PDF", 10, true},       {u"notes.md", 10, false},
        {u"archive.pdf.zip", 10, false},   {u"no extension", 10, false},    {u"pdf", 10, false},
        {u"Plan.DOCX", 0, false},          {u"Plan.DOCX", 100000000, true}, {u"Plan.DOCX", 100000001, false},
        {u"Plan.docx", 4294967297, false}, // its low 32 bits would be 1
        {u"deck.pptm", 5, true},           {u"drawing.vsd", 5, true},
    };
    for (const auto& d : documents)
        EXPECT_EQ(IsShareableDocumentFile(d.Name, d.Size), d.Shareable) << UTF8Encode(d.Name) << " " << d.Size;
    // Every folder kind passes the document chooser's validator; shared entries only as files do.
    TCloudStorageItem folder(u"Slides", u"f1", ikFolder, false);
    TCloudStorageItem shared(u"Team", u"g1", ikSharedByGroup, false);
    TCloudStorageItem small(u"a.pdf", u"e1", TDateTime(), 5, u"");
    EXPECT_TRUE(IsShareableDocument(&folder));
    EXPECT_TRUE(IsShareableDocument(&small));
    EXPECT_FALSE(IsShareableDocument(&shared));

    for (char16_t c : String(u"aZ09@._+-~!#$%^&*()=[]{}|;:<>,/?`\""))
        EXPECT_TRUE(IsStorageUserNameChar(c)) << char(c);
    for (char16_t c : String(u" '\\\x00e9\t"))
        EXPECT_FALSE(IsStorageUserNameChar(c)) << int(c);

    EXPECT_EQ(EnumerateErrorMessage(u"a", u"b", 500), u"Network connection error");
    EXPECT_EQ(EnumerateErrorMessage(u"a", u"b", 401),
              u"Incorrect login ID or password. This error can also appear if there is a  problem with your "
              u"account licenses.");
    EXPECT_EQ(EnumerateErrorMessage(u"a", u"", 401), u"Incorrect login ID or password.");
}

class CloudStorageChooser : public ::testing::Test {
  protected:
    void SetUp() override {
        fmxtest::InitGui();
        Peer.Listings["/csutils/dir/MyFiles/"] =
            "<dir><folders><folder><id>f1</id><name>Slides</name><hasSubfolders>False</hasSubfolders></folder>"
            "</folders><files>"
            "<file><id>e1</id><filename>Report.pdf</filename><size>2048</size></file>"
            "<file><id>e2</id><filename>notes.md</filename><size>10</size></file>"
            "<file><id>e3</id><filename>Big.DOCX</filename><size>100000001</size></file>"
            "</files></dir>";
        Peer.Listings["/csutils/dir/f1/"] =
            "<dir><files><file><id>e4</id><filename>deck.pptx</filename><size>1025</size></file></files></dir>";
        Peer.Listings["/csutils/dir/conferences/"] = "<dir><files/></dir>";
        auto handler = std::make_shared<TCSHandler>();
        handler->SetZRTHostName(UTF8Decode(Peer.Address()));
        SetSCLogic(std::make_unique<TSCLogic>(handler));
        SetRememberedStorageCredentials(u"alice", u"s3cret");
        Form = std::make_unique<TFormCloudStorage>(nullptr);
    }
    void TearDown() override {
        Peer.Release(); // a listing held by a failed test ends before the logic goes
        Form.reset();
        // The listings still running report to nobody and end; then the logic goes.
        EXPECT_TRUE(RunUntil([] { return SCLogic()->GetRunningCount() == 0; }, 20000));
        SetSCLogic(nullptr);
        SetRememberedStorageCredentials({}, {});
        SetStorageAccountCredentials({}, {}, {});
        GlobalHTTP().GetRequests().Clear();
    }
    TFrameCloudStorage& Frame() { return *Form->FrameCloudStorage; }
    static std::vector<String> Names(const std::vector<TCloudStorageItem*>& lItems) {
        std::vector<String> names;
        for (TCloudStorageItem* i : lItems)
            names.push_back(i ? i->FName : u"?");
        return names;
    }
    // The folder names under a node, in order.
    static std::vector<String> Children(TTreeViewItem* lNode) {
        std::vector<String> names;
        for (int i = 0; lNode && i < lNode->GetCount(); ++i) {
            auto* node = dynamic_cast<TvxColoredTreeViewItem*>(lNode->GetItem(i));
            auto* cell = node ? dynamic_cast<TFrameCellCloudStorageItem*>(node->GetInnerFrame()) : nullptr;
            names.push_back(cell ? cell->LabelTitle->GetText() : u"?");
        }
        return names;
    }
    // No listing runs, none waits to begin.
    static bool NothingListing() { return SCLogic()->GetRunningCount() == 0; }
    // Runs lAct from the main loop once lReady holds, also inside a modal loop.
    void When(std::function<bool()> lReady, std::function<void()> lAct) {
        Timer = std::make_unique<TTimer>();
        Timer->SetInterval(20);
        Timer->OnTimer = [this, lReady, lAct](TObject*) {
            if (!lReady()) return;
            Timer->SetEnabled(false);
            lAct();
        };
        Timer->SetEnabled(true);
    }

    vxtest::TStoragePeer Peer;
    std::unique_ptr<TFormCloudStorage> Form;
    std::unique_ptr<TTimer> Timer;
};

TEST_F(CloudStorageChooser, TheTreeGrowsAsFoldersAreListedAndTheGridShowsWhatTheKindAllows) {
    Peer.Hold("/csutils/dir/MyFiles/");
    Frame().OnValidateItem = [](TCloudStorageItem* lItem) { return IsShareableDocument(lItem); };
    Form->SetBounds(0, 0, 700, 410);
    Form->Show(); // lists the two roots
    ASSERT_EQ(Frame().TreeViewFolders->GetCount(), 2);
    ASSERT_TRUE(RunUntil([&] { return Peer.IsHeld("/csutils/dir/MyFiles/"); }, 20000));
    // My Files is selected and still being listed: the busy indicator shows and the grid has no row. (The
    // listings take turns: Meetings waits for it.)
    EXPECT_EQ(Frame().GetSelectedFolder()->FId, u"MyFiles");
    EXPECT_TRUE(RunUntil([&] { return Frame().AniIndicatorLoading->GetVisible(); }, 20000));
    EXPECT_TRUE(Frame().GridItems().empty());
    EXPECT_EQ(Frame().TMSGridFiles->GetColumnHeader(1), u"Date modified");
    EXPECT_GT(Frame().GetFolderIconRoom(), 0);

    Peer.Release();
    ASSERT_TRUE(RunUntil([&] { return NothingListing() && !Frame().GridItems().empty(); }, 20000));
    EXPECT_FALSE(Frame().AniIndicatorLoading->GetVisible());
    EXPECT_TRUE(Children(Frame().TreeViewFolders->GetItem(1)).empty()) << "no meeting has files";
    TTreeViewItem* myFiles = Frame().TreeViewFolders->GetItem(0);
    EXPECT_EQ(Children(myFiles), std::vector<String>{u"Slides"});
    // The document chooser: the folder and the document; not the markdown file, not the oversized one.
    EXPECT_EQ(Names(Frame().GridItems()), (std::vector<String>{u"Slides", u"Report.pdf"}));
    EXPECT_EQ(Frame().TMSGridFiles->GetCells(2, 1), u"2 KB");
    EXPECT_EQ(Frame().TMSGridFiles->GetCells(1, 0), u""); // folders show no date or size
    EXPECT_EQ(Frame().TMSGridFiles->GetCells(1, 1), u"") << "the listing gave no date";

    // A double click on the folder row opens it in the tree.
    Frame().TMSGridFiles->OnCellDblClick(Frame().TMSGridFiles, 0, 0);
    EXPECT_EQ(Frame().GetSelectedFolder()->FName, u"Slides");
    EXPECT_EQ(Names(Frame().GridItems()), std::vector<String>{u"deck.pptx"});
    EXPECT_EQ(Frame().TMSGridFiles->GetCells(2, 0), u"1 KB");

    // Files chooser: every row; of the selected rows only the files are chosen.
    Frame().OnValidateItem = [](TCloudStorageItem*) { return true; };
    Frame().SetMultiSelect(true);
    Frame().SelectFolder(Frame().GetSelectedFolder()->FParent);
    ASSERT_EQ(Frame().GetSelectedFolder()->FId, u"MyFiles");
    EXPECT_EQ(Names(Frame().GridItems()), (std::vector<String>{u"Slides", u"Report.pdf", u"notes.md", u"Big.DOCX"}));
    for (int row : {0, 2, 3})
        Frame().TMSGridFiles->SelectCell(0, row);
    EXPECT_EQ(Names(Frame().GetSelectedItems()), (std::vector<String>{u"notes.md", u"Big.DOCX"}));
    EXPECT_EQ(Frame().GetSelectedItems()[1]->FSize, 100000001);
    EXPECT_TRUE(RenderFormToPNG(*Form, 1, fmxtest::Artefact("cloud-storage-files.png")));

    // As painted: the name column takes the room the date and size columns leave; each row shows the
    // folder's picture or the desktop's icon of the file's type left of its name.
    TvxTMSGrid& grid = *Frame().TMSGridFiles;
    EXPECT_EQ(grid.GetColumnWidths(0),
              std::trunc(grid.GetWidth() - grid.GetColumnWidths(1) - grid.GetColumnWidths(2) - 18));
    const std::unique_ptr<TBitmap> shot = Form->MakeScreenshot(1);
    vxtest::ExpectPaintedColumnWidths(*shot, grid);
    for (int row = 0; row < 4; ++row)
        vxtest::ExpectPaintedIconLeftOfName(*shot, grid, row);
    EXPECT_TRUE(vxtest::SamePixels(*grid.GetBitmaps(0, 1), *GetFileNameIconSmall(u"Report.pdf"))) << "by its type";
    EXPECT_FALSE(vxtest::SamePixels(*grid.GetBitmaps(0, 0), *grid.GetBitmaps(0, 1))) << "a folder, a file";

    // Meetings stands a row's height below My Files and its folder; a click in the gap chooses nothing, one
    // on Meetings chooses it.
    TTreeViewItem* meetings = Frame().TreeViewFolders->GetItem(1);
    const TRectF slidesRow = myFiles->GetItem(0)->GetAbsoluteRect(), meetingsRow = meetings->GetAbsoluteRect();
    EXPECT_EQ(meetingsRow.Top - slidesRow.Bottom, 24);
    const auto click = [&](float lY) {
        const float x = meetingsRow.Left + 40;
        Form->MouseMove({}, x, lY);
        Form->MouseDown(mbLeft, {ssLeft}, x, lY);
        Form->MouseUp(mbLeft, {}, x, lY);
    };
    click(slidesRow.Bottom + 12);
    EXPECT_EQ(Frame().GetSelectedFolder()->FId, u"MyFiles");
    click(meetingsRow.Top + meetingsRow.Height() / 2);
    EXPECT_EQ(Frame().GetSelectedFolder()->FId, u"Meetings");
    click(slidesRow.Top + slidesRow.Height() / 2);
    EXPECT_EQ(Frame().GetSelectedFolder()->FName, u"Slides");
}

TEST_F(CloudStorageChooser, RefusalsPromptWithTheirTextOrRetryWithNewerCredentials) {
    // Credentials that changed while the listing ran: it is retried at once with the new ones, silently.
    SetRememberedStorageCredentials(u"alice", u"old");
    Form->Show(); // the two roots' listings start with the old credentials
    // Their refusals reach the window only from the main loop, after this.
    SetRememberedStorageCredentials(u"alice", u"s3cret");
    bool prompted = false;
    When([&] { return Form->GetFormInput().GetVisible(); },
         [&] {
             prompted = true;
             Form->GetFormInput().SetModalResult(mrCancel);
         });
    ASSERT_TRUE(
        RunUntil([&] { return Children(Frame().TreeViewFolders->GetItem(0)).size() == 1 && NothingListing(); }, 20000));
    EXPECT_FALSE(prompted);
    EXPECT_EQ(Names(Frame().GridItems()).size(), 4u);

    // The remembered credentials refused: the prompt shows the licence text; the user's new credentials
    // are checked, remembered, and the folder is listed again.
    Form->Hide();
    Peer.SetPassword("n3w");
    String shown;
    When([&] { return Form->GetFormInput().GetVisible(); },
         [&] {
             TFormInput& prompt = Form->GetFormInput();
             shown = prompt.GetErrorMessage();
             prompt.EditUserName->SetText(u"alice");
             prompt.EditPassword->SetText(u"n3w");
             prompt.GetButtonOK().OnClick(&prompt.GetButtonOK());
         });
    Form->Show();
    ASSERT_TRUE(RunUntil([&] { return !shown.empty() && NothingListing() && Frame().GridItems().size() == 4; }, 20000))
        << UTF8Encode(shown);
    EXPECT_EQ(shown, u"Incorrect login ID or password. This error can also appear if there is a  problem with your "
                     u"account licenses.");
    String user, password;
    GetRememberedStorageCredentials(user, password);
    EXPECT_EQ(password, u"n3w");

    // Cancelling the prompt closes the chooser.
    Form->Hide();
    Peer.SetPassword("other");
    When([&] { return Form->GetFormInput().GetVisible(); }, [&] { Form->GetFormInput().SetModalResult(mrCancel); });
    Form->Show();
    EXPECT_TRUE(RunUntil([&] { return !Form->GetVisible(); }, 20000));
    EXPECT_TRUE(RunUntil([&] { return NothingListing(); }, 20000));
}

TEST_F(CloudStorageChooser, ThePromptRefusesEmptyAndTooLongInputWithoutAskingTheStorage) {
    TFormInput& prompt = Form->GetFormInput();
    prompt.EditUserName->SetText(u"alice");
    prompt.EditPassword->SetText(u"");
    const size_t before = Peer.Requests().size();
    prompt.GetButtonOK().OnClick(&prompt.GetButtonOK());
    EXPECT_EQ(prompt.GetErrorMessage(), u"Incorrect login ID or password.");
    EXPECT_TRUE(prompt.LabelUnauthorized->GetVisible());
    EXPECT_EQ(Peer.Requests().size(), before) << "the storage was not asked";
    EXPECT_EQ(prompt.GetModalResult(), mrNone);
    const int grown = prompt.GetClientHeight();
    EXPECT_GT(grown, 334);
    // Typing in the user name hides the error again.
    prompt.EditUserName->SetText(u"alice2");
    EXPECT_FALSE(prompt.LabelUnauthorized->GetVisible());
    EXPECT_EQ(prompt.GetClientHeight(), 334);

    // A wrong password is refused by the storage with its text; the prompt stays.
    prompt.EditPassword->SetText(u"wrong");
    prompt.GetButtonOK().OnClick(&prompt.GetButtonOK());
    EXPECT_EQ(prompt.GetErrorMessage().substr(0, 32), u"Incorrect login ID or password. ");
    EXPECT_EQ(prompt.GetModalResult(), mrNone);

    // Typed characters: a blank is refused, and nothing past 64.
    prompt.EditUserName->SetText(u"");
    prompt.EditUserName->SetFocus();
    for (char16_t c : String(u"a b'c")) {
        Word none = 0;
        Char typed = c;
        prompt.EditUserName->KeyDown(none, typed, {});
    }
    EXPECT_EQ(prompt.EditUserName->GetText(), u"abc");
    prompt.EditUserName->SetText(String(64, u'x'));
    Word key = 0;
    Char ch = u'y';
    prompt.EditUserName->KeyDown(key, ch, {});
    EXPECT_EQ(prompt.EditUserName->GetText().size(), 64u);
}

TEST_F(CloudStorageChooser, AChooserFreedWhileFoldersAreListedHearsNothingOfThem) {
    Peer.Hold("/csutils/dir/MyFiles/");
    Form->Show();
    ASSERT_TRUE(RunUntil([&] { return Peer.IsHeld("/csutils/dir/MyFiles/"); }, 20000));
    Form.reset(); // AddressSanitizer sees any callback that reaches it
    Peer.Release();
    // Every listing reports (to nobody) and ends.
    EXPECT_TRUE(RunUntil([&] { return SCLogic()->GetRunningCount() == 0; }, 20000));
}

} // namespace
