// TDataModuleConference: owns the one conference engine of the client and passes each of its events to the
// application controller.
#pragma once

#include <memory>

#include "platform/rtl/Classes.h"

class TvxConference;
class THXEngineEvents;
class THXAudioEvents;
class THXRemoteEvents;
class THXContentEvents;
class THXVideoEvents;
class THXShareEvents;
class TLiveShares;

class TDataModuleConference : public TComponent {
  public:
    // Creates the engine with the client's settings (events raised on the main thread) and binds its events.
    explicit TDataModuleConference(TComponent* AOwner = nullptr);
    ~TDataModuleConference() override;

    TvxConference& GetConference() const { return *FConference; }
    // The controller's handlers of the running meeting's events (bound when the module is made).
    THXEngineEvents& GetEngineEvents() const { return *FEngineEvents; }
    // The handlers of the audio sources, the bridge's call and the own devices.
    THXAudioEvents& GetAudioEvents() const { return *FAudioEvents; }
    // The handlers of requests between two participants (share and computer control, file access).
    THXRemoteEvents& GetRemoteEvents() const { return *FRemoteEvents; }
    // The handlers of documents, files, the layout, the local recorder and the room-system invitation.
    THXContentEvents& GetContentEvents() const { return *FContentEvents; }
    // The handlers of the own camera and the meeting's and attendees' video.
    THXVideoEvents& GetVideoEvents() const { return *FVideoEvents; }

    // The controller's and the feature logic's end, while the main window closes.
    void Finalize();

    void ConferenceConnected(TObject* Sender);
    void ConferenceDisconnected(TObject* Sender);
    void ConferenceConferenceOpen(TObject* Sender, const String& lDN, String& lPassword, bool& lAllowEnter);
    void ConferenceConferenceEnter(TObject* Sender, const String& lDN);
    void ConferenceConferenceEntered(TObject* Sender);
    void ConferenceConferenceClose(TObject* Sender);
    void ConferenceConferencePassword(TObject* Sender);
    void ConferenceConferenceRelocated(TObject* Sender, const String& lAddress);
    void ConferenceConferenceDenied(TObject* Sender, const TBytes& lData);

  private:
    TvxConference* FConference; // owned as a component, freed first in the destructor
    // This client's own live shares, attached to the engine for its life (freed before it).
    std::unique_ptr<TLiveShares> FLiveShares;
    std::unique_ptr<THXEngineEvents> FEngineEvents;
    std::unique_ptr<THXAudioEvents> FAudioEvents;
    std::unique_ptr<THXRemoteEvents> FRemoteEvents;
    std::unique_ptr<THXContentEvents> FContentEvents;
    std::unique_ptr<THXVideoEvents> FVideoEvents;
    std::unique_ptr<THXShareEvents> FShareEvents;
};

// The one data module, set by the main window right after it made it; null before and after.
TDataModuleConference* DataModuleConference();
void SetDataModuleConference(TDataModuleConference* lDataModule);
