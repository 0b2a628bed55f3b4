// Message templates: stored messages whose subject is the template's name, kept in the user's template
// store. The manager lists them (new, edit, import, export, delete), the editor is the compose frame
// without attachments, and the name prompt asks for a name that can be a file name. A template travels
// as a ".npt" file: the store's 8-byte data header and one data record.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "contacts/logic/LQ.Popups.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMenus.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.ListBox.h"

class TFrameMessageSend;

// The process-wide template store (null until the messages page opened it).
std::unique_ptr<TPopupList>& TemplateStore();

// Writes the template as a ".npt" file; false when it could not be written.
bool ExportTemplate(TPopupInfo& lTemplate, const String& lFileName);
// The template of a ".npt" file, or null with lError "This file name format is invalid.".
std::unique_ptr<TPopupInfo> ImportTemplate(const String& lFileName, String& lError);

// Asks for a template name (lName proposes one, lHint shows on the edit); true for a confirmed non-empty
// name without trailing blanks.
using TTemplateNameAsker = std::function<bool(String& lName, const String& lHint)>;
bool GetNewPopupTemplateName(TComponent* lOwner, String& lName, const String& lHint);
// Asks (lAsk) until the name is a non-empty valid file name, showing which characters are refused; false
// when the user cancelled.
bool AskValidTemplateName(String& lName, const TTemplateNameAsker& lAsk);
// Finishes an edit: the name is asked again while it is empty or no valid file name; a cancelled prompt
// drops the edit. Otherwise the template of lEditedID (if any) is deleted and the new one added at the
// store's end. Answers the added template, or null.
TPopupInfo* FinishTemplateEdit(TPopupList& lStore, const TGUID* lEditedID, std::unique_ptr<TPopupInfo> lNew,
                               const TTemplateNameAsker& lAsk);

// One row of the manager's list: the template's name and its Edit, Export and Delete buttons. Delete asks
// first (lConfirmDelete) and acts only when confirmed.
class TFrameMessageTemplateListItem : public TFrame {
  public:
    enum TAction : int32_t { taEdit, taExport, taDelete };
    TFrameMessageTemplateListItem(TComponent* AOwner, std::function<bool()> lConfirmDelete);
    void SetData(TPopupInfo* lData);
    TPopupInfo* GetMessageData() const { return FMessageData; }
    TvxLabel& GetLabelName() const { return *LabelName; }
    TvxButton& GetButtonEdit() const { return *ButtonEdit; }
    TvxButton& GetButtonExport() const { return *ButtonExport; }
    TvxButton& GetButtonDelete() const { return *ButtonDelete; }
    std::function<void(TPopupInfo* lTemplate, TAction lAction)> FOnSelectedAction;

  private:
    void Raise(const char16_t* lName, TAction lAction);

    TvxLabel* LabelName = nullptr;
    TvxButton* ButtonEdit = nullptr;
    TvxButton* ButtonExport = nullptr;
    TvxButton* ButtonDelete = nullptr;
    TPopupInfo* FMessageData = nullptr; // not owned: the template store's
    std::function<bool()> FConfirmDelete;
};

class TFormMessageTemplateName : public TForm {
  public:
    TFormMessageTemplateName(TComponent* AOwner, const String& lName);
    TvxEdit& GetEditPopupTemplateName() const { return *EditPopupTemplateName; }
    TvxLabel& GetLabelFooter() const { return *LabelFooter; }

  private:
    TvxLabel* LabelInstruction = nullptr;
    TvxLabel* LabelName = nullptr;
    TvxEdit* EditPopupTemplateName = nullptr;
    TvxLabel* LabelFooter = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;
};

class TFormEditMessageTemplate : public TForm {
  public:
    explicit TFormEditMessageTemplate(TComponent* AOwner);
    void SetOriginalData(TPopupInfo* lData);
    TFrameMessageSend& GetFrameMessageSend() const { return *FrameMessageSend; }
    // What the editor prints and saves: "Subject" and the subject, an empty line, the message's text.
    std::vector<String> GetContents() const;

  private:
    TFrameMessageSend* FrameMessageSend = nullptr;
    TvxButton* ButtonOK = nullptr;
    TvxButton* ButtonCancel = nullptr;
};

class TFormMessageTemplate : public TForm {
  public:
    explicit TFormMessageTemplate(TComponent* AOwner);
    ~TFormMessageTemplate() override { FAlive.reset(); }
    void FillList(int32_t lPreSelectedIndex);
    int32_t GetNextIndex(int32_t lIndex) const;
    // The context menu's items for the current selection.
    void PopupMenuMessageTemplatePopup();
    // Deletes the selected templates (after the question unless lConfirmed).
    void DeleteSelected(bool lConfirmed);
    void ImportFrom(const String& lFileName);
    void EditMessageTemplate(TPopupInfo* lTemplate);

    TListBox& GetListBoxMessageTemplate() const { return *ListBoxMessageTemplate; }
    TvxMenuItem& GetMenuItemEdit() const { return *MenuItemEdit; }
    TvxMenuItem& GetMenuItemExport() const { return *MenuItemExport; }
    TvxMenuItem& GetMenuItemDelete() const { return *MenuItemDelete; }
    // Answers the name prompt in place of a user while set (tests).
    TTemplateNameAsker FAskName;
    // Shows an error in place of the dialog while set (tests).
    std::function<void(const String& lTitle, const String& lText)> FShowError;
    // Answers the delete question in place of the dialog while set (tests).
    std::function<bool()> FDeleteAnswer;
    // The row frame of a list row, or null.
    TFrameMessageTemplateListItem* GetRowFrame(int lIndex) const;

  private:
    void AddDataToList(TPopupInfo* lTemplate, bool lSelect);
    void OnSelectedAction(TPopupInfo* lTemplate, TFrameMessageTemplateListItem::TAction lAction);
    bool ConfirmDelete();
    std::vector<TPopupInfo*> Selected() const;
    void ExportTemplateClick(TPopupInfo& lTemplate);
    void ButtonImportClick();

    TvxButton* ButtonImport = nullptr;
    TvxButton* ButtonNewMessageTemplate = nullptr;
    TListBox* ListBoxMessageTemplate = nullptr;
    TvxPopupMenu* PopupMenuMessageTemplate = nullptr;
    TvxMenuItem* MenuItemEdit = nullptr;
    TvxMenuItem* MenuItemExport = nullptr;
    TvxMenuItem* MenuItemDelete = nullptr;
    TvxButton* ButtonCancel = nullptr;
    int32_t FTotalCount = 0;
    // Work queued from a row's button checks that the window is still there.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
