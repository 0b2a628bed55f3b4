// The main window's media-share tabs (one TFormShareMedia per media share) and its application choosers.
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.PreferredApplication.h"
#include "client/logic/HX.ShareMedia.h"
#include "client/views/HX.Form.DesignAppsSelector.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.MediaProfiling.h"
#include "client/views/HX.Form.ShareApplication.h"
#include "client/views/HX.Form.ShareMedia.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxMediaShares.h"

// ---- IViewMediaShares
void TFormMain::CreateMediaShareView(TvxConference* lConference, TMediaShare* lShare, IViewMediaShare*& lView) {
    // The nullptr handed to Guarded has the same type as the lambda's result, so lView is assigned
    // in every case and a missing share leaves it null.
    lView = Guarded(this, u"CreateMediaShareView", static_cast<IViewMediaShare*>(nullptr), [&]() -> IViewMediaShare* {
        if (!lShare) return nullptr;
        // The tab receives the share's DN rather than the TMediaShare pointer, and both callbacks
        // are bound to this window.
        return new TFormShareMedia(lConference, lShare->GetShareDN(), MakeMethod(this, &TFormMain::OnDeleteShareTab),
                                   MakeMethod(this, &TFormMain::TabItemShareMouseDown), TabControlSliderShare, this);
    });
}

// The analysis of a media file before its share starts, in its modal progress window; 0 when it failed.
double TFormMain::ShowMediaProfiling(TConferenceMediaSharePresenter* lShare) {
    return Guarded(this, u"ShowMediaProfiling", 0.0, [&] {
        // A share without a grabber has nothing to analyse and gives 0.0, which the caller cannot
        // tell from a failed analysis. The literal must stay a double, because the lambda's return
        // type is deduced from it and from rate.
        if (!lShare || !lShare->GetGrabber()) return 0.0;
        auto* form = new TFormMediaProfiling(this);
        form->Initialize(lShare);
        form->ShowModal();
        // The rate is read before Release, since the form must not be touched after it.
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
        // Starting values for Execute, which takes them by reference; they reach ShareApplication
        // only when it returns true.
        int32_t index = -1;
        bool running = true;
        if (form->Execute(dn, cn, index, running)) ShareLogic()->ShareApplication(dn, cn, index, running);
    });
}

// Takes the path remembered for this index or, failing that, the one picked in the chooser, then
// shares by path.
void TFormMain::ShareDesignApps(int32_t lPreferredIndex) {
    Guarded(this, u"ShareDesignApps", [&] {
        if (!HasShareLogic()) return;
        // Only index 0 in a vertical AECM conference counts; the flag picks both the chooser class
        // and the error text below.
        const bool aecm = lPreferredIndex == 0 && HasConferenceLogic() && ConferenceLogic()->IsVerticalAECM();
        TPreferredApplications& apps = PreferredApplications();
        TPreferredApplication remembered;
        String path;
        if (apps.TryGetRegistered(lPreferredIndex, remembered, TIconTypes())) {
            // An entry whose file has gone is dropped and path stays empty, so the chooser opens
            // in this same call.
            if (FileExists(remembered.FPath))
                path = remembered.FPath;
            else
                apps.UnregisterApp(lPreferredIndex);
        }
        if (path.empty()) {
            std::unique_ptr<TFormDesignAppsSelector> chooser =
                aecm ? std::make_unique<TFormDesignAppsSelectorAEC>(this, dstShare)
                     : std::make_unique<TFormDesignAppsSelector>(this, dstShare);
            // A cancelled chooser ends quietly, without the error dialog.
            if (!chooser->Execute(path) || path.empty()) return;
        }
        if (ShareLogic()->ShareApplicationByPath(path)) return;
        TLanguage& language = UILanguage();
        TaskMessageDlg(itError, language.Translate(u"Error"),
                       language.Translate(aecm ? u"There is no AutoCAD\u00ae application to be shared."
                                               : u"The memorized application was not found. The application may "
                                                 u"have been uninstalled."),
                       {language.Translate(u"OK")}, TvxTaskButtons(), int(TFormPosition::MainFormCenter), nullptr, 0);
        // Reached only when sharing failed: with the entry gone, the next call for this index asks
        // again instead of retrying the same path.
        apps.UnregisterApp(lPreferredIndex);
    });
}
