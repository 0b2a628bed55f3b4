// The invitation mail window off screen, driven by synthesised clicks and keys: address chips as the
// user types them, imports in each byte-order mark, the saved text, and what Send hands its opener.
#include "client/views/shared/Shared.Form.InviteByQuorvaneMail.h"

#include <gtest/gtest.h>

#include <fstream>

#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Printer.h"
#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/Threads.h"
#include "testing/TestSupport.h"

namespace {

constexpr int cWaitMs = 30000;

// Calls is a running total, while the other members describe only the latest send.
struct TSent {
    int Calls = 0;
    String EMails, ReplyTo, Subject, Message;
    TContentType ContentType = ctNone;
};

class InviteMailForm : public ::testing::Test {
  protected:
    void SetUp() override { InitOffscreenApplication(VX_FMX_FONTS_CONF); }
    // The weak pointer is null once the window has freed itself or a test has deleted it, and
    // deleting null does nothing, so this serves each test however it ended. The window goes here,
    // before the fixture's members that it points to are destroyed.
    void TearDown() override {
        delete Form.Get();
        ProcessMessages();
    }

    // An empty lRoomSystemMsg gives the window with its template row; a text there switches it to
    // the room system form, where the subject comes from the argument and not from a template.
    void Open(const String& lReplyTo = String(), const String& lRoomSystemMsg = String()) {
        Plain.SetMessageTemplateID(TGUID{});
        Plain.SetSubject(u"Weekly meeting");
        // The bare \n is deliberate: the send test expects \r\n at this place, so it shows that
        // line endings are converted on the way out.
        Plain.SetMessage(u"Join us.\nSee you.");
        Html.SetMessageTemplateID(TGUID::NewGuid());
        Html.SetName(u"Branded");
        Html.SetContentType(ctHTML);
        Html.SetMessage(u"<p>Join <b>us</b></p>");
        const TSendEvent send = [this](TObject*, const TGUID&, const TGUID&, const String& lMessage,
                                       const String& lSubject, const String& lReplyTo, TContentType lContentType,
                                       const String& lEMails, bool, bool& lResult) {
            ++Sent.Calls;
            // The whole record is replaced, so the count just raised must be passed back in. The
            // values follow the member order of TSent, not the handler's parameter order; four of
            // them are Strings, and a swap would still compile.
            Sent = {Sent.Calls, lEMails, lReplyTo, lSubject, lMessage, lContentType};
            // This reference is the window's only answer from its opener: true lets it close,
            // false makes it show an error and stay open.
            lResult = SendSucceeds;
        };
        auto* form = new TFormInviteByQuorvaneMail(nullptr, u"/tmp", TGUID{}, TGUID{}, {&Plain, &Html}, lReplyTo, false,
                                                   send, TGetTemplateDataEvent(), u"Room subject", lRoomSystemMsg);
        Form = form;
        // Clicks are aimed by control positions and sizes, so the window needs bounds and a
        // finished layout before the first one.
        form->SetBounds(0, 0, 500, 477);
        form->Realign();
    }
    TFormInviteByQuorvaneMail& F() { return *Form.Get(); }

    // lX and lY are relative to the control and are converted for the form, since the events enter
    // at the form and it decides which control gets them. The closing Realign places chips that
    // the click added or removed, so that the next click aims at current positions.
    void ClickAt(TControl& lControl, float lX, float lY) {
        const TPointF p = lControl.LocalToAbsolute({lX, lY});
        F().MouseMove({}, p.X, p.Y);
        F().MouseDown(mbLeft, {ssLeft}, p.X, p.Y);
        F().MouseUp(mbLeft, {}, p.X, p.Y);
        F().Realign();
    }
    void Click(TControl& lControl) { ClickAt(lControl, lControl.GetWidth() / 2, lControl.GetHeight() / 2); }
    void Key(Word lKey) {
        Word k = lKey;
        Char c = 0;
        F().KeyDown(k, c, {});
        // A key handler may zero the key code to mark it as consumed, so it is set again before
        // the release.
        k = lKey;
        F().KeyUp(k, c, {});
    }
    // Each character goes in as a key press with no key code, to whichever control has the focus;
    // the caller must have opened a chip first.
    void Type(const String& lText) {
        for (Char ch : lText) {
            Word k = 0;
            Char c = ch;
            F().KeyDown(k, c, {});
        }
    }
    // A new empty chip from a click on the To box's empty part.
    TFrameInviteDestinationListItem* NewChip() {
        ClickAt(*F().FramedVertScrollBoxDestination, F().FramedVertScrollBoxDestination->GetWidth() - 10,
                F().FramedVertScrollBoxDestination->GetHeight() - 10);
        auto chips = F().GetChips(false);
        // This is the last chip of the list, not necessarily a new one: when the click adds none,
        // the caller gets the existing last chip. Null means that the list is empty.
        return chips.empty() ? nullptr : chips.back();
    }
    // Nothing is really waited for, as the chips exist when ImportFile returns; the Realign gives
    // them their places.
    void ImportFileThenWait(const std::string& lPath) {
        F().ImportFile(UTF8Decode(lPath));
        F().Realign();
    }
    std::string WriteFile(const std::string& lName, const std::string& lBytes) {
        const std::string path = Dir.File(lName);
        // Binary mode keeps \r\n, byte-order marks and zero bytes as given. The stream is a
        // temporary, so the file is flushed and closed before its path is returned.
        std::ofstream(path, std::ios::binary) << lBytes;
        return path;
    }

    vxtest::TempDir Dir;
    TMessageTemplate Plain, Html;
    TSent Sent;
    bool SendSucceeds = true;
    TWeak<TFormInviteByQuorvaneMail> Form;
};

TEST_F(InviteMailForm, AChipIsRedAndStaysOpenUntilItsAddressIsValidThenSendIsEnabled) {
    Open();
    EXPECT_EQ(F().ComboBoxTemplates->GetItemIndex(), 0) << "the built-in default comes first and is chosen";
    EXPECT_EQ(F().EditSubject->GetText(), u"Weekly meeting");
    EXPECT_FALSE(F().ButtonSend->GetEnabled());
    TFrameInviteDestinationListItem* chip = NewChip();
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(NewChip(), chip) << "a second click finds the empty chip and adds none";
    ASSERT_EQ(F().GetChips(false).size(), 1u);
    ASSERT_TRUE(chip->GetEditMode());
    Type(u"bob@");
    EXPECT_EQ(chip->RectangleBackground->GetFill().Color, TFrameInviteDestinationListItem::cInvalidColor);
    EXPECT_FALSE(F().ButtonSend->GetEnabled());
    Key(vkReturn);
    EXPECT_TRUE(chip->GetEditMode()) << "Enter leaves an invalid chip open";
    Type(u"example.org");
    EXPECT_EQ(chip->RectangleBackground->GetFill().Color, TFrameInviteDestinationListItem::cValidColor);
    // The chip is still in edit mode here: a valid address counts as soon as it is typed, without
    // Enter.
    EXPECT_TRUE(F().ButtonSend->GetEnabled());
    Key(vkReturn);
    EXPECT_FALSE(chip->GetEditMode());
    EXPECT_EQ(chip->LabelName->GetText(), u"bob@example.org");

    Click(*F().ButtonSend);
    EXPECT_EQ(Sent.Calls, 1);
    EXPECT_EQ(Sent.EMails, u"bob@example.org");
    EXPECT_EQ(Sent.Subject, u"Weekly meeting");
    EXPECT_EQ(Sent.ContentType, ctText);
    EXPECT_EQ(Sent.Message, u"Join us.\r\nSee you.") << "the editor's text, its lines ending as the service's mails do";
    EXPECT_TRUE(RunUntil([&] { return Form.Get() == nullptr; }, cWaitMs)) << "a sent invitation closes the window";
}

TEST_F(InviteMailForm, AnEmptiedChipDeletesItselfOnEnterAndItsReleaseDoesNotOutliveTheWindow) {
    Open();
    TFrameInviteDestinationListItem* chip = NewChip();
    ASSERT_NE(chip, nullptr);
    Type(u"x@y.org");
    Key(vkReturn);
    Click(*chip->RectangleBackground);
    ASSERT_TRUE(chip->GetEditMode());
    for (int i = 0; i < 7; ++i)
        Key(vkBack);
    Key(vkReturn);
    EXPECT_TRUE(F().GetChips(false).empty());
    EXPECT_FALSE(F().ButtonSend->GetEnabled());
    // The chip has left the list but is not freed yet, because its release waits in the message
    // queue. The weak pointer must therefore be taken before any messages are processed.
    TWeak<TFrameInviteDestinationListItem> deleted(chip);
    ASSERT_TRUE(RunUntil([&] { return deleted.Get() == nullptr; }, cWaitMs)) << "the queued release ran";

    // A second chip deleted and the window freed before the queue runs: the release is withdrawn.
    TFrameInviteDestinationListItem* second = NewChip();
    ASSERT_NE(second, nullptr);
    Click(*second->ButtonDelete);
    EXPECT_TRUE(second->GetDeleting());
    delete Form.Get();
    // No check follows, as surviving these rounds is the test: a release still queued would reach
    // a chip that went with its window.
    for (int i = 0; i < 20; ++i)
        ProcessMessages();
}

TEST_F(InviteMailForm, ChipsThatDifferInCaseAreBothKeptButOneAddressIsSent) {
    Open();
    ImportFileThenWait(WriteFile("two.txt", "ann@example.org\r\nANN@example.org"));
    EXPECT_EQ(F().GetChips(false).size(), 2u);
    EXPECT_TRUE(F().ButtonSend->GetEnabled()) << "imported chips count by the address they hold";
    const auto document = F().GetDocumentContent();
    ASSERT_GE(document.size(), 3u);
    // Both chips stay, but the document names the address once, in the spelling that was imported
    // first.
    EXPECT_EQ(document[0], u"To:  ann@example.org; ");
    Click(*F().ButtonSend);
    EXPECT_EQ(Sent.EMails, u"ann@example.org");
}

TEST_F(InviteMailForm, ImportsAreReadByTheirByteOrderMark) {
    const std::string text = "ann@example.org; bo@example.org";
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (const char c : text) {
        // Each ASCII character becomes two bytes, so 'a' is 61 00 in little-endian and 00 61 in
        // big-endian order. A braced list is used because a string literal would end at the zero
        // byte.
        le += {c, '\0'};
        be += {'\0', c};
    }
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {{"utf8.txt", "\xEF\xBB\xBF" + text}, {"utf16le.txt", le}, {"utf16be.txt", be}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Open();
        ImportFileThenWait(WriteFile(c.Name, c.Bytes));
        const auto chips = F().GetChips(false);
        ASSERT_EQ(chips.size(), 2u);
        EXPECT_EQ(chips[0]->LabelName->GetText(), u"ann@example.org");
        EXPECT_EQ(chips[1]->LabelName->GetText(), u"bo@example.org");
        EXPECT_TRUE(F().ButtonSend->GetEnabled());
        // The next round's Open overwrites the weak pointer, so the old window would be lost if it
        // were not deleted here.
        delete Form.Get();
    }
}

TEST_F(InviteMailForm, AFileWithoutAddressesSaysSoAndAddsNothing) {
    Open();
    String instruction;
    // The answer has to be in place before the import, because the message is shown and closed
    // within that call.
    vxtest::TaskDialogAnswer answer([&](TvxTaskForm& f) {
        instruction = f.GetTaskPanel().GetContent().GetInstruction();
        f.SetModalResult(mrCancel);
    });
    ImportFileThenWait(WriteFile("none.txt", "hello there"));
    EXPECT_EQ(instruction, u"No email addresses found");
    EXPECT_TRUE(F().GetChips(false).empty());
}

TEST_F(InviteMailForm, TheSavedInvitationIsUtf8WithAByteOrderMark) {
    Open();
    ImportFileThenWait(WriteFile("one.txt", "zoe@example.org"));
    const std::string path = Dir.File("saved.txt");
    F().SaveToFile(UTF8Decode(path));
    std::string hex;
    // xxd prints the first three bytes as plain hex, and the substr below drops the line break
    // after them.
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("xxd"), "-p", "-l", "3", path}, &hex), 0);
    EXPECT_EQ(hex.substr(0, 6), "efbbbf");
    const std::string saved = vxtest::ReadFileBytes(path);
    EXPECT_NE(saved.find("To:  zoe@example.org; "), std::string::npos);
    EXPECT_NE(saved.find("Subject: Weekly meeting"), std::string::npos);
    EXPECT_NE(saved.find("Join us."), std::string::npos);
}

TEST_F(InviteMailForm, ThePrintedInvitationShowsRecipientsSubjectAndBody) {
    VX_REQUIRE_PROGRAM("pdftotext");
    Open();
    ImportFileThenWait(WriteFile("one.txt", "zoe@example.org"));
    const std::string pdf = Dir.File("printed.pdf");
    const String previous = Printer().GetOutputFileName();
    Printer().SetOutputFileName(UTF8Decode(pdf));
    F().PrintDocument();
    // The printer is shared by the whole program, so its output name is put back before the first
    // ASSERT, which could leave the test early.
    Printer().SetOutputFileName(previous);
    std::string text;
    ASSERT_EQ(vxtest::RunCommand({vxtest::FindProgram("pdftotext"), pdf, "-"}, &text), 0);
    EXPECT_NE(text.find("To:"), std::string::npos) << text;
    EXPECT_NE(text.find("zoe@example.org"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: Weekly meeting"), std::string::npos) << text;
    EXPECT_NE(text.find("See you."), std::string::npos) << text;
}

TEST_F(InviteMailForm, AFailedSendKeepsTheWindowAndWhatWasWritten) {
    Open();
    ImportFileThenWait(WriteFile("one.txt", "zoe@example.org"));
    SendSucceeds = false;
    String instruction;
    vxtest::TaskDialogAnswer answer([&](TvxTaskForm& f) {
        instruction = f.GetTaskPanel().GetContent().GetInstruction();
        f.SetModalResult(mrOk);
    });
    Click(*F().ButtonSend);
    EXPECT_EQ(Sent.Calls, 1);
    EXPECT_EQ(instruction, u"Error");
    // A successful send closes the window through the queue, so a few rounds must pass before its
    // survival means anything.
    for (int i = 0; i < 10; ++i)
        ProcessMessages();
    ASSERT_NE(Form.Get(), nullptr);
    EXPECT_EQ(F().GetChips(false).size(), 1u);
}

TEST_F(InviteMailForm, ARoomSystemInvitationHasNoTemplateRowAndAPlainBody) {
    Open(u"me@example.org, you@example.org", u"Hello,\r\nAddress:\r\nsip:room-1@127.0.0.1");
    EXPECT_FALSE(F().LayoutTemplate->GetVisible());
    EXPECT_EQ(F().EditSubject->GetText(), u"Room subject");
    EXPECT_TRUE(F().MemoMessageBody->GetVisible());
    EXPECT_FALSE(F().HtmlViewerMessageBody->GetVisible());
    EXPECT_EQ(F().GetChips(true).size(), 2u);
    // Send needs at least one valid recipient; reply-to addresses alone do not enable it.
    ImportFileThenWait(WriteFile("one.txt", "zoe@example.org"));
    Click(*F().ButtonSend);
    // The text given to Open was split into two chips and is joined again with a bare comma,
    // without the space it came with.
    EXPECT_EQ(Sent.ReplyTo, u"me@example.org,you@example.org");
    EXPECT_EQ(Sent.ContentType, ctText);
}

TEST_F(InviteMailForm, AnHtmlTemplateShowsInTheViewerAndIsSentAsHtml) {
    Open();
    // Index 1 is the HTML template, second in the list given to the constructor; choosing it swaps
    // the memo for the viewer.
    F().ComboBoxTemplates->SetItemIndex(1);
    EXPECT_TRUE(F().HtmlViewerMessageBody->GetVisible());
    EXPECT_FALSE(F().RectangleTools->GetVisible()) << "printing and saving are for the plain body";
    ImportFileThenWait(WriteFile("one.txt", "zoe@example.org"));
    Click(*F().ButtonSend);
    EXPECT_EQ(Sent.ContentType, ctHTML);
    EXPECT_EQ(Sent.Message, u"<p>Join <b>us</b></p>");
}

} // namespace
