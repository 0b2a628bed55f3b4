// Streaming writer: every failure is detected before anything is appended, so a failed call leaves the
// output as it was.
#include "common/vxXmlWriter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/vxCommon.h"
#include "platform/rtl/DateUtils.h"

namespace {

const char16_t* const SEmptyElementName = u"XML Element name may not be empty";
const char16_t* const SMultipleRoots = u"Cannot add more than 1 root node";
const char16_t* const SEmptyAttributeName = u"XML Attribute name may not be empty";
const char16_t* const SAttributeOutsideElement = u"XML Attribute can only be added to an Element";
const char16_t* const SContentOutsideElement = u"XML Content can only be added to an Element";
const char16_t* const SEndElementMismatch = u"XML End Element does not match XML Start Element";

const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
// A multiple of 4, so a line break does not fall inside a four-character Base64 group.
constexpr size_t cBase64LineLength = 76;

// The prefix is simply joined to the name, so "p" and "root" give "p:root". No xmlns declaration
// is written for it, that is left to the caller.
std::string ToAnsi(const String& lNamespace, const String& lName) {
    return lNamespace.empty() ? AnsiEncode(lName) : AnsiEncode(lNamespace + u":" + lName);
}

std::string Utf8(const String& s) {
    return UTF8Encode(s);
}

// Borrows the string's memory, so the string has to outlive the pointer. Callers keep converted
// values in a local variable for that reason.
const uint8_t* Data(const std::string& s) {
    return reinterpret_cast<const uint8_t*>(s.data());
}

} // namespace

TvxXmlWriter::TvxXmlWriter(bool lIncludeDeclaration) {
    FIndentCount = 2;
    Reset(lIncludeDeclaration);
}

// Begins a new document with the same object. The indent switch and indent count are kept, so they
// need not be set again.
void TvxXmlWriter::Reset(bool lIncludeDeclaration) {
    FOutput.Reset();
    if (lIncludeDeclaration) Put(kDeclaration);
    FIndentSize = 0;
    FWriteState = wsStart;
    // Only the top moves. The name and flag slots above it keep stale contents until StartElement
    // overwrites them.
    FElementStackTop = 0;
    FHasNodes = false;
}

// Ends the document: once a root has been written, another start element after this call raises
// until Reset. Calling it again returns the same bytes.
TBytes TvxXmlWriter::AsXml() {
    while (FElementStackTop > 0)
        WriteEndElement();
    return FOutput.ToByteArray();
}

String TvxXmlWriter::ToString() {
    return UTF8BytesToString(AsXml());
}

// ---------------------------------------------------------------- output primitives

void TvxXmlWriter::Put(const char* lText) {
    Put(reinterpret_cast<const uint8_t*>(lText), std::strlen(lText));
}

void TvxXmlWriter::Put(const uint8_t* lData, size_t lCount) {
    // Empty runs are common, for example between two neighbouring special characters in
    // PutEscaped, and are dropped here so that callers need not check.
    if (lCount) FOutput.AppendBuffer(lData, int32_t(lCount));
}

// Copies unchanged stretches in one go and replaces the five markup characters between them. For
// "a<b" it puts "a", then "&lt;", moves run past the "<", and the last Put adds "b". Working byte
// by byte suits UTF-8, because the bytes of a multi-byte character are all 0x80 or above and can't
// match one of the five.
void TvxXmlWriter::PutEscaped(const uint8_t* lData, size_t lCount) {
    const uint8_t* run = lData;
    const uint8_t* const end = lData + lCount;
    for (const uint8_t* p = lData; p < end; ++p) {
        const char* entity;
        switch (*p) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&apos;";
            break;
        default:
            // Continues the for loop, not just the switch, so an ordinary byte merely lengthens
            // the current run.
            continue;
        }
        Put(run, size_t(p - run));
        Put(entity);
        run = p + 1;
    }
    Put(run, size_t(end - run));
}

void TvxXmlWriter::PutSpaces(int32_t lCount) {
    if (lCount <= 0) return;
    // FIndentBytes holds nothing but spaces and grows as needed, so any prefix of it serves as an
    // indent.
    if (FIndentBytes.size() < size_t(lCount)) FIndentBytes.resize(size_t(lCount), ' ');
    Put(FIndentBytes.data(), size_t(lCount));
}

// Called whether or not FIndent is set: without indenting, each start tag still begins on a new
// line, just without spaces in front.
void TvxXmlWriter::PutLineBreak() {
    FOutput.AppendLn();
}

// ---------------------------------------------------------------- elements

void TvxXmlWriter::StartElement(const std::string& lName) {
    if (lName.empty()) throw EInvalidOperation(SEmptyElementName);
    // An empty stack after something was written means that the root has been closed.
    if (FHasNodes && FElementStackTop == 0) throw EInvalidOperation(SMultipleRoots);
    // A start tag is left without its ">" so that attributes can follow. The first child, the
    // first content or the end of the element completes it.
    if (FWriteState == wsElement) {
        Put(">");
        FWriteState = wsEndElement;
    }
    PutLineBreak();
    if (FIndent) {
        PutSpaces(FIndentSize);
        // FIndentSize is the indent of the next child, not of the element just opened. With a
        // count of 2 the root is written at 0 and leaves 2, its child is written at 2 and leaves
        // 4.
        FIndentSize += FIndentCount;
        if (FIndentSize > 0 && FIndentBytes.size() < size_t(FIndentSize)) FIndentBytes.resize(size_t(FIndentSize), ' ');
    }
    Put("<");
    Put(Data(lName), lName.size());
    FWriteState = wsElement;
    // Still before the push, so top - 1 is the parent. WriteEndElement reads this flag to decide
    // whether the end tag gets its own line.
    if (FElementStackTop > 0) FHasSubNodes[size_t(FElementStackTop - 1)] = true;
    if (size_t(FElementStackTop) == FElementStack.size()) {
        FElementStack.resize(FElementStack.size() + 8);
        // Both arrays grow together because one index addresses the name and the flag.
        FHasSubNodes.resize(FElementStack.size());
    }
    FElementStack[size_t(FElementStackTop)] = lName;
    // The slot may still carry the flag of an earlier sibling, which would put this element's end
    // tag on a separate line.
    FHasSubNodes[size_t(FElementStackTop)] = false;
    ++FElementStackTop;
    FHasNodes = true;
}

void TvxXmlWriter::WriteStartElement(const String& lElementName) {
    StartElement(AnsiEncode(lElementName));
}

void TvxXmlWriter::WriteStartElement(const String& lNamespace, const String& lElementName) {
    StartElement(ToAnsi(lNamespace, lElementName));
}

// The bytes become the name as they are, without a conversion.
void TvxXmlWriter::WriteStartElement(const TBytes& lElementName) {
    StartElement(std::string(lElementName.begin(), lElementName.end()));
}

// Takes the name from the stack, so callers pass none and end tags match their start tags by
// construction.
void TvxXmlWriter::WriteEndElement() {
    if (FElementStackTop == 0) throw EInvalidOperation(SEndElementMismatch);
    --FElementStackTop;
    // The reference stays valid after the pop because the slot is not erased and nothing below
    // resizes the stack.
    const std::string& name = FElementStack[size_t(FElementStackTop)];
    auto dedent = [this] {
        // Stops at 0 because the indent settings may be changed between start and end: switching
        // FIndent on after the start tag would otherwise take the size below zero.
        if (FIndent) FIndentSize = std::max(0, FIndentSize - FIndentCount);
    };
    if (FHasSubNodes[size_t(FElementStackTop)]) {
        if (FWriteState == wsElement) Put(">");
        PutLineBreak();
        // Must come before PutSpaces so the end tag lines up with its start tag and not with the
        // children.
        dedent();
        if (FIndent) PutSpaces(FIndentSize);
        Put("</");
        Put(Data(name), name.size());
        Put(">");
    } else {
        // Without children the tag is either still open, giving "<a/>", or has content, giving
        // "<a>text</a>" on the same line. No indent is written in either form, so the size is
        // reduced afterwards.
        if (FWriteState == wsElement) {
            Put("/>");
        } else {
            Put("</");
            Put(Data(name), name.size());
            Put(">");
        }
        dedent();
    }
    // From here the parent accepts more child elements but neither attributes nor content. The
    // reader refuses text after a child in the same way.
    FWriteState = wsEndElement;
}

void TvxXmlWriter::WriteElement(const String& lElementName, const TvxXmlWriterProc& lProc) {
    WriteElement(String(), lElementName, lProc);
}

void TvxXmlWriter::WriteElement(const String& lNamespace, const String& lElementName, const TvxXmlWriterProc& lProc) {
    // Outside the try on purpose: if the start tag is refused, no element was opened and there is
    // none to close.
    WriteStartElement(lNamespace, lElementName);
    try {
        if (lProc) lProc(*this);
    } catch (...) {
        // Closes just the innermost open element, so lProc has to close whatever it opened itself,
        // also when it fails.
        WriteEndElement();
        throw;
    }
    WriteEndElement();
}

// ---------------------------------------------------------------- attributes

void TvxXmlWriter::Attribute(const std::string& lName, const uint8_t* lValue, size_t lCount) {
    // Comes before the checks, so an empty value is accepted silently in any state and even with
    // an empty name.
    if (lCount == 0) return;
    if (lName.empty()) throw EInvalidOperation(SEmptyAttributeName);
    if (FWriteState != wsElement) throw EInvalidOperation(SAttributeOutsideElement);
    Put(" ");
    Put(Data(lName), lName.size());
    Put("=\"");
    PutEscaped(lValue, lCount);
    Put("\"");
}

void TvxXmlWriter::WriteAttribute(const String& lName, const String& lValue) {
    WriteAttribute(String(), lName, lValue);
}
void TvxXmlWriter::WriteAttribute(const String& lName, int32_t lValue) {
    WriteAttribute(String(), lName, lValue);
}
void TvxXmlWriter::WriteAttribute(const String& lName, TDateTime lValue) {
    WriteAttribute(String(), lName, lValue);
}
void TvxXmlWriter::WriteAttribute(const String& lName, const TGUID& lValue) {
    WriteAttribute(String(), lName, lValue);
}
void TvxXmlWriter::WriteAttribute(const String& lName, bool lValue) {
    WriteAttribute(String(), lName, lValue);
}

void TvxXmlWriter::WriteAttribute(const String& lNamespace, const String& lName, const String& lValue) {
    if (lValue.empty()) return;
    const std::string v = Utf8(lValue);
    Attribute(ToAnsi(lNamespace, lName), Data(v), v.size());
}

// Zero is written as "0". Dropping an attribute depends on empty text, not on a zero value.
void TvxXmlWriter::WriteAttribute(const String& lNamespace, const String& lName, int32_t lValue) {
    WriteAttribute(lNamespace, lName, IntToStr(lValue));
}

void TvxXmlWriter::WriteAttribute(const String& lNamespace, const String& lName, TDateTime lValue) {
    WriteAttribute(lNamespace, lName, XmlEncodeDateTime(lValue));
}

void TvxXmlWriter::WriteAttribute(const String& lNamespace, const String& lName, const TGUID& lValue) {
    WriteAttribute(lNamespace, lName, XmlEncodeGuid(lValue));
}

// False is written out as "False" and is not left away like an empty string.
void TvxXmlWriter::WriteAttribute(const String& lNamespace, const String& lName, bool lValue) {
    WriteAttribute(lNamespace, lName, XmlEncodeBoolean(lValue));
}

void TvxXmlWriter::WriteAttribute(const TBytes& lName, const TBytes& lValue) {
    if (lValue.empty()) return;
    Attribute(std::string(lName.begin(), lName.end()), lValue.data(), lValue.size());
}

// ---------------------------------------------------------------- content

void TvxXmlWriter::BeginContent() {
    if (FWriteState == wsStart || FWriteState == wsEndElement) throw EInvalidOperation(SContentOutsideElement);
    if (FWriteState == wsElement) Put(">");
    FWriteState = wsContent;
}

void TvxXmlWriter::WriteContent(const String& lValue) {
    if (lValue.empty()) return;
    const std::string v = Utf8(lValue);
    BeginContent();
    PutEscaped(Data(v), v.size());
}

void TvxXmlWriter::WriteContent(const TBytes& lValue) {
    if (lValue.empty()) return;
    BeginContent();
    PutEscaped(lValue.data(), lValue.size());
}

void TvxXmlWriter::WriteContent(int32_t lValue) {
    WriteContent(IntToStr(lValue));
}
void TvxXmlWriter::WriteContent(uint64_t lValue) {
    WriteContent(UIntToStr(lValue));
}
void TvxXmlWriter::WriteContent(TDateTime lValue) {
    WriteContent(XmlEncodeDateTime(lValue));
}
void TvxXmlWriter::WriteContent(const TGUID& lValue) {
    WriteContent(XmlEncodeGuid(lValue));
}
void TvxXmlWriter::WriteContent(bool lValue) {
    WriteContent(XmlEncodeBoolean(lValue));
}

// The bytes go in unescaped, matching the reader, which returns a CDATA section without decoding
// entities.
void TvxXmlWriter::WriteContentCDATA(const TBytes& lValue) {
    if (lValue.empty()) return;
    BeginContent();
    Put("<![CDATA[");
    Put(lValue.data(), lValue.size());
    Put("]]>");
}

void TvxXmlWriter::WriteContentRaw(const TBytes& lValue) {
    if (lValue.empty()) return;
    BeginContent();
    Put(lValue.data(), lValue.size());
}

void TvxXmlWriter::WriteContentBinary(const TBytes& lValue) {
    if (lValue.empty()) return;
    BeginContent();
    const TBytes text = Base64EncodeBytes(lValue);
    PutLineBreak();
    // StartElement has already raised FIndentSize to the child level, so the Base64 lines stand
    // one step deeper than the element. With a count of 2 and the element at 2, they start at 4.
    const int32_t indent = FIndent ? FIndentSize : 0;
    for (size_t i = 0; i < text.size(); i += cBase64LineLength) {
        PutSpaces(indent);
        Put(text.data() + i, std::min(cBase64LineLength, text.size() - i));
        PutLineBreak();
    }
    // Places the end tag, which WriteEndElement appends directly because there are no children,
    // under its start tag: 4 - 2 = 2 in the same example.
    if (FIndent) PutSpaces(FIndentSize - FIndentCount);
}

// ---------------------------------------------------------------- class functions

TBytes TvxXmlWriter::XmlEncode(const TBytes& lS) {
    TvxXmlWriter w(false);
    w.PutEscaped(lS.data(), lS.size());
    return w.FOutput.ToByteArray();
}

String TvxXmlWriter::XmlEncodeBoolean(bool lValue) {
    return lValue ? u"True" : u"False";
}

TBytes TvxXmlWriter::XmlEncodeBooleanRaw(bool lValue) {
    static const char kTrue[] = "True", kFalse[] = "False";
    // The lengths 4 and 5 leave out the terminating zero of the arrays.
    return lValue ? TBytes(kTrue, kTrue + 4) : TBytes(kFalse, kFalse + 5);
}

String TvxXmlWriter::XmlEncodeDateTime(TDateTime lValue) {
    // NaN and the infinities have no calendar date, so they are replaced by the default date
    // before the value is decoded.
    if (!std::isfinite(lValue.Value())) lValue = TDateTime();
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(lValue, y, mo, d, h, mi, s, ms);
    char buf[64];
    // A value at exact midnight is written as a date alone, for example 2024-03-01, which the
    // reader turns back into midnight.
    if (lValue == DateOf(lValue))
        std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2d", y, mo, d);
    else
        std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3dZ", y, mo, d, h, mi, s, ms);
    return StrFromAscii(buf);
}

String TvxXmlWriter::XmlEncodeGuid(const TGUID& lValue) {
    return GuidToStringFormat(lValue, 1);
}
