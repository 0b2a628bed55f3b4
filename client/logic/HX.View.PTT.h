// The push-to-talk window.
#pragma once

// Passes an enabled flag to the window, which callers cannot delete through this interface.
class IViewPTT {
  public:
    virtual void UpdateEnable(bool lEnabled) = 0;

  protected:
    virtual ~IViewPTT() = default;
};
