// On GIO's D-Bus client. The connection is the inhibitor's own: the service drops an inhibition when
// the connection that took it closes, so a crash never leaves the screen awake.
#include "platform/win/SleepInhibitor.h"

#include <gio/gio.h>

namespace {
const char* const cService = "org.freedesktop.ScreenSaver";
const char* const cPath = "/org/freedesktop/ScreenSaver";
const int cCallTimeoutMs = 5000;
} // namespace

struct TSleepInhibitor::TImpl {
    std::string Application, Reason;
    GDBusConnection* Connection = nullptr;
    bool HasCookie = false;
    uint32_t Cookie = 0;

    bool Connect() {
        if (Connection && !g_dbus_connection_is_closed(Connection)) return true;
        if (Connection) g_object_unref(Connection);
        Connection = nullptr;
        HasCookie = false;
        gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!address) return false;
        Connection =
            g_dbus_connection_new_for_address_sync(address,
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        g_free(address);
        return Connection != nullptr;
    }
};

TSleepInhibitor::TSleepInhibitor(String lApplication, String lReason) : FImpl(std::make_unique<TImpl>()) {
    FImpl->Application = UTF8Encode(lApplication);
    FImpl->Reason = UTF8Encode(lReason);
}

TSleepInhibitor::~TSleepInhibitor() {
    Release();
    if (FImpl->Connection) g_object_unref(FImpl->Connection);
}

bool TSleepInhibitor::Inhibit() {
    if (Held()) return true;
    if (!FImpl->Connect()) return false;
    GVariant* reply =
        g_dbus_connection_call_sync(FImpl->Connection, cService, cPath, cService, "Inhibit",
                                    g_variant_new("(ss)", FImpl->Application.c_str(), FImpl->Reason.c_str()),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, cCallTimeoutMs, nullptr, nullptr);
    if (!reply) return false;
    g_variant_get(reply, "(u)", &FImpl->Cookie);
    g_variant_unref(reply);
    FImpl->HasCookie = true;
    return true;
}

void TSleepInhibitor::Release() {
    if (!FImpl->HasCookie) return;
    FImpl->HasCookie = false;
    if (!FImpl->Connection || g_dbus_connection_is_closed(FImpl->Connection)) return;
    GVariant* reply = g_dbus_connection_call_sync(FImpl->Connection, cService, cPath, cService, "UnInhibit",
                                                  g_variant_new("(u)", FImpl->Cookie), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                  cCallTimeoutMs, nullptr, nullptr);
    if (reply) g_variant_unref(reply);
}

bool TSleepInhibitor::Held() const {
    return FImpl->HasCookie && FImpl->Connection && !g_dbus_connection_is_closed(FImpl->Connection);
}
