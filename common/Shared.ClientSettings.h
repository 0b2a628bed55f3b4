// The meeting settings that the conference server sends: typed named values with defaults, built from a
// table and the server's meta data, filled by data documents laid over each other by the settings' rules.
#pragma once

#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "common/vxConferenceSettings.h"
#include "common/vxXmlClasses.h"
#include "platform/rtl/TSet.h"

enum TClientSettingKind : uint8_t { skUnknown, skBoolean, skInteger, skString, skDate, skFile, skFolder };
enum TClientSettingsDataOrigin : uint8_t { soUnknown, soNone, soProduct, soProfile, soMeeting, soEffective };
using TClientSettingDataOrigins = TSet<TClientSettingsDataOrigin>;
enum TClientSettingMetaOrigin : uint8_t { moStatic, moDynamic };
using TClientSettingMetaOrigins = TSet<TClientSettingMetaOrigin>;

// No value, a Boolean, a 32-bit integer or a text.
using TClientSettingValue = std::variant<std::monostate, bool, int32_t, String>;

struct TClientSettingDefault {
    String Name;
    String Value;
    TClientSettingKind Kind;
    bool ReadOnly;
    TSettingRule Rule;
    bool XmlOut;
};

// The built-in table of 125 settings.
const std::vector<TClientSettingDefault>& BuiltInClientSettings();

class TClientSettings;

class TClientSetting : public TObject {
  public:
    struct TAttribute {
        String Name;
        String Value;
    };
    struct TDefault {
        TClientSettingValue Value;
        bool ReadOnly = false;
    };

    // Settings come from TClientSettings only; this raises.
    TClientSetting();

    const String& GetName() const { return FName; }
    const TClientSettingValue& GetValue() const { return FValue; }
    // Nothing for a read-only setting.
    void SetValue(const TClientSettingValue& lValue);
    TClientSettingKind GetKind() const { return FKind; }
    TSettingRule GetOverlayRule() const { return FOverlayRule; }
    bool GetIsInConference() const { return FIsInConference; }
    TClientSettingMetaOrigins GetMetaOrigins() const { return FMetaOrigins; }
    bool GetIsAssigned() const { return FIsAssigned; }
    bool GetXmlOut() const { return FXmlOut; }
    int32_t GetAttributeCount() const { return int32_t(FAttributes.size()); }
    bool GetReadOnly() const { return FReadOnly; }
    // A read-only setting stays read-only.
    void SetReadOnly(bool lFlag);
    const TClientSettingValue& GetDefaultValue() const { return FDefault.Value; }
    bool GetDefaultReadOnly() const { return FDefault.ReadOnly; }
    bool GetIsModified() const { return FModified; }
    TClientSettingDataOrigins GetDataOrigins() const { return FDataOrigins; }
    int32_t GetTypeID() const { return FTypeID; }
    const String& GetTypeName() const { return FTypeName; }

    // Converts a text by the setting's kind; an unconvertible text is logged and gives no value.
    TClientSettingValue StrToValue(const String& lText) const;
    // Combines the value with the current one by the setting's rule; the first value since a reset is taken.
    void ApplyValue(const TClientSettingValue& lValue);
    void Reset();
    bool GetAttribute(const String& lName, String& lValue) const;
    void AddOrSetAttribute(const String& lName, const String& lValue);
    int32_t IndexOfAttribute(const String& lName) const;
    bool IsEqual(const TClientSetting& lOther) const;
    bool IsEqualValue(const TClientSetting& lOther) const;
    // False when the element is not this setting's "elem" or the setting is read-only.
    bool Overlay(const TvxXmlElement& lElement, TClientSettingsDataOrigin lOrigin);
    void ReadXmlData(const TvxXmlElement& lElement);
    void ReadXmlMetaData(const TvxXmlElement& lElement);
    void WriteXmlElement(TvxXmlWriter& lWriter) const;

  private:
    friend class TClientSettings;
    struct TCreating {};
    TClientSetting(TCreating, const TClientSettingDefault& lDefault, TClientSettingMetaOrigin lMetaOrigin);

    static TClientSettingKind KindLookup(const String& lText);
    static TSettingRule RuleLookup(const String& lText);
    void AddDataOrigin(TClientSettingsDataOrigin lOrigin);

    String FName;
    TClientSettingValue FValue;
    TClientSettingKind FKind = skUnknown;
    int32_t FTypeID = -1;
    String FTypeName;
    TSettingRule FOverlayRule = srStandard;
    bool FIsInConference = false;
    TClientSettingMetaOrigins FMetaOrigins;
    bool FIsAssigned = false;
    bool FXmlOut = false;
    std::vector<TAttribute> FAttributes;
    bool FReadOnly = false;
    TDefault FDefault;
    bool FModified = false;
    TClientSettingDataOrigins FDataOrigins;
};

using TClientSettingsChangeEvent = TDelegate<void(TClientSettings* Sender)>;

class TClientSettings : public TObject {
  public:
    explicit TClientSettings(const std::vector<TClientSettingDefault>& lDefaults = BuiltInClientSettings());
    ~TClientSettings() override;
    TClientSettings(const TClientSettings&) = delete;
    TClientSettings& operator=(const TClientSettings&) = delete;

    int32_t GetCount() const { return int32_t(FSettings.size()); }
    bool GetIsEmpty() const { return FSettings.empty(); }
    const TClientSettingsChangeEvent& GetOnChange() const { return FOnChange; }
    // Calls the handler at once.
    void SetOnChange(const TClientSettingsChangeEvent& lHandler);

    // Meta data: setting descriptions that extend and redefine the settings. Never raises.
    void SetMetaData(const TBytes& lXml);
    // Lays a data document over the settings. Never raises.
    void Overlay(const TBytes& lXml, TClientSettingsDataOrigin lOrigin, bool EnforceFalse);
    // Lays the modified settings of another object over these.
    void Overlay(const TClientSettings& lSource, bool EnforceFalse);
    void Reset();
    // The data document of every setting with XmlOut, without declaration; empty on failure.
    TBytes ToXml() const;

    bool GetSetting(const String& lName, TClientSetting*& lSetting) const;
    bool GetValue(const String& lName, TClientSettingValue& lValue) const;
    TClientSettingValue GetSettingValue(const String& lName) const;
    bool GetReadOnly(const String& lName, bool& lFlag) const;
    void SetSettingValue(const String& lName, const TClientSettingValue& lValue);
    // True for a null or otherwise different object.
    bool IsDifferent(const TClientSettings* lOther) const;

    // In the dictionary's order (by name).
    template <class F> void ForEach(F&& lProc) const {
        for (const auto& [name, setting] : FSettings)
            lProc(*setting);
    }

  private:
    void Initialize(const std::vector<TClientSettingDefault>& lDefaults);
    void Changed();
    // Loads a settings document; raises when its root is not "settings".
    static void LoadSettingsDocument(TvxXmlDocument& lDocument, const TBytes& lXml, const char16_t* lError);

    std::map<String, std::unique_ptr<TClientSetting>> FSettings;
    TClientSettingsChangeEvent FOnChange;
};
