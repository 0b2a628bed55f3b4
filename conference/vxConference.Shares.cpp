// Shares in the meeting: announcing, stopping and showing them (1300-1303, 1335), and the live share's
// pictures, pointer, marquee, sound and annotations (1360-1365, 1330). The server returns every share
// command to its sender as to everybody else; only that copy changes the share list.
#include "conference/vxConference.h"

#include <chrono>

#include "common/vxExtensibleStrings.h"
#include "common/vxLog.h"
#include "conference/vxParticipants.h"
#include "conference/vxShareCursors.h"
#include "conference/vxShares.h"
#include "net/vxSocketFraming.h"
#include "platform/rtl/Threads.h"

namespace {

// The number that goes out with a message and that the two switches below match on arrival. The
// tests write the same numbers out by hand, so they are fixed by the protocol and not free to
// change. 1303 is only sent from here and has no case in either switch, and 1390 serves only to
// name queued chunks that InShareStop clears.
constexpr uint16_t cShareAdd = 1300;
constexpr uint16_t cShareStop = 1301;
constexpr uint16_t cShareShow = 1302;
constexpr uint16_t cShareFromStorage = 1303;
constexpr uint16_t cShareAnnotations = 1330;
constexpr uint16_t cShareReady = 1335;
constexpr uint16_t cShareLivePacket = 1360;
constexpr uint16_t cShareLivePointer = 1361;
constexpr uint16_t cShareLiveMarquee = 1362;
constexpr uint16_t cShareLiveAudio = 1363;
constexpr uint16_t cShareLivePointerImage = 1364;
constexpr uint16_t cShareLivePointerImages = 1365;
constexpr uint16_t cDocumentChunk = 1390;
// How long detaching the live shares waits for the dispatch threads' handlers, in steps.
constexpr uint32_t cDetachWaitMs = 3000, cDetachWaitStepMs = 100;

// Keys of the fields inside a message. The writer and the reader of a field must use the same key,
// and one key may occur several times in a message, which InShareLivePointerImages relies on.
constexpr int32_t kUserDN = 1000;
constexpr int32_t kShareDN = 2000;
constexpr int32_t kShareCN = 2001;
constexpr int32_t kShareType = 2002;
constexpr int32_t kDescription = 2003;
constexpr int32_t kWidth = 2004;
constexpr int32_t kHeight = 2005;
constexpr int32_t kOwner = 2006;
constexpr int32_t kFilename = 2008;
constexpr int32_t kPage = 2010;
constexpr int32_t kStep = 2011;
constexpr int32_t kPacket = 2040;
constexpr int32_t kBoundary = 2041;
constexpr int32_t kPointerX = 2042;
constexpr int32_t kPointerY = 2043;
constexpr int32_t kCursorHash = 2044;
constexpr int32_t kMouseDown = 2045;
constexpr int32_t kAudioPacket = 2046;
constexpr int32_t kCursorImage = 2047;
constexpr int32_t kHotSpotX = 2048;
constexpr int32_t kHotSpotY = 2049;
constexpr int32_t kMarquee = 2050;
constexpr int32_t kMarqueeShown = 2051;
constexpr int32_t kAnnotationData = 2070;
constexpr int32_t kAnnotationCheck = 2071;
constexpr int32_t kIsStored = 2090;
constexpr int32_t kCSAction = 2091;
constexpr int32_t kAllowRemote = 2100;
constexpr int32_t kReadyUserDN = 2110;
constexpr int32_t kAnnotationSenderDN = 2112;
constexpr int32_t kContentId = 4500;

// A damaged annotation message is reported to the server under this step.
constexpr int32_t cStepAnnotationMismatch = 10000;

// True only when all four edges are 0, so {0, 0, 0, 5} still counts as a boundary although it has
// no width.
bool AllZero(const TRect& r) {
    return r.Left == 0 && r.Top == 0 && r.Right == 0 && r.Bottom == 0;
}

// The check value of an annotation message: the low 24 bits of its hash, 0 for none.
int32_t AnnotationCheck(const TBytes& lData) {
    // The mask keeps the value between 0 and 16777215, so it never turns negative as an int32_t. A
    // hash ending in 0x12ABCDEF gives 0xABCDEF, which is 11259375. Data that is not empty can also
    // come out as 0.
    return lData.empty() ? 0 : int32_t(HashBuffer64(lData.data(), lData.size()) & 0xFFFFFF);
}

// Events are optional: one that nobody has set is skipped, so callers need no test of their own.
template <class E, class... A> void Raise(const E& lEvent, A&&... lArgs) {
    if (lEvent) lEvent(std::forward<A>(lArgs)...);
}

} // namespace

// The registry is replaced first and the wait comes second. A handler that starts during the wait
// therefore already gets the new pointer, and the handlers here test it for null before each use.
void TvxConference::SetLiveShares(IvxLiveShares* lLiveShares) {
    FShares->SetLiveShares(lLiveShares);
    FCaptureLayeredWindowsAccessor.Init(lLiveShares);
    // Detached on the main thread before its owner frees it: a handler on a dispatch thread that took the
    // registry before ends first (served meanwhile when it waits for this thread), within a limit.
    if (lLiveShares || !IsMainThread()) return;
    // A steady clock keeps the limit right when the system time is changed. It is tested between
    // steps of 100 ms, so there are about 30 rounds at most, and the method returns after that
    // even if the count has not reached 0.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(cDetachWaitMs);
    while (FActiveDispatch > 0 && std::chrono::steady_clock::now() < deadline)
        RunUntil([&] { return FActiveDispatch == 0; }, cDetachWaitStepMs);
}

void TvxConference::AssignShareLiveBitmap(const String& lShareDN, TvxBitmap* lDestBitmap) {
    Guarded(this, u"AssignShareLiveBitmap", [&] { FShares->AssignLiveBitmap(lShareDN, lDestBitmap); });
}

// First of two stages for a received command. It changes the share state, and HandleShareMain
// later reads the same bytes again to raise the events. 1300, 1301, 1302 and 1361 have a case in
// both stages, while 1330 is handled only in the second. A command added here that must also raise
// an event needs a case in both switches.
bool TvxConference::HandleShareDispatch(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cShareAdd:
        InShareAdd(lData);
        break;
    case cShareStop:
        InShareStop(lData);
        break;
    case cShareShow:
        InShareShow(lData);
        break;
    case cShareReady:
        InShareReady(lData);
        break;
    case cShareLivePacket:
        InShareLivePacket(lData);
        break;
    // Both commands carry a position in the same fields. 1364 adds an image and its hot spot,
    // which InShareLivePointer reads when they are there. Only 1361 has a case in HandleShareMain,
    // so a message with a new shape raises no position event.
    case cShareLivePointer:
    case cShareLivePointerImage:
        InShareLivePointer(lData);
        break;
    case cShareLivePointerImages:
        InShareLivePointerImages(lData);
        break;
    case cShareLiveMarquee:
        InShareLiveMarquee(lData);
        break;
    case cShareLiveAudio:
        InShareLiveAudio(lData);
        break;
    default:
        // Documents are asked first. When they take the command the result is false as for the
        // shares, and otherwise the answer of the control commands is passed on unchanged.
        if (HandleDocumentDispatch(lData, lCommand)) break;
        return HandleControlDispatch(lData, lCommand);
    }
    // The catalogue says which of them are consumed here.
    return false;
}

// Second stage: the state was already changed by HandleShareDispatch, so most cases only tell the
// event handlers about it. InShareStopSync and InShareAnnotations are the two that still change
// the shares here.
void TvxConference::HandleShareMain(const TBytes& lData, uint16_t lCommand) {
    switch (lCommand) {
    case cShareAdd:
        InShareAddSync(lData);
        break;
    case cShareStop:
        InShareStopSync(lData);
        break;
    case cShareShow:
        InShareShowSync(lData);
        break;
    case cShareLivePointer:
        InShareLivePointerSync(lData);
        break;
    case cShareAnnotations:
        InShareAnnotations(lData);
        break;
    default:
        // The same order as in HandleShareDispatch, so that a command reaches the same group of
        // handlers in both stages.
        if (!HandleDocumentMain(lData, lCommand)) HandleControlMain(lData, lCommand);
        break;
    }
}

void TvxConference::ClearShares() {
    // The index runs upwards while shares are being deleted, so this must be a list that Delete
    // does not shorten. Otherwise the share after each deleted one would be passed over.
    const auto dns = FShares->GetDNs();
    for (int i = 0; i < dns->GetCount(); ++i) {
        const String dn = dns->Get(i);
        // False means the share has already gone, and then neither an event nor a second removal
        // of its live share follows.
        if (!FShares->Delete(dn)) continue;
        // The share has left the list when the handler runs, so a lookup by its DN finds nothing.
        // Its live share is removed only after the handler returns. The owner flag is false here
        // whoever owned the share.
        Raise(OnShareDelete, this, dn, false, csaNone, false);
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->Delete(dn);
    }
    // A new meeting starts without a current share.
    FShares->SetDN(String());
}

// ---------------------------------------------------------------- share commands

void TvxConference::OutShareAdd(const String& lDN, const String& lCN, const String& lDescription,
                                const String& lFilename, TShareType lShareType, int32_t lWidth, int32_t lHeight,
                                bool lAllowRemote) {
    // Only sends. The local list stays as it is until the server returns the command and
    // InShareAdd runs, so a caller can't expect the share to exist when this method returns.
    Guarded(this, u"OutShareAdd", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetUnicodeString(kShareCN, lCN);
        w.SetUnicodeString(kDescription, lDescription);
        w.SetUnicodeString(kFilename, lFilename);
        // The sender always enters itself as the owner. InShareAdd compares this field with its
        // own DN to decide who may give remote control, and InShareStopSync uses the stored owner
        // for its event.
        w.SetUnicodeString(kOwner, GetDN());
        w.SetInteger(kShareType, int32_t(lShareType));
        w.SetInteger(kWidth, lWidth);
        w.SetInteger(kHeight, lHeight);
        w.SetBoolean(kAllowRemote, lAllowRemote);
        OutData(w.ToByteArray(), cShareAdd, tcpData);
    });
}

// Removes nothing by itself: the capture, the live share and the list entry go when the command
// comes back, in InShareStop and InShareStopSync.
void TvxConference::OutShareStop(const String& lDN, bool lIsStored, TCSAction lCSAction) {
    Guarded(this, u"OutShareStop", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetBoolean(kIsStored, lIsStored);
        w.SetInteger(kCSAction, int32_t(lCSAction));
        OutData(w.ToByteArray(), cShareStop, tcpData);
    });
}

// The page and the step are sent for every type of share, but InShareShow reads them only for a
// document.
void TvxConference::OutShareShow(const String& lDN, int32_t lPage, int32_t lStep) {
    Guarded(this, u"OutShareShow", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetInteger(kPage, lPage);
        w.SetInteger(kStep, lStep);
        OutData(w.ToByteArray(), cShareShow, tcpData);
    });
}

// Unlike OutShareAdd this names a content id and no share DN, and it leaves the local share list
// alone.
void TvxConference::ShareContentFromStorage(const String& lContentId, TShareType lShareType) {
    Guarded(this, u"ShareContentFromStorage", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kContentId, lContentId);
        w.SetInteger(kShareType, int32_t(lShareType));
        OutData(w.ToByteArray(), cShareFromStorage, tcpData);
    });
}

// The share must be added before its control flag and page are set, since both are stored under
// its DN. It becomes the current share last, when its data is complete.
void TvxConference::InShareAdd(const TBytes& lData) {
    Guarded(this, u"InShareAdd", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        const String owner = r.GetUnicodeString(kOwner);
        const auto type = TShareType(r.GetInteger(kShareType));
        FShares->Add(dn, r.GetUnicodeString(kShareCN), r.GetUnicodeString(kDescription), r.GetUnicodeString(kFilename),
                     owner, type, r.GetInteger(kWidth), r.GetInteger(kHeight));
        // The flag counts only in the owner's copy. When cn=bob announces a share with it, cn=ada
        // leaves control off, while Bob's own client turns it on.
        if (r.GetBoolean(kAllowRemote) && owner == GetDN()) FShares->SetControl(dn, true);
        if (type == shDocument) FShares->SetDocumentCurrentPage(dn, r.GetInteger(kPage), r.GetInteger(kStep));
        FShares->SetDN(dn);
    });
}

void TvxConference::InShareAddSync(const TBytes& lData) {
    Guarded(this, u"InShareAddSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        // OutShareAdd writes neither the stored flag nor the action. A share announced that way is
        // reported as not stored and with action 0, which the tests log as "add share-1 0".
        Raise(OnShareAdd, this, r.GetUnicodeString(kShareDN), r.GetBoolean(kIsStored),
              TCSAction(r.GetInteger(kCSAction)));
    });
}

// Ends the work on the share but leaves it in the list. InShareStopSync still needs its entry, to
// read the owner and to learn from Delete whether there is anything to report.
void TvxConference::InShareStop(const TBytes& lData) {
    Guarded(this, u"InShareStop", [&] {
        const String dn = TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN);
        // A capture still to come and a worker still running report nothing about a stopped share.
        std::shared_ptr<IvxConferenceLiveshareCpatureRequest> request;
        CancelShareLiveCaptureRequest(dn, request);
        CancelLiveShareCaptureWorker(dn);
        // Done without asking whether the share is in the list, so the registry is also told about
        // a DN that nobody announced.
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->Delete(dn);
        // A stopped document's upload ends at once.
        WithActive(tcpData, [&](TvxTCPSession& s) { s.OutClear(cDocumentChunk, dn); });
        // A stopped share that was not the current one changes nothing here. The DN is handed to
        // GetFirstDN because the stopped share is still listed and must not be chosen again. With
        // a and b in the list, stopping a makes b current, and stopping b then leaves the current
        // DN empty.
        if (FShares->GetDN() == dn) FShares->SetDN(FShares->GetFirstDN(dn));
    });
}

void TvxConference::InShareStopSync(const TBytes& lData) {
    Guarded(this, u"InShareStopSync", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        const bool stored = r.GetBoolean(kIsStored);
        const auto action = TCSAction(r.GetInteger(kCSAction));
        // Read before Delete below, because the owner is lost with the entry.
        const String owner = FShares->GetOwner(dn);
        // A share without an owner counts as this participant's own when GetUserOwner says so for
        // its DN. An unknown share also has an empty owner, but then Delete fails and the flag is
        // not used.
        const bool conferenceOwner = owner == GetDN() || (owner.empty() && GetUserOwner(GetDN()));
        if (FShares->Delete(dn)) Raise(OnShareDelete, this, dn, stored, action, conferenceOwner);
        // A waiting 1302 shows the right share itself.
        bool showWaiting = false;
        // Looks for a 1302 that has been received and not yet handled. The flag starts as false,
        // so the show event is still raised if there is no active session to ask.
        WithActive(tcpData, [&](TvxTCPSession& s) { showWaiting = s.InExist(cShareShow); });
        // Reports the share that InShareStop has made current. An empty DN tells the handler that
        // nothing is left to show.
        if (!showWaiting) Raise(OnShareShow, this, FShares->GetDN());
    });
}

void TvxConference::InShareShow(const TBytes& lData) {
    Guarded(this, u"InShareShow", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        // Showing a share that is not in the list clears the current one instead of keeping the
        // old one. InShareShowSync still raises the event with the DN from the message, so the
        // handler may get a DN that is not current.
        if (!FShares->Exists(dn)) {
            FShares->SetDN(String());
            return;
        }
        FShares->SetDN(dn);
        if (FShares->GetType(dn) == shDocument)
            FShares->SetDocumentCurrentPage(dn, r.GetInteger(kPage), r.GetInteger(kStep));
    });
}

void TvxConference::InShareShowSync(const TBytes& lData) {
    Guarded(this, u"InShareShowSync",
            [&] { Raise(OnShareShow, this, TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN)); });
}

// Answers a participant who has become ready with two independent things: the live shares are
// asked for a picture, and one participant sends the annotations. Being passed over for the
// annotations does not stop the picture.
void TvxConference::InShareReady(const TBytes& lData) {
    Guarded(this, u"InShareReady", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String ready = r.GetUnicodeString(kReadyUserDN);
        if (!ready.empty())
            if (IvxLiveShares* live = FShares->GetLiveShares())
                live->RequestSend(FUsers->GetKind(ready).Contains(ukProxy));
        const String chosen = r.GetUnicodeString(kAnnotationSenderDN);
        // Every client gets to decide this for itself, so the rule must pick one sender. Without a
        // chosen DN it is the participant with the lowest UID. A chosen DN is compared without
        // regard to case, so "CN=ADA" picks cn=ada.
        const bool sendAnnotations = chosen.empty()
                                         ? SameSessionUID(FUsers->GetLowestUID(), TSessionUID{FSelfUID, GetSelfGUID()})
                                         : SameText(chosen, GetDN());
        if (sendAnnotations) FShares->SendAnnotations(ready);
    });
}

// ---------------------------------------------------------------- live-share packets

void TvxConference::OutShareLivePacket(const String& lDN, const uint8_t* lPacket, int32_t lSize,
                                       const TRect& lBoundaryRect) {
    // The picture goes to the server first and is then kept for this client's own view, so the
    // presenter sees the same packets as the others. The order of the calls is the order of the
    // pictures and has to match that of the encoder.
    Guarded(this, u"OutShareLivePacket", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetByteArray(kPacket, lPacket, lSize);
        // Left out when all zero. The overloads without a boundary pass an empty rectangle and
        // depend on this.
        if (!AllZero(lBoundaryRect)) w.SetRect(kBoundary, lBoundaryRect);
        OutData(w.ToByteArray(), cShareLivePacket, tcpData);
        // Held for the share until the server returns its 1300, then shown in order.
        FShares->AddDelayedLivePacket(lDN, lPacket, lSize, lBoundaryRect);
    });
}

void TvxConference::OutShareLivePacket(const String& lDN, const TBytes& lPacket, const TRect& lBoundaryRect) {
    OutShareLivePacket(lDN, lPacket.data(), int32_t(lPacket.size()), lBoundaryRect);
}

void TvxConference::OutShareLivePacket(const String& lDN, const uint8_t* lPacket, int32_t lSize) {
    OutShareLivePacket(lDN, lPacket, lSize, TRect{});
}

void TvxConference::OutShareLivePacket(const String& lDN, const TBytes& lPacket) {
    OutShareLivePacket(lDN, lPacket.data(), int32_t(lPacket.size()), TRect{});
}

void TvxConference::OutShareLivePointer(const String& lDN, const TPoint& lWorldPoint, int32_t lCursorHashCode,
                                        bool lMouseDown, const TBytes& lCursorImage, const TPoint& lCursorHotSpot) {
    Guarded(this, u"OutShareLivePointer", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetInteger(kPointerX, lWorldPoint.X);
        w.SetInteger(kPointerY, lWorldPoint.Y);
        w.SetInteger(kCursorHash, lCursorHashCode);
        w.SetBoolean(kMouseDown, lMouseDown);
        // A new shape goes out under its own command and returns before the clearing below. Later
        // positions carry only its hash, so a dropped image would leave the receivers without that
        // shape.
        if (!lCursorImage.empty()) {
            w.SetByteArray(kCursorImage, lCursorImage);
            w.SetInteger(kHotSpotX, lCursorHotSpot.X);
            w.SetInteger(kHotSpotY, lCursorHotSpot.Y);
            OutData(w.ToByteArray(), cShareLivePointerImage, tcpData);
            return;
        }
        // Dropping the stale position and queueing the new one under one lock keeps a single one waiting.
        WithActive(tcpData, [&](TvxTCPSession& s) {
            // Clears by command and DN, so waiting positions of other shares stay. The DN is
            // queued with the message as its value, because the next call could not find it
            // otherwise.
            s.OutClear(cShareLivePointer, lDN);
            s.OutData(w.ToByteArray(), cShareLivePointer, TTCPCommandValues{lDN});
        });
    });
}

void TvxConference::OutShareLiveMarquee(const String& lDN, const TRect& lWorldRect, bool lEnable) {
    Guarded(this, u"OutShareLiveMarquee", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetRect(kMarquee, lWorldRect);
        w.SetBoolean(kMarqueeShown, lEnable);
        WithActive(tcpData, [&](TvxTCPSession& s) {
            // Only the last state matters, so a message that hides the marquee also replaces a
            // waiting one that shows it.
            s.OutClear(cShareLiveMarquee, lDN);
            s.OutData(w.ToByteArray(), cShareLiveMarquee, TTCPCommandValues{lDN});
        });
    });
}

// Nothing is cleared from the queue here, unlike for the pointer: each packet is a different piece
// of the sound, and a later one can't stand in for it.
void TvxConference::OutShareLiveAudio(const String& lDN, const uint8_t* lPacket, int32_t lSize) {
    Guarded(this, u"OutShareLiveAudio", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetByteArray(kAudioPacket, lPacket, lSize);
        OutData(w.ToByteArray(), cShareLiveAudio, tcpData);
    });
}

void TvxConference::OutShareLiveAudio(const String& lDN, const TBytes& lPacket) {
    OutShareLiveAudio(lDN, lPacket.data(), int32_t(lPacket.size()));
}

void TvxConference::OutShareAnnotations(const String& lDN, const TBytes& lData) {
    Guarded(this, u"OutShareAnnotations", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetByteArray(kAnnotationData, lData);
        w.SetInteger(kAnnotationCheck, AnnotationCheck(lData));
        OutData(w.ToByteArray(), cShareAnnotations, tcpData);
    });
}

// The same message with the DN of one participant added. The tests find the DN of the participant
// who became ready in this field.
void TvxConference::OutShareAnnotations(const String& lDN, const TBytes& lData, const String& lUserDN) {
    Guarded(this, u"OutShareAnnotations", [&] {
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(kShareDN, lDN);
        w.SetByteArray(kAnnotationData, lData);
        w.SetInteger(kAnnotationCheck, AnnotationCheck(lData));
        w.SetUnicodeString(kUserDN, lUserDN);
        OutData(w.ToByteArray(), cShareAnnotations, tcpData);
    });
}

void TvxConference::InShareLivePacket(const TBytes& lData) {
    Guarded(this, u"InShareLivePacket", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        if (dn.empty()) return;
        FShares->AddLivePacket(dn, r.GetByteArray(kPacket), r.GetRect(kBoundary));
    });
}

void TvxConference::InShareLivePointer(const TBytes& lData) {
    Guarded(this, u"InShareLivePointer", [&] {
        const TvxExtensibleStringGetter r(lData);
        const TBytes image = r.GetByteArray(kCursorImage);
        // The hot spot belongs to the image, so without one it is not read and stays at 0, 0.
        const TPoint hotSpot = image.empty() ? TPoint{} : TPoint{r.GetInteger(kHotSpotX), r.GetInteger(kHotSpotY)};
        FShares->SetPointer(r.GetUnicodeString(kShareDN), TPoint{r.GetInteger(kPointerX), r.GetInteger(kPointerY)},
                            r.GetInteger(kCursorHash), r.GetBoolean(kMouseDown), image, hotSpot);
    });
}

void TvxConference::InShareLivePointerSync(const TBytes& lData) {
    Guarded(this, u"InShareLivePointerSync", [&] {
        const String dn = TvxExtensibleStringGetter(lData).GetUnicodeString(kShareDN);
        // Takes only the DN from the message and asks the share for the position, already
        // converted to the view. In the tests 5000, 5000 on a share of 64 by 48 becomes 32, 24. If
        // a newer position has been stored meanwhile, that one is reported.
        const TPoint p = FShares->GetPointerWorldToPoint(dn);
        Raise(OnShareLivePointerPosition, this, dn, p.X, p.Y);
    });
}

void TvxConference::InShareLivePointerImages(const TBytes& lData) {
    Guarded(this, u"InShareLivePointerImages", [&] {
        const TvxExtensibleStringGetter r(lData);
        // The number of hashes is the number of shapes, and the i-th hash, image and hot spot
        // belong together. The sender must write all four fields for every shape, with an empty
        // image if there is none, or the later ones shift against each other.
        const int32_t n = r.GetTypeCount(kCursorHash);
        for (int32_t i = 0; i < n; ++i) {
            const TBytes image = r.GetByteArray(kCursorImage, i);
            if (!image.empty())
                FShares->GetCursors().AddCursor(r.GetInteger(kCursorHash, i), image,
                                                TPoint{r.GetInteger(kHotSpotX, i), r.GetInteger(kHotSpotY, i)});
        }
    });
}

void TvxConference::InShareLiveMarquee(const TBytes& lData) {
    Guarded(this, u"InShareLiveMarquee", [&] {
        const TvxExtensibleStringGetter r(lData);
        FShares->SetMarquee(r.GetUnicodeString(kShareDN), r.GetRect(kMarquee), r.GetBoolean(kMarqueeShown));
    });
}

void TvxConference::InShareLiveAudio(const TBytes& lData) {
    Guarded(this, u"InShareLiveAudio", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        if (!dn.empty()) FShares->AddLiveAudio(dn, r.GetByteArray(kAudioPacket));
    });
}

void TvxConference::InShareAnnotations(const TBytes& lData) {
    Guarded(this, u"InShareAnnotations", [&] {
        const TvxExtensibleStringGetter r(lData);
        const String dn = r.GetUnicodeString(kShareDN);
        const TBytes data = r.GetByteArray(kAnnotationData);
        int32_t check = 0;
        // A message without a check value is accepted as it is. One whose value differs is
        // reported and dropped, because damaged data must not reach the annotator. Empty data with
        // the value 0 matches and is passed on.
        if (r.TryGetInteger(kAnnotationCheck, check) && check != AnnotationCheck(data)) {
            OutStep(cStepAnnotationMismatch, String(), TBytes{});
            return;
        }
        if (!dn.empty()) FShares->AddAnnotationData(dn, data);
    });
}

IvxShareAnnotator* TvxConference::GetShareAnnotator(const String& lShareDN) {
    return Guarded(this, u"GetShareAnnotator", static_cast<IvxShareAnnotator*>(nullptr),
                   [&] { return FShares->GetAnnotator(lShareDN); });
}

bool TvxConference::GetShareAnnotationMode(const String& lShareDN) {
    return Guarded(this, u"GetShareAnnotationMode", false, [&] {
        IvxShareAnnotator* annotator = FShares->GetAnnotator(lShareDN);
        // A share without an annotator counts as not being edited.
        return annotator && annotator->GetEditMode();
    });
}

void TvxConference::ValidateAnnotationMode() {
    Guarded(this, u"ValidateAnnotationMode", [&] { FShares->ValidateAnnotationMode(); });
}

void TvxConference::PutLiveAnnotatorsInViewMode() {
    Guarded(this, u"PutLiveAnnotatorsInViewMode", [&] {
        if (IvxLiveShares* live = FShares->GetLiveShares()) live->PutAnnotatorsInViewMode();
    });
}
