// The device pop-up of the main window for own camera.
#pragma once

class IViewMyVideo {
  public:
    // Refreshes the pop-up's buttons from the logic's rules.
    virtual void UpdateControls() = 0;

  protected:
    virtual ~IViewMyVideo() = default;
};
