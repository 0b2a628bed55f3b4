// The program's file and print dialogs: the layer's dialogs with a Cancel that callers may call.
#pragma once

#include "platform/fmx/FMX.Dialogs.h"

class TvxOpenDialog : public TOpenDialog {
  public:
    using TOpenDialog::TOpenDialog;
    // Nothing to do: the dialog ends when its window is answered.
    void Cancel() {}
};

class TvxSaveDialog : public TSaveDialog {
  public:
    using TSaveDialog::TSaveDialog;
    void Cancel() {}
};

class TvxPrintDialog : public TPrintDialog {
  public:
    using TPrintDialog::TPrintDialog;
    void Cancel() {}
};
