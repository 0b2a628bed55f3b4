// The udev monitor in place of the device-interface broadcasts of the video class: events after udev's
// rules ran, so the device node exists when an arrival is told.
#include "platform/video/VideoDevices.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// The live monitors, for the changes udev does not tell.
std::mutex gMonitorsLock;
// Raw pointers, not owned: the constructor adds a monitor as its last step and the destructor
// takes it out as its first, so an entry found under the lock is a live object.
std::vector<TVideoDeviceMonitor*> gMonitors;
} // namespace

std::optional<TVideoDeviceChange> VideoDeviceChangeOf(const char* lAction, const char* lSubsystem,
                                                      const char* lCapabilities) {
    if (!lAction || !lSubsystem || std::strcmp(lSubsystem, "video4linux") != 0) return std::nullopt;
    // The colons make this match a whole entry: ":capture:" passes, ":video_output:" and ":" do
    // not. A null list skips the test.
    if (lCapabilities && !std::strstr(lCapabilities, ":capture:")) return std::nullopt;
    if (std::strcmp(lAction, "add") == 0) return TVideoDeviceChange::Added;
    if (std::strcmp(lAction, "remove") == 0) return TVideoDeviceChange::Removed;
    return std::nullopt;
}

struct TVideoDeviceMonitor::TImpl {
    THandler Handler;
    udev* Udev = nullptr;
    udev_monitor* Monitor = nullptr;
    int Wake[2] = {-1, -1}; // written once to end the thread's wait
    std::thread Thread;

    // Run uses the monitor and the pipe, so it must be woken and joined before either is released.
    // After a Start that failed there is no thread, and only what was made is freed.
    ~TImpl() {
        if (Thread.joinable()) {
            const char c = 0;
            [[maybe_unused]] const ssize_t n = write(Wake[1], &c, 1);
            Thread.join();
        }
        for (int fd : Wake)
            if (fd >= 0) close(fd);
        if (Monitor) udev_monitor_unref(Monitor);
        if (Udev) udev_unref(Udev);
    }

    bool Start() {
        Udev = udev_new();
        if (!Udev) return false;
        Monitor = udev_monitor_new_from_netlink(Udev, "udev");
        if (!Monitor || udev_monitor_filter_add_match_subsystem_devtype(Monitor, "video4linux", nullptr) < 0 ||
            udev_monitor_enable_receiving(Monitor) < 0)
            return false;
        if (pipe2(Wake, O_CLOEXEC) < 0) return false;
        // Started last, because Run reads Monitor and Wake without a lock. From here the handler
        // may run, even before the monitor's constructor has returned.
        Thread = std::thread([this] { Run(); });
        return true;
    }

    void Run() {
        pollfd fds[2] = {{udev_monitor_get_fd(Monitor), POLLIN, 0}, {Wake[0], POLLIN, 0}};
        for (;;) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Looked at before the device, so a stop wins over events still queued.
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            udev_device* d = udev_monitor_receive_device(Monitor);
            if (!d) continue;
            const auto change = VideoDeviceChangeOf(udev_device_get_action(d), udev_device_get_subsystem(d),
                                                    udev_device_get_property_value(d, "ID_V4L_CAPABILITIES"));
            const char* node = udev_device_get_devnode(d);
            // The node string belongs to the device, so it is copied before the unref.
            const String name = UTF8Decode(node ? node : "");
            udev_device_unref(d);
            if (change) Handler(*change, name);
        }
    }
};

// The handler is kept twice: FHandler serves NotifyVideoDeviceChange, the copy in TImpl serves the
// udev thread.
TVideoDeviceMonitor::TVideoDeviceMonitor(THandler lHandler) : FHandler(lHandler), F(std::make_unique<TImpl>()) {
    F->Handler = std::move(lHandler);
    if (!F->Start()) {
        // The monitor is still registered below, so NotifyVideoDeviceChange reaches it even
        // without udev.
        F.reset(); // nothing listens; the handles made so far go
    }
    std::lock_guard<std::mutex> g(gMonitorsLock);
    gMonitors.push_back(this);
}

TVideoDeviceMonitor::~TVideoDeviceMonitor() {
    {
        // Waits for a notification in progress; the reset below then joins the udev thread.
        std::lock_guard<std::mutex> g(gMonitorsLock);
        std::erase(gMonitors, this);
    }
    F.reset();
}

void NotifyVideoDeviceChange(TVideoDeviceChange lChange, const String& lDeviceNode) {
    // Held while the handlers run, so a handler must not create or destroy a monitor or notify
    // again: the mutex is not recursive.
    std::lock_guard<std::mutex> g(gMonitorsLock);
    for (TVideoDeviceMonitor* m : gMonitors)
        if (m->FHandler) m->FHandler(lChange, lDeviceNode);
}

bool TVideoDeviceMonitor::Listening() const {
    return F != nullptr;
}
