#include "client/logic/HX.Logic.Chat.h"

#include <algorithm>
#include <span>

#include "client/logic/HX.Chat.h"
#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.View.Main.h"
#include "common/Shared.Settings.h"
#include "common/Shared.VCSConferenceTypes.h"
#include "common/vxCommon.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"

namespace {

TChatLogic* gChatLogic = nullptr; // main thread

const char16_t* const cAllUsersCN = u"All Users";
constexpr TAlphaColor cOpaque = 0xFF000000;

// The chat font data as a table: each entry written from and read into a font.
struct TFontDataEntry {
    int32_t Key;
    void (*Write)(TvxExtensibleStringSetter& lWriter, int32_t lKey, const TFontSettings& lFont);
    // Only when the data holds the key.
    void (*Read)(const TvxExtensibleStringGetter& lReader, int32_t lKey, TFontSettings& lFont);
};

template <bool (TFontSettings::*Get)() const, void (TFontSettings::*Set)(bool)>
TFontDataEntry StyleEntry(int32_t lKey) {
    return {lKey, [](TvxExtensibleStringSetter& w, int32_t k, const TFontSettings& f) { w.SetBoolean(k, (f.*Get)()); },
            [](const TvxExtensibleStringGetter& r, int32_t k, TFontSettings& f) {
                bool v = false;
                if (r.TryGetBoolean(k, v)) (f.*Set)(v);
            }};
}

const TFontDataEntry cFontData[] = {
    {TChatLogic::cFontSize,
     [](TvxExtensibleStringSetter& w, int32_t k, const TFontSettings& f) { w.SetSingle(k, f.GetSize()); },
     [](const TvxExtensibleStringGetter& r, int32_t k, TFontSettings& f) {
         float v = 0;
         // The sender's size is drawn here: one out of the list's range could not be laid out.
         if (r.TryGetSingle(k, v)) f.SetSize(TFontSettings::LimitFontSize(v));
     }},
    {TChatLogic::cFontColor,
     [](TvxExtensibleStringSetter& w, int32_t k, const TFontSettings& f) {
         w.SetInteger(k, int32_t(f.GetAlphaColor()));
     },
     [](const TvxExtensibleStringGetter& r, int32_t k, TFontSettings& f) {
         int32_t v = 0;
         if (r.TryGetInteger(k, v)) f.SetAlphaColor(TAlphaColor(v));
     }},
    StyleEntry<&TFontSettings::GetIsBold, &TFontSettings::SetIsBold>(TChatLogic::cFontBold),
    StyleEntry<&TFontSettings::GetIsItalic, &TFontSettings::SetIsItalic>(TChatLogic::cFontItalic),
    StyleEntry<&TFontSettings::GetIsUnderline, &TFontSettings::SetIsUnderline>(TChatLogic::cFontUnderline),
    StyleEntry<&TFontSettings::GetIsStrikeout, &TFontSettings::SetIsStrikeout>(TChatLogic::cFontStrikeOut),
};

// The meeting's chat colour text as an opaque colour.
TAlphaColor MeetingChatColor(const TVCSConferenceData& lData) {
    return ColorTextToAlphaColor(lData.GetChatFontColor(), 100) | cOpaque;
}

} // namespace

TChatLogic::TChatLogic(TvxConference* lConference, TAttendeeLogic* lAttendees)
    : FConference(lConference), FAttendees(lAttendees) {
    EventDispatcher()->RegisterEvent(cEventMainFormClosing, MakeMethod(this, &TChatLogic::MainFormClosing));
}

TChatLogic::~TChatLogic() {
    if (gChatLogic == this) gChatLogic = nullptr;
    EventDispatcher()->UnRegisterEvent(cEventMainFormClosing, MakeMethod(this, &TChatLogic::MainFormClosing));
    Guarded(this, u"Destroy", [&] {
        FChats.reset();
        FChatsToDelete.reset();
    });
}

void TChatLogic::MainFormClosing(TObject*, const String&) {
    if (gChatLogic == this) gChatLogic = nullptr;
    delete this;
}

TvxConference* TChatLogic::Engine() const {
    if (FConference) return FConference;
    const TDataModuleConference* module = DataModuleConference();
    return module ? &module->GetConference() : nullptr;
}

TAttendeeLogic& TChatLogic::Attendees() const {
    return FAttendees ? *FAttendees : *AttendeeLogic();
}

void TChatLogic::Initialize(IViewChats* lViewChats) {
    Guarded(this, u"Initialize", [&] {
        FViewChats = lViewChats;
        FConference = Engine();
        FChats = std::make_unique<TChats>(FConference, lViewChats);
        FChatsToDelete = std::make_unique<TStringList>();
    });
}

void TChatLogic::Finalize() {
    Guarded(this, u"Finalize", [&] { FViewChats = nullptr; });
}

// ---------------------------------------------------------------- engine events

void TChatLogic::ConferenceChatAdd(TObject*, const String& lChatDN) {
    Guarded(this, u"ConferenceChatAdd", [&] {
        if (!FChats) return;
        const bool isNew = FChats->Add(lChatDN);
        if (FViewMain) FViewMain->ShowChat(isNew);
        // A chat somebody else opened joins the tabs without taking the focus, unless it is the only one.
        if (FChats->Count() == 1 || AnsiSameText(GetOwner(lChatDN), Attendees().GetMyDN())) FChats->Show(lChatDN);
    });
}

void TChatLogic::DeleteChat(const String& lChatDN) {
    Guarded(this, u"DeleteChat", [&] {
        // A chat not held changes nothing, not even the panel (a repeated close must not hide it twice).
        if (!FChats || !FChats->Delete(lChatDN)) return;
        if (FChats->Count() == 0 && FViewMain) FViewMain->HideChat();
    });
}

void TChatLogic::ConferenceChatDelete(TObject*, const String& lChatDN) {
    Guarded(this, u"ConferenceChatDelete", [&] {
        if (!FChats) return;
        if (FChats->CanDelete(lChatDN))
            DeleteChat(lChatDN);
        else
            FChatsToDelete->Add(lChatDN);
    });
}

void TChatLogic::ConferenceChatText(TObject*, const String& lChatDN, const String& lUserDN, const String& lUserCN,
                                    const TBytes& lRtfData, const String& lText) {
    Guarded(this, u"ConferenceChatText", [&] {
        if (FChats) FChats->AddText(lChatDN, lUserDN, lText, lRtfData, lUserCN);
    });
}

void TChatLogic::CheckPendingChatDeletes() {
    Guarded(this, u"CheckPendingChatDeletes", [&] {
        if (!FChats || !FChatsToDelete) return;
        for (int i = FChatsToDelete->GetCount() - 1; i >= 0; --i) {
            const String dn = FChatsToDelete->Get(i);
            if (!FChats->CanDelete(dn)) continue;
            DeleteChat(dn);
            FChatsToDelete->Delete(i);
        }
    });
}

// ---------------------------------------------------------------- commands

void TChatLogic::StartChat(const String& lChatCN, bool lHosts, bool lPresenters, bool lParticipants,
                           const TStringDynArray& lUserDNs) {
    Guarded(this, u"StartChat", [&] {
        TvxConference* engine = Engine();
        if (!engine) return;
        String cn = lChatCN;
        String dns;
        if (!lUserDNs.empty()) {
            cn.clear();
            for (size_t i = 0; i < lUserDNs.size(); ++i) {
                if (i > 0) {
                    cn += u"; ";
                    dns += u";";
                }
                cn += engine->GetUserCN(lUserDNs[i]);
                dns += lUserDNs[i];
            }
        }
        // The chat appears only when the server's copy comes back as the engine's chat-added event.
        engine->OpenChat(NewCompactGuidString(), cn, lHosts, lPresenters, lParticipants, dns);
    });
}

void TChatLogic::StartChatToAllUsers() {
    Guarded(this, u"StartChatToAllUsers", [&] { StartChat(cAllUsersCN, true, true, true, {}); });
}

void TChatLogic::StartChatToSpecificUsers(const TStringDynArray& lUserDNs) {
    Guarded(this, u"StartChatToSpecificUsers", [&] { StartChat(String(), false, false, false, lUserDNs); });
}

void TChatLogic::StopChat(const String& lChatDN) {
    Guarded(this, u"StopChat", [&] {
        if (IsStopChatEnable(lChatDN)) Engine()->CloseChat(lChatDN);
    });
}

void TChatLogic::SetChatText(const String& lChatDN, const String& lText, const TBytes& lRtfData) {
    Guarded(this, u"SetChatText", [&] {
        if (TvxConference* engine = Engine()) engine->SetChatText(lChatDN, lText, lRtfData);
    });
}

void TChatLogic::SetCanDelete(const String& lChatDN, bool lCanDelete) {
    Guarded(this, u"SetCanDelete", [&] {
        if (FChats) FChats->CanDelete(lChatDN, lCanDelete);
    });
}

// ---------------------------------------------------------------- chats

TStringDynArray TChatLogic::GetDNs() {
    return Guarded(this, u"GetDNs", TStringDynArray(), [&] { return FChats ? FChats->GetDNs() : TStringDynArray(); });
}

int32_t TChatLogic::GetUnreadCount() {
    return Guarded(this, u"GetUnreadCount", 0, [&] {
        int32_t total = 0;
        for (const String& dn : GetDNs())
            total += GetUnreadCount(dn);
        return total;
    });
}

int32_t TChatLogic::GetUnreadCount(const String& lChatDN) {
    return Guarded(this, u"GetUnreadCount", 0, [&] { return FChats ? FChats->GetUnread(lChatDN) : 0; });
}

void TChatLogic::ClearUnreadCount(const String& lChatDN) {
    Guarded(this, u"ClearUnreadCount", [&] {
        if (FChats && FChats->GetUnread(lChatDN) != 0) FChats->ClearUnread(lChatDN);
    });
}

bool TChatLogic::IsActivated(const String& lChatDN) {
    return Guarded(this, u"IsActivated", false, [&] { return FChats && FChats->IsActivated(lChatDN); });
}

String TChatLogic::GetOwner(const String& lChatDN) {
    return Guarded(this, u"GetOwner", String(), [&] {
        TvxConference* engine = Engine();
        return engine ? engine->GetChatOwner(lChatDN) : String();
    });
}

String TChatLogic::GetTranslatedCN(const String& lChatDN) {
    return Guarded(this, u"GetTranslatedCN", String(), [&] {
        TvxConference* engine = Engine();
        if (!engine) return String();
        const String cn = engine->GetChatCN(lChatDN);
        static const struct {
            const char16_t* Lower;
            const char16_t* Text;
        } cNames[] = {
            {u"all users", u"All Attendees"},
            {u"all hosts", u"All Hosts"},
            {u"all hosts and presenters", u"All Hosts and Presenters"},
        };
        const String lower = AnsiLowerCase(cn);
        for (const auto& n : cNames)
            if (lower == n.Lower) return TLanguage::TranslateText(n.Text);
        return cn;
    });
}

// ---------------------------------------------------------------- fonts

TBytes TChatLogic::CreateRtfData(const TFontSettings& lFontSettings) {
    return GuardedRoutine(u"CreateRtfData", TBytes(), [&] {
        TvxExtensibleStringSetter w;
        for (const TFontDataEntry& e : cFontData)
            e.Write(w, e.Key, lFontSettings);
        return w.ToByteArray();
    });
}

TBytes TChatLogic::CreateRtfData(float lSize, TAlphaColor lColor, bool lBold, bool lItalic, bool lUnderline,
                                 bool lStrikeOut) {
    return CreateRtfData(TFontSettings(lSize, lColor, lBold, lItalic, lUnderline, lStrikeOut));
}

void TChatLogic::AssignFontSetting(TFontSettings* lFontSettings) {
    Guarded(this, u"AssignFontSetting", [&] {
        TvxConference* engine = Engine();
        if (!lFontSettings || !engine) return;
        const TVCSConferenceData& data = engine->GetData();
        THXSettingsDao& dao = GetSettingsDao();
        lFontSettings->SetSize(IsFontSizeAvailable() && dao.ExistChatFontSize()
                                   ? dao.GetChatFontSize()
                                   : TFontSettings::LimitFontSize(float(data.GetChatFontSize())));
        lFontSettings->SetAlphaColor(IsFontColorAvailable() && dao.ExistChatFontColor() ? dao.GetChatFontColor()
                                                                                        : MeetingChatColor(data));
        lFontSettings->SetIsBold(dao.GetChatFontStyleBold());
        lFontSettings->SetIsItalic(dao.GetChatFontStyleItalic());
        lFontSettings->SetIsUnderline(dao.GetChatFontStyleUnderline());
        lFontSettings->SetIsStrikeout(dao.GetChatFontStyleStrikeOut());
    });
}

void TChatLogic::AssignFontSetting(const TBytes& lRtfData, TFontSettings* lFontSettings) {
    Guarded(this, u"AssignFontSetting", [&] {
        if (!lFontSettings) return;
        TvxConference* engine = Engine();
        const bool fixedSize = !IsFontSizeAvailable() && engine;
        const bool fixedColor = !IsFontColorAvailable() && engine;
        lFontSettings->SetSize(fixedSize ? TFontSettings::LimitFontSize(float(engine->GetData().GetChatFontSize()))
                                         : TFontSettings::DefaultFontSize);
        lFontSettings->SetAlphaColor(fixedColor ? MeetingChatColor(engine->GetData())
                                                : TFontSettings::DefaultFontColor);
        lFontSettings->SetFontStyles(TFontStyles());
        // What the sender chose wins, even where the meeting fixes the font.
        if (lRtfData.empty()) return;
        const TvxExtensibleStringGetter r(lRtfData);
        for (const TFontDataEntry& e : cFontData)
            e.Read(r, e.Key, *lFontSettings);
    });
}

void TChatLogic::SetFontSettingsSize(float lSize) {
    Guarded(this, u"SetFontSettingsSize", [&] { GetSettingsDao().SetChatFontSize(lSize); });
}

void TChatLogic::SetFontSettingsColor(TAlphaColor lColor) {
    Guarded(this, u"SetFontSettingsColor", [&] { GetSettingsDao().SetChatFontColor(lColor); });
}

void TChatLogic::SetFontSettingsStyle(TFontStyles lStyles) {
    Guarded(this, u"SetFontSettingsStyle", [&] {
        THXSettingsDao& dao = GetSettingsDao();
        dao.SetChatFontStyleBold(lStyles.Contains(fsBold));
        dao.SetChatFontStyleItalic(lStyles.Contains(fsItalic));
        dao.SetChatFontStyleUnderline(lStyles.Contains(fsUnderline));
        dao.SetChatFontStyleStrikeOut(lStyles.Contains(fsStrikeOut));
    });
}

// ---------------------------------------------------------------- predicates

bool TChatLogic::IsChatAvailable() {
    return Guarded(this, u"IsChatAvailable", false, [&] {
        TvxConference* engine = Engine();
        return engine && engine->GetData().GetFeatures().FChat;
    });
}

bool TChatLogic::IsFontSizeAvailable() {
    return Guarded(this, u"IsFontSizeAvailable", false,
                   [&] { return IsChatAvailable() && !Engine()->GetData().GetChatFontSizeReadOnly(); });
}

bool TChatLogic::IsFontColorAvailable() {
    return Guarded(this, u"IsFontColorAvailable", false,
                   [&] { return IsChatAvailable() && !Engine()->GetData().GetChatFontColorReadOnly(); });
}

bool TChatLogic::IsFontSettingsAvailable() {
    return Guarded(this, u"IsFontSettingsAvailable", false,
                   [&] { return IsFontSizeAvailable() || IsFontColorAvailable(); });
}

bool TChatLogic::HasChatPrivilege() {
    return Engine() && Attendees().GetMyPrivileges().Contains(prChat);
}

bool TChatLogic::IsNewChatEnable() {
    return Guarded(this, u"IsNewChatEnable", false, [&] { return HasChatPrivilege(); });
}

bool TChatLogic::IsNewChatEnable(const String& lUserDN) {
    return Guarded(this, u"IsNewChatEnable", false, [&] {
        TAttendeeLogic& a = Attendees();
        return HasChatPrivilege() && !a.IsSelf(lUserDN) && !a.IsCallOnlyUser(lUserDN) && !a.IsRoomSystemUser(lUserDN);
    });
}

bool TChatLogic::IsNewChatEnable(const TStringDynArray& lUserDNs) {
    return Guarded(this, u"IsEnabledPrivateChat", false, [&] {
        return !lUserDNs.empty() &&
               std::all_of(lUserDNs.begin(), lUserDNs.end(), [&](const String& dn) { return IsNewChatEnable(dn); });
    });
}

bool TChatLogic::IsStopChatEnable(const String& lChatDN) {
    return Guarded(this, u"IsStopChatEnable", false, [&] {
        TAttendeeLogic& a = Attendees();
        return HasChatPrivilege() && (a.IsMyUserLevelHost() || AnsiSameText(GetOwner(lChatDN), a.GetMyDN()));
    });
}

// ---------------------------------------------------------------- singleton

TChatLogic* ChatLogic() {
    if (!gChatLogic) gChatLogic = new TChatLogic();
    return gChatLogic;
}

bool HasChatLogic() {
    return gChatLogic != nullptr;
}
