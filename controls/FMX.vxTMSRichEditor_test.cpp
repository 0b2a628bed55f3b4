// The message body's rich editor and its byte form, and the string grid's row operations.
#include "controls/FMX.vxTMSRichEditor.h"

#include <gtest/gtest.h>

#include "controls/FMX.vxStringGrid.h"
#include "platform/fmx/FMX.SystemClipboard.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// Copies the characters without a closing zero, so the byte count equals the string's length and
// an empty string gives an empty array.
TBytes Bytes(const std::string& s) {
    return TBytes(s.begin(), s.end());
}

// Gives each test a fresh editor that fills a 300 by 200 form. The form is both owner and parent,
// and the fixture never deletes the editor itself, so Editor must not be used once the form is
// gone.
struct VxRichEditor : fmxtest::TFormTest {
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 300, 200);
        Editor = new TvxTMSRichEditor(&Form);
        Editor->SetParent(&Form);
        Editor->SetBounds(0, 0, 300, 200);
    }
    TvxTMSRichEditor* Editor = nullptr;
};

TEST(VxRichEditorCases, IsURLAndTheLinksTheProgramOpens) {
    // The scheme may stand anywhere in the text, but a single blank at the end is enough to make
    // the answer false.
    const struct {
        const char16_t* Text;
        bool URL;
    } urls[] = {{u"see http://x", true}, {u"see http://x ", false}, {u"HTTPS://X", true}, {u"ftp://x", false}};
    for (const auto& c : urls)
        EXPECT_EQ(TvxTMSRichEditor::IsURL(c.Text), c.URL);
    // Here the scheme decides, in any case: mailto passes although IsURL would not take it, and a
    // bare "#" has no scheme at all.
    const struct {
        const char16_t* Link;
        bool Opens;
    } links[] = {{u"https://a.example/x", true}, {u"HTTP://a", true},
                 {u"mailto:bob@local", true},    {u"javascript:alert(1)", false},
                 {u"file:///etc/passwd", false}, {u"#", false}};
    for (const auto& c : links)
        EXPECT_EQ(IsOpenableLink(c.Link), c.Opens);
}

TEST(VxRichEditorCases, TheByteFormKeepsFormatsLinksAndPicturesAndRefusesTheRest) {
    // Unequal sides, so that a swap of width and height on the way through would show.
    auto picture = std::make_shared<TBitmap>(3, 2);
    picture->Clear(0xFF00FF00);
    TRichTextFormat red;
    red.Color = 0xFFFF0000;
    red.Size = 14;
    red.Family = u"DejaVu Sans";
    red.Style.Include(fsBold);
    TRichTextFormat link;
    // The ampersand and the quotes would end or alter the href attribute if they were written
    // unescaped, just as "<b>" in the first run's text would come back as a tag.
    link.Href = u"https://a.example/?q=1&r=\"2\"";
    const std::vector<TRichRun> runs{{TRichRun::rkText, u"red <b>&", red, {}},
                                     {TRichRun::rkBreak, {}, {}, {}},
                                     {TRichRun::rkText, u"link", link, {}},
                                     {TRichRun::rkPicture, {}, {}, picture}};
    std::vector<TRichRun> back;
    ASSERT_TRUE(RichRunsFromHtml(RichRunsToHtml(runs), back));
    // Stops the test here on a wrong count, since the lines below index up to back[3]. Text split
    // at its escaped characters would also give more than four runs.
    ASSERT_EQ(back.size(), 4u);
    EXPECT_EQ(back[0].Text, u"red <b>&");
    EXPECT_EQ(back[0].Format, red);
    EXPECT_EQ(back[1].Kind, TRichRun::rkBreak);
    EXPECT_EQ(back[2].Format.Href, link.Href);
    // The kind must hold before Picture is dereferenced.
    ASSERT_EQ(back[3].Kind, TRichRun::rkPicture);
    EXPECT_EQ(back[3].Picture->GetWidth(), 3);
    EXPECT_EQ(back[3].Picture->GetPixel(1, 1), 0xFF00FF00);

    // What no message of ours holds is dropped; the text stays readable.
    const struct {
        const char* Html;
        const char16_t* Text;
        const char16_t* Href;
        size_t Pictures;
    } cases[] = {
        {"a<script>alert(1)</script>b", u"ab", u"", 0},
        {"<a href=\"javascript:alert(1)\">x</a>", u"x", u"", 0},
        {"<a href='https://ok'>y</a>", u"y", u"https://ok", 0},
        {"<img src=\"http://tracker/p.png\">z", u"z", u"", 0},
        {"<img src=\"file:///etc/passwd\">z", u"z", u"", 0},
        {"<object data=\"x\">in</object>t<!-- c -->", u"t", u"", 0},
        {"<b>bold</b", u"bold</b", u"", 0},                                        // an unfinished tag is text
        {"x<a title=\"open <b>bold</b>", u"x<a title=\"open <b>bold</b>", u"", 0}, // and so is all after it
        {"<<b>b</b><a", u"<b<a", u"", 0},
        {"&&amp;&#59;&;&verylongname;", u"&&;&;&verylongname;", u"", 0},
        {"&lt;&#65;&#x42;&bogus;", u"<AB&bogus;", u"", 0},
        // The names browsers write into copied text, and characters beyond the first 65536.
        {"it&rsquo;s &eacute;t&eacute; &#x1F600;", u"it\u2019s \u00E9t\u00E9 \U0001F600", u"", 0},
    };
    // Each case joins the text of its runs and compares the whole. In "<<b>b</b><a" the first "<"
    // opens no tag and stays, the two b tags go, and the unfinished "<a" stays, which leaves
    // "<b<a". Entities are decoded once only: the "&" from "&amp;" and the ";" from "&#59;" are
    // not read again as a new entity.
    for (const auto& c : cases) {
        std::vector<TRichRun> out;
        ASSERT_TRUE(RichRunsFromHtml(Bytes(c.Html), out)) << c.Html;
        String text, href;
        size_t pictures = 0;
        for (const TRichRun& r : out) {
            text += r.Text;
            // Keeps the last link found, which is enough because no case holds more than one.
            if (!r.Format.Href.empty()) href = r.Format.Href;
            pictures += r.Kind == TRichRun::rkPicture;
        }
        EXPECT_EQ(text, c.Text) << c.Html;
        EXPECT_EQ(href, c.Href) << c.Html;
        EXPECT_EQ(pictures, c.Pictures) << c.Html;
    }
    std::vector<TRichRun> out;
    // One byte over the limit, 8388609 in all, and plain letters, so that nothing but the size can
    // be the reason for refusal.
    EXPECT_FALSE(RichRunsFromHtml(TBytes(cMaxRichContentBytes + 1, 'a'), out)) << "too big";
    EXPECT_TRUE(out.empty());
}

TEST(VxRichEditorCases, TheRtfOfSavingAndPrintingEscapesTextAndKeepsFormatsLinksAndPictures) {
    TRichTextFormat bold;
    bold.Family = u"Serif";
    bold.Size = 12;
    bold.Color = 0xFFFF0000;
    bold.Style.Include(fsBold);
    TRichTextFormat link;
    link.Href = u"https://x.test/?q=\"1\"";
    TRichTextFormat script = link;
    // Differs from the run before only in its scheme: its text must still be written, but with no
    // HYPERLINK field around it.
    script.Href = u"javascript:alert(1)";
    const std::vector<TRichRun> runs{{TRichRun::rkText, u"a\\b{c}", {}, {}},
                                     {TRichRun::rkBreak, {}, {}, {}},
                                     {TRichRun::rkText, u"Gr\u00FC\u00DFe \U0001F600", bold, {}},
                                     {TRichRun::rkText, u"site", link, {}},
                                     {TRichRun::rkText, u"js", script, {}}};
    EXPECT_EQ(RichRunsToRtf(runs, u"Sans", 10),
              "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil Sans;}{\\f1\\fnil Serif;}}"
              "{\\colortbl;\\red255\\green0\\blue0;}\n"
              "\\pard\\plain {\\f0\\fs20 a\\\\b\\{c\\}}\\par\n"
              "{\\f1\\fs24\\cf1\\b Gr\\u252?\\u223?e \\u-10179?\\u-8704?}"
              "{\\field{\\*\\fldinst{HYPERLINK \"https://x.test/?q=%221%22\"}}{\\fldrslt{\\f0\\fs20 site}}}"
              "{\\f0\\fs20 js}\\par\n}");

    // A picture goes as PNG in hex, its goal size in twips.
    auto picture = std::make_shared<TBitmap>(2, 1);
    picture->Clear(0xFF00FF00);
    const std::string rtf = RichRunsToRtf({{TRichRun::rkPicture, {}, {}, picture}}, u"Sans", 10);
    // At 15 twips a pixel, 2 by 1 pixels give 30 by 15. The hex digits are the first four bytes of
    // the PNG signature; the rest depends on the encoder and is not compared.
    const std::string head = "{\\pict\\pngblip\\picw2\\pich1\\picwgoal30\\pichgoal15\n89504e47";
    EXPECT_NE(rtf.find(head), std::string::npos) << rtf.substr(0, 200);
}

TEST_F(VxRichEditor, AnEmptyEditorGivesNoBytesAndLoadingAppendsToTheContent) {
    EXPECT_TRUE(Editor->GetContentAsRTEBytes().empty());
    EXPECT_FALSE(Editor->HasContent());
    const TBytes bytes = Bytes("<span>one</span>");
    ASSERT_TRUE(Editor->SetContentAsRTEBytes(bytes));
    ASSERT_TRUE(Editor->SetContentAsRTEBytes(Bytes("<br><span style=\"color:#0000ffff\">two</span>")));
    EXPECT_EQ(Editor->GetPlainText(), u"one\r\ntwo");
    // The HTML colour carries its alpha last, TAlphaColor first, so #0000ffff is 0xFF0000FF.
    // Position 5 falls within "two" whether the break counts as one position or two.
    EXPECT_EQ(Editor->FormatAt(5).Color, 0xFF0000FFu);
    EXPECT_TRUE(Editor->HasContent());
    Editor->ClearContent();
    EXPECT_TRUE(Editor->GetContentAsRTEBytes().empty());
}

TEST_F(VxRichEditor, AFormattedPasteTakesTheEditorsInitialFormatWhenFormatChangesAreOff) {
    if (!SysClipboardAvailable()) GTEST_SKIP() << "no clipboard";
    // A copy taken before the paste, to compare with afterwards.
    const TFont initial = Editor->GetFont();
    Editor->SetAllowTextFormatChanges(false);
    SysClipboardClear();
    SysClipboardAddData(u"text/html",
                        Bytes("<b><span style=\"color:red;font-size:30pt;font-family:Serif\">bold red</span></b>"));
    Editor->SetFocus();
    Editor->PasteFromClipboard();
    EXPECT_EQ(Editor->GetPlainText(), u"bold red");
    // The first letter, the blank and the last letter of "bold red", so a format reset over only
    // part of the text would be noticed.
    for (int pos : {0, 4, 7}) {
        const TRichTextFormat f = Editor->FormatAt(pos);
        EXPECT_FALSE(f.Style.Contains(fsBold));
        // The size is expected cut to a whole number: an initial 12.5 would come back as 12.
        EXPECT_EQ(f.Size, float(int(initial.Size)));
        EXPECT_EQ(f.Family, initial.Family);
        EXPECT_NE(f.Color, 0xFFFF0000u);
    }
    // With changes allowed the pasted format stays.
    Editor->ClearContent();
    Editor->SetAllowTextFormatChanges(true);
    // The clipboard still holds the same HTML, so only the switch differs between the two pastes.
    Editor->PasteFromClipboard();
    EXPECT_TRUE(Editor->FormatAt(0).Style.Contains(fsBold));
    EXPECT_EQ(Editor->FormatAt(0).Color, 0xFFFF0000u);
}

// Plain text pastes line by line: each LF or CR LF a break, empty lines kept.
TEST_F(VxRichEditor, APlainPasteBreaksItsLines) {
    if (!SysClipboardAvailable()) GTEST_SKIP() << "no clipboard";
    SysClipboardClear();
    SysClipboardSetText(u"one\r\ntwo\n\nthree\n");
    Editor->SetFocus();
    Editor->PasteFromClipboard();
    // Four line ends go in, one as CR LF and three as LF, and four come out as CR LF, the one
    // after "three" included.
    EXPECT_EQ(Editor->GetPlainText(), u"one\r\ntwo\r\n\r\nthree\r\n");
}

TEST_F(VxRichEditor, ALinkEditedIntoNoURLStopsBeingALink) {
    TRichTextFormat link;
    link.Href = u"http://a";
    Editor->AppendRuns({{TRichRun::rkText, u"http://a", link, {}}});
    Editor->SetFocus();
    Editor->GoToTextEnd();
    Type(u"b");
    EXPECT_EQ(Editor->LinkAt(0), u"http://a") << "still a URL";
    Editor->GoToTextBegin();
    Key(vkDelete);
    EXPECT_EQ(Editor->GetPlainText(), u"ttp://ab");
    EXPECT_EQ(Editor->LinkAt(0), u"");
    EXPECT_EQ(Editor->LinkAt(6), u"");
}

TEST(VxStringGridCases, RowsTakeTheValuesTheirColumnsHaveAndMoveUpOnDelete) {
    TvxStringGrid grid;
    grid.SetColumnCount(2);
    // Rows are told apart by the address of their object, so these need no content.
    TObject a, b, c, unknown;
    EXPECT_EQ(grid.AddRow(&a, {u"a0", u"a1", u"ignored"}), 0);
    // Cells are addressed by column first, then row.
    EXPECT_EQ(grid.GetCells(1, 0), u"a1");
    EXPECT_EQ(grid.GetCells(2, 0), u"") << "the third value had no column";
    grid.AddRow(&b, {u"b0", u"b1"});
    grid.AddRow(&c, {u"c0"});
    EXPECT_EQ(grid.FindObject(&unknown), -1);
    EXPECT_EQ(grid.FindObject(&c), 2);
    int told = -1;
    // Starting from -1, told shows both that the event came and which row it named.
    grid.OnDeletion = [&](TObject*, int row) { told = row; };
    grid.DeleteRow(0);
    EXPECT_EQ(told, 0);
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetCells(0, 0), u"b0");
    // The tag object has to move up together with the cells, or FindObject would lead to the wrong
    // row.
    EXPECT_EQ(grid.GetTagObject(0), &b);
    EXPECT_EQ(grid.GetCells(0, 1), u"c0");
    EXPECT_EQ(grid.GetTagObject(1), &c);
    // Updating replaces the row's object as well as its values, so row 1 changes from c to a.
    EXPECT_EQ(grid.UpdateRow(1, &a, {u"x"}), 1);
    EXPECT_EQ(grid.FindObject(&a), 1);
    // Only two rows are left, so row 5 does not exist and -1 reports that nothing was updated.
    EXPECT_EQ(grid.UpdateRow(5, &a, {u"x"}), -1);
    // Deletes from the bottom, so that the remaining index stays valid.
    grid.DeleteRow(1);
    grid.DeleteRow(0);
    EXPECT_EQ(grid.GetRowCount(), 0);
    EXPECT_EQ(grid.FindObject(&b), -1);
}

} // namespace
