// The choice of an application to share.
#pragma once

#include "platform/rtl/MessageWindows.h"

class TObject;
class TApplicationInfo;

class IViewApplication {
  public:
    // lApplication: a tile of the choice.
    virtual void SelectApplication(TApplicationInfo* lApplication) = 0;
    // Chooses it and, when one is chosen, closes the choice with OK.
    virtual void ShareApplication(TApplicationInfo* lApplication) = 0;
    // The container of the running applications.
    virtual TObject* GetRunningApplicationsBox() = 0;
    virtual HWND GetWindowHandle() = 0;

  protected:
    virtual ~IViewApplication() = default;
};
