// The device pop-up of the main window for all devices.
#pragma once

class IViewAllDevices {
  public:
    // Refreshes the pop-up's buttons from the logic's rules.
    virtual void UpdateControls() = 0;

  protected:
    virtual ~IViewAllDevices() = default;
};
