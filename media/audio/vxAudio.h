// Audio capture threads that collect 16 kHz-class mono samples into a locked ring, and the device name list.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "media/audio/vxAudioBuffer.h"
#include "platform/rtl/Delegates.h"
#include "platform/rtl/Threads.h"

class TvxAudioDeviceList : public TObject {
  public:
    void Add(const String& lDescription);
    void Add(const String& lDescription, const TGUID& lGUID);
    String GetDescription(int32_t lIndex) const;
    TGUID GetGUID(int32_t lIndex) const;
    int32_t IndexOf(const String& lDescription) const;
    int32_t GetCount() const { return int32_t(FGUIDItems.size()); }
    void Clear();

  private:
    int32_t FItemIndex = 0;
    std::map<int32_t, TGUID> FGUIDItems;
    std::map<String, String> FDescriptionItems; // GUID text → description
};

using TvxAudioErrorEvent = TDelegate<void(TObject* Sender, int32_t lErrorCode, const String& lDescription)>;

inline constexpr int32_t cNoRecordingDevices = 100;
inline constexpr const char16_t* cNoRecordingDevicesText = u"No audio recording devices detected.";

class TvxAudioBaseThread : public TThread {
  public:
    // Where the thread is; the owner's thread and the capture thread both move it, under FStateLock.
    enum TState : uint8_t { tsIdle, tsRunning, tsStopRequested, tsStopped };

    ~TvxAudioBaseThread() override;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual void Start();
    virtual void Stop();
    virtual bool HasDevices() = 0;
    bool GetOpened() const { return FOpened.load(); }
    bool GetStopped() const;
    TvxAudioErrorEvent OnError;

    // Stops and ends a capture thread and frees it (lThread becomes null); false leaves a thread that did
    // not stop within 3 s running, or a reference that is no capture thread unchanged.
    static bool Release(TvxAudioBaseThread*& lThread);

  protected:
    TvxAudioBaseThread() = default;
    void Execute() override;
    void TerminatedSet() override;
    void RaiseError(int32_t lCode, const String& lText);
    // Capture thread: the device stops and restarts here (the stream keeps delivering on its own thread).
    virtual bool PauseDevice() { return true; }
    virtual bool ResumeDevice() { return true; }
    virtual String ThreadName() const { return u"Audio Thread"; }

    std::atomic<bool> FOpened{false};

  private:
    mutable std::mutex FStateLock; // guards FState
    std::condition_variable FStateChanged;
    TState FState = tsIdle;
    bool FBodyStarted = false; // owner's thread only
};

class TvxAudioCaptureThread : public TvxAudioBaseThread {
  public:
    TvxAudioCaptureThread();
    ~TvxAudioCaptureThread() override;
    void Start() override;
    int32_t GetSampleRate() const { return FSampleRate; }
    // 16000 and more become 22050, less becomes 11025.
    void SetSampleRate(int32_t v);
    String GetDeviceID() const { return FDeviceID; }
    virtual void SetDeviceID(const String& v) { FDeviceID = v; }
    std::shared_ptr<TvxThreadSafeAudioBuffer> GetAccumulatedBuffer() const {
        return std::atomic_load(&FAccumulatedBuffer);
    }
    int32_t GetBufferSize() const { return FBufferSize; }
    int32_t GetBufferCount() const { return FBufferCount; }
    TNotifyEvent OnDeviceActivate;                     // raised once, with the first data, on the device's thread
    virtual TvxAudioDeviceList* GetAudioDevices() = 0; // caller frees
    bool HasDevices() override;

  protected:
    // From the device's thread: samples for the consumer.
    void DataArrived(const int16_t* lSamples, int32_t lCount);

    std::shared_ptr<TvxThreadSafeAudioBuffer>
        FAccumulatedBuffer; // replaced by Start, read by the device thread (atomic_load/store)
    int32_t FBufferSize = 0;
    int32_t FBufferCount = 0;
    String FDeviceID;
    int32_t FSampleRate = 22050;
    std::atomic<bool> FActivated{false};
};
