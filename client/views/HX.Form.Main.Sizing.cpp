// Sizes that follow other controls' sizes: the tool bar's host group around its label, buttons and separator,
// and the side menu's count badges over their buttons' pictures.
#include "client/model/HX.MainWindow.Notices.h"
#include "client/views/HX.Form.Main.h"
#include "common/vxLog.h"
#include "controls/FMX.vxFlowLayout.h"
#include "controls/FMX.vxTMSBadge.h"
#include "controls/HX.View.Layout.h"

void TFormMain::ConnectSizingHandlers() {
    Guarded(this, u"ConnectSizingHandlers", [&] {
        LayoutHostControllerLine->SetStrokeThickness(0);
        FlowLayoutHostController->OnResize = MakeMethod(this, &TFormMain::FlowLayoutHostControllerResize);
        ButtonViewChat->OnResize = MakeMethod(this, &TFormMain::ButtonViewBadgeResize);
        ButtonViewFiles->OnResize = MakeMethod(this, &TFormMain::ButtonViewBadgeResize);
        ResizeLayoutHostControllerContainerWidth();
    });
}

void TFormMain::ResizeLayoutHostControllerContainerWidth() {
    Guarded(this, u"ResizeLayoutHostControllerContainerWidth", [&] {
        if (!LayoutHostControllerContainer) return;
        if (!LayoutHostControllerContainer->GetVisible()) {
            LayoutHostControllerContainer->SetWidth(0);
            return;
        }
        // Its buttons may have changed their size or visibility since the row last measured them; the row's
        // own size change comes back here.
        if (!FSizingHostGroup) {
            FSizingHostGroup = true;
            FlowLayoutHostController->Realign();
            FSizingHostGroup = false;
        }
        // The label sits in its own holder, whose width and margins are the label's place in the group.
        float width = 0;
        for (TControl* c : {static_cast<TControl*>(FlowLayoutHostController),
                            static_cast<TControl*>(LayoutHostController->GetVisible() ? LayoutHostController : nullptr),
                            static_cast<TControl*>(LayoutHostControllerLine)})
            if (c) width += c->GetMargins().GetLeft() + c->GetWidth() + c->GetMargins().GetRight();
        LayoutHostControllerContainer->SetWidth(width);
    });
}

void TFormMain::FlowLayoutHostControllerResize(TObject*) {
    ResizeLayoutHostControllerContainerWidth();
}

void TFormMain::ButtonViewBadgeResize(TObject* Sender) {
    Guarded(this, u"ButtonViewBadgeResize", [&] {
        TvxTMSBadge* badge = Sender == ButtonViewChat ? BadgeChat : Sender == ButtonViewFiles ? BadgeFiles : nullptr;
        auto* button = dynamic_cast<TControl*>(Sender);
        if (!badge || !button || !badge->GetVisible() || button->GetWidth() <= 0) return;
        SetBadgePositionWithMultiImageButton(badge, cBadgeOffsetX, cBadgeOffsetY);
    });
}
