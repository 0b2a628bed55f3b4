// One open chat in the chat panel: its messages as bubbles, the edit box that sends a line on Return,
// the font button for the user's own messages, and printing or saving the chat's transcript.
#pragma once

#include <memory>
#include <vector>

#include "client/logic/HX.View.Chats.h"
#include "common/vxFontSettings.h"
#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxDialogs.h"
#include "controls/FMX.vxListBox.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/FMX.vxTabControl.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"

class TChatLogic;
class TFrameBadgeCell;
class TFrameChatMessageListItem;
class TFrameChats;

using TChatDNEvent = TDelegate<void(const String& lChatDN)>;

// The edit box of a chat: its context menu is the chat's own cut, copy and paste menu.
class TChatEditMemo : public TvxMemo {
  public:
    using TvxMemo::TvxMemo;
    TPopupMenu* PopupMenu = nullptr;
    bool ShowContextMenu(const TPointF& AScreenPosition) override;
};

class TFrameChat : public TFrame, public IViewChat, public IvxGetText, public IvxFreeNotification {
  public:
    // Owned by and placed on its tab item; the combo item gets the chat's badge row.
    TFrameChat(TvxTabItem* lTabItem, TListBoxItem* lListItem, const String& lChatDN, TFrameChats& lPanel);
    ~TFrameChat() override;
    TFrameChat(const TFrameChat&) = delete;
    TFrameChat& operator=(const TFrameChat&) = delete;

    // IViewChat
    void CloseChat(const String& lChatDN) override;
    void ActivateChat(const String& lChatDN) override;
    bool IsChatVisible() override;
    int32_t GetTabIndex() override;
    void FloatStateChanged(bool lFloating) override;
    void AddText(const String& lUserDN, const String& lUserName, const TBytes& lRTF, const String& lText) override;
    // IvxGetText
    void OnChangeLanguage(TObject* Sender) override;
    // IvxFreeNotification
    void FreeNotification(TObject* Object) override;

    void Print();
    void Save();
    // The transcript as Save writes it: UTF-8 with a byte-order mark, CR LF after every line.
    void SaveToFile(const String& lFileName);

    const String& GetChatDN() const { return FChatDN; }
    TvxTabItem* GetTabItem() const { return FTabItem; }
    TListBoxItem* GetListItem() const { return FListItem; }
    TFrameBadgeCell* GetBadgeCell() const { return FBadgeCell; }
    const TFontSettings& GetFontSettings() const { return *FFontSettings; }
    // What the chat shows, message by message, in arrival order.
    int32_t GetMessageCount() const;
    TFrameChatMessageListItem* GetMessage(int32_t lIndex) const;
    std::vector<String> GetMessageTexts() const;
    // The printable transcript: per message "name : time", then the message's lines.
    std::vector<String> GetTranscriptLines() const;
    // A scroll to the last message waits for the list's next painting.
    bool GetScrollToLastItemPending() const { return FScrollToLastItem; }

    TChatDNEvent OnActivateChat;
    TChatDNEvent OnCloseChat;

    TvxListBox* ListBoxChatView = nullptr;
    TvxSplitter* Splitter = nullptr;
    TvxLayout* PanelEdit = nullptr;
    TChatEditMemo* ChatEdit = nullptr;
    TvxLabel* LabelHint = nullptr;
    TvxLayout* LayoutChatSettings = nullptr;
    TvxRectangle* RectangleChatSettings = nullptr;
    TvxImageButton* ButtonFont = nullptr;
    TvxPopupMenu* PopupMenuEdit = nullptr;
    TvxMenuItem* MenuItemEditCut = nullptr;
    TvxMenuItem* MenuItemEditCopy = nullptr;
    TvxMenuItem* MenuItemPaste = nullptr;

  private:
    TChatLogic& Logic() const;
    // The chat's name as the list shows it; a second chat of one name gets its number ("All Attendees (2)").
    String ShownName() const;
    void BuildControls();
    void ApplyFontSettingsToEdit();
    // lForce: also when the reader is not at the last message.
    void ScrollToLastItem(bool lForce);
    void ScrollToEnd(const TValue& Param);
    void ItemResize(TObject* Sender);
    void ChatEditKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void ChatEditChangeTracking(TObject* Sender);
    void ChatEditEnter(TObject* Sender);
    void ChatEditExit(TObject* Sender);
    void MenuItemEditCutClick(TObject* Sender);
    void MenuItemEditCopyClick(TObject* Sender);
    void MenuItemPasteClick(TObject* Sender);
    void ButtonFontClick(TObject* Sender);
    void FontColorChange(TObject* Sender, TAlphaColor lColor);
    void FontSizeChange(TObject* Sender, float lSize);
    void FontStyleChange(TObject* Sender, TFontStyles lStyles);
    void ListBoxChatViewPainting(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void OnUnreadChange(TObject* Sender, const String& lChatDN);
    // Runs lBody with the chat held open: the logic defers the chat's closing meanwhile.
    template <class F> void WithChatHeld(F&& lBody);

    const String FChatDN;
    TFrameChats& FPanel;
    TvxTabItem* FTabItem;
    TListBoxItem* FListItem;
    TFrameBadgeCell* FBadgeCell = nullptr;
    TvxSaveDialog* FSaveDialog = nullptr;
    TvxPrintDialog* FPrintDialog = nullptr;
    // Never shown: the transcript that Print and Save use.
    std::unique_ptr<TvxMemo> FMemo;
    std::unique_ptr<TFontSettings> FFontSettings;
    bool FScrollToLastItem = false;
    // The last key-down sent the text: the change that follows empties the box.
    bool FPressedReturnKey = false;
};
