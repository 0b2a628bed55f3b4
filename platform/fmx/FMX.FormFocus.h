// Listeners of forms losing the input focus or being moved: a menu that is open closes when its window loses
// the focus to another program's window, or when the window system moves or resizes a window. Main thread only.
#pragma once

#include <cstdint>

class TCommonCustomForm;

class IFormFocusListener {
  public:
    // The form lost the input focus (to another window of the program or of another program).
    virtual void FormDeactivated(TCommonCustomForm& AForm) = 0;
    // The window system moved or resized the form's window (the user or the window manager, not the program).
    virtual void FormPositionChanged(TCommonCustomForm& AForm) {}

  protected:
    ~IFormFocusListener() = default;
};
void AddFormFocusListener(IFormFocusListener* AListener);
void RemoveFormFocusListener(IFormFocusListener* AListener);

// How often another client (the window manager's key bindings: Alt+F4, Alt+Tab) has grabbed the keyboard
// from the program's windows, in the order the display server told it: so far, and as it was when the latest
// key press was read (the forms see a key some time after it was read). The keys of such a binding never
// reach the program; only the grab tells of them.
uint64_t KeyboardGrabCount();
uint64_t KeyboardGrabCountAtLastKeyPress();
void NoteKeyboardGrab();
void NoteKeyPressRead();
