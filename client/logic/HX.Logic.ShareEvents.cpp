/*
 * Connects the conference engine's share and file-transfer events to the objects that handle them.
 * Share events mostly go straight to a handler of the share logic, while snapshot, save and
 * download results go to its share presenter and file-transfer events to its remote file accesses.
 * The receiver is looked up anew at each event, so binding may happen before the share logic
 * exists, and an event that finds no receiver is dropped. The handlers keep a pointer to this
 * object, which must therefore outlive their use by the engine.
 */
#include "client/logic/HX.Logic.ShareEvents.h"

#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.RemoteFileAccesses.h"
#include "client/logic/HX.Share.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "platform/rtl/DateUtils.h"

// A share logic given to this object wins over the global one. HasShareLogic is asked first
// because ShareLogic() makes the object when there is none; without the check, a late event after
// the main window's closing would bring it back to life.
TShareLogic* THXShareEvents::Logic() const {
    if (FShareLogic) return FShareLogic;
    return HasShareLogic() ? ShareLogic() : nullptr;
}

// Null without a share logic, and also while that logic has no presenters yet, since Initialize
// makes them; callers have to test the result.
TShares* THXShareEvents::Shares() const {
    TShareLogic* l = Logic();
    return l ? l->GetShares() : nullptr;
}

TRemoteFileAccesses* THXShareEvents::RemoteFiles() const {
    TShareLogic* l = Logic();
    return l ? l->GetRemoteFileAccesses() : nullptr;
}

// Unpacks a DOS date and time: from the top, 7 bits year since 1980, 4 month, 5 day, 5 hour, 6
// minute and 5 for seconds in steps of two. A low half of 0x6DAF gives hour 13, minute 45 and 15 *
// 2 = 30 seconds.
TDateTime PackedFileDateToDateTime(int32_t lPacked) {
    // Unsigned, so that the shift by 25 brings in no sign bits: years from 2044 on set the top
    // bit.
    const uint32_t p = uint32_t(lPacked);
    TDateTime result(0.0);
    // The success flag is ignored: a value that is no date, such as 0 with its month 0 and day 0,
    // is not reported to the caller.
    TryEncodeDateTime(int(p >> 25) + 1980, int(p >> 21 & 15), int(p >> 16 & 31), int(p >> 11 & 31), int(p >> 5 & 63),
                      int(p & 31) * 2, 0, result);
    return result;
}

void THXShareEvents::Bind() {
    BindShares();
    BindRemoteFiles();
}

void THXShareEvents::BindShares() {
    TvxConference& e = *FConference;
    // Calls the share logic's handler while there is one.
    const auto ToShareLogic = [this](auto lHandler) {
        // Generic arguments let one wrapper serve handlers with different parameter lists.
        // Forwarding keeps references as references, so an answer written to lAllowLiveAudio, for
        // example, reaches the engine; without a share logic such a parameter keeps the value the
        // engine gave it.
        return [this, lHandler](TObject* Sender, auto&&... lArgs) {
            if (TShareLogic* l = Logic()) (l->*lHandler)(Sender, std::forward<decltype(lArgs)>(lArgs)...);
        };
    };
    e.OnShareAdd = ToShareLogic(&TShareLogic::ConferenceShareAdd);
    e.OnShareDelete = ToShareLogic(&TShareLogic::ConferenceShareDelete);
    e.OnShareShow = ToShareLogic(&TShareLogic::ConferenceShareShow);
    e.OnSharePaint = ToShareLogic(&TShareLogic::ConferenceSharePaint);
    e.OnShareBeginControlled = ToShareLogic(&TShareLogic::ConferenceShareBeginControlled);
    e.OnShareEndControlled = ToShareLogic(&TShareLogic::ConferenceShareEndControlled);
    e.OnShareStopControl = ToShareLogic(&TShareLogic::ConferenceShareStopControl);
    e.OnShareLivePointerPosition = ToShareLogic(&TShareLogic::ConferenceShareLivePointerPosition);
    e.OnShareLiveOptionsChanged = ToShareLogic(&TShareLogic::ConferenceShareLiveOptionsChanged);
    e.OnShareLiveDisableWallpaper = ToShareLogic(&TShareLogic::ConferenceShareLiveDisableWallpaper);
    e.OnShareLiveEnableAudio = ToShareLogic(&TShareLogic::ConferenceShareLiveEnableAudio);
    e.OnShareLiveStopWithConfirmation = ToShareLogic(&TShareLogic::ConferenceShareLiveStopWithConfirmation);
    e.OnShareLiveRunningApplicationReady = ToShareLogic(&TShareLogic::ConferenceShareLiveRunningApplicationReady);
    e.OnShareLiveSaveRequest = ToShareLogic(&TShareLogic::ConferenceShareLiveSaveRequest);
    e.OnShareClipboard = ToShareLogic(&TShareLogic::ConferenceShareClipboard);
    e.OnShareLiveSnapshot = MakeMethod(this, &THXShareEvents::ConferenceShareLiveSnapshot);
    e.OnShareLiveSave = MakeMethod(this, &THXShareEvents::ConferenceShareLiveSave);
    e.OnDocumentDownloadProgress = MakeMethod(this, &THXShareEvents::ConferenceDocumentDownloadProgress);
    e.OnDocumentDownloadEnd = MakeMethod(this, &THXShareEvents::ConferenceDocumentDownloadEnd);
    // Media shares.
    e.OnShareMediaAdd = ToShareLogic(&TShareLogic::ConferenceShareMediaAdd);
    e.OnShareMediaDelete = ToShareLogic(&TShareLogic::ConferenceShareMediaDelete);
    e.OnShareMediaShow = ToShareLogic(&TShareLogic::ConferenceShareMediaShow);
    e.OnShareMediaVolume = ToShareLogic(&TShareLogic::ConferenceShareMediaVolume);
    // Bound by hand because the share logic's handler also wants the stream facts, which the
    // engine's event does not carry.
    e.OnShareMediaSetup = [this](TObject* Sender, TConferenceMediaSharePresenter* lShare,
                                 TConferenceMediaTranscodeParams& lParams, bool& lAbort) {
        TShareLogic* l = Logic();
        // Leaving here keeps lParams and lAbort as the engine set them.
        if (!l || !lShare) return;
        TMediaShareStreams streams;
        // Without a grabber the streams keep their defaults: no video, no audio, size 0 x 0.
        if (const TvxMediaGrabber* g = lShare->GetGrabber())
            streams = {g->HasVideo(), g->HasAudio(), g->VideoWidth(), g->VideoHeight()};
        l->ConferenceShareMediaSetup(Sender, lShare, streams, lParams, lAbort);
    };
}

void THXShareEvents::BindRemoteFiles() {
    TvxConference& e = *FConference;
    e.OnFileTransferBeginList = [this](TObject*, const String& lDN, const String& lDesktopPath) {
        if (TRemoteFileAccesses* r = RemoteFiles()) r->BeginList(lDN, lDesktopPath);
    };
    e.OnFileTransferAddList = [this](TObject*, const String& lDN, const String& lName, int32_t lSize, int32_t lAttr,
                                     int32_t lTime) {
        if (TRemoteFileAccesses* r = RemoteFiles())
            r->AddList(lDN, lName, lSize, lAttr, PackedFileDateToDateTime(lTime));
    };
    e.OnFileTransferEndList = [this](TObject*, const String& lDN) {
        if (TRemoteFileAccesses* r = RemoteFiles()) r->EndList(lDN);
    };
    // Serves both directions, sending and receiving. lAbort is passed on by reference, so
    // UpdateProgress can answer the engine through it.
    const auto progress = [this](TObject*, const String& lDN, const String& lPath, const String& lName,
                                 int32_t lPercent, bool& lAbort) {
        if (TRemoteFileAccesses* r = RemoteFiles()) r->UpdateProgress(lDN, lPath, lName, lPercent, lAbort);
    };
    e.OnFileTransferSendProgress = progress;
    e.OnFileTransferReceiveProgress = progress;
    e.OnFileTransferEndProgress = [this](TObject*, const String& lDN) {
        if (TRemoteFileAccesses* r = RemoteFiles()) r->EndProgress(lDN);
    };
    e.OnFileTransferCopyable = [this](TObject*, const String& lDN, bool lCanCopy) {
        if (TRemoteFileAccesses* r = RemoteFiles()) r->NotifyCopyable(lDN, lCanCopy);
    };
}

void THXShareEvents::ConferenceShareLiveSnapshot(TObject*, const String& lShareDN, int32_t lResult) {
    // The lambda captures the parameters by reference, so it is valid only during this call and
    // must not be stored for later.
    Guarded(this, u"ConferenceShareLiveSnapshot", [&] {
        if (TShares* s = Shares()) s->NotifyLiveShareSnapshotDone(lShareDN, lResult);
    });
}

void THXShareEvents::ConferenceShareLiveSave(TObject*, const String& lShareDN, const String& lFileName,
                                             int32_t lResult) {
    Guarded(this, u"ConferenceShareLiveSave", [&] {
        if (TShares* s = Shares()) s->NotifyLiveShareSaved(lShareDN, lFileName, lResult);
    });
}

// The engine's abort flag stays unnamed and untouched, so a download cannot be cancelled from
// here.
void THXShareEvents::ConferenceDocumentDownloadProgress(TObject*, const String& lShareDN, int32_t lPercent, bool&) {
    Guarded(this, u"ConferenceDocumentDownloadProgress", [&] {
        if (TShares* s = Shares()) s->DownloadProgress(lShareDN, lPercent);
    });
}

void THXShareEvents::ConferenceDocumentDownloadEnd(TObject*, const String& lShareDN) {
    Guarded(this, u"ConferenceDocumentDownloadEnd", [&] {
        if (TShares* s = Shares()) s->DownloadEnd(lShareDN);
    });
}
