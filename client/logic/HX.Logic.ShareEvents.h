// The binding of the engine's share events: the share, live-share, document-download and remote-file events
// go to the share logic and its presenters, each only while the share logic lives (after the main window's
// closing freed it, a late event must not make a new one over a dying engine).
#pragma once

#include <cstdint>

#include "platform/rtl/Classes.h"

class TvxConference;
class TvxBitmap;
class TShareLogic;
class TShares;
class TRemoteFileAccesses;

class THXShareEvents : public TObject {
  public:
    // Without a share logic of its own the events go to the singleton while it lives.
    explicit THXShareEvents(TvxConference* lConference, TShareLogic* lShareLogic = nullptr)
        : FConference(lConference), FShareLogic(lShareLogic) {}
    void Bind();

    void ConferenceShareLiveSnapshot(TObject* Sender, const String& lShareDN, int32_t lResult);
    void ConferenceShareLiveSave(TObject* Sender, const String& lShareDN, const String& lFileName, int32_t lResult);
    void ConferenceDocumentDownloadProgress(TObject* Sender, const String& lShareDN, int32_t lPercent, bool& lAbort);
    void ConferenceDocumentDownloadEnd(TObject* Sender, const String& lShareDN);

  private:
    void BindShares();
    void BindRemoteFiles();
    TShareLogic* Logic() const;
    TShares* Shares() const;
    TRemoteFileAccesses* RemoteFiles() const;
    TvxConference* const FConference;
    TShareLogic* const FShareLogic;
};

// The time of a remote file list entry (the packed date and time of the file list) as a date-time.
TDateTime PackedFileDateToDateTime(int32_t lPacked);
