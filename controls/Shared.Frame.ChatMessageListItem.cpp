/*
 * Builds one chat message row: an optional name on top, a bubble fitted to its text and an
 * optional date at the bottom. The constructor lays the controls out for a received message and
 * mirrors them for the user's own. GetNewCellHeight measures the text, sizes the bubble and
 * remembers the row's height for that width; font changes go through ChangeFont, which discards
 * the result. Right clicks on the bubble or text end in ShowCopyMenu, which settles what the
 * menu's handler will copy.
 */
#include "controls/Shared.Frame.ChatMessageListItem.h"

#include <cmath>
#include <limits>

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Platform.Services.h"

namespace {

constexpr TAlphaColor cLinkColor = 0xFF0072D2;

float HorizontalSum(TBounds& lBounds) {
    return lBounds.GetLeft() + lBounds.GetRight();
}

float VerticalSum(TBounds& lBounds) {
    return lBounds.GetTop() + lBounds.GetBottom();
}

} // namespace

TFrameChatMessageListItem::TFrameChatMessageListItem(TComponent* AOwner, const String& lMessage, const String& lName,
                                                     TDateTime lDateTime, bool lSelfMessage, bool lShowDate,
                                                     bool lShowName)
    : TvxMSCell(AOwner), FIsSelfMessage(lSelfMessage), FShowDate(lShowDate), FShowName(lShowName) {
    // Must come first: the lines after it work on the controls it creates, which start out
    // arranged for a message from someone else.
    BuildControls();
    FMouseService = MouseService();
    if (FIsSelfMessage) {
        CalloutPanelChatMessage->SetAlign(TAlignLayout::Right);
        FlowLayoutMessage->Justify = TFlowJustify::Right;
        CalloutPanelChatMessage->SetStyleLookup(u"CalloutPanelChatSelfStyle");
        CalloutPanelChatMessage->SetCalloutPosition(TCalloutPosition::Right);
        TBounds& bubble = CalloutPanelChatMessage->GetPadding();
        // Swaps left and right so that the wider side stays next to the arrow: {18, 10, 12, 8}
        // becomes {12, 10, 18, 8}. The row's own padding goes from {4, 3, 14, 3} to {14, 3, 4, 3}
        // in the same way.
        bubble.SetRect({bubble.GetRight(), bubble.GetTop(), bubble.GetLeft(), bubble.GetBottom()});
        TBounds& main = LayoutMain->GetPadding();
        main.SetRect({main.GetRight(), main.GetTop(), main.GetLeft(), main.GetBottom()});
        LabelContactName->SetTextAlign(TTextAlign::Trailing);
        LabelReceivedDateTime->SetTextAlign(TTextAlign::Trailing);
    }
    TextChatMessage->SetURLColor(cLinkColor);
    LabelReceivedDateTime->SetVisible(FShowDate);
    LabelContactName->SetVisible(FShowName);
    LabelContactName->SetText(lName);
    LabelReceivedDateTime->SetText(DateTimeToStr(lDateTime));
    TextChatMessage->SetText(lMessage);
    TextChatMessage->SetOnRightClick(MakeMethod(this, &TFrameChatMessageListItem::TextChatMessageRightClick));
    TextChatMessage->SetOnAnchorClick(MakeMethod(this, &TFrameChatMessageListItem::TextChatMessageAnchorClick));
    UILanguage().RegisterComponent(this, true);
}

TFrameChatMessageListItem::~TFrameChatMessageListItem() {
    // Pairs with the registration at the end of the constructor, so that no reference to a
    // destroyed row stays behind.
    UILanguage().UnregisterComponent(this);
}

// The controls name the row as their owner and are freed with it, which is why the destructor
// deletes none of them.
void TFrameChatMessageListItem::BuildControls() {
    SetName(u"FrameChatMessageListItem");
    SetSize(505, 63);
    LayoutMain = new TvxLayout(this);
    LayoutMain->SetName(u"LayoutMain");
    LayoutMain->SetParent(this);
    LayoutMain->SetAlign(TAlignLayout::Client);
    LayoutMain->GetPadding().SetRect({4, 3, 14, 3});
    LayoutMain->OnResize = MakeMethod(this, &TFrameChatMessageListItem::LayoutMainResize);

    LabelContactName = new TvxLabel(this);
    LabelContactName->SetName(u"LabelContactName");
    LabelContactName->SetParent(LayoutMain);
    LabelContactName->SetAlign(TAlignLayout::MostTop);
    LabelContactName->SetHeight(17);
    LabelContactName->GetMargins().SetRect({18, 0, 18, 2});
    LabelContactName->SetWordWrap(false);
    LabelContactName->SetFontColor(0xFF646464);
    TFont bold = LabelContactName->GetFont();
    bold.Style = TFontStyles{fsBold};
    LabelContactName->SetFont(bold);

    LabelReceivedDateTime = new TvxLabel(this);
    LabelReceivedDateTime->SetName(u"LabelReceivedDateTime");
    LabelReceivedDateTime->SetParent(LayoutMain);
    LabelReceivedDateTime->SetAlign(TAlignLayout::MostBottom);
    LabelReceivedDateTime->SetHeight(15);
    LabelReceivedDateTime->GetMargins().SetRect({18, 2, 18, 0});
    LabelReceivedDateTime->SetWordWrap(false);
    LabelReceivedDateTime->SetFontColor(0xFF3C3C3C);
    TFont small = LabelReceivedDateTime->GetFont();
    small.Size = 11;
    LabelReceivedDateTime->SetFont(small);

    CalloutPanelChatMessage = new TvxCalloutPanel(this);
    CalloutPanelChatMessage->SetName(u"CalloutPanelChatMessage");
    CalloutPanelChatMessage->SetParent(LayoutMain);
    CalloutPanelChatMessage->SetAlign(TAlignLayout::Left);
    CalloutPanelChatMessage->SetWidth(200);
    CalloutPanelChatMessage->GetPadding().SetRect({18, 10, 12, 8});
    CalloutPanelChatMessage->SetStyleLookup(u"CalloutPanelChatMemberStyle");
    CalloutPanelChatMessage->SetCalloutWidth(10);
    CalloutPanelChatMessage->SetCalloutLength(10);
    CalloutPanelChatMessage->SetCalloutPosition(TCalloutPosition::Left);
    CalloutPanelChatMessage->SetCalloutOffset(-16);
    CalloutPanelChatMessage->OnMouseUp = MakeMethod(this, &TFrameChatMessageListItem::CalloutPanelChatMessageMouseUp);

    FlowLayoutMessage = new TvxFlowLayout(this);
    FlowLayoutMessage->SetName(u"FlowLayoutMessage");
    FlowLayoutMessage->SetParent(CalloutPanelChatMessage);
    FlowLayoutMessage->SetAlign(TAlignLayout::Client);
    // Lets clicks beside the text fall through to the callout panel, whose mouse handler opens the
    // copy menu. With hit testing on, the layout would take them, as it fills the panel.
    FlowLayoutMessage->SetHitTest(false);

    TextChatMessage = new TvxLinkableText(this);
    TextChatMessage->SetName(u"TextChatMessage");
    TextChatMessage->SetParent(FlowLayoutMessage);
    TextChatMessage->WordWrap = true;
    TextChatMessage->HorzTextAlign = TTextAlign::Leading;
    TextChatMessage->VertTextAlign = TTextAlign::Leading;
    TextChatMessage->SetAutoSize(true);

    PopupMenuCopy = new TvxPopupMenu(this);
    PopupMenuCopy->SetName(u"PopupMenuCopy");
    PopupMenuCopy->OnPopup = MakeMethod(this, &TFrameChatMessageListItem::PopupMenuCopyPopup);
    MenuItemCopy = new TvxMenuItem(this);
    MenuItemCopy->SetName(u"MenuItemCopy");
    MenuItemCopy->SetText(u"Copy");
    MenuItemCopy->SetParent(PopupMenuCopy);
    MenuItemCopy->OnClick = MakeMethod(this, &TFrameChatMessageListItem::MenuItemCopyClick);
    MenuItemURL = new TvxMenuItem(this);
    MenuItemURL->SetName(u"MenuItemURL");
    MenuItemURL->SetText(u"Copy URL");
    MenuItemURL->SetParent(PopupMenuCopy);
    // Both items share one handler: what gets copied depends on FCopyText, not on the sender.
    MenuItemURL->OnClick = MakeMethod(this, &TFrameChatMessageListItem::MenuItemCopyClick);
}

// Nothing to do here, since the menu's captions are translated each time it opens.
void TFrameChatMessageListItem::OnChangeLanguage(TObject* /*Sender*/) {}

float TFrameChatMessageListItem::GetNewCellHeight() {
    return Guarded(this, u"GetNewCellHeight", 0.0f, [&] {
        // The list asks before every paint. Measuring again changes the text's width there and back and asks
        // for another paint, which would measure again: the height stands until the row's width or its font
        // changes (setting the height it gives resizes the row, which must not count).
        if (FMeasuredWidth >= 0 && LayoutMain->GetWidth() == FMeasuredWidth) return FCacheHeight = FMeasuredHeight;
        TBounds& bubblePadding = CalloutPanelChatMessage->GetPadding();
        TBounds& bubbleMargins = CalloutPanelChatMessage->GetMargins();
        TBounds& textMargins = TextChatMessage->GetMargins();
        // With a layout 505 wide and no margins on bubble or text, 505 - 18 = 487 is available and
        // the text may take 487 - 30 = 457. If its longest line needs 80.3, the text becomes 81
        // wide and the bubble 81 + 30 = 111.
        const float available =
            std::trunc(LayoutMain->GetWidth() - HorizontalSum(LayoutMain->GetPadding()) - HorizontalSum(bubbleMargins));
        const float textWidth =
            std::max(0.0f, std::trunc(available - HorizontalSum(bubblePadding) - HorizontalSum(textMargins)));
        // Wrapped at the room there is, the text then takes only the width its longest line needs, so
        // that a short message gets a small bubble.
        TextChatMessage->BeginUpdate();
        TextChatMessage->SetWidth(textWidth);
        // Rounded up, because a width cut below what the longest line needs would make that line
        // wrap again.
        const float needed = std::ceil(TextChatMessage->TextSize().Width);
        TextChatMessage->SetWidth(std::min(textWidth, needed));
        // Read only after the final width is set, as the number of wrapped lines depends on it.
        TextChatMessage->SetHeight(std::ceil(TextChatMessage->TextSize().Height));
        TextChatMessage->EndUpdate();

        // The bubble's height is the one it needs, not the one its alignment gives it in the cell now.
        const float bubbleHeight =
            std::trunc(VerticalSum(bubblePadding) + TextChatMessage->GetHeight() + VerticalSum(textMargins));
        CalloutPanelChatMessage->BeginUpdate();
        CalloutPanelChatMessage->SetWidth(
            std::trunc(HorizontalSum(bubblePadding) + TextChatMessage->GetWidth() + HorizontalSum(textMargins)));
        CalloutPanelChatMessage->SetHeight(bubbleHeight);
        CalloutPanelChatMessage->EndUpdate();

        // A hidden label must not take up room. A shown name adds 17 + 2 = 19, and a shown date
        // below adds 15 + 2 = 17.
        const float header =
            FShowName ? std::trunc(VerticalSum(LabelContactName->GetMargins()) + LabelContactName->GetHeight()) : 0;
        const float footer =
            FShowDate
                ? std::trunc(VerticalSum(LabelReceivedDateTime->GetMargins()) + LabelReceivedDateTime->GetHeight())
                : 0;
        // A text 18 high gives a bubble of 10 + 18 + 8 = 36. With both labels, the row's padding
        // of 6 and no bubble margins the result is 36 + 19 + 17 + 6 = 78.
        FCacheHeight = bubbleMargins.GetTop() + bubbleHeight + bubbleMargins.GetBottom() + header + footer +
                       VerticalSum(LayoutMain->GetPadding());
        // Stored last, so a measurement cut short by an exception does not pass for a finished
        // one.
        FMeasuredWidth = LayoutMain->GetWidth();
        FMeasuredHeight = FCacheHeight;
        return FCacheHeight;
    });
}

void TFrameChatMessageListItem::LayoutMainResize(TObject* /*Sender*/) {
    // Leaves FMeasuredWidth alone on purpose: a change in height alone also arrives here, and the
    // next GetNewCellHeight then puts the remembered height back instead of measuring again.
    FCacheHeight = 0;
}

float TFrameChatMessageListItem::GetMessageOriginalFontSize() const {
    return TextChatMessage->GetOriginalFontSize();
}

void TFrameChatMessageListItem::SetMessageOriginalSize(float lSize) {
    Guarded(this, u"SetMessageOriginalSize", [&] {
        TextChatMessage->SetOriginalFontSize(lSize);
        // Applies the new original size at once and, through ChangeFont, makes the row measure
        // itself again.
        SetMessageSize(lSize);
    });
}

// Edits a copy of the font and sets it back in one step. EndUpdate has to run on both paths,
// otherwise the text would stay locked in its update after an exception; the exception then goes
// on to Guarded, which is given the calling setter's name.
template <class F> void TFrameChatMessageListItem::ChangeFont(const char16_t* lMethod, F&& lChange) {
    Guarded(this, lMethod, [&] {
        TextChatMessage->BeginUpdate();
        try {
            TFont font = TextChatMessage->GetFont();
            lChange(font);
            TextChatMessage->SetFont(font);
        } catch (...) {
            TextChatMessage->EndUpdate();
            throw;
        }
        TextChatMessage->EndUpdate();
        FCacheHeight = 0;
        // A negative width fails the first test in GetNewCellHeight, so the text is measured again
        // even though the row is as wide as before.
        FMeasuredWidth = -1;
    });
}

void TFrameChatMessageListItem::SetMessageSize(float lSize) {
    ChangeFont(u"SetMessageSize", [&](TFont& f) { f.Size = lSize; });
}

void TFrameChatMessageListItem::SetMessageColor(TAlphaColor lColor) {
    // Colour does not affect the text's size, so the measured height stays valid.
    Guarded(this, u"SetMessageColor", [&] { TextChatMessage->SetColor(lColor); });
}

void TFrameChatMessageListItem::SetStyle(TFontStyle lStyle, bool lOn, const char16_t* lMethod) {
    ChangeFont(lMethod, [&](TFont& f) {
        if (lOn)
            f.Style.Include(lStyle);
        else
            f.Style.Exclude(lStyle);
    });
}

void TFrameChatMessageListItem::SetMessageStyleBold(bool lBold) {
    SetStyle(fsBold, lBold, u"SetMessageStyleBold");
}

void TFrameChatMessageListItem::SetMessageStyleItalic(bool lItalic) {
    SetStyle(fsItalic, lItalic, u"SetMessageStyleItalic");
}

void TFrameChatMessageListItem::SetMessageStyleUnderline(bool lUnderline) {
    SetStyle(fsUnderline, lUnderline, u"SetMessageStyleUnderline");
}

void TFrameChatMessageListItem::SetMessageStyleStrikeOut(bool lStrikeOut) {
    SetStyle(fsStrikeOut, lStrikeOut, u"SetMessageStyleStrikeOut");
}

void TFrameChatMessageListItem::ShowCopyMenu(bool lOnLink, const String& lLink) {
    Guarded(this, u"ShowCopyMenu", [&] {
        MenuItemCopy->SetVisible(!lOnLink);
        MenuItemURL->SetVisible(lOnLink);
        // Fixed when the menu opens: the link's address on a link, otherwise the whole message.
        // Just one of the two items is visible, and its click copies this text.
        FCopyText = lOnLink ? lLink : TextChatMessage->GetText();
        // Without a mouse service the menu opens at the screen's origin.
        const TPointF at = FMouseService ? FMouseService->GetMousePos() : TPointF{0, 0};
        PopupMenuCopy->Popup(at.X, at.Y);
    });
}

void TFrameChatMessageListItem::CalloutPanelChatMessageMouseUp(TObject* /*Sender*/, TMouseButton Button,
                                                               TShiftState /*Shift*/, float /*X*/, float /*Y*/) {
    Guarded(this, u"CalloutPanelChatMessageMouseUp", [&] {
        if (Button == mbRight) ShowCopyMenu(false, String());
    });
}

void TFrameChatMessageListItem::TextChatMessageRightClick(TObject* /*Sender*/, bool IsUrl, const String& Anchor) {
    Guarded(this, u"TextChatMessageRightClick", [&] { ShowCopyMenu(IsUrl, Anchor); });
}

void TFrameChatMessageListItem::TextChatMessageAnchorClick(TObject* /*Sender*/, const String& AAnchor) {
    // Only web addresses go to the desktop's opener, which would start anything else it is given.
    Guarded(this, u"TextChatMessageAnchorClick", [&] {
        if (StartsText(u"https://", AAnchor) || StartsText(u"http://", AAnchor)) OpenDocumentOrLink(AAnchor);
    });
}

void TFrameChatMessageListItem::MenuItemCopyClick(TObject* /*Sender*/) {
    Guarded(this, u"MenuItemCopyClick", [&] { SetClipboardText(FCopyText); });
}

void TFrameChatMessageListItem::PopupMenuCopyPopup(TObject* /*Sender*/) {
    Guarded(this, u"PopupMenuCopyPopup", [&] {
        MenuItemCopy->SetText(TLanguage::TranslateText(u"Copy"));
        MenuItemURL->SetText(TLanguage::TranslateText(u"Copy URL"));
    });
}
