// The coloured rows' state objects and the hot-row tracking of their hosts, on an offscreen form with
// the default style.
#include "controls/FMX.vxColoredListBox.h"

#include <gtest/gtest.h>

#include "controls/FMX.vxColoredTreeView.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

// False means either that the style lacks the object or that it is hidden; the tests do not tell
// the two apart.
bool Shown(const TStyledControl& ARow, const char16_t* AName) {
    TFmxObject* o = ARow.FindStyleResource(AName);
    return o && o->AsControl()->GetVisible();
}

// Which of the state objects a row shows, in a fixed order.
std::vector<String> ShownObjects(const TStyledControl& ARow) {
    // The order here is the one the expected lists must follow. It differs from the slot order, as
    // the mouse-over names come after the highlighted ones.
    std::vector<String> r;
    for (const char16_t* name :
         {u"background", u"background1", u"selectedbackground", u"selectedbackground1", u"highlightedbackground",
          u"highlightedbackground1", u"mouseoverbackground", u"mouseoverbackground1", u"mouseoverhighlightedbackground",
          u"mouseoverhighlightedbackground1"})
        if (Shown(ARow, name)) r.push_back(name);
    return r;
}

// Reports whatever position the test puts in Pos, which lets a test choose where DoMouseLeave
// finds the pointer, apart from the move sent to the form.
class TFixedMouse : public IFMXMouseService {
  public:
    TPointF Pos;
    TPointF GetMousePos() override { return Pos; }
};

// A list of four coloured rows at (10, 10) on a 300 by 300 form, which leaves free space to its
// right and below for leaving it.
struct VxColoredListBox : fmxtest::TFormTest {
    TvxColoredListBox* List = nullptr;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 300, 300);
        List = new TvxColoredListBox(&Form);
        List->SetBounds(10, 10, 200, 200);
        List->SetParent(&Form);
        for (int i = 0; i < 4; ++i)
            (new TvxColoredListBoxItem(&Form))->SetParent(List);
        // The tests look up style objects at once, so the rows are painted a first time here.
        Paint();
    }
    // Removes the mouse service a test may have added, so that it does not answer in the next one.
    void TearDown() override { TPlatformServices::Current().Reset(); }
    TvxColoredListBoxItem* Row(int i) const { return static_cast<TvxColoredListBoxItem*>(List->GetListItem(i)); }
    // The form's Y of a point inside row i: the list's top at 10, rows 19 high, and 5 into the
    // row. RowY(1) is 34. RowY(7) is 148, below the four rows, which end at 86, but still within
    // the list, which ends at 210.
    static float RowY(int i) { return 10 + 19.0f * float(i) + 5; }
};

TEST_F(VxColoredListBox, EachStateShowsItsObjectsByTheRules) {
    using V = std::vector<String>;
    TvxColoredListBoxItem* row = Row(0);
    EXPECT_EQ(ShownObjects(*row), V{u"background"});
    // The steps build on one another: each starts from the state the one before has left, so their
    // order is part of the test. The highlight set in the fourth step is why the mouse-over step
    // also expects the combined objects.
    const struct {
        const char* What;
        std::function<void()> Change;
        V Shown;
    } steps[] = {
        {"alternative", [&] { row->SetBackgroundColorType(bctOption1); }, V{u"background1"}},
        {"selected", [&] { List->SetItemSingleSelect(row); },
         V{u"background1", u"selectedbackground", u"selectedbackground1"}},
        {"unselected", [&] { List->ClearSelection(); }, V{u"background1"}},
        {"highlighted", [&] { row->SetHighlighted(true); },
         V{u"background1", u"highlightedbackground", u"highlightedbackground1"}},
        {"mouse over", [&] { Form.MouseMove({}, 50, RowY(0)); },
         V{u"background1", u"highlightedbackground", u"highlightedbackground1", u"mouseoverbackground",
           u"mouseoverbackground1", u"mouseoverhighlightedbackground", u"mouseoverhighlightedbackground1"}},
        {"not highlighted", [&] { row->SetHighlighted(false); },
         V{u"background1", u"mouseoverbackground", u"mouseoverbackground1"}},
        {"base", [&] { row->SetBackgroundColorType(bctBase); },
         V{u"background", u"mouseoverbackground", u"mouseoverbackground1"}},
    };
    for (const auto& step : steps) {
        step.Change();
        EXPECT_EQ(ShownObjects(*row), step.Shown) << step.What;
    }

    // A style without "background1" keeps "background" for the alternative type.
    TvxColoredListBoxItem* plain = Row(1);
    plain->SetStyleLookup(u"listboxitemstyle");
    // The new style has to be in place before the setter runs, because the setter works on the
    // objects found in it.
    Paint();
    plain->SetBackgroundColorType(bctOption1);
    EXPECT_TRUE(Shown(*plain, u"background"));
}

TEST_F(VxColoredListBox, TheHotRowChangesFromRowToRowAndAFreedOneIsForgotten) {
    Form.MouseMove({}, 50, RowY(0));
    EXPECT_EQ(List->GetHotItem(), Row(0));
    Form.MouseMove({}, 50, RowY(1));
    EXPECT_EQ(List->GetHotItem(), Row(1));
    EXPECT_FALSE(Row(0)->GetMouseOver());
    EXPECT_TRUE(Row(1)->GetMouseOver());
    // Y is 37 here and row 1 covers 29 to 48, so this is a move within the hot row and must cause
    // no leave.
    Form.MouseMove({}, 60, RowY(1) + 3);
    EXPECT_EQ(List->GetHotItem(), Row(1));
    EXPECT_TRUE(Row(1)->GetMouseOver());
    // Empty space of the list: no hot row.
    Form.MouseMove({}, 50, RowY(7));
    EXPECT_EQ(List->GetHotItem(), nullptr);
    EXPECT_FALSE(Row(1)->GetMouseOver());

    // A hot row freed under the mouse: the next move reaches only the rows that exist.
    Form.MouseMove({}, 50, RowY(2));
    // The free notification alone has to clear the pointer, as no mouse move comes between the
    // delete and the check.
    delete Row(2);
    EXPECT_EQ(List->GetHotItem(), nullptr);
    Form.MouseMove({}, 52, RowY(2));
    // The row that was fourth has moved up to index 2 and now lies under the same point, so it
    // becomes the hot one.
    EXPECT_EQ(List->GetHotItem(), Row(2));
    EXPECT_TRUE(Row(2)->GetMouseOver());
}

TEST_F(VxColoredListBox, LeavingTheListDropsTheHotRowUnlessTheMouseIsStillOverIt) {
    auto mouse = std::make_shared<TFixedMouse>();
    TPlatformServices::Current().AddPlatformService(TPlatformServiceKind::Mouse,
                                                    std::static_pointer_cast<IFMXMouseService>(mouse));
    Form.MouseMove({}, 50, RowY(1));
    ASSERT_EQ(List->GetHotItem(), Row(1));
    // Through a child control over the row: the row stays hot.
    mouse->Pos = List->LocalToScreen({40, 19 + 5});
    // The point (250, 250) is outside the list, so the list gets its leave call, while the service
    // still reports local Y 24, inside row 1 (19 to 38).
    Form.MouseMove({}, 250, 250);
    EXPECT_EQ(List->GetHotItem(), Row(1));
    EXPECT_TRUE(Row(1)->GetMouseOver());
    Form.MouseMove({}, 50, RowY(1));
    // Local Y 190 is inside the list, which is 200 high, but below the last row, which ends at 76.
    // Being over the list is not enough to keep a row hot.
    mouse->Pos = List->LocalToScreen({40, 190});
    Form.MouseMove({}, 250, 250);
    EXPECT_EQ(List->GetHotItem(), nullptr);
    EXPECT_FALSE(Row(1)->GetMouseOver());
}

TEST_F(VxColoredListBox, ANewStyleShowsTheHighlightOnlyOnTreeRows) {
    Row(0)->SetHighlighted(true);
    // Asks for the style to be applied again, so the row finds its objects anew and forgets what
    // the setter had shown.
    Row(0)->NeedStyleLookup();
    Paint();
    EXPECT_FALSE(Shown(*Row(0), u"highlightedbackground")) << "the list row waits for the setter";
    // The value is the same as before, yet the setter has no early exit and applies it to the new
    // objects.
    Row(0)->SetHighlighted(true);
    EXPECT_TRUE(Shown(*Row(0), u"highlightedbackground"));

    auto* tree = new TvxColoredTreeView(&Form);
    // The tree starts at 220, below the list's end at 210, so the two do not overlap.
    tree->SetBounds(10, 220, 200, 60);
    tree->SetParent(&Form);
    auto* node = static_cast<TvxColoredTreeViewItem*>(tree->AddNode(nullptr, nullptr, nullptr, tlamAdd));
    Paint();
    node->SetHighlighted(true);
    node->NeedStyleLookup();
    Paint();
    // No second setter call is needed, because the tree row's ApplyStyle shows the stored
    // highlight itself.
    EXPECT_TRUE(Shown(*node, u"highlightedbackground"));
}

TEST_F(VxColoredListBox, TheTreeTracksItsHotRowAndPassesMovesWithinItToTheRow) {
    auto* tree = new TvxColoredTreeView(&Form);
    tree->SetBounds(10, 220, 200, 70);
    tree->SetParent(&Form);
    // With rows 20 high and the tree at 220, the first row covers 220 to 240 and the second 240 to
    // 260.
    tree->SetItemHeight(20);
    auto* a = static_cast<TvxColoredTreeViewItem*>(tree->AddNode(nullptr, nullptr, nullptr, tlamAdd));
    auto* b = static_cast<TvxColoredTreeViewItem*>(tree->AddNode(nullptr, nullptr, nullptr, tlamAdd));
    int bMoves = 0;
    // Counts a move only when the row itself is the sender, not the tree that passes it on.
    b->OnMouseMove = [&](TObject* Sender, TShiftState, float, float) { bMoves += Sender == b; };
    Paint();
    Form.MouseMove({}, 50, 220 + 10);
    EXPECT_EQ(tree->GetHotItem(), a);
    Form.MouseMove({}, 50, 220 + 30);
    Form.MouseMove({}, 55, 220 + 32);
    Form.MouseMove({}, 60, 220 + 34);
    EXPECT_EQ(tree->GetHotItem(), b);
    EXPECT_FALSE(a->GetMouseOver());
    EXPECT_TRUE(Shown(*b, u"mouseoverbackground"));
    // Three moves hit the second row, but the first one is its entry, so only two arrive as moves.
    EXPECT_EQ(bMoves, 2);
    tree->ClearAll();
    EXPECT_EQ(tree->GetHotItem(), nullptr);
    EXPECT_EQ(tree->GetCount(), 0);
    // Goes over the place of a freed row; the tree must not reach for it.
    Form.MouseMove({}, 50, 220 + 12);
}

} // namespace
