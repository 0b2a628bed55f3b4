// The blocks and instances of the echo canceller's device side; the instance itself comes from the factory
// (the sound server's devices unless a test put its own in place).
#include "media/audio/vxAudioBdSoundDevice.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "media/audio/vxAudioPulseDevice.h"

namespace {
std::mutex gFactoryLock;
TDoDudDeviceFactory gFactory; // guarded by gFactoryLock; empty: the sound server's devices
} // namespace

void TDoDudInstance::WaitForFrame(uint32_t lMaxMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(lMaxMs, 5)));
}

uint16_t doDUD_CreateStructures(std::unique_ptr<TDoDudStrSettingsData>& lSettings,
                                std::unique_ptr<TDoDudStrWarnings>& lWarnings) {
    lSettings = std::make_unique<TDoDudStrSettingsData>();
    lWarnings = std::make_unique<TDoDudStrWarnings>();
    return cDoDudOk;
}

void doDUD_FreeStructures(std::unique_ptr<TDoDudStrSettingsData>& lSettings,
                          std::unique_ptr<TDoDudStrWarnings>& lWarnings) {
    lSettings.reset();
    lWarnings.reset();
}

uint16_t doDUD_InitAEC(std::unique_ptr<TDoDudInstance>& lInstance, const TDoDudStrSettingsData& lSettings,
                       TDoDudStrWarnings& lWarnings) {
    TDoDudDeviceFactory factory;
    {
        std::lock_guard g(gFactoryLock);
        factory = gFactory;
    }
    uint16_t status = cDoDudDeviceError;
    lInstance =
        factory ? factory(lSettings, lWarnings, status) : CreatePulseDoDudInstance(lSettings, lWarnings, status);
    if (!lInstance && status <= cDoDudWarnings) status = cDoDudDeviceError;
    return status;
}

void doDUD_FreeAEC(std::unique_ptr<TDoDudInstance>& lInstance) {
    lInstance.reset();
}

void SetDoDUDDeviceFactory(TDoDudDeviceFactory lFactory) {
    std::lock_guard g(gFactoryLock);
    gFactory = std::move(lFactory);
}
