// The controller's handlers of the meeting's client settings and of the participants who record it.
#include "client/logic/HX.Logic.EngineEvents.h"

#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.View.Conference.h"
#include "client/logic/HX.View.Main.h"
#include "client/logic/HX.View.Notification.h"
#include "common/Shared.ClientSettings.h"
#include "common/Shared.CommonSettings.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

namespace {

// A failure of the server recording stays on screen this long.
constexpr int32_t cRecordingErrorNoticeMs = 5000;

} // namespace

void THXEngineEvents::BindConference() {
    TvxConference& e = *FConference;
    e.OnConferenceSettings = MakeMethod(this, &THXEngineEvents::ConferenceSettings);
    e.OnRecordingUserAdd = MakeMethod(this, &THXEngineEvents::ConferenceRecordingUserAdd);
    e.OnRecordingUserDelete = MakeMethod(this, &THXEngineEvents::ConferenceRecordingUserDelete);
    e.OnSSRecordingError = MakeMethod(this, &THXEngineEvents::ConferenceSSRecordingError);
    e.OnSSRecordingState = MakeMethod(this, &THXEngineEvents::ConferenceSSRecordingState);
    BindHands();
}

void THXEngineEvents::ConferenceSettings(TObject*, const TClientSettings& lSettings) {
    Guarded(this, u"ConferenceSettings", [&] {
        // The server's choices reach the stored settings first, the controller's and then the common ones.
        if (TXMLHXSettings* hx = GetHXSettings()) LoadXmlDataFromXml(UTF8BytesToString(lSettings.ToXml()), *hx);
        if (TXMLCommonSettings* common = GetCommonSettings())
            LoadXmlDataFromXml(UTF8BytesToString(lSettings.ToXml()), *common);
        TConferenceFeatures features;
        TVCSConferenceData::ReadConferenceFeatures(features, lSettings);
        // The controller made the conference logic before connecting; once the main window has closed it is
        // gone, and a new one would outlive the engine it reads.
        if (HasConferenceLogic()) ConferenceLogic()->SetConferenceFeatures(features);
        if (FHooks.ApplySettings) FHooks.ApplySettings();
        if (FViews.Main && FViews.Conference) {
            FViews.Conference->ConferenceFeaturesChanged(features);
            FViews.Conference->ConferenceSettingsChanged();
        }
    });
}

void THXEngineEvents::ConferenceRecordingUserAdd(TObject*, const String& lUserDN) {
    Guarded(this, u"ConferenceRecordingUserAdd", [&] {
        if (lUserDN != FConference->GetDN() && FViews.Main) FViews.Main->ShowRecordingByOthers(lUserDN);
    });
}

void THXEngineEvents::ConferenceRecordingUserDelete(TObject*, const String&) {
    Guarded(this, u"ConferenceRecordingUserDelete", [&] {
        const std::unique_ptr<TStringList> recording = FConference->GetRecordingUserDNs();
        const String self = FConference->GetDN();
        for (int32_t i = 0; i < recording->GetCount(); ++i)
            if (recording->Get(i) != self) return;
        if (FViews.Main) FViews.Main->HideRecordingByOthers();
    });
}

void THXEngineEvents::ConferenceSSRecordingError(TObject*, const String& lMessage, bool lStopRecording) {
    Guarded(this, u"ConferenceSSRecordingError", [&] {
        if (lStopRecording && FViews.Main) FViews.Main->StopRecordingCloud();
        if (FViews.Error)
            FViews.Error->ShowMessage(cMessageError, TLanguage::TranslateText(lMessage), false, true,
                                      cRecordingErrorNoticeMs);
    });
}

void THXEngineEvents::ConferenceSSRecordingState(TObject*, TRecordingState lRecordingState, int32_t lRecordedTime) {
    Guarded(this, u"ConferenceSSRecordingState", [&] {
        if (FViews.Main) FViews.Main->SetRecordingCloudState(lRecordingState, lRecordedTime);
    });
}
