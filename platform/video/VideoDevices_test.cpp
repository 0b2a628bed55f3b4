#include "platform/video/VideoDevices.h"

#include <gtest/gtest.h>

TEST(VideoDevices, OnlyCaptureDevicesCount) {
    const std::optional<TVideoDeviceChange> none;
    const struct {
        const char *Action, *Subsystem, *Capabilities;
        std::optional<TVideoDeviceChange> Change;
    } cases[] = {
        {"add", "video4linux", ":capture:", TVideoDeviceChange::Added},
        {"remove", "video4linux", ":capture:", TVideoDeviceChange::Removed},
        {"remove", "video4linux", nullptr, TVideoDeviceChange::Removed}, // removals come without properties
        {"add", "video4linux", ":video_output:", none},                  // no camera
        {"add", "video4linux", ":", none},                               // a camera's metadata node
        {"change", "video4linux", ":capture:", none},
        {"add", "sound", ":capture:", none},
        {nullptr, "video4linux", ":capture:", none},
        {"add", nullptr, ":capture:", none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.Change, VideoDeviceChangeOf(c.Action, c.Subsystem, c.Capabilities))
            << (c.Action ? c.Action : "null") << " " << (c.Subsystem ? c.Subsystem : "null");
}

TEST(VideoDevices, MonitorStartsAndStops) {
    int calls = 0;
    {
        TVideoDeviceMonitor m([&](TVideoDeviceChange, const String&) { ++calls; });
        // udev's netlink socket needs no daemon; where the system refuses it nothing listens, and that is no fault.
        if (!m.Listening()) GTEST_SKIP() << "udev's netlink monitor is not available here";
    }
    EXPECT_EQ(0, calls); // no camera came or went
}
