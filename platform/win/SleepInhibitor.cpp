// On sd-bus, which runs no threads of its own. The connection is the inhibitor's own: the service drops
// an inhibition when the connection that took it closes, so a crash never leaves the screen awake.
// A cookie belongs to the service instance (its unique bus name) that gave it: a restarted service knows
// nothing of it, so the inhibition is taken again from the new one and the old cookie is never sent to it.
// Where no screensaver service runs, logind's idle inhibitor (held by an open descriptor) stands in.
#include "platform/win/SleepInhibitor.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

namespace {
const char* const cService = "org.freedesktop.ScreenSaver";
const char* const cPath = "/org/freedesktop/ScreenSaver";
const uint64_t cCallTimeoutUs = 5000000;

// The unique name that owns lName now; empty when nobody does.
std::string NameOwner(sd_bus* lBus, const char* lName) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    std::string owner;
    const char* unique = nullptr;
    if (sd_bus_call_method(lBus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetNameOwner", &error, &reply, "s", lName) >= 0 &&
        sd_bus_message_read(reply, "s", &unique) >= 0 && unique)
        owner = unique;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    return owner;
}
} // namespace

struct TSleepInhibitor::TImpl {
    std::string Application, Reason;
    sd_bus* Bus = nullptr;
    bool HasCookie = false;
    uint32_t Cookie = 0;
    std::string CookieOwner; // the unique name of the service instance that gave Cookie
    int IdleFd = -1;         // logind's inhibitor, held while open

    bool Open() const { return Bus && sd_bus_is_open(Bus) > 0; }
    bool Connect() {
        if (Open()) return true;
        Close();
        HasCookie = false;
        if (sd_bus_open_user(&Bus) < 0) {
            Bus = nullptr;
            return false;
        }
        sd_bus_set_method_call_timeout(Bus, cCallTimeoutUs);
        return true;
    }
    void Close() {
        if (Bus) sd_bus_flush_close_unref(Bus);
        Bus = nullptr;
    }
    bool CookieValid() const { return HasCookie && Open() && NameOwner(Bus, cService) == CookieOwner; }
    bool InhibitScreenSaver() {
        if (!Connect()) return false;
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const int rc = sd_bus_call_method(Bus, cService, cPath, cService, "Inhibit", &error, &reply, "ss",
                                          Application.c_str(), Reason.c_str());
        uint32_t cookie = 0;
        const char* sender = rc >= 0 ? sd_bus_message_get_sender(reply) : nullptr;
        const bool ok = rc >= 0 && sender && sd_bus_message_read(reply, "u", &cookie) >= 0;
        if (ok) {
            Cookie = cookie;
            CookieOwner = sender;
            HasCookie = true;
        }
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        return ok;
    }
    bool InhibitIdle() {
        sd_bus* system = nullptr;
        if (sd_bus_open_system(&system) < 0) return false;
        sd_bus_set_method_call_timeout(system, cCallTimeoutUs);
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        int fd = -1;
        if (sd_bus_call_method(system, "org.freedesktop.login1", "/org/freedesktop/login1",
                               "org.freedesktop.login1.Manager", "Inhibit", &error, &reply, "ssss", "idle",
                               Application.c_str(), Reason.c_str(), "block") >= 0 &&
            sd_bus_message_read(reply, "h", &fd) >= 0 && fd >= 0)
            IdleFd = fcntl(fd, F_DUPFD_CLOEXEC, 3); // the reply owns fd
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
        sd_bus_flush_close_unref(system);
        return IdleFd >= 0;
    }
    void ReleaseIdle() {
        if (IdleFd >= 0) close(IdleFd);
        IdleFd = -1;
    }
};

TSleepInhibitor::TSleepInhibitor(String lApplication, String lReason) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Application = UTF8Encode(lApplication);
    FImpl->Reason = UTF8Encode(lReason);
}

TSleepInhibitor::~TSleepInhibitor() {
    Release();
    FImpl->Close();
}

bool TSleepInhibitor::Inhibit() {
    if (FImpl->CookieValid()) return true;
    // A cookie from a service instance that is gone is dropped unsent: the new one never gave it.
    FImpl->HasCookie = false;
    if (FImpl->InhibitScreenSaver()) {
        FImpl->ReleaseIdle();
        return true;
    }
    return FImpl->IdleFd >= 0 || FImpl->InhibitIdle();
}

void TSleepInhibitor::Release() {
    FImpl->ReleaseIdle();
    if (!FImpl->HasCookie) return;
    FImpl->HasCookie = false;
    if (!FImpl->Open()) return;
    // Addressed to the instance that gave the cookie, never to whoever holds the name now.
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(FImpl->Bus, FImpl->CookieOwner.c_str(), cPath, cService, "UnInhibit", &error, nullptr, "u",
                       FImpl->Cookie);
    sd_bus_error_free(&error);
}

bool TSleepInhibitor::Held() const {
    return FImpl->CookieValid() || FImpl->IdleFd >= 0;
}
