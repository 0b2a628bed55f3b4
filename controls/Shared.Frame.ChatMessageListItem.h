// One message of a chat as a speech bubble: the sender above it, the time below, the text with its
// addresses as links inside. The user's own messages sit on the right in their own colour.
#pragma once

#include <memory>

#include "common/vxGetText.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxFlowLayout.h"
#include "controls/FMX.vxLinkableText.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/rtl/DateUtils.h"

class TFrameChatMessageListItem : public TvxMSCell, public IvxGetText {
  public:
    TFrameChatMessageListItem(TComponent* AOwner, const String& lMessage, const String& lName, TDateTime lDateTime,
                              bool lSelfMessage, bool lShowDate, bool lShowName);
    ~TFrameChatMessageListItem() override;
    TFrameChatMessageListItem(const TFrameChatMessageListItem&) = delete;
    TFrameChatMessageListItem& operator=(const TFrameChatMessageListItem&) = delete;

    float GetNewCellHeight() override;
    void OnChangeLanguage(TObject* Sender) override;

    bool GetIsSelfMessage() const { return FIsSelfMessage; }
    float GetMessageOriginalFontSize() const;
    // Also the size shown.
    void SetMessageOriginalSize(float lSize);
    void SetMessageSize(float lSize);
    void SetMessageColor(TAlphaColor lColor);
    void SetMessageStyleBold(bool lBold);
    void SetMessageStyleItalic(bool lItalic);
    void SetMessageStyleUnderline(bool lUnderline);
    void SetMessageStyleStrikeOut(bool lStrikeOut);

    // What the copy menu puts on the clipboard.
    const String& GetCopyText() const { return FCopyText; }
    // The right mouse button on the bubble or its text: lOnLink with the link hit. Sets what the menu
    // offers and copies, then shows it at the mouse.
    void ShowCopyMenu(bool lOnLink, const String& lLink);

    TvxLayout* LayoutMain = nullptr;
    TvxLabel* LabelContactName = nullptr;
    TvxLabel* LabelReceivedDateTime = nullptr;
    TvxCalloutPanel* CalloutPanelChatMessage = nullptr;
    TvxFlowLayout* FlowLayoutMessage = nullptr;
    TvxLinkableText* TextChatMessage = nullptr;
    TvxPopupMenu* PopupMenuCopy = nullptr;
    TvxMenuItem* MenuItemCopy = nullptr;
    TvxMenuItem* MenuItemURL = nullptr;

  private:
    void BuildControls();
    void LayoutMainResize(TObject* Sender);
    void CalloutPanelChatMessageMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
    void TextChatMessageRightClick(TObject* Sender, bool IsUrl, const String& Anchor);
    void TextChatMessageAnchorClick(TObject* Sender, const String& AAnchor);
    void MenuItemCopyClick(TObject* Sender);
    void PopupMenuCopyPopup(TObject* Sender);
    // One font change of the text inside one update bracket.
    template <class F> void ChangeFont(const char16_t* lMethod, F&& lChange);
    void SetStyle(TFontStyle lStyle, bool lOn, const char16_t* lMethod);

    bool FIsSelfMessage = false;
    bool FShowDate = true;
    bool FShowName = true;
    // Null without a mouse: the menu then opens at (0, 0).
    std::shared_ptr<IFMXMouseService> FMouseService;
    // The last height given; 0 after LayoutMain was resized.
    float FCacheHeight = 0;
    // The width of LayoutMain the last measure was made for (-1: none since the font changed) and its height: a
    // measure is made again only when that width or the font changed.
    float FMeasuredWidth = -1, FMeasuredHeight = 0;
    String FCopyText;
};
