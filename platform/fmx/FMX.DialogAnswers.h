// For tests that open the standard dialogs: the one on screen answered as a user answers it. Each call
// answers whether such a dialog was open and closed on the answer; one that stays open is answered again by
// the next call. Main thread only.
#pragma once

#include "platform/rtl/SysUtils.h"

// The open file or folder dialog: lPath chosen and confirmed; its title in lTitle when given.
bool AnswerFileDialog(const String& lPath, String* lTitle = nullptr);
// The open print dialog: confirmed as it stands (lConfirm) or cancelled.
bool AnswerPrintDialog(bool lConfirm);
// The open file or folder dialog: closed as by its Cancel button; its title in lTitle when given.
bool CancelFileDialog(String* lTitle = nullptr);
// The open message box: confirmed; its text in lText when given.
bool AnswerMessageBox(String* lText = nullptr);
