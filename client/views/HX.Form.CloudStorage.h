// The cloud-storage chooser: a folder tree of the user's storage that grows as each folder's listing
// arrives, the entries of the selected folder in a grid, the storage sign-in prompt, and the rules of what
// may be chosen. Main thread only; the listings run on the storage logic's threads and report here.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/logic/HX.View.CloudStorage.h"
#include "client/logic/Shared.CloudStorage.h"
#include "client/logic/Shared.Logic.CloudStorage.h"
#include "client/logic/pipes/Shared.ContentServer.h"
#include "client/views/Shared.Form.TaskDialog.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/vxGetText.h"
#include "controls/FMX.vxColoredTreeView.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiSelectableCell.h"
#include "controls/FMX.vxTMSGrid.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.Objects.h"
#include "platform/fmx/FMX.StdCtrls.h"

class TvxLimitSize;

// ---- the rules, without controls

// The size as its truncated count of the largest unit it exceeds: "1024 Bytes", "1 KB", "1024 MB", "1 GB".
String FormatItemSize(int64_t lSize);
// A document that may be shared from the storage: more than 0 and at most cMaxShareableDocumentBytes bytes,
// and an extension of the document list (ignoring case).
constexpr int64_t cMaxShareableDocumentBytes = 100000000;
bool IsShareableDocumentFile(const String& lName, int64_t lSize);
// The chooser's validator for a document: every folder passes, a file only as above.
bool IsShareableDocument(TCloudStorageItem* lItem);
// The characters the sign-in prompt's user name box takes.
bool IsStorageUserNameChar(char16_t lChar);
// The message of a refused listing with the remembered credentials.
String EnumerateErrorMessage(const String& lUsername, const String& lPassword, int32_t lStatusCode);

// The storage credentials the user last gave and the storage accepted: kept in memory for the program's
// run, never written anywhere.
void GetRememberedStorageCredentials(String& lUsername, String& lPassword);
void SetRememberedStorageCredentials(const String& lUsername, const String& lPassword);

// ---- the folder row of the tree

class TFrameCellCloudStorageItem : public TvxMSCell {
  public:
    explicit TFrameCellCloudStorageItem(TComponent* AOwner);
    TCloudStorageItem* GetCloudStorageItem() const { return FItem; }
    void SetCloudStorageItem(TCloudStorageItem* lItem);

    TvxLayout* LayoutCellCloudStorageItem = nullptr;
    TImage* ImageIconMyFiles = nullptr;
    TImage* ImageIconMeetings = nullptr;
    TImage* ImageIconFolder = nullptr;
    TvxLabel* LabelTitle = nullptr;

  private:
    TCloudStorageItem* FItem = nullptr;
};

// ---- the tree and the grid

using TOnValidateItemEvent = TDelegate<bool(TCloudStorageItem* lItem)>;

class TFrameCloudStorage : public TFrame, public IvxGetText {
  public:
    explicit TFrameCloudStorage(TComponent* AOwner);
    ~TFrameCloudStorage() override;
    TFrameCloudStorage(const TFrameCloudStorage&) = delete;
    TFrameCloudStorage& operator=(const TFrameCloudStorage&) = delete;

    void RefreshFolders();
    // Removes every node; listings still running for them add nothing afterwards.
    void Clear();
    // Lists the item again with the remembered credentials.
    void Retry(TCloudStorageItem* lItem);
    // Selects the tree node of the item with the same id.
    void SelectFolder(TCloudStorageItem* lItem);
    void OnEnumerateStart(TObject* Sender);
    void OnEnumerateFinish(TObject* Sender);
    TCloudStorageItem* GetSelectedItem() const;
    // The files among the selected rows, in the grid's order.
    std::vector<TCloudStorageItem*> GetSelectedItems() const;
    bool GetMultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool v);
    TvxColoredTreeViewItem* FindTreeItem(const TCloudStorageItem* lItem) const;
    TCloudStorageItem* GetSelectedFolder() const { return FSelectedFolder; }
    // The items of the grid's rows, in order.
    std::vector<TCloudStorageItem*> GridItems() const;
    float GetFolderIconRoom() const { return FFolderIconRoom; }

    void OnChangeLanguage(TObject*) override {}

    TNotifyEvent OnSelectFolderChanged;
    TNotifyEvent OnSelectItemChanged;
    TEnumerateErrorEvent OnEnumerateError;
    TOnValidateItemEvent OnValidateItem;

    TRectangle* RectangleTreeview = nullptr;
    TvxColoredTreeView* TreeViewFolders = nullptr;
    TvxSplitter* SplitterCS = nullptr;
    TRectangle* RectangleGrid = nullptr;
    TvxTMSGrid* TMSGridFiles = nullptr;
    TAniIndicator* AniIndicatorLoading = nullptr;
    TvxLabel* MeasureLabel = nullptr;

  protected:
    virtual void DoSelectFolderChanged(TCloudStorageItem* lItem);
    virtual void ShowFolderItems(TCloudStorageItem* lItem);

  private:
    struct TLink;
    TvxColoredTreeViewItem* AddFolderNode(TvxColoredTreeViewItem* lParent, TCloudStorageItem* lItem);
    void ReserveItemWidth(TvxColoredTreeViewItem& lNode, const String& lText);
    void StartEnumeration(TCloudStorageItem* lItem);
    void TreeViewFoldersChange(TObject* Sender);
    void GridSelectionChanged(TObject* Sender);
    void GridCellDblClick(TObject* Sender, int ACol, int ARow);
    void GridResize(TObject* Sender);

    TCloudStorageItem* FSelectedFolder = nullptr;
    bool FMultiSelect = false;
    float FFolderIconRoom = 0;
    int FLastSelectedRow = -1;
    // Shared with the running listings' callbacks: the frame while it exists and the generation of its
    // tree, so that a callback for a freed frame or a cleared tree adds nothing.
    std::shared_ptr<TLink> FLink;
    // The roots of the shown tree; every listing keeps them (and so the nodes it fills) until it ends.
    std::vector<std::shared_ptr<TCloudStorageItem>> FRoots;
};

// ---- the sign-in prompt

class TFormInput : public TFormTaskDialog {
  public:
    // The longest user name the box takes, and how long a typed one may grow.
    static constexpr int cMaxUserNameLength = 128;
    static constexpr int cMaxTypedUserNameLength = 64;

    explicit TFormInput(TComponent* AOwner);

    String GetUsername() const { return EditUserName->GetText(); }
    String GetPassword() const { return EditPassword->GetText(); }
    const String& GetErrorMessage() const { return LabelUnauthorized->GetText(); }
    void SetErrorMessage(const String& lMessage);

    void OnChangeLanguage(TObject*) override {}

    TvxLabel* LabelExplanation = nullptr;
    TvxLabel* LabelUnauthorized = nullptr;
    TvxLabel* LabelUserName = nullptr;
    TvxEdit* EditUserName = nullptr;
    TvxLabel* LabelPassword = nullptr;
    TvxEdit* EditPassword = nullptr;

  private:
    void ButtonOKClick(TObject* Sender);
    void EditUserNameChange(TObject* Sender);
    void EditUserNameKeyDown(TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift);
    void ResizeForm();
};

// ---- the chooser

class TFormCloudStorage : public TForm, public IViewCloudStorage, public IvxGetText {
  public:
    explicit TFormCloudStorage(TComponent* AOwner);
    ~TFormCloudStorage() override;
    TFormCloudStorage(const TFormCloudStorage&) = delete;
    TFormCloudStorage& operator=(const TFormCloudStorage&) = delete;

    // IViewCloudStorage
    void ShowCloudStorageView(int32_t lSCKind) override;
    void Close() override { TForm::Close(); }

    void OnChangeLanguage(TObject* Sender) override;

    TFormInput& GetFormInput() { return *FFormInput; }
    TLaunchSCKind GetSCKind() const { return FSCKind; }

    TFrameCloudStorage* FrameCloudStorage = nullptr;
    TvxLayout* LayoutFooter = nullptr;
    TvxImage* IconHelp = nullptr;
    TFrame2ButtonsFooter* Frame2ButtonsFooter = nullptr;

  private:
    void UpdateMessages();
    bool ShowInputForm(const String& lMessage);
    void FormShow(TObject* Sender);
    void FormHide(TObject* Sender);
    void ButtonOKClick(TObject* Sender);
    void ButtonCancelClick(TObject* Sender);
    void IconHelpClick(TObject* Sender);
    void FrameEnumerateError(TCloudStorageItem* lItem, const String& lUsername, const String& lPassword,
                             int32_t lStatusCode);

    TLaunchSCKind FSCKind = lscStandAlone;
    bool FCancel = false;
    // A refusal that arrives while the prompt is open waits for its answer instead of a second prompt.
    bool FPrompting = false;
    std::vector<TCloudStorageItem*> FWaitingRetries;
    TFormInput* FFormInput = nullptr; // owned as a component
    TvxLimitSize* FLimitSize = nullptr;
    bool FRegistered = false;
};
