// The task dialogs of the contact-list program as the controller reaches them; the main window implements
// them.
#pragma once

#include "platform/rtl/Types.h"

// The answers of the close question.
enum class TCloseAnswer : uint8_t { Cancel, Closed, FirstButton, SecondButton };

class IViewDialog {
  public:
    virtual ~IViewDialog() = default;
    // A question with OK and Cancel: true for OK.
    virtual bool AskConfirmation(const String& lInstruction, const String& lText) = 0;
    virtual void ShowErrorDialog(const String& lInstruction, const String& lText) = 0;
    virtual void ShowInformationDialog(const String& lInstruction, const String& lText) = 0;
    // Two buttons of their own and a check box; lChecked tells whether the box was ticked.
    virtual TCloseAnswer AskTwoButtons(const String& lTitle, const String& lText, const String& lFirstButton,
                                       const String& lSecondButton, const String& lCheckBox, bool& lChecked) = 0;
    // An error with Yes and No: true for Yes.
    virtual bool AskErrorYesNo(const String& lInstruction, const String& lText) { return false; }
    // Ends every open task dialog as closed (before the program ends under them).
    virtual void CloseAllTaskDlg() {}
};
