// Typed XML settings files: named values under the root or in per-DN sections of an editable tree, the
// typed setting objects over them with their service values and rules, and the meeting server's
// settings document applied to those objects.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/vxConferenceSettings.h"
#include "common/vxXmlClasses.h"
#include "platform/rtl/Classes.h"

// The system's sharing-violation text; a save failing with it is tried again.
inline constexpr const char16_t* cSharingViolationText =
    u"The process cannot access the file because it is being used by another process";
// Appended to the name of a settings file that cannot be loaded.
inline constexpr const char16_t* cSettingsErrorSuffix = u"_error";
// Larger files are no settings file of ours; they are treated like a file that does not load.
inline constexpr int64_t cMaxSettingsFileSize = 64 * 1024 * 1024;

using TGetDNEvent = TDelegate<void(TObject* Sender, String& lDN)>;

// Overloads by value type: a `double` (TDateTime) is a date-time, an `Extended` (long double) a float.
class TvxXMLFileEx : public TObject {
  public:
    // The document is not owned: its owner frees it after this object.
    explicit TvxXMLFileEx(TvxXmlDocumentEx* lXmlDocumentEx);
    ~TvxXMLFileEx() override;
    TvxXMLFileEx(const TvxXMLFileEx&) = delete;
    TvxXMLFileEx& operator=(const TvxXMLFileEx&) = delete;

    TvxXmlDocumentEx* GetXmlDocumentEx() const { return FXmlDocumentEx; }
    const String& GetXMLFileName() const { return FXMLFileName; }
    void SetXMLFileName(const String& v) { FXMLFileName = v; }
    const String& GetListNodeName() const { return FListNodeName; }
    void SetListNodeName(const String& v) { FListNodeName = v; }
    const String& GetIndexNodeName() const { return FIndexNodeName; }
    void SetIndexNodeName(const String& v) { FIndexNodeName = v; }
    const String& GetIndexAttributeName() const { return FIndexAttributeName; }
    void SetIndexAttributeName(const String& v) { FIndexAttributeName = v; }
    const TGetDNEvent& GetOnGetDN() const { return FOnGetDN; }
    void SetOnGetDN(const TGetDNEvent& v) { FOnGetDN = v; }
    bool GetSaveOnFree() const { return FSaveOnFree; }
    void SetSaveOnFree(bool v) { FSaveOnFree = v; }
    const String& GetCurrentIndex() const { return FCurrentIndex; }
    void SetCurrentIndex(const String& v) { FCurrentIndex = v; }
    void SetDN(const String& v) { FCurrentIndex = v; }
    bool GetWriteDataToRoot() const { return FWriteDataToRoot; }
    void SetWriteDataToRoot(bool v) { FWriteDataToRoot = v; }

    // Creates missing folders; the file is replaced as a whole (new file beside it, then renamed).
    virtual void SaveToFile(const String& AFilename);
    void SaveToFileRetry(const String& AFilename, int32_t lRetry);

    // The first child of that name whose attribute has that value (any letter case), created when missing.
    static TvxXmlElementEx* NewChildNodeWithAttribute(TvxXmlElementEx* lParentNode, const String& lChildName,
                                                      const String& lAttrName, const String& lValue);

    virtual String GetDN();
    virtual void Save();
    virtual TvxXmlElementEx* GetPropertyNode(const String& lName, bool lIsRootOption);
    virtual TvxXmlElementEx* NewPropertyNode(const String& lName, bool lIsRootOption);
    virtual TvxXmlElementEx* GetIndexedPropertyNode(const String& lName, int32_t lIndex, bool lIsRootOption);
    virtual TvxXmlElementEx* NewIndexedPropertyNode(const String& lName, int32_t lIndex, bool lIsRootOption);
    virtual void MoveNode(int32_t lFromIndex, int32_t lToIndex);
    virtual void DeleteNode(const String& lDN);
    virtual int32_t GetCount();
    // Exact comparison (letter case counts), unlike the lookups of reads and writes.
    virtual int32_t IndexOf(const String& lDN);
    virtual TvxXmlElementEx* NodeAtIndex(int32_t lIndex);

    // An empty lDN means a root value. Each returns the value read, or lValue unchanged.
    bool Read(const String& lDN, const String& lName, bool& lValue);
    String Read(const String& lDN, const String& lName, String& lValue);
    int32_t Read(const String& lDN, const String& lName, int32_t& lValue);
    uint32_t Read(const String& lDN, const String& lName, uint32_t& lValue);
    int64_t Read(const String& lDN, const String& lName, int64_t& lValue);
    Extended Read(const String& lDN, const String& lName, Extended& lValue);
    TDateTime Read(const String& lDN, const String& lName, TDateTime& lValue);
    // A double is a number, as Extended; only a TDateTime is read or written as a date.
    double Read(const String& lDN, const String& lName, double& lValue) {
        Extended v = lValue;
        return lValue = double(Read(lDN, lName, v));
    }
    // Callers pass an empty stream; its position is 0 afterwards when something was read.
    TStream& Read(const String& lDN, const String& lName, TStream& lValue);

    bool Read(const String& lDN, const String& lName, int32_t lIndex, bool& lValue);
    String Read(const String& lDN, const String& lName, int32_t lIndex, String& lValue);
    int32_t Read(const String& lDN, const String& lName, int32_t lIndex, int32_t& lValue);
    uint32_t Read(const String& lDN, const String& lName, int32_t lIndex, uint32_t& lValue);
    int64_t Read(const String& lDN, const String& lName, int32_t lIndex, int64_t& lValue);
    TDateTime Read(const String& lDN, const String& lName, int32_t lIndex, TDateTime& lValue);

    void Write(const String& lDN, const String& lName, bool lValue, bool lDefault, bool lReadOnly);
    void Write(const String& lDN, const String& lName, const String& lValue, const String& lDefault, bool lReadOnly);
    void Write(const String& lDN, const String& lName, const char16_t* lValue, const char16_t* lDefault,
               bool lReadOnly) {
        Write(lDN, lName, String(lValue), String(lDefault), lReadOnly);
    }
    void Write(const String& lDN, const String& lName, int32_t lValue, int32_t lDefault, bool lReadOnly);
    void Write(const String& lDN, const String& lName, uint32_t lValue, uint32_t lDefault, bool lReadOnly);
    void Write(const String& lDN, const String& lName, int64_t lValue, int64_t lDefault, bool lReadOnly);
    void Write(const String& lDN, const String& lName, Extended lValue, Extended lDefault, bool lReadOnly);
    void Write(const String& lDN, const String& lName, TDateTime lValue, TDateTime lDefault, bool lReadOnly);
    void Write(const String& lDN, const String& lName, double lValue, double lDefault, bool lReadOnly) {
        Write(lDN, lName, Extended(lValue), Extended(lDefault), lReadOnly);
    }
    // A null stream only deletes the value.
    void Write(const String& lDN, const String& lName, TStream* lValue, bool lReadOnly);

    void Write(const String& lDN, const String& lName, int32_t lIndex, bool lValue, bool lDefault, bool lReadOnly);
    void Write(const String& lDN, const String& lName, int32_t lIndex, const String& lValue, const String& lDefault,
               bool lReadOnly);
    void Write(const String& lDN, const String& lName, int32_t lIndex, const char16_t* lValue, const char16_t* lDefault,
               bool lReadOnly) {
        Write(lDN, lName, lIndex, String(lValue), String(lDefault), lReadOnly);
    }
    void Write(const String& lDN, const String& lName, int32_t lIndex, int32_t lValue, int32_t lDefault,
               bool lReadOnly);
    void Write(const String& lDN, const String& lName, int32_t lIndex, uint32_t lValue, uint32_t lDefault,
               bool lReadOnly);
    void Write(const String& lDN, const String& lName, int32_t lIndex, int64_t lValue, int64_t lDefault,
               bool lReadOnly);
    void Write(const String& lDN, const String& lName, int32_t lIndex, TDateTime lValue, TDateTime lDefault,
               bool lReadOnly);

    bool Exists(const String& lDN, const String& lName);
    void Delete(const String& lDN, const String& lName);
    // In the current DN's section; an empty lName looks among the root values.
    void Delete(const String& lName);
    void DeleteIndexed(const String& lName, int32_t lIndex);
    int32_t ListCount(const String& lName);

  protected:
    // The pause before another save attempt; a hook so that tests need not wait.
    virtual void RetryWait(uint32_t lMilliseconds);

  private:
    TvxXmlElementEx* ListNode() const;
    TvxXmlElementEx* SectionNode(TvxXmlElementEx* lList, const String& lDN) const;
    TvxXmlElementEx* LookupOption(const String& lName, bool lIsRootOption, bool lCreate, const char16_t* lMethod);
    TvxXmlElementEx* FindItem(TvxXmlElementEx* lOption, int32_t lIndex) const;
    // The stored text of a value; false when there is no entry.
    bool ReadText(const String& lDN, const String& lName, String& lText, const char16_t* lMethod);
    bool ReadIndexedText(const String& lDN, const String& lName, int32_t lIndex, String& lText,
                         const char16_t* lMethod);
    void WriteReplacing(const String& lDN, const String& lName, const String& lText, bool lIsDefault, bool lReadOnly,
                        const char16_t* lMethod);
    void WriteUpdating(const String& lDN, const String& lName, const String& lText, bool lIsDefault, bool lReadOnly,
                       const char16_t* lMethod);
    void WriteIndexed(const String& lDN, const String& lName, int32_t lIndex, const String& lText, bool lIsDefault,
                      bool lReadOnly, const char16_t* lMethod);
    // Every typed Read and Write: the value's text form comes from one conversion per type.
    static constexpr int32_t cNotIndexed = INT32_MIN;
    template <class T> T ReadAs(const String& lDN, const String& lName, int32_t lIndex, T& lValue);
    template <class T>
    void WriteAs(const String& lDN, const String& lName, int32_t lIndex, const T& lValue, const T& lDefault,
                 bool lReadOnly);

    TvxXmlDocumentEx* FXmlDocumentEx;
    String FXMLFileName;
    String FListNodeName;
    String FIndexNodeName;
    String FIndexAttributeName;
    TGetDNEvent FOnGetDN;
    bool FSaveOnFree = true;
    String FCurrentIndex;
    bool FWriteDataToRoot = false;
};

// The loading convention of every settings file: a file that does not load is renamed with "_error"
// appended (an older such file is replaced; deleted when the rename fails) and the document stays empty,
// so every value takes its default. A missing or empty file gives an empty document. Never raises.
void LoadXMLFileDocument(TvxXmlDocumentEx& lDocument, const String& lFileName);

// ---------------------------------------------------------------- typed setting values

enum TSpecialUse : int32_t { suNone = 0, suFont = 1 };

// Combines the service values of a setting as texts by its rule.
String ResolveSettingValue(const String& lDefault, const String& lProduct, const String& lProfile,
                           const String& lMeeting, bool lProductAssigned, bool lProfileAssigned, bool lMeetingAssigned,
                           bool lMeetingAllowed, TSettingRule lRule);

// What every typed setting has whatever its value type; the meeting server's document works on this.
class TvxXMLSetting : public TObject {
  public:
    const String& GetDataName() const { return FDataName; }
    bool GetIsRootValue() const { return FIsRootValue; }
    bool GetShowVisible() const { return FShowVisible; }
    bool GetReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool GetAllowAdminControl() const { return FAllowAdminControl; }
    void SetAllowAdminControl(bool v) { FAllowAdminControl = v; }
    int32_t GetSettingRule() const { return FSettingRule; }
    void SetSettingRule(int32_t v) { FSettingRule = v; }
    int32_t GetSpecialUse() const { return FSpecialUse; }
    void SetSpecialUse(int32_t v) { FSpecialUse = v; }
    TvxXMLFileEx* GetSettingsData() const { return FSettingsData; }
    bool GetNoXML() const { return FNoXML; }
    void SetNoXML(bool v) { FNoXML = v; }
    bool GetNonNil() const { return FNonNil; }
    bool GetProductAssigned() const { return FProductAssigned; }
    bool GetProfileAssigned() const { return FProfileAssigned; }
    bool GetMeetingAssigned() const { return FMeetingAssigned; }
    // Whether the settings file holds the setting; false without a file.
    bool GetValueExists() const;

  protected:
    TvxXMLSetting(TvxXMLFileEx* SettingsData, const String& DataName, bool IsRootValue, bool NoXML, bool lReadOnly,
                  bool ShowVisible, bool AllowAdminControl, TSpecialUse SpecialUse);
    // The DN under which the file holds this setting: empty for a root value.
    String FileDN() const;
    void AssignCommon(const TvxXMLSetting& lSource);

    String FDataName;
    bool FProductAssigned = false;
    bool FProfileAssigned = false;
    bool FMeetingAssigned = false;
    bool FIsRootValue;
    bool FShowVisible;
    bool FReadOnly;
    bool FAllowAdminControl;
    int32_t FSettingRule = srUnassigned;
    int32_t FSpecialUse;
    TvxXMLFileEx* FSettingsData;
    bool FNoXML;
    bool FNonNil = false;
};

// One setting of a settings file; T is String, int32_t, uint32_t or bool.
template <class T> class TvxXMLData : public TvxXMLSetting {
  public:
    TvxXMLData(TvxXMLFileEx* SettingsData, const T& DefaultValue, const String& DataName, bool IsRootValue, bool NoXML,
               bool lReadOnly, bool ShowVisible, bool AllowAdminControl, TSpecialUse SpecialUse = suNone);

    virtual T GetDefaultValue() const;
    void SetDefaultValue(const T& v) { FDefaultValue = v; }
    // The user's stored value unless read-only, else the combined service value, else the default.
    virtual T GetValue() const;
    // A read-only setting ignores this altogether, so a forced value stays what the server said.
    virtual void SetValue(const T& Value);
    virtual T GetEffectiveValue() const;
    virtual void Assign(const TvxXMLData<T>& lSource);

    T GetProductValue() const { return FProductValue; }
    void SetProductValue(const T& v) {
        FProductValue = v;
        FProductAssigned = true;
    }
    T GetProfileValue() const { return FProfileValue; }
    void SetProfileValue(const T& v) {
        FProfileValue = v;
        FProfileAssigned = true;
    }
    // The effective value while no meeting value is assigned.
    T GetMeetingValue() const { return FMeetingAssigned ? FMeetingValue : GetEffectiveValue(); }
    void SetMeetingValue(const T& v) {
        FMeetingValue = v;
        FMeetingAssigned = true;
    }
    // The meeting layer sets nothing again.
    void ClearMeetingValue() {
        FMeetingValue = T{};
        FMeetingAssigned = false;
    }
    // A value that lives in memory only and leaves the file, and the user's value in it, untouched:
    // what the meeting server forces.
    void SetMemoryValue(const T& v) {
        FNonNil = true;
        FMemoryValue = v;
    }

  protected:
    T FProductValue{};
    T FProfileValue{};
    T FMeetingValue{};
    T FDefaultValue;
    T FMemoryValue;
};

extern template class TvxXMLData<String>;
extern template class TvxXMLData<int32_t>;
extern template class TvxXMLData<uint32_t>;
extern template class TvxXMLData<bool>;

class TvxXMLString : public TvxXMLData<String> {
  public:
    using TvxXMLData<String>::TvxXMLData;
};
class TvxXMLInteger : public TvxXMLData<int32_t> {
  public:
    using TvxXMLData<int32_t>::TvxXMLData;
};
class TvxXMLCardinal : public TvxXMLData<uint32_t> {
  public:
    using TvxXMLData<uint32_t>::TvxXMLData;
};
class TvxXMLBoolean : public TvxXMLData<bool> {
  public:
    using TvxXMLData<bool>::TvxXMLData;
};

// ---------------------------------------------------------------- meeting server settings

// Marks a setting that administrators may name by its file name; Help describes it for them.
class AdminDocAttribute {
  public:
    explicit AdminDocAttribute(const String& lHelp) : FHelp(lHelp) {}
    const String& GetHelp() const { return FHelp; }

  private:
    String FHelp;
};

// A setting property of a settings object as the meeting server's document may name it.
struct TvxXMLSettingProperty {
    String Name;                                 // the property name
    TvxXMLSetting* Setting = nullptr;            // null when the property holds no setting
    const AdminDocAttribute* AdminDoc = nullptr; // null when unmarked
};

// A settings object whose typed settings the meeting server's document can reach.
class IvxXMLSettingProperties {
  public:
    virtual ~IvxXMLSettingProperties() = default;
    // In declaration order.
    virtual std::vector<TvxXMLSettingProperty> GetSettingProperties() const = 0;
};

// Whether the meeting server may set a setting of this file name at all: only the settings meant for
// administrators (the client settings the server publishes), never proxy, path or program settings.
bool IsAdminControlledSetting(const String& lDataName);

// The first marked setting property whose setting's DataName equals lName (ASCII letter case ignored).
const TvxXMLSettingProperty* FindXmlDataProperty(const String& lName,
                                                 const std::vector<TvxXMLSettingProperty>& lProperties);
// Applies the meeting server's settings document; the reader's failures reach the caller.
void LoadXmlDataFromXml(const String& lText, IvxXMLSettingProperties& lSettings);
