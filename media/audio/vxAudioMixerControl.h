// The process-wide lists of playback and recording devices that the echo canceller can use, each with its
// volume, mute, boost and peak meter, and notices to listeners when one of these changes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/vxSystemDevices.h"
#include "platform/rtl/Threads.h"

enum TvxAudioDataFlow : uint8_t { adfRender, adfCapture };
using TvxPeakMeterValue = uint16_t; // 0..1000

class TvxAudioMixerDeviceManager;
class TvxAudioMixerDevice;

class IvxAudioMixerChangeNotify {
  public:
    virtual ~IvxAudioMixerChangeNotify() = default;
    // lChangeKind: 0 volume, 1 boost, 2 mute.
    virtual void AudioMixerChange(TvxAudioMixerDeviceManager* lManager, TvxAudioMixerDevice* lDevice,
                                  int32_t lChangeKind) = 0;
};

class TvxAudioMixerDevice : public TObject {
  public:
    TvxAudioDataFlow GetDataFlow() const { return FDataFlow; }
    String GetDisplayName() const { return FDisplayName; }
    String GetMixerSourceName() const { return FMixerSourceName; }
    String GetDescription() const { return FDescription; }
    String GetController() const { return FController; }
    String GetIdentifier() const;
    TvxAudioDeviceType GetDeviceType() const { return FDeviceType; }
    TvxPeakMeterValue GetPeakMeterValue() const { return FPeakMeterValue; }
    bool GetUsable() const { return FUsable; }
    void SetUsable(bool v) { FUsable = v; }
    int32_t GetPriority() const { return FPriority; }
    void SetPriority(int32_t v) { FPriority = v; }

    virtual bool GetVolumeAvailable() { return false; }
    virtual uint16_t GetVolume() { return 65535; }
    virtual void SetVolume(int32_t) {}
    virtual bool GetBoostAvailable() { return false; }
    virtual bool GetBoost() { return false; }
    virtual void SetBoost(bool) {}
    virtual bool GetMuteAvailable() { return false; }
    virtual bool GetMute() { return false; }
    virtual void SetMute(bool) {}
    virtual bool GetPeakMeterAvailable() { return false; }
    virtual TvxPeakMeterValue ReadPeakMeter() { return 0; }
    virtual void ActivatePeakMeter() {}
    virtual void DeactivatePeakMeter() {}
    virtual void Select() {}
    // Reads the meter into PeakMeterValue; true when it changed.
    bool UpdatePeakMeter();

  protected:
    // Devices are made by the manager only.
    TvxAudioMixerDevice(TvxAudioMixerDeviceManager* lManager, TvxAudioDataFlow lDataFlow);

    TvxAudioMixerDeviceManager* const FManager;
    const TvxAudioDataFlow FDataFlow;
    String FDisplayName, FMixerSourceName, FDescription, FController;
    TvxAudioDeviceType FDeviceType = adtUnknown;
    TvxPeakMeterValue FPeakMeterValue = 0;
    bool FUsable = true;
    int32_t FPriority = 0;
    friend class TvxAudioMixerDeviceManager;
};

class TvxAudioMixerDeviceList : public TObject {
  public:
    int32_t GetCount() const { return int32_t(FDevices.size()); }
    TvxAudioMixerDevice* GetDevice(int32_t lIndex) const;
    auto begin() const { return FDevices.begin(); }
    auto end() const { return FDevices.end(); }
    // First device whose identifier equals lId, ignoring case.
    bool FindDevice(const String& lId, TvxAudioMixerDevice*& lDevice) const;
    void SortByPriority();
    TvxAudioDataFlow GetDataFlow() const { return FDataFlow; }
    TvxAudioMixerDeviceManager* GetManager() const { return FManager; }

  private:
    TvxAudioMixerDeviceList(TvxAudioMixerDeviceManager* lManager, TvxAudioDataFlow lDataFlow)
        : FManager(lManager), FDataFlow(lDataFlow) {}
    TvxAudioMixerDeviceManager* const FManager;
    std::vector<std::unique_ptr<TvxAudioMixerDevice>> FDevices;
    const TvxAudioDataFlow FDataFlow;
    friend class TvxAudioMixerDeviceManager;
};

class TvxAudioMixerDeviceManager : public TObject {
  public:
    ~TvxAudioMixerDeviceManager() override;
    void Initialize(bool lForceMixerAPI = false);
    void InitializeIfNeeded(bool lForceMixerAPI = false);
    void RegisterChangeNotify(IvxAudioMixerChangeNotify* lNotify);
    void UnregisterChangeNotify(IvxAudioMixerChangeNotify* lNotify);
    TvxAudioMixerDeviceList& GetPlaybackDevices() { return *FPlaybackDevices; }
    TvxAudioMixerDeviceList& GetRecordingDevices() { return *FRecordingDevices; }
    bool GetUsedMixerApi() const { return FUsedMixerApi; }
    bool GetInitialized() const { return FInitialized; }

  private:
    TvxAudioMixerDeviceManager();
    void BuildList(TvxAudioMixerDeviceList& lList);
    void OnServerChange(int lKind, const String& lName, int lChange);
    friend TvxAudioMixerDeviceManager& AudioMixerDeviceManager();

    // The lists are built and read on the main thread; notices come from the sound server's notice thread
    // and look devices up under FLock, which Initialize also takes while it rebuilds the lists' content.
    // The two list objects themselves live as long as the manager. Lock order: the notice thread's handler
    // lock, then FLock; nothing here reaches the sound server's handler list while it holds FLock.
    TCriticalSection FLock;
    bool FInitialized = false;
    const std::unique_ptr<TvxAudioMixerDeviceList> FPlaybackDevices;
    const std::unique_ptr<TvxAudioMixerDeviceList> FRecordingDevices;
    std::vector<IvxAudioMixerChangeNotify*> FNotifies VX_GUARDED_BY(FLock);
    bool FUsedMixerApi = false;
    std::atomic<int> FHandlerId{0}; // taken outside FLock
};

TvxAudioMixerDeviceManager& AudioMixerDeviceManager();

// The echo canceller's name for a system device name (three passes: equal, prefix, contained after the
// first character; all ignoring case); empty when none matches.
String MatchLibraryName(const String& lSystemName, const std::vector<String>& lLibraryNames);
TvxAudioDeviceType DeviceTypeFromFormFactor(const String& lFormFactor);
