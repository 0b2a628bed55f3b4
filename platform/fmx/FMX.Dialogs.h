// The standard dialogs: opening and saving files, choosing a folder, printing, and message boxes. Each
// runs modally (counted as a modal loop) over the active form and returns what the user chose. Main
// thread only.
#pragma once

#include "platform/fmx/FMX.Forms.h"

enum TOpenOption : uint8_t {
    ofReadOnly,
    ofOverwritePrompt,
    ofHideReadOnly,
    ofNoChangeDir,
    ofShowHelp,
    ofNoValidate,
    ofAllowMultiSelect,
    ofExtensionDifferent,
    ofPathMustExist,
    ofFileMustExist,
    ofCreatePrompt,
    ofShareAware,
    ofNoReadOnlyReturn,
    ofNoTestFileCreate,
    ofNoNetworkButton,
    ofNoLongNames,
    ofOldStyleDialog,
    ofNoDereferenceLinks,
    ofEnableIncludeNotify,
    ofEnableSizing,
    ofDontAddToRecent,
    ofForceShowHidden
};
using TOpenOptions = TSet<TOpenOption>;

class TCommonDialog : public TFmxObject {
  public:
    using TFmxObject::TFmxObject;
    // Shows the dialog and waits; true when the user confirmed.
    bool Execute();
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

  protected:
    virtual bool DoExecute() = 0;
};

class TOpenDialog : public TCommonDialog {
  public:
    explicit TOpenDialog(TComponent* AOwner = nullptr);
    ~TOpenDialog() override;

    // The chosen file (the first one with several); set before Execute, it is proposed.
    String FileName;
    // Every chosen file, in the order given.
    TStringList& GetFiles() { return *FFiles; }
    // "Description|pattern[;pattern]|Description|pattern...".
    String Filter;
    // One-based; after Execute, the filter the user left selected.
    int FilterIndex = 1;
    String InitialDir;
    String Title;
    // Appended (without its dot) to a typed name that has no extension.
    String DefaultExt;
    TOpenOptions Options{ofHideReadOnly, ofEnableSizing};

  protected:
    bool DoExecute() override;
    virtual bool IsSaveDialog() const { return false; }

  private:
    std::unique_ptr<TStringList> FFiles;
};

class TSaveDialog : public TOpenDialog {
  public:
    using TOpenDialog::TOpenDialog;

  protected:
    bool IsSaveDialog() const override { return true; }
};

enum TPrintDialogOption : uint8_t { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = TSet<TPrintDialogOption>;
enum class TPrintRange : uint8_t { prAllPages, prSelection, prPageNums };

// Chooses the printer (or a PDF file), the copies and the pages; a confirmed choice goes to Printer().
class TPrintDialog : public TCommonDialog {
  public:
    using TCommonDialog::TCommonDialog;
    int Copies = 1;
    bool Collate = false;
    int MinPage = 0;
    int MaxPage = 0;
    int FromPage = 0;
    int ToPage = 0;
    // A page range can be chosen only with poPageNums.
    TPrintDialogOptions Options;
    TPrintRange PrintRange = TPrintRange::prAllPages;
    bool PrintToFile = false;

  protected:
    bool DoExecute() override;
};

// Asks for a folder, starting at Directory (or Root when it is empty); true and Directory set when one
// was chosen.
bool SelectDirectory(const String& Caption, const String& Root, String& Directory);

enum class TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;
enum TMsgDlgBtn : uint8_t {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
inline const TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// A message box with the type's icon and title; answers the modal result of the button pressed
// (mrCancel when closed otherwise, or mrOk for a box without Cancel).
TModalResult MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx = 0);
// The same, with the button that Enter presses.
TModalResult MessageDlg(const String& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx,
                        TMsgDlgBtn DefaultButton);
// A message box with a title of its own and the icon of IconType (the system's MessageBox).
TModalResult MessageBoxDlg(const String& Msg, const String& Caption, TMsgDlgType IconType, TMsgDlgButtons Buttons);
// An information box with OK, titled with the application's title.
void ShowMessage(const String& Msg);
// The modal result a button of a message box gives.
TModalResult ModalResultOf(TMsgDlgBtn AButton);
