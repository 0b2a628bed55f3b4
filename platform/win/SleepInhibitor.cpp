// On sd-bus, which runs no threads of its own. The connection is the inhibitor's own: the service drops
// an inhibition when the connection that took it closes, so a crash never leaves the screen awake.
#include "platform/win/SleepInhibitor.h"

#include <systemd/sd-bus.h>

namespace {
const char* const cService = "org.freedesktop.ScreenSaver";
const char* const cPath = "/org/freedesktop/ScreenSaver";
const uint64_t cCallTimeoutUs = 5000000;
} // namespace

struct TSleepInhibitor::TImpl {
    std::string Application, Reason;
    sd_bus* Bus = nullptr;
    bool HasCookie = false;
    uint32_t Cookie = 0;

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
    if (Held()) return true;
    if (!FImpl->Connect()) return false;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    const int rc = sd_bus_call_method(FImpl->Bus, cService, cPath, cService, "Inhibit", &error, &reply, "ss",
                                      FImpl->Application.c_str(), FImpl->Reason.c_str());
    uint32_t cookie = 0;
    const bool ok = rc >= 0 && sd_bus_message_read(reply, "u", &cookie) >= 0;
    sd_bus_message_unref(reply);
    sd_bus_error_free(&error);
    if (!ok) return false;
    FImpl->Cookie = cookie;
    FImpl->HasCookie = true;
    return true;
}

void TSleepInhibitor::Release() {
    if (!FImpl->HasCookie) return;
    FImpl->HasCookie = false;
    if (!FImpl->Open()) return;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_call_method(FImpl->Bus, cService, cPath, cService, "UnInhibit", &error, nullptr, "u", FImpl->Cookie);
    sd_bus_error_free(&error);
}

bool TSleepInhibitor::Held() const {
    return FImpl->HasCookie && FImpl->Open();
}
