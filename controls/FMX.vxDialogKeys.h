// Escape closes a dialog window as its close box does: once no control in it took the key (an open drop-down
// list or a pop-up keeps its own Escape) and no handler of the form did.
#pragma once

#include "platform/fmx/FMX.Forms.h"

inline void CloseOnEscape(TCommonCustomForm& lForm) {
    TKeyEvent own = lForm.OnKeyDown;
    lForm.OnKeyDown = [form = &lForm, own](TObject* Sender, Word& Key, Char& KeyChar, TShiftState Shift) {
        if (own) own(Sender, Key, KeyChar, Shift);
        if (Key != vkEscape || !Shift.Empty()) return;
        Key = 0;
        KeyChar = 0;
        form->Close();
    };
}
