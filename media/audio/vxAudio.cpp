// The capture thread owns its device's start and stop; the samples themselves come from the device's own
// thread into the locked ring, so the thread body only waits for stop and start requests.
#include "media/audio/vxAudio.h"

#include <chrono>

#include "common/vxLog.h"

namespace {
// Keeps a numbered list of audio devices and runs the thread that pauses and resumes a capture
// device. Start opens the device if needed, sets tsRunning and launches the body once; Stop only
// asks, with tsStopRequested, and the body pauses the device and answers with tsStopped. FState
// changes under FStateLock, and FStateChanged wakes whoever waits for the next step. Samples
// bypass these states: DataArrived writes them into a ring that the capture thread's Start
// replaces through an atomic pointer.
const uint32_t cReleaseTimeoutMs = 3000;
}

// ---------------------------------------------------------------- device list

void TvxAudioDeviceList::Add(const String& lDescription) {
    Add(lDescription, TGUID::NewGuid());
}

// Descriptions are keyed by GUID, not by index. Adding the same GUID twice therefore gives two
// indexes that share the later description.
void TvxAudioDeviceList::Add(const String& lDescription, const TGUID& lGUID) {
    FGUIDItems[FItemIndex++] = lGUID;
    FDescriptionItems[GUIDToString(lGUID)] = lDescription;
}

String TvxAudioDeviceList::GetDescription(int32_t lIndex) const {
    auto it = FGUIDItems.find(lIndex);
    if (it == FGUIDItems.end()) return {};
    auto d = FDescriptionItems.find(GUIDToString(it->second));
    return d == FDescriptionItems.end() ? String() : d->second;
}

TGUID TvxAudioDeviceList::GetGUID(int32_t lIndex) const {
    auto it = FGUIDItems.find(lIndex);
    return it == FGUIDItems.end() ? TGUID{} : it->second;
}

// When two devices have the same description, the order of FDescriptionItems decides which index
// is returned, not the order of adding. An unknown description gives -1.
int32_t TvxAudioDeviceList::IndexOf(const String& lDescription) const {
    for (const auto& [guid, description] : FDescriptionItems) {
        if (AnsiCompareStr(description, lDescription) != 0) continue;
        for (const auto& [index, g] : FGUIDItems)
            if (GUIDToString(g) == guid) return index;
    }
    return -1;
}

void TvxAudioDeviceList::Clear() {
    FGUIDItems.clear();
    FDescriptionItems.clear();
    FItemIndex = 0;
}

// ---------------------------------------------------------------- base thread

TvxAudioBaseThread::~TvxAudioBaseThread() {
    Terminate();
    // A body that was never started has nothing to wait for.
    if (Started()) WaitFor();
}

bool TvxAudioBaseThread::GetStopped() const {
    std::lock_guard g(FStateLock);
    return FState == tsStopped;
}

void TvxAudioBaseThread::RaiseError(int32_t lCode, const String& lText) {
    if (OnError) OnError(this, lCode, lText);
}

void TvxAudioBaseThread::Start() {
    Guarded(this, u"Start", [&] {
        if (!FOpened) Open();
        // Open reports success through FOpened. If it is still false, the state stays as it was
        // and no body is launched.
        if (!FOpened) return;
        {
            std::lock_guard g(FStateLock);
            FState = tsRunning;
        }
        FStateChanged.notify_all();
        // A TThread can be started only once, so a later Start just changes the state, which wakes
        // the waiting body to resume the device.
        if (!FBodyStarted) {
            FBodyStarted = true;
            TThread::Start();
        }
    });
}

void TvxAudioBaseThread::Stop() {
    {
        std::lock_guard g(FStateLock);
        // A stop of an idle or already stopped thread changes nothing, so the body does not pause
        // the device twice.
        if (FState == tsRunning) FState = tsStopRequested;
    }
    FStateChanged.notify_all();
}

void TvxAudioBaseThread::TerminatedSet() {
    FStateChanged.notify_all();
}

void TvxAudioBaseThread::Execute() {
    NameThreadForDebugging(ThreadName());
    Guarded(this, u"Execute", [&] {
        std::unique_lock g(FStateLock);
        while (!Terminated()) {
            FStateChanged.wait(g, [&] { return Terminated() || FState == tsStopRequested; });
            if (Terminated()) break;
            // The lock is dropped around the device calls, so that Stop and GetStopped need not
            // wait for a slow device.
            g.unlock();
            PauseDevice();
            g.lock();
            FState = tsStopped;
            FStateChanged.notify_all();
            FStateChanged.wait(g, [&] { return Terminated() || FState != tsStopped; });
            if (Terminated()) break;
            g.unlock();
            const bool resumed = ResumeDevice();
            g.lock();
            // Throwing leaves the loop, so the body ends after a failed resume; the unique_lock
            // releases the mutex on the way out.
            if (!resumed) throw Exception(u"Fail to start Audio Capture.");
        }
    });
}

bool TvxAudioBaseThread::Release(TvxAudioBaseThread*& lThread) {
    return GuardedRoutine(u"Release", false, [&] {
        auto* capture = dynamic_cast<TvxAudioCaptureThread*>(lThread);
        if (!capture) return false;
        // The caller's pointer is cleared before the wait, so it is null even when the stop times
        // out and false is returned. A null or other kind of thread returned earlier, with the
        // pointer untouched.
        lThread = nullptr;
        capture->Stop();
        bool stopped;
        {
            std::unique_lock g(capture->FStateLock);
            // Waits up to 3 seconds for the body's answer. An idle thread, or one whose body never
            // started, passes at once, since no body would answer for it.
            stopped = capture->FStateChanged.wait_for(g, std::chrono::milliseconds(cReleaseTimeoutMs), [&] {
                return capture->FState == tsStopped || capture->FState == tsIdle || !capture->FBodyStarted;
            });
        }
        if (capture->FOpened) capture->Close();
        if (!stopped) return false; // left running, as a thread that cannot be stopped cannot be freed either
        delete capture;             // terminates and waits for the body
        return true;
    });
}

// ---------------------------------------------------------------- capture thread

TvxAudioCaptureThread::TvxAudioCaptureThread() = default;
TvxAudioCaptureThread::~TvxAudioCaptureThread() = default;

// Only two rates are used: 44100 and 16000 both become 22050, while 8000 becomes 11025.
void TvxAudioCaptureThread::SetSampleRate(int32_t v) {
    FSampleRate = v >= 16000 ? 22050 : 11025;
}

bool TvxAudioCaptureThread::HasDevices() {
    std::unique_ptr<TvxAudioDeviceList> list(GetAudioDevices());
    return list && list->GetCount() > 0;
}

void TvxAudioCaptureThread::Start() {
    Guarded(this, u"Start", [&] {
        // The device thread may still write into the old ring: it holds its own reference.
        std::atomic_store(&FAccumulatedBuffer, std::make_shared<TvxThreadSafeAudioBuffer>(int32_t(FSampleRate * 0.5)));
        if (HasDevices()) {
            // At 22050 this is 2 * 1102 = 2204 bytes, at 11025 it is 2 * 551 = 1102. The cast
            // comes before the doubling, so the size stays a whole number of 16-bit samples.
            FBufferSize = 2 * int32_t(FSampleRate * 0.05); // 50 ms of 16-bit mono
            FBufferCount = 3;
        } else {
            RaiseError(cNoRecordingDevices, cNoRecordingDevicesText);
        }
    });
    TvxAudioBaseThread::Start();
}

void TvxAudioCaptureThread::DataArrived(const int16_t* lSamples, int32_t lCount) {
    // The loaded pointer is a reference of its own, so the ring lives through the write even if
    // Start swaps in a new one meanwhile.
    if (auto ring = std::atomic_load(&FAccumulatedBuffer)) ring->Write(lSamples, lCount);
    // Raised once; the flag stands in for clearing the event, which the owner's thread may be reading.
    if (!FActivated.exchange(true) && OnDeviceActivate) OnDeviceActivate(this);
}
