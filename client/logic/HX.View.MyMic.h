// The device pop-up of the main window for microphone mute and unmute.
#pragma once

class IViewMyMic {
  public:
    // Refreshes the pop-up's buttons from the logic's rules.
    virtual void UpdateControls() = 0;

  protected:
    virtual ~IViewMyMic() = default;
};
