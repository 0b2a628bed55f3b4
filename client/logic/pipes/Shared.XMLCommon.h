// The command message that crosses the pipes between the programs: attribute and parameter lists, the
// serializer that turns them into the bytes of one message, and the deserializer that reads one back.
#pragma once

#include <memory>
#include <vector>

#include "common/vxXmlClasses.h"
#include "common/vxXmlWriter.h"
#include "platform/rtl/Classes.h"

// Texts written into messages by the lists (and read back by the endpoints).
namespace vxCommandText {
// 36 lower-case hexadecimal characters with hyphens, no braces.
String GuidText(const TGUID& lValue);
// yyyy-mm-ddThh:nn:ss.zzz (no zone).
String ListDateTimeText(TDateTime lValue);
// The session writer's form: the date alone when there is no time of day, else with time and "Z".
String SessionDateTimeText(TDateTime lValue);
} // namespace vxCommandText

// One entry per attribute of the root, "name=value", in the order added.
class TvxAttributeList : public TStringList {
  public:
    using TStringList::Add;
    void Add(const String& lName, const String& lValue);
    void Add(const String& lName, const char16_t* lValue) { Add(lName, String(lValue)); }
    void Add(const String& lName, int32_t lValue);
    void Add(const String& lName, TDateTime lValue);
    void Add(const String& lName, bool lValue);
    void Add(const String& lName, const TGUID& lValue);
    // The name and value of entry lIndex, split at the first "=".
    void Split(int32_t lIndex, String& lName, String& lValue) const;
};

// One child element of a message.
class TXMLNodeDef : public TObject {
  public:
    enum : int32_t { cNoValue = 0, cText = 1, cBinary = 2 };
    TXMLNodeDef() : FAttrList(std::make_unique<TvxAttributeList>()) {}
    int32_t FValueType = cNoValue;
    String FValueString;
    TMemoryStream* FValueMemStream = nullptr; // not owned; must live until the message is serialized
    std::unique_ptr<TvxAttributeList> FAttrList;
};

// The children of a message: element name ("param") and definition, owned.
class TvxParamList : public TObject {
  public:
    ~TvxParamList() override { Clear(); }
    TXMLNodeDef* Add(const String& lName, const String& lValue);
    TXMLNodeDef* Add(const String& lName, const char16_t* lValue) { return Add(lName, String(lValue)); }
    TXMLNodeDef* Add(const String& lName, int32_t lValue);
    TXMLNodeDef* Add(const String& lName, TDateTime lValue);
    TXMLNodeDef* Add(const String& lName, bool lValue);
    TXMLNodeDef* Add(const String& lName, const TGUID& lValue);
    TXMLNodeDef* Add(const String& lName, TMemoryStream* lValue);
    void Clear();
    void Delete(int32_t lIndex);
    int32_t GetCount() const { return int32_t(FItems.size()); }
    const String& GetStrings(int32_t lIndex) const { return FItems.at(size_t(lIndex)).Name; }
    TXMLNodeDef* GetNodeDef(int32_t lIndex) const { return FItems.at(size_t(lIndex)).Def.get(); }
    void SetNodeDef(int32_t lIndex, TXMLNodeDef* lValue) { FItems.at(size_t(lIndex)).Def.reset(lValue); }
    // Hands the definition of entry lIndex over to the caller (the entry keeps its name).
    std::unique_ptr<TXMLNodeDef> TakeNodeDef(int32_t lIndex) { return std::move(FItems.at(size_t(lIndex)).Def); }

  private:
    TXMLNodeDef* Append(const String& lName, const String& lText);
    struct TEntry {
        String Name;
        std::unique_ptr<TXMLNodeDef> Def;
    };
    std::vector<TEntry> FItems;
};

class TvxSerializer : public TvxXmlWriter {
  public:
    explicit TvxSerializer(bool lIncludeDeclaration);
    // The bytes of one message. The parameter list's definitions are freed (a list yields its children once).
    TBytes Serialize(const TvxAttributeList& lAttrList, TvxParamList* lParamList);

  private:
    void AddCommandParameter(const String& lElementName, const TXMLNodeDef& lDef);
};

// The system's reader is lenient about end tags; a message from another program must be well-formed.
// Raises EInvalidOperation for an end tag that closes another element, one without a start, or an element
// left open at the end of the text.
void CheckCommandXml(const TBytes& lXml);

class TvxDeserializer : public TvxXmlDocument {
  public:
    TvxDeserializer() = default;
    // Loads lXml when it is well-formed (a load error is swallowed) and answers DeserializeError.
    int32_t Deserialize(const TBytes& lXml);
    int32_t Deserialize(TStream& lStream);
    // The root's errorCode attribute as an integer, 0 when there is none or it is not a number.
    int32_t DeserializeError();

    // Depth-first in document order below lCurrentNode: the first element named FNodeName whose name
    // attribute equals lName ignoring case.
    int32_t GetNodeValueAsInteger(const TvxXmlElement* lCurrentNode, const String& lName);
    String GetNodeValueAsString(const TvxXmlElement* lCurrentNode, const String& lName);
    bool GetNodeValueAsBool(const TvxXmlElement* lCurrentNode, const String& lName);
    double GetNodeValueAsFloat(const TvxXmlElement* lCurrentNode, const String& lName);
    // Raises EConvertError when the cut fields form no valid date and time.
    TDateTime GetNodeValueAsDateTime(const TvxXmlElement* lCurrentNode, const String& lName);
    bool GetNodeValueAsStream(const TvxXmlElement* lCurrentNode, const String& lName, TMemoryStream& lStream);

    String FNodeName = u"elem";

  private:
    const TvxXmlElement* FindNode(const TvxXmlElement* lCurrentNode, const String& lName) const;
};

// The first element below (not including) lElement named lElementName whose name attribute is lName
// (ignoring case), searching depth-first in document order; null when none.
const TvxXmlElement* FindNamedElement(const TvxXmlElement* lElement, const String& lElementName, const String& lName);
