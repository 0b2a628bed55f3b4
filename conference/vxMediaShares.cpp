// The meeting's media shares: presenters grab and send their file, viewers play what arrives.
#include "conference/vxMediaShares.h"

#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "media/files/vxMediaGrabberFile.h"
#include "media/files/vxMediaPlayback.h"
#include "media/files/vxMediaSocket.h"

namespace {

// The size announced for a file without pictures (the level display's).
constexpr int32_t cAudioOnlyWidth = 257;
constexpr int32_t cAudioOnlyHeight = 128;

// The platform's Exception carries its text as a String, while other exceptions offer only the
// bytes of what(), which are decoded as UTF-8.
String ErrorText(const std::exception& E) {
    if (const auto* e = dynamic_cast<const Exception*>(&E)) return e->Message();
    return UTF8Decode(E.what());
}

} // namespace

// ---------------------------------------------------------------- one media share

TConferenceMediaShare::TConferenceMediaShare(TConferenceMediaShares& lOwner, uint16_t lId, const String& lDN,
                                             const String& lCN, const String& lOwnerDN, int32_t lWidth, int32_t lHeight,
                                             TConferenceMediaShareLevel lLevel)
    : FOwner(lOwner), FId(lId), FDN(lDN), FCN(lCN), FOwnerDN(lOwnerDN), FWidth(lWidth), FHeight(lHeight),
      FLevel(lLevel) {}

// A presenter has already called Stop in its own destructor; the second call finds no playback and
// does nothing.
TConferenceMediaShare::~TConferenceMediaShare() {
    Stop();
}

void TConferenceMediaShare::Start(IvxMediaRenderTarget* lRenderTarget) {
    Guarded(this, u"Start", [&] {
        TLockGuard lock(FPlaybackLock);
        // The old playback goes before the new one is built on the render target. Assignment alone
        // would build the new one first and have both alive at once.
        FPlayback.reset();
        FPlayback = std::make_unique<TvxMediaPlayback>(lRenderTarget);
        // A new playback knows nothing of earlier settings, so the remembered volume is applied on
        // each start.
        FPlayback->SetVolume(FVolume);
    });
}

void TConferenceMediaShare::Stop() {
    // Declared outside the locked block so that the playback is destroyed after the lock is
    // released. Stream commands arriving meanwhile find FPlayback null and are dropped instead of
    // waiting for the teardown.
    std::unique_ptr<TvxMediaPlayback> playback;
    {
        TLockGuard lock(FPlaybackLock);
        playback = std::move(FPlayback);
    }
}

// The lock covers only the fetch. The bitmap belongs to the playback, so the pointer must not be
// kept across a Start or Stop.
TvxBitmap* TConferenceMediaShare::GetCurrentFrame() {
    TLockGuard lock(FPlaybackLock);
    return FPlayback ? FPlayback->Bitmap() : nullptr;
}

void TConferenceMediaShare::Paint() {
    TLockGuard lock(FPlaybackLock);
    if (FPlayback) FPlayback->Paint();
}

int32_t TConferenceMediaShare::GetVolume() {
    TLockGuard lock(FPlaybackLock);
    return FPlayback ? FPlayback->GetVolume() : FVolume.load();
}

void TConferenceMediaShare::SetVolume(int32_t lValue) {
    TLockGuard lock(FPlaybackLock);
    // Stored even without a playback, for the next Start to apply. Both run under the same lock,
    // so a value set during a start isn't lost.
    FVolume = lValue;
    if (FPlayback) FPlayback->SetVolume(lValue);
}

double TConferenceMediaShare::GetPlaybackPositionInSeconds() {
    TLockGuard lock(FPlaybackLock);
    return FPlayback ? FPlayback->CurrentPositionInSeconds() : 0;
}

bool TConferenceMediaShare::HandleCommand(const TBytes& lBytes, uint16_t lCommand) {
    TLockGuard lock(FPlaybackLock);
    if (!FPlayback) return false;
    FPlayback->HandleCommand(lBytes, lCommand);
    // Headers with video replace the announced size by the real one. A stream without pictures
    // keeps what was announced, for instance 257 by 128.
    if (lCommand == cMediaHeaders && FPlayback->HasVideo()) {
        FWidth = FPlayback->VideoWidth();
        FHeight = FPlayback->VideoHeight();
    }
    return true;
}

// ---------------------------------------------------------------- presenter

TConferenceMediaSharePresenter::TConferenceMediaSharePresenter(TConferenceMediaShares& lOwner, const String& lDN,
                                                               const String& lCN, const String& lOwnerDN,
                                                               const String& lFilename)
    : TConferenceMediaShare(lOwner, 0, lDN, lCN, lOwnerDN, 0, 0, slPresenter), FFilename(lFilename),
      FGrabber(std::make_unique<TvxMediaGrabberFile>()) {
    FGrabber->OnEncodeVideoFrame = MakeMethod(this, &TConferenceMediaSharePresenter::EncodeVideoFrame);
}

TConferenceMediaSharePresenter::~TConferenceMediaSharePresenter() {
    // Set first, so that callbacks the grabber still makes during the teardown return before they
    // reach the playback or the conference.
    FDestroying = true;
    Stop();
    // The grabber's thread ends before the output it writes to goes.
    FGrabber.reset();
    FSocketOutput.reset();
}

// Opens the file to prove it readable and to learn the size that Share announces; Start opens it
// again for the actual run.
bool TConferenceMediaSharePresenter::Open() {
    try {
        FGrabber->Open(FFilename);
    } catch (const std::exception& E) {
        FLastErrorMsg = ErrorText(E);
        return false;
    }
    FWidth = FGrabber->HasVideo() ? FGrabber->VideoWidth() : cAudioOnlyWidth;
    FHeight = FGrabber->HasVideo() ? FGrabber->VideoHeight() : cAudioOnlyHeight;
    return true;
}

// False has two meanings, told apart by the message: an exception leaves its text, while a setup
// that was merely declined adds none. Share relies on the difference.
bool TConferenceMediaSharePresenter::Setup() {
    try {
        const bool ok = FOwner.GetConference().DoShareMediaSetup(this, FTranscodeParams);
        if (ok) FLastErrorMsg.clear();
        return ok;
    } catch (const std::exception& E) {
        FLastErrorMsg = ErrorText(E);
        return false;
    }
}

void TConferenceMediaSharePresenter::OutBytes(TObject*, const TBytes& lBytes, uint16_t lCommand) {
    if (FDestroying) return;
    // The presenter's own playback is fed here, because PlayForViewer turns presenters away. The
    // result is ignored: the command is sent to the meeting even when nothing plays locally.
    HandleCommand(lBytes, lCommand);
    FOwner.GetConference().OutData(lBytes, lCommand, tcpData);
}

void TConferenceMediaSharePresenter::EncodeVideoFrame(TObject*, bool& lAllowFrame) {
    // Video is skipped while earlier packets still wait to be sent: the encoder never runs ahead of the link.
    if (FDestroying) return;
    // One waiting packet command is enough to refuse the frame. The question is asked anew for
    // each frame, so video resumes once the queue has drained.
    lAllowFrame = !FOwner.GetConference().OutExist(cMediaPackets);
}

void TConferenceMediaSharePresenter::Start(IvxMediaRenderTarget* lRenderTarget) {
    Guarded(this, u"Start", [&] {
        // The playback comes first, so that the headers the grabber sends through OutBytes already
        // find one to play them.
        TConferenceMediaShare::Start(lRenderTarget);
        // An earlier run is stopped before the output it writes to is replaced below.
        FGrabber->Stop();
        FGrabber->Open(FFilename);
        // The share's id is read here, so AddView must have set it before; until then it is 0,
        // which PlayForViewer treats as no stream.
        FSocketOutput = std::make_unique<TvxMediaSocketOutput>(FId);
        FSocketOutput->OnOutBytes = MakeMethod(this, &TConferenceMediaSharePresenter::OutBytes);
        {
            TLockGuard lock(FPlaybackLock);
            if (FPlayback)
                FPlayback->OnEndOfMedia = [this](TObject*) {
                    // OnEndOfMedia is looked up when the end comes, not now, so a handler assigned
                    // after Start is called too. It receives the share as sender, not the
                    // playback.
                    if (OnEndOfMedia) OnEndOfMedia(this);
                };
        }
        // Last of the wiring: from here on bytes may arrive, so the output and its handler must be
        // in place.
        FGrabber->Start(FSocketOutput.get(), FTranscodeParams.VideoBitrate, FTranscodeParams.AudioBitrate,
                        mgpRealTimeStreaming, FTranscodeParams.VideoResolutionTransform,
                        FTranscodeParams.VideoFrameRateTransform);
        // The transform may change the picture size, so the output's size replaces the source size
        // that Open stored.
        if (FGrabber->HasVideo()) {
            FWidth = FGrabber->OutputVideoWidth();
            FHeight = FGrabber->OutputVideoHeight();
        }
    });
}

void TConferenceMediaSharePresenter::Pause() {
    Guarded(this, u"Pause", [&] { FGrabber->Pause(); });
}

void TConferenceMediaSharePresenter::Resume() {
    Guarded(this, u"Resume", [&] { FGrabber->Resume(); });
}

void TConferenceMediaSharePresenter::EndOfMedia() {
    Guarded(this, u"EndOfMedia", [&] { FGrabber->EndOfMedia(); });
}

void TConferenceMediaSharePresenter::SetCurrentPositionInSeconds(double x) {
    Guarded(this, u"SetCurrentPositionInSeconds", [&] { FGrabber->SetCurrentPositionInSeconds(x); });
}

void TConferenceMediaSharePresenter::ChangeVideoBitrate(int32_t lNewBitrate) {
    if (FGrabber) FGrabber->ChangeVideoBitrate(lNewBitrate);
}

// Tells how far the local playback has got, not how far the grabber has read, and is 0 before
// Start.
double TConferenceMediaSharePresenter::GetCurrentPositionInSeconds() {
    return GetPlaybackPositionInSeconds();
}

double TConferenceMediaSharePresenter::GetDurationInSeconds() {
    return FGrabber ? FGrabber->GetDurationInSeconds() : 0;
}

bool TConferenceMediaSharePresenter::GetSeekable() {
    return FGrabber && FGrabber->Seekable();
}

// ---------------------------------------------------------------- viewer

TConferenceMediaShareViewer::TConferenceMediaShareViewer(TConferenceMediaShares& lOwner, uint16_t lId,
                                                         const String& lDN, const String& lCN, const String& lOwnerDN,
                                                         int32_t lWidth, int32_t lHeight)
    : TConferenceMediaShare(lOwner, lId, lDN, lCN, lOwnerDN, lWidth, lHeight, slViewer) {}

// ---------------------------------------------------------------- the list

TConferenceMediaShares::TConferenceMediaShares(TvxConference& lConference) : FConference(lConference) {}

TConferenceMediaShares::~TConferenceMediaShares() {
    DeleteAll();
}

String TConferenceMediaShares::GetLastErrorMsg() {
    TLockGuard lock(FLock);
    return FLastErrorMsg;
}

String TConferenceMediaShares::GetDN() {
    TLockGuard lock(FLock);
    return FDN;
}

void TConferenceMediaShares::SetDN(const String& v) {
    TLockGuard lock(FLock);
    FDN = v;
}

// Adds a presenter for lFile, or reuses the one already listed under lDN; in that case the file
// isn't opened again, lFile is ignored and the share is just announced anew. The list's lock is
// held through Open and Setup, so two calls for one name can't both add a presenter.
bool TConferenceMediaShares::Share(const String& lDN, const String& lCN, const String& lOwnerDN, const String& lFile) {
    try {
        TConferenceMediaSharePresenter* presenter = nullptr;
        {
            TLockGuard lock(FLock);
            FLastErrorMsg.clear();
            const int32_t i = IndexOf(lDN);
            if (i < 0) {
                auto p = std::make_unique<TConferenceMediaSharePresenter>(*this, lDN, lCN, lOwnerDN, lFile);
                // Setup is reached only by a file that opened. If either fails, the message is
                // copied out before p takes the presenter with it.
                if (p->Open() && p->Setup()) {
                    // Moving the unique_ptr into the list leaves the object where it is, so this
                    // pointer stays good.
                    presenter = p.get();
                    FShares.push_back(std::move(p));
                } else {
                    FLastErrorMsg = p->GetLastErrorMsg();
                }
            } else if (FShares[size_t(i)]->GetLevel() == slPresenter) {
                presenter = static_cast<TConferenceMediaSharePresenter*>(FShares[size_t(i)].get());
            }
        }
        if (presenter) {
            // Sent after the lock is released, with the size found by Open. The add goes before
            // the show, which refers to the share by name only.
            FConference.OutShareMediaAdd(lDN, lCN, presenter->GetWidth(), presenter->GetHeight());
            FConference.OutShareMediaShow(lDN);
            return true;
        }
        // A setup cancelled by its handler shares nothing and reports nothing.
        return GetLastErrorMsg().empty();
    } catch (const std::exception& E) {
        TLockGuard lock(FLock);
        FLastErrorMsg = ErrorText(E);
        return false;
    }
}

void TConferenceMediaShares::AddView(uint16_t lShareId, const String& lDN, const String& lCN, const String& lOwnerDN,
                                     int32_t lWidth, int32_t lHeight) {
    TLockGuard lock(FLock);
    const int32_t i = IndexOf(lDN);
    if (i >= 0) {
        // The client's own presenter is listed by Share with id 0 and gets its real id here. For a
        // name already listed, only the id changes; the names and the size passed in are ignored.
        FShares[size_t(i)]->SetId(lShareId);
        return;
    }
    FShares.push_back(
        std::make_unique<TConferenceMediaShareViewer>(*this, lShareId, lDN, lCN, lOwnerDN, lWidth, lHeight));
}

bool TConferenceMediaShares::Delete(const String& lDN) {
    return Guarded(this, u"Delete", false, [&] {
        // Outlives the locked block, so the share is destroyed when it is out of the list and the
        // lock is free. Tearing down a presenter includes waiting for its grabber's thread, and
        // that shouldn't hold up the list.
        std::unique_ptr<TConferenceMediaShare> gone;
        {
            TLockGuard lock(FLock);
            const int32_t i = IndexOf(lDN);
            if (i < 0) return false;
            gone = std::move(FShares[size_t(i)]);
            // The move left an empty pointer in the list, which IndexOf would dereference; both
            // steps therefore belong under one lock.
            FShares.erase(FShares.begin() + i);
        }
        return true;
    });
}

void TConferenceMediaShares::DeleteAll() {
    Guarded(this, u"DeleteAll", [&] {
        // Must stay above the lock: locals are destroyed in reverse order, so the lock is released
        // first and the shares are freed after it.
        std::vector<std::unique_ptr<TConferenceMediaShare>> gone;
        TLockGuard lock(FLock);
        gone.swap(FShares);
    });
}

// Compares names without regard to case and answers -1 for an unknown one. The index holds only
// while the caller keeps FLock, so callers take it first and it is entered a second time here;
// FLock has to be re-entrant.
int32_t TConferenceMediaShares::IndexOf(const String& lDN) {
    TLockGuard lock(FLock);
    for (size_t i = 0; i < FShares.size(); ++i)
        if (AnsiSameText(FShares[i]->GetDN(), lDN)) return int32_t(i);
    return -1;
}

TConferenceMediaShare* TConferenceMediaShares::Find(const String& lDN) {
    TLockGuard lock(FLock);
    const int32_t i = IndexOf(lDN);
    return i < 0 ? nullptr : FShares[size_t(i)].get();
}

TConferenceMediaShare* TConferenceMediaShares::Find(uint16_t lId) {
    TLockGuard lock(FLock);
    for (const auto& s : FShares)
        if (s->GetId() == lId) return s.get();
    return nullptr;
}

String TConferenceMediaShares::GetCN(const String& lDN) {
    // Held across both the search and the read, so that the share can't be deleted in between. An
    // unknown name gives an empty string.
    TLockGuard lock(FLock);
    TConferenceMediaShare* s = Find(lDN);
    return s ? s->GetCN() : String();
}

String TConferenceMediaShares::GetOwner(const String& lDN) {
    TLockGuard lock(FLock);
    TConferenceMediaShare* s = Find(lDN);
    return s ? s->GetOwnerDN() : String();
}

std::vector<String> TConferenceMediaShares::GetDNs() {
    TLockGuard lock(FLock);
    std::vector<String> dns;
    for (const auto& s : FShares)
        dns.push_back(s->GetDN());
    return dns;
}

bool TConferenceMediaShares::PlayForViewer(const TBytes& lData, uint16_t lCommand) {
    const uint16_t id = TvxMediaSocketInput::GetStreamIdFromCommand(lData, lCommand);
    // The list's lock stays held while the command plays, so the share cannot go meanwhile; playing never
    // waits for the main thread.
    TLockGuard lock(FLock);
    // An id of 0 isn't searched for, since it would match a presenter that has no id yet.
    TConferenceMediaShare* s = id ? Find(id) : nullptr;
    // The own presenter plays its commands as it sends them; commands before Start (no playback) are dropped.
    if (!s || s->GetLevel() != slViewer) return false;
    if (!s->HandleCommand(lData, lCommand)) return false;
    if (lCommand == cMediaHeaders) {
        // The cast holds because shares of another level were turned away above.
        auto* viewer = static_cast<TConferenceMediaShareViewer*>(s);
        viewer->SetStarted();
        // Raised after HandleCommand, so the handler already finds the size taken from the
        // headers. It runs with FLock held: the handler may call the list from this thread, but
        // other threads wait until it returns. Headers that come again raise it again.
        if (viewer->OnStarted) viewer->OnStarted(viewer);
    }
    return true;
}

void TConferenceMediaShares::Start(const TBytes& lData) {
    // The answer is dropped here and in the three methods below, so a command for an unknown
    // stream passes without a report.
    Guarded(this, u"Start", [&] { PlayForViewer(lData, cMediaHeaders); });
}

void TConferenceMediaShares::HandlePackets(const TBytes& lData) {
    Guarded(this, u"HandlePackets", [&] { PlayForViewer(lData, cMediaPackets); });
}

void TConferenceMediaShares::Reset(const TBytes& lData) {
    Guarded(this, u"Reset", [&] { PlayForViewer(lData, cMediaReset); });
}

void TConferenceMediaShares::SetState(const TBytes& lData) {
    // Takes the same path as packets; only headers mark a viewer as started.
    Guarded(this, u"SetState", [&] { PlayForViewer(lData, cMediaState); });
}
