// The panel headers the main window's units share (the panels that once stood in here are their own units now).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "client/logic/HX.View.Attendees.h"
#include "client/logic/HX.View.Video.h"
#include "client/views/HX.Factory.Views.h"
#include "client/views/HX.Frame.Attendees.h"
#include "client/views/HX.Frame.Files.h"
#include "client/views/HX.Frame.PopupTools.h"
#include "client/views/HX.Frame.Video.h"
#include "client/views/HX.NotificationMessage.h"
#include "controls/FMX.vxComboBox.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxTabControl.h"
#include "platform/fmx/FMX.Forms.h"
