#include "platform/video/CaptureControls.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <linux/videodev2.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

constexpr int64_t cMaxMenuEntries = 256;

template <size_t N> String DriverText(const uint8_t (&lText)[N]) {
    const auto* p = reinterpret_cast<const char*>(lText);
    return UTF8Decode(std::string_view(p, strnlen(p, N)));
}

// The kind a control shows as, or none for what holds no single 32-bit value.
bool KindOf(uint32_t lType, TCaptureControlInfo::TKind& lKind) {
    switch (lType) {
    case V4L2_CTRL_TYPE_INTEGER:
        lKind = TCaptureControlInfo::ckInteger;
        return true;
    case V4L2_CTRL_TYPE_BOOLEAN:
        lKind = TCaptureControlInfo::ckBoolean;
        return true;
    case V4L2_CTRL_TYPE_MENU:
    case V4L2_CTRL_TYPE_INTEGER_MENU:
        lKind = TCaptureControlInfo::ckMenu;
        return true;
    case V4L2_CTRL_TYPE_BUTTON:
        lKind = TCaptureControlInfo::ckButton;
        return true;
    default:
        return false;
    }
}

// Adds the control the driver described, when a user can see it.
void AddControl(const TCaptureControlIoctl& lIoctl, const v4l2_queryctrl& q, std::vector<TCaptureControlInfo>& lOut) {
    TCaptureControlInfo c;
    if ((q.flags & V4L2_CTRL_FLAG_DISABLED) || !KindOf(q.type, c.Kind)) return;
    c.Id = q.id;
    c.Name = DriverText(q.name);
    c.Minimum = q.minimum;
    c.Maximum = q.maximum;
    c.Step = q.step > 0 ? q.step : 1;
    c.Default = q.default_value;
    // A grabbed control cannot change while the camera streams (it shapes the frames).
    c.ReadOnly = (q.flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_GRABBED)) != 0;
    c.Inactive = (q.flags & V4L2_CTRL_FLAG_INACTIVE) != 0;
    if (c.Kind == TCaptureControlInfo::ckMenu) {
        // Menus are short; a driver's range beyond any menu's length is not walked to its end.
        const int64_t last = std::min<int64_t>(q.maximum, int64_t(q.minimum) + cMaxMenuEntries - 1);
        for (int64_t i = q.minimum; i <= last; ++i) {
            v4l2_querymenu m{};
            m.id = q.id;
            m.index = uint32_t(i);
            // Drivers leave gaps in their menus: an index they refuse is no entry.
            if (lIoctl(VIDIOC_QUERYMENU, &m) != 0) continue;
            c.MenuItems.emplace_back(int32_t(i), q.type == V4L2_CTRL_TYPE_INTEGER_MENU ? IntToStr(int64_t(m.value))
                                                                                       : DriverText(m.name));
        }
        if (c.MenuItems.empty()) return;
    }
    if (c.Kind != TCaptureControlInfo::ckButton && !(q.flags & V4L2_CTRL_FLAG_WRITE_ONLY)) {
        v4l2_control v{};
        v.id = q.id;
        c.Value = lIoctl(VIDIOC_G_CTRL, &v) == 0 ? v.value : c.Default;
    } else {
        c.Value = c.Default;
    }
    lOut.push_back(std::move(c));
}

int DeviceIoctl(int lFd, unsigned long lRequest, void* lArg) {
    int r;
    do
        r = v4l2_ioctl(lFd, lRequest, lArg);
    while (r < 0 && errno == EINTR);
    return r;
}

} // namespace

std::vector<TCaptureControlInfo> QueryCaptureControls(const TCaptureControlIoctl& lIoctl) {
    std::vector<TCaptureControlInfo> out;
    v4l2_queryctrl q{};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    bool listed = false;
    while (lIoctl(VIDIOC_QUERYCTRL, &q) == 0) {
        listed = true;
        if (q.type != V4L2_CTRL_TYPE_CTRL_CLASS) AddControl(lIoctl, q, out);
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL;
    }
    if (listed) return out;
    // An old driver that cannot step from control to control: the user controls by number, then its own ones
    // until the first it does not know.
    for (uint32_t id = V4L2_CID_BASE; id < V4L2_CID_LASTP1; ++id) {
        q = {};
        q.id = id;
        if (lIoctl(VIDIOC_QUERYCTRL, &q) == 0) AddControl(lIoctl, q, out);
    }
    for (uint32_t id = V4L2_CID_PRIVATE_BASE;; ++id) {
        q = {};
        q.id = id;
        if (lIoctl(VIDIOC_QUERYCTRL, &q) != 0) break;
        AddControl(lIoctl, q, out);
    }
    return out;
}

bool ApplyCaptureControl(const TCaptureControlIoctl& lIoctl, uint32_t lId, int32_t lValue, String& lError) {
    v4l2_control v{};
    v.id = lId;
    v.value = lValue;
    if (lIoctl(VIDIOC_S_CTRL, &v) == 0) return true;
    const int e = errno;
    lError = e == ERANGE   ? String(u"The value is out of the control's range.")
             : e == EBUSY  ? String(u"The control cannot change while the camera is busy.")
             : e == EACCES ? String(u"The control cannot be changed.")
                           : UTF8Decode(std::strerror(e));
    return false;
}

std::vector<TCaptureControlInfo> EnumerateCaptureControls(const TCaptureDeviceInfo& lDevice) {
    if (lDevice.File || lDevice.Node.empty()) return {};
    // Controls are the device's, whoever opened it: a second handle beside a running capture is allowed.
    const int fd = v4l2_open(lDevice.Node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<TCaptureControlInfo> out =
        QueryCaptureControls([fd](unsigned long r, void* a) { return DeviceIoctl(fd, r, a); });
    v4l2_close(fd);
    return out;
}

bool SetCaptureControl(const TCaptureDeviceInfo& lDevice, uint32_t lId, int32_t lValue, String& lError) {
    if (lDevice.File || lDevice.Node.empty()) {
        lError = u"The device has no controls.";
        return false;
    }
    const int fd = v4l2_open(lDevice.Node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        lError = UTF8Decode(std::strerror(errno));
        return false;
    }
    const bool ok =
        ApplyCaptureControl([fd](unsigned long r, void* a) { return DeviceIoctl(fd, r, a); }, lId, lValue, lError);
    v4l2_close(fd);
    return ok;
}
