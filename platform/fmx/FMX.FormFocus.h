// Listeners of forms losing the input focus: a menu that is open closes when its window loses the focus
// to another program's window. Main thread only.
#pragma once

class TCommonCustomForm;

class IFormFocusListener {
  public:
    // The form lost the input focus (to another window of the program or of another program).
    virtual void FormDeactivated(TCommonCustomForm& AForm) = 0;

  protected:
    ~IFormFocusListener() = default;
};
void AddFormFocusListener(IFormFocusListener* AListener);
void RemoveFormFocusListener(IFormFocusListener* AListener);
