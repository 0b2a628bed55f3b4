// A received message's attachments against the local presence server: an attachment the server no longer
// has is not listed, and saving the others downloads them into the chosen files, byte for byte; the
// message's picture shows in the rich body.
#include <gtest/gtest.h>

#include <fstream>

#include "contacts/logic/LQ.TestSession.h"
#include "contacts/views/LQ.Form.MessageReceive.h"
#include "contacts/views/LQ.Form.MessageSend.h"
#include "contacts/views/LQ.Frame.MessageAttachedFileItem.h"
#include "controls/FMX.vxTMSRichEditor.h"
#include "platform/fmx/FMX.DialogAnswers.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

// Answers the file dialogs as they come, one path each, in order.
class TSaveAnswers {
  public:
    // The click that opens the dialogs comes back once they are closed, so this object must be
    // built before the click: its timer then fires while a dialog is open.
    explicit TSaveAnswers(std::vector<String> lPaths) : FPaths(std::move(lPaths)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            // The bound check comes first because FPaths[FNext] may not exist once the last path
            // is used. FNext moves on only when a dialog took the path, so a tick that answers
            // nothing tries the same path again on the next one.
            if (FNext < FPaths.size() && AnswerFileDialog(FPaths[FNext], &FTitle)) ++FNext;
            if (FNext == FPaths.size()) FTimer.SetEnabled(false);
        };
    }
    size_t Answered() const { return FNext; }
    const String& Title() const { return FTitle; }

  private:
    std::vector<String> FPaths;
    size_t FNext = 0;
    // Handed to each answering call, so after several dialogs it holds what the latest one
    // reported.
    String FTitle;
    TTimer FTimer;
};

std::string ReadAll(const std::string& lPath) {
    return vxtest::ReadFileBytes(lPath);
}

struct LQMessageAttachments : lqtest::SessionTest {
    void SetUp() override {
        fmxtest::InitGui();
        lqtest::SessionTest::SetUp();
    }
    vxtest::TempDir Dir;
};

TEST_F(LQMessageAttachments, AGoneAttachmentIsNotListedAndSavingDownloadsTheOthersByteForByte) {
    GetActiveSettingsDao()->SetAllowRichContent(true);
    // The zero byte, the line feed and 0xFF would expose any handling as text or as a C string.
    // The plan has 70000 bytes, more than 65536, so a transfer that stops at one 64 KiB buffer
    // would fail the comparison.
    const std::vector<uint8_t> notes{'n', 0, 'o', '\n', 0xFF}, plan(70000, 0x5A);
    const std::string base = "https://127.0.0.1:" + std::to_string(Server.TLSPort());
    const String notesURL = UTF8Decode(base + Server.AddDownload("notes.txt", notes));
    // Links travel escaped, as the sender's upload makes them.
    std::string planPath = Server.AddDownload("plan of day.pdf", plan);
    // Each pass replaces one blank, and "%20" holds none, so the loop ends: "plan of day.pdf"
    // takes two passes and becomes "plan%20of%20day.pdf".
    for (size_t at; (at = planPath.find(' ')) != std::string::npos;)
        planPath.replace(at, 1, "%20");
    const String planURL = UTF8Decode(base + planPath);
    const String goneURL = UTF8Decode(base + "/u/download/0123456789/gone.doc");

    auto picture = std::make_shared<TBitmap>(5, 4);
    picture->Clear(0xFF3366CC);
    TPopupInfo message;
    message.FDataLoaded = true;
    message.FSubject = u"Files";
    message.FSenderCN = u"Bob";
    // The gone file stands first, so the two rows expected below must close up to indexes 0 and 1
    // rather than keep a gap.
    message.FAttachmentList = {goneURL, notesURL, planURL};
    message.FRTEContent = RichRunsToHtml({{TRichRun::rkText, u"see the picture", {}, {}},
                                          {TRichRun::rkBreak, {}, {}, {}},
                                          {TRichRun::rkPicture, {}, {}, picture}});
    TFormMessageReceive form(nullptr);
    form.SetMessageData(&message);
    TListBox& list = form.GetListBoxAttachment();
    ASSERT_EQ(list.GetCount(), 2) << "the gone attachment is not listed";
    EXPECT_EQ(list.GetListItem(0)->GetTagString(), u"notes.txt");
    EXPECT_EQ(list.GetListItem(1)->GetTagString(), u"plan of day.pdf");
    // The rows arrive selected, which is why the save click below needs no selection of its own to
    // cover both files.
    EXPECT_TRUE(list.GetListItem(0)->GetIsSelected() && list.GetListItem(1)->GetIsSelected());
    // Each row shows the file's name beside the icon of its type.
    for (int i = 0; i < 2; ++i) {
        TFrameMessageAttachedFileItem* cell = AttachedFileCell(list.GetListItem(i));
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->GetAttachedFileName(), list.GetListItem(i)->GetTagString());
        EXPECT_FALSE(cell->GetAttachedIcon().IsEmpty()) << UTF8Encode(cell->GetAttachedFileName());
    }
    form.Show();
    form.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-message-received-attachments.png")));
    EXPECT_TRUE(form.GetLayoutAttachment().GetVisible());
    EXPECT_TRUE(form.GetButtonSaveAttachment().GetEnabled());
    EXPECT_EQ(form.GetRichEditorMessageBody().PictureCount(), 1);
    // The picture adds nothing to the plain text; what remains is the text run and the break,
    // given as CR LF.
    EXPECT_EQ(form.GetRichEditorMessageBody().GetPlainText(), u"see the picture\r\n");

    // The paths go in the order of the rows. Their names differ from the attachments' own, so
    // finding them proves that the chosen path is used.
    TSaveAnswers answers({UTF8Decode(Dir.File("kept notes.txt")), UTF8Decode(Dir.File("plan.pdf"))});
    form.ButtonSaveAttachmentClick(nullptr);
    EXPECT_EQ(answers.Answered(), 2u);
    EXPECT_EQ(answers.Title(), u"Save attachments to");
    // The click may return before the downloads are finished, so the files are read only after the
    // session reports none running.
    ASSERT_TRUE(RunUntil([&] { return Session->GetCurrentDownloadFiles().empty(); }, 20000));
    // The expected string is built from an iterator range, which keeps the zero byte at index 1;
    // built from a C string it would end after "n".
    EXPECT_EQ(ReadAll(Dir.File("kept notes.txt")), std::string(notes.begin(), notes.end()));
    EXPECT_EQ(ReadAll(Dir.File("plan.pdf")), std::string(plan.begin(), plan.end()));
}

// The compose window lists what the user attached by the file's name and type, and sends the full paths.
TEST_F(LQMessageAttachments, TheComposedMessagesRowsShowEachFilesNameAndIconAndKeepItsPath) {
    TFrameMessageSend frame(nullptr);
    const String report = UTF8Decode(Dir.File("report.pdf")), notes = UTF8Decode(Dir.File("notes.txt"));
    frame.AddAttachment(report);
    frame.AddAttachment(notes);
    EXPECT_EQ(frame.GetAttachments(), (std::vector<String>{report, notes}));
    TListBox& list = frame.GetListBoxAttachment();
    ASSERT_EQ(list.GetCount(), 2);
    TFrameMessageAttachedFileItem* cell = AttachedFileCell(list.GetListItem(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->GetAttachedFileName(), u"report.pdf");
    EXPECT_FALSE(cell->GetAttachedIcon().IsEmpty());
    // Only the first row is selected, so deleting must take the report and leave the notes with
    // their full path.
    list.GetListItem(0)->SetIsSelected(true);
    frame.DeleteAttachments();
    EXPECT_EQ(frame.GetAttachments(), std::vector<String>{notes});
}

} // namespace
