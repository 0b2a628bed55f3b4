// The user's own audio settings window.
#pragma once

class IViewAudioPreference {
  public:
    virtual void Show(bool lForPhoneBridge) = 0;
    virtual void UpdateControls() = 0;
    virtual void ClearSelectedStatus() = 0;

  protected:
    virtual ~IViewAudioPreference() = default;
};
