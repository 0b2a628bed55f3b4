// The invitation mail window: recipient and reply-to address chips, a template that fills subject and
// body, a plain-text or HTML body, and Send, which hands everything to its opener's send handler. It
// sends nothing itself and frees itself when it closes.
#pragma once

#include <vector>

#include "client/views/shared/Shared.Frame.InviteDestinationListItem.h"
#include "common/vxConferenceTypes.Data.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxDialogs.h"
#include "controls/FMX.vxFlowLayout.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/html/FMX.vxHtmlViewer.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Menus.h"

using TSendEvent =
    TDelegate<void(TObject* Sender, const TGUID& lConferenceID, const TGUID& lMessageTemplateID, const String& lMessage,
                   const String& lSubject, const String& lReplyTo, TContentType lContentType, const String& lEMails,
                   bool lEMailToSelf, bool& SendResult)>;
using TGetTemplateDataEvent = TDelegate<void(TMessageTemplate*& lMessageTemplateData)>;

class TFormInviteByQuorvaneMail : public TForm, public IvxGetText {
  public:
    static constexpr float cBodyHeight = 305;

    TFormInviteByQuorvaneMail(TComponent* AOwner, const String& lSaveToFolder, const TGUID& lConferenceID,
                              const TGUID& lTemplateID, const std::vector<TMessageTemplate*>& lTemplateList,
                              const String& lReplyTo, bool lEmailToSelf, const TSendEvent& lOnSend,
                              const TGetTemplateDataEvent& lOnGetTemplateData, const String& lRoomSystemSubject,
                              const String& lRoomSystemMsg);
    ~TFormInviteByQuorvaneMail() override;
    TFormInviteByQuorvaneMail(const TFormInviteByQuorvaneMail&) = delete;
    TFormInviteByQuorvaneMail& operator=(const TFormInviteByQuorvaneMail&) = delete;

    TSendEvent OnSend;
    TGetTemplateDataEvent OnGetTemplateData;

    void OnChangeLanguage(TObject* Sender) override;

    void ButtonSendClick(TObject* Sender);
    void ButtonPrintClick(TObject* Sender);
    void ButtonSaveClick(TObject* Sender);
    void ButtonCutClick(TObject* Sender);
    void ButtonCopyClick(TObject* Sender);
    void ButtonPasteClick(TObject* Sender);
    void ButtonAddContactClick(TObject* Sender);
    void MenuItemImportClick(TObject* Sender);
    void MenuItemAddressBookClick(TObject*) {}
    void ComboBoxTemplatesChange(TObject* Sender);
    void FramedVertScrollBoxDestinationClick(TObject* Sender);
    void FramedVertScrollBoxReplyToClick(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);

    // Reads the addresses of a text file (its encoding by its byte-order mark) into the To list.
    void ImportFile(const String& lFileName);
    // The plain-text document that printing and saving make.
    std::vector<String> GetDocumentContent();
    void SaveToFile(const String& lFileName);
    // Prints that document on the program's printer (once the print dialog was confirmed).
    void PrintDocument();
    // The chips of a list, in their order (deleted ones are gone from it).
    std::vector<TFrameInviteDestinationListItem*> GetChips(bool lReplyTo) const;
    const std::vector<TMessageTemplate*>& GetTemplateList() const { return FTemplateList; }

    TvxImageButton* ButtonSend = nullptr;
    TvxLabel* LabelTo = nullptr;
    TVertScrollBox* FramedVertScrollBoxDestination = nullptr;
    TvxFlowLayout* FlowLayoutDestinationList = nullptr;
    TvxImageButton* ButtonAddContact = nullptr;
    TvxLabel* LabelReplyTo = nullptr;
    TVertScrollBox* FramedVertScrollBoxReplyTo = nullptr;
    TvxFlowLayout* FlowLayoutReplyToList = nullptr;
    TLine* LineSplitter = nullptr;
    TvxLayout* LayoutBody = nullptr;
    TvxLayout* LayoutTemplate = nullptr;
    TvxLabel* LabelTemplate = nullptr;
    TvxComboBox* ComboBoxTemplates = nullptr;
    TvxLayout* LayoutSubject = nullptr;
    TvxLabel* LabelSubject = nullptr;
    TvxEdit* EditSubject = nullptr;
    TvxRectangle* RectangleMemoMessageBody = nullptr;
    TvxRectangle* RectangleTools = nullptr;
    TvxMemo* MemoMessageBody = nullptr;
    TvxHtmlViewer* HtmlViewerMessageBody = nullptr;
    TvxImageButton* ButtonPrint = nullptr;
    TvxImageButton* ButtonSave = nullptr;
    TvxImageButton* ButtonCut = nullptr;
    TvxImageButton* ButtonCopy = nullptr;
    TvxImageButton* ButtonPaste = nullptr;
    TvxLayout* LayoutSendCopy = nullptr;
    TvxCheckBox* CheckBoxSendCopy = nullptr;
    TPopupMenu* PopupMenuAddContact = nullptr;
    TMenuItem* MenuItemAddressBook = nullptr;
    TMenuItem* MenuItemImport = nullptr;
    TvxOpenDialog* OpenDialogImport = nullptr;
    TvxPrintDialog* PrintDialogMessageSend = nullptr;
    TvxSaveDialog* SaveDialogMessageSend = nullptr;

  protected:
    // The conference client's window has no copy-to-self row and a taller body.
    void UseClientLayout(float lBodyHeight);

  private:
    void AddEmailItem(const TContact& lContact, bool lEditMode, TvxFlowLayout& lTarget);
    void AddEmptyChip(TvxFlowLayout& lTarget, TVertScrollBox& lBox);
    void OnEditContact(TObject* lObject, bool lDelete);
    void OnFinishReplyTo(TObject* lObject, bool lDelete);
    void OnChipValidEmail(TObject* Sender, bool lValidEmail);
    void SetSendButtonEnable();
    void SetMessageTemplates();
    void GetMessageTemplateData();
    void ShowBody(bool lHtml);
    // The distinct addresses of a list, sorted ignoring case; only the valid ones when asked.
    std::vector<String> CollectAddresses(bool lReplyTo, bool lValidOnly) const;

    String FSaveToFolder;
    int32_t FTotalAddressCount = 0;
    TGUID FConferenceID;
    TGUID FTemplateID;
    std::vector<TMessageTemplate*> FTemplateList; // the opener's
};
