// The data module: the engine and the forwarding of its events.
#include "client/logic/HX.DataModule.Conference.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.AudioEvents.h"
#include "client/logic/HX.Logic.Chat.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.ContentEvents.h"
#include "client/logic/HX.Logic.EngineEvents.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.RemoteEvents.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.ShareEvents.h"
#include "client/logic/HX.Logic.VideoEvents.h"
#include "client/logic/HX.Logic.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "share/annotation/vxAnnotator.h"
#include "share/live/vxLiveShares.h"

// Events go to the controller only while it exists: one that arrives after the main window's closing freed it
// (the engine's disconnect while the program ends) must not make a new one.
namespace {
TDataModuleConference* gDataModule = nullptr; // main thread
} // namespace

TDataModuleConference* DataModuleConference() {
    return gDataModule;
}
void SetDataModuleConference(TDataModuleConference* lDataModule) {
    gDataModule = lDataModule;
}

TDataModuleConference::TDataModuleConference(TComponent* AOwner)
    : TComponent(AOwner), FConference(new TvxConference(this)) {
    FConference->SetSSLCipher(-1);
    FConference->SetSynchronization(true);
    FConference->SetSelfUserKinds(TUserKinds{ukWeb});
    FConference->SetCulture(u"en-US");
    FConference->SetEvents(true);
    FConference->GetShares().SetAnnotatorMaker(AnnotatorMaker());
    FLiveShares = std::make_unique<TLiveShares>(*FConference);
    // The running meeting's events first, so the join events below take their own handlers.
    FEngineEvents = std::make_unique<THXEngineEvents>(FConference);
    FEngineEvents->Bind();
    FAudioEvents = std::make_unique<THXAudioEvents>(FConference);
    FAudioEvents->Bind();
    FRemoteEvents = std::make_unique<THXRemoteEvents>(FConference);
    FRemoteEvents->Bind();
    FContentEvents = std::make_unique<THXContentEvents>(FConference);
    FContentEvents->Bind();
    FVideoEvents = std::make_unique<THXVideoEvents>(FConference);
    FVideoEvents->Bind();
    FShareEvents = std::make_unique<THXShareEvents>(FConference);
    FShareEvents->Bind();
    SetAttendeeLogicConference(FConference);
    SetConferenceLogicConference(FConference);
    FConference->OnConnected = MakeMethod(this, &TDataModuleConference::ConferenceConnected);
    FConference->OnDisconnected = MakeMethod(this, &TDataModuleConference::ConferenceDisconnected);
    FConference->OnConferenceOpen = MakeMethod(this, &TDataModuleConference::ConferenceConferenceOpen);
    FConference->OnConferenceEnter = MakeMethod(this, &TDataModuleConference::ConferenceConferenceEnter);
    FConference->OnConferenceEntered = MakeMethod(this, &TDataModuleConference::ConferenceConferenceEntered);
    FConference->OnConferenceClose = MakeMethod(this, &TDataModuleConference::ConferenceConferenceClose);
    FConference->OnConferencePassword = MakeMethod(this, &TDataModuleConference::ConferenceConferencePassword);
    FConference->OnConferenceRelocated = MakeMethod(this, &TDataModuleConference::ConferenceConferenceRelocated);
    FConference->OnConferenceDenied = MakeMethod(this, &TDataModuleConference::ConferenceConferenceDenied);
    FConference->OnWaitingListState = [](TObject* Sender, const TBytes& lData) {
        if (HasHXLogic()) HXLogic().ConferenceWaitingListState(Sender, lData);
    };
    FConference->OnConferenceEnable = [](TObject* Sender, const TBytes& lData) {
        if (HasHXLogic()) HXLogic().ConferenceEnable(Sender, lData);
    };
}

TDataModuleConference::~TDataModuleConference() {
    // The engine's end serves the main thread's pending handlers: they run now, while the event objects they
    // reach still live, and no new one starts.
    FConference->StopDispatching();
    if (gDataModule == this) gDataModule = nullptr;
    SetAttendeeLogicConference(nullptr);
    SetConferenceLogicConference(nullptr);
    // The engine's own end still raises events (its shares close as it goes), so it goes before the event
    // objects its handlers reach, and after this client's live shares, which stand on it.
    FLiveShares.reset();
    delete FConference;
    FConference = nullptr;
}

void TDataModuleConference::Finalize() {
    Guarded(this, u"Finalize", [&] {
        if (HasHXLogic()) HXLogic().Finalize();
        FEngineEvents->Finalize();
        FAudioEvents->Finalize();
        FRemoteEvents->Finalize();
        FContentEvents->Finalize();
        FVideoEvents->Finalize();
        if (HasAttendeeLogic()) AttendeeLogic()->Finalize();
        if (HasChatLogic()) ChatLogic()->Finalize();
        if (HasShareLogic()) ShareLogic()->Finalize();
        // The main window is closing: the controller and the feature logic free themselves on it.
        EventDispatcher()->NotifyEvent(this, cEventMainFormClosing);
    });
}

void TDataModuleConference::ConferenceConnected(TObject* Sender) {
    Guarded(this, u"ConferenceConnected", [&] {
        if (HasHXLogic()) HXLogic().ConferenceConnected(Sender);
    });
}

void TDataModuleConference::ConferenceDisconnected(TObject* Sender) {
    Guarded(this, u"ConferenceDisconnected", [&] {
        if (HasHXLogic()) HXLogic().ConferenceDisconnected(Sender);
    });
}

void TDataModuleConference::ConferenceConferenceOpen(TObject* Sender, const String& lDN, String& lPassword,
                                                     bool& lAllowEnter) {
    Guarded(this, u"ConferenceConferenceOpen", [&] {
        lPassword.clear();
        if (HasHXLogic()) HXLogic().ConferenceOpen(Sender, lDN, lPassword, lAllowEnter);
    });
}

void TDataModuleConference::ConferenceConferenceEnter(TObject* Sender, const String& lDN) {
    Guarded(this, u"ConferenceConferenceEnter", [&] {
        if (HasHXLogic()) HXLogic().ConferenceEnter(Sender, lDN);
    });
}

void TDataModuleConference::ConferenceConferenceEntered(TObject* Sender) {
    Guarded(this, u"ConferenceConferenceEntered", [&] {
        if (HasHXLogic()) HXLogic().ConferenceEntered(Sender);
    });
}

void TDataModuleConference::ConferenceConferenceClose(TObject* Sender) {
    Guarded(this, u"ConferenceConferenceClose", [&] {
        if (HasHXLogic()) HXLogic().ConferenceClose(Sender);
    });
}

void TDataModuleConference::ConferenceConferencePassword(TObject* Sender) {
    Guarded(this, u"ConferenceConferencePassword", [&] {
        if (HasHXLogic()) HXLogic().ConferencePassword(Sender);
    });
}

void TDataModuleConference::ConferenceConferenceRelocated(TObject* Sender, const String& lAddress) {
    Guarded(this, u"ConferenceConferenceRelocated", [&] {
        if (HasHXLogic()) HXLogic().ConferenceRelocated(Sender, lAddress);
    });
}

void TDataModuleConference::ConferenceConferenceDenied(TObject* Sender, const TBytes& lData) {
    Guarded(this, u"ConferenceConferenceDenied", [&] {
        if (HasHXLogic()) HXLogic().ConferenceDenied(Sender, lData);
    });
}
