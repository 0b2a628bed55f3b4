/*
 * Keeps the signed-in user's name, message, state and picture, and passes them on to the own
 * contact record or to the window callbacks. The setters for name and message just store; the
 * matching DoUpdate call then hands the stored value to the record, so the setter has to run
 * first. Favourites are read through a data object that may be absent, which gives an empty list.
 * The autostart switch has no flag in memory: the desktop entry on disk is the state, written or
 * deleted by the setter and parsed again by the getter. A selection of groups and contacts is
 * flattened by contact ID.
 */
#include "contacts/logic/LQ.Logic.MyAccount.h"

#include <algorithm>

#include "common/vxLog.h"
#include "contacts/logic/LQ.Clock.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"
#include "platform/win/DesktopEntries.h"

// ---------------------------------------------------------------- my account

TMyAccountLogic::TMyAccountLogic() : FSelfPicture(std::make_unique<TMemoryStream>()) {}

TMyAccountLogic::~TMyAccountLogic() = default;

String TMyAccountLogic::GetSelfMessage() const {
    // The typed text stays in FSelfMessage while the flag is set, so resetting the flag brings it
    // back without a new SetSelfMessage.
    return FEditPersonalMessageEmpty ? String() : FSelfMessage;
}

void TMyAccountLogic::DoUpdateCN() {
    Guarded(this, u"DoUpdateCN", [&] {
        TOIDs* oids = GetOIDs();
        // Without a contact model or an own record nothing goes out, and the name stays in FSelfCN
        // for a later call.
        if (TMemberOID* self = oids ? oids->GetSelfTOID() : nullptr) self->SetCN(FSelfCN);
    });
}

void TMyAccountLogic::DoUpdateMessages() {
    Guarded(this, u"DoUpdateMessages", [&] {
        TOIDs* oids = GetOIDs();
        if (TMemberOID* self = oids ? oids->GetSelfTOID() : nullptr) self->SetDisplayMessage(FSelfMessage);
    });
}

void TMyAccountLogic::DoUpdateStatus() {
    // A further choice overwrites the tick, so just the latest one is pending; 0 stands for none.
    Guarded(this, u"ComboStateChangeComboStateChange", [&] { FStatusChangeTickCount = LQClock()->GetTickCount(); });
}

void TMyAccountLogic::SetSelfState(TPresenceState v) {
    Guarded(this, u"SetSelfState", [&] {
        // Stored before the callback, so a handler that asks GetSelfState already gets the new
        // value. The handler also runs when the state did not change.
        FSelfState = v;
        if (FOnShowSelfState) FOnShowSelfState(v);
    });
}

void TMyAccountLogic::SetSelfPicture(TStream& v) {
    Guarded(this, u"SetSelfPicture", [&] {
        // GetSelfPicture hands out the held stream itself. If that comes back as the argument,
        // Clear would wipe the source before it could be copied.
        if (&v != FSelfPicture.get()) {
            // The source may have been read before, so copying starts from its first byte.
            v.SetPosition(0);
            FSelfPicture->Clear();
            FSelfPicture->LoadFromStream(v);
        }
        // The handler gets the held stream, not a copy, and may leave the position at its end; the
        // rewind lets each showing read the whole picture.
        FSelfPicture->SetPosition(0);
        if (FOnShowSelfPicture) FOnShowSelfPicture(*FSelfPicture);
    });
}

String TMyAccountLogic::GetSelfDepartment() const {
    return Guarded(this, u"GetSelfDepartment", String(), [&] {
        TOIDs* oids = GetOIDs();
        TMemberOID* self = oids ? oids->GetSelfTOID() : nullptr;
        return self ? self->FDepartment : String();
    });
}

void TMyAccountLogic::AddFavoriteContact(const TGUID& lOid) {
    Guarded(this, u"AddFavoriteContact", [&] {
        if (FFavoriteData) FFavoriteData->AddFavorite(lOid);
    });
}

void TMyAccountLogic::RemoveFavoriteContact(const TGUID& lOid) {
    Guarded(this, u"RemoveFavoriteContact", [&] {
        if (FFavoriteData) FFavoriteData->RemoveFavorite(lOid);
    });
}

std::vector<TGUID> TMyAccountLogic::GetFavoriteContactIDs() {
    TXMLFavoriteInfo* info = FFavoriteData ? FFavoriteData->GetActiveFavoriteInfo() : nullptr;
    std::vector<TGUID>* list = info ? info->GetFavoritesList() : nullptr;
    // The caller gets a copy, so it can add or remove favourites while it walks the result.
    return list ? *list : std::vector<TGUID>();
}

bool TMyAccountLogic::IsFavoriteContact(const TGUID& lOid) {
    // Copies and searches the whole list on each call; code that tests many contacts does better
    // to fetch the IDs once.
    const std::vector<TGUID> ids = GetFavoriteContactIDs();
    return std::find(ids.begin(), ids.end(), lOid) != ids.end();
}

std::vector<std::unique_ptr<TSharedContact>> TMyAccountLogic::GetFavoriteList() {
    std::vector<std::unique_ptr<TSharedContact>> out;
    TOIDs* oids = GetOIDs();
    if (!oids) return out;
    // A favourite that the contact model does not hold is skipped, so the result can be shorter
    // than the ID list, though in the same order.
    for (const TGUID& id : GetFavoriteContactIDs())
        if (TBaseOid* oid = oids->GetTOid(id))
            out.push_back(std::make_unique<TLQContact>(std::make_unique<TNodeDataOids>(oid)));
    return out;
}

TMyAccountLogic& MyAccountLogic() {
    static TMyAccountLogic logic;
    return logic;
}

// ---------------------------------------------------------------- application settings

String TApplicationSettingLogic::AutostartFolder() {
    String config = GetEnvironmentVariable(u"XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is treated like an unset one, as the XDG rules ask. With
    // HOME=/home/u and no usable variable the result is /home/u/.config/autostart/; callers append
    // the file name directly, so the closing slash must stay.
    if (config.empty() || config[0] != u'/') config = GetEnvironmentVariable(u"HOME") + u"/.config";
    return config + u"/autostart/";
}

String TApplicationSettingLogic::ProgramPath() const {
    return FProgramPath.empty() ? ParamStr(0) : FProgramPath;
}

bool TApplicationSettingLogic::GetAutoRunAtStartUp() {
    return Guarded(this, u"GetAutoRunAtStartUp", false, [&] {
        TDesktopEntry entry;
        if (!LoadDesktopEntry(AutostartFolder() + cAutostartEntryName, entry)) return false;
        const std::vector<String> arguments = DesktopExecArguments(entry.Exec);
        // Just the program path counts, so further arguments in the entry do not matter. An entry
        // that starts another program reads as off although the file exists.
        return !arguments.empty() && AnsiLowerCase(arguments[0]) == AnsiLowerCase(ProgramPath());
    });
}

void TApplicationSettingLogic::SetAutoRunAtStartUp(bool v) {
    Guarded(this, u"SetAutoRunAtStartUp", [&] {
        const String program = ProgramPath();
        if (program.empty()) return;
        const String folder = AutostartFolder();
        const String file = folder + cAutostartEntryName;
        if (!v) {
            DeleteFile(file);
            return;
        }
        const String exec = DesktopExecValue(program);
        // An empty exec value means that the path cannot be written into an entry. Leaving here
        // creates neither folder nor file, so the switch keeps reading as it did.
        if (exec.empty() || !ForceDirectories(folder)) return;
        SaveDesktopEntry(file, {{u"Type", u"Application"},
                                {u"Name", u"LQ"},
                                {u"Comment", u"Signs in to the contact list when the desktop starts"},
                                {u"Exec", exec},
                                {u"Terminal", u"false"},
                                {u"X-GNOME-Autostart-enabled", u"true"}});
    });
}

bool TApplicationSettingLogic::GetHideOfflineContacts() {
    return GetActiveSettingsDao()->GetHideOfflineContacts();
}

void TApplicationSettingLogic::SetHideOfflineContacts(bool v) {
    GetActiveSettingsDao()->SetHideOfflineContacts(v);
}

TApplicationSettingLogic& ApplicationSettingLogic() {
    static TApplicationSettingLogic logic;
    return logic;
}

// ---------------------------------------------------------------- expansion

void TSharedContactLogic::Expand(const std::vector<TSharedBaseContact*>& lSelection,
                                 std::vector<TSharedContact*>& lTarget, bool& lHasGroup) {
    // Compares by ID, not by pointer, so two objects for the same contact count as one. The search
    // covers what lTarget held on entry too, because Expand does not clear it.
    auto append = [&lTarget](TSharedContact* c) {
        const TGUID id = c->GetID();
        for (TSharedContact* t : lTarget)
            if (t->GetID() == id) return;
        lTarget.push_back(c);
    };
    // A pass of its own, so the flag is complete before the first contact is appended. An empty
    // group sets it as well.
    lHasGroup = false;
    for (TSharedBaseContact* item : lSelection)
        if (dynamic_cast<TSharedContactGroup*>(item)) lHasGroup = true;
    for (TSharedBaseContact* item : lSelection) {
        if (auto* group = dynamic_cast<TSharedContactGroup*>(item)) {
            auto& contacts = group->GetContacts();
            // The group's list stays locked for the walk. For a selection of a group with A and B,
            // then B and C, lTarget receives A, B, C; it takes plain pointers and no ownership.
            contacts.Lock();
            for (TSharedContact* c : contacts)
                append(c);
            contacts.Unlock();
        } else if (auto* contact = dynamic_cast<TSharedContact*>(item)) {
            append(contact);
        }
    }
}

TSharedContactLogic& SharedContactLogic() {
    static TSharedContactLogic logic;
    return logic;
}
