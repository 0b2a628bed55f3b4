// Printing lines to a PDF (read back with poppler's word boxes) and the coordinate helpers.
#include "controls/HX.View.Layout.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "controls/FMX.vxImageCheckbox.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Printer.h"
#include "testing/TestSupport.h"

namespace {

// One word of the printed page. Pages count from 1, and Y and Bottom are the top and bottom edges
// of its box, growing down the page.
struct TWord {
    int Page;
    double X, Y, Bottom;
    std::string Text;
};

// The words of a PDF with their boxes, in reading order, from pdftotext -bbox.
std::vector<TWord> Words(const std::string& pdf, double& pageHeight) {
    std::string out;
    // The final "-" sends the result to standard output, where RunCommand collects it.
    EXPECT_EQ(vxtest::RunCommand({vxtest::FindProgram("pdftotext"), "-bbox", pdf, "-"}, &out, 60000), 0) << out;
    std::vector<TWord> words;
    int page = 0;
    const std::regex pageRe(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
    const std::regex wordRe(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        // A page element comes before its words, so counting these elements gives each following
        // word its page number. pageHeight ends up as the last page's height.
        if (std::regex_search(line, m, pageRe)) {
            ++page;
            pageHeight = std::stod(m[2]);
        } else if (std::regex_search(line, m, wordRe))
            words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), m[4]});
    }
    return words;
}

// Answers the first match in reading order. The pointer leads into the vector and is good only
// while that vector lives unchanged.
const TWord* Find(const std::vector<TWord>& words, const std::string& text) {
    for (const auto& w : words)
        if (w.Text == text) return &w;
    return nullptr;
}

TEST(PrintStrings, LinesWrapLeaveBlankLinesAndBreakPagesIntoAPdf) {
    VX_REQUIRE_PROGRAM("pdftotext");
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    vxtest::TempDir dir;
    // The printer is shared by the whole program, so its file name is kept and put back after
    // printing.
    const String before = Printer().GetOutputFileName();
    Printer().SetOutputFileName(UTF8Decode(dir.File("out.pdf")));

    TStringList lines;
    lines.Add(u"Alpha");
    lines.Add(u"   "); // blank after trimming: one line of space
    lines.Add(u"Bravo");
    lines.Add(u"Charlie");
    // Sixty words are far too wide for one row, which forces wrapping.
    String longLine;
    for (int i = 0; i < 60; ++i)
        longLine += u"word" + IntToStr(i) + u" ";
    lines.Add(longLine);
    lines.Add(u"Delta");
    // Enough rows to run past the end of the first page.
    for (int i = 0; i < 150; ++i)
        lines.Add(u"Row" + IntToStr(i));
    ASSERT_TRUE(PrintStrings(lines));
    Printer().SetOutputFileName(before);

    double pageHeight = 0;
    const auto words = Words(dir.File("out.pdf"), pageHeight);
    const TWord *alpha = Find(words, "Alpha"), *bravo = Find(words, "Bravo"), *charlie = Find(words, "Charlie");
    ASSERT_TRUE(alpha && bravo && charlie);
    // Bravo and Charlie are neighbouring single-row lines, so their distance is the height of one
    // row, the unit for the checks below.
    const double step = charlie->Y - bravo->Y;
    EXPECT_GT(step, 0);
    EXPECT_NEAR(bravo->Y - alpha->Y, 2 * step, 0.5) << "the blank line leaves one line of space";

    // The long line wraps: its words come on several rows, each inside the page, and Delta follows it.
    const TWord *first = Find(words, "word0"), *last = Find(words, "word59"), *delta = Find(words, "Delta");
    ASSERT_TRUE(first && last && delta);
    EXPECT_NEAR(first->Y, charlie->Y + step, 0.5);
    // Two steps below the first row means the text took at least three rows; the half unit allows
    // for rounding in the PDF.
    EXPECT_GE(last->Y, first->Y + 2 * step - 0.5);
    // Delta directly below the last wrapped row shows that y moved on by the measured height of
    // the whole paragraph, not by one row.
    EXPECT_NEAR(delta->Y, last->Y + step, 0.5);
    EXPECT_LT(first->X, 20); // rows start at the margin: 1 % of the page's width

    // Page breaks: every row once, in order, none below the bottom margin.
    std::map<int, int> pageOf;
    for (const auto& w : words)
        if (w.Text.rfind("Row", 0) == 0) {
            // Checked before the number is stored, so a row printed twice, such as once on each
            // side of a page break, is caught.
            EXPECT_EQ(pageOf.count(std::stoi(w.Text.substr(3))), 0u) << w.Text;
            pageOf[std::stoi(w.Text.substr(3))] = w.Page;
            EXPECT_LE(w.Bottom, pageHeight * 0.99 + 0.5) << w.Text;
        }
    // Together with the check for repeats, this proves that no row was lost at a break.
    ASSERT_EQ(pageOf.size(), 150u);
    EXPECT_GE(pageOf[149], 2);
    for (int i = 1; i < 150; ++i)
        EXPECT_GE(pageOf[i], pageOf[i - 1]);
    // The highest word on page 2 is searched by position, as which row lands there depends on the
    // font and page size.
    const TWord* topRow = nullptr;
    for (const auto& w : words)
        if (w.Page == 2 && (!topRow || w.Y < topRow->Y)) topRow = &w;
    ASSERT_TRUE(topRow);
    EXPECT_NEAR(topRow->Y, alpha->Y, 0.5) << "a new page starts at the top margin";
}

TEST(ViewLayout, PointsBetweenTheScreenAndAControl) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TForm form(nullptr);
    // Each level has its own offset, so a forgotten one shows in the result: the form at (100,
    // 50), the panel at (10, 20) and the inner control at (5, 5).
    form.SetBounds(100, 50, 400, 300);
    auto* panel = new TControl(&form);
    panel->SetParent(&form);
    panel->SetBoundsRect(TRectF(10, 20, 210, 220));
    auto* inner = new TControl(&form);
    inner->SetParent(panel);
    inner->SetBoundsRect(TRectF(5, 5, 55, 35));

    const TPointF s = ControlToScreenPoint(inner, 1, 2);
    // 100 + 10 + 5 + 1 = 116 across and 50 + 20 + 5 + 2 = 77 down.
    EXPECT_EQ(s, TPointF(116, 77));
    EXPECT_EQ(ScreenToControlPoint(inner, s.X, s.Y), TPointF(1, 2));
    TControl loose(nullptr);
    EXPECT_EQ(ControlToScreenPoint(&loose, 3, 4), TPointF(3, 4)); // on no form: unchanged
    EXPECT_EQ(FormBoundsRect(&form), TRectF(100, 50, 500, 350));
    EXPECT_EQ(FormBoundsRect(nullptr), TRectF());
    EXPECT_TRUE(PointInSplitter(panel, {10, 20}));
    EXPECT_TRUE(PointInSplitter(panel, {210, 220})); // bounds included
    // The panel spans 10 to 210 across, so half a pixel beyond its right edge is already outside.
    EXPECT_FALSE(PointInSplitter(panel, {210.5f, 100}));
    EXPECT_EQ(NoticeFormPosition(), TFormPosition::MainFormCenter);

    // The panel is both parent and tag here; it changes because it is the tag, as the helpers
    // never touch parents.
    inner->SetTagObject(panel);
    SetControlAndTagEnabled(inner, false);
    EXPECT_FALSE(inner->GetEnabled());
    EXPECT_FALSE(panel->GetEnabled());
    SetControlAndTagVisible(inner, false);
    EXPECT_FALSE(panel->GetVisible());
}

} // namespace

namespace {

TEST(ViewLayout, ChecksTravelBetweenMenuItemsAndButtonsThatStayPressed) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TMenuItem item;
    TSpeedButton button;
    button.StaysPressed = true;
    // Each is the other's tag, so the same pair can be driven from either side.
    item.SetTagObject(&button);
    button.SetTagObject(&item);

    SetControlAndTagChecked(&item, true);
    EXPECT_TRUE(item.GetIsChecked());
    EXPECT_TRUE(button.GetIsPressed());
    SetControlAndTagChecked(&button, false);
    EXPECT_FALSE(button.GetIsPressed());
    EXPECT_FALSE(item.GetIsChecked());

    // The item is changed directly, which leaves the button behind; the sync call must then bring
    // it level.
    item.SetIsChecked(true);
    EXPECT_TRUE(SyncMenuItemButtonCheck(&item));
    EXPECT_TRUE(button.GetIsPressed());
    // Now the button is the source. The answer is false because that is the value copied, not
    // because the call failed.
    button.SetIsPressed(false);
    EXPECT_FALSE(SyncMenuItemButtonCheck(&button));
    EXPECT_FALSE(item.GetIsChecked());

    // A layout is neither a menu item nor a button, and null fails the same casts.
    TLayout other;
    EXPECT_FALSE(SyncMenuItemButtonCheck(&other));
    EXPECT_FALSE(SyncMenuItemButtonCheck(nullptr));
    TSpeedButton loose; // does not stay pressed: left alone
    SetControlAndTagChecked(&loose, true);
    EXPECT_FALSE(loose.GetIsPressed());
}

TEST(ViewLayout, ARealignedScrollBoxKeepsItsViewportInsideTheContent) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TScrollBox box;
    // Without scroll bars the viewport can take the box's full 100 by 100, on which the expected
    // offsets rest.
    box.ShowScrollBars = false;
    box.SetBounds(0, 0, 100, 100);
    auto* child = new TRectangle(nullptr);
    child->SetParent(&box);
    child->SetBounds(0, 0, 100, 400);
    RealignScrollBox(&box);
    // 250 + 100 = 350 is within the content's 400, so the realignment must not move it.
    box.SetViewportPosition({0, 250});
    RealignScrollBox(&box);
    EXPECT_EQ(250, box.GetViewportPosition().Y) << "inside the content: kept";
    // The same 350 now exceeds 300, so the offset drops to 300 - 100 = 200.
    child->SetHeight(300);
    RealignScrollBox(&box);
    EXPECT_EQ(200, box.GetViewportPosition().Y) << "the content's end at the viewport's end";
    // The content is shorter than the viewport, so the offset returns to 0 instead of becoming 80
    // - 100 = -20.
    child->SetHeight(80);
    RealignScrollBox(&box);
    EXPECT_EQ(0, box.GetViewportPosition().Y) << "everything fits";
    RealignScrollBox(nullptr);
}

TEST(ViewLayout, ATextTemplateFillsTheMemoAndARichOneDoesNot) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TMemo memo;
    // A text to recognise afterwards: it must survive the rich template and give way to the plain
    // one.
    memo.SetText(u"old");
    TMessageTemplate rich;
    rich.SetMessage(u"<b>rich</b>");
    rich.SetContentType(ctHTML);
    ApplyMessageTemplateToMemo(&memo, &rich);
    EXPECT_EQ(u"old", memo.GetText());
    // Its content type is left at the default, which the helper treats as text.
    TMessageTemplate plain;
    plain.SetMessage(u"Welcome to the meeting");
    ApplyMessageTemplateToMemo(&memo, &plain);
    EXPECT_EQ(u"Welcome to the meeting", memo.GetText());
    EXPECT_EQ((TCaretPosition{0, 0}), memo.GetCaretPosition());
    // Either argument may be null; the calls only have to return.
    ApplyMessageTemplateToMemo(nullptr, &plain);
    ApplyMessageTemplateToMemo(&memo, nullptr);
}

} // namespace

namespace {

TEST(ViewLayout, ABadgeSitsOnTheMultiImageCheckBoxsPictureByItsAlignment) {
    InitOffscreenApplication(VX_FMX_FONTS_CONF);
    TvxImageCheckbox box;
    // The odd width makes the halves uneven, so the expected values also pin down the truncation.
    box.SetBounds(0, 0, 81, 50); // W = 81, H = 50
    TFixedMultiResBitmap pictures;
    pictures.Add(1, TBitmap(24, 17)); // w = 24, h = 17
    box.SetNotSelectedBitmaps(&pictures);
    box.SetImagePaddingLeftTop(3);
    TLayout badge;
    badge.SetWidth(10); // B = 10
    badge.SetParent(&box);
    struct {
        TAlignLayout Align;
        TPointF Expected;
    } cases[] = {
        {TAlignLayout::Top, {52 - (10 - 2 + 1), 3 - 5}}, // trunc(105 / 2) = 52
        {TAlignLayout::None, {52 - (10 - 2 + 1), 3 - 5}},
        {TAlignLayout::Left, {24 + 3 - (10 - 2 + 1), 16 - 5}}, // trunc(33 / 2) = 16
        {TAlignLayout::Center, {52 - (10 - 2), 16 - 5}},
        {TAlignLayout::Right, {0, 0}},
    };
    for (const auto& c : cases) {
        box.SetImageAlign(c.Align);
        // Starting away from every expected point proves that each case sets the position itself,
        // including Right, which moves the badge to the origin.
        badge.SetPosition({99, 99});
        SetBadgePositionWithMultiImageButton(&badge, 2, 5);
        EXPECT_EQ(c.Expected, badge.GetPosition().GetPoint()) << int(c.Align);
    }
    TLayout elsewhere, loose;
    // The parent is a plain layout rather than a check box, so the badge must keep its place.
    loose.SetParent(&elsewhere);
    loose.SetPosition({7, 7});
    SetBadgePositionWithMultiImageButton(&loose, 2, 5);
    EXPECT_EQ(TPointF(7, 7), loose.GetPosition().GetPoint());
    SetBadgePositionWithMultiImageButton(nullptr, 0, 0);
}

} // namespace
