/*
 * Constructors that each name the style their control is drawn with.
 */
#include "controls/FMX.vxControls.Ext.h"

TvxArcDial::TvxArcDial(TComponent* AOwner) : TArcDial(AOwner) {
    SetStyleLookup(u"arcdialstyle");
}

TvxImageControl::TvxImageControl(TComponent* AOwner) : TImageControl(AOwner) {
    SetStyleLookup(u"imagecontrolstyle");
}

TvxPathLabel::TvxPathLabel(TComponent* AOwner) : TPathLabel(AOwner) {
    SetStyleLookup(u"pathlabelstyle");
}
