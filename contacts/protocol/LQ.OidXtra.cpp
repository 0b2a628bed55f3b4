// Per-contact options and alert answers.
#include "contacts/protocol/LQ.OidXtra.h"

#include "common/vxLog.h"
#include "contacts/protocol/LQ.XMLFiles.h"

namespace {

// Both names are part of the stored file, so options saved under other spellings would no longer
// be found.
const String cOid = u"Oid";
const String cGuid = u"Guid";

// Finds the child of lParent with this element name (exact) and attribute value (any case). A null
// parent gives null, so calls can be chained and one absent ancestor makes the whole lookup null.
// With lCreate the work goes to NewChildNodeWithAttribute and the loop is not reached.
TvxXmlElementEx* ChildWith(TvxXmlElementEx* lParent, const String& lName, const String& lAttr, const String& lValue,
                           bool lCreate) {
    if (!lParent) return nullptr;
    if (lCreate) return TvxXMLFileEx::NewChildNodeWithAttribute(lParent, lName, lAttr, lValue);
    for (TvxXmlElementEx* child : *lParent)
        if (child->GetName() == lName && SameText(child->GetAttributeAsString(lAttr), lValue)) return child;
    return nullptr;
}

// The drive test accepts ":\" anywhere in the name, and a leading slash covers Unix paths. The
// empty check must stay in front of lName[0].
bool IsAbsoluteSound(const String& lName) {
    return ContainsStr(lName, u":\\") || (!lName.empty() && lName[0] == u'/');
}

} // namespace

// Absolute names come back unchanged. In chat only the four listed names are taken from the
// program folder, and the comparison is exact: "nudge.wav" gets the folder in front, "ring.wav" is
// returned as it stands. Outside chat both get the folder.
String CompleteSoundFile(const String& lName, bool lChat) {
    if (IsAbsoluteSound(lName)) return lName;
    if (lChat) {
        bool builtIn = false;
        for (const char16_t* n : {u"nudge.wav", u"message.wav", u"invite.wav", u"presence.wav"})
            builtIn = builtIn || lName == n;
        if (!builtIn) return lName;
    }
    return ExtractFilePath(GetModuleFileName()) + lName;
}

// The root is created only when the document has none, so content loaded earlier is kept. The
// three names set here are the ones OidNode walks by: the list element, the account element and
// the attribute holding the login.
TXMLOidXtraData::TXMLOidXtraData(TvxXmlDocumentEx* XmlDocumentEx) : TvxXMLFileEx(XmlDocumentEx) {
    if (!XmlDocumentEx->GetRoot()) XmlDocumentEx->CreateRoot(u"oidextradata_XML");
    SetListNodeName(u"accounts");
    SetIndexNodeName(u"account");
    SetIndexAttributeName(u"DN");
// Builds one typed value per row of VX_LQ_OID_VALUES. The property name doubles as the option's
// name in the file, so renaming a row detaches the values already stored under the old name.
#define VX_LQ_OID_MAKE(kind, property, dflt)                                                                           \
    F##property =                                                                                                      \
        std::make_unique<TvxXML##kind>(this, LQ##kind(dflt), String(u"" #property), false, false, false, true, false);
    VX_LQ_OID_VALUES(VX_LQ_OID_MAKE)
#undef VX_LQ_OID_MAKE
}

TXMLOidXtraData::~TXMLOidXtraData() = default;

// Selects the contact that the property values read and write from here on. The text has no
// braces, which is the form the Guid attribute is compared with.
void TXMLOidXtraData::SetOid(const TGUID& v) {
    FOidStr = GuidToWireText(v);
}

// The parser wants braces and FOidStr has none, so they are put back here. Text that does not
// parse, as before the first selection, gives an empty GUID.
TGUID TXMLOidXtraData::GetOid() const {
    TGUID g;
    return TryStringToGUID(u"{" + FOidStr + u"}", g) ? g : TGUID{};
}

// Walks from the root through the account list and the login's section to the contact's element.
// Without a root, a login or a selected contact it returns null even when lCreate is set, so a
// read gives the default and a write is dropped.
TvxXmlElementEx* TXMLOidXtraData::OidNode(bool lCreate) {
    TvxXmlElementEx* root = GetXmlDocumentEx() ? GetXmlDocumentEx()->GetRoot() : nullptr;
    const String dn = GetDN();
    if (!root || dn.empty() || FOidStr.empty()) return nullptr;
    TvxXmlElementEx* list = nullptr;
    // The loop runs on after a match, so with several lists the last one is used.
    for (TvxXmlElementEx* child : *root)
        if (child->GetName() == GetListNodeName()) list = child;
    // When only looking up, list may still be null here; ChildWith passes that null through both
    // calls below.
    if (!list && lCreate) list = root->AddElement(GetListNodeName());
    TvxXmlElementEx* section = ChildWith(list, GetIndexNodeName(), GetIndexAttributeName(), dn, lCreate);
    return ChildWith(section, cOid, cGuid, FOidStr, lCreate);
}

// Passes false down the whole path, so reading an option never adds nodes to the document. The
// root-option flag is ignored: every option belongs to the selected contact.
TvxXmlElementEx* TXMLOidXtraData::GetPropertyNode(const String& lName, bool) {
    return Guarded(this, u"GetPropertyNode", static_cast<TvxXmlElementEx*>(nullptr),
                   [&] { return ChildWith(OidNode(false), u"option", u"name", lName, false); });
}

// Creates whatever is absent on the path, including the account's section and the contact's
// element, when a value is first stored.
TvxXmlElementEx* TXMLOidXtraData::NewPropertyNode(const String& lName, bool) {
    return Guarded(this, u"NewPropertyNode", static_cast<TvxXmlElementEx*>(nullptr),
                   [&] { return ChildWith(OidNode(true), u"option", u"name", lName, true); });
}

// Selects lOid as a side effect and leaves it selected. The fallback true matches the default of
// Expanded.
bool TXMLOidXtraData::GetExpanded(const TGUID& lOid) {
    return Guarded(this, u"GetExpanded", true, [&] {
        SetOid(lOid);
        return FExpanded->GetValue();
    });
}

// The contact has to be selected before the write, because the value goes to whichever contact is
// current.
void TXMLOidXtraData::SetExpanded(const TGUID& lOid, bool lExpanded) {
    Guarded(this, u"SetExpanded", [&] {
        SetOid(lOid);
        FExpanded->SetValue(lExpanded);
    });
}

void TXMLOidXtraData::DeleteUser(const String& LoginID) {
    Guarded(this, u"DeleteUser", [&] { DeleteNode(LoginID); });
}

// The contact's own level wins when it is not 0. Otherwise the callback supplies related contacts,
// and the first one in key order with a level other than 0 decides: levels 0, 3, 2 give 3. Without
// a callback, or when all of them have 0, the answer is 0.
int32_t TXMLOidXtraData::GetQualifiedAlertLevel(const TGUID& lOid) {
    return Guarded(this, u"GetQualifiedAlertLevel", 0, [&] {
        SetOid(lOid);
        int32_t level = FAlertLevel->GetValue();
        if (level != 0 || !FGetOidsList) return level;
        std::map<String, TObject*> related;
        FGetOidsList(this, lOid, related);
        for (const auto& [oid, object] : related) {
            // The keys are already text, so they go straight into FOidStr. They must come without
            // braces, since the attribute lookup ignores case but not braces.
            FOidStr = LowerCase(oid);
            level = FAlertLevel->GetValue();
            if (level != 0) break;
        }
        // Selects the asked contact again, because the alert answers read their custom values
        // right after this call. A custom level borrowed from a related contact therefore uses the
        // asked contact's own durations and sounds.
        SetOid(lOid);
        return level;
    });
}

int32_t TXMLOidXtraData::GetPriorityLevel(const TGUID& lOid) {
    return Guarded(this, u"GetPriorityLevel", 0, [&] { return GetQualifiedAlertLevel(lOid); });
}

// Fetched at each call rather than kept, so an answer uses the settings that are active at that
// moment.
TXMLLQSettings* TXMLOidXtraData::Options() {
    return FOptions ? FOptions->GetActiveSettings() : nullptr;
}

// Level 2 gives index 1, levels 4 and above give 3, and 0 or a negative level gives -1. The call
// also leaves lOid selected, which the custom getters in the macros below depend on.
int32_t TXMLOidXtraData::Select(const TGUID& lOid) {
    const int32_t level = GetQualifiedAlertLevel(lOid);
    if (level <= 0) return -1;
    return level >= 4 ? 3 : level - 1;
}

// Levels 1 to 3 read the per-priority option of index level - 1; custom reads the contact's own value.
#define VX_LQ_ALERT(name, type, neutral, body)                                                                         \
    type TXMLOidXtraData::name(const TGUID& lOid) {                                                                    \
        return Guarded(this, u"" #name, type(neutral), [&]() -> type {                                                 \
            const int32_t p = Select(lOid);                                                                            \
            if (p < 0) return type(neutral);                                                                           \
            TXMLLQSettings* o = p < 3 ? Options() : nullptr;                                                           \
            if (p < 3 && !o) return type(neutral);                                                                     \
            body                                                                                                       \
        });                                                                                                            \
    }

// In these bodies o is set whenever p is below 3, as the macro has already returned otherwise; for
// p equal to 3 it is null and must not be used. Level 2 on presence reads
// GetPresenceDisplayDuration(1), level 4 reads the contact's CustomPresenceAlertDuration. A popup
// duration of -1 is the mark for showing the dialog. For custom messages the display type follows
// from the duration: 0 gives the task dialog, anything else the balloon.
VX_LQ_ALERT(GetPriorityDisplayAlertOnPresence, int32_t, 0,
            return p < 3 ? o->GetPresenceDisplayDuration(p) : GetCustomPresenceAlertDuration();)
VX_LQ_ALERT(GetPriorityDisplayAlertOnChat, int32_t, 0,
            return p < 3 ? o->GetChatDisplayDuration(p) : GetCustomChatAlertDuration();)
VX_LQ_ALERT(GetPriorityShowChatDialog, bool, false, return p < 3 ? o->GetChatShowChat(p) : GetCustomShowChat();)
VX_LQ_ALERT(GetPriorityDisplayAlertOnPopup, int32_t, 0,
            return p < 3 ? o->GetPopupDisplayDuration(p) : GetCustomPopupAlertDuration();)
VX_LQ_ALERT(GetPriorityShowPopupDialog, bool, false,
            return (p < 3 ? o->GetPopupDisplayDuration(p) : GetCustomPopupAlertDuration()) == -1;)
VX_LQ_ALERT(GetPriorityDisplayAlertOnMessage, int32_t, 0,
            return p < 3 ? o->GetInviteDisplayDuration(p) : GetCustomMessageAlertDuration();)
VX_LQ_ALERT(GetPriorityDisplayTypeOnMessage, TMessageDisplayType, mdBalloon,
            return p < 3 ? TMessageDisplayType(o->GetInviteDisplayType(p))
                         : (GetCustomMessageAlertDuration() == 0 ? mdTaskDialog : mdBalloon);)
#undef VX_LQ_ALERT

#define VX_LQ_SOUND(name, chat, priorityPlay, prioritySound, customPlay, customSound)                                  \
    bool TXMLOidXtraData::name(const TGUID& lOid, String& lSound) {                                                    \
        lSound.clear();                                                                                                \
        return Guarded(this, u"" #name, false, [&] {                                                                   \
            const int32_t p = Select(lOid);                                                                            \
            if (p < 0) return false;                                                                                   \
            TXMLLQSettings* o = p < 3 ? Options() : nullptr;                                                           \
            if (p < 3 && !o) return false;                                                                             \
            const bool play = p < 3 ? o->priorityPlay(p) : customPlay();                                               \
            if (play) lSound = CompleteSoundFile(p < 3 ? o->prioritySound(p) : customSound(), chat);                   \
            return play;                                                                                               \
        });                                                                                                            \
    }

VX_LQ_SOUND(GetPrioritySoundOnPresence, false, GetPresencePlaySound, GetPresenceSound, GetCustomSoundOnPresence,
            GetCustomPresenceSound)
VX_LQ_SOUND(GetPrioritySoundOnChat, true, GetChatPlaySound, GetChatSound, GetCustomSoundOnChat, GetCustomChatSound)
VX_LQ_SOUND(GetPrioritySoundOnPopup, false, GetPopupPlaySound, GetPopupSound, GetCustomSoundOnPopup,
            GetCustomPopupSound)
VX_LQ_SOUND(GetPrioritySoundOnMessage, false, GetInvitePlaySound, GetInviteSound, GetCustomSoundOnMessage,
            GetCustomMessageSound)
#undef VX_LQ_SOUND
