// A camera's own controls on video4linux (brightness, contrast, exposure, white balance, focus ...): what
// the driver lists with VIDIOC_QUERYCTRL and VIDIOC_QUERYMENU, read with VIDIOC_G_CTRL and set with
// VIDIOC_S_CTRL. The requests go through a function, so the listing rules hold for any driver's answers.
#pragma once

#include <functional>

#include "platform/video/VideoCapture.h"

// One request on the device: 0 or -1 with errno set, as ioctl answers.
using TCaptureControlIoctl = std::function<int(unsigned long lRequest, void* lArg)>;

// The controls a user can see, in the driver's order: control classes, disabled controls and kinds that
// hold no single number (64-bit, text, compound) are left out; a menu lists the entries the driver names.
std::vector<TCaptureControlInfo> QueryCaptureControls(const TCaptureControlIoctl& lIoctl);
// Sets one control; false with the reason when the driver refuses.
bool ApplyCaptureControl(const TCaptureControlIoctl& lIoctl, uint32_t lId, int32_t lValue, String& lError);
