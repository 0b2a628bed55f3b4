// Devices come from the sound server; only those the echo canceller also lists are taken, under its name.
// The server has no separate boost control (its volume reaches above 100 % instead), so boost is absent.
#include "media/audio/vxAudioMixerControl.h"

#include <algorithm>
#include <cmath>

#include "common/vxLog.h"
#include "media/audio/vxAudioBdSound.h"
#include "platform/audio/PulseAudio.h"

namespace {

// Any flow other than adfRender is treated as recording.
TPaKind KindOf(TvxAudioDataFlow f) {
    return f == adfRender ? TPaKind::Playback : TPaKind::Recording;
}

// Keeps only the server's name for the device and the meter. Volume and mute are asked from the
// server on each call, so a change made by another program shows up without a rebuild of the
// lists.
class TvxPulseMixerDevice : public TvxAudioMixerDevice {
  public:
    TvxPulseMixerDevice(TvxAudioMixerDeviceManager* lManager, TvxAudioDataFlow lFlow, const TPaDevice& lDevice)
        : TvxAudioMixerDevice(lManager, lFlow), FServerName(lDevice.Name) {}
    const String& ServerName() const { return FServerName; }

    // The read itself is the test; the value it yields is dropped.
    bool GetVolumeAvailable() override {
        uint16_t v;
        return PaGetVolume(KindOf(FDataFlow), FServerName, v);
    }
    uint16_t GetVolume() override {
        uint16_t v = 65535;
        // A failed read reports full volume, the same as the base class, so only
        // GetVolumeAvailable tells the two cases apart.
        return PaGetVolume(KindOf(FDataFlow), FServerName, v) ? v : 65535;
    }
    void SetVolume(int32_t v) override {
        // The cap comes before the narrowing to 16 bits: 65536 would otherwise wrap to 0 and
        // silence the device. Negative values are ignored.
        if (v >= 0) PaSetVolume(KindOf(FDataFlow), FServerName, uint16_t(std::min(v, 65535)));
    }
    bool GetMuteAvailable() override {
        bool m;
        return PaGetMute(KindOf(FDataFlow), FServerName, m);
    }
    bool GetMute() override {
        bool m = false;
        // A failed read counts as not muted.
        return PaGetMute(KindOf(FDataFlow), FServerName, m) && m;
    }
    void SetMute(bool v) override { PaSetMute(KindOf(FDataFlow), FServerName, v); }
    bool GetPeakMeterAvailable() override { return true; }
    void ActivatePeakMeter() override {
        FMeter = std::make_unique<TPaPeakMeter>();
        // A meter that fails to start is dropped at once, so a non-null FMeter means an active one
        // and ReadPeakMeter gives 0 without it.
        if (!FMeter->Activate(KindOf(FDataFlow), FServerName)) FMeter.reset();
    }
    void DeactivatePeakMeter() override { FMeter.reset(); }
    TvxPeakMeterValue ReadPeakMeter() override {
        // Scales to thousandths and clamps: 0.5 gives 500, 1.2 gives 1000.
        return FMeter ? TvxPeakMeterValue(std::clamp(std::lround(FMeter->Read() * 1000), 0L, 1000L)) : 0;
    }

  private:
    const String FServerName;
    std::unique_ptr<TPaPeakMeter> FMeter;
};

} // namespace

// ---------------------------------------------------------------- matching and types

String MatchLibraryName(const String& lSystemName, const std::vector<String>& lLibraryNames) {
    // Each pass runs over the whole list before a looser one starts. For "Headset" and the names
    // "Headset Pro", "Headset", the second is returned although the first would pass the prefix
    // test.
    for (const auto& n : lLibraryNames)
        if (AnsiSameText(n, lSystemName)) return n;
    const String sys = AnsiUpperCase(lSystemName);
    for (const auto& n : lLibraryNames) {
        const String lib = AnsiUpperCase(n);
        // Tested both ways round, since either side may hold the shorter form of the name.
        if (lib.starts_with(sys) || sys.starts_with(lib)) return n;
    }
    for (const auto& n : lLibraryNames) {
        const String lib = AnsiUpperCase(n);
        const size_t a = lib.find(sys), b = sys.find(lib);
        // Finds "Headset" inside "USB Headset" at position 4. Position 0 would be a prefix, which
        // the pass above has already returned.
        if ((a != String::npos && a > 0) || (b != String::npos && b > 0)) return n;
    }
    return {};
}

TvxAudioDeviceType DeviceTypeFromFormFactor(const String& lFormFactor) {
    static const struct {
        const char16_t* Name;
        TvxAudioDeviceType Type;
    } cTypes[] = {{u"speaker", adtSpeakers},
                  {u"internal", adtSpeakers},
                  {u"headphone", adtHeadPhones},
                  {u"headset", adtHeadset},
                  {u"hands-free", adtHeadset},
                  {u"handset", adtHandset},
                  {u"microphone", adtMicrophone},
                  {u"webcam", adtMicrophone},
                  {u"tv", adtHDMI},
                  {u"hifi", adtLineLevel},
                  {u"car", adtLineLevel},
                  {u"portable", adtLineLevel},
                  {u"computer", adtRemoteNetworkDevice}};
    // The comparison is exact, including case, unlike the matching of device names; an unlisted or
    // empty form factor ends as adtUnknown.
    for (const auto& t : cTypes)
        if (lFormFactor == t.Name) return t.Type;
    return adtUnknown;
}

// ---------------------------------------------------------------- device and list

TvxAudioMixerDevice::TvxAudioMixerDevice(TvxAudioMixerDeviceManager* lManager, TvxAudioDataFlow lDataFlow)
    : FManager(lManager), FDataFlow(lDataFlow) {}

// The controller tells apart devices that share a description. FindDevice compares against this
// whole text, so a change of its form breaks lookups by identifiers stored earlier.
String TvxAudioMixerDevice::GetIdentifier() const {
    return FController.empty() ? FDescription : FDescription + u" (" + FController + u")";
}

// Compares with the value of the previous call; the first call compares with 0.
bool TvxAudioMixerDevice::UpdatePeakMeter() {
    const TvxPeakMeterValue v = ReadPeakMeter();
    const bool changed = v != FPeakMeterValue;
    FPeakMeterValue = v;
    return changed;
}

TvxAudioMixerDevice* TvxAudioMixerDeviceList::GetDevice(int32_t lIndex) const {
    return lIndex >= 0 && lIndex < GetCount() ? FDevices[lIndex].get() : nullptr;
}

bool TvxAudioMixerDeviceList::FindDevice(const String& lId, TvxAudioMixerDevice*& lDevice) const {
    for (const auto& d : FDevices)
        if (AnsiSameText(d->GetIdentifier(), lId)) {
            lDevice = d.get();
            return true;
        }
    lDevice = nullptr;
    return false;
}

// Lowest number first; devices of equal priority keep their order. Indexes shift, but device
// pointers stay valid because only the owning pointers move.
void TvxAudioMixerDeviceList::SortByPriority() {
    std::stable_sort(FDevices.begin(), FDevices.end(),
                     [](const auto& a, const auto& b) { return a->GetPriority() < b->GetPriority(); });
}

// ---------------------------------------------------------------- manager

TvxAudioMixerDeviceManager::TvxAudioMixerDeviceManager()
    : FPlaybackDevices(new TvxAudioMixerDeviceList(this, adfRender)),
      FRecordingDevices(new TvxAudioMixerDeviceList(this, adfCapture)) {}

TvxAudioMixerDeviceManager::~TvxAudioMixerDeviceManager() {
    // The handler captures this, so it must be gone before the members are destroyed. An id of 0
    // means none was added.
    if (FHandlerId) PaRemoveChangeHandler(FHandlerId);
}

TvxAudioMixerDeviceManager& AudioMixerDeviceManager() {
    static TvxAudioMixerDeviceManager manager;
    return manager;
}

// Clearing the list destroys its devices, so pointers obtained before a rebuild are dangling
// afterwards. Initialize calls this with FLock held, which keeps OnServerChange off the half-built
// list.
void TvxAudioMixerDeviceManager::BuildList(TvxAudioMixerDeviceList& lList) {
    lList.FDevices.clear();
    const TPaKind kind = KindOf(lList.FDataFlow);
    std::unique_ptr<TvxAudioDeviceList> names(vxGetAudioDevices(kind == TPaKind::Playback ? 0 : 1));
    std::vector<String> libraryNames;
    for (int32_t i = 0; i < names->GetCount(); ++i)
        libraryNames.push_back(names->GetDescription(i));
    for (const auto& d : PaListDevices(kind)) {
        if (d.IsMonitor) continue;
        // Matching uses the description, while the server's own name stays the key for volume,
        // mute and notices. A device without a counterpart is left out.
        const String match = MatchLibraryName(d.Description, libraryNames);
        if (match.empty()) continue;
        auto dev = std::make_unique<TvxPulseMixerDevice>(this, lList.FDataFlow, d);
        dev->FDisplayName = d.Description;
        dev->FMixerSourceName = match;
        dev->FDescription = d.Description;
        dev->FController = d.Controller;
        dev->FDeviceType = DeviceTypeFromFormFactor(d.FormFactor);
        lList.FDevices.push_back(std::move(dev));
    }
}

void TvxAudioMixerDeviceManager::Initialize(bool lForceMixerAPI) {
    Guarded(this, u"Initialize", [&] {
        // The sound server's notice thread holds its handler lock while OnServerChange takes FLock, so the
        // handler is added before FLock is taken: the two locks are only ever taken in that order.
        if (!FHandlerId) {
            const int id = PaAddChangeHandler(
                [this](TPaKind k, const String& n, TPaChange c) { OnServerChange(int(k), n, int(c)); });
            int none = 0;
            // Two threads can both see 0 and both add a handler. The exchange keeps one id and the
            // loser removes its own; with both left in, each change would be announced twice.
            if (!FHandlerId.compare_exchange_strong(none, id)) PaRemoveChangeHandler(id); // another thread's won
        }
        TLockGuard g(FLock);
        // No older mixer interface exists here: forcing it builds from the sound server as well.
        BuildList(*FPlaybackDevices);
        BuildList(*FRecordingDevices);
        FUsedMixerApi = false;
        // Set last, so a first build that throws leaves it false and InitializeIfNeeded tries
        // again.
        FInitialized = true;
    });
}

// Keeps the existing devices on later calls, whereas Initialize replaces them each time.
void TvxAudioMixerDeviceManager::InitializeIfNeeded(bool lForceMixerAPI) {
    if (!FInitialized) Initialize(lForceMixerAPI);
}

// Null and repeated registrations are ignored. The pointer is not owned, so a listener must
// unregister before it is destroyed.
void TvxAudioMixerDeviceManager::RegisterChangeNotify(IvxAudioMixerChangeNotify* lNotify) {
    TLockGuard g(FLock);
    if (lNotify && std::find(FNotifies.begin(), FNotifies.end(), lNotify) == FNotifies.end())
        FNotifies.push_back(lNotify);
}

void TvxAudioMixerDeviceManager::UnregisterChangeNotify(IvxAudioMixerChangeNotify* lNotify) {
    TLockGuard g(FLock);
    FNotifies.erase(std::remove(FNotifies.begin(), FNotifies.end(), lNotify), FNotifies.end());
}

void TvxAudioMixerDeviceManager::OnServerChange(int lKind, const String& lName, int lChange) {
    const auto change = TPaChange(lChange);
    if (change != TPaChange::Volume && change != TPaChange::Mute) return;
    TLockGuard g(FLock);
    auto& list = TPaKind(lKind) == TPaKind::Playback ? *FPlaybackDevices : *FRecordingDevices;
    for (const auto& d : list) {
        // The cast holds because BuildList is the only place that fills the lists, and it adds
        // only this type.
        if (static_cast<TvxPulseMixerDevice*>(d.get())->ServerName() != lName) continue;
        // Listeners run on the notifying thread with FLock held, so they should return quickly.
        // They must not rebuild the lists from here, as the outer loop is still walking one of
        // them.
        for (auto* n : std::vector<IvxAudioMixerChangeNotify*>(FNotifies))
            n->AudioMixerChange(this, d.get(), change == TPaChange::Volume ? 0 : 2);
    }
}
