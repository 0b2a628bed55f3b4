// A camera's controls as a driver answers for them: a stand-in driver's table goes through the same requests
// a camera gets (this machine has no video4linux device), and the video file has no controls.
#include "platform/video/CaptureControls.h"

#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <map>

namespace {

// A driver: its controls in id order, the menu entries it names, the values it holds.
struct TDriver {
    std::vector<v4l2_queryctrl> Controls;
    // Keyed by control id and entry index; a missing key is an entry that the driver does not
    // name.
    std::map<std::pair<uint32_t, uint32_t>, std::string> Menus;
    std::map<uint32_t, int32_t> Values;
    // False makes every request with the next-control flag fail, as a driver that does not know
    // the flag would, so the listing has to ask for ids one by one.
    bool StepsFromControlToControl = true;

    // Answers as ioctl does, writing its result into the caller's structure. The tests pass the
    // driver through std::ref, because a std::function would otherwise hold a copy and a value set
    // there would not show in the test's own object.
    int operator()(unsigned long lRequest, void* lArg) {
        if (lRequest == VIDIOC_QUERYCTRL) {
            auto& q = *static_cast<v4l2_queryctrl*>(lArg);
            // The flag travels inside the id field. With it the request means the nearest control
            // above the id, without it exactly that id, so the flag is masked off before ids are
            // compared.
            const bool next = (q.id & V4L2_CTRL_FLAG_NEXT_CTRL) != 0;
            if (next && !StepsFromControlToControl) return Fail(EINVAL);
            const uint32_t id = q.id & ~uint32_t(V4L2_CTRL_FLAG_NEXT_CTRL);
            const v4l2_queryctrl* found = nullptr;
            for (const v4l2_queryctrl& c : Controls)
                if (next ? c.id > id && (!found || c.id < found->id) : c.id == id) found = &c;
            if (!found) return Fail(EINVAL);
            // The whole entry is copied, id included, so the flag is gone from the id and the
            // caller can add it again to ask for the next control.
            q = *found;
            return 0;
        }
        if (lRequest == VIDIOC_QUERYMENU) {
            auto& m = *static_cast<v4l2_querymenu*>(lArg);
            const auto it = Menus.find({m.id, m.index});
            // A gap in a menu is an error for that index alone; later indexes may still have
            // names.
            if (it == Menus.end()) return Fail(EINVAL);
            std::strncpy(reinterpret_cast<char*>(m.name), it->second.c_str(), sizeof m.name);
            return 0;
        }
        // Reading and setting a value use the same argument type, so one cast serves both requests
        // below.
        auto& v = *static_cast<v4l2_control*>(lArg);
        if (lRequest == VIDIOC_G_CTRL) {
            // A button has no entry here, so reading it fails. Testing with count first also keeps
            // the lookup below from inserting a zero for an unknown id.
            if (!Values.count(v.id)) return Fail(EINVAL);
            v.value = Values[v.id];
            return 0;
        }
        if (lRequest == VIDIOC_S_CTRL) {
            for (const v4l2_queryctrl& c : Controls)
                if (c.id == v.id) {
                    // Read-only is tested before the range, so a value within the limits is still
                    // refused with EACCES. The different errno values let the caller give
                    // different reasons.
                    if (c.flags & V4L2_CTRL_FLAG_READ_ONLY) return Fail(EACCES);
                    if (v.value < c.minimum || v.value > c.maximum) return Fail(ERANGE);
                    Values[v.id] = v.value;
                    return 0;
                }
            return Fail(EINVAL);
        }
        return Fail(ENOTTY);
    }
    // Sets errno and returns -1 together, the form of failure that the request function promises.
    static int Fail(int e) {
        errno = e;
        return -1;
    }
};

// Builds one table entry. A name longer than 32 bytes is cut: the 33 characters of "Exposure Time,
// Absolute, In Units" lose their final s, which gives the text the listing test expects.
v4l2_queryctrl Control(uint32_t lId, uint32_t lType, const char* lName, int32_t lMin, int32_t lMax, int32_t lStep,
                       int32_t lDefault, uint32_t lFlags = 0) {
    // Zeroed first, so a name shorter than the field ends in a zero although memcpy copies none.
    v4l2_queryctrl q{};
    q.id = lId;
    q.type = lType;
    // A name of the full 32 bytes has no terminating zero.
    std::memcpy(q.name, lName, std::min(std::strlen(lName), sizeof q.name));
    q.minimum = lMin;
    q.maximum = lMax;
    q.step = lStep;
    q.default_value = lDefault;
    q.flags = lFlags;
    return q;
}

// Holds at least one case for each listing rule: two classes, a step of 0, a button, a menu with a
// gap, and disabled, inactive, grabbed, read-only and 64-bit controls. Of its twelve entries,
// eight should be listed.
TDriver Webcam() {
    TDriver d;
    d.Controls = {
        Control(V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0),
        Control(V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 1, 0),
        Control(V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 95, 0, 32),
        Control(V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance Temperature, Auto", 0, 1, 1, 1),
        Control(V4L2_CID_DO_WHITE_BALANCE, V4L2_CTRL_TYPE_BUTTON, "Do White Balance", 0, 0, 0, 0),
        Control(V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 1),
        Control(V4L2_CID_HUE_AUTO, V4L2_CTRL_TYPE_BOOLEAN, "Hue, Auto", 0, 1, 1, 0, V4L2_CTRL_FLAG_DISABLED),
        Control(V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800, 6500, 10,
                4600, V4L2_CTRL_FLAG_INACTIVE),
        Control(V4L2_CID_CAMERA_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "Camera Controls", 0, 0, 0, 0),
        Control(V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute, In Units", 3, 2047, 1,
                250, V4L2_CTRL_FLAG_GRABBED),
        Control(V4L2_CID_PAN_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER64, "Pan, Absolute", 0, 0, 0, 0),
        Control(V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, "Focus, Auto", 0, 1, 1, 1, V4L2_CTRL_FLAG_READ_ONLY),
    };
    // The driver names entries 0 and 2 only.
    d.Menus = {{{V4L2_CID_POWER_LINE_FREQUENCY, 0}, "Disabled"}, {{V4L2_CID_POWER_LINE_FREQUENCY, 2}, "60 Hz"}};
    // Brightness, power line frequency and exposure hold values other than their defaults, so a
    // listing that reported the default as the value would fail.
    d.Values = {{V4L2_CID_BRIGHTNESS, 10},
                {V4L2_CID_CONTRAST, 32},
                {V4L2_CID_AUTO_WHITE_BALANCE, 1},
                {V4L2_CID_POWER_LINE_FREQUENCY, 2},
                {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4600},
                {V4L2_CID_EXPOSURE_ABSOLUTE, 300},
                {V4L2_CID_FOCUS_AUTO, 1}};
    return d;
}

// Runs the same expectations over both ways of finding controls, stepping with the flag and asking
// for each id.
TEST(CaptureControls, TheDriversListBecomesTheControlsAUserCanSee) {
    // Classes, the disabled control and the 64-bit one are left out.
    const std::vector<String> all = {u"Brightness",
                                     u"Contrast",
                                     u"White Balance Temperature, Auto",
                                     u"Do White Balance",
                                     u"Power Line Frequency",
                                     u"White Balance Temperature",
                                     u"Exposure Time, Absolute, In Unit", // all 32 bytes, no zero after them
                                     u"Focus, Auto"};
    for (const bool stepping : {true, false}) {
        SCOPED_TRACE(stepping ? "stepping from control to control" : "an old driver asked control by control");
        TDriver driver = Webcam();
        driver.StepsFromControlToControl = stepping;
        const std::vector<TCaptureControlInfo> c = QueryCaptureControls(std::ref(driver));
        std::vector<String> names;
        for (const auto& i : c)
            names.push_back(i.Name);
        // Asked by number, only the user controls are found: an old driver has no camera class.
        ASSERT_EQ(names, std::vector<String>(all.begin(), all.begin() + (stepping ? 8 : 6)));
        using K = TCaptureControlInfo;
        // The assertion above has fixed the number of controls and ends the test if it differs, so
        // the indexes used from here on exist.
        EXPECT_EQ(std::make_tuple(c[0].Kind, c[0].Minimum, c[0].Maximum, c[0].Step, c[0].Default, c[0].Value),
                  std::make_tuple(K::ckInteger, -64, 64, 1, 0, 10));
        EXPECT_EQ(c[1].Step, 1) << "a step of 0 is one";
        EXPECT_EQ(std::make_tuple(c[2].Kind, c[2].Value), std::make_tuple(K::ckBoolean, 1));
        EXPECT_EQ(std::make_tuple(c[3].Kind, c[3].Value), std::make_tuple(K::ckButton, 0));
        EXPECT_EQ(c[4].Kind, K::ckMenu);
        // The numbers are the driver's own indexes, not positions: with entry 1 unnamed, "60 Hz"
        // keeps 2, the number that has to be sent to select it.
        EXPECT_EQ(c[4].MenuItems, (std::vector<std::pair<int32_t, String>>{{0, u"Disabled"}, {2, u"60 Hz"}}));
        EXPECT_EQ(c[4].Value, 2);
        EXPECT_TRUE(c[5].Inactive);
        // Inactive and read-only are separate: this control can still be offered for change.
        EXPECT_FALSE(c[5].ReadOnly);
        // The old driver's list ends at index 5, so the checks of entries 6 and 7 would read past
        // it.
        if (!stepping) continue;
        EXPECT_TRUE(c[6].ReadOnly) << "grabbed while the camera streams";
        EXPECT_EQ(c[6].Value, 300);
        EXPECT_TRUE(c[7].ReadOnly);
    }
}

// Follows one accepted and two refused changes, checking the reason for each refusal and that the
// accepted value survives.
TEST(CaptureControls, AChangeReachesTheDriverAndARefusalSaysWhy) {
    TDriver driver = Webcam();
    String error;
    EXPECT_TRUE(ApplyCaptureControl(std::ref(driver), V4L2_CID_BRIGHTNESS, -20, error));
    // Read back through a new listing, where brightness comes first because the class entry before
    // it is left out.
    EXPECT_EQ(QueryCaptureControls(std::ref(driver))[0].Value, -20);
    // One above the maximum of 64, the nearest value that has to be refused.
    EXPECT_FALSE(ApplyCaptureControl(std::ref(driver), V4L2_CID_BRIGHTNESS, 65, error));
    EXPECT_EQ(error, u"The value is out of the control's range.");
    // 0 lies within the range 0 to 1, so the refusal can come from the read-only flag alone.
    EXPECT_FALSE(ApplyCaptureControl(std::ref(driver), V4L2_CID_FOCUS_AUTO, 0, error));
    EXPECT_EQ(error, u"The control cannot be changed.");
    EXPECT_EQ(driver.Values[V4L2_CID_BRIGHTNESS], -20);
}

TEST(CaptureControls, TheVideoFileAndAMissingDeviceHaveNone) {
    EXPECT_TRUE(EnumerateCaptureControls({u"Video file (clip.mkv)", "/tmp/clip.mkv", true}).empty());
    EXPECT_TRUE(EnumerateCaptureControls({u"Gone", "/dev/video-none", false}).empty());
    String error;
    EXPECT_FALSE(SetCaptureControl({u"Video file (clip.mkv)", "/tmp/clip.mkv", true}, V4L2_CID_BRIGHTNESS, 1, error));
    EXPECT_EQ(error, u"The device has no controls.");
    EXPECT_FALSE(SetCaptureControl({u"Gone", "/dev/video-none", false}, V4L2_CID_BRIGHTNESS, 1, error));
    // The exact words are left open for a device that cannot be opened; the test asks just that
    // some reason is given.
    EXPECT_FALSE(error.empty());
}

} // namespace
