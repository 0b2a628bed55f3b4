/*
 * Keeps a TUser for each attendee by DN and carries the panel's commands to the conference engine.
 * Add and Delete maintain the map under FLock, while Lock and Unlock lend a single entry to
 * outside callers. A talk start reported by the engine is posted to the main thread and wakes the
 * paint timer, whose tick compares each attendee's marks with the engine, repaints the rows that
 * changed and stops itself once no mark is lit. The commands read the view's selection or take DNs
 * from the caller, ask through the dialog view where needed, and then call the engine.
 */
#include "client/logic/HX.Users.h"

#include <algorithm>

#include "client/logic/HX.View.Attendees.h"
#include "client/logic/Shared.View.Dialog.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "platform/rtl/DateUtils.h"

namespace {

constexpr uint32_t cPaintIntervalMs = 250;
// How long a congestion report keeps the mark lit, limit included: a report 3000 ms old still
// counts, one of 3001 ms does not.
constexpr int64_t cCongestedMs = 3000;
// The result that confirms an expulsion, "Expel" being the first of the custom buttons; with any
// other result nobody is expelled.
constexpr int32_t cExpel = cCustomButtonResult;

} // namespace

// ---------------------------------------------------------------- TUser

TUser::TUser(TvxConference* lConference, const String& lDN)
    : FConference(lConference), FDN(lDN), FCreatedAt(LogicClock()->GetUTCNow()) {
    // A snapshot, unlike GetCN, GetLevel and GetPrivileges, which ask the engine on each call.
    FUserKinds = FConference->GetUsers().GetKind(FDN);
}

String TUser::GetCN() {
    return Guarded(this, u"GetCN", String(), [&] { return FConference->GetUserCN(FDN); });
}

TUserLevel TUser::GetLevel() {
    return Guarded(this, u"GetLevel", ulParticipant, [&] { return FConference->GetUsers().GetLevel(FDN); });
}

TPrivileges TUser::GetPrivileges() {
    return Guarded(this, u"GetPrivileges", TPrivileges(), [&] { return FConference->GetUsers().GetPrivileges(FDN); });
}

// ---------------------------------------------------------------- TUsers

bool TUsers::TNoCaseLess::operator()(const String& a, const String& b) const {
    // Spellings that differ only in case are not less than each other either way, so the map takes
    // "CN=Pc1" and "cn=pc1" as one key.
    return AnsiCompareText(a, b) < 0;
}

TUsers::TUsers(TvxConference* lConference)
    : FConference(lConference), FSelf(std::make_shared<std::atomic<TUsers*>>(this)) {
    FPaintTimer = std::make_unique<TLogicTimer>();
    FPaintTimer->SetInterval(cPaintIntervalMs);
    FPaintTimer->OnTimer = [this](TObject* Sender) { TimerPaintTimer(Sender); };
    if (FConference)
        FConference->GetUsers().SetOnTalkStart([lSelf = FSelf](const String&) {
            TThreadQueue::Main()->Post([lSelf] {
                if (TUsers* users = lSelf->load()) users->WakePaintTimer();
            });
        });
}

TUsers::~TUsers() {
    // Cleared before the handler is removed, so a talk start that is reported or already queued
    // during destruction finds null and leaves the timer alone.
    FSelf->store(nullptr);
    if (FConference) FConference->GetUsers().SetOnTalkStart(nullptr);
    FPaintTimer->SetEnabled(false);
    TLockGuard g(FLock);
    FUsers.clear();
}

void TUsers::Add(const String& lUserDN) {
    Guarded(this, u"Add", [&] {
        TLockGuard g(FLock);
        auto& user = FUsers[lUserDN];
        // Adding a known DN again keeps the existing TUser with its marks, progress and creation
        // time; a new object is made only for a new entry.
        if (!user) user = std::make_unique<TUser>(FConference, lUserDN);
    });
}

void TUsers::Delete(const String& lUserDN) {
    Guarded(this, u"Delete", [&] {
        // Declared before the guard and so destroyed after it: the TUser is freed once the lock
        // has been released.
        std::unique_ptr<TUser> gone;
        TLockGuard g(FLock);
        const auto it = FUsers.find(lUserDN);
        if (it == FUsers.end()) return;
        gone = std::move(it->second);
        FUsers.erase(it);
    });
}

bool TUsers::Lock(const String& lUserDN, TUser*& lUser) {
    lUser = nullptr;
    // Entered by hand because on success the lock must outlive this method; a scoped guard would
    // release it on return and leave the caller with an unprotected pointer.
    FLock.Enter();
    const auto it = FUsers.find(lUserDN);
    if (it != FUsers.end()) {
        lUser = it->second.get();
        return true;
    }
    // A miss releases the lock here, so the caller must call Unlock only after a true result.
    FLock.Leave();
    return false;
}

void TUsers::Unlock() {
    FLock.Leave();
}

std::vector<String> TUsers::GetDNs() {
    return Guarded(this, u"GetDNs", std::vector<String>(), [&] {
        TLockGuard g(FLock);
        std::vector<String> dns;
        dns.reserve(FUsers.size());
        for (const auto& [dn, user] : FUsers)
            dns.push_back(dn);
        return dns;
    });
}

void TUsers::Paint(const String& lUserDN) {
    Guarded(this, u"Paint", [&] {
        if (!FView) return;
        // An empty DN skips the lookup and goes on to the view; a DN that is not in the map is
        // dropped without a repaint.
        if (!lUserDN.empty()) {
            bool present = false;
            {
                // The inner block limits the lock to the lookup, so PaintUser runs without it.
                TLockGuard g(FLock);
                present = FUsers.count(lUserDN) != 0;
            }
            if (!present) return;
        }
        FView->PaintUser(lUserDN);
    });
}

void TUsers::TimerPaintTimer(TObject*) {
    Guarded(this, u"TimerPaintTimer", [&] {
        // GetDNs takes and releases the lock itself. An attendee can be deleted before the lock is
        // taken again below, which is why each DN is looked up once more and skipped when missing.
        const std::vector<String> dns = GetDNs();
        // Read once, so that every attendee in this tick is measured against the same moment.
        const TDateTime now = LogicClock()->GetUTCNow();
        TLockGuard g(FLock);
        bool lit = false;
        for (const String& dn : dns) {
            const auto it = FUsers.find(dn);
            if (it == FUsers.end()) continue;
            TUser& user = *it->second;
            bool changed = false;
            const bool active = FConference->GetUserAudioActive(dn);
            if (active != user.GetAudioActive()) {
                user.SetAudioActive(active);
                changed = true;
            }
            // Zero means no report was ever made, and such a user is left out of the ageing. For
            // others the mark follows the age of the last report: set on the first tick after it,
            // cleared on the first tick past the limit.
            if (user.GetLastCongestedTime().Value() > 0) {
                const bool congested = MilliSecondsBetween(now, user.GetLastCongestedTime()) <= cCongestedMs;
                if (congested != user.GetCongested()) {
                    user.SetCongested(congested);
                    changed = true;
                }
            }
            if (changed && !dn.empty() && FView) FView->PaintUser(dn);
            // Collected for unchanged users too: a mark that stays lit needs further ticks, or
            // nothing would notice when it should go out.
            lit |= user.GetAudioActive() || user.GetCongested();
        }
        // Also reached with an empty list. WakePaintTimer starts the ticks again.
        if (!lit) FPaintTimer->SetEnabled(false);
    });
}

void TUsers::Expel(const std::vector<String>& lUserDNs) {
    Guarded(this, u"Expel", [&] {
        bool liveCall = false;
        for (const String& dn : lUserDNs) {
            TIntercallUserData intercall;
            // The intercall record is requested only for attendees of kind ukCall, and a call that
            // has already disconnected does not count. One live call settles the question for the
            // whole list.
            if (FConference->GetUsers().GetKind(dn).Contains(ukCall) &&
                FConference->GetUsers().GetIntercall(dn, intercall) && intercall.State != stDisconnected) {
                liveCall = true;
                break;
            }
        }
        const String title = Tr(u"Expel Attendees");
        const String text = Format(Tr(u"Are you sure you want to expel %s attendees from the meeting room?"),
                                   {IntToStr(int64_t(lUserDNs.size()))});
        const std::vector<String> buttons{Tr(u"Expel"), Tr(u"Don't expel")};
        bool hangup = false;
        // Three cases: a live call brings the dialog with the hang-up option, even for one
        // attendee; two or more attendees without one bring the plain question; a single attendee
        // without a live call is expelled unasked. When a question is due but no dialog view is
        // set, nobody is expelled.
        if (liveCall) {
            if (!FDialogView) return;
            // The option starts switched on. The value held after the dialog goes to SetUserExpel
            // for each DN, and without the dialog it stays false.
            hangup = true;
            if (FDialogView->TaskMessageDlgWithVerification(itConfirmation, title, text, Tr(u"Hangup phone call"),
                                                            hangup, buttons, TvxTaskButtons(), cDialogScreenCenter,
                                                            2) != cExpel)
                return;
        } else if (lUserDNs.size() >= 2) {
            if (!FDialogView) return;
            if (FDialogView->TaskMessageDlg(itConfirmation, title, text, buttons, TvxTaskButtons(), cDialogScreenCenter,
                                            nullptr, 2) != cExpel)
                return;
        }
        for (const String& dn : lUserDNs)
            FConference->SetUserExpel(dn, hangup);
    });
}

void TUsers::RequestRemoteControl(const String& lUserDN) {
    Guarded(this, u"RequestRemoteControl", [&] {
        if (!FView) return;
        // An empty argument means the attendee selected in the panel. The view is required even
        // when a DN is given, since its controls are updated at the end.
        const String dn = lUserDN.empty() ? SelectedDN() : lUserDN;
        if (dn.empty()) return;
        FConference->SetUserRequestRemotePC(dn);
        if (OnShowRequestStatus) OnShowRequestStatus(Tr(u"Remote Control"), FConference->GetUserCN(dn));
        // Set before UpdateControls, so a view that reads the pending flag during the update sees
        // the new state.
        FRemoteControlRequestPending = true;
        FView->UpdateControls();
    });
}

void TUsers::ResetRemoteControlRequest() {
    // Without a pending request the view is left alone, so calling this repeatedly costs no extra
    // updates.
    if (!FRemoteControlRequestPending) return;
    FRemoteControlRequestPending = false;
    if (FView) FView->UpdateControls();
}

void TUsers::RequestFileTransfer(const String& lUserDN) {
    Guarded(this, u"RequestFileTransfer", [&] {
        if (!FView || lUserDN.empty() || !FDialogView) return;
        // The report is needed for the UAC note below; an attendee without one gets neither the
        // question nor a request.
        TvxSystemInformation* info = FConference->GetUsers().GetSysInfo(lUserDN);
        if (!info) return;
        const String cn = FConference->GetUserCN(lUserDN);
        String text = Format(Tr(u"This option gives you access to the files of %s. This user will get the option "
                                u"to deny your request.\nDo you want to request Remote File Access from this user?"),
                             {cn});
        if (info->OperatingSystem().IntegrityLevel == ilMedium)
            text += u"\n\n" + Tr(u"Note that UAC is enabled on the remote computer. Access to certain folders may "
                                 u"be restricted.");
        if (FDialogView->TaskMessageDlg(itConfirmation, Tr(u"Confirm Remote File Access?"), text,
                                        {Tr(u"Yes"), Tr(u"No")}, TvxTaskButtons(), cDialogScreenCenter, nullptr,
                                        2) != cCustomButtonResult)
            return;
        FConference->SetUserRequestFileTransfer(lUserDN);
        if (OnShowRequestStatus) OnShowRequestStatus(Tr(u"Remote File Access"), cn);
    });
}

// Without a view the list is empty, so the commands that loop over it do nothing and need no check
// of their own.
std::vector<String> TUsers::SelectedDNs() {
    std::vector<String> dns;
    if (FView) FView->GetSelectedUserDNs(dns);
    return dns;
}

String TUsers::SelectedDN() {
    String dn;
    if (FView) FView->GetSelectedUserDN(dn);
    return dn;
}

void TUsers::AudioControl(TAudioState lState) {
    Guarded(this, u"AudioControl", [&] {
        for (const String& dn : SelectedDNs())
            FConference->SetUserAudioState(dn, lState);
    });
}

void TUsers::VideoControl(TVideoRequestState lState) {
    Guarded(this, u"VideoControl", [&] {
        for (const String& dn : SelectedDNs())
            FConference->SetUserVideoRequestState(dn, lState);
    });
}

// Replaces the whole privilege set of each selected attendee, whereas SetPrivilege adds or removes
// a single one and leaves the level alone.
void TUsers::Make(TUserLevel lLevel, TPrivileges lPrivileges) {
    Guarded(this, u"Make", [&] {
        for (const String& dn : SelectedDNs()) {
            FConference->SetUserLevel(dn, lLevel);
            FConference->SetUserPrivileges(dn, lPrivileges);
        }
    });
}

void TUsers::SetPrivilege(TPrivilege lPrivilege, bool lEnable) {
    Guarded(this, u"SetPrivilege", [&] {
        for (const String& dn : SelectedDNs())
            if (lEnable)
                FConference->AddUserPrivilege(dn, lPrivilege);
            else
                FConference->DeleteUserPrivilege(dn, lPrivilege);
    });
}

void TUsers::Hangup() {
    Guarded(this, u"Hangup", [&] {
        for (const String& dn : SelectedDNs())
            FConference->CallHangup(dn);
    });
}

void TUsers::HangupSip() {
    Guarded(this, u"HangupSip", [&] {
        for (const String& dn : SelectedDNs())
            FConference->SipHangup(dn);
    });
}

// Acts on the single selected attendee, unlike the commands above, which go through the whole
// selection.
void TUsers::NetworkTool(TNetworkTool lTool) {
    Guarded(this, u"NetworkTool", [&] {
        if (!FView) return;
        const String dn = SelectedDN();
        if (!dn.empty()) FConference->SetUserRequestNetworkTool(dn, lTool, true);
    });
}

std::vector<String> TUsers::StartChat() {
    return Guarded(this, u"StartChat", std::vector<String>(), [&] {
        std::vector<String> dns = SelectedDNs();
        // Without a view the result is empty and lacks even the own DN. With a view and nothing
        // selected it holds the own DN alone.
        if (!FView) return dns;
        const String self = FConference->GetDN();
        // Compared without case, like the keys of FUsers, so another spelling of the own DN does
        // not add it a second time.
        if (std::none_of(dns.begin(), dns.end(), [&](const String& dn) { return AnsiSameText(dn, self); }))
            dns.push_back(self);
        return dns;
    });
}
