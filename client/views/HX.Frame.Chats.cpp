#include "client/views/HX.Frame.Chats.h"

#include "client/logic/HX.Chat.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/model/HX.Chat.Rules.h"
#include "client/views/HX.Frame.BadgeCell.h"
#include "client/views/HX.Frame.Chat.h"
#include "client/views/HX.Frame.PopupNewChat.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxPictures.h"

namespace {

enum TGlyph { gAdd, gDock, gFloat, gPrint, gSave, gDelete, gDeleteHot, gChat };

// The panel's pictures from the icon theme, drawn for scale 2 (and shown smaller at scale 1); the stop is red
// under the mouse.
TBitmap Glyph(int lGlyph, int lSize = 24) {
    static const TvxPictureSource cGlyphs[] = {
        {u"add", u"list-add-symbolic", nullptr, 0},
        {u"dock", u"view-restore-symbolic", nullptr, 0},
        {u"float", u"window-new-symbolic", nullptr, 0},
        {u"print", u"document-print-symbolic", nullptr, 0},
        {u"save", u"document-save-symbolic", nullptr, 0},
        {u"stop", u"process-stop-symbolic", nullptr, 0},
        {u"stop, hot", u"process-stop-symbolic", nullptr, 0xFFD83B01},
        {u"chat", u"chat-message-new-symbolic", nullptr, 0xFFB0B0B0},
    };
    TBitmap b;
    DrawPicture(cGlyphs[lGlyph], lSize, lSize, 2, b);
    return b;
}

TFont Bold(TFont lFont) {
    lFont.Style = TFontStyles{fsBold};
    return lFont;
}

} // namespace

// ---------------------------------------------------------------- the combo box's face

void TChatComboBox::PaintContent(TCanvas& ACanvas, const TRectF& AFace) {
    const TListBoxItem* item = GetSelected();
    const auto* chat = item ? dynamic_cast<const TFrameChat*>(item->GetTagObject()) : nullptr;
    const TFrameBadgeCell* cell = chat ? chat->GetBadgeCell() : nullptr;
    if (!cell) {
        TvxComboBox::PaintContent(ACanvas, AFace);
        return;
    }
    const float opacity = GetAbsoluteOpacity();
    TvxLayout& badgeRoom = *cell->LayoutBadge;
    const float left = AFace.Left + badgeRoom.GetMargins().GetLeft();
    if (const TvxTMSBadge* badge = cell->GetBadge(); badge && badge->GetVisible()) {
        const float d = std::min(badgeRoom.GetWidth(), AFace.Height() - 2);
        const TRectF disc{left, AFace.Top + (AFace.Height() - d) / 2, left + d, AFace.Top + (AFace.Height() + d) / 2};
        ACanvas.Fill = TBrush(TBrushKind::Solid, 0xFFD83B01);
        ACanvas.FillEllipse(disc, opacity);
        ACanvas.Fill = TBrush(TBrushKind::Solid, TAlphaColors::White);
        ACanvas.Font.Size = 9;
        ACanvas.FillText(disc, badge->GetText(), false, opacity, {}, TTextAlign::Center);
    }
    TRectF text = AFace;
    text.Left = left + badgeRoom.GetWidth() + badgeRoom.GetMargins().GetRight();
    ACanvas.Font = cell->LabelName->GetFont();
    ACanvas.Fill = TBrush(TBrushKind::Solid, cell->LabelName->GetFontColor());
    ACanvas.FillText(text, cell->GetText(), false, opacity, {}, TTextAlign::Leading);
}

// ---------------------------------------------------------------- the panel

TFrameChats::TFrameChats(TComponent* AOwner, TChatLogic* lChatLogic) : TFrame(AOwner), FChatLogic(lChatLogic) {
    SetName(u"FrameChats");
    BuildControls();
    UILanguage().RegisterComponent(this, true);
}

TFrameChats::~TFrameChats() {
    UILanguage().UnregisterComponent(this);
}

TvxImageButton* TFrameChats::AddButton(const char16_t* lName, TFmxObject* lParent, TAlignLayout lAlign,
                                       const char16_t* lHint, int lGlyph, void (TFrameChats::*lClick)(TObject*)) {
    auto* b = new TvxImageButton(this);
    b->SetName(lName);
    b->SetParent(lParent);
    b->SetAlign(lAlign);
    b->SetWidth(30);
    b->GetMargins().SetRect({3, 3, 3, 3});
    b->SetStyleLookup(u"ImageButtonWithoutTextStyle");
    b->GetHint().SetText(lHint);
    const TBitmap picture = Glyph(lGlyph);
    b->SetBitmap(&picture);
    b->OnClick = MakeMethod(this, lClick);
    return b;
}

void TFrameChats::BuildNotice(TvxRectangle*& lRect, TvxLabel*& lTitle, TvxLabel*& lMessage, TvxImage*& lImage,
                              const char16_t* lPrefix, const char16_t* lMessageName, const char16_t* lMessageText) {
    lImage = new TvxImage(this);
    lImage->SetName(String(u"Image") + lPrefix);
    lImage->SetParent(lRect);
    lImage->SetAlign(TAlignLayout::Center);
    lImage->SetSize(80, 80);
    lImage->GetBitmap() = Glyph(gChat, 80);
    lTitle = new TvxLabel(this);
    lTitle->SetName(String(u"Label") + lPrefix + u"Title");
    lTitle->SetParent(lRect);
    lTitle->SetBounds(0, 0, 320, 24);
    lTitle->SetText(u"No Chat");
    lTitle->SetTextAlign(TTextAlign::Center);
    lTitle->SetFont(Bold(lTitle->GetFont()));
    lMessage = new TvxLabel(this);
    lMessage->SetName(lMessageName);
    lMessage->SetParent(lRect);
    lMessage->SetBounds(0, 0, 320, 40);
    lMessage->SetText(lMessageText);
    lMessage->SetTextAlign(TTextAlign::Center);
    lMessage->SetWordWrap(true);
    // Title and message sit above and below the picture in the middle of the rectangle.
    lRect->OnResize = [lRect, lTitle, lMessage, lImage](TObject*) {
        const float w = lRect->GetWidth(), mid = lRect->GetHeight() / 2;
        lTitle->SetBounds(0, mid - lImage->GetHeight() / 2 - 30, w, 24);
        lMessage->SetBounds(10, mid + lImage->GetHeight() / 2 + 6, std::max(0.0f, w - 20), 40);
    };
}

void TFrameChats::BuildControls() {
    SetSize(320, 616);
    SetAlign(TAlignLayout::Client);

    RectangleCannotChat = new TvxRectangle(this);
    RectangleCannotChat->SetName(u"RectangleCannotChat");
    RectangleCannotChat->SetParent(this);
    RectangleCannotChat->SetAlign(TAlignLayout::Contents);
    RectangleCannotChat->SetFillColor(0xFFE5E5E5);
    RectangleCannotChat->SetStrokeColor(0xFFB9B9B9);
    BuildNotice(RectangleCannotChat, LabelCannotChatTitle, LabelCannotChatMessage, ImageCannotChat, u"CannotChat",
                u"LabelCannotChatMessage", u"Chat feature unavailable in this meeting.");

    LayoutChat = new TvxLayout(this);
    LayoutChat->SetName(u"LayoutChat");
    LayoutChat->SetParent(this);
    LayoutChat->SetAlign(TAlignLayout::Client);

    PanelTop = new TvxPanel(this);
    PanelTop->SetName(u"PanelTop");
    PanelTop->SetParent(LayoutChat);
    PanelTop->SetAlign(TAlignLayout::Top);
    PanelTop->SetHeight(30);
    PanelTop->SetStyleLookup(u"PanelWhiteWithBottomStyle");
    ButtonAddChat = AddButton(u"ButtonAddChat", PanelTop, TAlignLayout::Left, u"Start a new chat", gAdd,
                              &TFrameChats::ButtonAddChatClick);
    ButtonAddChat->SetWidth(24);
    ButtonFloat = AddButton(u"ButtonFloat", PanelTop, TAlignLayout::Right, u"Float entire chat window", gFloat,
                            &TFrameChats::ButtonFloatClick);
    ButtonDock = AddButton(u"ButtonDock", PanelTop, TAlignLayout::Right, u"Dock entire chat window", gDock,
                           &TFrameChats::ButtonDockClick);
    ButtonDock->SetVisible(false);
    ComboBoxChat = new TChatComboBox(this);
    ComboBoxChat->SetName(u"ComboBoxChat");
    ComboBoxChat->SetParent(PanelTop);
    ComboBoxChat->SetAlign(TAlignLayout::Client);
    ComboBoxChat->GetMargins().SetRect({3, 3, 3, 3});
    ComboBoxChat->SetStyleLookup(u"comboboxstyle");
    ComboBoxChat->OnChange = MakeMethod(this, &TFrameChats::ComboBoxChatChange);

    LayoutContent = new TvxLayout(this);
    LayoutContent->SetName(u"LayoutContent");
    LayoutContent->SetParent(LayoutChat);
    LayoutContent->SetAlign(TAlignLayout::Client);
    PanelButtons = new TvxPanel(this);
    PanelButtons->SetName(u"PanelButtons");
    PanelButtons->SetParent(LayoutContent);
    PanelButtons->SetAlign(TAlignLayout::Top);
    PanelButtons->SetHeight(30);
    PanelButtons->SetStyleLookup(u"PanelWhiteWithBottomStyle");
    ButtonPrint =
        AddButton(u"ButtonPrint", PanelButtons, TAlignLayout::Left, u"Print", gPrint, &TFrameChats::ButtonPrintClick);
    ButtonSave =
        AddButton(u"ButtonSave", PanelButtons, TAlignLayout::Left, u"Save", gSave, &TFrameChats::ButtonSaveClick);
    ButtonDelete = AddButton(u"ButtonDelete", PanelButtons, TAlignLayout::Right, u"Stop Chat", gDelete,
                             &TFrameChats::ButtonDeleteClick);
    ButtonDelete->OnMouseEnter = MakeMethod(this, &TFrameChats::ButtonDeleteMouseEnter);
    ButtonDelete->OnMouseLeave = MakeMethod(this, &TFrameChats::ButtonDeleteMouseLeave);

    TabControlChat = new TvxTabControl(this);
    TabControlChat->SetName(u"TabControlChat");
    TabControlChat->SetParent(LayoutContent);
    TabControlChat->SetAlign(TAlignLayout::Client);
    TabControlChat->SetStyleLookup(u"tabcontrolstyle");
    // The combo box picks the tab.
    TabControlChat->SetTabPosition(TTabPosition::None);
    TabControlChat->OnChange = MakeMethod(this, &TFrameChats::TabControlChatChange);

    RectangleNoChats = new TvxRectangle(this);
    RectangleNoChats->SetName(u"RectangleNoChats");
    RectangleNoChats->SetParent(LayoutContent);
    RectangleNoChats->SetAlign(TAlignLayout::Contents);
    RectangleNoChats->SetFillColor(0xFEE5E5E5);
    RectangleNoChats->SetStrokeColor(0xFEE5E5E5);
    BuildNotice(RectangleNoChats, LabelNoChatTitle, LabelNoChatMessage, ImageNoChat, u"NoChat", u"LabelNoChatMessage",
                u"No chat is open");
    RectangleNoChats->SetVisible(false);
}

TChatLogic& TFrameChats::Logic() const {
    return FChatLogic ? *FChatLogic : *ChatLogic();
}

String TFrameChats::SelfDN() const {
    if (const TChats* chats = Logic().GetChats(); chats && chats->GetConference())
        return chats->GetConference()->GetDN();
    const TDataModuleConference* module = DataModuleConference();
    return module ? module->GetConference().GetDN() : String();
}

bool TFrameChats::IsPanelShown() const {
    return OnIsPanelShown ? OnIsPanelShown() : ParentedVisible();
}

int32_t TFrameChats::GetChatCount() const {
    return TabControlChat->GetTabCount();
}

TFrameChat* TFrameChats::GetChat(int32_t lIndex) const {
    const TTabItem* tab = TabControlChat->GetTab(lIndex);
    return tab ? dynamic_cast<TFrameChat*>(tab->GetTagObject()) : nullptr;
}

TFrameChat* TFrameChats::FindChat(const String& lChatDN) const {
    for (int32_t i = 0; i < GetChatCount(); ++i)
        if (TabControlChat->GetTab(i)->GetTagString() == lChatDN) return GetChat(i);
    return nullptr;
}

TFrameChat* TFrameChats::GetActiveChat() const {
    const TTabItem* tab = TabControlChat->GetActiveTab();
    return tab ? dynamic_cast<TFrameChat*>(tab->GetTagObject()) : nullptr;
}

// ---------------------------------------------------------------- IViewChats

void TFrameChats::CreateChatView(const String& lChatDN, IViewChat*& lView) {
    lView = nullptr;
    Guarded(this, u"CreateChatView", [&] {
        if (TabControlChat->GetTabCount() == 0) RectangleNoChats->SetVisible(false);
        auto* item = new TListBoxItem(ComboBoxChat);
        item->SetParent(ComboBoxChat);
        auto* tab = new TvxTabItem(this);
        tab->SetParent(TabControlChat);
        auto* chat = new TFrameChat(tab, item, lChatDN, *this);
        chat->OnActivateChat = MakeMethod(this, &TFrameChats::OnActivateChatEvent);
        chat->OnCloseChat = MakeMethod(this, &TFrameChats::OnCloseChatEvent);
        lView = chat;
        EventDispatcher()->NotifyEvent(this, cEventChatViewCreated, lChatDN);
    });
}

void TFrameChats::Flash(int32_t /*lTabIndex*/) {
    // The unread badge follows the unread event instead.
}

void TFrameChats::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        if (TabControlChat->GetTabCount() == 0) RectangleNoChats->SetVisible(true);
        // The chat logic's end closes every tab; asking then would make a new chat logic for a closed window.
        if (!FChatLogic && !HasChatLogic()) return;
        ButtonAddChat->SetEnabled(Logic().IsNewChatEnable());
        if (const TTabItem* tab = TabControlChat->GetActiveTab())
            ButtonDelete->SetEnabled(Logic().IsStopChatEnable(tab->GetTagString()));
    });
}

void TFrameChats::OnChangeLanguage(TObject* /*Sender*/) {}

void TFrameChats::HideChat() {
    Guarded(this, u"HideChat", [&] { RectangleNoChats->SetVisible(true); });
}

void TFrameChats::HideChatFeature() {
    Guarded(this, u"HideChatFeature", [&] { LayoutChat->SetVisible(false); });
}

// ---------------------------------------------------------------- tabs

void TFrameChats::SelectTab(int32_t lIndex) {
    ComboBoxChat->SetItemIndex(lIndex);
    TabControlChat->SetTabIndex(lIndex);
    for (int32_t i = 0; i < TabControlChat->GetTabCount(); ++i)
        if (TabControlChat->GetTab(i)->GetIsSelected() != (i == lIndex))
            TabControlChat->GetTab(i)->SetIsSelected(i == lIndex);
}

void TFrameChats::OnActivateChatEvent(const String& lChatDN) {
    Guarded(this, u"OnActivateChatEvent", [&] {
        const String dn = lChatDN;
        for (int32_t i = 0; i < TabControlChat->GetTabCount(); ++i)
            if (TabControlChat->GetTab(i)->GetTagString() == dn) {
                ComboBoxChat->SetItemIndex(i);
                TabControlChat->SetTabIndex(i);
            }
    });
}

void TFrameChats::OnCloseChatEvent(const String& lChatDN) {
    Guarded(this, u"OnCloseChatEvent", [&] {
        // The chat view that raised this goes with its tab: keep nothing of it.
        const String dn = lChatDN;
        const int32_t count = TabControlChat->GetTabCount();
        int32_t selected = -1, closing = -1;
        for (int32_t i = 0; i < count; ++i) {
            if (TabControlChat->GetTab(i)->GetIsSelected()) selected = i;
            if (TabControlChat->GetTab(i)->GetTagString() == dn) closing = i;
        }
        if (closing < 0) return;
        TTabItem* tab = TabControlChat->GetTab(closing);
        const TChatTabClose next = CloseChatTab(selected, closing, count);
        if (next.LastChat) {
            delete ComboBoxChat->GetListItem(closing);
            ComboBoxChat->Clear();
            delete tab;
            RectangleNoChats->SetVisible(true);
        } else {
            TabControlChat->BeginUpdate();
            delete ComboBoxChat->GetListItem(closing);
            delete tab;
            TabControlChat->EndUpdate();
            SelectTab(next.NewIndex);
        }
        ComboBoxChat->Repaint();
    });
}

// ---------------------------------------------------------------- handlers

void TFrameChats::ButtonAddChatClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonAddChatClick", [&] {
        // One pop-up at a time: a new click replaces the one before.
        if (FFormNewChat) {
            FFormNewChat->Release();
            FFormNewChat = nullptr;
            FPopupNewChat = nullptr;
        }
        FFormNewChat = new TFormBalloonFrame(this);
        FPopupNewChat = new TFramePopupNewChat(FFormNewChat, FChatLogic);
        FFormNewChat->Show(ButtonAddChat, FPopupNewChat, true);
    });
}

void TFrameChats::ButtonDeleteClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonDeleteClick", [&] {
        if (const TListBoxItem* item = ComboBoxChat->GetSelected()) Logic().StopChat(item->GetTagString());
    });
}

void TFrameChats::ButtonDeleteMouseEnter(TObject* /*Sender*/) {
    const TBitmap hot = Glyph(gDeleteHot);
    ButtonDelete->SetBitmap(&hot);
}

void TFrameChats::ButtonDeleteMouseLeave(TObject* /*Sender*/) {
    const TBitmap rest = Glyph(gDelete);
    ButtonDelete->SetBitmap(&rest);
}

void TFrameChats::ButtonDockClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonDockClick", [&] {
        if (ButtonDock->GetVisible() && OnSwitchFloat) OnSwitchFloat(this);
    });
}

void TFrameChats::ButtonFloatClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonFloatClick", [&] {
        if (ButtonFloat->GetVisible() && OnSwitchFloat) OnSwitchFloat(this);
    });
}

void TFrameChats::ButtonPrintClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonPrintClick", [&] {
        if (TFrameChat* chat = GetActiveChat()) chat->Print();
    });
}

void TFrameChats::ButtonSaveClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonSaveClick", [&] {
        if (TFrameChat* chat = GetActiveChat()) chat->Save();
    });
}

void TFrameChats::ComboBoxChatChange(TObject* /*Sender*/) {
    Guarded(this, u"ComboBoxChatChange", [&] {
        // As above: the tabs the chat logic's end closes select others without asking it.
        if (!FChatLogic && !HasChatLogic()) return;
        const TListBoxItem* item = ComboBoxChat->GetSelected();
        if (!item) return;
        for (int32_t i = 0; i < TabControlChat->GetTabCount(); ++i) {
            TTabItem* tab = TabControlChat->GetTab(i);
            if (tab->GetTagObject() != item->GetTagObject()) continue;
            TabControlChat->SetActiveTab(tab);
            const String dn = tab->GetTagString();
            ButtonDelete->SetEnabled(Logic().IsStopChatEnable(dn));
            if (Logic().IsActivated(dn)) Logic().ClearUnreadCount(dn);
            break;
        }
    });
}

void TFrameChats::TabControlChatChange(TObject* /*Sender*/) {}
