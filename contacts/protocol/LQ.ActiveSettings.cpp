// The active-settings facade.
#include "contacts/protocol/LQ.ActiveSettings.h"

#include "common/vxLog.h"

namespace {

// Serves reads and writes of account options by forwarding each one to a record: the active
// settings, the active account or the common settings. The three file pointers held here are the
// shared state. SetLQSettingsFiles replaces them, and Active, Account and Common look the record
// up again on each call, so no record is cached between calls. The accessor bodies come largely
// from macros that run the header's row lists and paste type and option names together. Without a
// record a getter yields its fall-back and a setter changes nothing, so the pointers must be set
// before a write can take effect.
TLQSettingsFiles gFiles;

} // namespace

// Replaces all three pointers at once. To change one of them, copy the current set from
// GetLQSettingsFiles, alter the copy and pass it back; a default-built set clears all three and
// sends the getters to their fall-backs.
void SetLQSettingsFiles(const TLQSettingsFiles& lFiles) {
    gFiles = lFiles;
}

// The reference is to the live set, so a later SetLQSettingsFiles shows through it. Copy the
// struct where a snapshot is needed.
const TLQSettingsFiles& GetLQSettingsFiles() {
    return gFiles;
}

// The function-local static is built on the first call and owned by this function, so the pointer
// is not null and callers must not delete it.
TActiveSettingsDao* GetActiveSettingsDao() {
    static TActiveSettingsDao dao;
    return &dao;
}

// Null has two sources here: no settings file object is set, or the file object itself answers
// null. Callers see no difference between them and test just the result.
TXMLLQSettings* TActiveSettingsDao::Active() const {
    return gFiles.Settings ? gFiles.Settings->GetActiveSettings() : nullptr;
}

// Depends on the Accounts pointer alone, so the account accessors can work while Active still
// gives null, and the other way round.
TXMLAccountInfo* TActiveSettingsDao::Account() const {
    return gFiles.Accounts ? gFiles.Accounts->GetActiveAccount() : nullptr;
}

// The record behind the proxy and language accessors; it too is independent of the other two
// pointers.
TXMLCommonSettings* TActiveSettingsDao::Common() const {
    return gFiles.Common ? gFiles.Common->GetActiveSettings() : nullptr;
}

// Tells a stored value from a fall-back: when this is false, a getter that reads through Active
// gives its fixed answer. False is also what the guard is given as its own fall-back.
bool TActiveSettingsDao::HasActiveSetting() const {
    return Guarded(this, u"HasActiveSetting", false, [&] { return Active() != nullptr; });
}

bool TActiveSettingsDao::HasActiveAccount() const {
    return Guarded(this, u"HasActiveAccount", false, [&] { return Account() != nullptr; });
}

bool TActiveSettingsDao::HasCommonActiveSetting() const {
    return Guarded(this, u"HasCommonActiveSetting", false, [&] { return Common() != nullptr; });
}

// One pattern for every accessor: the record of its guard, else the fall-back; failures are logged.
#define VX_LQ_GETTER_BODY(record, kind, name, fallback, expr)                                                          \
    return Guarded(                                                                                                    \
        this, u"Get" #name, LQ##kind(fallback), [&]() -> LQ##kind {                                                    \
            auto* r = record();                                                                                        \
            return r ? LQ##kind(expr) : LQ##kind(fallback);                                                            \
        });
// The stmt text is pasted behind the if and may use r, the name declared there. It has to be a
// single statement, since just the first one would depend on the test. The macro brings its own
// closing semicolon, so uses of it need none. With no record the statement is skipped and the
// caller is not told.
#define VX_LQ_SETTER_BODY(record, name, stmt)                                                                          \
    Guarded(this, u"Set" #name, [&] {                                                                                  \
        if (auto* r = record()) stmt;                                                                                  \
    });

// Property names the public method and member names the option in the record, and the two may
// differ. The row (Boolean, ShowDepartment, LQ_Account_ShowCompany, true) becomes LQBoolean
// GetShowDepartment(), which returns r->GetLQ_Account_ShowCompany().GetValue(), or true without a
// record.
#define VX_LQ_DAO_GET(kind, property, member, fallback)                                                                \
    LQ##kind TActiveSettingsDao::Get##property() const {                                                               \
        VX_LQ_GETTER_BODY(Active, kind, property, fallback, r->Get##member().GetValue())                               \
    }
// The fall-back is unused here. It stays in the parameter list because the same four-column rows
// feed the getter, setter and data object macros.
#define VX_LQ_DAO_SET(kind, property, member, fallback)                                                                \
    void TActiveSettingsDao::Set##property(const LQ##kind& v) {                                                        \
        VX_LQ_SETTER_BODY(Active, property, r->Get##member().SetValue(v))                                              \
    }
// Returns the address of the option object inside the record, not a copy, so a change made through
// it changes the record. The cast gives the guard a null of the right pointer type. Callers must
// expect null while no record is active.
#define VX_LQ_DAO_OBJECT(kind, property, member, fallback)                                                             \
    TvxXML##kind* TActiveSettingsDao::Get##property##DataObject() const {                                              \
        return Guarded(                                                                                                \
            this, u"Get" #property "DataObject", static_cast<TvxXML##kind*>(nullptr), [&]() -> TvxXML##kind* {         \
                auto* r = Active();                                                                                    \
                return r ? &r->Get##member() : nullptr;                                                                \
            });                                                                                                        \
    }
// The choice of macros per list decides what a property offers: READ rows get a getter, BOUND rows
// a getter, a setter and a data object, VALUES rows a getter and a setter. The class declaration
// runs the same pairs, and both places must stay in step or a method is declared without a body.
VX_LQ_DAO_READ(VX_LQ_DAO_GET)
VX_LQ_DAO_BOUND(VX_LQ_DAO_GET)
VX_LQ_DAO_BOUND(VX_LQ_DAO_SET)
VX_LQ_DAO_BOUND(VX_LQ_DAO_OBJECT)
VX_LQ_DAO_VALUES(VX_LQ_DAO_GET)
VX_LQ_DAO_VALUES(VX_LQ_DAO_SET)
#undef VX_LQ_DAO_GET
#undef VX_LQ_DAO_SET
#undef VX_LQ_DAO_OBJECT

using LQDefaultMessageType = TDefaultMessageType;
using LQFontStyles = TFontStyles;

// Asks the record to work out the type, whereas GetDefaultMessageType reads the stored integer.
// The alias above exists because the getter macro pastes LQ in front of the kind, so
// LQDefaultMessageType has to name a real type.
TDefaultMessageType TActiveSettingsDao::GetEffectiveDefaultMessageType() const {
    VX_LQ_GETTER_BODY(Active, DefaultMessageType, EffectiveDefaultMessageType, dmtPopupMessage,
                      r->GetEffectiveDefaultMessageType())}

// Calls the record's own style method directly, with no GetValue step, which is why this is
// written out and not a row in a list. Without a record the result is a value-initialised
// TFontStyles.
TFontStyles TActiveSettingsDao::GetChatFontStyles() const {
    VX_LQ_GETTER_BODY(Active, FontStyles, ChatFontStyles, TFontStyles{}, r->GetChatFontStyles())
}

void TActiveSettingsDao::SetChatFontStyles(TFontStyles v){
    VX_LQ_SETTER_BODY(Active, ChatFontStyles, r->SetChatFontStyles(v))}

TFontStyles TActiveSettingsDao::GetMessageFontStyles() const {
    VX_LQ_GETTER_BODY(Active, FontStyles, MessageFontStyles, TFontStyles{}, r->GetMessageFontStyles())
}

void TActiveSettingsDao::SetMessageFontStyles(TFontStyles v){
    VX_LQ_SETTER_BODY(Active, MessageFontStyles, r->SetMessageFontStyles(v))}

// ---------------------------------------------------------------- the account entry

String TActiveSettingsDao::GetHostName() const {
    // Reads the account record, so the host name is available as soon as an account is active,
    // whether or not the settings file is set.
    VX_LQ_GETTER_BODY(Account, String, HostName, u"", r->GetHostName().GetValue())
}

// Needs an active account. HasActiveAccount tells beforehand whether the write will reach a
// record.
void TActiveSettingsDao::SetHostName(const String& v) {
    VX_LQ_SETTER_BODY(Account, HostName, r->GetHostName().SetValue(v))
}

bool TActiveSettingsDao::GetCustomBlockConnectionSettings() const {
    VX_LQ_GETTER_BODY(Account, Boolean, CustomBlockConnectionSettings, false,
                      r->GetCustomBlockConnectionSettings().GetValue())
}

// ---------------------------------------------------------------- the common settings

bool TActiveSettingsDao::GetAutoProxy() const {
    // The fall-back is true, so automatic proxy use counts as on until the common record is there.
    VX_LQ_GETTER_BODY(Common, Boolean, AutoProxy, true, r->GetAutoProxy().GetValue())
}

void TActiveSettingsDao::SetAutoProxy(bool v){VX_LQ_SETTER_BODY(Common, AutoProxy, r->GetAutoProxy().SetValue(v))}

// Takes three columns, not four, because here the property and the option share one name. Each row
// gives a getter, a setter and a data object accessor, all going through Common.
#define VX_LQ_DAO_COMMON_IMPL(kind, property, fallback)                                                                \
    LQ##kind TActiveSettingsDao::Get##property() const {                                                               \
        VX_LQ_GETTER_BODY(Common, kind, property, fallback, r->Get##property().GetValue())                             \
    }                                                                                                                  \
    void TActiveSettingsDao::Set##property(const LQ##kind& v){VX_LQ_SETTER_BODY(                                       \
        Common, property,                                                                                              \
        r->Get##property().SetValue(v))} TvxXML##kind* TActiveSettingsDao::Get##property##DataObject() const {         \
        return Guarded(                                                                                                \
            this, u"Get" #property "DataObject", static_cast<TvxXML##kind*>(nullptr), [&]() -> TvxXML##kind* {         \
                auto* r = Common();                                                                                    \
                return r ? &r->Get##property() : nullptr;                                                              \
            });                                                                                                        \
    }
VX_LQ_DAO_COMMON(VX_LQ_DAO_COMMON_IMPL)
#undef VX_LQ_DAO_COMMON_IMPL

    String TActiveSettingsDao::GetProxyPassword() const {
    // Written by hand because the option is a TvxXMLProtectedString. A row of kind String would
    // paste that one word into both LQString and TvxXMLString, and the data object type would not
    // match.
    VX_LQ_GETTER_BODY(Common, String, ProxyPassword, u"", r->GetProxyPassword().GetValue())
}

void TActiveSettingsDao::SetProxyPassword(const String& v){
    VX_LQ_SETTER_BODY(Common, ProxyPassword, r->GetProxyPassword().SetValue(v))}

TvxXMLProtectedString* TActiveSettingsDao::GetProxyPasswordDataObject() const {
    return Guarded(this, u"GetProxyPasswordDataObject", static_cast<TvxXMLProtectedString*>(nullptr),
                   [&]() -> TvxXMLProtectedString* {
                       auto* r = Common();
                       // The address is formed after the null test, since GetProxyPassword is
                       // called on the record itself.
                       return r ? &r->GetProxyPassword() : nullptr;
                   });
}

String TActiveSettingsDao::GetLanguage() const {
    VX_LQ_GETTER_BODY(Common, String, Language, u"", r->GetLanguage().GetValue())
}

void TActiveSettingsDao::SetLanguage(const String& v){VX_LQ_SETTER_BODY(Common, Language, r->GetLanguage().SetValue(v))}

TvxXMLString* TActiveSettingsDao::GetLanguageDataObject() const {
    return Guarded(this, u"GetLanguageDataObject", static_cast<TvxXMLString*>(nullptr), [&]() -> TvxXMLString* {
        auto* r = Common();
        return r ? &r->GetLanguage() : nullptr;
    });
}

// ---------------------------------------------------------------- per state and per priority

#define VX_LQ_STATE_OPTION(r, state, option)                                                                           \
    (state == stOnline ? &r->GetStateOnline##option()                                                                  \
     : state == stBusy ? &r->GetStateBusy##option()                                                                    \
     : state == stAway ? &r->GetStateAway##option()                                                                    \
                       : nullptr)

// With a record, the state picks one of three separately named options: stBusy leads to
// GetStateBusyMessageDisplayType. A value such as TState(7) picks none, and the online option is
// used in its place. The result is 1 just when there is no record or the guard falls back.
int32_t TActiveSettingsDao::GetDisplayMessageTypeForState(TState lState) const {
    return Guarded(this, u"GetDisplayMessageTypeForState", 1, [&] {
        auto* r = Active();
        // The lambda has no declared return type, so this literal and the GetValue below must have
        // the same type for it to compile.
        if (!r) return 1;
        auto* o = VX_LQ_STATE_OPTION(r, lState, MessageDisplayType);
        return (o ? o : &r->GetStateOnlineMessageDisplayType())->GetValue();
    });
}

void TActiveSettingsDao::SetDisplayMessageTypeForState(TState lState, int32_t v) {
    Guarded(this, u"SetDisplayMessageTypeForState", [&] {
        if (auto* r = Active())
            if (auto* o = VX_LQ_STATE_OPTION(r, lState, MessageDisplayType)) o->SetValue(v);
    });
}

// A missing record and an unknown state both end as a null o, so one test covers the two cases.
// GetChatPlaySoundForState(stAway) reads r->GetStateAwayChatPlaySound(), and TState(7) gives the
// fall-back false. The record is tested first because the option macro dereferences r.
#define VX_LQ_DAO_FAMILY(kind, family, option, fallback)                                                               \
    LQ##kind TActiveSettingsDao::Get##family(TState lState) const {                                                    \
        return Guarded(                                                                                                \
            this, u"Get" #family, LQ##kind(fallback), [&]() -> LQ##kind {                                              \
                auto* r = Active();                                                                                    \
                auto* o = r ? VX_LQ_STATE_OPTION(r, lState, option) : nullptr;                                         \
                return o ? o->GetValue() : LQ##kind(fallback);                                                         \
            });                                                                                                        \
    }                                                                                                                  \
    void TActiveSettingsDao::Set##family(TState lState, const LQ##kind& v) {                                           \
        Guarded(this, u"Set" #family, [&] {                                                                            \
            auto* r = Active();                                                                                        \
            if (auto* o = r ? VX_LQ_STATE_OPTION(r, lState, option) : nullptr) o->SetValue(v);                         \
        });                                                                                                            \
    }
// The macro name is undefined right after this use because the priority family defines it anew.
// That version takes a TPriority and passes it to the record as a number, where this one selects
// among pasted option names.
VX_LQ_DAO_STATE(VX_LQ_DAO_FAMILY)
#undef VX_LQ_DAO_FAMILY

#define VX_LQ_DAO_FAMILY(kind, family, option, fallback)                                                               \
    LQ##kind TActiveSettingsDao::Get##family(TPriority lPriority) const {                                              \
        VX_LQ_GETTER_BODY(Active, kind, family, fallback, r->Get##option(int32_t(lPriority)))                          \
    }                                                                                                                  \
    void TActiveSettingsDao::Set##family(TPriority lPriority, const LQ##kind& v) {                                     \
        VX_LQ_SETTER_BODY(Active, family, r->Set##option(int32_t(lPriority), v))                                       \
    }
VX_LQ_DAO_PRIORITY(VX_LQ_DAO_FAMILY)
#undef VX_LQ_DAO_FAMILY
