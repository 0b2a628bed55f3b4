// The contact-list program's option record and its settings file.
#include "contacts/protocol/LQ.XMLSettings.h"

#include "common/vxLog.h"
#include "platform/win/KnownFolders.h"

namespace {

struct TLQDefaults {
    String ProgramFolder;
    String Documents;
};

// A function-local static is built on first use, so it is ready even for a call made while globals
// of other source files are being initialised.
TLQDefaults& Defaults() {
    static TLQDefaults d;
    return d;
}

bool gDefaultsReady = false;

const String& ProgramFolder() {
    InitContactListDefaults();
    return Defaults().ProgramFolder;
}

// Bit is an index into the parts arrays further down, not a mask. Those arrays list bold, italic,
// underline and strikeout in this order; changing one side alone would mix the styles up.
const struct {
    TFontStyle Style;
    int32_t Bit;
} cStyleBits[] = {{fsBold, 0}, {fsItalic, 1}, {fsUnderline, 2}, {fsStrikeOut, 3}};

// Words are tried first, in any letter case, then numbers: "TRUE" gives true, "0" false, "-3"
// true, while "yes" or an empty text gives lDefault.
bool IndexedBool(const String& t, bool lDefault) {
    if (SameText(t, u"True")) return true;
    if (SameText(t, u"False")) return false;
    int64_t n;
    return TryStrToInt64(t, n) ? n != 0 : lDefault;
}

// v comes in holding the default, so text that cannot be read leaves the default in place. The
// int32_t overload works the same way.
void FromIndexedText(const String& t, bool& v) {
    v = IndexedBool(t, v);
}
void FromIndexedText(const String& t, int32_t& v) {
    int32_t n;
    if (TryStrToInt(t, n)) v = n;
}
// Any text is a valid string, so an existing item with an empty value replaces the default.
void FromIndexedText(const String& t, String& v) {
    v = t;
}
String ToIndexedText(bool v) {
    return v ? u"True" : u"False";
}
String ToIndexedText(int32_t v) {
    return IntToStr(v);
}
String ToIndexedText(const String& v) {
    return v;
}

} // namespace

void InitContactListDefaults() {
    // The folders are worked out once and keep their first values; each accessor can therefore
    // call this without cost.
    if (gDefaultsReady) return;
    gDefaultsReady = true;
    Defaults().ProgramFolder = ExtractFilePath(GetModuleFileName());
    Defaults().Documents = IncludeTrailingPathDelimiter(GetDocumentsFolder());
}

// ExtractFilePath leaves the trailing delimiter on the folder, so the file name is simply
// appended.
String PresenceSound() {
    return ProgramFolder() + u"presence.wav";
}
String MessageSound() {
    return ProgramFolder() + u"message.wav";
}
String InviteSound() {
    return ProgramFolder() + u"invite.wav";
}
String DocumentsFolder() {
    InitContactListDefaults();
    return Defaults().Documents;
}

// ---------------------------------------------------------------- the record

TXMLLQSettings::TXMLLQSettings(TXMLLQSettingsData* lOwner) : FOwner(lOwner) {
    InitContactListDefaults();
// Each entry of VX_LQ_OPTIONS becomes one F member. An option flagged cNoFile gets a null owner in
// place of the settings file. The parentheses around flags matter: "&" binds tighter than "|", so
// a combined argument would otherwise be tested only in part.
#define VX_LQ_MAKE(kind, property, key, dflt, flags)                                                                   \
    F##property =                                                                                                      \
        std::make_unique<TvxXML##kind>(((flags)&cNoFile) ? nullptr : lOwner, LQ##kind(dflt), String(key), false,       \
                                       false, false, true, ((flags)&cUser) == 0, ((flags)&cColour) ? suFont : suNone);
    VX_LQ_OPTIONS(VX_LQ_MAKE)
#undef VX_LQ_MAKE
}

TXMLLQSettings::~TXMLLQSettings() = default;

// Builds a new table on each call from the list that also makes the options, so an added option
// appears here without further change. The entries hold raw pointers into this record and are
// valid only while it lives.
std::vector<TvxXMLSettingProperty> TXMLLQSettings::GetSettingProperties() const {
    return {
#define VX_LQ_PROPERTY(kind, property, key, dflt, flags) {UTF8Decode(#property), F##property.get(), &FAdminDoc},
        VX_LQ_OPTIONS(VX_LQ_PROPERTY)
#undef VX_LQ_PROPERTY
    };
}

// Reads one item of an option that is stored per index. lDefault is the answer when there is no
// current account, no item for lIndex, or text that does not parse. The owner is first pointed at
// its own DN, so that the lookup takes place in that account's section.
template <class T>
T TXMLLQSettings::ReadIndexed(const char16_t* lKey, int32_t lIndex, const T& lDefault, const char16_t* lMethod) {
    return Guarded(this, lMethod, lDefault, [&] {
        T v = lDefault;
        const String dn = FOwner->GetDN();
        if (dn.empty()) return v;
        FOwner->SetCurrentIndex(dn);
        if (TvxXmlElementEx* item = FOwner->GetIndexedPropertyNode(lKey, lIndex, false))
            FromIndexedText(item->GetAttributeAsString(u"value"), v);
        return v;
    });
}

// An existing item is always overwritten; a missing one is made only for a value other than the default.
template <class T>
void TXMLLQSettings::WriteIndexed(const char16_t* lKey, int32_t lIndex, const T& v, const T& lDefault,
                                  const char16_t* lMethod) {
    Guarded(this, lMethod, [&] {
        const String dn = FOwner->GetDN();
        if (dn.empty()) return;
        FOwner->SetCurrentIndex(dn);
        TvxXmlElementEx* item = FOwner->GetIndexedPropertyNode(lKey, lIndex, false);
        // Leaving out a missing item that equals the default loses nothing, as reading gives the
        // same default. An existing item has to be rewritten even with the default, or the old
        // value would be read back.
        if (!item && v != lDefault) item = FOwner->NewIndexedPropertyNode(lKey, lIndex, false);
        if (item) item->SetAttributeAsString(u"value", ToIndexedText(v));
    });
}

namespace {
// Outside 0 to 2: 1 for the two keys whose neutral value is 1, else the type's empty value.
template <class T> T IndexedDefault(int32_t lIndex, const T& d0, const T& d1, const T& d2, const T& lOutside) {
    // With 5, 6 and 7 as d0 to d2 and 0 as lOutside, index 1 gives 6, while -1 and 3 both give 0.
    switch (lIndex) {
    case 0:
        return d0;
    case 1:
        return d1;
    case 2:
        return d2;
    default:
        return lOutside;
    }
}
// The key is turned into a String so that its characters are compared and not two pointers. Types
// other than int32_t get T{}, which is false or an empty string.
template <class T> T OutsideDefault(const char16_t* lKey) {
    if constexpr (std::is_same_v<T, int32_t>)
        return (String(lKey) == u"PresenceDisplayDuration" || String(lKey) == u"InviteDisplayType") ? 1 : 0;
    else
        return T{};
}
} // namespace

// Getter and setter work out the same default. They must agree, because WriteIndexed omits a
// missing item that equals it and the getter has to supply that value again. The literal u""
// joined with #key makes one char16_t string, so the name in Get and Set is also the option's name
// in the file.
#define VX_LQ_INDEXED_IMPL(kind, key, d0, d1, d2)                                                                      \
    LQ##kind TXMLLQSettings::Get##key(int32_t lIndex) {                                                                \
        const LQ##kind d = IndexedDefault<LQ##kind>(lIndex, d0, d1, d2, OutsideDefault<LQ##kind>(u"" #key));           \
        return ReadIndexed<LQ##kind>(u"" #key, lIndex, d, u"Get" #key);                                                \
    }                                                                                                                  \
    void TXMLLQSettings::Set##key(int32_t lIndex, const LQ##kind& v) {                                                 \
        const LQ##kind d = IndexedDefault<LQ##kind>(lIndex, d0, d1, d2, OutsideDefault<LQ##kind>(u"" #key));           \
        WriteIndexed<LQ##kind>(u"" #key, lIndex, v, d, u"Set" #key);                                                   \
    }
// Expanding the list here also instantiates ReadIndexed and WriteIndexed for the types used, which
// is why their bodies can stay in this source file.
VX_LQ_PRIORITY_OPTIONS(VX_LQ_INDEXED_IMPL)
#undef VX_LQ_INDEXED_IMPL

TFontStyles TXMLLQSettings::GetChatFontStyles() const {
    TFontStyles s;
    const TvxXMLBoolean* parts[] = {FChatFontStyleBold.get(), FChatFontStyleItalic.get(), FChatFontStyleUnderline.get(),
                                    FChatFontStyleStrikeOut.get()};
    for (const auto& b : cStyleBits)
        if (parts[b.Bit]->GetValue()) s.Include(b.Style);
    return s;
}

// Writes all four switches, including those for styles missing from v, so a style left out is
// turned off: bold with underline stores true, false, true, false.
void TXMLLQSettings::SetChatFontStyles(TFontStyles v) {
    TvxXMLBoolean* parts[] = {FChatFontStyleBold.get(), FChatFontStyleItalic.get(), FChatFontStyleUnderline.get(),
                              FChatFontStyleStrikeOut.get()};
    for (const auto& b : cStyleBits)
        parts[b.Bit]->SetValue(v.Contains(b.Style));
}

// Works like GetChatFontStyles, but on the message font's own four switches, so the two fonts do
// not affect each other.
TFontStyles TXMLLQSettings::GetMessageFontStyles() const {
    TFontStyles s;
    const TvxXMLBoolean* parts[] = {FMessageFontStyleBold.get(), FMessageFontStyleItalic.get(),
                                    FMessageFontStyleUnderline.get(), FMessageFontStyleStrikeOut.get()};
    for (const auto& b : cStyleBits)
        if (parts[b.Bit]->GetValue()) s.Include(b.Style);
    return s;
}

void TXMLLQSettings::SetMessageFontStyles(TFontStyles v) {
    TvxXMLBoolean* parts[] = {FMessageFontStyleBold.get(), FMessageFontStyleItalic.get(),
                              FMessageFontStyleUnderline.get(), FMessageFontStyleStrikeOut.get()};
    for (const auto& b : cStyleBits)
        parts[b.Bit]->SetValue(v.Contains(b.Style));
}

// The allow switches are the server's (their effective values); the user's choice only picks among them.
TDefaultMessageType TXMLLQSettings::GetEffectiveDefaultMessageType() const {
    return Guarded(this, u"GetEffectiveDefaultMessageType", dmtPopupMessage, [&] {
        const bool P = FAllowPopups->GetEffectiveValue();
        const bool C = FAllowTextChats->GetEffectiveValue();
        const bool M = FAllowConferenceMeetings->GetEffectiveValue();
        const int32_t D = FDefaultMessageType->GetValue();
        // These four returns settle the cases where none or just one kind is allowed, whatever the
        // user chose.
        if (!P && !C && !M) return dmtNone;
        if (!P && !C) return dmtMeeting;
        if (!P && !M) return dmtChatMessage;
        if (!C && !M) return dmtPopupMessage;
        // From here on at least two kinds are allowed, so one forbidden kind leaves both others. D
        // is 0 for popup, 1 for chat and 2 for meeting. With popups forbidden, D = 0 gives chat,
        // while D = 2 passes all three lines and the choice stands.
        if (!P && D == 0) return C ? dmtChatMessage : dmtMeeting;
        if (!C && D == 1) return P ? dmtPopupMessage : dmtMeeting;
        if (!M && D == 2) return P ? dmtPopupMessage : dmtChatMessage;
        return TDefaultMessageType(D);
    });
}

// ---------------------------------------------------------------- the file

TXMLLQSettingsData::TXMLLQSettingsData(TvxXmlDocumentEx* XmlDocumentEx) : TvxXMLFileEx(XmlDocumentEx) {
    // A loaded file keeps its root; only a document without one gets a new root.
    if (!XmlDocumentEx->GetRoot()) XmlDocumentEx->CreateRoot(u"settings_XML");
    // The three names describe the layout settings_XML/accounts/account with DN as the key, by
    // which sections are found and created.
    SetListNodeName(u"accounts");
    SetIndexNodeName(u"account");
    SetIndexAttributeName(u"DN");
    FSettings = std::make_unique<TXMLLQSettings>(this);
// Unlike the options of the record, these pass true as the first flag after the key. They belong
// to no account and are stored as option elements directly below settings_XML.
#define VX_LQ_ROOT_MAKE(kind, property, key, dflt)                                                                     \
    F##property = std::make_unique<TvxXML##kind>(this, LQ##kind(dflt), String(key), true, false, false, true, true);
    VX_LQ_ROOT_OPTIONS(VX_LQ_ROOT_MAKE)
#undef VX_LQ_ROOT_MAKE
}

// The save on freeing keeps what the file holds: the record's read-only flags are gone by then.
TXMLLQSettingsData::~TXMLLQSettingsData() {
    FDeleteXMLNodes = false;
}

// Answers the single FSettings record, which serves all accounts, after pointing the file at the
// current DN. Without a DN the result is null, so a caller that may run before an account is
// chosen has to check it.
TXMLLQSettings* TXMLLQSettingsData::GetActiveSettings() {
    return Guarded(this, u"GetActiveSettings", static_cast<TXMLLQSettings*>(nullptr), [&] {
        const String dn = GetDN();
        SetCurrentIndex(dn);
        return dn.empty() ? nullptr : FSettings.get();
    });
}

// Leaves the found account selected, so the call moves the file away from the previous one. The
// record is the same object for each index: a pointer obtained for index 0 shows the other
// account's values after SettingsAtIndex(1). When there is no such section, null is returned
// before the selection changes.
TXMLLQSettings* TXMLLQSettingsData::SettingsAtIndex(int32_t Index) {
    return Guarded(this, u"SettingsAtIndex", static_cast<TXMLLQSettings*>(nullptr), [&]() -> TXMLLQSettings* {
        TvxXmlElementEx* section = NodeAtIndex(Index);
        if (!section) return nullptr;
        SetCurrentIndex(section->GetAttributeAsString(GetIndexAttributeName()));
        return FSettings.get();
    });
}

// The position argument is ignored and an empty login does nothing. Otherwise the login becomes
// the current account and receives its starting fonts; a second call for the same login writes
// them again.
void TXMLLQSettingsData::AddUser(int32_t, const String& LoginID) {
    Guarded(this, u"AddUser", [&] {
        if (LoginID.empty()) return;
        SetCurrentIndex(LoginID);
        const String dn = LoginID;
        // Each value is passed with a default it differs from, such as 9 against 0 or false
        // against true, so none of them counts as a default that need not be stored.
        Write(dn, u"ChatFontName", u"MS Sans Serif", u"", false);
        Write(dn, u"LQ.ChatFontSize", 9, 0, false);
        Write(dn, u"LQ.ChatFontMinSize", 9, 0, false);
        for (const char16_t* k :
             {u"ChatFontBold", u"ChatFontItalic", u"ChatFontUnderline", u"ChatFontStrikeOut", u"MessageFontBold",
              u"MessageFontItalic", u"MessageFontUnderline", u"MessageFontStrikeOut"})
            Write(dn, k, false, true, false);
        Write(dn, u"LQ.ChatFontColor", 0xFF000000u, 0u, false);
        Write(dn, u"MessageFontName", u"Verdana", u"", false);
        Write(dn, u"LQ.MessageFontSize", 9, 0, false);
        Write(dn, u"LQ.MessageFontMinSize", 9, 0, false);
        Write(dn, u"LQ.MessageFontColor", 0xFF000000u, 0u, false);
    });
}

void TXMLLQSettingsData::MoveUser(int32_t FromIndex, int32_t ToIndex) {
    Guarded(this, u"MoveUser", [&] { MoveNode(FromIndex, ToIndex); });
}

void TXMLLQSettingsData::DeleteUser(const String& LoginID) {
    Guarded(this, u"DeleteUser", [&] { DeleteNode(LoginID); });
}

// Removes the options of the current account whose settings are read-only at this moment; without
// an account nothing is removed. The user's own stored value goes too: with 120 in the file and
// the option then forced to 900, no AwaySeconds element remains.
void TXMLLQSettingsData::DeleteReadOnlyNodes() {
    Guarded(this, u"DeleteReadOnlyNodes", [&] {
        const String dn = GetDN();
        if (dn.empty()) return;
        for (const TvxXMLSettingProperty& p : FSettings->GetSettingProperties())
            if (p.AdminDoc && p.Setting && p.Setting->GetReadOnly()) Delete(dn, p.Setting->GetDataName());
    });
}

void TXMLLQSettingsData::Save() {
    Guarded(this, u"Save", [&] {
        // Has to run before the base class writes the document, or the forced options would
        // already be in the file.
        if (FDeleteXMLNodes) DeleteReadOnlyNodes();
        TvxXMLFileEx::Save();
    });
}
