// Media shares in the meeting: announcing, showing and removing them (1380-1382), the volume for the others
// (1387), and the stream commands (1383-1386) routed to the viewers. The server gives a new media share its
// stream id in its copy of 1380.
#include "conference/vxConference.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxMediaShares.h"
#include "conference/vxShares.h"
#include "net/vxSocketFraming.h"
#include "platform/gettext/Gettext.h"

namespace {

// This file neither sends nor handles 1302; the id serves only to ask the data session whether
// such a command is still waiting when a media share is deleted.
constexpr uint16_t cShareShow = 1302;
constexpr uint16_t cShareMediaAdd = 1380;
constexpr uint16_t cShareMediaDelete = 1381;
constexpr uint16_t cShareMediaShow = 1382;
constexpr uint16_t cShareMediaStart = 1383;
constexpr uint16_t cShareMediaPackets = 1384;
constexpr uint16_t cShareMediaReset = 1385;
constexpr uint16_t cShareMediaState = 1386;
constexpr uint16_t cShareMediaVolume = 1387;

// Senders and receivers here share these field keys: the width OutShareMediaAdd writes under 2004
// is read back under 2004 for AddView. The stream id (2007) is only read, as OutShareMediaAdd
// never writes it.
constexpr int32_t kShareDN = 2000;
constexpr int32_t kShareCN = 2001;
constexpr int32_t kWidth = 2004;
constexpr int32_t kHeight = 2005;
constexpr int32_t kOwner = 2006;
constexpr int32_t kStreamId = 2007;
constexpr int32_t kVolume = 2120;

// A media file that cannot be shared reaches OnError with this type.
constexpr int32_t cErrorMediaShare = 1003;

// An event without a handler is skipped, so callers need no check of their own.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

} // namespace

// First of two stages. The result is fixed per command and does not tell whether the work
// succeeded: add and show return false and have a second half in HandleMediaShareMain, while
// packets, reset and state return true and have no case there.
bool TvxConference::HandleMediaShareDispatch(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cShareMediaAdd:
        Guarded(this, u"InShareMediaAdd", [&] {
            const TvxExtensibleStringGetter r(lData);
            const String dn = r.GetUnicodeString(kShareDN);
            // The cast keeps the low 16 bits of the id, so 65537 would become 1.
            FMediaShares->AddView(uint16_t(r.GetInteger(kStreamId)), dn, r.GetUnicodeString(kShareCN),
                                  r.GetUnicodeString(kOwner), r.GetInteger(kWidth), r.GetInteger(kHeight));
            // Selecting comes after AddView, so the DN made current already has its entry in the
            // list.
            FMediaShares->SetDN(dn);
        });
        return false;
    case cShareMediaShow:
        Guarded(this, u"InShareMediaShow",
                [&] { FMediaShares->SetDN(TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN)); });
        return false;
    case cShareMediaPackets:
        Guarded(this, u"InShareMediaPackets", [&] { FMediaShares->HandlePackets(lData); });
        return true;
    case cShareMediaReset:
        Guarded(this, u"InShareMediaReset", [&] { FMediaShares->Reset(lData); });
        return true;
    case cShareMediaState:
        Guarded(this, u"InShareMediaState", [&] { FMediaShares->SetState(lData); });
        return true;
    default:
        return false;
    }
}

// Second stage, which raises the events. Deleting, starting and the volume are handled only here,
// since HandleMediaShareDispatch returns false for them without touching the list.
void TvxConference::HandleMediaShareMain(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cShareMediaAdd:
        Guarded(this, u"InShareMediaAddSync",
                [&] { Raise(OnShareMediaAdd, this, TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN)); });
        break;
    case cShareMediaDelete:
        Guarded(this, u"InShareMediaDeleteSync", [&] {
            const String dn = TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN);
            // The share is gone before the event is raised, so a handler has to work from the DN
            // it is given. ClearMediaShares does it the other way round.
            FMediaShares->Delete(dn);
            Raise(OnShareMediaDelete, this, dn);
            // A waiting 1302 shows the right share itself.
            bool showWaiting = false;
            // The flag starts as false, so OnShareShow is raised unless a waiting 1302 is actually
            // found.
            WithActive(tcpData, [&](TvxTCPSession& s) { showWaiting = s.InExist(cShareShow); });
            if (!showWaiting) Raise(OnShareShow, this, GetShares().GetDN());
        });
        break;
    case cShareMediaShow:
        // The DN comes from the list, where the first stage put it with SetDN, and not from lData.
        Guarded(this, u"InShareMediaShowSync", [&] { Raise(OnShareMediaShow, this, FMediaShares->GetDN()); });
        break;
    case cShareMediaStart:
        Guarded(this, u"InShareMediaStart", [&] { FMediaShares->Start(lData); });
        break;
    case cShareMediaVolume:
        Guarded(this, u"InShareMediaVolumeSync", [&] {
            const TvxExtensibleStringGetter r(lData);
            // The volume is not stored here; it goes straight to the handler.
            Raise(OnShareMediaVolume, this, r.GetUnicodeString(kShareDN), r.GetInteger(kVolume));
        });
        break;
    default:
        break;
    }
}

// Does nothing while there is no list. The events come before DeleteAll, so a handler can still
// look up the share it is told about.
void TvxConference::ClearMediaShares() {
    if (!FMediaShares) return;
    if (OnShareMediaDelete)
        for (const String& dn : FMediaShares->GetDNs())
            OnShareMediaDelete(this, dn);
    FMediaShares->DeleteAll();
}

void TvxConference::ShareMediaFile(const String& lShareDN, const String& lShareCN, const String& lShareFile) {
    Guarded(this, u"ShareMediaFile", [&] {
        // A false result leads to OnError with type 1003 and code 0, the reason from the list
        // standing in parentheses in the text.
        if (FMediaShares->Share(lShareDN, lShareCN, GetDN(), lShareFile)) return;
        const String text = Format(DefaultGettextInstance().GetText(u"Unable to share the media file (%s)."),
                                   {FMediaShares->GetLastErrorMsg()});
        Raise(OnError, this, cErrorMediaShare, 0, text);
    });
}

// Only sends the request. The local share stays until 1381 arrives and HandleMediaShareMain
// deletes it.
void TvxConference::CloseMediaShare(const String& lShareDN) {
    OutShareMediaDelete(lShareDN);
}

// The value is sent as given, without a range check, and nothing changes locally;
// OnShareMediaVolume follows when 1387 is received.
void TvxConference::SetMediaVolumeToOthers(const String& lShareDN, int32_t lVolume) {
    Guarded(this, u"SetMediaVolumeToOthers", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lShareDN);
        w.SetInteger(kVolume, lVolume);
        OutData(w.ToByteArray(), cShareMediaVolume, tcpData);
    });
}

// The owner is this engine's own DN. No stream id is included, because receivers take it from the
// server's copy.
void TvxConference::OutShareMediaAdd(const String& lDN, const String& lCN, int32_t lWidth, int32_t lHeight) {
    Guarded(this, u"OutShareMediaAdd", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetUnicodeString(kShareCN, lCN);
        w.SetUnicodeString(kOwner, GetDN());
        w.SetInteger(kWidth, lWidth);
        w.SetInteger(kHeight, lHeight);
        OutData(w.ToByteArray(), cShareMediaAdd, tcpData);
    });
}

void TvxConference::OutShareMediaDelete(const String& lDN) {
    Guarded(this, u"OutShareMediaDelete", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        OutData(w.ToByteArray(), cShareMediaDelete, tcpData);
    });
}

// Sends only the DN; the current share changes when 1382 is received and dispatched.
void TvxConference::OutShareMediaShow(const String& lDN) {
    Guarded(this, u"OutShareMediaShow", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        OutData(w.ToByteArray(), cShareMediaShow, tcpData);
    });
}

// Null is also the fallback handed to Guarded. Look the share up again rather than keeping the
// pointer, as 1381 and ClearMediaShares remove shares.
TConferenceMediaShare* TvxConference::GetShareMedia(const String& lShareDN) {
    return Guarded(this, u"GetShareMedia", static_cast<TConferenceMediaShare*>(nullptr),
                   [&] { return FMediaShares->Find(lShareDN); });
}

String TvxConference::GetShareMediaCN(const String& lShareDN) {
    return Guarded(this, u"GetShareMediaCN", String(), [&] { return FMediaShares->GetCN(lShareDN); });
}

String TvxConference::GetShareMediaOwner(const String& lShareDN) {
    return Guarded(this, u"GetShareMediaOwner", String(), [&] { return FMediaShares->GetOwner(lShareDN); });
}

// True means go ahead, which is also the answer without a handler and the fallback handed to
// Guarded. A handler cancels by setting abort, and it can change lParams in place, for example to
// halve the resolution.
bool TvxConference::DoShareMediaSetup(TConferenceMediaSharePresenter* lShare,
                                      TConferenceMediaTranscodeParams& lParams) {
    if (!OnShareMediaSetup) return true;
    return Guarded(this, u"DoShareMediaSetup", true, [&] {
        bool abort = false;
        OnShareMediaSetup(this, lShare, lParams, abort);
        return !abort;
    });
}
