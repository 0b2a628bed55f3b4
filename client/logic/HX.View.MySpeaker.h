// The device pop-up of the main window for speaker mute and unmute.
#pragma once

class IViewMySpeaker {
  public:
    // Refreshes the pop-up's buttons from the logic's rules.
    virtual void UpdateControls() = 0;

  protected:
    virtual ~IViewMySpeaker() = default;
};
