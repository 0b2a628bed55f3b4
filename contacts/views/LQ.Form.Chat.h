// The window of one multi-party text chat of the contact-list program: the members on the left, the
// conversation as speech bubbles, the edit area below. It sends the user's lines and nudges to the presence
// server, counts the lines that came while it was hidden, and prints and saves the conversation. The chats
// page makes one per chat and keeps it as the chat's view. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "common/vxFontSettings.h"
#include "common/vxGetText.h"
#include "common/vxNotificationCenter.h"
#include "contacts/logic/LQ.Logic.Chat.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxListBox.h"
#include "controls/FMX.vxMenus.h"
#include "platform/fmx/FMX.Forms.h"

class TFormAddContacts;
class TFrameChatMessageListItem;
class TvxOpenDialog;
class TvxPrintDialog;
class TvxSaveDialog;

// The task dialogs of the chat windows and the chats page: a test answers them in place of a user while
// set (with the dialog's instruction; the answer as the dialog's modal result).
std::function<int(const String& lInstruction)>& ChatTaskDialogAnswer();
// Shows a task dialog with the buttons (custom captions answer 100, 101, ...), or asks the test's answer.
int ChatTaskDialog(int lIconType, const String& lInstruction, const String& lText, const std::vector<String>& lButtons,
                   TComponent* lOwner, const String& lVerification = {}, bool* lVerified = nullptr);

// A member of a chat with its row in the member list (none while it is only being added).
class TNodeDataChat : public TChatData {
  public:
    TListBoxItem* FRow = nullptr; // owned by the member list
};

class TFormChat : public TForm, public IViewChat, public IvxGetText {
  public:
    static constexpr const char16_t* cNudge = u"!Z!";
    static constexpr int cCascadeStep = 22;

    TFormChat(TComponent* AOwner, const TGUID& lChatID);
    ~TFormChat() override;
    TFormChat(const TFormChat&) = delete;
    TFormChat& operator=(const TFormChat&) = delete;

    // ---- IViewChat
    void GetMembers(TGuidMap<TChatData*>& lMembers) override;
    bool GetSilenceChat() override { return FSilenceChat; }
    bool GetVisible() override { return TForm::GetVisible(); }
    int32_t GetMessageCount() override;
    bool GetAllowedDisplayMessage() override { return FAllowedDisplayMessage; }
    void Show() override;
    void ShowMessage(const TChatInfo* lChatInfo) override;
    void DeleteOidFromChat(const TGUID& lOid) override;
    void AddOidToChat(const TChatNodeData* lMember) override;
    void EnableChatEntry(bool lEnable) override;

    int32_t GetNewMessageCount() const { return FNewMessageCount; }
    void SetAllowedDisplayMessage(bool v) { FAllowedDisplayMessage = v; }
    // Sends a line (the edit's text when lText is empty); true when the edit may be emptied.
    bool SendChatMessage(const String& lText);
    // Stores the window's settings and saves the settings file; the cascade starts anew.
    void EndChat();
    // Places the window and asks the server to add the members; -1.
    int32_t StartChat(const std::vector<TGUID>& lMembers, bool lAutoShow);
    void AddNewMembers(const std::vector<TGUID>& lMembers);
    void AllowAddMember(bool lAllow);
    void ScrollToLastItem(bool lForce);
    void OnChangeLanguage(TObject* Sender) override;

    const TGUID& GetChatID() const { return FChatID; }
    // The conversation as printing and saving take it.
    const std::vector<String>& GetTextLog() const { return FTextLog; }
    // The lines to print: "Participants" with the members, an empty line, the text log.
    std::vector<String> GetPrintLines();
    // Prints the lines on the printer the print dialog chose; false when printing failed.
    bool PrintChat();
    // Writes the text log to a file (UTF-8).
    void SaveToFile(const String& lFileName);
    TFrameChatMessageListItem* GetMessage(int32_t lIndex);
    // The members' names as the caption lists them (without the user).
    String GetMemberText(bool lWithUser);
    bool GetFlashing() const { return FFlashWindow; }
    // The contact picker of "Add Member" while it is open (null otherwise).
    TFormAddContacts* GetAddContactForm() const { return FFormChatAddContact; }

    // Raised when the count of lines received while hidden changes.
    std::function<void(TFormChat* lForm, const TGUID& lChatID, int32_t lCount)> FOnChangeMessageCount;
    // The process-wide cascade of new chat windows.
    static int GCascadeX, GCascadeY;

    TvxLayout* LayoutMembers = nullptr;
    TvxLayout* LayoutBottom = nullptr;
    TvxListBox* ListBoxMember = nullptr;
    TvxLayout* PanelAddMember = nullptr;
    TvxButton* ButtonAddContact = nullptr;
    TvxListBox* ListBoxChat = nullptr;
    TvxLayout* LayoutToolBar = nullptr;
    TvxButton* ButtonFont = nullptr;
    TvxButton* ButtonPaste = nullptr;
    TvxButton* ButtonSave = nullptr;
    TvxButton* ButtonPrint = nullptr;
    TvxMemo* EditChat = nullptr;
    TvxPopupMenu* PopupMenuMember = nullptr;
    TvxMenuItem* MenuItemNudge = nullptr;
    TvxMenuItem* MenuItemStartChat = nullptr;
    TvxMenuItem* MenuItemInviteToMeeting = nullptr;
    TvxMenuItem* MenuItemSendFile = nullptr;

  private:
    void BuildControls();
    // The window's size, position, pane sizes and own font from the account settings, and back.
    void LoadFormSettings();
    void SaveFormSettings();
    void AddInText(const TGUID& lSenderID, const String& lSenderName, const TFontSettings* lFont, const String& lText);
    void NudgeWindow(const TGUID& lSender);
    void SendNudge(TObject* Sender);
    void ButtonAddContactClick(TObject* Sender);
    void StartNewChatClick(TObject* Sender);
    void InviteToMeetingClick(TObject* Sender);
    void SendFileClick(TObject* Sender);
    // The selected members without the user, as contacts of the model (owned by lContacts).
    std::vector<TSharedBaseContact*> SelectedContacts(std::vector<std::unique_ptr<TSharedContact>>& lContacts);
    void UpdateCaption();
    void UpdateChatEdit();
    void SetNewMessageCount(int32_t lCount);
    void EditChatKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void EditChatChangeTracking(TObject* Sender);
    void ListBoxChatPainting(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
    void ScrollToEnd(const TValue& Param);
    void FocusEdit(const TValue& Param);
    void ItemResize(TObject* Sender);
    void FormActivate(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void TimerFlashWindowTimer(TObject* Sender);
    void ButtonFontClick(TObject* Sender);
    void ButtonPasteClick(TObject* Sender);
    void ButtonSaveClick(TObject* Sender);
    void ButtonPrintClick(TObject* Sender);
    void ListBoxMemberMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);

    TGUID FChatID;
    TGuidMap<std::unique_ptr<TNodeDataChat>> FMembers;
    bool FSilenceChat = false;
    bool FFlashWindow = false;
    std::vector<String> FTextLog;
    bool FHideConfirmChatCloseDlg = false;
    int32_t FNewMessageCount = 0;
    bool FClearInputArea = false;
    bool FAllowedDisplayMessage = true;
    bool FScrollToLastItem = false;
    std::unique_ptr<TFontSettings> FFontSettings;
    int32_t FMinChatFontSize = 8;
    bool FPositionLoaded = false; // a stored place to start from instead of the work area's middle
    TvxTimer FTimerFlashWindow;
    TvxSaveDialog* SaveDialogChat = nullptr;
    TvxPrintDialog* PrintDialogChat = nullptr;
    TvxOpenDialog* OpenDialogFileTransfer = nullptr;
    TFormAddContacts* FFormChatAddContact = nullptr;
};
