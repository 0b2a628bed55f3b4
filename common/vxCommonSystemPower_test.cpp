#include "common/vxCommonSystemPower.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/win/SleepInhibitor.h"
#include "testing/TestSupport.h"

namespace {

// A private bus with a stand-in screensaver service that logs each call; with lLogind, it stands for the
// system bus and the stand-in is logind's inhibitor.
class TScreenSaverBus {
  public:
    bool Start(bool lLogind = false) {
        FEnvVar = lLogind ? "DBUS_SYSTEM_BUS_ADDRESS" : "DBUS_SESSION_BUS_ADDRESS";
        FScript = FDir.File(lLogind ? "logind.py" : "fake.py");
        const std::string addr = FDir.File("addr");
        if (!FBus.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile",
                         "--address=unix:path=" + FDir.File("bus"), "--print-address=1"},
                        addr))
            return false;
        // The daemon's warnings (a lower fd limit) share the file with the address line.
        std::string address;
        auto addressLine = [&] {
            const std::string text = vxtest::ReadFileBytes(addr);
            const size_t start = text.find("unix:");
            const size_t end = start == std::string::npos ? start : text.find('\n', start);
            if (end == std::string::npos) return false;
            address = text.substr(start, end - start);
            return true;
        };
        if (!RunUntil(addressLine, 20000)) return false;
        const char* old = getenv(FEnvVar);
        FHadOld = old != nullptr;
        if (old) FOld = old;
        setenv(FEnvVar, address.c_str(), 1);
        // Logs each inhibition and when the descriptor that holds it is closed.
        std::ofstream(FDir.File("logind.py")) << R"(import sys, os, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
log = open(sys.argv[1], "a", buffering=1)
def closed(fd, cond):
    log.write("closed\n"); os.close(fd); return False
class Manager(dbus.service.Object):
    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        r, w = os.pipe(); log.write(f"Inhibit {what} {mode}\n")
        GLib.io_add_watch(r, GLib.IO_HUP | GLib.IO_ERR, closed)
        held = dbus.types.UnixFd(w); os.close(w); return held
bus = dbus.SystemBus()
name = dbus.service.BusName("org.freedesktop.login1", bus, do_not_queue=True)
Manager(bus, "/org/freedesktop/login1")
log.write("ready\n"); GLib.MainLoop().run()
)";
        std::ofstream(FDir.File("fake.py")) << R"(import sys, itertools, dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
log = open(sys.argv[1], "a", buffering=1); cookies = itertools.count(int(sys.argv[2]))
class ScreenSaver(dbus.service.Object):
    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="ss", out_signature="u")
    def Inhibit(self, app, reason):
        c = next(cookies); log.write(f"Inhibit -> {c}\n"); return dbus.UInt32(c)
    @dbus.service.method("org.freedesktop.ScreenSaver", in_signature="u", out_signature="")
    def UnInhibit(self, cookie):
        log.write(f"UnInhibit {cookie}\n")
bus = dbus.SessionBus()
# A restarted instance may ask before the bus has let the old one's name go.
for _ in range(200):
    if bus.request_name("org.freedesktop.ScreenSaver", dbus.bus.NAME_FLAG_DO_NOT_QUEUE) == 1: break
    GLib.usleep(20000)
else: sys.exit("name taken")
ScreenSaver(bus, "/org/freedesktop/ScreenSaver")
log.write("ready\n"); GLib.MainLoop().run()
)";
        return StartFake(1);
    }
    // The service restarts: the old instance leaves the bus, a new one owns the name and counts from lFirst.
    bool Restart(int lFirstCookie) {
        FFake.Stop();
        return StartFake(lFirstCookie);
    }
    ~TScreenSaverBus() {
        FFake.Stop();
        FBus.Stop();
        if (FHadOld)
            setenv(FEnvVar, FOld.c_str(), 1);
        else
            unsetenv(FEnvVar);
    }
    std::string Calls() const { return vxtest::ReadFileBytes(FDir.File("calls.log")); }
    std::string Errors() const { return vxtest::ReadFileBytes(FDir.File("fake.err")); }

  private:
    bool StartFake(int lFirstCookie) {
        const size_t before = Calls().size();
        if (!FFake.Start({"/usr/bin/python3", FScript, FDir.File("calls.log"), std::to_string(lFirstCookie)},
                         FDir.File("fake.err")))
            return false;
        return RunUntil([&] { return Calls().find("ready", before) != std::string::npos; }, 20000);
    }
    vxtest::TempDir FDir;
    vxtest::ChildProcess FBus, FFake;
    const char* FEnvVar = "DBUS_SESSION_BUS_ADDRESS";
    std::string FScript, FOld;
    bool FHadOld = false;
};

TEST(SystemPower, HoldsTheScreensaverInhibitionWhileAskedAndReleasesItAtTheEnd) {
    VX_REQUIRE_PROGRAM("dbus-daemon");
    TScreenSaverBus bus;
    ASSERT_TRUE(bus.Start()) << "no stand-in screensaver (python3-dbus, python3-gi): " << bus.Errors();
    {
        TvxSystemPower power;
        EXPECT_FALSE(power.GetPreventSleep());
        power.SetPreventSleep(true);
        power.SetPreventSleep(true); // unchanged: no second request
        EXPECT_EQ(bus.Calls(), "ready\nInhibit -> 1\n");
        power.SetPreventSleep(false);
        power.SetPreventSleep(true);
    }
    EXPECT_TRUE(RunUntil([&] { return bus.Calls().size() >= 48; }, 20000));
    EXPECT_EQ(bus.Calls(), "ready\nInhibit -> 1\nUnInhibit 1\nInhibit -> 2\nUnInhibit 2\n");
}

// The renewal asks again; a cookie of the instance that left is neither trusted nor sent to the new one.
TEST(SystemPower, TakesTheInhibitionAgainFromARestartedScreensaver) {
    VX_REQUIRE_PROGRAM("dbus-daemon");
    TScreenSaverBus bus;
    ASSERT_TRUE(bus.Start()) << "no stand-in screensaver (python3-dbus, python3-gi): " << bus.Errors();
    {
        TSleepInhibitor inhibitor(u"hx", u"In a meeting");
        ASSERT_TRUE(inhibitor.Inhibit());
        EXPECT_TRUE(inhibitor.Held());
        ASSERT_TRUE(bus.Restart(101)) << bus.Errors();
        EXPECT_FALSE(inhibitor.Held());
        EXPECT_TRUE(inhibitor.Inhibit());
        EXPECT_TRUE(inhibitor.Held());
        EXPECT_TRUE(inhibitor.Inhibit()); // held: no further request
    }
    const std::string expected = "ready\nInhibit -> 1\nready\nInhibit -> 101\nUnInhibit 101\n";
    EXPECT_TRUE(RunUntil([&] { return bus.Calls().size() >= expected.size(); }, 20000));
    EXPECT_EQ(bus.Calls(), expected);

    // Ending between the restart and the next renewal: the new instance gets no cookie it never gave.
    {
        TSleepInhibitor inhibitor(u"hx", u"In a meeting");
        ASSERT_TRUE(inhibitor.Inhibit());
        ASSERT_TRUE(bus.Restart(201)) << bus.Errors();
    } // UnInhibit is answered before the call returns, so a wrongly sent one would be logged by now
    EXPECT_EQ(bus.Calls(), expected + "Inhibit -> 102\nready\n");
}

TEST(SystemPower, WithoutServiceNothingFails) {
    const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    {
        TvxSystemPower power;
        power.SetPreventSleep(true);
        EXPECT_TRUE(power.GetPreventSleep());
    }
    if (old)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

// No screensaver service: logind's idle inhibitor is held until the inhibition is released.
TEST(SystemPower, WithoutScreensaverHoldsLogindsIdleInhibitor) {
    VX_REQUIRE_PROGRAM("dbus-daemon");
    TScreenSaverBus system;
    ASSERT_TRUE(system.Start(true)) << system.Errors();
    const char* old = getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = old ? old : "";
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    {
        TSleepInhibitor inhibitor(u"hx", u"In a meeting");
        EXPECT_TRUE(inhibitor.Inhibit());
        EXPECT_TRUE(inhibitor.Held());
        EXPECT_TRUE(inhibitor.Inhibit()); // held: no further request
        EXPECT_EQ(system.Calls(), "ready\nInhibit idle block\n");
        inhibitor.Release();
        EXPECT_FALSE(inhibitor.Held());
        EXPECT_TRUE(RunUntil([&] { return system.Calls().find("closed") != std::string::npos; }, 20000));
    }
    EXPECT_EQ(system.Calls(), "ready\nInhibit idle block\nclosed\n") << system.Errors();
    if (old)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
