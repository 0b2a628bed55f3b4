// The dial form of the call provider.
#pragma once

class IViewAudioCallDial {
  public:
    // Fills the form from the call provider and shows it.
    virtual void ShowCallDial() = 0;
    virtual void CloseCallDial() = 0;

  protected:
    virtual ~IViewAudioCallDial() = default;
};
