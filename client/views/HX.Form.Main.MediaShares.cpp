// The main window's media-share tabs (one TFormShareMedia per media share) and its application chooser.
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.ShareMedia.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.MediaProfiling.h"
#include "client/views/HX.Form.ShareApplication.h"
#include "client/views/HX.Form.ShareMedia.h"
#include "common/vxLog.h"
#include "conference/vxMediaShares.h"

// ---- IViewMediaShares
void TFormMain::CreateMediaShareView(TvxConference* lConference, TMediaShare* lShare, IViewMediaShare*& lView) {
    lView = Guarded(this, u"CreateMediaShareView", static_cast<IViewMediaShare*>(nullptr), [&]() -> IViewMediaShare* {
        if (!lShare) return nullptr;
        return new TFormShareMedia(lConference, lShare->GetShareDN(), MakeMethod(this, &TFormMain::OnDeleteShareTab),
                                   MakeMethod(this, &TFormMain::TabItemShareMouseDown), TabControlSliderShare, this);
    });
}

// The analysis of a media file before its share starts, in its modal progress window; 0 when it failed.
double TFormMain::ShowMediaProfiling(TConferenceMediaSharePresenter* lShare) {
    return Guarded(this, u"ShowMediaProfiling", 0.0, [&] {
        if (!lShare || !lShare->GetGrabber()) return 0.0;
        auto* form = new TFormMediaProfiling(this);
        form->Initialize(lShare);
        form->ShowModal();
        const double rate = form->GetRate();
        form->Release();
        return rate;
    });
}

void TFormMain::ShareApplicationChooser() {
    Guarded(this, u"ShareApplicationChooser", [&] {
        TDataModuleConference* module = DataModuleConference();
        if (!module || !HasShareLogic()) return;
        auto form = std::make_unique<TFormShareApplication>(this, &module->GetConference());
        String dn, cn;
        int32_t index = -1;
        bool running = true;
        if (form->Execute(dn, cn, index, running)) ShareLogic()->ShareApplication(dn, cn, index, running);
    });
}
