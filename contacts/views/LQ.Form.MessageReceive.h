// One received stored message: sender, time, recipients, subject, its attachments (listed while the
// presence server still has them, saved on request) and the body, with reply, reply all, forward, save,
// delete and the steps to the previous and next received message.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/vxGetText.h"
#include "contacts/logic/LQ.Popups.h"
#include "contacts/logic/LQ.ViewMessages.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTMSRichEditor.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.ListBox.h"

class TSaveDialog;

// "RE: " before the subject unless "RE:" (this letter case) stands anywhere in it; "FW:" likewise.
String MakeReplySubject(const String& lSubject);
String MakeForwardSubject(const String& lSubject);
// The recipients of "Reply All": the sender, then every recipient but the signed-in account, once each.
std::vector<TGUID> ReplyAllRecipients(const TGUID& lSender, const std::vector<TGUID>& lRecipients, const TGUID& lSelf);

using TOnDeleteReceivedMessage = std::function<void(const TGUID& lID)>;
using TOnChangeReceivedMessage = std::function<TPopupInfo*(const TGUID& lID, bool lNext)>;

// What a reply or forward hands the compose window: recipients, subject and the quoted body.
struct TMessageDraft {
    std::vector<TGUID> Recipients;
    String Subject;
    String Text;
    TBytes RichContent;
};
// The compose window's opener; unset: reply and forward do nothing.
using TOpenComposeEvent = std::function<void(const TMessageDraft& lDraft)>;
TOpenComposeEvent& OpenComposeWindow();

class TFormMessageReceive : public TForm, public IViewMessageReceive, public IvxGetText {
  public:
    explicit TFormMessageReceive(TComponent* AOwner);
    ~TFormMessageReceive() override;
    TFormMessageReceive(const TFormMessageReceive&) = delete;
    TFormMessageReceive& operator=(const TFormMessageReceive&) = delete;

    // Shows a copy of what the message says (null: nothing changes).
    void SetMessageData(TPopupInfo* lMessageData);
    void FlashWindow(bool Value);
    void OnChangeLanguage(TObject* Sender) override;

    const TGUID& GetMessageID() const { return FMessageID; }
    String GetToString() const;
    // The lines of the saved plain text.
    std::vector<String> GetDocumentContent() const;
    // The draft of a reply (lAll: to all) or a forward.
    TMessageDraft MakeDraft(bool lForward, bool lAll) const;
    // Saves the selected attachments, one dialog each, into the folder the user chooses.
    void ButtonSaveAttachmentClick(TObject* Sender);

    TOnDeleteReceivedMessage FOnDeleteMessage;
    TOnChangeReceivedMessage FOnChangeMessage;
    // Asks before a link opens; answers in place of the question while set (tests).
    std::function<bool(const String& lURL)> FConfirmOpenLink;
    // Opens an allowed link (the desktop's opener unless set).
    std::function<void(const String& lURL)> FOpenLink;

    TvxLabel& GetLabelFrom() const { return *LabelFrom; }
    TvxLabel& GetLabelSubject() const { return *LabelSubject; }
    TvxLabel& GetLabelSentDate() const { return *LabelSentDate; }
    TvxLabel& GetTextTo() const { return *TextTo; }
    TvxLayout& GetLayoutAttachment() const { return *LayoutAttachment; }
    TListBox& GetListBoxAttachment() const { return *ListBoxAttachment; }
    TvxButton& GetButtonSaveAttachment() const { return *ButtonSaveAttachment; }
    TvxButton& GetButton(const String& lName) const;
    TvxTMSRichEditor& GetRichEditorMessageBody() const { return *RichEditorMessageBody; }
    TvxMemo& GetMemoMessageBody() const { return *MemoMessageBody; }
    // The attachment entry (download address) each list item shows.
    const std::vector<String>& GetListedAttachments() const { return FListedAttachments; }
    // A link in the body was double-clicked: shown first, opened only for http, https and mailto.
    void OpenLink(const String& lURL, const String& lText);

  private:
    void BuildControls();
    void ButtonReplyClick(bool lAll);
    void ButtonForwardClick();
    void ButtonDeleteClick();
    void ButtonStepClick(bool lNext);
    void ButtonSaveClick();
    void ButtonPrintClick();
    void UpdateSaveAttachmentButton();
    void FormClose(TObject* Sender, TCloseAction& Action);

    std::vector<std::unique_ptr<TBaseOid>> FSendList;
    bool FFlashWindow = false;
    TGUID FMessageID;
    String FMessageSubject;
    TGUID FMessageSender;
    std::vector<String> FListedAttachments;
    bool FRich = false;

    TvxLayout* RectangleTools = nullptr;
    TvxButton* ButtonReply = nullptr;
    TvxButton* ButtonReplyAll = nullptr;
    TvxButton* ButtonForward = nullptr;
    TvxButton* ButtonSave = nullptr;
    TvxButton* ButtonPrint = nullptr;
    TvxButton* ButtonDelete = nullptr;
    TvxButton* ButtonPrevious = nullptr;
    TvxButton* ButtonNext = nullptr;
    TvxLayout* LayoutHeader = nullptr;
    TvxLabel* LabelTitleFrom = nullptr;
    TvxLabel* LabelFrom = nullptr;
    TvxLabel* LabelTitleSentDate = nullptr;
    TvxLabel* LabelSentDate = nullptr;
    TvxLabel* LabelTitleTo = nullptr;
    TvxLabel* TextTo = nullptr;
    TvxLabel* LabelTitleSubject = nullptr;
    TvxLabel* LabelSubject = nullptr;
    TvxLayout* LayoutAttachment = nullptr;
    TvxLabel* LabelAttachment = nullptr;
    TListBox* ListBoxAttachment = nullptr;
    TvxButton* ButtonSaveAttachment = nullptr;
    TvxTMSRichEditor* RichEditorMessageBody = nullptr;
    TvxMemo* MemoMessageBody = nullptr;
};
