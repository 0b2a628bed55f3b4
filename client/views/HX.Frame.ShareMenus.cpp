#include "client/views/HX.Frame.ShareMenus.h"

#include <iterator>

#include "client/logic/HX.LayoutManager.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.PopupPageSetting.h"
#include "client/views/HX.Frame.PopupZoomSetting.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.ListBox.h"

namespace {

constexpr float cToolBarHeight = 32;
constexpr float cButtonHeight = 26;
constexpr float cSeparatorWidth = 9;
constexpr TAlphaColor cToolBarBorder = 0xFFB9B9B9;

// A control's width from its caption, so that no text is cut.
float CaptionWidth(const String& lText, float lExtra) {
    TTextLayout layout;
    layout.Text = lText;
    return std::ceil(layout.TextWidth()) + lExtra;
}

} // namespace

TFrameShareMenus::TFrameShareMenus(TComponent* AOwner) : TFrame(AOwner) {
    Guarded(this, u"Create", [&] {
        SetName(u"FrameShareMenus");
        SetHeight(cToolBarHeight);
        BuildToolBar();
        BuildPopupMenu();
        UILanguage().RegisterComponent(this, true);
        FillShareZoomEntries(*ComboBoxZoom, false);
        FZoomPercent = szr100;
        CreatePopupMenuShare();
        PairMenuItems();
        const bool full = HasLayoutManager() && LayoutManager()->IsFullScreen();
        ButtonFullScreen->SetVisible(!full);
        ButtonExitFullScreen->SetVisible(full);
        UpdateZoomDisplay();
    });
}

TFrameShareMenus::~TFrameShareMenus() {
    Guarded(this, u"Destroy", [&] { UILanguage().UnregisterComponent(this); });
    // The choosers live in menu entries that the menu frees; they were made without owner.
    delete FFramePage;
    delete FFrameZoom;
}

void TFrameShareMenus::BuildToolBar() {
    RectangleBackground = Make<TvxRectangle>(this, this, u"RectangleBackground", TAlignLayout::Contents);
    RectangleBackground->SetFillColor(0xFFFFFFFF);
    RectangleBackground->SetStrokeColor(cToolBarBorder);
    RectangleBackground->SetHitTest(false);
    ButtonExitFullScreen = Make<TvxButton>(this, this, u"ButtonExitFullScreen", TAlignLayout::Right);
    ButtonFullScreen = Make<TvxButton>(this, this, u"ButtonFullScreen", TAlignLayout::Right);
    ButtonFlowLayoutDrop = Make<TvxButton>(this, this, u"ButtonFlowLayoutDrop", TAlignLayout::Right);
    ButtonFlowLayoutDrop->SetText(u">>");
    ButtonFlowLayoutDrop->SetWidth(30);
    for (TvxButton* b : {ButtonExitFullScreen, ButtonFullScreen, ButtonFlowLayoutDrop})
        b->GetMargins().SetRect({2, 3, 2, 3});
    FlowLayout = Make<TvxFlowLayoutWithDrop>(this, this, u"FlowLayout", TAlignLayout::Client);
    FlowLayout->GetPadding().SetRect({4, 3, 4, 3});
    FlowLayout->SetDropButton(ButtonFlowLayoutDrop);

    const auto group = [&](const char16_t* lName) {
        auto* l = Make<TvxLayout>(this, FlowLayout, lName, TAlignLayout::None);
        l->SetHeight(cButtonHeight);
        return l;
    };
    const auto button = [&](TvxLayout* lGroup, const char16_t* lName, const String& lText, const String& lHint) {
        auto* b = Make<TvxButton>(this, lGroup, lName, TAlignLayout::Left);
        b->SetText(lText);
        b->GetHint().SetText(lHint);
        return b;
    };
    const auto check = [&](TFmxObject* lParent, const char16_t* lName, const String& lText, const String& lHint) {
        auto* c = Make<TvxImageCheckbox>(this, lParent, lName, TAlignLayout::Left);
        c->SetText(lText);
        c->GetHint().SetText(lHint);
        return c;
    };
    const auto separator = [&](TvxLayout* lGroup, const char16_t* lName) {
        auto* s = Make<TvxLayout>(this, lGroup, lName, TAlignLayout::Left);
        s->SetWidth(cSeparatorWidth);
        return s;
    };

    ImageCheckboxAnnotation = check(FlowLayout, u"ImageCheckboxAnnotation", u"Annotate", u"Annotation Mode");
    ImageCheckboxAnnotation->SetAlign(TAlignLayout::None);
    ImageCheckboxAnnotation->SetHeight(cButtonHeight);

    LayoutPage = group(u"LayoutPage");
    ButtonPageFirst = button(LayoutPage, u"ButtonPageFirst", u"|<", u"First Page");
    ButtonPagePrevious = button(LayoutPage, u"ButtonPagePrevious", u"<", u"Previous Page");
    ComboBoxPage = Make<TvxComboBox>(this, LayoutPage, u"ComboBoxPage", TAlignLayout::Left);
    ComboBoxPage->SetWidth(170);
    ComboBoxPage->DropDownCount = 4;
    ButtonPageNext = button(LayoutPage, u"ButtonPageNext", u">", u"Next Page");
    ButtonPageLast = button(LayoutPage, u"ButtonPageLast", u">|", u"Last Page");
    PanelSeparatorPage = separator(LayoutPage, u"PanelSeparatorPage");

    LayoutZoom = group(u"LayoutZoom");
    ButtonZoomSmall = button(LayoutZoom, u"ButtonZoomSmall", u"-", u"Zoom Out");
    ComboBoxZoom = Make<TvxComboBox>(this, LayoutZoom, u"ComboBoxZoom", TAlignLayout::Left);
    ComboBoxZoom->SetWidth(96);
    ComboBoxZoom->DropDownCount = 10;
    ButtonZoomBig = button(LayoutZoom, u"ButtonZoomBig", u"+", u"Zoom In");
    PanelSeparatorZoom = separator(LayoutZoom, u"PanelSeparatorZoom");

    LayoutFit = group(u"LayoutFit");
    ImageCheckboxFitSize = check(LayoutFit, u"ImageCheckboxFitSize", u"Fit In View", u"Fit In View");
    ImageCheckboxFitWidth = check(LayoutFit, u"ImageCheckboxFitWidth", u"Fit To Width", u"Fit To Width");
    ImageCheckboxFitOriginal = check(LayoutFit, u"ImageCheckboxFitOriginal", u"Actual Size", u"Actual Size");
    PanelSeparatorFit = separator(LayoutFit, u"PanelSeparatorFit");

    LayoutRotation = group(u"LayoutRotation");
    ButtonRotateCCW = button(LayoutRotation, u"ButtonRotateCCW", u"Rotate Left", u"Rotate counterclockwise");
    ButtonRotateCW = button(LayoutRotation, u"ButtonRotateCW", u"Rotate Right", u"Rotate clockwise");
    PanelSeperatorRotateRight = separator(LayoutRotation, u"PanelSeperatorRotateRight");

    LayoutScroll = group(u"LayoutScroll");
    ImageCheckboxScroll = check(LayoutScroll, u"ImageCheckboxScroll", u"Auto scroll", u"");
    PanelSeparatorScroll = separator(LayoutScroll, u"PanelSeparatorScroll");

    LayoutStayOnTop = group(u"LayoutStayOnTop");
    ImageCheckboxStayOnTop = check(LayoutStayOnTop, u"ImageCheckboxStayOnTop", u"Stay on Top", u"");
    PanelStayOnTop = separator(LayoutStayOnTop, u"PanelStayOnTop");

    LayoutRemoteControl = group(u"LayoutRemoteControl");
    ButtonRequestRemoteControl = button(LayoutRemoteControl, u"ButtonRequestRemoteControl", u"Request Control", u"");
    PanelRemoteControl = separator(LayoutRemoteControl, u"PanelRemoteControl");

    LayoutQuality = group(u"LayoutQuality");
    LabelQuality = Make<TvxLabel>(this, LayoutQuality, u"LabelQuality", TAlignLayout::Left);
    LabelQuality->SetText(u"Quality");
    ComboBoxQuality = Make<TvxComboBox>(this, LayoutQuality, u"ComboBoxQuality", TAlignLayout::Left);
    for (const char16_t* q : {u"Low", u"Medium", u"High", u"Custom"})
        ComboBoxQuality->AddItem(q);

    LayoutOutput = group(u"LayoutOutput");
    ButtonSnapshot = button(LayoutOutput, u"ButtonSnapshot", u"Snapshot",
                            u"Snapshot the shared screen and copy it to the clipboard.");
    ButtonSave = button(LayoutOutput, u"ButtonSave", u"Save", u"Save");
    ButtonPrint = button(LayoutOutput, u"ButtonPrint", u"Print", u"Print");
    ButtonFullScreen->SetText(u"Full Screen");
    ButtonExitFullScreen->SetText(u"Exit Full Screen");

    // Widths from the captions; a group is as wide as its controls.
    for (TFmxObject* g : {static_cast<TFmxObject*>(LayoutPage), static_cast<TFmxObject*>(LayoutZoom),
                          static_cast<TFmxObject*>(LayoutFit), static_cast<TFmxObject*>(LayoutRotation),
                          static_cast<TFmxObject*>(LayoutScroll), static_cast<TFmxObject*>(LayoutStayOnTop),
                          static_cast<TFmxObject*>(LayoutRemoteControl), static_cast<TFmxObject*>(LayoutQuality),
                          static_cast<TFmxObject*>(LayoutOutput)}) {
        float width = 0;
        for (int i = 0; i < g->GetChildrenCount(); ++i)
            if (TControl* c = g->GetChild(i)->AsControl()) {
                if (auto* t = dynamic_cast<TTextControl*>(c); t && !dynamic_cast<TComboBox*>(c))
                    c->SetWidth(CaptionWidth(t->GetText(), dynamic_cast<TCheckBox*>(c) ? 30 : 16));
                width += c->GetWidth() + c->GetMargins().GetLeft() + c->GetMargins().GetRight();
            }
        static_cast<TControl*>(g)->SetWidth(width);
    }
    ImageCheckboxAnnotation->SetWidth(CaptionWidth(ImageCheckboxAnnotation->GetText(), 30));
    for (TvxButton* b : {ButtonFullScreen, ButtonExitFullScreen})
        b->SetWidth(CaptionWidth(b->GetText(), 16));

    ButtonZoomSmall->OnClick = [this](TObject*) { ZoomOut(); };
    ButtonZoomBig->OnClick = [this](TObject*) { ZoomIn(); };
    ComboBoxZoom->OnChange = MakeMethod(this, &TFrameShareMenus::ComboBoxZoomChange);
    for (TvxImageCheckbox* c : {ImageCheckboxFitSize, ImageCheckboxFitWidth, ImageCheckboxFitOriginal})
        c->OnChange = MakeMethod(this, &TFrameShareMenus::FitCheckboxChange);
    ImageCheckboxScroll->OnChange = MakeMethod(this, &TFrameShareMenus::CheckboxScrollChange);
    // The window replaces this with its own handler, which mirrors the state as well.
    ImageCheckboxStayOnTop->OnChange = [this](TObject*) { ChangeStayOnTopState(); };
    ButtonFullScreen->OnClick = MakeMethod(this, &TFrameShareMenus::MenuItemFullScreenClick);
    ButtonExitFullScreen->OnClick = MakeMethod(this, &TFrameShareMenus::MenuItemFullScreenClick);
}

void TFrameShareMenus::BuildPopupMenu() {
    PopupMenuShare = new TvxPopupMenu(this);
    PopupMenuShare->SetName(u"PopupMenuShare");
    const auto item = [&](TvxMenuItem*& lItem, const char16_t* lName, const String& lText) {
        lItem = new TvxMenuItem(this);
        lItem->SetName(lName);
        lItem->SetText(lText);
        lItem->SetParent(PopupMenuShare);
    };
    item(MenuItemPageFirst, u"MenuItemPageFirst", u"First Page");
    item(MenuItemPagePrevious, u"MenuItemPagePrevious", u"Previous Page");
    item(MenuItemPage, u"MenuItemPage", u"Page");
    item(MenuItemPageNext, u"MenuItemPageNext", u"Next Page");
    item(MenuItemPageLast, u"MenuItemPageLast", u"Last Page");
    item(MenuItemSeperatorPage, u"MenuItemSeperatorPage", u"-");
    item(MenuItemZoomSmall, u"MenuItemZoomSmall", u"Zoom Out");
    item(MenuItemZoom, u"MenuItemZoom", u"Zoom");
    item(MenuItemZoomBig, u"MenuItemZoomBig", u"Zoom In");
    item(MenuItemSeperatorZoom, u"MenuItemSeperatorZoom", u"-");
    item(MenuItemFitSize, u"MenuItemFitSize", u"Fit In View");
    item(MenuItemFitWidth, u"MenuItemFitWidth", u"Fit To Width");
    item(MenuItemFitOriginal, u"MenuItemFitOriginal", u"Actual Size");
    item(MenuItemSeperatorRotate, u"MenuItemSeperatorRotate", u"-");
    item(MenuItemRotateCW, u"MenuItemRotateCW", u"Rotate clockwise");
    item(MenuItemRotateCCW, u"MenuItemRotateCCW", u"Rotate counterclockwise");
    item(MenuItemSeperatorFit, u"MenuItemSeperatorFit", u"-");
    item(MenuItemScroll, u"MenuItemScroll", u"Auto Scroll");
    item(MenuItemSeperatorScroll, u"MenuItemSeperatorScroll", u"-");
    item(MenuItemStayOnTop, u"MenuItemStayOnTop", u"Stay On Top");
    item(MenuItemSeperatorStayOnTop, u"MenuItemSeperatorStayOnTop", u"-");
    item(MenuItemRemoteCotrol, u"MenuItemRemoteCotrol", u"Request Control");
    item(MenuItemSeperatorRemote, u"MenuItemSeperatorRemote", u"-");
    item(MenuItemSnapshot, u"MenuItemSnapshot", u"Snapshot");
    item(MenuItemSave, u"MenuItemSave", u"Save");
    item(MenuItemPrint, u"MenuItemPrint", u"Print");
    item(MenuItemSeperatorPrint, u"MenuItemSeperatorPrint", u"-");
    item(MenuItemFullScreen, u"MenuItemFullScreen", u"Full Screen");
    item(MenuItemSeperatorFullScreen, u"MenuItemSeperatorFullScreen", u"-");
    item(MenuItemStopSharing, u"MenuItemStopSharing", u"Stop Sharing");

    // Entries that raise the frame's click events, each with its event.
    const std::pair<TvxMenuItem*, TNotifyEvent TFrameShareMenus::*> raised[] = {
        {MenuItemPageFirst, &TFrameShareMenus::OnClickMenuItemPageFirst},
        {MenuItemPagePrevious, &TFrameShareMenus::OnClickMenuItemPagePrevious},
        {MenuItemPageNext, &TFrameShareMenus::OnClickMenuItemPageNext},
        {MenuItemPageLast, &TFrameShareMenus::OnClickMenuItemPageLast},
        {MenuItemRemoteCotrol, &TFrameShareMenus::OnClickMenuItemRemoteCotrol},
        {MenuItemSnapshot, &TFrameShareMenus::OnClickMenuItemSnapshot},
        {MenuItemSave, &TFrameShareMenus::OnClickMenuItemSave},
        {MenuItemPrint, &TFrameShareMenus::OnClickMenuItemPrint},
        {MenuItemStopSharing, &TFrameShareMenus::OnClickMenuItemStopSharing},
        {MenuItemRotateCW, &TFrameShareMenus::OnClickMenuItemRotateClockwise},
        {MenuItemRotateCCW, &TFrameShareMenus::OnClickMenuItemRotateCounterclockwise},
    };
    for (const auto& [entry, member] : raised)
        entry->OnClick = [this, event = member](TObject* Sender) {
            Guarded(this, u"MenuItemClick", [&] {
                if (this->*event) (this->*event)(Sender);
            });
        };
    MenuItemZoomSmall->OnClick = [this](TObject*) { ZoomOut(); };
    MenuItemZoomBig->OnClick = [this](TObject*) { ZoomIn(); };
    for (TvxMenuItem* fit : {MenuItemFitSize, MenuItemFitWidth, MenuItemFitOriginal})
        fit->OnClick = MakeMethod(this, &TFrameShareMenus::MenuItemFitClick);
    MenuItemScroll->OnClick = MakeMethod(this, &TFrameShareMenus::MenuItemCheckClick);
    MenuItemStayOnTop->OnClick = MakeMethod(this, &TFrameShareMenus::MenuItemCheckClick);
    MenuItemFullScreen->OnClick = MakeMethod(this, &TFrameShareMenus::MenuItemFullScreenClick);
}

// Two entries that each carry a chooser frame of their own.
void TFrameShareMenus::CreatePopupMenuShare() {
    FFramePage = new TFramePopupPageSetting(nullptr);
    FFrameZoom = new TFramePopupZoomSetting(nullptr);
    FFrameZoom->OnChangeZoom = MakeMethod(this, &TFrameShareMenus::PopupZoomChange);
    const std::pair<TvxMenuItem*, TFrame*> carriers[] = {{MenuItemPage, FFramePage}, {MenuItemZoom, FFrameZoom}};
    for (const auto& [parent, frame] : carriers) {
        auto* entry = new TvxMenuItem(this);
        entry->SetParent(parent);
        frame->SetName(u"vxMenuItem");
        frame->SetParent(entry);
        (parent == MenuItemPage ? FMenuItemPageComboBox : FMenuItemZoomComboBox) = entry;
    }
}

void TFrameShareMenus::PairMenuItems() {
    const std::pair<TvxMenuItem*, TControl*> pairs[] = {
        {MenuItemPageFirst, ButtonPageFirst},
        {MenuItemPagePrevious, ButtonPagePrevious},
        {MenuItemPage, ComboBoxPage},
        {MenuItemPageNext, ButtonPageNext},
        {MenuItemPageLast, ButtonPageLast},
        {MenuItemSeperatorPage, PanelSeparatorPage},
        {MenuItemZoomSmall, ButtonZoomSmall},
        {MenuItemZoom, ComboBoxZoom},
        {MenuItemZoomBig, ButtonZoomBig},
        {MenuItemSeperatorZoom, PanelSeparatorZoom},
        {MenuItemFitSize, ImageCheckboxFitSize},
        {MenuItemFitWidth, ImageCheckboxFitWidth},
        {MenuItemFitOriginal, ImageCheckboxFitOriginal},
        {MenuItemRotateCW, ButtonRotateCW},
        {MenuItemRotateCCW, ButtonRotateCCW},
        {MenuItemSeperatorFit, PanelSeparatorFit},
        {MenuItemScroll, ImageCheckboxScroll},
        {MenuItemSeperatorScroll, PanelSeparatorScroll},
        {MenuItemStayOnTop, ImageCheckboxStayOnTop},
        {MenuItemSeperatorStayOnTop, PanelStayOnTop},
        {MenuItemRemoteCotrol, ButtonRequestRemoteControl},
        {MenuItemSeperatorRemote, PanelRemoteControl},
        {MenuItemSnapshot, ButtonSnapshot},
        {MenuItemSave, ButtonSave},
        {MenuItemPrint, ButtonPrint},
    };
    for (const auto& [entry, control] : pairs) {
        entry->SetTagFloat(control->GetTagFloat());
        entry->SetTagObject(control);
        control->SetTagObject(entry);
    }
    // The tool-bar buttons do what their entries do.
    for (const auto& [button, entry] :
         {std::pair{ButtonPageFirst, MenuItemPageFirst}, std::pair{ButtonPagePrevious, MenuItemPagePrevious},
          std::pair{ButtonPageNext, MenuItemPageNext}, std::pair{ButtonPageLast, MenuItemPageLast},
          std::pair{ButtonRotateCW, MenuItemRotateCW}, std::pair{ButtonRotateCCW, MenuItemRotateCCW},
          std::pair{ButtonRequestRemoteControl, MenuItemRemoteCotrol}, std::pair{ButtonSnapshot, MenuItemSnapshot},
          std::pair{ButtonSave, MenuItemSave}, std::pair{ButtonPrint, MenuItemPrint}})
        button->OnClick = [item = entry](TObject*) {
            if (item->OnClick) item->OnClick(item);
        };
}

bool TFrameShareMenus::GetIsFullScreen() const {
    return MenuItemFullScreen->GetIsChecked();
}

TComboBox* TFrameShareMenus::GetPoupupComboBoxPage() const {
    return FFramePage ? FFramePage->ComboBoxPage : nullptr;
}

void TFrameShareMenus::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        const std::pair<TControl*, TControl*> groups[] = {{LayoutPage, ButtonPageFirst},
                                                          {LayoutZoom, ButtonZoomBig},
                                                          {LayoutFit, ImageCheckboxFitSize},
                                                          {LayoutRotation, ButtonRotateCW},
                                                          {LayoutScroll, ImageCheckboxScroll},
                                                          {LayoutStayOnTop, ImageCheckboxStayOnTop},
                                                          {LayoutRemoteControl, ButtonRequestRemoteControl},
                                                          {LayoutQuality, ComboBoxQuality}};
        for (const auto& [layout, primary] : groups)
            layout->SetVisible(primary->GetVisible());
        LayoutOutput->SetVisible(ButtonSave->GetVisible() || ButtonPrint->GetVisible());
        FlowLayout->Realign();
    });
}

void TFrameShareMenus::HideUnnecessaryMenus(bool lIsMediaShare) {
    Guarded(this, u"HideUnnecessaryMenus", [&] {
        LayoutQuality->SetVisible(false);
        ComboBoxQuality->SetVisible(false);
        if (!lIsMediaShare) return;
        SetControlAndTagVisible(ImageCheckboxAnnotation, false);
        LayoutFit->SetWidth(LayoutFit->GetWidth() - ImageCheckboxFitWidth->GetWidth());
        SetControlAndTagVisible(ImageCheckboxFitWidth, false);
        for (TControl* group : {static_cast<TControl*>(LayoutOutput), static_cast<TControl*>(LayoutPage),
                                static_cast<TControl*>(LayoutRemoteControl), static_cast<TControl*>(LayoutScroll),
                                static_cast<TControl*>(LayoutStayOnTop), static_cast<TControl*>(LayoutRotation)})
            group->SetVisible(false);
    });
}

void TFrameShareMenus::UpdateZoomDisplay() {
    const TShareZoomDisplay d = ShareZoomDisplay(FZoomPercent);
    const bool was = FUpdating;
    FUpdating = true;
    if (ComboBoxZoom->GetItemIndex() != d.EntryIndex) ComboBoxZoom->SetItemIndex(d.EntryIndex);
    ImageCheckboxFitOriginal->SetIsChecked(d.FitOriginal);
    ImageCheckboxFitSize->SetIsChecked(d.FitSize);
    ImageCheckboxFitWidth->SetIsChecked(d.FitWidth);
    // A ticked fit takes no click: only another zoom choice unticks it.
    ImageCheckboxFitOriginal->SetHitTest(!d.FitOriginal);
    ImageCheckboxFitSize->SetHitTest(!d.FitSize);
    ImageCheckboxFitWidth->SetHitTest(!d.FitWidth);
    SetControlAndTagEnabled(ButtonZoomSmall, d.ZoomOutEnabled);
    SetControlAndTagEnabled(ButtonZoomBig, d.ZoomInEnabled);
    MenuItemFitOriginal->SetIsChecked(d.FitOriginal);
    MenuItemFitSize->SetIsChecked(d.FitSize);
    MenuItemFitWidth->SetIsChecked(d.FitWidth);
    FUpdating = was;
}

void TFrameShareMenus::ChooseZoomRate(TShareZoomRate lRate, TObject* lSender) {
    FZoomPercent = lRate;
    UpdateZoomDisplay();
    if (OnChangeZoom) OnChangeZoom(lSender, ShareZoomValue(lRate));
}

void TFrameShareMenus::ZoomOut() {
    Guarded(this, u"ZoomOut", [&] {
        TShareZoomRate rate = FZoomPercent;
        if (ShareZoomOut(rate)) ChooseZoomRate(rate, this);
    });
}

void TFrameShareMenus::ZoomIn() {
    Guarded(this, u"ZoomIn", [&] {
        TShareZoomRate rate = FZoomPercent;
        if (ShareZoomIn(rate)) ChooseZoomRate(rate, this);
    });
}

void TFrameShareMenus::ComboBoxZoomChange(TObject*) {
    Guarded(this, u"ComboBoxZoomChange", [&] {
        if (FUpdating) return;
        const int index = ComboBoxZoom->GetItemIndex();
        if (index < 0) return;
        ChooseZoomRate(ShareZoomEntryRate(index), ComboBoxZoom);
    });
}

void TFrameShareMenus::FitCheckboxChange(TObject* Sender) {
    Guarded(this, u"FitCheckboxChange", [&] {
        if (FUpdating) return;
        auto* box = dynamic_cast<TvxImageCheckbox*>(Sender);
        if (!box || !box->GetIsChecked()) return;
        const TShareZoomRate rate = box == ImageCheckboxFitSize    ? szrFitView
                                    : box == ImageCheckboxFitWidth ? szrFitWidth
                                                                   : szr100;
        ChooseZoomRate(rate, Sender);
    });
}

void TFrameShareMenus::MenuItemFitClick(TObject* Sender) {
    Guarded(this, u"MenuItemFitClick", [&] {
        auto* entry = dynamic_cast<TvxMenuItem*>(Sender);
        if (!entry || entry->GetIsChecked()) return;
        if (auto* box = dynamic_cast<TvxImageCheckbox*>(entry->GetTagObject())) box->SetIsChecked(true);
    });
}

void TFrameShareMenus::MenuItemCheckClick(TObject* Sender) {
    Guarded(this, u"MenuItemCheckClick", [&] {
        auto* entry = dynamic_cast<TvxMenuItem*>(Sender);
        if (!entry) return;
        if (auto* box = dynamic_cast<TvxImageCheckbox*>(entry->GetTagObject()))
            box->SetIsChecked(!entry->GetIsChecked());
    });
}

void TFrameShareMenus::CheckboxScrollChange(TObject*) {
    ChangeAutoScrollState();
}

void TFrameShareMenus::SetDefaultZoomValue(int32_t lValue) {
    Guarded(this, u"SetDefaultZoomValue", [&] { ChooseZoomRate(ShareZoomRateOf(lValue), nullptr); });
}

void TFrameShareMenus::UpdateZoomRate(int32_t lZoomRate) {
    Guarded(this, u"UpdateZoomRate", [&] {
        const int index = ShareZoomEntryIndex(ShareZoomRateOf(lZoomRate));
        if (ComboBoxZoom->GetItemIndex() == index) return;
        ComboBoxZoom->SetItemIndex(index);
        if (FFrameZoom) FFrameZoom->InitializePage(index);
    });
}

void TFrameShareMenus::PopupZoomChange(TObject*, int32_t lIndex) {
    Guarded(this, u"PopupZoomChange", [&] {
        ComboBoxZoom->SetItemIndex(lIndex);
        CloseOpenPopups();
    });
}

void TFrameShareMenus::CloseOpenPopups() {
    if (PopupMenuShare->GetIsOpen()) PopupMenuShare->CloseMenu();
}

void TFrameShareMenus::ChangeFullScreenState(bool lIsFullScreen) {
    Guarded(this, u"ChangeFullScreenState", [&] {
        ButtonFullScreen->SetVisible(!lIsFullScreen);
        ButtonExitFullScreen->SetVisible(lIsFullScreen);
        MenuItemFullScreen->SetIsChecked(lIsFullScreen);
    });
}

void TFrameShareMenus::ChangeAutoScrollState() {
    Guarded(this, u"ChangeAutoScrollState", [&] { MenuItemScroll->SetIsChecked(ImageCheckboxScroll->GetIsChecked()); });
}

void TFrameShareMenus::ChangeStayOnTopState() {
    Guarded(this, u"ChangeStayOnTopState",
            [&] { MenuItemStayOnTop->SetIsChecked(ImageCheckboxStayOnTop->GetIsChecked()); });
}

void TFrameShareMenus::ChangeStopSharingEnable(bool lEnable) {
    Guarded(this, u"ChangeStopSharingEnable", [&] {
        MenuItemStopSharing->SetVisible(lEnable);
        MenuItemSeperatorFullScreen->SetVisible(lEnable);
    });
}

int TFrameShareMenus::GetPopupPageNum() const {
    return FFramePage ? FFramePage->GetSelectedIndex() : -1;
}

void TFrameShareMenus::PageChangedNotify(int lPageNum) {
    Guarded(this, u"PageChangedNotify", [&] {
        if (FFramePage) FFramePage->RefreshPage(lPageNum);
    });
}

void TFrameShareMenus::InitializePopupMenu() {
    Guarded(this, u"InitializePopupMenu", [&] {
        MenuItemFullScreen->SetIsChecked(HasLayoutManager() && LayoutManager()->IsFullScreen());
        if (FFramePage) FFramePage->InitializePage(ComboBoxPage->GetItemIndex());
        if (FFrameZoom) FFrameZoom->InitializePage(ComboBoxZoom->GetItemIndex());
    });
}

void TFrameShareMenus::MenuItemFullScreenClick(TObject*) {
    Guarded(this, u"MenuItemFullScreenClick", [&] {
        if (HasLayoutManager()) LayoutManager()->SwitchFullScreen();
    });
}

void TFrameShareMenus::OnChangeLanguage(TObject* Sender) {
    Guarded(this, u"OnChangeLanguage", [&] {
        TranslateShareZoomEntries(*ComboBoxZoom);
        if (OnLanguageChanged) OnLanguageChanged(Sender);
    });
}
