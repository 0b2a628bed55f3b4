// The settings dialog.
#pragma once

#include <cstdint>

// The page it opens on.
inline constexpr int32_t cSettingsPageFirst = 0;
inline constexpr int32_t cSettingsPageConnection = 1;
inline constexpr int32_t cSettingsPageSharing = 2;

class IViewSettings {
  public:
    // Modal.
    virtual bool ShowSettings(int32_t lPage) = 0;
    virtual void CloseSettings() = 0;
    virtual void UpdateAudioDevices() = 0;
    virtual void UpdateVideoDevices() = 0;
    // Frees the dialog.
    virtual void Release() = 0;

  protected:
    virtual ~IViewSettings() = default;
};
