// One threaded main loop and context per connection ("generation"); a new server or a lost connection
// makes a new generation, and streams keep theirs alive until they close. Every call into libpulse runs
// with the loop's lock; callbacks run on the loop's thread with that lock held, so they never call back
// into user code that might take it: change notices go through a thread of their own.
#include "platform/audio/PulseAudio.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
// ThreadSanitizer's suppressions for every program that uses the sound server. libpulse is not built with the
// sanitizer: its threaded main loop locks mutexes that another thread allocated inside the library, through
// paths the sanitizer cannot follow, and reports a race inside the library's own locking.
extern "C" const char* __tsan_default_suppressions() {
    // The suppression matches race reports whose stack contains this function; races elsewhere in
    // the program are still reported.
    return "race:pa_mutex_lock\n";
}
#endif
#endif

namespace {

std::string U8(const String& s) {
    return UTF8Encode(s);
}
// libpulse hands out null for a string it does not have, such as a missing property; that becomes
// an empty String here, so callers need no check of their own.
String U16(const char* s) {
    return s ? UTF8Decode(s) : String();
}

const uint32_t cFullScale = 65535;

// Averages the channels, then rescales from PA_VOLUME_NORM (65536, meaning 100 %) to 65535 with
// rounding. An average of 65536 gives 65535; anything amplified above 100 % is clipped to the same
// 65535. The product is taken in 64 bits because an amplified volume times 65535 no longer fits in
// 32.
uint16_t ToVolume(const pa_cvolume& v) {
    const uint64_t avg = pa_cvolume_avg(&v);
    return uint16_t(std::min<uint64_t>((avg * cFullScale + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM, cFullScale));
}

// The inverse of ToVolume, rounded so that a value survives the round trip: 32768 becomes 32769
// here, and ToVolume turns 32769 back into 32768. Without the added half, a volume that was set
// could read back as a different one and look like a change.
pa_volume_t FromVolume(uint16_t v) {
    return pa_volume_t((uint64_t(v) * PA_VOLUME_NORM + cFullScale / 2) / cFullScale);
}

// ---------------------------------------------------------------- change notices

struct TNotice {
    TPaKind Kind;
    String Name;
    TPaChange Change;
};

// Carries notices from the loop thread to the handlers. Two locks keep the sides apart: Post takes
// only the queue's lock, so a loop thread that holds the loop lock never waits for a handler, and
// a handler may itself call functions that need the loop lock.
class TNoticeThread {
  public:
    ~TNoticeThread() {
        {
            // FStop changes under the lock so that the wake-up cannot fall between Run's test of
            // the condition and its going to sleep.
            std::lock_guard g(FQueueLock);
            FStop = true;
        }
        FWake.notify_all();
        if (FThread.joinable()) FThread.join();
    }
    // The first handler starts the thread. Notices posted earlier have stayed in the queue and are
    // delivered then. The new thread cannot hand them out before the handler is in the map,
    // because it needs FHandlerLock, which is held here until the return.
    int Add(TPaChangeHandler h) {
        std::lock_guard g(FHandlerLock);
        if (!FThread.joinable()) FThread = std::thread([this] { Run(); });
        FHandlers[++FNextId] = std::move(h);
        return FNextId;
    }
    // Once this returns to a thread other than the notice thread, the handler is not running and
    // will not run again, so its owner may free what the handler uses.
    void Remove(int id) {
        std::lock_guard g(FHandlerLock); // waits for a handler that runs now
        FHandlers.erase(id);
    }
    void Post(TNotice n) {
        {
            std::lock_guard g(FQueueLock);
            FQueue.push_back(std::move(n));
        }
        FWake.notify_one();
    }

  private:
    void Run() {
        std::unique_lock q(FQueueLock);
        for (;;) {
            FWake.wait(q, [&] { return FStop || !FQueue.empty(); });
            // Stopping wins over delivering: notices still in the queue are dropped.
            if (FStop) return;
            TNotice n = std::move(FQueue.front());
            FQueue.pop_front();
            // The queue is open while handlers run, so Post never blocks on a slow handler. The
            // notice was moved out first, as the queue may change in the meantime.
            q.unlock();
            {
                std::lock_guard g(FHandlerLock);
                // Handlers run one after another in the order of their ids, which is the order in
                // which they were added.
                for (auto& [id, h] : FHandlers)
                    h(n.Kind, n.Name, n.Change);
            }
            q.lock();
        }
    }
    // Recursive, so that a handler can call Add from the notice thread without blocking on the
    // lock that its own delivery holds.
    std::recursive_mutex FHandlerLock; // guards FHandlers, FNextId and the start of FThread
    std::map<int, TPaChangeHandler> FHandlers;
    int FNextId = 0;
    std::mutex FQueueLock; // guards FQueue and FStop
    std::condition_variable FWake;
    std::deque<TNotice> FQueue;
    bool FStop = false;
    std::thread FThread;
};

// Never destroyed: owners of handlers (process-wide singletons among them) remove them during exit, in
// an order no static destructor could follow.
TNoticeThread& Notices() {
    static TNoticeThread* t = new TNoticeThread;
    return *t;
}

// ---------------------------------------------------------------- connection

struct TCachedState {
    // Kept because a removal event carries only the index, and by then the server can no longer be
    // asked for the name.
    String Name;
    uint16_t Volume = 0;
    bool Mute = false;
};

// One loop thread with its context and the device state known through it. It is shared by pointer:
// gConn holds the current one, and each open stream holds the one it was made on.
class TConnection {
  public:
    pa_threaded_mainloop* Loop = nullptr;
    pa_context* Ctx = nullptr;
    // Loop thread only (under the loop lock): the last known state of each device, to tell what changed.
    std::map<std::pair<int, uint32_t>, TCachedState> Known;

    // Must not run on the loop's own thread, since stopping the loop joins that thread. The
    // records in FPending are destroyed after this body, when no thread is left that could use
    // them.
    ~TConnection() {
        if (Loop) {
            pa_threaded_mainloop_lock(Loop);
            if (Ctx) {
                // The callbacks go before the disconnect, which changes the context's state and
                // would otherwise call back into an object that is being destroyed.
                pa_context_set_subscribe_callback(Ctx, nullptr, nullptr);
                pa_context_set_state_callback(Ctx, nullptr, nullptr);
                pa_context_disconnect(Ctx);
                pa_context_unref(Ctx);
            }
            pa_threaded_mainloop_unlock(Loop);
            // The stop comes after the unlock: the loop thread needs the lock to finish its turn,
            // and joining it with the lock held would hang.
            pa_threaded_mainloop_stop(Loop);
            pa_threaded_mainloop_free(Loop);
        }
    }
    bool Ready() const { return Ctx && pa_context_get_state(Ctx) == PA_CONTEXT_READY; }
    void Signal() { pa_threaded_mainloop_signal(Loop, 0); }

    // Under the loop lock: waits for the operation to end.
    bool Wait(pa_operation* o) {
        if (!o) return false;
        // The callback only wakes the waiter. One signal serves the whole loop, so streams, the
        // context and other operations wake it too; that is why the state is tested again after
        // each wait.
        pa_operation_set_state_callback(
            o, [](pa_operation*, void* ud) { static_cast<TConnection*>(ud)->Signal(); }, this);
        while (pa_operation_get_state(o) == PA_OPERATION_RUNNING)
            pa_threaded_mainloop_wait(Loop);
        // A lost connection cancels its operations, which ends the loop with false. DONE says only
        // that the exchange finished; whether a lookup found something is told by what its
        // callback stored.
        const bool done = pa_operation_get_state(o) == PA_OPERATION_DONE;
        pa_operation_unref(o);
        return done;
    }

    // Blocks until the context is ready or has failed. After a failure the object is left half
    // built, and the destructor clears up whatever exists.
    bool Connect(const std::string& server) {
        Loop = pa_threaded_mainloop_new();
        if (!Loop || pa_threaded_mainloop_start(Loop) < 0) return false;
        pa_threaded_mainloop_lock(Loop);
        Ctx = pa_context_new(pa_threaded_mainloop_get_api(Loop), "vx");
        bool ok = Ctx != nullptr;
        if (ok) {
            pa_context_set_state_callback(
                Ctx, [](pa_context*, void* ud) { static_cast<TConnection*>(ud)->Signal(); }, this);
            // A null name lets libpulse choose the server from its own configuration. With
            // NOAUTOSPAWN a missing server is a failure and is not started.
            ok = pa_context_connect(Ctx, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >=
                 0;
        }
        // The state is read before the wait, so a change that has already happened is not waited
        // for. The wait gives up the lock while it sleeps, which lets the loop thread make
        // progress.
        while (ok) {
            const pa_context_state_t st = pa_context_get_state(Ctx);
            if (st == PA_CONTEXT_READY) break;
            if (!PA_CONTEXT_IS_GOOD(st))
                ok = false;
            else
                pa_threaded_mainloop_wait(Loop);
        }
        if (ok) {
            // The devices present at connection time are recorded silently, so they are not
            // announced as added. Later events are compared with this state.
            FillKnown();
            // The callback is in place before the subscription is requested, so the first event
            // already finds it.
            pa_context_set_subscribe_callback(Ctx, &TConnection::OnEvent, this);
            Wait(pa_context_subscribe(Ctx,
                                      pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE),
                                      nullptr, nullptr));
        }
        pa_threaded_mainloop_unlock(Loop);
        return ok;
    }

  private:
    // Compares a fresh answer with the cached state and posts one notice for each difference, so
    // one answer can yield both a Volume and a Mute notice. Volumes are compared as averages:
    // stereo 30000/50000 moved to 40000/40000 gives no notice.
    template <typename Info> void Remember(TPaKind kind, const Info* i, bool notify) {
        // The kind is part of the key because sinks and sources are numbered separately and can
        // share an index.
        auto key = std::make_pair(int(kind), i->index);
        TCachedState now{U16(i->name), ToVolume(i->volume), i->mute != 0};
        auto it = Known.find(key);
        if (it == Known.end()) {
            // The server tells a new device's first change before its arrival, and answers lookups in order:
            // whichever event first shows a device not yet known tells its arrival, and only that one.
            Known[key] = now;
            if (notify) Notices().Post({kind, now.Name, TPaChange::Added});
            return;
        }
        if (notify && it->second.Volume != now.Volume) Notices().Post({kind, now.Name, TPaChange::Volume});
        if (notify && it->second.Mute != now.Mute) Notices().Post({kind, now.Name, TPaChange::Mute});
        it->second = now;
    }

    struct TLookup {
        TConnection* Conn;
        bool Notify;
    };

    // Lookups in flight; an answer that never comes (the connection went) is freed with the connection.
    std::list<std::unique_ptr<TLookup>> FPending;
    // The connection owns the record and libpulse gets only the raw pointer. Each record is
    // allocated on its own, so its address holds while others come and go.
    TLookup* NewLookup(bool notify) {
        FPending.push_back(std::make_unique<TLookup>(TLookup{this, notify}));
        return FPending.back().get();
    }
    void Forget(TLookup* l) {
        FPending.remove_if([&](const auto& p) { return p.get() == l; });
    }

    // Called once per device with eol 0, then once more with a nonzero eol: positive at the end of
    // the list, negative on an error such as a device that is already gone. Both ends free the
    // record, so nothing may touch l after Forget.
    static void OnSink(pa_context*, const pa_sink_info* i, int eol, void* ud) {
        auto* l = static_cast<TLookup*>(ud);
        if (eol) return l->Conn->Forget(l);
        l->Conn->Remember(TPaKind::Playback, i, l->Notify);
    }
    static void OnSource(pa_context*, const pa_source_info* i, int eol, void* ud) {
        auto* l = static_cast<TLookup*>(ud);
        if (eol) return l->Conn->Forget(l);
        l->Conn->Remember(TPaKind::Recording, i, l->Notify);
    }

    void FillKnown() {
        Wait(pa_context_get_sink_info_list(Ctx, &OnSink, NewLookup(false)));
        Wait(pa_context_get_source_info_list(Ctx, &OnSource, NewLookup(false)));
    }

    // Runs on the loop thread, so it must not Wait: the answer would have to arrive on the very
    // thread that is waiting. It starts a lookup and leaves the comparison to Remember.
    static void OnEvent(pa_context* c, pa_subscription_event_type_t t, uint32_t idx, void* ud) {
        auto* self = static_cast<TConnection*>(ud);
        const auto facility = t & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = t & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        // Only sinks and sources are subscribed to, so whatever is not a sink is a source.
        const TPaKind kind = facility == PA_SUBSCRIPTION_EVENT_SINK ? TPaKind::Playback : TPaKind::Recording;
        if (type == PA_SUBSCRIPTION_EVENT_REMOVE) {
            auto it = self->Known.find({int(kind), idx});
            // A device that vanished before its lookup was answered was never announced, so its
            // removal is not announced either.
            if (it != self->Known.end()) {
                Notices().Post({kind, it->second.Name, TPaChange::Removed});
                self->Known.erase(it);
            }
            return;
        }
        // Arrivals and changes take the same path: Remember tells them apart by whether the device
        // is already known, not by the event's type.
        auto* l = self->NewLookup(true);
        pa_operation* o = kind == TPaKind::Playback ? pa_context_get_sink_info_by_index(c, idx, &OnSink, l)
                                                    : pa_context_get_source_info_by_index(c, idx, &OnSource, l);
        if (o)
            pa_operation_unref(o); // the answer comes later on this thread
        else
            self->Forget(l);
    }
};

std::mutex gConnLock; // guards gConn and gServer
std::shared_ptr<TConnection> gConn;
std::string gServer;

// Returns the current connection or makes one, blocking meanwhile. A lost connection is replaced
// here, at the next call that needs one. gConnLock is held throughout, so threads that arrive
// together share one attempt. A failed attempt is not stored, so the next call tries again.
std::shared_ptr<TConnection> Connection() {
    std::lock_guard g(gConnLock);
    if (gConn && gConn->Ready()) return gConn;
    gConn.reset();
    auto c = std::make_shared<TConnection>();
    if (!c->Connect(gServer)) return nullptr;
    gConn = c;
    return gConn;
}

// Runs f under the loop lock of a ready connection; false without one.
template <typename F> bool Locked(F&& f) {
    auto c = Connection();
    if (!c) return false;
    pa_threaded_mainloop_lock(c->Loop);
    const bool ok = f(*c);
    pa_threaded_mainloop_unlock(c->Loop);
    return ok;
}

struct TDeviceQuery {
    TConnection* Conn;
    std::vector<TPaDevice>* Out;
};

// Serves sinks and sources alike, since the fields used here have the same names in both
// structures. The strings are converted into the result because the info is valid only during the
// callback.
template <typename Info> TPaDevice Describe(TPaKind kind, const Info* i) {
    TPaDevice d;
    d.Kind = kind;
    d.Index = i->index;
    d.Name = U16(i->name);
    d.Description = U16(i->description);
    d.Controller = U16(pa_proplist_gets(i->proplist, "alsa.card_name"));
    // The ALSA card name is preferred; devices without one, which need not be ALSA devices, fall
    // back to the product name.
    if (d.Controller.empty()) d.Controller = U16(pa_proplist_gets(i->proplist, PA_PROP_DEVICE_PRODUCT_NAME));
    d.FormFactor = U16(pa_proplist_gets(i->proplist, PA_PROP_DEVICE_FORM_FACTOR));
    d.Rate = i->sample_spec.rate;
    d.Channels = i->sample_spec.channels;
    return d;
}

void OnSinkList(pa_context*, const pa_sink_info* i, int eol, void* ud) {
    if (eol) return;
    TPaDevice d = Describe(TPaKind::Playback, i);
    // The source that records what this sink plays. TPaPeakMeter::Activate uses it to measure a
    // playback device.
    d.Monitor = U16(i->monitor_source_name);
    static_cast<std::vector<TPaDevice>*>(ud)->push_back(d);
}

void OnSourceList(pa_context*, const pa_source_info* i, int eol, void* ud) {
    if (eol) return;
    TPaDevice d = Describe(TPaKind::Recording, i);
    // The index is valid only for a source that taps a sink; a real input has PA_INVALID_INDEX
    // here.
    d.IsMonitor = i->monitor_of_sink != PA_INVALID_INDEX;
    static_cast<std::vector<TPaDevice>*>(ud)->push_back(d);
}

struct TVolumeQuery {
    bool Found = false;
    pa_cvolume Volume{};
    bool Mute = false;
};

template <typename Info> void OnOneDevice(pa_context*, const Info* i, int eol, void* ud) {
    if (eol) return;
    auto* q = static_cast<TVolumeQuery*>(ud);
    q->Found = true;
    q->Volume = i->volume;
    q->Mute = i->mute != 0;
}

// The answer is judged by Found, not by the result of Wait: an unknown name also completes the
// operation, with an error in eol and no info. The wait keeps q, which usually lives on a caller's
// stack, in place until the callback is done with it.
bool QueryDevice(TConnection& c, TPaKind kind, const String& name, TVolumeQuery& q) {
    const std::string n = U8(name);
    pa_operation* o = kind == TPaKind::Playback
                          ? pa_context_get_sink_info_by_name(c.Ctx, n.c_str(), &OnOneDevice<pa_sink_info>, &q)
                          : pa_context_get_source_info_by_name(c.Ctx, n.c_str(), &OnOneDevice<pa_source_info>, &q);
    c.Wait(o);
    return q.Found;
}

} // namespace

// Only drops the old connection; the next call that needs one connects to the new server. Open
// streams hold their own share of the old connection and go on there. Setting the same name again
// changes nothing.
void PaSetServer(const String& lServer) {
    std::lock_guard g(gConnLock);
    if (gServer != U8(lServer)) gConn.reset();
    gServer = U8(lServer);
}

bool PaConnect() {
    return Connection() != nullptr;
}

// An empty list can mean that there are no devices or that there is no connection.
std::vector<TPaDevice> PaListDevices(TPaKind lKind) {
    std::vector<TPaDevice> list;
    Locked([&](TConnection& c) {
        return c.Wait(lKind == TPaKind::Playback ? pa_context_get_sink_info_list(c.Ctx, &OnSinkList, &list)
                                                 : pa_context_get_source_info_list(c.Ctx, &OnSourceList, &list));
    });
    return list;
}

String PaDefaultDevice(TPaKind lKind) {
    String name;
    Locked([&](TConnection& c) {
        // The callback is a plain C function and cannot capture, so the kind and the target travel
        // through its user pointer. Both live on this stack, which the wait keeps in place.
        struct TQ {
            TPaKind Kind;
            String* Name;
        } q{lKind, &name};
        return c.Wait(pa_context_get_server_info(
            c.Ctx,
            [](pa_context*, const pa_server_info* i, void* ud) {
                auto* q = static_cast<TQ*>(ud);
                *q->Name = U16(q->Kind == TPaKind::Playback ? i->default_sink_name : i->default_source_name);
            },
            &q));
    });
    return name;
}

// On false, lVolume keeps the caller's value; PaGetMute does the same with lMute.
bool PaGetVolume(TPaKind lKind, const String& lName, uint16_t& lVolume) {
    TVolumeQuery q;
    if (!Locked([&](TConnection& c) { return QueryDevice(c, lKind, lName, q); })) return false;
    lVolume = ToVolume(q.Volume);
    return true;
}

bool PaSetVolume(TPaKind lKind, const String& lName, uint16_t lVolume) {
    return Locked([&](TConnection& c) {
        TVolumeQuery q;
        // The lookup comes first because the volume sent must have as many channels as the device.
        // They all get the same value, so a balance between left and right is evened out.
        if (!QueryDevice(c, lKind, lName, q)) return false;
        pa_cvolume v;
        pa_cvolume_set(&v, q.Volume.channels, FromVolume(lVolume));
        const std::string n = U8(lName);
        return c.Wait(lKind == TPaKind::Playback
                          ? pa_context_set_sink_volume_by_name(c.Ctx, n.c_str(), &v, nullptr, nullptr)
                          : pa_context_set_source_volume_by_name(c.Ctx, n.c_str(), &v, nullptr, nullptr));
    });
}

bool PaGetMute(TPaKind lKind, const String& lName, bool& lMute) {
    TVolumeQuery q;
    if (!Locked([&](TConnection& c) { return QueryDevice(c, lKind, lName, q); })) return false;
    lMute = q.Mute;
    return true;
}

// Mute is one flag for the whole device, so unlike PaSetVolume this needs no lookup first.
bool PaSetMute(TPaKind lKind, const String& lName, bool lMute) {
    return Locked([&](TConnection& c) {
        const std::string n = U8(lName);
        return c.Wait(lKind == TPaKind::Playback
                          ? pa_context_set_sink_mute_by_name(c.Ctx, n.c_str(), lMute, nullptr, nullptr)
                          : pa_context_set_source_mute_by_name(c.Ctx, n.c_str(), lMute, nullptr, nullptr));
    });
}

int PaAddChangeHandler(TPaChangeHandler lHandler) {
    Connection(); // notices need a connection that listens
    return Notices().Add(std::move(lHandler));
}

void PaRemoveChangeHandler(int lId) {
    Notices().Remove(lId);
}

// ---------------------------------------------------------------- capture

struct TPaCaptureStream::TState {
    std::shared_ptr<TConnection> Conn;
    pa_stream* Stream = nullptr;
    TDataHandler Handler;
    uint32_t Rate = 0;
    uint8_t Channels = 0;
    // Reused for every hole, so its memory is allocated again only when a longer one comes.
    std::vector<float> Zeros;

    // Runs on the loop thread under its lock and empties the server's buffer. The handler runs
    // here too, so it must not call anything that waits for the server, and the samples it gets
    // are valid only until it returns.
    static void OnRead(pa_stream* s, size_t, void* ud) {
        auto* st = static_cast<TState*>(ud);
        const size_t frameBytes = sizeof(float) * st->Channels;
        while (pa_stream_readable_size(s) > 0) {
            const void* data = nullptr;
            size_t bytes = 0;
            // Zero bytes means that the buffer is empty, and then nothing may be dropped. A null
            // pointer with a size is different: it is a hole, which has to be dropped like data.
            if (pa_stream_peek(s, &data, &bytes) < 0 || bytes == 0) break;
            // A stereo frame is 8 bytes, so a piece of 3840 bytes is 480 frames, or 10 ms at 48
            // kHz.
            const size_t frames = bytes / frameBytes;
            if (data) {
                st->Handler(static_cast<const float*>(data), frames, false);
            } else { // a hole in the stream
                // A hole is passed on as silence of the same length with the flag set, so the
                // handler's count of time stays right.
                st->Zeros.assign(frames * st->Channels, 0.0f);
                st->Handler(st->Zeros.data(), frames, true);
            }
            pa_stream_drop(s);
        }
    }
};

TPaCaptureStream::TPaCaptureStream() = default;
TPaCaptureStream::~TPaCaptureStream() {
    Close();
}

// A stream that was open is closed first, even if the new one then fails. With lRate 0 the
// source's own rate and channel count are used and lChannels is ignored; GetRate and GetChannels
// tell what was chosen.
bool TPaCaptureStream::Open(const String& lSource, uint32_t lRate, uint8_t lChannels, uint32_t lFragmentMs,
                            TDataHandler lHandler, bool lPeakDetect) {
    Close();
    auto conn = Connection();
    if (!conn || !lHandler) return false;
    auto st = std::make_shared<TState>();
    st->Conn = conn;
    st->Handler = std::move(lHandler);
    pa_threaded_mainloop_lock(conn->Loop);
    bool ok = true;
    std::string source = U8(lSource);
    if (lRate == 0) {
        if (source.empty()) {
            // PaDefaultDevice takes the loop lock and waits by itself, so it is called with this
            // hold released.
            pa_threaded_mainloop_unlock(conn->Loop);
            source = U8(PaDefaultDevice(TPaKind::Recording));
            pa_threaded_mainloop_lock(conn->Loop);
        }
        struct TSpec {
            bool Found = false;
            pa_sample_spec Spec{};
        } spec;
        conn->Wait(pa_context_get_source_info_by_name(
            conn->Ctx, source.c_str(),
            [](pa_context*, const pa_source_info* i, int eol, void* ud) {
                if (!eol) {
                    static_cast<TSpec*>(ud)->Found = true;
                    static_cast<TSpec*>(ud)->Spec = i->sample_spec;
                }
            },
            &spec));
        ok = spec.Found;
        lRate = spec.Spec.rate;
        lChannels = spec.Spec.channels;
    }
    pa_sample_spec ss{PA_SAMPLE_FLOAT32LE, lRate, lChannels};
    ok = ok && pa_sample_spec_valid(&ss);
    if (ok) {
        st->Rate = lRate;
        st->Channels = lChannels;
        st->Stream = pa_stream_new(conn->Ctx, "vx capture", &ss, nullptr);
        ok = st->Stream != nullptr;
    }
    if (ok) {
        pa_stream_set_state_callback(
            st->Stream, [](pa_stream*, void* ud) { static_cast<TConnection*>(ud)->Signal(); }, conn.get());
        // The state is reached through a raw pointer, so it has to outlive the callback: FState
        // keeps it, and Close removes the callback before letting it go. Rate and Channels are set
        // above because OnRead divides by the frame size.
        pa_stream_set_read_callback(st->Stream, &TState::OnRead, st.get());
        pa_buffer_attr attr;
        // All bits set is -1 in each field, which libpulse reads as no preference.
        std::memset(&attr, 0xFF, sizeof attr); // the server's choice, except the fragment
        // For 20 ms of 48 kHz stereo float this is 48000 * 8 * 0.02 = 7680 bytes.
        attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(lFragmentMs) * 1000, &ss));
        int flags = PA_STREAM_ADJUST_LATENCY;
        if (lPeakDetect) flags |= PA_STREAM_PEAK_DETECT;
        ok = pa_stream_connect_record(st->Stream, source.empty() ? nullptr : source.c_str(), &attr,
                                      pa_stream_flags_t(flags)) >= 0;
        // The wait releases the lock, so the handler may already be called before Open returns.
        while (ok) {
            const pa_stream_state_t s = pa_stream_get_state(st->Stream);
            if (s == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(s))
                ok = false;
            else
                pa_threaded_mainloop_wait(conn->Loop);
        }
    }
    if (!ok && st->Stream) {
        pa_stream_set_read_callback(st->Stream, nullptr, nullptr);
        pa_stream_set_state_callback(st->Stream, nullptr, nullptr);
        pa_stream_disconnect(st->Stream);
        pa_stream_unref(st->Stream);
        st->Stream = nullptr;
    }
    pa_threaded_mainloop_unlock(conn->Loop);
    // Published only when ready, so a stored FState stands for a stream that reached the ready
    // state.
    if (ok) FState = st;
    return ok;
}

bool TPaCaptureStream::Open(const String& lSource, uint32_t lRate, uint8_t lChannels, uint32_t lFragmentMs,
                            TDataHandler lHandler) {
    return Open(lSource, lRate, lChannels, lFragmentMs, std::move(lHandler), false);
}

static bool Cork(const std::shared_ptr<TPaCaptureStream::TState>&, bool);

bool TPaCaptureStream::SetFragment(uint32_t lFragmentMs) {
    const std::shared_ptr<TState> st = FState;
    if (!st) return false;
    pa_threaded_mainloop_lock(st->Conn->Loop);
    bool ok = false;
    // The copied pointer keeps the state alive past a Close, but Close clears Stream under the
    // lock, so it is tested here once the lock is held.
    if (st->Stream) {
        const pa_sample_spec ss{PA_SAMPLE_FLOAT32LE, st->Rate, st->Channels};
        pa_buffer_attr attr;
        std::memset(&attr, 0xFF, sizeof attr);
        attr.fragsize = uint32_t(pa_usec_to_bytes(pa_usec_t(lFragmentMs) * 1000, &ss));
        // Not waited for: the server takes the commands of a connection in order.
        if (pa_operation* o = pa_stream_set_buffer_attr(st->Stream, &attr, nullptr, nullptr)) {
            pa_operation_unref(o);
            ok = true;
        }
    }
    pa_threaded_mainloop_unlock(st->Conn->Loop);
    return ok;
}

bool TPaCaptureStream::Start() {
    return FState && Cork(FState, false);
}
bool TPaCaptureStream::Stop() {
    return FState && Cork(FState, true);
}

// Waits for the server's answer, so Start and Stop must not be called from the data handler on the
// loop thread.
static bool Cork(const std::shared_ptr<TPaCaptureStream::TState>& st, bool pause) {
    pa_threaded_mainloop_lock(st->Conn->Loop);
    const bool ok = st->Conn->Wait(pa_stream_cork(st->Stream, pause ? 1 : 0, nullptr, nullptr));
    pa_threaded_mainloop_unlock(st->Conn->Loop);
    return ok;
}

void TPaCaptureStream::Close() {
    if (!FState) return;
    auto st = std::move(FState);
    pa_threaded_mainloop_lock(st->Conn->Loop);
    // The handler runs under the lock held here, so it is not in the middle of a call, and without
    // the callback it is not called again.
    pa_stream_set_read_callback(st->Stream, nullptr, nullptr);
    pa_stream_set_state_callback(st->Stream, nullptr, nullptr);
    pa_stream_disconnect(st->Stream);
    pa_stream_unref(st->Stream);
    st->Stream = nullptr;
    // The lock is released before st goes out of scope: st may hold the last share of an old
    // connection, whose destructor stops the loop.
    pa_threaded_mainloop_unlock(st->Conn->Loop);
}

uint32_t TPaCaptureStream::GetRate() const {
    return FState ? FState->Rate : 0;
}
uint8_t TPaCaptureStream::GetChannels() const {
    return FState ? FState->Channels : 0;
}
bool TPaCaptureStream::IsOpen() const {
    return FState != nullptr;
}

// ---------------------------------------------------------------- playback

struct TPaPlaybackStream::TState {
    std::shared_ptr<TConnection> Conn;
    pa_stream* Stream = nullptr;
    TFillHandler Handler;
    uint8_t Channels = 1;
    bool RanDry = false;            // under the loop's lock
    std::atomic<bool> Short{false}; // the handler last filled less than the server asked for

    // Hands the server up to lBytes from the handler, under the loop's lock.
    void Write(size_t lBytes) {
        const size_t frameBytes = sizeof(int16_t) * Channels;
        // Set first, so that every early return below leaves the stream marked as short; only a
        // request met in full clears it. Asked for 480 frames, a handler that gives 320 has those
        // written and leaves Short set, and WritePending later asks for the rest.
        Short = true;
        while (lBytes >= frameBytes) {
            void* data = nullptr;
            // The server's buffer may be smaller than the request, so the loop goes round until
            // less than one frame is left.
            size_t n = lBytes;
            if (pa_stream_begin_write(Stream, &data, &n) < 0 || !data || n < frameBytes) return;
            n -= n % frameBytes;
            const size_t frames = n / frameBytes;
            // An underrun is reported to the handler and cleared in one step, so later rounds do
            // not report it again.
            const bool dry = std::exchange(RanDry, false);
            // The clamp keeps a handler that returns too large a count from making the write run
            // past the buffer.
            const size_t filled = std::min(Handler(static_cast<int16_t*>(data), frames, dry), frames);
            if (filled == 0) {
                // A buffer that was begun must be written or cancelled. The underrun mark is put
                // back, as no sound has followed the gap yet and the next call should still hear
                // of it.
                pa_stream_cancel_write(Stream);
                RanDry = dry;
                return;
            }
            if (pa_stream_write(Stream, data, filled * frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0 || filled < frames)
                return;
            lBytes -= n;
        }
        Short = false;
    }
    // Under the loop's lock: what the server is still owed, when the handler last left it short.
    void WritePending() {
        if (!Stream || !Short) return;
        const size_t n = pa_stream_writable_size(Stream);
        // libpulse returns size_t(-1) when it cannot tell the size; taken as a length it would ask
        // for an enormous write.
        if (n != size_t(-1)) Write(n);
    }
    static void OnWrite(pa_stream*, size_t bytes, void* ud) { static_cast<TState*>(ud)->Write(bytes); }
    static void OnUnderflow(pa_stream*, void* ud) { static_cast<TState*>(ud)->RanDry = true; }
    // Needs the loop lock. Clearing Stream makes a second call do nothing and tells WritePending,
    // Pause and Resume that the stream is gone.
    void Release() {
        if (!Stream) return;
        pa_stream_set_write_callback(Stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(Stream, nullptr, nullptr);
        pa_stream_set_state_callback(Stream, nullptr, nullptr);
        pa_stream_disconnect(Stream);
        pa_stream_unref(Stream);
        Stream = nullptr;
    }
};

TPaPlaybackStream::TPaPlaybackStream() = default;
TPaPlaybackStream::~TPaPlaybackStream() {
    Close();
}

bool TPaPlaybackStream::Open(const String& lSink, uint32_t lRate, uint8_t lChannels, uint32_t lLatencyMs,
                             TFillHandler lHandler) {
    Close();
    auto conn = Connection();
    if (!conn || !lHandler) return false;
    auto st = std::make_shared<TState>();
    st->Conn = conn;
    st->Handler = std::move(lHandler);
    st->Channels = lChannels;
    const std::string sink = U8(lSink);
    pa_sample_spec ss{PA_SAMPLE_S16LE, lRate, lChannels};
    pa_threaded_mainloop_lock(conn->Loop);
    bool ok = pa_sample_spec_valid(&ss) && (st->Stream = pa_stream_new(conn->Ctx, "vx playback", &ss, nullptr));
    if (ok) {
        pa_stream_set_state_callback(
            st->Stream, [](pa_stream*, void* ud) { static_cast<TConnection*>(ud)->Signal(); }, conn.get());
        // The server's first request can come while Open still waits below, so the fill handler
        // has to be ready before Open is called.
        pa_stream_set_write_callback(st->Stream, &TState::OnWrite, st.get());
        pa_stream_set_underflow_callback(st->Stream, &TState::OnUnderflow, st.get());
        pa_buffer_attr attr;
        std::memset(&attr, 0xFF, sizeof attr);
        // The target length is how much sound the server tries to keep buffered: 40 ms of 16 kHz
        // mono is 16000 * 2 * 0.04 = 1280 bytes.
        attr.tlength = uint32_t(pa_usec_to_bytes(pa_usec_t(lLatencyMs) * 1000, &ss));
        attr.prebuf = 0; // an underrun plays on instead of stopping the stream
        ok = pa_stream_connect_playback(st->Stream, sink.empty() ? nullptr : sink.c_str(), &attr,
                                        pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY), nullptr, nullptr) >= 0;
        while (ok) {
            const pa_stream_state_t state = pa_stream_get_state(st->Stream);
            if (state == PA_STREAM_READY) break;
            if (!PA_STREAM_IS_GOOD(state))
                ok = false;
            else
                pa_threaded_mainloop_wait(conn->Loop);
        }
    }
    if (!ok) st->Release();
    pa_threaded_mainloop_unlock(conn->Loop);
    if (ok) FState = st;
    return ok;
}

void TPaPlaybackStream::Close() {
    if (!FState) return;
    auto st = std::move(FState);
    pa_threaded_mainloop_lock(st->Conn->Loop);
    st->Release();
    pa_threaded_mainloop_unlock(st->Conn->Loop);
}

bool TPaPlaybackStream::IsOpen() const {
    return FState != nullptr;
}

// For a caller that has new sound after the handler ran out. The handler then runs on the caller's
// thread, not the loop's, but never on both at once, as the lock is held for each call.
void TPaPlaybackStream::WritePending() {
    const std::shared_ptr<TState> st = FState;
    // Short is atomic so that the common case, nothing owed, returns without the loop lock. It is
    // tested again under the lock, since the loop thread may have met the request meanwhile.
    if (!st || !st->Short) return;
    pa_threaded_mainloop_lock(st->Conn->Loop);
    st->WritePending();
    pa_threaded_mainloop_unlock(st->Conn->Loop);
}

// The cork goes out without waiting for the server's answer: the commands of one connection keep their order,
// so sound written after a resume never plays before it.
void TPaPlaybackStream::Pause() {
    const std::shared_ptr<TState> st = FState;
    if (!st) return;
    pa_threaded_mainloop_lock(st->Conn->Loop);
    if (st->Stream)
        if (pa_operation* o = pa_stream_cork(st->Stream, 1, nullptr, nullptr)) pa_operation_unref(o);
    pa_threaded_mainloop_unlock(st->Conn->Loop);
}

void TPaPlaybackStream::Resume() {
    const std::shared_ptr<TState> st = FState;
    if (!st) return;
    pa_threaded_mainloop_lock(st->Conn->Loop);
    if (st->Stream) {
        if (pa_operation* o = pa_stream_cork(st->Stream, 0, nullptr, nullptr)) pa_operation_unref(o);
        // Fills at once what the handler left owing, instead of waiting for the server's next
        // request.
        st->WritePending();
    }
    pa_threaded_mainloop_unlock(st->Conn->Loop);
}

// ---------------------------------------------------------------- peak meter

struct TPaPeakMeter::TPeak {
    // Written on the loop thread and read by the meter's user, hence atomic. The handler shares
    // ownership, so the value exists as long as anyone can write to it.
    std::atomic<float> Max{0};
};

TPaPeakMeter::TPaPeakMeter() = default;
TPaPeakMeter::~TPaPeakMeter() {
    Deactivate();
}

// A sink cannot be recorded itself, so its monitor source is measured instead.
bool TPaPeakMeter::Activate(TPaKind lKind, const String& lName) {
    Deactivate();
    String source = lName;
    if (lKind == TPaKind::Playback) {
        source.clear();
        for (const auto& d : PaListDevices(TPaKind::Playback))
            if (d.Name == lName) source = d.Monitor;
        // An empty name would open the default source, so an unknown sink has to fail here and not
        // measure a microphone.
        if (source.empty()) return false;
    }
    auto peak = std::make_shared<TPeak>();
    auto stream = std::make_unique<TPaCaptureStream>();
    // With peak detection the server sends one value, the peak, per fragment.
    const bool ok = stream->Open(
        source, 25, 1, 40,
        [peak](const float* s, size_t n, bool) {
            for (size_t i = 0; i < n; ++i) {
                const float v = std::min(std::abs(s[i]), 1.0f);
                float old = peak->Max.load();
                // Raises the maximum without a lock. If Read resets it between the load and the
                // exchange, the exchange fails and reloads old: with 0.3 stored and v = 0.5, a
                // reset makes old 0 and the next round stores 0.5. The loop ends as soon as the
                // stored value is at least v.
                while (v > old && !peak->Max.compare_exchange_weak(old, v)) {
                }
            }
        },
        true);
    if (!ok) return false;
    FPeak = peak;
    FStream = std::move(stream);
    return true;
}

void TPaPeakMeter::Deactivate() {
    // Closing the stream first ends the callbacks before the peak is let go.
    FStream.reset();
    FPeak.reset();
}

// Returns the highest peak since the previous call and starts again from 0, so two readers of one
// meter would each see only part of the peaks.
float TPaPeakMeter::Read() const {
    return FPeak ? FPeak->Max.exchange(0) : 0.0f;
}

// ---------------------------------------------------------------- short sounds

namespace {

// One sound on its way to the default sink: written whole once the stream is ready, drained, then the stream
// disconnects and frees itself with this record (also when the connection goes first).
struct TSoundPlayback {
    std::vector<int16_t> Samples;
    bool Written = false;
};

// The stream's state drives the whole life of the sound: ready writes it and asks for a drain, the
// drain's end disconnects, and the final state frees the stream and the record. Nobody else holds
// either of them.
void OnSoundState(pa_stream* s, void* ud) {
    auto* play = static_cast<TSoundPlayback*>(ud);
    switch (pa_stream_get_state(s)) {
    case PA_STREAM_READY:
        if (play->Written) return;
        play->Written = true;
        // Without a free callback libpulse copies the samples, so the record need not outlast the
        // write on their account.
        pa_stream_write(s, play->Samples.data(), play->Samples.size() * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE);
        if (pa_operation* o = pa_stream_drain(
                s, [](pa_stream* st, int, void*) { pa_stream_disconnect(st); }, nullptr))
            pa_operation_unref(o);
        else
            pa_stream_disconnect(s);
        return;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        // The callback goes first, so that nothing can reach the record once it is deleted.
        pa_stream_set_state_callback(s, nullptr, nullptr);
        pa_stream_unref(s);
        delete play;
        return;
    default:
        return;
    }
}

} // namespace

// Returns as soon as the stream is on its way; true does not mean that the sound was heard. The
// samples are interleaved and must make up whole frames. The sound holds no share of the
// connection, so dropping that connection cuts it short.
bool PaPlaySound(std::vector<int16_t> lSamples, uint32_t lRate, uint8_t lChannels) {
    if (lSamples.empty() || lRate == 0 || lChannels == 0) return false;
    return Locked([&](TConnection& c) {
        const pa_sample_spec ss{PA_SAMPLE_S16LE, lRate, lChannels};
        if (!pa_sample_spec_valid(&ss)) return false;
        pa_stream* s = pa_stream_new(c.Ctx, "vx sound", &ss, nullptr);
        if (!s) return false;
        // Moving out of the parameter is fine because Locked runs this function at most once. From
        // here on the state callback owns the record, except when the connect call below fails.
        auto* play = new TSoundPlayback{std::move(lSamples)};
        pa_stream_set_state_callback(s, &OnSoundState, play);
        if (pa_stream_connect_playback(s, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) < 0) {
            pa_stream_set_state_callback(s, nullptr, nullptr);
            pa_stream_unref(s);
            delete play;
            return false;
        }
        return true;
    });
}
