// The messages page: the account's stored messages in a received and a sent list (one shown at a time),
// their actions (open, delete, mark read or unread, auto-delete), new messages and the notice of an
// arrived one. The controller's messages view.
#pragma once

#include <functional>
#include <memory>

#include "common/vxGetText.h"
#include "contacts/logic/LQ.ChatData.h"
#include "contacts/logic/LQ.Popups.h"
#include "contacts/logic/LQ.ViewMessages.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMenus.h"
#include "controls/FMX.vxTMSGrid.h"
#include "platform/fmx/FMX.Forms.h"

class TFormMessageReceive;
class TFormMessageSend;

using TUpdateBadgeCountEvent = std::function<void(int32_t lCount)>;

// The sender's name as the notice of an arrived message heads it: at most 25 characters (longer names end
// in "..."), then " says:".
String MessageNotificationHeader(const String& lCN);

// The process-wide history that the presence logic logs arrived and sent messages to; made on first use.
THistorys& Historys();

class TFrameMessages : public TFrame, public IViewMessages, public IvxGetText {
  public:
    enum TCurrentHistoryState : uint8_t { chsReceive, chsSend };

    explicit TFrameMessages(TComponent* AOwner);
    ~TFrameMessages() override;
    TFrameMessages(const TFrameMessages&) = delete;
    TFrameMessages& operator=(const TFrameMessages&) = delete;

    // ---- IViewMessages
    void ShowNewMessageDialog() override;
    void LoadMessages(const String& lDN) override;
    void ShowMessageNotificationUI(TPopupNotifyData* lMessageNotifyData) override;
    void OpenMessages() override;
    void DeleteMessage() override;
    void MarkAsRead() override;
    void MarkAsUnRead() override;
    void ChangeAutoDelete() override;
    void SetPopupsVisible(bool lVisible) override;
    void SetHistoryVisible(bool lVisible) override;
    TObject* CreateMessageReceiveDialog(TPopupInfo* lPopupInfo, bool lMinimize) override;
    int32_t GetMessageSelectionsCount() override;
    bool GetCurrentAutoDelete() override;

    void OnChangeLanguage(TObject* Sender) override;

    // At sign-out: the account's store is freed and both lists emptied, so the next account sees none of it.
    void ClearHistories();
    TFormMessageReceive* CreateMessageReceiveDialog(int32_t lReceivedHistoryIndex, bool lMinimize);
    // A compose window holding the message of a sent row, to its recipients; false when the row has none.
    bool CreateMessageSendDialog(int32_t lSentHistoryIndex);
    // A compose window filled with lMessage (when given: its ID, time stamp, subject and body) to lIDs.
    TFormMessageSend* CreateMessageSendDialog(const std::vector<TGUID>& lIDs, TPopupInfo* lMessage);
    TPopupInfo* GetMessageInfo(const TvxTMSGrid* lGrid, int32_t lRow) const;
    TvxTMSGrid& GetCurrentMessageList() const;
    TPopupInfo* GetMessage(const TGUID& lID) const;
    int32_t GetMessageIndex(const TvxTMSGrid* lGrid, const TGUID& lID) const;
    bool GetMessageID(const TvxTMSGrid* lGrid, int32_t lRow, TGUID& lID) const;
    int32_t GetUnreadCount() const;
    void SetCurrentHistoryState(TCurrentHistoryState lState);
    // The template manager, modal.
    void OpenManageTemplate();
    TCurrentHistoryState GetCurrentHistoryState() const { return FCurrentHistoryState; }
    // Prunes the store's messages of lKind down to the setting PopupMessageMaxCount (0: no limit); those
    // marked NoAutoDelete stay and count; lReserve leaves room for one about to be added.
    void DeleteOldPopups(TvxTMSGrid& lGrid, TPopupType lKind, bool lReserve);
    void DeleteMessageFromSession(TvxTMSGrid& lGrid, const TGUID& lID);
    // The message after (lNext) or before the one of lID in the received list, or null.
    TPopupInfo* OnChangeReceivedMessage(const TGUID& lID, bool lNext);
    void OnDeleteReceivedMessage(const TGUID& lID);
    // The history's events: the message goes into the store and gets its row.
    void OnLogPopupReceivedMessage(TObject* Sender, TPopupInfo* lPopupInfo, int32_t& lListIndex);
    void OnLogPopupSendMessage(TObject* Sender, TPopupInfo* lPopupInfo);
    // Whether a list sorts by its columns (on from two rows, header included).
    bool GetSortEnabled(const TvxTMSGrid& lGrid) const;

    TvxTMSGrid& GetGridReceiveMessageList() const { return *GridReceiveMessageList; }
    TvxTMSGrid& GetGridSendMessageList() const { return *GridSendMessageList; }
    TvxButton& GetButtonNewMessage() const { return *ButtonNewMessage; }
    TvxButton& GetButtonReceivedList() const { return *ButtonReceivedList; }
    TvxButton& GetButtonSendList() const { return *ButtonSendList; }
    TvxPopupMenu& GetPopupMenuMessageList() const { return *PopupMenuMessageList; }
    TvxMenuItem& GetMenuItemMarkAsRead() const { return *MenuItemMarkAsRead; }
    TvxMenuItem& GetMenuItemMarkAsUnread() const { return *MenuItemMarkAsUnread; }
    // The context menu's items for a right click at lY in the grid; false (no menu) on the header row.
    bool PrepareContextMenu(TvxTMSGrid& lGrid, float lY);

    TUpdateBadgeCountEvent FOnUpdateBadgeCount;
    // Chooses the recipients of a new message in place of the contact chooser while set (tests).
    std::function<std::vector<TGUID>()> FChooseRecipients;
    // The template menu: one item per template of the store, each starting a message from its template.
    void CreateTemplatesList();
    TvxPopupMenu& GetPopupMenuTemplateList() const { return *PopupMenuTemplateList; }
    // The contact chooser, then the compose window (with the selected template, when one was chosen).
    void ShowFormAddContact();
    // The template the next ShowFormAddContact starts from (null: none).
    void SetTemplate(TPopupInfo* lTemplate) { FSelectedTemplate = lTemplate; }
    // Answers the delete question in place of the dialog while set (tests).
    std::function<bool()> FDeleteAnswer;

  private:
    void BuildControls();
    void SetMessagesToGridHeaders();
    void ClearGrid(TvxTMSGrid& lGrid);
    int32_t AddRow(TvxTMSGrid& lGrid, TPopupInfo& lPopup);
    void SetReadIcon(int32_t lRow, bool lRead);
    void SetReadInformation(int32_t lRow, bool lValue);
    void SortMessageList(TvxTMSGrid& lGrid);
    void SetMessageSortEnabled(TvxTMSGrid& lGrid);
    void DeleteRow(TvxTMSGrid& lGrid, const TGUID& lID);
    void CloseMessageForms(const TGUID& lID);
    void ReportUnreadCount();
    // The main window's message commands follow the page.
    void UpdateMainMessageControls();
    void GridResize(TObject* Sender);
    void GridCellDblClick(TObject* Sender, int ACol, int ARow);
    void GridContextPopup(TObject* Sender, float X, float Y, bool& Handled);
    void SetWindowState(bool lMinimize, TFormMessageReceive& lForm);
    TFormMessageReceive* NewReceiveWindow();

    TCurrentHistoryState FCurrentHistoryState = chsReceive;
    float FReceivedDateColWidth = 0;
    float FSentDateColWidth = 0;
    bool FReceivedSortEnabled = false;
    bool FSentSortEnabled = false;
    std::unique_ptr<TPopupReferences> FPopupReferences;
    std::unique_ptr<TBitmap> FUnreadBitmap;

    TvxLayout* LayoutHeader = nullptr;
    TvxButton* ButtonNewMessage = nullptr;
    TvxButton* ButtonManageTemplate = nullptr;
    TvxButton* ButtonTemplateList = nullptr;
    TvxPopupMenu* PopupMenuTemplateList = nullptr;
    TPopupInfo* FSelectedTemplate = nullptr; // not owned: the template store's
    TvxPanel* PanelTitle = nullptr;
    TvxLabel* TextTitle = nullptr;
    TvxLayout* LayoutSearch = nullptr;
    TvxButton* ButtonReceivedList = nullptr;
    TvxButton* ButtonSendList = nullptr;
    TvxTMSGrid* GridReceiveMessageList = nullptr;
    TvxTMSGrid* GridSendMessageList = nullptr;
    TvxPopupMenu* PopupMenuMessageList = nullptr;
    TvxMenuItem* MenuItemOpen = nullptr;
    TvxMenuItem* MenuItemMarkAsRead = nullptr;
    TvxMenuItem* MenuItemMarkAsUnread = nullptr;
    TvxMenuItem* MenuItemDelete = nullptr;
};
