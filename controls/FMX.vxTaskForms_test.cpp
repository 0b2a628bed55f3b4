// Task dialogs answered from the main loop as a user would: what the functions return, how the panel
// lays itself out and how the expanded text and links are read.
#include "controls/FMX.vxTaskForms.h"

#include <gtest/gtest.h>

#include <functional>

#include "controls/FMX.vxTaskForms.TestSupport.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

using vxtest::OpenTaskForm;
using TAnswer = vxtest::TaskDialogAnswer;

// Items stand in the order of the captions. The control is there to be clicked because the panel
// is built before the form is shown.
TButton* CustomButton(TvxTaskForm& f, int lIndex) {
    return f.GetTaskPanel().GetCustomButtons()[lIndex].GetControl();
}

// The dialogs create real forms and controls, so the GUI is initialised before each test.
struct VxTaskDialog : ::testing::Test {
    void SetUp() override { fmxtest::InitGui(); }
};

// Each row opens a dialog whose call blocks until the answer callback clicks a button, then
// compares the number returned.
TEST_F(VxTaskDialog, CommonButtonsAnswerTheirModalResultAndCustomOnesTheirValue) {
    struct TCase {
        TvxTaskButtons Common;
        std::vector<String> Custom;
        TvxTaskButton Click; // tbNone: the custom button below
        int CustomIndex;
        int Result;
    };
    // Common buttons answer with their modal results, here 6, 7 and 2. Custom ones answer 100 plus
    // their index, so "Discard" gives 101. The last row has both kinds and shows that a custom
    // button doesn't disturb the answer of Cancel.
    const TCase cases[] = {
        {{tbYes, tbNo}, {}, tbYes, 0, 6},
        {{tbYes, tbNo}, {}, tbNo, 0, 7},
        {{}, {u"Keep", u"Discard"}, TvxTaskButton(tbNone), 0, 100},
        {{}, {u"Keep", u"Discard"}, TvxTaskButton(tbNone), 1, 101},
        {{tbOK, tbCancel}, {u"Later"}, tbCancel, 0, 2},
    };
    for (const TCase& c : cases) {
        // Created before the dialog call, which returns only once the dialog has been answered.
        TAnswer answer([&](TvxTaskForm& f) {
            TButton* b = c.Click == tbNone ? CustomButton(f, c.CustomIndex)
                                           : f.GetTaskPanel().GetButtonArea().GetControl(c.Click);
            // A failed ASSERT leaves just this lambda, not the test.
            ASSERT_NE(b, nullptr);
            b->Click();
        });
        // The null owner sends the dialog down the branch that passes the position on without
        // centring by hand.
        EXPECT_EQ(
            TaskMessageDlg(itConfirmation, u"Leave the meeting?", u"Recording stops.", c.Custom, c.Common, 4, nullptr),
            c.Result);
    }
    EXPECT_EQ(OpenTaskForm(), nullptr) << "the dialog frees its form";
}

// Clicks Help, Close and OK in one dialog; only the last may end the modal loop.
TEST_F(VxTaskDialog, HelpAndCloseReportTheClickAndLeaveTheDialogOpen) {
    std::vector<TvxTaskButton> clicked;
    TAnswer answer([&](TvxTaskForm& f) {
        TvxTaskPanel& p = f.GetTaskPanel();
        // Hooked in while the dialog is already open. The vector is declared outside the callback,
        // so it can be checked after the form is gone.
        p.OnButtonClicked = [&](TObject*, TvxTaskButton b) { clicked.push_back(b); };
        p.GetButtonArea().GetControl(tbHelp)->Click();
        p.GetButtonArea().GetControl(tbClose)->Click();
        // Still visible after two clicks, so neither of them closed the form, though the panel
        // remembers Close as the latest.
        EXPECT_TRUE(f.GetVisible());
        EXPECT_EQ(p.GetClickedButton(), tbClose);
        p.GetButtonArea().GetControl(tbOK)->Click();
    });
    // The result comes from OK alone; the earlier clicks leave no trace in it.
    EXPECT_EQ(TaskMessageDlg(itInformation, u"Help", u"", {}, {tbOK, tbHelp, tbClose}, 4, nullptr), mrOk);
    EXPECT_EQ(clicked, (std::vector<TvxTaskButton>{tbHelp, tbClose, tbOK}));
}

// The index is both input and output: it presets an item, and it changes only when an item is
// selected at the end.
TEST_F(VxTaskDialog, TheRadioIndexIsThePickedItemOrStaysAsItCame) {
    const std::vector<String> captions{u"Speaker", u"Headset", u"Phone"};
    struct TCase {
        int Incoming;
        int Pick; // -1: none
        int Outgoing;
    };
    // With -1 and no pick nothing is selected, so -1 survives. With 1 coming in and item 0 picked,
    // the stored value 200 minus 200 gives 0.
    for (const TCase c : {TCase{-1, -1, -1}, TCase{-1, 2, 2}, TCase{1, -1, 1}, TCase{1, 0, 0}}) {
        int index = c.Incoming;
        bool checked = false;
        TAnswer answer([&](TvxTaskForm& f) {
            TvxTaskRadioButtons& radios = f.GetTaskPanel().GetRadioButtons();
            for (int i = 0; i < radios.Count(); ++i) {
                EXPECT_EQ(radios[i].GetValue(), 200 + i);
                // For an incoming -1 the comparison is false for every i, so no item may start out
                // checked.
                EXPECT_EQ(radios[i].GetControl()->GetIsChecked(), i == c.Incoming);
            }
            if (c.Pick >= 0) {
                // The click goes to the control, while the loop below reads the items, so the
                // state has to travel from one to the other.
                radios[c.Pick].GetControl()->Click();
                for (int i = 0; i < radios.Count(); ++i)
                    EXPECT_EQ(radios[i].GetChecked(), i == c.Pick) << "only the picked item stays checked";
            }
            f.GetTaskPanel().GetButtonArea().GetControl(tbOK)->Click();
        });
        // The returned button is ignored here; the outcome is in index.
        TaskMessageDlgEx(itNone, u"Audio", u"", captions, index, {}, {}, checked, {}, {}, {tbOK}, 4, nullptr, {});
        EXPECT_EQ(index, c.Outgoing) << c.Incoming << " " << c.Pick;
    }
}

// Checks how the bars divide the text and which captions the toggle shows before and after a
// click.
TEST_F(VxTaskDialog, TheExpandedTextSplitsIntoInformationExpandAndCollapseTexts) {
    struct TCase {
        String Text, Info, Expand, Collapse, Button;
    };
    // Button is the caption of the toggle while collapsed. The last row gives no expand text, so
    // the panel's own "Expand" appears; the last two give no collapse text, so "Collapse" is
    // expected after the click.
    const TCase cases[] = {
        {u"info|expand|collapse", u"info", u"expand", u"collapse", u"expand"},
        {u"info|expand", u"info", u"expand", u"", u"expand"},
        {u"info", u"info", u"", u"", u"Expand"},
    };
    for (const TCase& c : cases) {
        int index = -1;
        bool checked = false;
        TAnswer answer([&](TvxTaskForm& f) {
            TvxTaskExpandedInformation& info = f.GetTaskPanel().GetExpandedInformation();
            // Index 0 is the first line of the information text.
            EXPECT_EQ(UTF8Encode(info.GetInfo()[0]), UTF8Encode(c.Info));
            EXPECT_EQ(UTF8Encode(info.GetExpandText()), UTF8Encode(c.Expand));
            EXPECT_EQ(UTF8Encode(info.GetCollapseText()), UTF8Encode(c.Collapse));
            ASSERT_NE(info.GetControl(), nullptr);
            EXPECT_EQ(UTF8Encode(info.GetControl()->GetText()), UTF8Encode(c.Button));
            // Taken before the click, as the click itself changes the panel's height.
            const float collapsedHeight = f.GetTaskPanel().GetHeight();
            info.GetControl()->Click();
            EXPECT_TRUE(f.GetTaskPanel().IsExpanded());
            EXPECT_EQ(UTF8Encode(info.GetControl()->GetText()),
                      UTF8Encode(c.Collapse.empty() ? String(u"Collapse") : c.Collapse));
            EXPECT_GT(f.GetTaskPanel().GetHeight(), collapsedHeight) << "the information takes room";
            // The form has to grow along with the panel, or the expanded part would be cut off.
            EXPECT_EQ(f.GetClientHeight(), int(f.GetTaskPanel().GetHeight()));
            f.GetTaskPanel().GetButtonArea().GetControl(tbOK)->Click();
        });
        TaskMessageDlgEx(itNone, u"Details", u"", {}, index, c.Text, {}, checked, {}, {}, {tbOK}, 4, nullptr, {});
    }
}

// Covers the check state in both directions and the dialog's caption for three icons.
TEST_F(VxTaskDialog, TheVerificationStateComesBackAndTitlesFollowTheIcon) {
    // Set before the dialogs open, because a dialog without an icon takes this title as its
    // caption.
    Application->SetTitle(u"Conference");
    struct TCase {
        TvxTaskIconType Icon;
        const char* Caption;
    };
    // itNone shows the application title, itShield shows no caption and itWarning brings its own.
    for (const TCase c : {TCase{itNone, "Conference"}, TCase{itShield, ""}, TCase{itWarning, "Warning"}}) {
        // The shield row starts checked and the others unchecked, so one click is tested both
        // ways.
        bool checked = c.Icon == itShield;
        TAnswer answer([&](TvxTaskForm& f) {
            EXPECT_EQ(UTF8Encode(f.GetCaption()), c.Caption);
            f.GetTaskPanel().GetVerification().GetControl()->Click();
            f.GetTaskPanel().GetButtonArea().GetControl(tbOK)->Click();
        });
        TaskMessageDlgWithVerification(c.Icon, u"Saved", u"", u"Don't show this again", checked, {}, {tbOK}, 4,
                                       nullptr);
        // Unchecked rows must come back true and the shield row false.
        EXPECT_EQ(checked, c.Icon != itShield) << "one click toggled what came in";
    }
    // The title belongs to the whole application, so it is reset for the tests that follow.
    Application->SetTitle(u"");
}

// The panel alone: what its build measures and where it puts the parts.
struct VxTaskPanel : ::testing::Test {
    // Owns the panel created in SetUp, which is why the raw pointer is not deleted here.
    TForm Form;
    TvxTaskPanel* Panel = nullptr;
    void SetUp() override {
        fmxtest::InitGui();
        Panel = new TvxTaskPanel(&Form);
        Panel->SetParent(&Form);
    }
};

// Builds the same panel twice, first with little text and then with a lot, to reach both ends of
// the width range.
TEST_F(VxTaskPanel, WidthStaysBetweenMinimumAndMaximumAndShortContentKeeps95) {
    Panel->GetContent().SetInstruction(u"Hi");
    Panel->BuildPanel();
    // With a two-letter instruction the minimums decide: 350 wide and 95 high, so the button area
    // starts at 95.
    EXPECT_EQ(Panel->GetWidth(), 350);
    EXPECT_EQ(Panel->GetContent().GetHeight(), 95);
    EXPECT_EQ(Panel->GetButtonArea().GetTop(), 95);
    // No buttons were set, yet OK and Cancel are found below, so they are the area's defaults.
    const TvxTaskButtonArea& area = Panel->GetButtonArea();
    EXPECT_EQ(Panel->GetHeight(), 95 + area.GetHeight());
    EXPECT_EQ(Form.GetClientWidth(), 350) << "the form takes the panel's size";

    // Cancel right of OK, both right-aligned 14 from the edge, 8 apart.
    TButton* ok = area.GetControl(tbOK);
    TButton* cancel = area.GetControl(tbCancel);
    ASSERT_TRUE(ok && cancel);
    // The right edge of Cancel is at 350 - 14 = 336, and OK ends 8 to the left of where Cancel
    // begins.
    EXPECT_EQ(cancel->GetBoundsRect().Right, 350 - 14);
    EXPECT_EQ(ok->GetBoundsRect().Right, cancel->GetPosition().GetX() - 8);
    EXPECT_EQ(ok->GetPosition().GetY(), area.GetTop() + 14);

    // 400 letters without a space need more than the maximum, so the width stops at 700. It also
    // shows that a built panel can be built again.
    Panel->GetContent().GetText().SetText(String(400, u'x'));
    Panel->BuildPanel();
    EXPECT_EQ(Panel->GetWidth(), 700);
    EXPECT_GT(Panel->GetContent().GetHeight(), 95 - 1);
}

// Also checks that a button can be disabled both before and after its control exists.
TEST_F(VxTaskPanel, CustomButtonsStandLeftOfTheCommonOnesInTheirOrder) {
    Panel->GetButtonArea().SetButtons({tbOK});
    for (const char16_t* caption : {u"First", u"Second"})
        Panel->GetCustomButtons().Add().SetCaption(caption);
    // No value was set: the collection numbers its items from 100 itself, as the dialog function
    // does.
    EXPECT_EQ(Panel->GetCustomButtons()[1].GetValue(), 101);
    Panel->BuildPanel();
    TButton* first = Panel->GetCustomButtons()[0].GetControl();
    TButton* second = Panel->GetCustomButtons()[1].GetControl();
    TButton* ok = Panel->GetButtonArea().GetControl(tbOK);
    EXPECT_LT(first->GetPosition().GetX(), second->GetPosition().GetX());
    // The custom buttons join the row of the common ones with the same gap of 8.
    EXPECT_EQ(second->GetBoundsRect().Right + 8, ok->GetPosition().GetX());
    // A disabled wish before the build waits for it; after it, the control follows at once.
    Panel->EnableButton(tbCancel, false);
    // Cancel was disabled while it was not yet among the buttons; this adds it, and the build has
    // to apply the earlier wish.
    Panel->GetButtonArea().SetButtons({tbOK, tbCancel});
    Panel->BuildPanel();
    EXPECT_FALSE(Panel->GetButtonArea().GetControl(tbCancel)->GetEnabled());
    // No build follows, so the existing control itself must change.
    Panel->EnableButton(tbOK, false);
    EXPECT_FALSE(Panel->GetButtonArea().GetControl(tbOK)->GetEnabled());
}

// With the information expanded and placed in the footer, the parts stack as buttons, footer text,
// information.
TEST_F(VxTaskPanel, InformationShownInTheFooterStartsBelowIt) {
    auto& info = Panel->GetExpandedInformation();
    info.SetVisible(true);
    info.SetExpanded(true);
    info.SetShowInFooter(true);
    info.GetInfo().SetText(u"Server: eu-3");
    Panel->GetFooter().SetVisible(true);
    Panel->GetFooter().SetText(u"Footer");
    Panel->BuildPanel();
    const TvxTaskFooter& footer = Panel->GetFooter();
    // The text height depends on the font, so it is measured instead of written as a fixed number.
    const int textHeight = Panel->MeasureText(u"Footer").cy;
    EXPECT_EQ(footer.GetTop(), Panel->GetButtonArea().GetTop() + Panel->GetButtonArea().GetHeight());
    // The information starts 28 plus the measured text height below the footer's top.
    EXPECT_EQ(info.GetInfoTop(), footer.GetTop() + textHeight + 28);
    // The panel ends with the footer, so the information is counted in the footer's height and
    // adds no section of its own.
    EXPECT_EQ(Panel->GetHeight(), footer.GetTop() + footer.GetHeight());
}

// A plain test without the GUI fixture, since the parser works on strings alone.
TEST(VxTaskLinks, TheTagIsRemovedAndItsQuotedTargetKept) {
    struct TCase {
        const char16_t* Text;
        const char* Shown;
        const char* Target;
    };
    // Both kinds of quote are stripped from the target. A tag without '=' is removed but gives no
    // target, and a closing tag ahead of the opening one leaves the text as it was.
    const TCase cases[] = {
        {u"See <a href=\"https://example.test/help\">the help</a>", "See the help", "https://example.test/help"},
        {u"See <a href='x'>this</a> now", "See this now", "x"},
        {u"<a name>plain</a>", "plain", ""},
        {u"no link at all", "no link at all", ""},
        {u"</a> before <a href=x>", "</a> before <a href=x>", ""},
    };
    for (const TCase& c : cases) {
        const TvxLinkText link = ParseLinkText(c.Text);
        EXPECT_EQ(UTF8Encode(link.Text), c.Shown);
        EXPECT_EQ(UTF8Encode(link.Target), c.Target);
    }
}

} // namespace
