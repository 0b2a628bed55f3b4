// The program's tree selection rules (SelectFill up and down, Shift anchors, arrows), the tree's node
// queries and row frames, on an offscreen form with the default style, driven by synthesised input.
#include "controls/FMX.vxMultiSelectableTreeView.h"

#include <gtest/gtest.h>

#include <set>

#include "controls/FMX.vxMultiSelectableCell.h"
#include "controls/FMX.vxTreeView.h"
#include "platform/fmx/FMX.TestSupport.h"

namespace {

class TRecordingTree : public TvxTreeView {
  public:
    using TvxTreeView::TvxTreeView;
    int Menus = 0;

  protected:
    bool ShowPopupMenu(const TPointF&) override {
        ++Menus;
        return true;
    }
};

class TSizedTreeCell : public TvxMSCell {
  public:
    explicit TSizedTreeCell(float AHeight) : Needed(AHeight) { SetHeight(AHeight); }
    float Needed;
    float GetNewCellHeight() override { return Needed; }
};

// Two groups, expanded, rows 20 high: g1 (a, b, c) and g2 (d, e); listed in that order from 0 to 6.
struct VxMSTreeView : fmxtest::TFormTest {
    TRecordingTree* Tree = nullptr;
    TvxTreeViewItem *g1 = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *g2 = nullptr, *d = nullptr, *e = nullptr;
    int Changes = 0;
    void SetUp() override {
        fmxtest::InitGui();
        Form.SetBounds(0, 0, 300, 300);
        Tree = new TRecordingTree(&Form);
        Tree->SetBounds(0, 0, 200, 200);
        Tree->SetParent(&Form);
        Tree->MultiSelect = true;
        Tree->SetItemHeight(20);
        g1 = Add(nullptr, u"g1");
        a = Add(g1, u"a");
        b = Add(g1, u"b");
        c = Add(g1, u"c");
        g2 = Add(nullptr, u"g2");
        d = Add(g2, u"d");
        e = Add(g2, u"e");
        g1->Expand(false);
        g2->Expand(false);
        Tree->OnChange = [this](TObject*) { ++Changes; };
        Paint();
    }
    TvxTreeViewItem* Add(TvxTreeViewItem* AParent, const String& AText) {
        TvxTreeViewItem* node = Tree->AddNode(nullptr, AParent, nullptr, tlamAddChild);
        node->SetText(AText);
        return node;
    }
    void ClickRow(const TTreeViewItem* AItem, TShiftState Shift = {}) {
        ASSERT_GE(AItem->GetGlobalIndex(), 0);
        Click(120, 20.0f * float(AItem->GetGlobalIndex()) + 10, Shift);
    }
    std::set<String> Selected() const {
        std::set<String> r;
        for (int i = 0; TTreeViewItem* item = Tree->GetSelection(i); ++i)
            r.insert(item->GetText());
        return r;
    }
};

TEST_F(VxMSTreeView, SelectFillGoesDownToChildrenAndUpToParents) {
    g1->SetIsSelected(true);
    EXPECT_EQ(Selected(), (std::set<String>{u"g1", u"a", u"b", u"c"}));
    b->SetIsSelected(false);
    EXPECT_EQ(Selected(), (std::set<String>{u"a", u"c"})) << "one unselected child unselects its parent";
    b->SetIsSelected(true);
    EXPECT_EQ(Selected(), (std::set<String>{u"g1", u"a", u"b", u"c"})) << "the last child selects it again";

    // An invisible child neither keeps its parent unselected nor is ever selected.
    Tree->UnselectAll();
    b->SetVisible(false);
    a->SetIsSelected(true);
    c->SetIsSelected(true);
    EXPECT_EQ(Selected(), (std::set<String>{u"g1", u"a", u"c"}));
    g1->SetIsSelected(false);
    g1->SetIsSelected(true);
    EXPECT_FALSE(b->GetIsSelected());
    // Shown again, it unselects its parent once the tree is refreshed from the children's side.
    b->SetVisible(true);
    Tree->RefreshItemSelectedFromChildSide();
    EXPECT_EQ(Selected(), (std::set<String>{u"a", u"c"}));

    // Without SelectFill every item is on its own.
    Tree->SetSelectFill(false);
    Tree->UnselectAll();
    g2->SetIsSelected(true);
    EXPECT_EQ(Selected(), std::set<String>{u"g2"});
    d->SetIsSelected(true);
    e->SetIsSelected(true);
    g2->SetIsSelected(false);
    EXPECT_EQ(Selected(), (std::set<String>{u"d", u"e"}));
}

TEST_F(VxMSTreeView, ClicksFollowTheSelectionTable) {
    const TShiftState plain{}, shift{ssShift}, ctrl{ssCtrl}, both{ssShift, ssCtrl};
    const struct {
        TTreeViewItem* Row;
        TShiftState Shift;
        std::set<String> Selected;
        TTreeViewItem* Current;
    } steps[] = {
        {a, plain, {u"a"}, a},
        // A range selects the rows without listed children; their parents follow.
        {c, shift, {u"g1", u"a", u"b", u"c"}, a},
        {b, ctrl, {u"a", u"c"}, a},
        {e, both, {u"g1", u"a", u"b", u"c", u"g2", u"d", u"e"}, a},
        {d, plain, {u"d"}, d},
        {c, ctrl, {u"c", u"d"}, c},
        {g1, shift, {u"g1", u"a", u"b", u"c"}, c},
    };
    for (const auto& step : steps) {
        Changes = 0;
        ClickRow(step.Row, step.Shift);
        EXPECT_EQ(Selected(), step.Selected) << UTF8Encode(step.Row->GetText());
        EXPECT_EQ(Tree->GetSelected(), step.Current) << UTF8Encode(step.Row->GetText());
        EXPECT_EQ(Changes, 1) << UTF8Encode(step.Row->GetText());
    }
    // Without MultiSelect every click is a plain one.
    Tree->MultiSelect = false;
    ClickRow(e, ctrl);
    EXPECT_EQ(Selected(), std::set<String>{u"e"});
    // Empty space unselects all.
    Click(120, 190);
    EXPECT_EQ(Selected(), std::set<String>{});
}

TEST_F(VxMSTreeView, AShiftRangeStartsAtTheListedAncestorOfACollapsedSelection) {
    ClickRow(b);
    g1->Collapse(false);
    // Listed now: g1 0, g2 1, d 2, e 3. A collapsed group in the range is selected with its members.
    ClickRow(d, {ssShift});
    EXPECT_EQ(Selected(), (std::set<String>{u"g1", u"a", u"b", u"c", u"d"}));
    EXPECT_EQ(Tree->GetSelected(), g1);
    EXPECT_EQ(Tree->GetSelectionCount(), 5);
}

TEST_F(VxMSTreeView, AnArrowKeyLeavesExactlyOneItemSelected) {
    ClickRow(a);
    ClickRow(b, {ssCtrl});
    ASSERT_EQ(Tree->GetSelectionCount(), 2);
    Changes = 0;
    Key(vkDown);
    EXPECT_EQ(Selected(), std::set<String>{u"c"});
    EXPECT_EQ(Tree->GetSelected(), c);
    EXPECT_EQ(Changes, 1);
    // From a row hidden in a collapsed branch the move starts at its listed ancestor.
    g1->Collapse(false);
    Key(vkDown);
    EXPECT_EQ(Selected(), (std::set<String>{u"g2", u"d", u"e"}));
    EXPECT_EQ(Tree->GetSelected(), g2);
}

TEST_F(VxMSTreeView, ContextMenusCheckBoxesAndItemChanges) {
    int popups = 0;
    Tree->OnContextPopup = [&](TObject*, float, float, bool&) { ++popups; };
    const auto rightClick = [&](float Y) {
        Form.MouseMove({}, 120, Y);
        Form.MouseDown(mbRight, {ssRight}, 120, Y);
        Form.MouseUp(mbRight, {}, 120, Y);
    };
    rightClick(20 * 5 + 10);
    EXPECT_EQ(Selected(), std::set<String>{u"d"});
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Tree->Menus, 1);
    // Over empty space the tree's own menu shows without OnContextPopup.
    rightClick(190);
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(Tree->Menus, 2);

    int aChanges = 0;
    a->OnChange = [&](TObject*) { ++aChanges; };
    Tree->SetShowCheckboxes(true);
    e->SetShowCheckBox(false);
    Paint();
    ASSERT_NE(a->GetCheckBox(), nullptr);
    EXPECT_TRUE(a->GetCheckBox()->GetVisible());
    EXPECT_TRUE(e->GetCheckBox() == nullptr || !e->GetCheckBox()->GetVisible());
    // The box sits after the expander's room, one level in.
    const float boxX = 18 + 18 + 11;
    Click(boxX, 20 * 1 + 10);
    EXPECT_TRUE(a->GetIsSelected());
    EXPECT_TRUE(a->GetCheckBox()->GetIsChecked());
    Click(boxX, 20 * 2 + 10);
    Click(boxX, 20 * 3 + 10);
    EXPECT_TRUE(g1->GetIsSelected()) << "the last child's box fills its parent";
    Click(boxX, 20 * 1 + 10);
    EXPECT_FALSE(a->GetIsSelected());
    EXPECT_FALSE(g1->GetIsSelected());
    EXPECT_EQ(aChanges, 2);
    a->NeedStyleLookup();
    Paint();
    EXPECT_EQ(aChanges, 2) << "a new style is no change";
}

TEST_F(VxMSTreeView, NodeQueriesInsertionEnumerationAndDeletion) {
    EXPECT_EQ(Tree->GetTotalNodeCount(), 5);
    std::vector<String> removed;
    Tree->OnDeleteion = [&](TObject*, TTreeViewItem* ANode) { removed.push_back(ANode->GetText()); };
    e->Delete();
    d->Delete();
    EXPECT_EQ(removed, (std::vector<String>{u"e", u"d"}));
    EXPECT_EQ(Tree->GetTotalNodeCount(), 3) << "two top-level nodes with three children in all";

    // tlamAdd places a node after the relative's siblings; SetFirst and SetFirstChild append too.
    TvxTreeViewItem* f = Tree->AddNode(nullptr, a, nullptr, tlamAdd);
    f->SetText(u"f");
    TObject tag;
    TvxTreeViewItem* top = Tree->AddNode(nullptr, g2, &tag, tlamAdd);
    top->SetText(u"top");
    EXPECT_EQ(top->GetTagObject(), &tag);
    auto* g = new TvxTreeViewItem(nullptr);
    g->SetText(u"g");
    a->SetFirst(g);
    auto* h = new TvxTreeViewItem(nullptr);
    h->SetText(u"h");
    g2->SetFirstChild(h);
    EXPECT_EQ(g1->GetItem(3), f);
    EXPECT_EQ(g1->GetItem(4), g);
    EXPECT_EQ(Tree->GetItem(2), top);
    EXPECT_EQ(h->GetParentItem(), g2);
    EXPECT_EQ(a->GetNextSibling(), b);
    EXPECT_EQ(g->GetNextSibling(), nullptr);
    EXPECT_EQ(Tree->GetNextSibling(g1), g2);

    std::vector<String> seen;
    const TEnumerateNodeEvent collect = [&](TObject*, TTreeViewItem* const lNode, void* const lData, bool& lBreak) {
        seen.push_back(lNode->GetText());
        lBreak = lNode == static_cast<TTreeViewItem*>(lData);
    };
    Tree->EnumerateTree(collect, b, false);
    EXPECT_EQ(seen, (std::vector<String>{u"g1", u"a", u"b"}));
    // Only the selected ones; the children of a skipped node are still visited.
    seen.clear();
    c->SetIsSelected(true);
    h->SetIsSelected(true);
    Tree->EnumerateTree(collect, nullptr, true);
    EXPECT_EQ(seen, (std::vector<String>{u"c", u"g2", u"h"}));

    int expands = 0;
    g2->OnExpand = [&](TObject*, bool AExpanded) { expands += AExpanded ? 10 : 1; };
    Paint();
    // The expander of g2 (listed sixth) takes its own click; the selection stays.
    Click(9, 20.0f * float(g2->GetGlobalIndex()) + 10);
    EXPECT_FALSE(g2->GetIsExpanded());
    EXPECT_EQ(expands, 1);
    EXPECT_EQ(Selected(), (std::set<String>{u"c", u"g2", u"h"}));
}

TEST_F(VxMSTreeView, RowFramesAreMadeWhenTheyComeIntoViewAndSizeTheirItems) {
    // Rows below the viewport get no frame until they scroll into it.
    for (int i = 0; i < 20; ++i)
        Add(nullptr, u"more");
    std::vector<TSizedTreeCell*> cells;
    const TNotifyEvent makeFrame = [&](TObject* Sender) {
        auto* item = static_cast<TvxTreeViewItem*>(Sender);
        auto* cell = new TSizedTreeCell(40);
        cells.push_back(cell);
        item->SetFrame(cell);
        item->OnReadySetFrame = nullptr;
    };
    for (int i = 0; i < Tree->GetGlobalCount(); ++i)
        static_cast<TvxTreeViewItem*>(Tree->ItemByGlobalIndex(i))->OnReadySetFrame = makeFrame;
    Tree->SetItemHeight(0);
    Paint();
    ASSERT_FALSE(cells.empty());
    EXPECT_LT(cells.size(), size_t(Tree->GetGlobalCount()));
    TTreeViewItem* first = Tree->ItemByGlobalIndex(0);
    EXPECT_FLOAT_EQ(first->GetHeight(), 40);
    cells.front()->Needed = 64;
    Paint();
    EXPECT_FLOAT_EQ(first->GetHeight(), 64);
    EXPECT_FLOAT_EQ(Tree->ItemByGlobalIndex(1)->GetPosition().GetY(), 64);
    // The frame sits beside the expander's room.
    EXPECT_FLOAT_EQ(cells.front()->GetPadding().GetLeft(), 18);
}

} // namespace
