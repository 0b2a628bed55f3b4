#include "contacts/logic/LQ.Logic.MyAccount.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "common/vxLog.h"
#include "contacts/logic/LQ.Clock.h"
#include "contacts/logic/LQ.NodeData.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ActiveSettings.h"

// ---------------------------------------------------------------- my account

TMyAccountLogic::TMyAccountLogic() : FSelfPicture(std::make_unique<TMemoryStream>()) {}

TMyAccountLogic::~TMyAccountLogic() = default;

String TMyAccountLogic::GetSelfMessage() const {
    return FEditPersonalMessageEmpty ? String() : FSelfMessage;
}

void TMyAccountLogic::DoUpdateCN() {
    Guarded(this, u"DoUpdateCN", [&] {
        TOIDs* oids = GetOIDs();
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
    Guarded(this, u"ComboStateChangeComboStateChange", [&] { FStatusChangeTickCount = LQClock()->GetTickCount(); });
}

void TMyAccountLogic::SetSelfState(TPresenceState v) {
    Guarded(this, u"SetSelfState", [&] {
        FSelfState = v;
        if (FOnShowSelfState) FOnShowSelfState(v);
    });
}

void TMyAccountLogic::SetSelfPicture(TStream& v) {
    Guarded(this, u"SetSelfPicture", [&] {
        if (&v != FSelfPicture.get()) {
            v.SetPosition(0);
            FSelfPicture->Clear();
            FSelfPicture->LoadFromStream(v);
        }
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
    return list ? *list : std::vector<TGUID>();
}

bool TMyAccountLogic::IsFavoriteContact(const TGUID& lOid) {
    const std::vector<TGUID> ids = GetFavoriteContactIDs();
    return std::find(ids.begin(), ids.end(), lOid) != ids.end();
}

std::vector<std::unique_ptr<TSharedContact>> TMyAccountLogic::GetFavoriteList() {
    std::vector<std::unique_ptr<TSharedContact>> out;
    TOIDs* oids = GetOIDs();
    if (!oids) return out;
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

namespace {

bool IsExecReserved(char16_t c) {
    return String(u" \t\n\"'\\><~|&;$*?#()`").find(c) != String::npos;
}

std::string ReadFile(const std::string& lPath) {
    std::ifstream in(lPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return in ? s.str() : std::string();
}

// A string value of a desktop entry as written: backslash, line ends and tabs escaped.
String EscapeDesktopString(const String& lText) {
    String out;
    for (char16_t c : lText) {
        if (c == u'\\')
            out += u"\\\\";
        else
            out.push_back(c);
    }
    return out;
}

String UnescapeDesktopString(const String& lText) {
    String out;
    for (size_t i = 0; i < lText.size(); ++i) {
        if (lText[i] != u'\\' || i + 1 == lText.size()) {
            out.push_back(lText[i]);
            continue;
        }
        const char16_t n = lText[++i];
        out.push_back(n == u's' ? u' ' : n == u'n' ? u'\n' : n == u't' ? u'\t' : n == u'r' ? u'\r' : n);
    }
    return out;
}

} // namespace

String DesktopExecValue(const String& lProgram) {
    if (lProgram.empty()) return {};
    for (char16_t c : lProgram)
        if (c < u' ' || c == 0x7F) return {};
    bool quote = false;
    String exec;
    for (char16_t c : lProgram) {
        if (IsExecReserved(c)) quote = true;
        if (c == u'%')
            exec += u"%%";
        else if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            exec += String(u"\\") + c;
        else
            exec.push_back(c);
    }
    if (quote) exec = u"\"" + exec + u"\"";
    return EscapeDesktopString(exec);
}

String DesktopExecProgram(const String& lValue) {
    const String exec = UnescapeDesktopString(lValue);
    String out;
    size_t i = 0;
    if (!exec.empty() && exec[0] == u'"') {
        for (i = 1; i < exec.size() && exec[i] != u'"'; ++i) {
            if (exec[i] == u'\\' && i + 1 < exec.size())
                ++i;
            else if (exec[i] == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%')
                ++i;
            out.push_back(exec[i]);
        }
        return out;
    }
    for (; i < exec.size() && exec[i] != u' '; ++i) {
        if (exec[i] == u'%' && i + 1 < exec.size() && exec[i + 1] == u'%') ++i;
        out.push_back(exec[i]);
    }
    return out;
}

String TApplicationSettingLogic::AutostartFolder() {
    String config = GetEnvironmentVariable(u"XDG_CONFIG_HOME");
    if (config.empty() || config[0] != u'/') config = GetEnvironmentVariable(u"HOME") + u"/.config";
    return config + u"/autostart/";
}

String TApplicationSettingLogic::ProgramPath() const {
    return FProgramPath.empty() ? ParamStr(0) : FProgramPath;
}

bool TApplicationSettingLogic::GetAutoRunAtStartUp() {
    return Guarded(this, u"GetAutoRunAtStartUp", false, [&] {
        const std::string text = ReadFile(UTF8Encode(AutostartFolder() + cAutostartEntryName));
        if (text.empty()) return false;
        std::istringstream lines(text);
        std::string line;
        bool inEntry = false;
        while (std::getline(lines, line)) {
            if (!line.empty() && line[0] == '[')
                inEntry = line == "[Desktop Entry]";
            else if (inEntry && line.rfind("Exec=", 0) == 0) {
                const String program = DesktopExecProgram(UTF8Decode(line.substr(5)));
                return !program.empty() && AnsiLowerCase(program) == AnsiLowerCase(ProgramPath());
            }
        }
        return false;
    });
}

void TApplicationSettingLogic::SetAutoRunAtStartUp(bool v) {
    Guarded(this, u"SetAutoRunAtStartUp", [&] {
        const String program = ProgramPath();
        if (program.empty()) return;
        const String folder = AutostartFolder();
        const std::string file = UTF8Encode(folder + cAutostartEntryName);
        if (!v) {
            std::remove(file.c_str());
            return;
        }
        const String exec = DesktopExecValue(program);
        if (exec.empty() || !ForceDirectories(folder)) return;
        const std::string temp = file + ".new";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out << "[Desktop Entry]\n"
                   "Type=Application\n"
                   "Name=LQ\n"
                   "Comment=Signs in to the contact list when the desktop starts\n"
                   "Exec="
                << UTF8Encode(exec) << "\n"
                << "Terminal=false\n"
                   "X-GNOME-Autostart-enabled=true\n";
            if (!out) {
                std::remove(temp.c_str());
                return;
            }
        }
        if (std::rename(temp.c_str(), file.c_str()) != 0) std::remove(temp.c_str());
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
    auto append = [&lTarget](TSharedContact* c) {
        const TGUID id = c->GetID();
        for (TSharedContact* t : lTarget)
            if (t->GetID() == id) return;
        lTarget.push_back(c);
    };
    lHasGroup = false;
    for (TSharedBaseContact* item : lSelection)
        if (dynamic_cast<TSharedContactGroup*>(item)) lHasGroup = true;
    for (TSharedBaseContact* item : lSelection) {
        if (auto* group = dynamic_cast<TSharedContactGroup*>(item)) {
            auto& contacts = group->GetContacts();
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
