// Menu items, menu views, the menu bar, the pop-up menu and the menu loop.
#include "platform/fmx/FMX.Menus.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/fmx/FMX.FormFocus.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.Platform.h"

namespace {
constexpr float cItemHeight = 24;
constexpr float cSeparatorHeight = 9;
constexpr float cMinMenuWidth = 120;
constexpr float cViewPadding = 4;
constexpr float cBarHeight = 26;
constexpr float cBarItemPadding = 10;
constexpr Word cKeyF10 = 0x79;

// Room beside a text so that its glyphs never touch what stands next to it.
constexpr float cTextGap = 8;

float MeasureText(const String& AText, const TFont* AFont = nullptr) {
    if (AText.empty()) return 0;
    TTextLayout l;
    if (AFont) l.Font = *AFont;
    l.Text = AText;
    return std::ceil(l.TextWidth());
}

// The shortcut column's width for a shortcut text, in the style's font.
float ShortCutWidth(const String& AText, TControl* AColumn) {
    auto* text = dynamic_cast<TText*>(AColumn);
    return MeasureText(AText, text ? &text->GetFont() : nullptr) + cTextGap;
}

float HorizontalMargins(TControl& AControl) {
    const TRectF& m = AControl.GetMargins().GetRect();
    return m.Left + m.Right;
}

std::vector<TMenuItem*> ItemsOf(const TFmxObject* AContainer) {
    std::vector<TMenuItem*> out;
    if (!AContainer) return out;
    for (TFmxObject* c : AContainer->GetChildren())
        if (auto* i = dynamic_cast<TMenuItem*>(c)) out.push_back(i);
    return out;
}

// Starts the loop through the menu service, so that a program's own service can run it instead.
void StartLoop(IMenuView* AView) {
    if (auto s = MenuService())
        s->StartMenuLoop(AView);
    else
        RunMenuLoop(AView);
}

IMenuView* RootView(IMenuView* AView) {
    while (AView && AView->GetParentView())
        AView = AView->GetParentView();
    return AView;
}

TShortCut ShortCutOf(Word Key, TShiftState Shift) {
    TShortCut s = TShortCut(Key & 0xFF);
    if (Shift.Contains(ssShift)) s |= scShift;
    if (Shift.Contains(ssCtrl)) s |= scCtrl;
    if (Shift.Contains(ssAlt)) s |= scAlt;
    return s;
}
} // namespace

// ---------------------------------------------------------------- IMenuView

TMenuItem* IMenuView::GetPendingOpen() const {
    return FPendingOpen.Get();
}

void IMenuView::SetPendingOpen(TMenuItem* v) {
    FPendingOpen = v;
    FmxPlatform::WakeModalLoops();
}

TMenuItem* IMenuView::TakeClickItem() {
    TMenuItem* i = FClickItem.Get();
    FClickItem = nullptr;
    return i;
}

void IMenuView::SetClickItem(TMenuItem* v) {
    FClickItem = v;
}

// ---------------------------------------------------------------- content holders

TMenuViewContent::TMenuViewContent(TComponent* AOwner) : TControl(AOwner) {
    SetHitTest(false);
}

// ---------------------------------------------------------------- TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TTextControl(AOwner) {
    FContent = new TMenuItemContent(this);
    SetSize(cMinMenuWidth, cItemHeight);
    SetHitTest(true);
    SetCanFocus(false);
}

TMenuItem::~TMenuItem() {
    if (FSubView) {
        if (FSubView->GetLoop()) EndMenuLoops(FSubView);
        CloseSubMenu();
    }
    BeginDestruction();
    FPopup = nullptr; // a child: gone with the others
    delete FContent;  // and the sub-items with it
    FContent = nullptr;
}

int TMenuItem::GetItemsCount() const {
    return int(ItemsOf(FSubView ? static_cast<TFmxObject*>(FSubView->GetContent()) : FContent).size());
}

TMenuItem* TMenuItem::GetItem(int Index) const {
    return ItemsOf(FSubView ? static_cast<TFmxObject*>(FSubView->GetContent()) : FContent).at(size_t(Index));
}

TMenuItem* TMenuItem::GetParentMenuItem() const {
    TFmxObject* p = GetParent();
    if (auto* c = dynamic_cast<TMenuItemContent*>(p)) return c->GetItem();
    if (dynamic_cast<TMenuViewContent*>(p))
        if (auto* v = dynamic_cast<TMenuView*>(p->GetParent())) {
            // The open sub-menu of an item: the item that opened it.
            if (TPopup* popup = dynamic_cast<TPopup*>(v->GetParent()))
                if (TCustomPopupForm* f = popup->GetPopupForm()) return dynamic_cast<TMenuItem*>(f->GetPopupParent());
        }
    return nullptr;
}

void TMenuItem::DoInsertObject(int Index, TFmxObject* AObject) {
    // Sub-items wait in the content; anything else (a style, a control the item holds) is the item's own.
    if (dynamic_cast<TMenuItem*>(AObject) && FContent && !IsDestroying()) {
        FContent->AddObject(AObject);
        if (GetParent()) NeedStyleLookup(); // the sub-menu mark
        return;
    }
    TTextControl::DoInsertObject(Index, AObject);
}

TPopup* TMenuItem::GetPopup() {
    if (!FPopup) {
        FPopup = new TPopup(nullptr);
        FPopup->SetParent(this);
    }
    return FPopup;
}

void TMenuItem::SetIsSelected(bool v) {
    if (v == FIsSelected) return;
    FIsSelected = v;
    StartTriggerAnimation(this, u"IsSelected");
    Repaint();
}

void TMenuItem::SetIsChecked(bool v) {
    if (v == FIsChecked) return;
    FIsChecked = v;
    if (v && FRadioItem)
        for (TMenuItem* s : ItemsOf(GetParent()))
            if (s != this && s->FRadioItem && s->FGroupIndex == FGroupIndex && s->FIsChecked) {
                s->FIsChecked = false;
                s->UpdateStyleParts();
            }
    UpdateStyleParts();
}

void TMenuItem::SetRadioItem(bool v) {
    FRadioItem = v;
    if (v && FIsChecked) {
        FIsChecked = false;
        SetIsChecked(true); // the others of the group follow
    }
}

void TMenuItem::SetGroupIndex(int v) {
    FGroupIndex = v;
    if (FRadioItem && FIsChecked) {
        FIsChecked = false;
        SetIsChecked(true);
    }
}

void TMenuItem::SetShortCut(TShortCut v) {
    FShortCut = v;
    UpdateStyleParts();
}

String TMenuItem::GetShortCutText() const {
    if (FShortCut == scNone) return {};
    auto s = MenuService();
    return s ? s->ShortCutToText(FShortCut) : String();
}

bool TMenuItem::IsSelectable() const {
    return GetVisible() && GetEnabled() && !IsSeparator();
}

TControl* TMenuItem::GetCustomControl() const {
    TControl* found = nullptr;
    for (TFmxObject* c : GetChildren()) {
        TControl* ctl = c->AsControl();
        if (ctl && ctl != GetResourceLink() && ctl != FPopup && ctl->GetVisible()) found = ctl;
    }
    return found;
}

TSizeF TMenuItem::GetDesiredSize() {
    if (IsSeparator()) return {0, cSeparatorHeight};
    if (TControl* c = GetCustomControl()) return {c->GetWidth(), c->GetHeight()};
    const bool inBar = dynamic_cast<TMenuBar*>(GetParent()) != nullptr;
    // Measured as the style draws it: with the style's font, beside the style's columns. Before the item
    // has its style, a copy of the style is measured; applying it here would start its animations.
    TControl* style = GetResourceLink();
    std::unique_ptr<TControl> copy;
    if (!style) {
        const String lookup = GetStyleLookup().empty() ? GetDefaultStyleLookupName() : GetStyleLookup();
        copy.reset(FindStyleObject(*this, lookup));
        style = copy.get();
    }
    auto* textObject = style ? dynamic_cast<TText*>(style->FindStyleResource(u"text")) : nullptr;
    const float text = MeasureText(GetText(), textObject ? &textObject->GetFont() : nullptr);
    if (inBar) return {text + 2 * cBarItemPadding + (textObject ? HorizontalMargins(*textObject) : 0), cBarHeight};
    const String sc = GetShortCutText();
    if (!textObject) {
        const float w = 34 + text + 12 + (sc.empty() ? 0 : MeasureText(sc) + 24) + (HasSubItems() ? 18 : 0);
        return {std::max(w, cMinMenuWidth), cItemHeight};
    }
    // The columns beside the text: those on the left always (a check mark may come while the menu is
    // open), the shortcut and the sub-menu mark on the right while the item has them.
    float columns = HorizontalMargins(*textObject) + cTextGap;
    for (TFmxObject* o : style->GetChildren()) {
        TControl* c = o->AsControl();
        if (!c || c == textObject) continue;
        const TAlignLayout a = c->GetAlign();
        const bool left = a == TAlignLayout::Left || a == TAlignLayout::MostLeft;
        const bool right = a == TAlignLayout::Right || a == TAlignLayout::MostRight;
        if (left) columns += c->GetWidth() + HorizontalMargins(*c);
        if (!right) continue;
        if (SameText(c->GetStyleName(), u"shortcut")) {
            if (!sc.empty()) columns += ShortCutWidth(sc, c) + HorizontalMargins(*c);
        } else if (SameText(c->GetStyleName(), u"submark")) {
            if (HasSubItems()) columns += c->GetWidth() + HorizontalMargins(*c);
        } else if (c->GetVisible()) {
            columns += c->GetWidth() + HorizontalMargins(*c);
        }
    }
    return {std::max(std::ceil(columns + text), cMinMenuWidth), cItemHeight};
}

String TMenuItem::GetDefaultStyleLookupName() const {
    if (IsSeparator()) return u"menuseparatorstyle";
    if (dynamic_cast<TMenuBar*>(GetParent())) return u"menubaritemstyle";
    return u"menuitemstyle";
}

bool TMenuItem::GetTriggerState(const String& AProperty, bool& AValue) const {
    if (SameText(AProperty, u"IsSelected")) {
        AValue = FIsSelected;
        return true;
    }
    if (SameText(AProperty, u"IsChecked")) {
        AValue = FIsChecked;
        return true;
    }
    return TTextControl::GetTriggerState(AProperty, AValue);
}

void TMenuItem::SetText(const String& v) {
    const bool wasSeparator = IsSeparator();
    TTextControl::SetText(v);
    if (wasSeparator != IsSeparator()) NeedStyleLookup();
    RealignBar();
}

void TMenuItem::VisibleChanged() {
    TTextControl::VisibleChanged();
    RealignBar();
}

// The bar places its items itself, side by side: a shown, hidden or renamed item moves the others.
void TMenuItem::RealignBar() {
    if (auto* bar = dynamic_cast<TMenuBar*>(GetParent()); bar && !IsDestroying()) bar->Realign();
}

void TMenuItem::ApplyStyle() {
    TTextControl::ApplyStyle();
    GetPopup(); // exists for the style handlers
    UpdateStyleParts();
}

void TMenuItem::FreeStyle() {
    TTextControl::FreeStyle();
}

void TMenuItem::UpdateStyleParts() {
    if (auto* mark = dynamic_cast<TControl*>(FindStyleResource(u"checkmark"))) mark->SetVisible(FIsChecked);
    if (auto* sub = dynamic_cast<TControl*>(FindStyleResource(u"submark"))) sub->SetVisible(HasSubItems());
    if (auto* sc = dynamic_cast<TText*>(FindStyleResource(u"shortcut"))) {
        const String text = GetShortCutText();
        sc->SetText(text);
        sc->SetVisible(!text.empty());
        if (!text.empty()) sc->SetWidth(ShortCutWidth(text, sc));
    }
    if (auto* text = GetTextObject()) text->SetVisible(GetCustomControl() == nullptr);
    Repaint();
}

void TMenuItem::Click() {
    if (!GetEnabled()) return;
    if (FAutoCheck) SetIsChecked(FRadioItem ? true : !FIsChecked);
    TTextControl::Click();
}

void TMenuItem::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TTextControl::MouseDown(Button, Shift, X, Y);
    if (Button != TMouseButton::mbLeft || !GetEnabled()) return;
    if (auto* bar = dynamic_cast<TMenuBar*>(GetParent())) bar->StartMenuLoop(this);
}

void TMenuItem::MouseClick(TMouseButton Button, TShiftState Shift, float X, float Y) {
    // A bar item is clicked by its menu loop; the release that follows the press is not a click.
    if (dynamic_cast<TMenuBar*>(GetParent())) return;
    TTextControl::MouseClick(Button, Shift, X, Y);
}

void TMenuItem::OpenSubMenu(IMenuView* AParentView) {
    if (FSubView || !HasSubItems()) return;
    TPopup* popup = GetPopup();
    auto* view = new TMenuView(nullptr, AParentView);
    view->SetParent(popup);
    view->SetAlign(TAlignLayout::Client);
    for (TMenuItem* i : ItemsOf(FContent))
        i->SetParent(view);
    FSubView = view;
    const TPointF at = LocalToScreen({0, 0});
    const TRect wa = PopupWorkArea(at);
    const TSizeF size = view->LayoutItems(wa.IsEmpty() ? 0 : float(wa.Height()));
    popup->SetSize(size.Width, size.Height);
    popup->SetPlacementTarget(this);
    const bool fromBar = AParentView && AParentView->GetIsMenuBar();
    popup->SetPlacement(fromBar ? TPlacement::Bottom : TPlacement::Right);
    popup->SetHorizontalOffset(fromBar ? 0 : -2);
    popup->SetVerticalOffset(fromBar ? 0 : -cViewPadding);
    popup->SetStaysOpen(true); // the menu loop closes it
    TFmxWeakRef self(this);
    popup->Popup();
    if (!self.Get()) return;
    if (popup->GetIsOpen() && FSubView == view) StartLoop(view);
    if (self.Get()) CloseSubMenu();
}

void TMenuItem::CloseSubMenu() {
    TMenuView* view = FSubView;
    if (!view) return;
    if (TMenuItem* open = view->GetSelected()) open->CloseSubMenu();
    view->SetSelected(nullptr);
    for (TMenuItem* i : ItemsOf(view->GetContent())) {
        i->SetIsSelected(false);
        i->SetParent(FContent);
    }
    FSubView = nullptr;
    if (FPopup) FPopup->ClosePopup();
    delete view;
}

// ---------------------------------------------------------------- TMenuView

TMenuView::TMenuView(TComponent* AOwner, IMenuView* AParentView) : TStyledControl(AOwner), FParentView(AParentView) {
    FContent = new TMenuViewContent(nullptr);
    FContent->SetAlign(TAlignLayout::Client);
    FContent->SetClipChildren(true); // rows of a scrolled menu stay inside its frame
    FContent->SetParent(this);
    GetPadding().SetRect({cViewPadding, cViewPadding, cViewPadding, cViewPadding});
    SetHitTest(true);
}

TMenuView::~TMenuView() {
    BeginDestruction();
}

void TMenuView::DoAddObject(TFmxObject* AObject) {
    DoInsertObject(GetChildrenCount(), AObject);
}

void TMenuView::DoInsertObject(int Index, TFmxObject* AObject) {
    if (dynamic_cast<TMenuItem*>(AObject) && FContent) {
        FContent->AddObject(AObject);
        return;
    }
    TStyledControl::DoInsertObject(Index, AObject);
}

TSizeF TMenuView::LayoutItems(float AMaxHeight) {
    float w = cMinMenuWidth, y = 0;
    const auto items = ItemsOf(FContent);
    for (TMenuItem* i : items)
        if (i->GetVisible()) w = std::max(w, i->GetDesiredSize().Width);
    for (TMenuItem* i : items) {
        if (!i->GetVisible()) continue;
        const float h = i->GetDesiredSize().Height;
        i->SetBounds(0, y, w, h);
        y += h;
    }
    FItemsHeight = y;
    float h = y + 2 * cViewPadding;
    if (AMaxHeight > 0 && h > AMaxHeight) h = std::max(AMaxHeight, cItemHeight + 2 * cViewPadding);
    FScroll = 0;
    // The size goes to the view's window; the view, aligned to it, follows.
    const TSizeF size{w + 2 * cViewPadding, h};
    SetSize(size.Width, size.Height);
    Realign();
    return size;
}

void TMenuView::ScrollTo(TMenuItem* AItem) {
    if (!AItem || !AItem->GetVisible()) return;
    const float shown = GetHeight() - 2 * cViewPadding;
    if (FItemsHeight <= shown) return;
    const float top = AItem->GetPosition().GetY() + FScroll, bottom = top + AItem->GetHeight();
    float scroll = FScroll;
    if (top < scroll) scroll = top;
    if (bottom > scroll + shown) scroll = bottom - shown;
    scroll = std::clamp(scroll, 0.0f, FItemsHeight - shown);
    if (scroll == FScroll) return;
    for (TMenuItem* i : ItemsOf(FContent))
        if (i->GetVisible()) i->SetPosition({i->GetPosition().GetX(), i->GetPosition().GetY() + FScroll - scroll});
    FScroll = scroll;
    Repaint();
}

void TMenuView::SetSelected(TMenuItem* v) {
    TMenuItem* old = FSelected.Get();
    if (old == v) return;
    if (old) old->SetIsSelected(false);
    FSelected = v;
    if (v) {
        v->SetIsSelected(true);
        ScrollTo(v); // keys never select a row that the window does not show
    }
}

int TMenuView::GetItemsCount() const {
    return FContent ? FContent->GetChildrenCount() : 0;
}

TFmxObject* TMenuView::GetItem(int Index) const {
    return FContent->GetChild(Index);
}

TControl* TMenuView::ObjectAtPoint(const TPointF& AScreenPoint) {
    return TControl::ObjectAtPoint(AScreenPoint);
}

// ---------------------------------------------------------------- TMenuBar

// A shortcut that no control of the bar's form took goes to the bar's items.
class TMenuBar::TShortCutHook final : public IFormInputHook, public IFormFocusListener {
  public:
    explicit TShortCutHook(TMenuBar& ABar) : FBar(ABar) {
        AddFormInputHook(this);
        AddFormFocusListener(this);
    }
    ~TShortCutHook() {
        RemoveFormFocusListener(this);
        RemoveFormInputHook(this);
    }
    TShortCutHook(const TShortCutHook&) = delete;
    TShortCutHook& operator=(const TShortCutHook&) = delete;
    bool FormShortCut(TCommonCustomForm& AForm, Word& Key, Char&, TShiftState Shift) override {
        if (Key == 0 || FormOfObject(&FBar) != &AForm) return false;
        if (Key == cKeyF10 && !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt)) {
            Key = 0;
            FBar.StartKeyboardLoop();
            return true;
        }
        TMenuItem* item = FBar.FindShortCut(ShortCutOf(Key, Shift));
        if (!item) return false;
        item->Click();
        return true;
    }
    // Alt pressed and released with no other key or click between selects the bar, as F10 does. Only on the
    // release: Alt held down is a shortcut's modifier or the window manager's.
    bool FormKeyDown(TCommonCustomForm& AForm, Word& Key, Char&, TShiftState) override {
        FAltAlone = Key == vkMenu && FormOfObject(&FBar) == &AForm && !ActiveMenuView();
        FGrabsAtAlt = KeyboardGrabCountAtLastKeyPress();
        return false;
    }
    bool FormKeyUp(TCommonCustomForm& AForm, Word& Key, Char&, TShiftState) override {
        if (Key != vkMenu || !std::exchange(FAltAlone, false)) return false;
        if (FormOfObject(&FBar) != &AForm || ActiveMenuView()) return false;
        if (KeyboardGrabCount() != FGrabsAtAlt) return false; // a binding of the window manager had Alt
        Key = 0;
        FBar.StartKeyboardLoop();
        return true;
    }
    bool FormMouseDown(TCommonCustomForm&, TMouseButton, TShiftState, float, float) override {
        FAltAlone = false;
        return false;
    }
    // Alt+Tab to another window and back is no Alt alone.
    void FormDeactivated(TCommonCustomForm&) override { FAltAlone = false; }

  private:
    TMenuBar& FBar;
    bool FAltAlone = false;
    uint64_t FGrabsAtAlt = 0;
};

TMenuBar::TMenuBar(TComponent* AOwner) : TStyledControl(AOwner) {
    SetHeight(cBarHeight);
    SetHitTest(true);
    FShortCuts = std::make_unique<TShortCutHook>(*this);
}

TMenuBar::~TMenuBar() {
    FShortCuts.reset();
    BeginDestruction();
}

void TMenuBar::SetSelected(TMenuItem* v) {
    TMenuItem* old = FSelected.Get();
    if (old == v) return;
    if (old) old->SetIsSelected(false);
    FSelected = v;
    if (v) v->SetIsSelected(true);
}

int TMenuBar::GetItemsCount() const {
    return int(ItemsOf(this).size());
}

TFmxObject* TMenuBar::GetItem(int Index) const {
    return ItemsOf(this).at(size_t(Index));
}

TControl* TMenuBar::ObjectAtPoint(const TPointF& AScreenPoint) {
    return TControl::ObjectAtPoint(AScreenPoint);
}

void TMenuBar::DoRealign() {
    float x = 0;
    for (TMenuItem* i : ItemsOf(this)) {
        if (!i->GetVisible()) continue;
        const float w = i->GetDesiredSize().Width;
        i->SetBounds(x, 0, w, GetHeight());
        x += w;
    }
    TStyledControl::DoRealign();
}

void TMenuBar::ParentChanged() {
    TStyledControl::ParentChanged();
    for (TMenuItem* i : ItemsOf(this))
        i->NeedStyleLookup();
}

void TMenuBar::StartMenuLoop(TMenuItem* AItem) {
    if (FLoop || !AItem || !AItem->GetEnabled()) return;
    TFmxWeakRef self(this);
    SetSelected(AItem);
    if (AItem->HasSubItems()) {
        SetPendingOpen(AItem);
        StartLoop(this);
    } else {
        SetClickItem(AItem);
    }
    if (self.Get()) EndBarLoop();
}

void TMenuBar::StartKeyboardLoop() {
    if (FLoop || ActiveMenuView() || !ParentedVisible() || !GetEnabled()) return;
    TMenuItem* first = NextMenuItem(this, true);
    if (!first) return;
    TFmxWeakRef self(this);
    SetSelected(first);
    StartLoop(this);
    if (self.Get()) EndBarLoop();
}

void TMenuBar::EndBarLoop() {
    SetSelected(nullptr);
    if (TMenuItem* click = TakeClickItem()) click->Click();
}

TMenuItem* TMenuBar::FindShortCut(TShortCut AShortCut) const {
    if ((AShortCut & 0xFF) == 0) return nullptr;
    std::vector<TMenuItem*> todo = ItemsOf(this);
    for (size_t n = 0; n < todo.size(); ++n) {
        TMenuItem* i = todo[n];
        if (!i->GetVisible() || !i->GetEnabled()) continue;
        if (i->GetShortCut() == AShortCut) return i;
        for (int k = 0; k < i->GetItemsCount(); ++k)
            todo.push_back(i->GetItem(k));
    }
    return nullptr;
}

TMainMenu::TMainMenu(TComponent* AOwner) : TMenuBar(AOwner) {
    SetAlign(TAlignLayout::MostTop);
}

// ---------------------------------------------------------------- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* AOwner) : TFmxObject(AOwner) {}

TPopupMenu::~TPopupMenu() {
    CloseMenu();
    BeginDestruction();
}

int TPopupMenu::GetItemsCount() const {
    return FView ? int(ItemsOf(FView->GetContent()).size()) : int(ItemsOf(this).size());
}

TMenuItem* TPopupMenu::GetItem(int Index) const {
    return (FView ? ItemsOf(FView->GetContent()) : ItemsOf(this)).at(size_t(Index));
}

void TPopupMenu::Popup(float X, float Y) {
    if (FView) return;
    TFmxWeakRef self(this);
    if (OnPopup) OnPopup(this);
    if (!self.Get() || ItemsOf(this).empty()) return;
    // The window control is put where the menu is, so that whoever holds the menu sees it come and go.
    auto* popup = new TPopup(nullptr);
    popup->SetParent(GetParent());
    auto* view = new TMenuView(nullptr, nullptr);
    view->SetParent(popup);
    view->SetAlign(TAlignLayout::Client);
    const auto items = ItemsOf(this);
    for (TMenuItem* i : items)
        i->SetParent(view);
    FView = view;
    TPointF at{X, Y};
    const TRect wa = PopupWorkArea(at);
    const TSizeF size = view->LayoutItems(wa.IsEmpty() ? 0 : float(wa.Height()));
    popup->SetSize(size.Width, size.Height);
    if (!wa.IsEmpty()) {
        at.X = std::max(float(wa.Left), std::min(at.X, float(wa.Right) - size.Width));
        at.Y = std::max(float(wa.Top), std::min(at.Y, float(wa.Bottom) - size.Height));
    }
    popup->SetPlacement(TPlacement::Absolute);
    popup->SetPlacementRectangle({at.X, at.Y, at.X, at.Y});
    popup->SetStaysOpen(true); // the menu loop closes it
    popup->Popup();
    TWeak<TMenuView> alive(view);
    if (popup->GetIsOpen()) StartLoop(view);
    TMenuItem* click = alive ? view->TakeClickItem() : nullptr;
    TWeak<TMenuItem> clickRef(click);
    if (self.Get() && alive) {
        if (TMenuItem* open = view->GetSelected()) open->CloseSubMenu();
        for (TMenuItem* i : ItemsOf(view->GetContent())) {
            i->SetIsSelected(false);
            i->SetParent(this);
        }
        FView = nullptr;
    }
    popup->ClosePopup();
    delete popup;
    if (self.Get() && clickRef) clickRef->Click();
}

void TPopupMenu::CloseMenu() {
    if (!FView) return;
    // The innermost open menu's loop ends, and every loop up to ours with it.
    if (IMenuView* a = ActiveMenuView()) EndMenuLoops(a);
    FView->SetLoop(false);
    FmxPlatform::WakeModalLoops();
}

// ---------------------------------------------------------------- the loop

namespace {
class TMenuLoopHook;
std::vector<TMenuLoopHook*> gMenuLoops; // innermost last; main thread only

TCommonCustomForm* ViewForm(IMenuView* V) {
    return FormOfObject(V->GetViewControl());
}

// The control under the point in the view, when the event happened in the view's own window.
TControl* HitIn(IMenuView* V, TCommonCustomForm& AForm, const TPointF& P) {
    if (!V || ViewForm(V) != &AForm) return nullptr;
    return V->ObjectAtPoint(P);
}

// The control when it is one of the view's own items.
TMenuItem* ItemOf(IMenuView* V, TControl* C) {
    auto* i = dynamic_cast<TMenuItem*>(C);
    if (!i) return nullptr;
    for (int k = 0; k < V->GetItemsCount(); ++k)
        if (V->GetItem(k) == i) return i;
    return nullptr;
}

// Ends the loops from AView up to, not including, AStop.
void EndLoopsBelow(IMenuView* AView, IMenuView* AStop) {
    for (IMenuView* v = AView; v && v != AStop; v = v->GetParentView()) {
        v->SetLoop(false);
        v->SetSelected(nullptr);
    }
    FmxPlatform::WakeModalLoops();
}

void Choose(IMenuView* AView, TMenuItem* AItem) {
    IMenuView* root = RootView(AView);
    EndMenuLoops(AView);
    root->SetClickItem(AItem);
}

class TMenuLoopHook final : public IFormInputHook, public IFormFocusListener {
  public:
    explicit TMenuLoopHook(IMenuView* AView) : FView(AView) {
        // The window the menus belong to: the bar's, or the one that was active when a pop-up menu opened
        // (the menus' own windows never take the focus).
        IMenuView* root = RootView(AView);
        FOwner = root->GetIsMenuBar() ? ViewForm(root) : Screen->GetActiveForm();
        if (!gMenuLoops.empty() && RootView(gMenuLoops.back()->View()) == root)
            FOwner = gMenuLoops.back()->FOwner.Get();
        gMenuLoops.push_back(this);
        AddFormInputHook(this);
        AddFormFocusListener(this);
    }
    ~TMenuLoopHook() {
        RemoveFormFocusListener(this);
        RemoveFormInputHook(this);
        gMenuLoops.erase(std::remove(gMenuLoops.begin(), gMenuLoops.end(), this), gMenuLoops.end());
    }
    TMenuLoopHook(const TMenuLoopHook&) = delete;
    TMenuLoopHook& operator=(const TMenuLoopHook&) = delete;
    IMenuView* View() const { return FView; }

    bool FormMouseMove(TCommonCustomForm& AForm, TShiftState, float X, float Y) override {
        if (!Innermost()) return false;
        const TPointF p = AForm.ClientToScreen({X, Y});
        std::vector<IMenuView*> chain; // outermost first
        for (IMenuView* v = FView; v; v = v->GetParentView())
            chain.insert(chain.begin(), v);
        for (IMenuView* v : chain) {
            TMenuItem* item = ItemOf(v, HitIn(v, AForm, p));
            if (!item || item->GetIsSelected() || !item->IsSelectable()) continue;
            if (v != FView) EndLoopsBelow(FView, v);
            // A bar opens the menu of the item the mouse moved to only while one of its menus is open.
            const bool open = v->GetIsMenuBar() ? v != FView : true;
            v->SetSelected(item);
            if (open && item->HasSubItems()) v->SetPendingOpen(item);
            break;
        }
        return false;
    }

    // A click into another program's window takes the focus from the menus' window: they close.
    void FormDeactivated(TCommonCustomForm& AForm) override {
        if (Innermost() && &AForm == FOwner.Get()) EndMenuLoops(FView);
    }
    // The menus' window moved or resized by the window manager (dragged by its title bar, maximised): menus
    // left standing where it was would point at nothing. Any other window (a notice placing itself beside it,
    // the menus' own windows) leaves them where they are.
    void FormPositionChanged(TCommonCustomForm& AForm) override {
        if (Innermost() && &AForm == FOwner.Get()) EndMenuLoops(FView);
    }

    bool FormMouseDown(TCommonCustomForm& AForm, TMouseButton, TShiftState, float X, float Y) override {
        if (Ending()) return HitIn(FView, AForm, AForm.ClientToScreen({X, Y})) != nullptr;
        if (!Innermost()) return false;
        const TPointF p = AForm.ClientToScreen({X, Y});
        if (TControl* c = HitIn(FView, AForm, p)) {
            TMenuItem* item = ItemOf(FView, c);
            // The bar's own loop runs with no menu open (after Escape, or from the keyboard): a press on a
            // title opens its menu, as a press does while no loop runs.
            if (item && FView->GetIsMenuBar() && item->IsSelectable() && item->HasSubItems()) {
                FView->SetSelected(item);
                FView->SetPendingOpen(item);
            }
            return item != nullptr; // menu items wait for the release
        }
        for (IMenuView* v = FView->GetParentView(); v; v = v->GetParentView()) {
            TControl* c = HitIn(v, AForm, p);
            if (!c) continue;
            if (!v->GetIsMenuBar()) return true;
            TMenuItem* item = ItemOf(v, c);
            if (!item) break;
            if (item == v->GetSelected()) {
                EndMenuLoops(FView); // the open bar item again: the menu closes
            } else if (item->IsSelectable()) {
                EndLoopsBelow(FView, v);
                v->SetSelected(item);
                if (item->HasSubItems()) v->SetPendingOpen(item);
            }
            return true;
        }
        // A window opened from inside the menu (a combo box's list in an item) works as usual.
        TCommonCustomForm* own = ViewForm(FView);
        if (own && &AForm != own && IsFormOrItsPopup(*own, &AForm)) return false;
        // Anywhere else: the menus close and the click goes on to what lies under the mouse.
        EndMenuLoops(FView);
        return false;
    }

    bool FormMouseUp(TCommonCustomForm& AForm, TMouseButton, TShiftState, float X, float Y) override {
        if (Ending()) {
            // A row clicked while the menus were closing (the window lost the focus to a notice in the same
            // moment): the row still showed, so it is chosen as from a running menu, and runs once the menus
            // have closed, not inside them as an ordinary control's click.
            TControl* c = HitIn(FView, AForm, AForm.ClientToScreen({X, Y}));
            TMenuItem* item = ItemOf(FView, c);
            if (item && item->IsSelectable() && !item->HasSubItems() && !RootView(FView)->GetLoop())
                RootView(FView)->SetClickItem(item);
            return c != nullptr;
        }
        if (!Innermost()) return false;
        const TPointF p = AForm.ClientToScreen({X, Y});
        TControl* c = HitIn(FView, AForm, p);
        if (TMenuItem* item = ItemOf(FView, c)) {
            if (!item->IsSelectable()) return true;
            if (item == FView->GetPendingOpen()) return true; // its press opens it already
            if (!item->GetIsSelected() && item->HasSubItems()) {
                FView->SetSelected(item);
                FView->SetPendingOpen(item);
            } else {
                Choose(FView, item);
            }
            return true;
        }
        if (c) return false;
        TCommonCustomForm* own = ViewForm(FView);
        return !(own && &AForm != own && IsFormOrItsPopup(*own, &AForm));
    }

    bool FormKeyDown(TCommonCustomForm&, Word& Key, Char& KeyChar, TShiftState Shift) override {
        if (!Innermost()) return false;
        const Word key = Key;
        Key = 0;
        KeyChar = 0;
        if (Shift.Contains(ssLeft)) return true;
        TMenuItem* selected = FView->GetSelected();
        IMenuView* parent = FView->GetParentView();
        switch (key) {
        case vkReturn:
            if (selected && selected->HasSubItems())
                FView->SetPendingOpen(selected);
            else if (selected)
                Choose(FView, selected);
            else
                EndMenuLoops(FView);
            break;
        case vkMenu:
        case cKeyF10:
            EndMenuLoops(FView);
            break;
        case vkEscape:
            EndLoopsBelow(FView, parent);
            break;
        case vkUp:
        case vkDown:
            if (!FView->GetIsMenuBar())
                FView->SetSelected(NextMenuItem(FView, key == vkDown));
            else if (key == vkDown && selected && selected->HasSubItems())
                FView->SetPendingOpen(selected);
            break;
        case vkLeft:
        case vkRight: {
            const bool forward = key == vkRight;
            if (FView->GetIsMenuBar()) {
                FView->SetSelected(NextMenuItem(FView, forward));
            } else if (parent && parent->GetIsMenuBar()) {
                EndLoopsBelow(FView, parent);
                TMenuItem* next = NextMenuItem(parent, forward);
                parent->SetSelected(next);
                if (next && next->HasSubItems()) parent->SetPendingOpen(next);
            } else if (parent) {
                EndLoopsBelow(FView, parent);
            }
            break;
        }
        default:
            break;
        }
        FmxPlatform::WakeModalLoops();
        return true;
    }
    // Releases belong to the keys the loop took; the form's controls see none of them.
    bool FormKeyUp(TCommonCustomForm&, Word& Key, Char& KeyChar, TShiftState) override {
        if (!Innermost()) return false;
        Key = 0;
        KeyChar = 0;
        return true;
    }

  private:
    // Only the innermost loop answers, and only until it was told to end.
    bool Innermost() const { return !gMenuLoops.empty() && gMenuLoops.back() == this && FView->GetLoop(); }
    // Told to end, but its menus still show until the loops have returned: input already queued (delivered in
    // the same batch as what ended them) must not reach the rows as ordinary controls.
    bool Ending() const { return !gMenuLoops.empty() && gMenuLoops.back() == this && !FView->GetLoop(); }
    IMenuView* FView;
    TWeak<TCommonCustomForm> FOwner;
};
} // namespace

void IFMXMenuService::StartMenuLoop(IMenuView* AView) {
    RunMenuLoop(AView);
}

void RunMenuLoop(IMenuView* AView) {
    if (!AView) return;
    TFmxWeakRef alive(AView->GetViewControl());
    AView->SetLoop(true);
    {
        TMenuLoopHook hook(AView);
        auto done = [&] {
            return !alive.Get() || !AView->GetLoop() || AView->GetPendingOpen() || Application->GetTerminated();
        };
        while (alive.Get() && AView->GetLoop() && !Application->GetTerminated()) {
            FmxPlatform::RunModalLoop(done);
            if (!alive.Get()) break;
            if (TMenuItem* item = AView->GetPendingOpen()) {
                AView->SetPendingOpen(nullptr);
                if (AView->GetLoop()) {
                    AView->SetSelected(item);
                    item->OpenSubMenu(AView);
                }
            }
        }
    }
    if (!alive.Get()) return;
    AView->SetLoop(false);
    if (TCommonCustomForm* f = ViewForm(AView)) f->SetCaptured(nullptr);
}

void EndMenuLoops(IMenuView* AView) {
    EndLoopsBelow(AView, nullptr);
}

IMenuView* ActiveMenuView() {
    return gMenuLoops.empty() ? nullptr : gMenuLoops.back()->View();
}

TMenuItem* NextMenuItem(IMenuView* AView, bool AForward) {
    std::vector<TMenuItem*> items;
    for (int k = 0; k < AView->GetItemsCount(); ++k)
        if (auto* i = dynamic_cast<TMenuItem*>(AView->GetItem(k)); i && i->GetVisible() && !i->IsSeparator())
            items.push_back(i);
    if (items.empty()) return nullptr;
    const auto at = std::find(items.begin(), items.end(), AView->GetSelected());
    if (at == items.end()) return AForward ? items.front() : items.back();
    const size_t n = items.size(), i = size_t(at - items.begin());
    return items[AForward ? (i + 1) % n : (i + n - 1) % n];
}
