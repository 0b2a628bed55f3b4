#include "client/views/HX.Frame.Chat.h"

#include <algorithm>
#include <limits>

#include "client/logic/HX.Chat.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/model/HX.Chat.Rules.h"
#include "client/views/HX.Frame.BadgeCell.h"
#include "client/views/HX.Frame.Chats.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "controls/HX.View.Layout.h"
#include "controls/Shared.Form.FontSettings.h"
#include "controls/Shared.Frame.ChatMessageListItem.h"
#include "platform/rtl/DateUtils.h"

namespace {

// The annotation over a share stops taking the mouse while a system dialog is open, whatever it answers.
template <class F> bool WithAnnotationSuspended(F&& lDialog) {
    ShareLogic()->InvalidateAnnotationMode();
    bool answer = false;
    try {
        answer = lDialog();
    } catch (...) {
        ShareLogic()->ValidateAnnotationMode();
        throw;
    }
    ShareLogic()->ValidateAnnotationMode();
    return answer;
}

// The font button's picture: a bold "A".
TBitmap FontGlyph() {
    TBitmap b(24, 24);
    TCanvas& c = b.Canvas();
    if (!c.BeginScene()) return b;
    c.Clear(0);
    c.Font.Size = 16;
    c.Font.Style = TFontStyles{fsBold};
    c.Fill = TBrush(TBrushKind::Solid, 0xFF646464);
    c.FillText({0, 0, 24, 24}, u"A", false, 1, {}, TTextAlign::Center);
    c.EndScene();
    return b;
}

} // namespace

bool TChatEditMemo::ShowContextMenu(const TPointF& AScreenPosition) {
    if (!PopupMenu) return false;
    PopupMenu->PopupComponent = this;
    PopupMenu->Popup(AScreenPosition.X, AScreenPosition.Y);
    return true;
}

TFrameChat::TFrameChat(TvxTabItem* lTabItem, TListBoxItem* lListItem, const String& lChatDN, TFrameChats& lPanel)
    : TFrame(lTabItem), FChatDN(lChatDN), FPanel(lPanel), FTabItem(lTabItem), FListItem(lListItem) {
    SetName(u"FrameChat");
    BuildControls();
    UILanguage().RegisterComponent(this, true);
    EventDispatcher()->RegisterEvent(cEventChatUnreadChanged, MakeMethod(this, &TFrameChat::OnUnreadChange), FChatDN);
    if (FTabItem) AddFreeNotification(this, FTabItem);
    ListBoxChatView->SetSelectable(false);
    if (FTabItem) {
        SetParent(FTabItem);
        FTabItem->SetTagObject(this);
        FTabItem->SetTagString(FChatDN);
    }
    if (FListItem) {
        FListItem->SetTagObject(this);
        FListItem->SetTagString(FChatDN);
        FBadgeCell = new TFrameBadgeCell(FListItem);
        FBadgeCell->SetParent(FListItem);
        FBadgeCell->SetAlign(TAlignLayout::Client);
        FBadgeCell->SetText(ShownName());
    }
    FMemo = std::make_unique<TvxMemo>();
    FMemo->SetWordWrap(true);
    FFontSettings = std::make_unique<TFontSettings>();
    Logic().AssignFontSetting(FFontSettings.get());
    ApplyFontSettingsToEdit();
    LayoutChatSettings->SetVisible(Logic().IsFontSettingsAvailable());
}

TFrameChat::~TFrameChat() {
    TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFrameChat::ScrollToEnd));
    FMemo.reset();
    FFontSettings.reset();
    RemoveObjectFreeNotifications(this);
    RemoveInterfaceFreeNotifications(this);
    EventDispatcher()->UnRegisterEvent(cEventChatUnreadChanged, MakeMethod(this, &TFrameChat::OnUnreadChange));
    UILanguage().UnregisterComponent(this);
}

TChatLogic& TFrameChat::Logic() const {
    return FPanel.Logic();
}

void TFrameChat::BuildControls() {
    SetAlign(TAlignLayout::Client);
    PanelEdit = new TvxLayout(this);
    PanelEdit->SetName(u"PanelEdit");
    PanelEdit->SetParent(this);
    PanelEdit->SetAlign(TAlignLayout::MostBottom);
    PanelEdit->SetHeight(100);

    Splitter = new TvxSplitter(this);
    Splitter->SetName(u"Splitter");
    Splitter->SetParent(this);
    Splitter->SetAlign(TAlignLayout::Bottom);
    Splitter->SetHeight(3);
    Splitter->MinSize = 100;
    Splitter->SetStyleLookup(u"SplitterGrayWithoutFrameStyle");

    ListBoxChatView = new TvxListBox(this);
    ListBoxChatView->SetName(u"ListBoxChatView");
    ListBoxChatView->SetParent(this);
    ListBoxChatView->SetAlign(TAlignLayout::Client);
    ListBoxChatView->SetStyleLookup(u"ListBoxStyleWithoutSelection");
    ListBoxChatView->SetMultiSelect(false);
    ListBoxChatView->SetKeyEnabled(true);
    ListBoxChatView->OnPainting = MakeMethod(this, &TFrameChat::ListBoxChatViewPainting);

    LayoutChatSettings = new TvxLayout(this);
    LayoutChatSettings->SetName(u"LayoutChatSettings");
    LayoutChatSettings->SetParent(PanelEdit);
    LayoutChatSettings->SetAlign(TAlignLayout::MostTop);
    LayoutChatSettings->SetHeight(30);
    LayoutChatSettings->SetVisible(false);
    RectangleChatSettings = new TvxRectangle(this);
    RectangleChatSettings->SetName(u"RectangleChatSettings");
    RectangleChatSettings->SetParent(LayoutChatSettings);
    RectangleChatSettings->SetAlign(TAlignLayout::Contents);
    RectangleChatSettings->SetFillColor(0xFFFFFFFF);
    RectangleChatSettings->SetStrokeColor(0xFFB9B9B9);
    ButtonFont = new TvxImageButton(this);
    ButtonFont->SetName(u"ButtonFont");
    ButtonFont->SetParent(LayoutChatSettings);
    ButtonFont->SetAlign(TAlignLayout::Left);
    ButtonFont->SetWidth(30);
    ButtonFont->SetStyleLookup(u"ImageButtonWithoutTextStyle");
    const TBitmap glyph = FontGlyph();
    ButtonFont->SetBitmap(&glyph);
    ButtonFont->GetHint().SetText(u"Font");
    ButtonFont->OnClick = MakeMethod(this, &TFrameChat::ButtonFontClick);

    ChatEdit = new TChatEditMemo(this);
    ChatEdit->SetName(u"ChatEdit");
    ChatEdit->SetParent(PanelEdit);
    ChatEdit->SetAlign(TAlignLayout::Client);
    ChatEdit->GetPadding().SetRect({4, 4, 4, 4});
    ChatEdit->SetWordWrap(true);
    ChatEdit->SetStyleLookup(u"memostyle");
    ChatEdit->SetCanFocus(true);
    ChatEdit->OnKeyDown = MakeMethod(this, &TFrameChat::ChatEditKeyDown);
    ChatEdit->OnChangeTracking = MakeMethod(this, &TFrameChat::ChatEditChangeTracking);
    ChatEdit->OnEnter = MakeMethod(this, &TFrameChat::ChatEditEnter);
    ChatEdit->OnExit = MakeMethod(this, &TFrameChat::ChatEditExit);

    LabelHint = new TvxLabel(this);
    LabelHint->SetName(u"LabelHint");
    LabelHint->SetParent(PanelEdit);
    LabelHint->SetHitTest(false);
    LabelHint->SetText(u"Type chat message here");
    LabelHint->SetFontColor(0xFF7D7D7D);
    TFont italic = LabelHint->GetFont();
    italic.Style = TFontStyles{fsItalic};
    LabelHint->SetFont(italic);
    // Over the edit box, not beside it: it follows the box, which moves when the font row shows.
    LabelHint->SetAlign(TAlignLayout::None);
    ChatEdit->OnResize = [this](TObject*) {
        const TPointF at = ChatEdit->GetPosition().GetPoint();
        LabelHint->SetBounds(at.X + 8, at.Y + 6, std::max(0.0f, ChatEdit->GetWidth() - 16), 20);
    };

    PopupMenuEdit = new TvxPopupMenu(this);
    PopupMenuEdit->SetName(u"PopupMenuEdit");
    const auto item = [&](const char16_t* lName, const char16_t* lText, void (TFrameChat::*lClick)(TObject*)) {
        auto* m = new TvxMenuItem(this);
        m->SetName(lName);
        m->SetText(lText);
        m->SetParent(PopupMenuEdit);
        m->OnClick = MakeMethod(this, lClick);
        return m;
    };
    MenuItemEditCut = item(u"MenuItemEditCut", u"Cut", &TFrameChat::MenuItemEditCutClick);
    MenuItemEditCopy = item(u"MenuItemEditCopy", u"Copy", &TFrameChat::MenuItemEditCopyClick);
    MenuItemPaste = item(u"MenuItemPaste", u"Paste", &TFrameChat::MenuItemPasteClick);
    ChatEdit->PopupMenu = PopupMenuEdit;
}

void TFrameChat::ApplyFontSettingsToEdit() {
    TFont font = ChatEdit->GetFont();
    font.Size = FFontSettings->GetSize();
    font.Style = FFontSettings->GetFontStyles();
    ChatEdit->BeginUpdate();
    ChatEdit->SetFont(font);
    ChatEdit->SetFontColor(FFontSettings->GetAlphaColor());
    ChatEdit->EndUpdate();
}

// ---------------------------------------------------------------- IViewChat

void TFrameChat::CloseChat(const String& /*lChatDN*/) {
    Guarded(this, u"CloseChat", [&] {
        if (OnCloseChat) OnCloseChat(FChatDN);
    });
}

void TFrameChat::ActivateChat(const String& /*lChatDN*/) {
    Guarded(this, u"ActivateChat", [&] {
        if (OnActivateChat) OnActivateChat(FChatDN);
    });
}

bool TFrameChat::IsChatVisible() {
    return Guarded(this, u"IsChatVisible", false,
                   [&] { return FTabItem && FTabItem->GetIsSelected() && FPanel.IsPanelShown(); });
}

int32_t TFrameChat::GetTabIndex() {
    return Guarded(this, u"GetTabIndex", -1, [&] { return FTabItem ? int32_t(FTabItem->GetIndex()) : -1; });
}

void TFrameChat::FloatStateChanged(bool /*lFloating*/) {}

void TFrameChat::AddText(const String& lUserDN, const String& lUserName, const TBytes& lRTF, const String& lText) {
    Guarded(this, u"AddText", [&] {
        const TDateTime at = Now();
        const String atText = DateTimeToStr(at);
        ScrollToLastItem(true);
        if (IsChatVisible()) Logic().ClearUnreadCount(FChatDN);

        auto* item = new TvxListBoxItem(ListBoxChatView);
        item->SetTagString(lUserName + atText);
        item->SetHitTest(false);
        item->OnResize = MakeMethod(this, &TFrameChat::ItemResize);
        const bool self = !lUserDN.empty() && lUserDN == FPanel.SelfDN();
        auto* cell = new TFrameChatMessageListItem(item, lText, lUserName, at, self, true, true);
        cell->SetName(u"TFrameChatMessageListItem" + IntToStr(ListBoxChatView->GetCount()));
        if (!lRTF.empty()) {
            TFontSettings font;
            Logic().AssignFontSetting(lRTF, &font);
            cell->SetMessageOriginalSize(font.GetSize());
            cell->SetMessageColor(font.GetAlphaColor());
            if (Logic().IsFontSettingsAvailable()) {
                cell->SetMessageStyleBold(font.GetIsBold());
                cell->SetMessageStyleItalic(font.GetIsItalic());
                cell->SetMessageStyleUnderline(font.GetIsUnderline());
                cell->SetMessageStyleStrikeOut(font.GetIsStrikeout());
            }
        }
        item->SetTagObject(cell);
        item->SetParent(ListBoxChatView);
        item->SetFrame(cell);

        FMemo->SetSelText(ChatTranscriptEntry(lUserName, atText, lText));
        FMemo->GoToTextEnd();
    });
}

// ---------------------------------------------------------------- what it shows

int32_t TFrameChat::GetMessageCount() const {
    return ListBoxChatView->GetCount();
}

TFrameChatMessageListItem* TFrameChat::GetMessage(int32_t lIndex) const {
    TListBoxItem* item = ListBoxChatView->GetListItem(lIndex);
    return item ? dynamic_cast<TFrameChatMessageListItem*>(item->GetTagObject()) : nullptr;
}

std::vector<String> TFrameChat::GetMessageTexts() const {
    std::vector<String> texts;
    for (int32_t i = 0; i < GetMessageCount(); ++i)
        if (const TFrameChatMessageListItem* cell = GetMessage(i)) texts.push_back(cell->TextChatMessage->GetText());
    return texts;
}

std::vector<String> TFrameChat::GetTranscriptLines() const {
    std::vector<String> lines;
    TStrings& memo = FMemo->GetLines();
    for (int i = 0; i < memo.GetCount(); ++i)
        lines.push_back(memo.Get(i));
    // Every entry ends in a line break: the empty line after the last one is no line of the transcript.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// ---------------------------------------------------------------- scrolling

void TFrameChat::ScrollToLastItem(bool lForce) {
    if (FScrollToLastItem) return;
    bool atEnd = lForce;
    if (!atEnd) {
        const TListBoxItem* under =
            ListBoxChatView->ItemByPoint(ListBoxChatView->GetWidth() / 2, ListBoxChatView->GetHeight() - 20);
        atEnd = (under ? under->GetIndex() : -1) >= ListBoxChatView->GetCount() - 1;
    }
    FScrollToLastItem = atEnd;
}

void TFrameChat::ItemResize(TObject* /*Sender*/) {
    Guarded(this, u"ItemResize", [&] { ScrollToLastItem(false); });
}

void TFrameChat::ListBoxChatViewPainting(TObject* /*Sender*/, TCanvas* /*Canvas*/, const TRectF& /*ARect*/) {
    Guarded(this, u"ListBoxChatViewPainting", [&] {
        if (!FScrollToLastItem) return;
        FScrollToLastItem = false;
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFrameChat::ScrollToEnd), TValue());
    });
}

void TFrameChat::ScrollToEnd(const TValue& /*Param*/) {
    // The viewport grows downwards here: the largest step lands, clamped, on the last message.
    Guarded(this, u"ScrollToEnd", [&] { ListBoxChatView->ScrollBy(0, std::numeric_limits<float>::max()); });
}

// ---------------------------------------------------------------- the edit box

void TFrameChat::ChatEditKeyDown(TObject* /*Sender*/, Word& Key, Char& /*KeyChar*/, TShiftState Shift) {
    FPressedReturnKey = false;
    Guarded(this, u"ChatEditKeyDown", [&] {
        if (Key != vkReturn || Shift.Contains(ssShift) || Shift.Contains(ssCtrl)) return;
        const String text = ChatEdit->GetText();
        if (IsChatTextToSend(text)) Logic().SetChatText(FChatDN, text, TChatLogic::CreateRtfData(*FFontSettings));
        // The memo goes on to insert the line break; the change that follows empties the box.
        FPressedReturnKey = true;
    });
}

void TFrameChat::ChatEditChangeTracking(TObject* /*Sender*/) {
    Guarded(this, u"ChatEditChangeTracking", [&] {
        if (!FPressedReturnKey) return;
        FPressedReturnKey = false;
        ChatEdit->SelectAll();
        ChatEdit->DeleteSelection();
    });
}

void TFrameChat::ChatEditEnter(TObject* /*Sender*/) {
    Guarded(this, u"ChatEditEnter", [&] {
        if (LabelHint->GetVisible()) LabelHint->SetVisible(false);
    });
}

void TFrameChat::ChatEditExit(TObject* /*Sender*/) {
    Guarded(this, u"ChatEditExit", [&] {
        if (ChatEdit->GetText().empty()) LabelHint->SetVisible(true);
    });
}

void TFrameChat::MenuItemEditCutClick(TObject* /*Sender*/) {
    Guarded(this, u"MenuItemEditCutClick", [&] { ChatEdit->CutToClipboard(); });
}

void TFrameChat::MenuItemEditCopyClick(TObject* /*Sender*/) {
    Guarded(this, u"MenuItemEditCopyClick", [&] { ChatEdit->CopyToClipboard(); });
}

void TFrameChat::MenuItemPasteClick(TObject* /*Sender*/) {
    Guarded(this, u"MenuItemPasteClick", [&] { ChatEdit->PasteFromClipboard(); });
}

// ---------------------------------------------------------------- the own font

void TFrameChat::ButtonFontClick(TObject* /*Sender*/) {
    Guarded(this, u"ButtonFontClick", [&] {
        auto* form = new TFontSettingForm(nullptr, ButtonFont);
        form->ShowFontSize(Logic().IsFontSizeAvailable());
        form->ShowFontColor(Logic().IsFontColorAvailable());
        form->SetFontSize(FFontSettings->GetSize());
        form->SetFontColor(FFontSettings->GetAlphaColor());
        form->SetFontStyles(FFontSettings->GetFontStyles());
        form->SetOnChangeFontColor(MakeMethod(this, &TFrameChat::FontColorChange));
        form->SetOnChangeFontSize(MakeMethod(this, &TFrameChat::FontSizeChange));
        form->SetOnChangeFontStyle(MakeMethod(this, &TFrameChat::FontStyleChange));
        form->ShowAsPopup(ButtonFont, TPlacement::Bottom);
    });
}

void TFrameChat::FontColorChange(TObject* /*Sender*/, TAlphaColor lColor) {
    Guarded(this, u"FontColorChange", [&] {
        FFontSettings->SetAlphaColor(lColor);
        ApplyFontSettingsToEdit();
        Logic().SetFontSettingsColor(lColor);
    });
}

void TFrameChat::FontSizeChange(TObject* /*Sender*/, float lSize) {
    Guarded(this, u"FontSizeChange", [&] {
        FFontSettings->SetSize(lSize);
        ApplyFontSettingsToEdit();
        Logic().SetFontSettingsSize(lSize);
    });
}

void TFrameChat::FontStyleChange(TObject* /*Sender*/, TFontStyles lStyles) {
    Guarded(this, u"FontStyleChange", [&] {
        FFontSettings->SetFontStyles(lStyles);
        ApplyFontSettingsToEdit();
        Logic().SetFontSettingsStyle(lStyles);
    });
}

// ---------------------------------------------------------------- badge, language, notifications

String TFrameChat::ShownName() const {
    const String name = Logic().GetTranslatedCN(FChatDN);
    int same = 0, mine = 0;
    TvxComboBox& combo = *FPanel.ComboBoxChat;
    for (int i = 0; i < combo.GetCount(); ++i) {
        const auto* other = dynamic_cast<const TFrameChat*>(combo.GetListItem(i)->GetTagObject());
        if (!other || Logic().GetTranslatedCN(other->FChatDN) != name) continue;
        ++same;
        if (other == this) mine = same;
    }
    return mine > 1 && !name.empty() ? name + u" (" + IntToStr(mine) + u")" : name;
}

void TFrameChat::OnUnreadChange(TObject* /*Sender*/, const String& /*lChatDN*/) {
    Guarded(this, u"OnUnreadChange", [&] {
        if (!FBadgeCell) return;
        FBadgeCell->SetBadge(Logic().GetUnreadCount(FChatDN));
        FBadgeCell->SetText(ShownName());
        FPanel.ComboBoxChat->Repaint();
    });
}

void TFrameChat::OnChangeLanguage(TObject* /*Sender*/) {
    Guarded(this, u"OnChangeLanguage", [&] {
        if (FBadgeCell && !FChatDN.empty()) FBadgeCell->SetText(ShownName());
    });
}

void TFrameChat::FreeNotification(TObject* /*Object*/) {}

// ---------------------------------------------------------------- print and save

template <class F> void TFrameChat::WithChatHeld(F&& lBody) {
    Logic().SetCanDelete(FChatDN, false);
    try {
        lBody();
    } catch (...) {
        Logic().SetCanDelete(FChatDN, true);
        throw;
    }
    Logic().SetCanDelete(FChatDN, true);
}

void TFrameChat::Print() {
    Guarded(this, u"Print", [&] {
        WithChatHeld([&] {
            if (!FPrintDialog) {
                FPrintDialog = new TvxPrintDialog(this);
                FPrintDialog->Copies = 1;
            }
            FPrintDialog->Options = TPrintDialogOptions();
            if (!WithAnnotationSuspended([&] { return FPrintDialog->Execute(); })) return;
            TStringList lines;
            for (const String& l : GetTranscriptLines())
                lines.Add(l);
            PrintStrings(lines);
        });
    });
}

void TFrameChat::Save() {
    Guarded(this, u"Save", [&] {
        WithChatHeld([&] {
            if (!FSaveDialog) FSaveDialog = new TvxSaveDialog(this);
            FSaveDialog->Title = TLanguage::TranslateText(u"Save chat");
            FSaveDialog->Options = TOpenOptions{ofOverwritePrompt, ofPathMustExist};
            FSaveDialog->DefaultExt = u"txt";
            FSaveDialog->Filter = TLanguage::TranslateText(u"TXT Files") + u"|*" + u".txt";
            FSaveDialog->FileName.clear();
            if (WithAnnotationSuspended([&] { return FSaveDialog->Execute(); }) && !FSaveDialog->FileName.empty())
                SaveToFile(FSaveDialog->FileName);
        });
    });
}

void TFrameChat::SaveToFile(const String& lFileName) {
    TStringList lines;
    for (const String& l : GetTranscriptLines())
        lines.Add(l);
    lines.SetWriteBOM(true);
    lines.SetLineBreak(sLineBreak);
    lines.SaveToFile(lFileName);
}
