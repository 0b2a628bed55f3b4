// The settings the main window and the program body read and write, reached without the settings headers
// (their font enumeration clashes with the window layer's).
#pragma once

#include "platform/rtl/SysUtils.h"

class TXMLHXSettings;

// The active conference-client record, or null when there is none.
TXMLHXSettings* ActiveHXSettings();
// Writes every settings file.
void SaveAllSettings();
// The redirector host the settings name (empty: none).
String RedirectorHostSetting();
