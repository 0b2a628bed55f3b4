/*
 * Fits controls to their texts, starting from a dictionary of designed bounds that
 * SetFMXObjInitialMemory must have filled first. Execute restores those bounds and then lets
 * SetFMXAutoSizeByText work from the innermost controls outwards. At each level texts and combo
 * boxes grow, RepositionChildren pushes the siblings apart, and the extra extent goes up in a
 * TAutoSizeResult, by which the level above grows the container. Since a run starts from the
 * records and not from the last result, repeated runs do not add up. Controls without a record are
 * neither restored, fitted to a text nor pushed.
 */
#include "controls/FMX.vxResizeManager.h"

#include <algorithm>
#include <cmath>

#include "controls/FMX.vxTabControlSlider.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Styles.h"
#include "platform/fmx/FMX.TabControl.h"

namespace {

// The comparisons are strict, so rectangles that merely touch do not intersect: spans 10 to 70 and
// 70 to 130 are apart. Neighbours designed with a gap of 0 are therefore not pushed until one
// really grows.
bool Intersects(const TRectF& a, const TRectF& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// The result is a reference, so objects without a text need a string that outlives the call.
// Callers treat an empty text as nothing to fit.
const String& TextOf(TFmxObject* AObject) {
    static const String cNone;
    if (auto* t = dynamic_cast<TTextControl*>(AObject)) return t->GetText();
    if (auto* t = dynamic_cast<TText*>(AObject)) return t->GetText();
    return cNone;
}

// The applied style of a styled control (one of its children), or null.
TFmxObject* StyleOf(TFmxObject* AObject) {
    auto* styled = dynamic_cast<TStyledControl*>(AObject);
    TFmxObject* style = styled ? styled->GetResourceLink() : nullptr;
    // Only a style that is a direct child counts, because GetFMXChildCount subtracts it from the
    // children and GetFMXChild skips it by its index.
    return style && style->GetParent() == AObject ? style : nullptr;
}

} // namespace

TvxResizeManager::TvxResizeManager(TComponent* AOwner) : TFmxObject(AOwner) {}

TvxResizeManager::~TvxResizeManager() {
    FRootObject = nullptr;
    // The recorded objects may outlive the manager. Without this they would notify a destroyed one
    // when they are freed.
    for (auto& [object, data] : FDictionary)
        object->RemoveFreeNotify(this);
    FDictionary.clear();
}

// The pointer serves only as a key and for comparison, since the object is on its way out. Once
// the root is gone, the next object given to SetFMXObjInitialMemory becomes the root.
void TvxResizeManager::FreeNotification(TObject* AObject) {
    FDictionary.erase(static_cast<TFmxObject*>(AObject));
    if (AObject == FRootObject) FRootObject = nullptr;
}

const TControlIniData* TvxResizeManager::Record(TFmxObject* AObject) const {
    const auto i = FDictionary.find(AObject);
    return i == FDictionary.end() ? nullptr : &i->second;
}

bool TvxResizeManager::HasRecord(TFmxObject* AObject) const {
    return Record(AObject) != nullptr;
}

// emplace leaves an existing record untouched, and the notification is added only with a new
// record, so each entry has one registration for the destructor to remove.
void TvxResizeManager::AddRecord(TFmxObject* AObject, const TControlIniData& AData) {
    if (FDictionary.emplace(AObject, AData).second) AObject->AddFreeNotify(this);
}

bool TvxResizeManager::IsMenuObject(TFmxObject* AObject) {
    return dynamic_cast<TMainMenu*>(AObject) || dynamic_cast<TPopupMenu*>(AObject) ||
           dynamic_cast<TMenuItem*>(AObject) || dynamic_cast<TStyleBook*>(AObject);
}

// Containers that keep their size when their content grows. Their children are still fitted and
// moved; only the growth passed up is dropped.
bool TvxResizeManager::IsNotGrowingContainer(TFmxObject* AObject) {
    return dynamic_cast<TTabItem*>(AObject) || dynamic_cast<TTabControl*>(AObject) ||
           dynamic_cast<TScrollBox*>(AObject) || dynamic_cast<TScrollContent*>(AObject);
}

// Only an unstored object whose class name is exactly TScrollContent is left out.
// ForceToMarkAsResizeTarget brings it in by setting Stored.
bool TvxResizeManager::IsResizeTarget(TFmxObject* AObject) {
    return AObject->GetStored() || AObject->ClassName() != u"TScrollContent";
}

TRectF TvxResizeManager::GetFMXObjBounds(TFmxObject* AObject) {
    if (auto* form = dynamic_cast<TCommonCustomForm*>(AObject))
        return {float(form->GetTop()), float(form->GetLeft()), float(form->GetWidth()), float(form->GetHeight())};
    if (TControl* c = AObject->AsControl())
        return {c->GetPosition().GetX(), c->GetPosition().GetY(), c->GetWidth(), c->GetHeight()};
    return {};
}

int TvxResizeManager::GetFMXChildCount(TFmxObject* AObject) {
    if (auto* tab = dynamic_cast<TTabItem*>(AObject)) return tab->GetContent()->GetChildrenCount();
    // The slider's strip counts as one more child after its tabs: with 3 tabs the count is 4 and
    // index 3 is the strip.
    if (auto* slider = dynamic_cast<TvxTabControlSlider*>(AObject)) return slider->GetTabCount() + 1;
    if (auto* tabs = dynamic_cast<TTabControl*>(AObject)) return tabs->GetTabCount();
    return AObject->GetChildrenCount() - (StyleOf(AObject) ? 1 : 0);
}

// AIndex runs over the children as GetFMXChildCount counts them, so the two methods must treat the
// same classes alike.
TFmxObject* TvxResizeManager::GetFMXChild(TFmxObject* AObject, int AIndex) {
    // A tab's controls live on its page.
    if (auto* tab = dynamic_cast<TTabItem*>(AObject)) return tab->GetContent()->GetChild(AIndex);
    if (auto* slider = dynamic_cast<TvxTabControlSlider*>(AObject))
        return AIndex < slider->GetTabCount() ? static_cast<TFmxObject*>(slider->GetTab(AIndex)) : slider->GetStrip();
    if (auto* tabs = dynamic_cast<TTabControl*>(AObject)) return tabs->GetTab(AIndex);
    // A control's style follows the control's size by its aligns: it is no child of the design.
    if (TFmxObject* style = StyleOf(AObject); style && AIndex >= style->GetIndex()) ++AIndex;
    return AObject->GetChild(AIndex);
}

void TvxResizeManager::SetFMXObjInitialMemory(TFmxObject* lFmxOwner) {
    if (!lFmxOwner || IsMenuObject(lFmxOwner)) return;
    if (!FRootObject) FRootObject = lFmxOwner;
    // Counted before the style is applied below. The loop also checks the current count, so
    // children added by the style lookup do not lengthen the walk and removed ones are not asked
    // for.
    const int count = GetFMXChildCount(lFmxOwner);
    if (dynamic_cast<TCommonCustomForm*>(lFmxOwner)) {
        if (!HasRecord(lFmxOwner)) AddRecord(lFmxOwner, {GetFMXObjBounds(lFmxOwner), 0});
    } else if (TControl* c = lFmxOwner->AsControl()) {
        if (!HasRecord(c)) {
            TControlIniData data;
            if (auto* styled = dynamic_cast<TStyledControl*>(c); styled && IsResizeTarget(c)) {
                // Its style objects must exist to be recorded with it.
                styled->ApplyStyleLookup();
                data.ChildrenCount = styled->GetChildrenCount();
            }
            // Read after the style lookup, so that a size changed by the style belongs to the
            // design. An object already recorded keeps its bounds, but its children are still
            // walked and new ones get their record.
            data.Pos = GetFMXObjBounds(c);
            AddRecord(c, data);
        }
    } else {
        return;
    }
    for (int i = 0; i < count && i < GetFMXChildCount(lFmxOwner); ++i)
        SetFMXObjInitialMemory(GetFMXChild(lFmxOwner, i));
}

// Covers the descendants only, the deepest first; the object passed in keeps its bounds, and
// Execute restores a single control itself. A child without a record stays as it is, though its
// own descendants are still restored.
void TvxResizeManager::SetFMXOrignalSize(TFmxObject* lFmxOwner) {
    if (!lFmxOwner || IsMenuObject(lFmxOwner)) return;
    if (!dynamic_cast<TCommonCustomForm*>(lFmxOwner) && !lFmxOwner->AsControl()) return;
    for (int i = 0; i < GetFMXChildCount(lFmxOwner); ++i) {
        TFmxObject* child = GetFMXChild(lFmxOwner, i);
        if (!child) continue;
        SetFMXOrignalSize(child);
        TControl* c = child->AsControl();
        const TControlIniData* r = c ? Record(c) : nullptr;
        if (!r) continue;
        c->GetPosition().SetY(r->Pos.Top);
        c->GetPosition().SetX(r->Pos.Left);
        c->SetWidth(r->Pos.Right);
        c->SetHeight(r->Pos.Bottom);
    }
}

void TvxResizeManager::Execute(TFmxObject* lFmxOwner) {
    if (!lFmxOwner || IsMenuObject(lFmxOwner)) return;
    if (auto* form = dynamic_cast<TCommonCustomForm*>(lFmxOwner)) {
        // The form's update: without it every aligned control that grows is put straight back by its
        // parent's layout, and nothing could grow that the layout places.
        std::vector<TControl*> updating;
        // The controls are collected first so that EndUpdate reaches exactly those that had
        // BeginUpdate, even if the form's children change in between.
        for (TFmxObject* o : form->GetChildren())
            if (TControl* c = o->AsControl()) updating.push_back(c);
        for (TControl* c : updating)
            c->BeginUpdate();
        try {
            SetFMXOrignalSize(form);
            // The form itself is not grown, so the extent its children ask for is dropped.
            TAutoSizeResult ignored;
            SetFMXAutoSizeByText(form, ignored);
        } catch (...) {
            // Ended on failure too, or the controls would stay locked in their update.
            for (TControl* c : updating)
                c->EndUpdate();
            throw;
        }
        for (TControl* c : updating)
            c->EndUpdate();
        // Runs after the updates have ended, so that the layout places aligned controls by their
        // new sizes.
        form->Realign();
        form->Invalidate();
        return;
    }
    TControl* control = lFmxOwner->AsControl();
    if (!control) return;
    control->BeginUpdate();
    try {
        SetFMXOrignalSize(control);
        // SetFMXOrignalSize did only the descendants, so the control's own bounds are restored
        // here, and the handler may replace the designed size before anything grows.
        if (const TControlIniData* r = Record(control)) {
            control->SetPosition({r->Pos.Left, r->Pos.Top});
            float w = r->Pos.Right, h = r->Pos.Bottom;
            if (OnSuggestedSize) OnSuggestedSize(this, control, w, h);
            control->SetSize(w, h);
        }
        TAutoSizeResult result;
        SetFMXAutoSizeByText(control, result);
        // The last argument is false because the handler has already been asked about a recorded
        // control above.
        if (!IsNotGrowingContainer(control) && (result.GrowX != 0 || result.GrowY != 0))
            GrowContainer(control, result, false);
        if (auto* combo = dynamic_cast<TComboBox*>(control)) {
            if (HasRecord(combo)) FitComboBoxToItems(combo);
        } else if ((dynamic_cast<TTextControl*>(control) || dynamic_cast<TText*>(control)) &&
                   !TextOf(control).empty()) {
            TTextDecorations d;
            TSizeF size;
            CollectTextDecorations(control, control, d);
            MeasureControlText(control, d, size);
            GrowControlToText(control, d, size);
        }
    } catch (...) {
        control->EndUpdate();
        throw;
    }
    control->EndUpdate();
    if (auto* form = dynamic_cast<TCommonCustomForm*>(FRootObject))
        form->Invalidate();
    else if (TControl* root = FRootObject ? FRootObject->AsControl() : nullptr)
        root->Repaint();
}

void TvxResizeManager::ForceToMarkAsResizeTarget(TFmxObject* lTargetRoot) {
    if (!lTargetRoot) return;
    // Going through false makes the following true a real change even where the root was stored
    // already, so that it also reaches the content below it.
    lTargetRoot->SetStored(false);
    lTargetRoot->SetStored(true);
}

// The growth is added to the present size. A panel 100 wide whose children reach 130 instead of
// 100 gets GrowX 30 and becomes 130. The test on reach leaves out a container whose children start
// outside it, such as at x 120 in a width of 100.
void TvxResizeManager::GrowContainer(TControl* AControl, const TAutoSizeResult& ASub, bool ASuggest) {
    const TRectF abs = AControl->GetAbsoluteRect();
    const TRectF reach(abs.Left + ASub.Left, abs.Top + ASub.Top,
                       abs.Left + ASub.Left + AControl->GetWidth() + (ASub.Right - ASub.Left),
                       abs.Top + ASub.Top + AControl->GetHeight() + (ASub.Bottom - ASub.Top));
    if (!Intersects(reach, abs)) return;
    float w = AControl->GetWidth() + ASub.GrowX, h = AControl->GetHeight() + ASub.GrowY;
    if (ASuggest && OnSuggestedSize) OnSuggestedSize(this, AControl, w, h);
    AControl->SetSize(w, h);
}

void TvxResizeManager::SetFMXAutoSizeByText(TFmxObject* AObject, TAutoSizeResult& AResult) {
    AResult = {};
    if (!AObject || IsMenuObject(AObject)) return;
    std::vector<TObjPosData> list;
    bool changed = false;
    for (int i = 0; i < GetFMXChildCount(AObject); ++i) {
        TFmxObject* child = GetFMXChild(AObject, i);
        if (!child) continue;
        TControl* c = child->AsControl();
        const bool target = IsResizeTarget(child);
        if (c && target && GetFMXChildCount(c) > 0) {
            TAutoSizeResult sub;
            // The child's own content comes first, so that its size is final before it is compared
            // with its siblings.
            SetFMXAutoSizeByText(c, sub);
            if (!IsNotGrowingContainer(c) && (sub.GrowX != 0 || sub.GrowY != 0)) {
                const TSizeF before{c->GetWidth(), c->GetHeight()};
                GrowContainer(c, sub, true);
                // Compared with the size before, because the handler may have put the old size
                // back, and then no neighbour has to move.
                changed = changed || before.Width != c->GetWidth() || before.Height != c->GetHeight();
            }
        }
        if (auto* combo = dynamic_cast<TComboBox*>(child); combo && target && HasRecord(combo)) {
            // The call stands left of the || so that it runs even when changed is already true;
            // the other way round, later controls would not be fitted.
            changed = FitComboBoxToItems(combo) || changed;
        } else if (c && ((dynamic_cast<TTextControl*>(c) && !dynamic_cast<TTabItem*>(c)) || dynamic_cast<TText*>(c)) &&
                   target && HasRecord(c) && !TextOf(c).empty()) {
            TTextDecorations d;
            TSizeF size;
            // The order matters: collecting gives the width at which the text wraps, measuring
            // needs it and corrects the offsets, and growing adds everything up.
            CollectTextDecorations(c, c, d);
            MeasureControlText(c, d, size);
            changed = GrowControlToText(c, d, size) || changed;
        }
        // A hidden control takes no room: it neither pushes its neighbours nor is pushed.
        if (c && target && c->GetVisible()) list.push_back({c->GetPosition().GetPoint(), c});
    }
    // If nothing grew, the result stays zero and the container keeps its size. Controls that
    // overlap by design are then left where they are.
    if (changed) RepositionChildren(list, AResult);
}

void TvxResizeManager::RepositionChildren(std::vector<TObjPosData>& AList, TAutoSizeResult& AResult) {
    if (AList.empty()) return;
    const auto rec = [&](const TObjPosData& d) { return Record(d.Obj); };
    const auto ctl = [](const TObjPosData& d) { return d.Obj->AsControl(); };

    // Horizontal pass: a grown control pushes the ones it now overlaps to its right, keeping the gap.
    std::stable_sort(AList.begin(), AList.end(), [](const TObjPosData& a, const TObjPosData& b) {
        return a.Pos.X != b.Pos.X ? a.Pos.X < b.Pos.X : a.Pos.Y < b.Pos.Y;
    });
    AResult.Left = AList.front().Pos.X;
    // Sorted by the positions taken before any move, but tested at the present ones. A control
    // pushed as j has its new place when its turn as i comes, so a push carries on along the row.
    for (size_t i = 0; i < AList.size(); ++i)
        for (size_t j = i + 1; j < AList.size(); ++j) {
            const TControlIniData *ri = rec(AList[i]), *rj = rec(AList[j]);
            if (!ri || !rj) continue;
            TControl *ci = ctl(AList[i]), *cj = ctl(AList[j]);
            if (!Intersects(ci->GetAbsoluteRect(), cj->GetAbsoluteRect())) continue;
            const float xi = ci->GetPosition().GetX(), xj = cj->GetPosition().GetX();
            // Controls with the same x are left to the vertical pass, which stacks them.
            if (xi == xj) continue;
            // Right holds the width. For a control at 10, 60 wide, and the next at 78, the gap is
            // 8; grown to 200, it sends the next to 10 + 200 + 8 = 218. With the next designed at
            // 60 the gap is -10, so the distance 50 between the left edges is used instead: 260.
            const float gap = rj->Pos.Left - ri->Pos.Left - ri->Pos.Right;
            cj->GetPosition().SetX(xi + ci->GetWidth() + (gap >= 0 ? gap : rj->Pos.Left - ri->Pos.Left));
        }
    // The same downwards, also for controls side by side.
    std::stable_sort(AList.begin(), AList.end(), [](const TObjPosData& a, const TObjPosData& b) {
        return a.Pos.Y != b.Pos.Y ? a.Pos.Y < b.Pos.Y : a.Pos.X < b.Pos.X;
    });
    AResult.Top = AList.front().Pos.Y;
    for (size_t i = 0; i < AList.size(); ++i)
        for (size_t j = i + 1; j < AList.size(); ++j) {
            const TControlIniData *ri = rec(AList[i]), *rj = rec(AList[j]);
            if (!ri || !rj) continue;
            TControl *ci = ctl(AList[i]), *cj = ctl(AList[j]);
            if (!Intersects(ci->GetAbsoluteRect(), cj->GetAbsoluteRect())) continue;
            // Equal y is not excepted here. Two controls at y 10, each 20 high, have gap -20, so
            // the distance 0 counts and the second goes to 10 + 20 + 0 = 30.
            const float gap = rj->Pos.Top - ri->Pos.Top - ri->Pos.Bottom;
            cj->GetPosition().SetY(ci->GetPosition().GetY() + ci->GetHeight() +
                                   (gap >= 0 ? gap : rj->Pos.Top - ri->Pos.Top));
        }
    // How far the children now reach beyond the designed extent, after every move.
    float designedRight = 0, designedBottom = 0;
    for (const TObjPosData& d : AList) {
        const TControlIniData* r = rec(d);
        if (!r) continue;
        TControl* c = ctl(d);
        designedRight = std::max(designedRight, r->Pos.Left + r->Pos.Right);
        designedBottom = std::max(designedBottom, r->Pos.Top + r->Pos.Bottom);
        AResult.Right = std::max(AResult.Right, c->GetPosition().GetX() + c->GetWidth());
        AResult.Bottom = std::max(AResult.Bottom, c->GetPosition().GetY() + c->GetHeight());
    }
    // In the row above, the designed extent was 138. The second button, 60 wide, now ends at 278,
    // so the container is asked to grow by 140.
    AResult.GrowX = AResult.Right - designedRight;
    AResult.GrowY = AResult.Bottom - designedBottom;
}

void TvxResizeManager::CollectTextDecorations(TControl* AControl, TControl* ARoot, TTextDecorations& ADecorations) {
    ADecorations = {};
    if (auto* text = dynamic_cast<TText*>(AControl)) {
        ADecorations.Width = text->GetWidth();
        ADecorations.Height = text->GetHeight();
        // The position already holds the space before the text, so only the right and bottom
        // margins are added. A plain text that is itself the control being fitted has no
        // surroundings to count.
        if (text->GetChildrenCount() > 0 || text != ARoot) {
            ADecorations.OffsetX = text->GetMargins().GetRight() + text->GetPosition().GetX();
            ADecorations.OffsetY = text->GetMargins().GetBottom() + text->GetPosition().GetY();
        }
        return;
    }
    // Walks the raw children, style included, because a styled control's text object lives inside
    // its style. Margins and padding of objects beside the text are added too.
    for (TFmxObject* o : AControl->GetChildren()) {
        TControl* child = o->AsControl();
        if (!child) continue;
        TTextDecorations sub;
        CollectTextDecorations(child, ARoot, sub);
        ADecorations.PaddingX += sub.PaddingX;
        ADecorations.PaddingY += sub.PaddingY;
        ADecorations.OffsetX += sub.OffsetX;
        ADecorations.OffsetY += sub.OffsetY;
        if (!dynamic_cast<TText*>(child)) {
            ADecorations.OffsetX += child->GetMargins().GetLeft() + child->GetMargins().GetRight();
            ADecorations.OffsetY += child->GetMargins().GetTop() + child->GetMargins().GetBottom();
            ADecorations.PaddingX += child->GetPadding().GetLeft() + child->GetPadding().GetRight();
            ADecorations.PaddingY += child->GetPadding().GetTop() + child->GetPadding().GetBottom();
        }
        // The size comes from the last text found and is used as the wrapping width.
        if (sub.Height != 0 || sub.Width != 0) {
            ADecorations.Width = sub.Width;
            ADecorations.Height = sub.Height;
        }
    }
}

void TvxResizeManager::MeasureControlText(TControl* AControl, TTextDecorations& ADecorations, TSizeF& ATextSize) {
    ATextSize = {0, 0};
    TTextLayout layout;
    bool wrap = false;
    if (auto* t = dynamic_cast<TText*>(AControl)) {
        layout.Text = t->GetText();
        layout.Font = t->GetFont();
        wrap = t->WordWrap;
    } else if (auto* t = dynamic_cast<TTextControl*>(AControl)) {
        layout.Text = t->GetText();
        // The font the text is drawn in: the style's, unless the control sets its own.
        layout.Font = t->GetTextObject() ? t->GetTextObject()->GetFont() : t->GetFont();
        wrap = t->GetWordWrap();
    } else {
        return;
    }
    layout.WordWrap = wrap;
    // A wrapping text is measured at its present width, so more text makes it taller; any other
    // text gets practically unlimited room and makes the control wider.
    layout.MaxSize = {wrap ? ADecorations.Width : 10000, 10000};
    const TRectF r = layout.TextRect();
    ADecorations.OffsetX = std::trunc(ADecorations.OffsetX + r.Left);
    ADecorations.OffsetY = std::trunc(ADecorations.OffsetY + r.Top);
    // Rounded up so that a fraction of a pixel does not cut the text: 83.2 becomes 84.
    ATextSize = {std::ceil(r.Right), std::ceil(r.Bottom)};
}

bool TvxResizeManager::GrowControlToText(TControl* AControl, const TTextDecorations& ADecorations,
                                         const TSizeF& ATextSize) {
    const TControlIniData* r = Record(AControl);
    if (!r) return false;
    bool grown = false;
    const float width = ATextSize.Width + ADecorations.OffsetX + ADecorations.PaddingX;
    // Both tests are needed: the control must not fall below its design, nor lose what its
    // children's growth has already given it. With a design of 100, a need of 92 changes nothing
    // and 148 widens it.
    if (width > r->Pos.Right && width > AControl->GetWidth()) {
        AControl->SetWidth(width);
        grown = true;
    }
    const float height = ATextSize.Height + ADecorations.OffsetY + ADecorations.PaddingY;
    if (height > r->Pos.Bottom && height > AControl->GetHeight()) {
        AControl->SetHeight(height);
        grown = true;
    }
    return grown;
}

// Searches depth first for the first text that is not empty. The style is applied before because
// an item's text object may only come with it.
TText* TvxResizeManager::FindItemText(TControl* AItem) {
    if (auto* styled = dynamic_cast<TStyledControl*>(AItem)) styled->ApplyStyleLookup();
    for (TFmxObject* o : AItem->GetChildren()) {
        TControl* c = o->AsControl();
        if (!c) continue;
        if (auto* t = dynamic_cast<TText*>(c); t && !t->GetText().empty()) return t;
        if (TText* t = FindItemText(c)) return t;
    }
    return nullptr;
}

TText* TvxResizeManager::FindWidestItem(TComboBox* AComboBox, TSizeF& ASize) {
    TText* widest = nullptr;
    ASize = {0, 0};
    for (int i = 0; i < AComboBox->GetCount(); ++i) {
        TText* t = FindItemText(AComboBox->GetListItem(i));
        if (!t) continue;
        TTextDecorations none;
        TSizeF size;
        MeasureControlText(t, none, size);
        // The offsets found while measuring are added here because the caller gets only the size.
        size = {size.Width + std::trunc(none.OffsetX), size.Height + std::trunc(none.OffsetY)};
        // Only the width decides, and the first of equal items wins; the height returned is that
        // item's, not the tallest one's.
        if (!widest || size.Width > ASize.Width) {
            widest = t;
            ASize = size;
        }
    }
    return widest;
}

void TvxResizeManager::AddContentInsets(TComboBox* AComboBox, TTextDecorations& ADecorations) {
    auto* content = dynamic_cast<TControl*>(AComboBox->FindStyleResource(u"content"));
    if (!content) return;
    const TRectF outer = AComboBox->GetAbsoluteRect(), inner = content->GetAbsoluteRect();
    // Only positive distances count, so content reaching past the edge takes nothing off. Left and
    // top go to the offsets, right and bottom to the padding; GrowControlToText adds both, so 8 on
    // the left and 4 on the right make 12.
    if (inner.Left - outer.Left > 0) ADecorations.OffsetX += inner.Left - outer.Left;
    if (inner.Top - outer.Top > 0) ADecorations.OffsetY += inner.Top - outer.Top;
    if (outer.Right - inner.Right > 0) ADecorations.PaddingX += outer.Right - inner.Right;
    if (outer.Bottom - inner.Bottom > 0) ADecorations.PaddingY += outer.Bottom - inner.Bottom;
}

void TvxResizeManager::AddItemTextInsets(TText* AText, TTextDecorations& ADecorations) {
    // The item is the styled control that holds the text.
    TFmxObject* item = AText->GetParent();
    // Climbs from the text through the style to its list item. If there is none, only the text's
    // margins are added.
    while (item && !dynamic_cast<TListBoxItem*>(item))
        item = item->GetParent();
    if (TControl* c = item ? item->AsControl() : nullptr) {
        const TRectF outer = c->GetAbsoluteRect(), inner = AText->GetAbsoluteRect();
        // Only horizontal insets are taken over from the item, so the spacing of a list row does
        // not make the closed box taller.
        if (inner.Left - outer.Left > 0) ADecorations.OffsetX += inner.Left - outer.Left;
        if (outer.Right - inner.Right > 0) ADecorations.PaddingX += outer.Right - inner.Right;
    }
    ADecorations.OffsetX += AText->GetMargins().GetLeft();
    ADecorations.PaddingX += AText->GetMargins().GetRight();
}

bool TvxResizeManager::FitComboBoxToItems(TComboBox* AComboBox) {
    TSizeF size;
    TText* text = FindWidestItem(AComboBox, size);
    // Without any item text the box keeps its size.
    if (!text) return false;
    TTextDecorations d;
    AddContentInsets(AComboBox, d);
    AddItemTextInsets(text, d);
    return GrowControlToText(AComboBox, d, size);
}
