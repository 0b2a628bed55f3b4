/*
 * Thin calls into the shared settings; without an active record the redirector host comes back as
 * an empty string.
 */
#include "client/model/HX.MainWindow.Settings.h"

#include "common/Shared.Settings.h"

TXMLHXSettings* ActiveHXSettings() {
    return GetHXSettings();
}

void SaveAllSettings() {
    Settings().Save();
}

String RedirectorHostSetting() {
    TXMLHXSettings* settings = GetHXSettings();
    return settings ? settings->GetCustomHostAddress().GetValue() : String();
}
