// The device pop-up of the main window for the computer-audio pop-up, mute and unmute.
#pragma once

class IViewMyQVPC {
  public:
    // Refreshes the pop-up's buttons from the logic's rules.
    virtual void UpdateControls() = 0;

  protected:
    virtual ~IViewMyQVPC() = default;
};
