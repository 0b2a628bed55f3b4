// The view factory of the main window: creates the controller's dialogs on demand and releases the ones it
// keeps. Only the methods the start-up uses so far.
#pragma once

class IViewPassword;
class IViewSettings;

class IViewFactory {
  public:
    virtual IViewPassword* CreatePasswordView() = 0;
    virtual IViewSettings* CreateSettingsView() = 0;
    // Releases every view the factory keeps.
    virtual void Clear() = 0;

  protected:
    virtual ~IViewFactory() = default;
};
