// The pull reader of the system's own XML subset: steps through a whole UTF-8 document node by node,
// keeping positions only; names and values are decoded when asked for.
#pragma once

#include "platform/rtl/SysUtils.h"

enum TvxXmlNodeType : uint8_t { ntNone, ntElement, ntEndElement, ntAttribute, ntContent };
enum TvxXmlReadState : uint8_t { rsStart, rsElement, rsContent, rsEndElement };

class TvxXmlReader : public TObject {
  public:
    TvxXmlReader() = default;

    void SetXml(const TBytes& lXml);
    // Next node; false when the document is exhausted. Raises EInvalidOperation on malformed input.
    bool Read();

    TvxXmlNodeType GetNodeType() const { return FNodeType; }
    TvxXmlReadState GetReadState() const { return FReadState; }
    String GetName() const;
    String GetNameOnly() const;
    String GetNamespace() const;
    String GetValue() const;
    TBytes GetValueAsByteArray() const;
    int32_t GetValueAsInteger() const;
    int64_t GetValueAsInt64() const;
    uint64_t GetValueAsUInt64() const;
    double GetValueAsDouble() const;
    bool GetValueAsBoolean() const;
    TDateTime GetValueAsDateTime() const;
    TGUID GetValueAsGuid() const;
    TBytes GetValueAsBinary() const;

    // The current node's name as bytes (empty when it has none), without building a string.
    std::string_view NameBytes() const;

    bool GetIgnoreNamespacesWhenSearching() const { return FIgnoreNamespacesWhenSearching; }
    void SetIgnoreNamespacesWhenSearching(bool v) { FIgnoreNamespacesWhenSearching = v; }
    bool GetIgnoreCaseWhenSearching() const { return FIgnoreCaseWhenSearching; }
    void SetIgnoreCaseWhenSearching(bool v) { FIgnoreCaseWhenSearching = v; }

    static TBytes XmlDecode(const TBytes& lS);
    static TBytes XmlDecode(const uint8_t* lData, size_t lCount);
    static bool XmlDecodeBoolean(const String& lS);
    static bool XmlDecodeBoolean(const TBytes& lS);
    // Raises EConvertError for an impossible date (month 13, year 0000).
    static TDateTime XmlDecodeDateTime(const String& lS);
    static TBytes XmlDecodeBase64(const TBytes& lBuffer, int32_t lPos);
    // 32 hexadecimal digits, 36 with hyphens or 38 with braces; anything else gives the null GUID.
    static TGUID XmlDecodeGuid(const String& lS);

  private:
    friend class TvxXmlDocument;
    friend class TvxXmlElement;

    void Fail(const char16_t* lText) const;
    void CheckDeclaration(int32_t lStart);
    int32_t ScanName(int32_t lPos) const; // end of the name at lPos; raises when none starts there
    int32_t SkipWhiteSpace(int32_t lPos) const;
    int32_t Find(int32_t lFrom, const char* lPattern, size_t lLen) const; // -1 when absent
    bool ReadAttribute(int32_t lPos);
    // The value span of the current node: [begin, end) and whether it is a CDATA section (kept raw).
    void ValueSpan(const uint8_t*& lBegin, const uint8_t*& lEnd, bool& lCData) const;
    // From an attribute's name position to the position of its opening quote.
    int32_t AttributeValuePos(int32_t lNamePos) const;

    TBytes FXml;
    int32_t FCurPos = -1;
    TvxXmlNodeType FNodeType = ntNone;
    TvxXmlReadState FReadState = rsStart;
    int32_t FNamePos = -1;
    int32_t FValuePos = -1;
    uint8_t FValueSeparator = 0;
    bool FIgnoreNamespacesWhenSearching = false;
    bool FIgnoreCaseWhenSearching = false;
};
