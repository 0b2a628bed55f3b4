// Saving and printing a message from its windows, through their own save and print dialogs answered as a
// user answers them: RTF or plain text on disk, a PDF from the program's printer read back with pdftotext.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "common/vxTestScopes.h"
#include "contacts/logic/LQ.Logic.MyAccount.h"
#include "contacts/logic/LQ.Logic.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "contacts/protocol/LQ.LibraryExtensions.h"
#include "contacts/protocol/LQ.XMLFiles.h"
#include "contacts/views/LQ.Form.MessageReceive.h"
#include "contacts/views/LQ.Form.MessageSend.h"
#include "contacts/views/LQ.Form.MessageTemplate.h"
#include "contacts/views/LQ.Frame.Messages.h"
#include "contacts/views/LQ.Views.TestSupport.h"
#include "platform/fmx/FMX.DialogAnswers.h"
#include "platform/fmx/FMX.Printer.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "testing/TestSupport.h"

namespace {

// Answers the dialogs as they open, in order: a path for a file dialog, or an empty one to confirm the
// print dialog.
class TDialogAnswers {
  public:
    explicit TDialogAnswers(std::deque<String> lAnswers) : FAnswers(std::move(lAnswers)) {
        FTimer.SetInterval(5);
        FTimer.OnTimer = [this](TObject*) {
            // Calling front() on an empty deque is undefined, and the timer keeps ticking after
            // the last answer, so this check must come first.
            if (FAnswers.empty()) return;
            // The kind of the front entry picks the dialog to look for. It stays at the front
            // until that dialog has taken it, so a later answer cannot overtake an earlier one.
            const bool answered =
                FAnswers.front().empty() ? AnswerPrintDialog(true) : AnswerFileDialog(FAnswers.front());
            if (answered) FAnswers.pop_front();
        };
    }
    bool AllAnswered() const { return FAnswers.empty(); }

  private:
    std::deque<String> FAnswers;
    TTimer FTimer;
};

class LQMessagePrint : public ::testing::Test, protected lqviewstest::TSignedInAccount {
  protected:
    // The save folder and the printer's output both point into the account's home folder, so
    // whatever a test saves or prints stays there. The save folder is an account setting, hence
    // the sign-in and the check for active settings before it.
    void SetUp() override {
        SignIn();
        ASSERT_TRUE(Dao->HasActiveSetting());
        Dao->SetSaveToFolder(UTF8Decode(Home.Path()));
        // The printer object outlives the test, so its previous output name is kept here and put
        // back in TearDown; otherwise later tests would print into this test's folder.
        FPreviousOutput = Printer().GetOutputFileName();
        Printer().SetOutputFileName(UTF8Decode(Pdf));
    }
    void TearDown() override {
        Printer().SetOutputFileName(FPreviousOutput);
        SignOut();
    }
    // Calls the handler directly, with no mouse event or hit test, so the windows here need not be
    // shown. The handler runs its dialog to the end, which is why the tests can check AllAnswered
    // right after it.
    static void Click(TvxButton& lButton) { lButton.OnClick(&lButton); }
    // The "-" makes pdftotext write to standard output, which is captured into text. A failing
    // tool is recorded with EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    std::string PdfText() {
        std::string text;
        EXPECT_EQ(vxtest::RunCommand({vxtest::FindProgram("pdftotext"), Pdf, "-"}, &text), 0);
        return text;
    }
    static bool Has(const std::string& lText, const std::string& lPart) {
        return lText.find(lPart) != std::string::npos;
    }

    TActiveSettingsDao* Dao = GetActiveSettingsDao();
    // Home belongs to the base class and is therefore constructed before this member uses it.
    const std::string Pdf = Home.File("printed.pdf");
    String FPreviousOutput;
};

// The same message goes through two windows. With rich content allowed, saving writes the
// formatted body; with it turned off, printing uses FText even though the message still carries
// its rich content.
TEST_F(LQMessagePrint, AReceivedMessageSavesItsRichBodyAsRtfAndPrintsItsPlainTextWithTheHeader) {
    VX_REQUIRE_PROGRAM("pdftotext");
    TPopupInfo message;
    message.FSubject = u"Lunch";
    message.FSenderCN = u"Bob";
    message.FText = u"at noon";
    TRichTextFormat bold;
    bold.Style.Include(fsBold);
    message.FRTEContent = RichRunsToHtml({{TRichRun::rkText, u"at noon", bold, {}}});
    message.FTimeStamp = TDateTime(46000.5);
    message.FDataLoaded = true;

    // Set before the window is built, as is the switch to false further down; each window here is
    // made under the mode it is tested in.
    Dao->SetAllowRichContent(true);
    {
        TFormMessageReceive window(nullptr);
        window.SetMessageData(&message);
        // The artefact folder may not exist yet, and the screenshot is saved into it on the next
        // line.
        std::filesystem::create_directories(fmxtest::Artefact(""));
        window.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-message-receive-tools.png")));
        // The answer has no extension, yet the file is read back as "lunch.rtf": saving adds the
        // extension that fits the rich mode. The plain-text test below gets ".txt" in the same
        // way.
        TDialogAnswers answers({UTF8Decode(Home.File("lunch"))});
        Click(window.GetButton(u"ButtonSave"));
        ASSERT_TRUE(answers.AllAnswered());
        const std::string rtf = vxtest::ReadFileBytes(Home.File("lunch.rtf"));
        EXPECT_TRUE(rtf.starts_with("{\\rtf1")) << rtf;
        EXPECT_TRUE(Has(rtf, "\\b at noon}")) << rtf;
        EXPECT_TRUE(rtf.ends_with("}")) << rtf;
    }
    Dao->SetAllowRichContent(false);
    TFormMessageReceive window(nullptr);
    window.SetMessageData(&message);
    TDialogAnswers answers({u""});
    Click(window.GetButton(u"ButtonPrint"));
    ASSERT_TRUE(answers.AllAnswered());
    const std::string text = PdfText();
    // pdftotext gives the two blanks after "From:" as one.
    const size_t from = text.find("From: Bob"), subject = text.find("Subject: Lunch"), body = text.find("at noon");
    EXPECT_NE(from, std::string::npos) << text;
    // npos is the largest size_t value, so a missing body would still satisfy subject < body; the
    // last condition rules that out.
    EXPECT_TRUE(from < subject && subject < body && body != std::string::npos) << text;
}

// The first half relies on a fresh account having rich content off, which the assertion on
// GetUseRichEdit confirms. The setting is then turned on and a second window built, since the
// first one was made in plain mode.
TEST_F(LQMessagePrint, AComposedMessageSavesItsPlainTextAndPrintsItsRichBody) {
    VX_REQUIRE_PROGRAM("pdftotext");
    {
        TFormMessageSend window(nullptr);
        TFrameMessageSend& frame = window.GetFrameMessageSend();
        ASSERT_FALSE(frame.GetUseRichEdit());
        frame.GetEditSubject().SetText(u"Plan");
        frame.GetMemoMessageBody().SetText(u"first line\nsecond line");
        TDialogAnswers answers({UTF8Decode(Home.File("plan"))});
        Click(frame.GetButtonSave());
        ASSERT_TRUE(answers.AllAnswered());
        const std::string saved = vxtest::ReadFileBytes(Home.File("plan.txt"));
        EXPECT_TRUE(Has(saved, "Subject: Plan")) << saved;
        // Either line ending is accepted, so the check covers the text and its order but not the
        // platform's choice of line break.
        EXPECT_TRUE(Has(saved, "first line\r\nsecond line") || Has(saved, "first line\nsecond line")) << saved;
        EXPECT_FALSE(Has(saved, "Sent:")) << "a new message has no send time";
    }
    Dao->SetAllowRichContent(true);
    TFormMessageSend window(nullptr);
    TFrameMessageSend& frame = window.GetFrameMessageSend();
    ASSERT_TRUE(frame.GetUseRichEdit());
    TRichTextFormat red;
    red.Color = 0xFFFF0000;
    frame.GetRichEditorMessageBody().AppendRuns({{TRichRun::rkText, u"rich body", red, {}},
                                                 {TRichRun::rkBreak, {}, {}, {}},
                                                 {TRichRun::rkText, u"Gr\u00FC\u00DFe", {}, {}}});
    window.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-message-send-tools.png")));
    // The single empty answer confirms one print dialog; a second dialog would find the queue
    // empty and get no answer.
    TDialogAnswers answers({u""});
    Click(frame.GetButtonPrint());
    ASSERT_TRUE(answers.AllAnswered());
    const std::string text = PdfText();
    // The rkBreak run must come out as a line end between the two texts, and the non-ASCII letters
    // must survive the way into the PDF and back.
    EXPECT_TRUE(Has(text, "rich body\nGrüße")) << text;
    std::filesystem::create_directories(fmxtest::Artefact(""));
    // The PDF lies in the test's home folder, so a copy is put with the artefacts. Without
    // overwrite_existing, copy_file would throw when an earlier run had left its copy there.
    std::filesystem::copy_file(Pdf, fmxtest::Artefact("lq-message-print-rich.pdf"),
                               std::filesystem::copy_options::overwrite_existing);
}

// The characters of a PDF page with their fonts and colours, as mutool reads them ("font size color text"
// per line of text of one style).
std::string PdfStyledText(const std::string& lPdf) {
    std::string xml;
    // "stext" makes mutool describe the page's text with its font, size and colour instead of
    // drawing it, and "-o -" sends that description to standard output.
    EXPECT_EQ(vxtest::RunCommand({vxtest::FindProgram("mutool"), "draw", "-q", "-F", "stext", "-o", "-", lPdf}, &xml),
              0);
    return xml;
}

TEST_F(LQMessagePrint, AnRtfFilePrintsWithItsFormatsAndWhatIsNoRtfDocumentPrintsNothing) {
    VX_REQUIRE_PROGRAM("pdftotext");
    VX_REQUIRE_PROGRAM("pdffonts");
    VX_REQUIRE_PROGRAM("mutool");
    const std::string fixture = vxtest::SourceDir() + "/controls/testdata/rtf/word-like.rtf";
    ASSERT_TRUE(PrintFile(UTF8Decode(fixture)));
    const std::string text = PdfText();
    for (const char* line : {"Plain start, bold and italic and underlined text.", "Big red words",
                             "Caf\u00e9 costs 5 \u20ac \u201cquoted\u201d \u201ccp\u201d", "tabbed", "next line",
                             "See the site now.", "mono {braces} and \\backslash"})
        EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
    EXPECT_FALSE(Has(text, "header")) << text;
    EXPECT_FALSE(Has(text, "Meeting notes")) << text;
    std::string fonts;
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("pdffonts"), Pdf}, &fonts), 0);
    // Searched as substrings, because pdffonts shows an embedded subset with a prefix in front of
    // the font's name.
    for (const char* font : {"LiberationSans-Bold", "LiberationSans-Italic", "LiberationMono"})
        EXPECT_TRUE(Has(fonts, font)) << font << "\n" << fonts;
    // The red word in red at 18 points, the link in blue.
    const std::string styled = PdfStyledText(Pdf);
    // The message is cut to 3000 characters, as the description of a whole page would swamp the
    // test log.
    EXPECT_TRUE(Has(styled, "color=\"#ff0000\"")) << styled.substr(0, 3000);
    EXPECT_TRUE(Has(styled, "color=\"#0000ff\"")) << styled.substr(0, 3000);
    EXPECT_TRUE(Has(styled, "size=\"18\"")) << styled.substr(0, 3000);
    std::filesystem::copy_file(Pdf, fmxtest::Artefact("lq-print-rtf-file.pdf"),
                               std::filesystem::copy_options::overwrite_existing);

    // The PDF printed above must go first; otherwise its mere presence would hide whether the
    // broken document printed a page.
    std::filesystem::remove(Pdf);
    const std::string broken = Home.File("broken.rtf");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // PrintFile opens it. It opens two groups and closes one.
    std::ofstream(broken) << "{\\rtf1 an unclosed {\\b group}";
    EXPECT_FALSE(PrintFile(UTF8Decode(broken)));
    EXPECT_FALSE(std::filesystem::exists(Pdf)) << "a document the reader refuses prints no page";
    EXPECT_FALSE(PrintFile(UTF8Decode(Home.File("missing.rtf"))));
}

// The temporary folder is the test's own and starts with a single file of the name the printing
// might want. Afterwards that file must be unchanged and alone, which shows both that another name
// was taken and that the print file was removed.
TEST_F(LQMessagePrint, ARichBodyPrintsThroughAPrivateFileOfAFreeNameThatGoesOnceItIsPrinted) {
    VX_REQUIRE_PROGRAM("pdftotext");
    const std::string temp = Home.File("tmp");
    std::filesystem::create_directories(temp);
    std::ofstream(temp + "/QVTempFile.RTF") << "another file";
    // Must be in place before the click, since the temporary folder is looked up while printing;
    // the scope object puts the old value back at the end of the test.
    const vxtest::EnvScope tmpdir{{"TMPDIR", temp.c_str()}};
    Dao->SetAllowRichContent(true);
    TFormMessageReceive window(nullptr);
    TPopupInfo message;
    message.FSubject = u"Plan";
    message.FSenderCN = u"Bob";
    message.FText = u"week plan";
    TRichTextFormat bold;
    bold.Style.Include(fsBold);
    message.FRTEContent = RichRunsToHtml({{TRichRun::rkText, u"week plan", bold, {}}});
    message.FDataLoaded = true;
    window.SetMessageData(&message);
    TDialogAnswers answers({u""});
    Click(window.GetButton(u"ButtonPrint"));
    ASSERT_TRUE(answers.AllAnswered());
    EXPECT_TRUE(Has(PdfText(), "week plan"));
    EXPECT_EQ(vxtest::ReadFileBytes(temp + "/QVTempFile.RTF"), "another file") << "a file of that name stays as it was";
    std::vector<std::string> left;
    // Lists the whole folder rather than looking for one name, because the name of the print file
    // is not known here.
    for (const auto& e : std::filesystem::directory_iterator(temp))
        left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"QVTempFile.RTF"}) << "the print file goes once printed";
}

TEST_F(LQMessagePrint, TheTemplateEditorSavesItsSubjectLineAndText) {
    TFormEditMessageTemplate editor(nullptr);
    TFrameMessageSend& frame = editor.GetFrameMessageSend();
    frame.GetEditSubject().SetText(u"Weekly");
    frame.GetMemoMessageBody().SetText(u"agenda\nnotes");
    TDialogAnswers answers({UTF8Decode(Home.File("weekly"))});
    Click(frame.GetButtonSave());
    ASSERT_TRUE(answers.AllAnswered());
    const std::string saved = vxtest::ReadFileBytes(Home.File("weekly.txt"));
    // The template editor writes "Subject" without a colon, then a blank line and the body, unlike
    // the compose window, whose file has "Subject: Plan".
    EXPECT_TRUE(Has(saved, "Subject Weekly\r\n\r\nagenda\r\nnotes") || Has(saved, "Subject Weekly\n\nagenda\nnotes"))
        << saved;
}

TEST_F(LQMessagePrint, ATemplateRowExportsItsTemplateAndDeletesItOnlyWhenConfirmed) {
    // The store is global and replaced here by one for the signed-in account. It is released again
    // at the end of the test, before the sign-out in TearDown.
    TemplateStore() = std::make_unique<TPopupList>(u"alice@local", GetPopupTemplatesFileName());
    for (const char16_t* name : {u"Standup", u"Retro"}) {
        auto t = std::make_unique<TPopupInfo>();
        t->FSubject = name;
        t->FText = u"text of " + String(name);
        t->FDataLoaded = true;
        TemplateStore()->Add(std::move(t));
    }
    {
        TFormMessageTemplate manager(nullptr);
        ASSERT_EQ(manager.GetListBoxMessageTemplate().GetCount(), 2);
        TFrameMessageTemplateListItem* retro = manager.GetRowFrame(1);
        ASSERT_NE(retro, nullptr);
        EXPECT_EQ(retro->GetLabelName().GetText(), u"Retro");
        EXPECT_EQ(retro->GetButtonExport().GetHint().GetText(), u"Export selected template to file");
        manager.GetListBoxMessageTemplate().SetItemIndex(1);
        std::filesystem::create_directories(fmxtest::Artefact(""));
        manager.MakeScreenshot(1)->SaveToFile(UTF8Decode(fmxtest::Artefact("lq-message-templates.png")));

        TDialogAnswers answers({UTF8Decode(Home.File("retro.npt"))});
        Click(retro->GetButtonExport());
        ASSERT_TRUE(answers.AllAnswered());
        String error;
        // Reading the file back through the import proves that the export is complete: on failure
        // the result is null and error holds the reason.
        const auto exported = ImportTemplate(UTF8Decode(Home.File("retro.npt")), error);
        ASSERT_NE(exported, nullptr) << UTF8Encode(error);
        EXPECT_EQ(exported->FText, u"text of Retro");

        TFrameMessageTemplateListItem* standup = manager.GetRowFrame(0);
        // Stands in for the confirmation question. The first click is answered with no and must
        // leave both templates; the second is answered with yes.
        manager.FDeleteAnswer = [] { return false; };
        Click(standup->GetButtonDelete());
        ProcessMessages();
        EXPECT_EQ(TemplateStore()->Count(), 2) << "not confirmed";
        manager.FDeleteAnswer = [] { return true; };
        Click(standup->GetButtonDelete());
        // The template leaves the store during the click, but the list box is refreshed from the
        // message queue. That is why the store is checked at once and the rows only after
        // ProcessMessages.
        EXPECT_EQ(TemplateStore()->Count(), 1);
        ProcessMessages();
        ASSERT_EQ(manager.GetListBoxMessageTemplate().GetCount(), 1);
        EXPECT_EQ(manager.GetRowFrame(0)->GetLabelName().GetText(), u"Retro");
        // A delete whose list refresh is still queued when the window goes does nothing more.
        manager.GetRowFrame(0)->GetButtonDelete().OnClick(&manager.GetRowFrame(0)->GetButtonDelete());
    }
    // Runs the refresh that the last click queued, now that its window has been destroyed. The
    // store is empty because the delete itself was done within the click.
    ProcessMessages();
    EXPECT_EQ(TemplateStore()->Count(), 0);
    TemplateStore().reset();
}

} // namespace
