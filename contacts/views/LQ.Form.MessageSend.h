// Writing a stored message: the recipients as chips with a button to add contacts, "Send", and the editing
// frame with the subject, the attachments and the body (the rich editor when the account allows rich
// content, else a plain memo).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "common/vxFontSettings.h"
#include "common/vxGetText.h"
#include "contacts/logic/LQ.Logic.Message.h"
#include "contacts/logic/LQ.Popups.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxFlowLayout.h"
#include "controls/FMX.vxTMSRichEditor.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.ListBox.h"

// A message body saved or printed: the rich editor's content (when lRich) as RTF or drawn with its formats,
// else the plain lines, saved as UTF-8 or printed as text.
bool SaveMessageBody(const String& lFileName, const TvxTMSRichEditor* lRich, const std::vector<String>& lLines);
// The rich body goes through an RTF file of its own in the temporary folder (readable by the user only,
// removed once printed), as any RTF file is printed.
bool PrintMessageBody(const TvxTMSRichEditor* lRich, const std::vector<String>& lLines, const String& lTitle);
// Prints a file on the program's printer: an RTF document with its formats and pictures, anything else as
// UTF-8 text. False when the file cannot be read, is over cMaxRichContentBytes, is RTF the reader refuses,
// or there is no printer. The title (empty: the file's name) names the print job.
bool PrintFile(const String& lFileName, const String& lTitle = {});

// The size and place each message window keeps in the account's settings (lReceive: the received-message
// window's four, else the compose window's). Restored at creation: centred on the main window while left
// and top are both 0; written back, and the settings file saved, when the window goes.
void ApplyMessageFormPosition(TForm& lForm, bool lReceive);
void SaveMessageFormPosition(const TForm& lForm, bool lReceive);

// The file names that are pictures (the extension, any letter case).
bool IsImageFile(const String& lFileName);

class TFrameMessageSend : public TFrame {
  public:
    explicit TFrameMessageSend(TComponent* AOwner);
    ~TFrameMessageSend() override;

    void SetUseRichEdit(bool Value);
    bool GetUseRichEdit() const { return FUseRichEdit; }
    void ApplyServerRestrictions();
    void SetOriginalData(TPopupInfo* lData);
    void GetLatestData(TPopupInfo& lData);
    String GetSubject() const;
    String GetMessageText() const;
    TBytes GetMessageRTEBytes() const;
    bool GetHasAttachments() const { return ListBoxAttachment->GetCount() > 0; }
    void AddAttachment(const String& lFileName);
    void DeleteAttachments();
    std::vector<String> GetAttachments() const;
    // A drag of files over the body is taken when one of them is a picture; dropping inserts the pictures.
    bool AcceptsDroppedFiles(const std::vector<String>& lFiles) const;
    void DropFiles(const std::vector<String>& lFiles);
    const TFontSettings& GetFontSettings() const { return FFontSettings; }
    // Bound by the owner: print the body (after the print dialog was confirmed), save it to lFileName.
    std::function<void(TFrameMessageSend* lFrame)> FOnPrint;
    std::function<void(TFrameMessageSend* lFrame, const String& lFileName)> FOnSave;

    TvxEdit& GetEditSubject() const { return *EditSubject; }
    TvxTMSRichEditor& GetRichEditorMessageBody() const { return *RichEditorMessageBody; }
    TvxMemo& GetMemoMessageBody() const { return *MemoMessageBody; }
    TvxLayout& GetLayoutAttachment() const { return *LayoutAttachment; }
    TListBox& GetListBoxAttachment() const { return *ListBoxAttachment; }
    TvxButton& GetButtonAttachment() const { return *ButtonAttachment; }
    TvxButton& GetButtonSave() const { return *ButtonSave; }
    TvxButton& GetButtonPrint() const { return *ButtonPrint; }

  private:
    void ButtonAttachmentClick(TObject* Sender);
    void ButtonSaveClick(TObject* Sender);
    void ButtonPrintClick(TObject* Sender);
    void UpdateAttachmentLayout();

    // The message font of the account (LQ.MessageFontSize, LQ.MessageFontColor and the style flags).
    TFontSettings FFontSettings;
    TGUID FOriginalDataID;
    bool FUseRichEdit = false;

    TvxLayout* LayoutSubject = nullptr;
    TvxLabel* LabelSubject = nullptr;
    TvxEdit* EditSubject = nullptr;
    TvxLayout* LayoutAttachment = nullptr;
    TvxLabel* LabelAttachment = nullptr;
    TListBox* ListBoxAttachment = nullptr;
    TvxLayout* RectangleTools = nullptr;
    TvxButton* ButtonSave = nullptr;
    TvxButton* ButtonPrint = nullptr;
    TvxButton* ButtonCut = nullptr;
    TvxButton* ButtonCopy = nullptr;
    TvxButton* ButtonPaste = nullptr;
    TvxButton* ButtonAttachment = nullptr;
    TvxTMSRichEditor* RichEditorMessageBody = nullptr;
    TvxMemo* MemoMessageBody = nullptr;
};

class TFrameMessageContactItem : public TFrame {
  public:
    TFrameMessageContactItem(TComponent* AOwner, TBaseOid* lBaseOid);
    TBaseOid* GetBaseOid() const { return FBaseOid; }
    TvxButton& GetButtonDelete() const { return *ButtonDelete; }
    TvxLabel& GetLabelName() const { return *LabelName; }
    std::function<void(TFrameMessageContactItem* lItem, TBaseOid* lOid)> FOnDelete;

  private:
    TvxRectangle* RectangleBackground = nullptr;
    TvxLabel* LabelName = nullptr;
    TvxButton* ButtonDelete = nullptr;
    TBaseOid* FBaseOid = nullptr;
};

class TFormMessageSend : public TForm, public IvxGetText {
  public:
    explicit TFormMessageSend(TComponent* AOwner);
    ~TFormMessageSend() override;
    TFormMessageSend(const TFormMessageSend&) = delete;
    TFormMessageSend& operator=(const TFormMessageSend&) = delete;

    void SetOriginalData(TPopupInfo* lData);
    // Each ID not yet a recipient, as the contact model knows it.
    void AddIDsToSendList(const std::vector<TGUID>& lList);
    void AddToSendList(const TBaseOid* lTBaseOid);
    void ApplyServerRestrictions() { FrameMessageSend->ApplyServerRestrictions(); }
    // Sends through the message logic; the window closes when the message went.
    bool SendMessage();
    // A template of the window's message under lName (sender: the signed-in account, no recipients), added
    // to the template store; answers it, or null without a store.
    TPopupInfo* MessageToPopupTemplate(const String& lName);
    // The plain text that saving and printing write.
    std::vector<String> GetDocumentContent() const;
    void OnChangeLanguage(TObject*) override {}

    TvxButton& GetButtonSend() const { return *ButtonSend; }
    TvxButton& GetButtonAddContacts() const { return *ButtonAddContacts; }
    TvxButton& GetButtonSaveTemplate() const { return *ButtonSaveTemplate; }
    TFrameMessageSend& GetFrameMessageSend() const { return *FrameMessageSend; }
    TvxFlowLayout& GetFlowLayoutDestinationList() const { return *FlowLayoutDestinationList; }
    const std::vector<std::unique_ptr<TBaseOid>>& GetSendList() const { return FSendList; }
    std::vector<TFrameMessageContactItem*> GetChips() const;
    const TGUID& GetMessageID() const { return FMessageID; }

  private:
    void BuildControls();
    void ButtonSendClick(TObject* Sender);
    void ButtonAddContactsClick(TObject* Sender);
    void ButtonSaveTemplateClick(TObject* Sender);
    void OnDeleteContact(TFrameMessageContactItem* lItem, TBaseOid* lOid);
    void SetSendButtonEnable();
    int32_t OnGetPopupData(TObject* Sender, TPopupInfo& lPopup);
    void OnPopupSendError(TObject* Sender, const String& lTitle, const String& lInstruction, const String& lText);
    void FormClose(TObject* Sender, TCloseAction& Action);

    TPopupSend FPopupSend;
    std::vector<std::unique_ptr<TBaseOid>> FSendList;
    TDateTime FSentTimeStamp{0.0};
    int32_t FTotalNumber = 0;
    TGUID FMessageID;

    TvxLayout* LayoutHeader = nullptr;
    TvxButton* ButtonSend = nullptr;
    TvxLabel* LabelTo = nullptr;
    TvxFlowLayout* FlowLayoutDestinationList = nullptr;
    TvxLayout* LayoutAddContact = nullptr;
    TvxButton* ButtonAddContacts = nullptr;
    TvxLayout* LayoutFooter = nullptr;
    TvxButton* ButtonSaveTemplate = nullptr;
    TFrameMessageSend* FrameMessageSend = nullptr;
};

// The contact chooser of a new message: the favourites and groups without lExclude; the chosen contacts’
// account IDs (none when cancelled).
std::vector<TGUID> ChooseMessageRecipients(TComponent* lOwner, const std::vector<TGUID>& lExclude);

// A new compose window to the given recipients (shown and in front); the messages page's new message and
// the received window's reply and forward open it.
TFormMessageSend* OpenMessageSendWindow(TComponent* lOwner, const std::vector<TGUID>& lRecipients,
                                        const String& lSubject, const String& lText, const TBytes& lRichContent);
