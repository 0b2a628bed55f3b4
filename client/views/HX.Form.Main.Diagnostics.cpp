// The Help menu's diagnostics windows: the network tools and the bandwidth monitor.
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Form.Bandwidth.h"
#include "client/views/HX.Form.Main.h"
#include "common/vxLog.h"

void TFormMain::MenuItemNetworkDiagnosticsClick(TObject*) {
    Guarded(this, u"MenuItemNetworkDiagnosticsClick", [&] {
        if (HasHXLogic()) HXLogic().Commands().ShowNetworkTools(TNetworkTool::ntNone, HXLogic().GetJoinUrl().Address);
    });
}

void TFormMain::MenuItemBandwidthMonitorClick(TObject*) {
    Guarded(this, u"MenuItemBandwidthMonitorClick", [&] {
        // Made once, owned by the main window, shown without waiting.
        if (!FFormBandwidth) FFormBandwidth = new TFormBandwidth(this);
        FFormBandwidth->Show();
    });
}
