// The streaming XML writer: start tags, attributes, content, CDATA and Base64 into one growing UTF-8 buffer.
// It checks only the order of the calls; every XML text the system produces goes through it.
#pragma once

#include <functional>
#include <vector>

#include "common/vxCommonByteUtils.h"
#include "platform/rtl/SysUtils.h"

class TvxXmlWriter;
using TvxXmlWriterProc = std::function<void(TvxXmlWriter&)>;

enum TvxXmlWriteState : uint8_t { wsStart, wsElement, wsContent, wsEndElement };

class TvxXmlWriter : public TObject {
  public:
    explicit TvxXmlWriter(bool lIncludeDeclaration);

    void Reset(bool lIncludeDeclaration);
    // Both close every open element first.
    TBytes AsXml();
    String ToString();

    bool GetIndent() const { return FIndent; }
    void SetIndent(bool v) { FIndent = v; }
    int32_t GetIndentCount() const { return FIndentCount; }
    void SetIndentCount(int32_t v) { FIndentCount = v; }
    TvxXmlWriteState GetWriteState() const { return FWriteState; }

    void WriteStartElement(const String& lElementName);
    void WriteStartElement(const String& lNamespace, const String& lElementName);
    void WriteStartElement(const TBytes& lElementName);
    void WriteEndElement();
    // The element is closed also when lProc raises; the failure then passes on.
    void WriteElement(const String& lElementName, const TvxXmlWriterProc& lProc);
    void WriteElement(const String& lNamespace, const String& lElementName, const TvxXmlWriterProc& lProc);

    // An empty value writes nothing at all.
    void WriteAttribute(const String& lName, const String& lValue);
    void WriteAttribute(const String& lName, const char16_t* lValue) { WriteAttribute(lName, String(lValue)); }
    void WriteAttribute(const String& lName, int32_t lValue);
    void WriteAttribute(const String& lName, TDateTime lValue);
    void WriteAttribute(const String& lName, const TGUID& lValue);
    void WriteAttribute(const String& lName, bool lValue);
    void WriteAttribute(const String& lNamespace, const String& lName, const String& lValue);
    void WriteAttribute(const String& lNamespace, const String& lName, const char16_t* lValue) {
        WriteAttribute(lNamespace, lName, String(lValue));
    }
    void WriteAttribute(const String& lNamespace, const String& lName, int32_t lValue);
    void WriteAttribute(const String& lNamespace, const String& lName, TDateTime lValue);
    void WriteAttribute(const String& lNamespace, const String& lName, const TGUID& lValue);
    void WriteAttribute(const String& lNamespace, const String& lName, bool lValue);
    // Name and value as bytes, the value escaped.
    void WriteAttribute(const TBytes& lName, const TBytes& lValue);

    void WriteContent(const String& lValue);
    void WriteContent(const char16_t* lValue) { WriteContent(String(lValue)); }
    void WriteContent(const TBytes& lValue);
    void WriteContent(int32_t lValue);
    void WriteContent(uint64_t lValue);
    void WriteContent(TDateTime lValue);
    void WriteContent(const TGUID& lValue);
    void WriteContent(bool lValue);
    void WriteContentCDATA(const TBytes& lValue);
    void WriteContentBinary(const TBytes& lValue);
    // Bytes that are already escaped, appended as they are.
    void WriteContentRaw(const TBytes& lValue);

    static TBytes XmlEncode(const TBytes& lS);
    static String XmlEncodeBoolean(bool lValue);
    static TBytes XmlEncodeBooleanRaw(bool lValue);
    static String XmlEncodeDateTime(TDateTime lValue);
    // 36 upper-case hexadecimal characters with hyphens, no braces.
    static String XmlEncodeGuid(const TGUID& lValue);

  private:
    friend class TvxXmlElementEx; // saves its shared name bytes and stored values directly
    void StartElement(const std::string& lName);
    void Attribute(const std::string& lName, const uint8_t* lValue, size_t lCount);
    void BeginContent();
    void Put(const char* lText);
    void Put(const uint8_t* lData, size_t lCount);
    void PutEscaped(const uint8_t* lData, size_t lCount);
    void PutSpaces(int32_t lCount);
    void PutLineBreak();

    bool FIndent = false;
    int32_t FIndentCount = 2;
    int32_t FIndentSize = 0;
    TBytes FIndentBytes;
    TvxByteArrayBuilder FOutput; // its line break stays CR LF
    TvxXmlWriteState FWriteState = wsStart;
    std::vector<std::string> FElementStack;
    int32_t FElementStackTop = 0;
    std::vector<bool> FHasSubNodes;
    bool FHasNodes = false;
};
