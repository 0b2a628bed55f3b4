// Per-account, per-contact options: the contact's priority or custom alerts and its tree state, and the
// alert answers that combine them with the per-priority options.
#pragma once

#include <map>
#include <memory>

#include "common/Shared.XMLFile.h"
#include "contacts/protocol/LQ.XMLSettings.h"

using TGetOidsListEvent = TDelegate<void(TObject* Sender, const TGUID& lOid, std::map<String, TObject*>& lOids)>;

// (kind, property, default)
#define VX_LQ_OID_VALUES(X)                                                                                            \
    X(Integer, AlertLevel, 0)                                                                                          \
    X(Boolean, Expanded, true)                                                                                         \
    X(Boolean, CustomSoundOnPresence, false)                                                                           \
    X(String, CustomPresenceSound, u"")                                                                                \
    X(Integer, CustomPresenceAlertDuration, 4000)                                                                      \
    X(Boolean, CustomSoundOnChat, false)                                                                               \
    X(String, CustomChatSound, u"")                                                                                    \
    X(Integer, CustomChatAlertDuration, 4000)                                                                          \
    X(Boolean, CustomShowChat, false)                                                                                  \
    X(Boolean, CustomSoundOnPopup, false)                                                                              \
    X(String, CustomPopupSound, u"")                                                                                   \
    X(Integer, CustomPopupAlertDuration, 4000)                                                                         \
    X(Boolean, CustomSoundOnMessage, false)                                                                            \
    X(String, CustomMessageSound, u"")                                                                                 \
    X(Integer, CustomMessageAlertDuration, 4000)                                                                       \
    X(Integer, CustomMessageDisplayType, 0)

// Works like a cursor over one document: the account index picks the login's section, SetOid picks
// the contact, and the typed values then resolve their nodes through GetPropertyNode and
// NewPropertyNode. Methods taking a GUID move the cursor themselves and leave it on that contact,
// so code that mixes them with the plain accessors must select its own contact again.
class TXMLOidXtraData : public TvxXMLFileEx {
  public:
    // The document must outlive this object, which works on it by pointer and adds the root
    // element if there is none.
    explicit TXMLOidXtraData(TvxXmlDocumentEx* XmlDocumentEx);
    ~TXMLOidXtraData() override;

    // Must precede the plain accessors; until then they read defaults and their writes are lost.
    void SetOid(const TGUID& v);
    TGUID GetOid() const;
    // The selected contact without braces, empty before the first selection.
    const String& GetOidStr() const { return FOidStr; }
    const TGetOidsListEvent& GetOnGetOidsList() const { return FGetOidsList; }
    // The handler fills the map with related contacts, keyed by GUID text without braces. It is
    // asked only when the contact's own level is 0, and the map's objects are not used here.
    void SetOnGetOidsList(const TGetOidsListEvent& v) { FGetOidsList = v; }
    // Where the per-priority options come from; none answers the options' defaults as unknown (0, false).
    void SetOptions(TXMLLQSettingsData* v) { FOptions = v; }

// These accessors take no contact and act on the one selected last. GetExpanded and SetExpanded
// also exist with a GUID, as overloads that select first.
#define VX_LQ_OID_ACCESSORS(kind, property, dflt)                                                                      \
    LQ##kind Get##property() const {                                                                                   \
        return F##property->GetValue();                                                                                \
    }                                                                                                                  \
    void Set##property(const LQ##kind& v) {                                                                            \
        F##property->SetValue(v);                                                                                      \
    }
    VX_LQ_OID_VALUES(VX_LQ_OID_ACCESSORS)
#undef VX_LQ_OID_ACCESSORS

    bool GetExpanded(const TGUID& lOid);
    void SetExpanded(const TGUID& lOid, bool lExpanded);
    void DeleteUser(const String& LoginID);
    // The contact's own level, or the first one other than 0 among its related contacts; 0 means
    // no alerts.
    int32_t GetQualifiedAlertLevel(const TGUID& lOid);
    int32_t GetPriorityLevel(const TGUID& lOid);

    // The display answers give a duration, or 0 when the contact has no level or no per-priority
    // options are available.
    int32_t GetPriorityDisplayAlertOnPresence(const TGUID& lOid);
    // The sound answers empty lSound first and fill it only when they return true, so a caller's
    // old text never survives a false.
    bool GetPrioritySoundOnPresence(const TGUID& lOid, String& lSound);
    int32_t GetPriorityDisplayAlertOnChat(const TGUID& lOid);
    bool GetPrioritySoundOnChat(const TGUID& lOid, String& lSound);
    bool GetPriorityShowChatDialog(const TGUID& lOid);
    int32_t GetPriorityDisplayAlertOnPopup(const TGUID& lOid);
    bool GetPrioritySoundOnPopup(const TGUID& lOid, String& lSound);
    // True exactly when the popup duration that applies is -1.
    bool GetPriorityShowPopupDialog(const TGUID& lOid);
    int32_t GetPriorityDisplayAlertOnMessage(const TGUID& lOid);
    bool GetPrioritySoundOnMessage(const TGUID& lOid, String& lSound);
    // For a custom level this looks at the message duration alone: 0 gives mdTaskDialog, any other
    // value mdBalloon.
    TMessageDisplayType GetPriorityDisplayTypeOnMessage(const TGUID& lOid);

    // Option nodes live under the current login's section and the current contact's "Oid" element.
    TvxXmlElementEx* GetPropertyNode(const String& lName, bool lIsRootOption) override;
    // Unlike GetPropertyNode it builds the absent levels of the path, but still returns null
    // without a login or contact.
    TvxXmlElementEx* NewPropertyNode(const String& lName, bool lIsRootOption) override;

  private:
    // The selected contact's element, shared by the two overrides above.
    TvxXmlElementEx* OidNode(bool lCreate);
    TXMLLQSettings* Options();
    // The priority index (level - 1) for levels 1 to 3, 3 for custom, -1 for none.
    int32_t Select(const TGUID& lOid);

    // The cursor itself. GetQualifiedAlertLevel moves it over the related contacts for a while and
    // then sets it back.
    String FOidStr;
    TGetOidsListEvent FGetOidsList;
    // Not owned; it must stay valid while this object can be asked for alerts, or be set to null.
    TXMLLQSettingsData* FOptions = nullptr;
// One owned value per table row, named F plus the property. The constructor fills them all, so the
// accessors use them without a null check.
#define VX_LQ_OID_FIELD(kind, property, dflt) std::unique_ptr<TvxXML##kind> F##property;
    VX_LQ_OID_VALUES(VX_LQ_OID_FIELD)
#undef VX_LQ_OID_FIELD
};

// A sound file as the alert gives it out: relative names below the program folder.
String CompleteSoundFile(const String& lName, bool lChat);
