// What the window's input method (compose keys, IBus, XIM) asks of the focused control that takes text.
// The window asks the form's focused control for this interface; nothing of Qt shows here.
#pragma once

#include "platform/fmx/FMX.Types.h"

class ITextInput {
  public:
    // False keeps the input method away (the control takes no text now).
    virtual bool InputMethodEnabled() const = 0;
    // A secret: no predictions, no learning, no text handed to the input method.
    virtual bool InputMethodHidesText() const = 0;
    virtual bool InputMethodMultiLine() const = 0;
    // The text around the caret, with the caret and the selection's other end as positions in it.
    virtual String InputMethodSurroundingText() const = 0;
    virtual int InputMethodCursor() const = 0;
    virtual int InputMethodAnchor() const = 0;
    virtual String InputMethodSelection() const = 0;
    // The caret in the form's client coordinates.
    virtual TRectF InputMethodCaretRect() const = 0;
    // Replaces lReplaceLength code units from caret + lReplaceStart (the selection when both are 0) with
    // the committed text, then shows the composing text at the caret with its own cursor at lPreeditCursor.
    virtual void InputMethodEvent(const String& lCommit, int lReplaceStart, int lReplaceLength, const String& lPreedit,
                                  int lPreeditCursor) = 0;

  protected:
    ~ITextInput() = default;
};

// The focused text control changed its text, caret or state: the input method asks again.
void NotifyTextInputChanged();
// The focused text control lost the focus: an unfinished composition is dropped.
void ResetTextInput();
