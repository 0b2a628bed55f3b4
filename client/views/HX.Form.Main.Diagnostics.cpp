// The Help menu's windows: the settings dialog, the network tools and the bandwidth monitor.
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Form.Bandwidth.h"
#include "client/views/HX.Form.Main.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"

void TFormMain::MenuItemNetworkDiagnosticsClick(TObject*) {
    Guarded(this, u"MenuItemNetworkDiagnosticsClick", [&] {
        // The window opens on its first page; the logic shows nothing for "no tool".
        if (HasHXLogic())
            HXLogic().Commands().ShowNetworkTools(TNetworkTool::ntBandwidth, HXLogic().GetJoinUrl().Address);
    });
}

void TFormMain::MenuItemBandwidthMonitorClick(TObject*) {
    Guarded(this, u"MenuItemBandwidthMonitorClick", [&] {
        // Made once, owned by the main window, shown without waiting.
        if (!FFormBandwidth) FFormBandwidth = new TFormBandwidth(this);
        FFormBandwidth->Show();
    });
}

// The dialog is modal: it opens after the menu's own loop has ended, not inside the click.
void TFormMain::MenuItemSettingsClick(TObject*) {
    Guarded(this, u"MenuItemSettingsClick", [&] {
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredShowSettings), TValue());
    });
}

void TFormMain::DeferredShowSettings(const TValue&) {
    Guarded(this, u"DeferredShowSettings", [&] {
        if (HasHXLogic() && !IsClosing()) HXLogic().Commands().ShowSettings();
    });
}
