// The set-up wizard.
#pragma once

#include <cstdint>

#include "platform/rtl/TSet.h"

// Opens a set-up wizard for a chosen set of parts, passes it device changes and answers which
// settings are showing. The parts form a set, so cpVoIP and cpCamera can go in one call.
enum TConfiguratorPart : uint8_t { cpVoIP, cpCamera, cpPhone };
using TConfiguratorParts = TSet<TConfiguratorPart>;

class IViewConfigurator {
  public:
    virtual void ShowConfigurator(bool lWithVerification, TConfiguratorParts lParts, bool lSinglePage,
                                  bool lAutomatically) = 0;
    virtual void AudioStarted() = 0;
    virtual void UpdateAudioDevices() = 0;
    virtual void UpdateVideoDevices() = 0;
    virtual bool IsVideoSettingsShowing() = 0;
    virtual bool IsAudioSettingsShowing() = 0;
    virtual bool IsPhoneSettingsShowing() = 0;
    virtual bool IsAlreadyShown() = 0;

  protected:
    // Protected, so code holding this interface cannot delete the wizard through it.
    virtual ~IViewConfigurator() = default;
};
