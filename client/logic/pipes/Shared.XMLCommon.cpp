// Command messages. The serializer writes through the system's XML writer (declaration, two-space indent,
// short form for empty elements); the deserializer reads through the read-only tree, whose reader knows
// only the five predefined entities and character references, so a message can never expand into more
// text than it holds.
#include "client/logic/pipes/Shared.XMLCommon.h"

#include <cstdio>

#include "common/vxLog.h"
#include "platform/rtl/DateUtils.h"

namespace vxCommandText {

String GuidText(const TGUID& lValue) {
    // Lower-casing fixes one spelling for attributes and parameters alike, whatever case the
    // writer's encoder uses.
    return LowerCase(TvxXmlWriter::XmlEncodeGuid(lValue));
}

// Every field is zero-padded to a fixed width, so a time of 7:08:09 and 45 ms ends in
// `T07:08:09.045`. GetNodeValueAsDateTime reads fields by position and depends on exactly this
// layout.
String ListDateTimeText(TDateTime lValue) {
    int y, mo, d, h, mi, s, ms;
    DecodeDateTime(lValue, y, mo, d, h, mi, s, ms);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d", y, mo, d, h, mi, s, ms);
    return StrFromAscii(buf);
}

String SessionDateTimeText(TDateTime lValue) {
    return TvxXmlWriter::XmlEncodeDateTime(lValue);
}

} // namespace vxCommandText

// ---------------------------------------------------------------- attribute list

void TvxAttributeList::Add(const String& lName, const String& lValue) {
    // Name and value share one string, and Split cuts it at the first `=`. A name must therefore
    // not contain `=`, while a value may.
    TStringList::Add(lName + u"=" + lValue);
}
void TvxAttributeList::Add(const String& lName, int32_t lValue) {
    Add(lName, IntToStr(lValue));
}
void TvxAttributeList::Add(const String& lName, TDateTime lValue) {
    Add(lName, vxCommandText::ListDateTimeText(lValue));
}
void TvxAttributeList::Add(const String& lName, bool lValue) {
    // The explicit String is essential. A bare literal is a pointer, which converts to bool in
    // preference to String, so the call would pick this same overload and recurse without end.
    Add(lName, String(lValue ? u"1" : u"0"));
}
void TvxAttributeList::Add(const String& lName, const TGUID& lValue) {
    Add(lName, vxCommandText::GuidText(lValue));
}

// `a=b=c` gives the name `a` and the value `b=c`. An entry without `=` becomes a name with an
// empty value.
void TvxAttributeList::Split(int32_t lIndex, String& lName, String& lValue) const {
    const String entry = Get(lIndex);
    const size_t eq = entry.find(u'=');
    lName = eq == String::npos ? entry : entry.substr(0, eq);
    lValue = eq == String::npos ? String() : entry.substr(eq + 1);
}

// ---------------------------------------------------------------- parameter list

TXMLNodeDef* TvxParamList::Append(const String& lName, const String& lText) {
    auto def = std::make_unique<TXMLNodeDef>();
    def->FAttrList->Add(u"name", lName);
    def->FValueType = TXMLNodeDef::cText;
    def->FValueString = lText;
    // The raw pointer is taken before the move empties def. The list keeps ownership, so the
    // returned pointer is good only until the item is cleared, deleted or taken out by Serialize.
    TXMLNodeDef* result = def.get();
    FItems.push_back({u"param", std::move(def)});
    return result;
}

TXMLNodeDef* TvxParamList::Add(const String& lName, const String& lValue) {
    return Append(lName, lValue);
}
TXMLNodeDef* TvxParamList::Add(const String& lName, int32_t lValue) {
    return Append(lName, IntToStr(lValue));
}
TXMLNodeDef* TvxParamList::Add(const String& lName, TDateTime lValue) {
    return Append(lName, vxCommandText::ListDateTimeText(lValue));
}
TXMLNodeDef* TvxParamList::Add(const String& lName, bool lValue) {
    return Append(lName, lValue ? u"1" : u"0");
}
TXMLNodeDef* TvxParamList::Add(const String& lName, const TGUID& lValue) {
    return Append(lName, vxCommandText::GuidText(lValue));
}
// Nothing is encoded here. AddCommandParameter reads the stream when the message is written, so
// the stream has to exist until then.
TXMLNodeDef* TvxParamList::Add(const String& lName, TMemoryStream* lValue) {
    TXMLNodeDef* def = Append(lName, String());
    def->FValueType = TXMLNodeDef::cBinary;
    def->FValueMemStream = lValue;
    return def;
}

void TvxParamList::Clear() {
    FItems.clear();
}

void TvxParamList::Delete(int32_t lIndex) {
    // The sign is tested first because a negative index cast to size_t would turn into a huge
    // number.
    if (lIndex < 0 || size_t(lIndex) >= FItems.size()) throw EListError(u"List index out of bounds");
    FItems.erase(FItems.begin() + lIndex);
}

// ---------------------------------------------------------------- serializer

TvxSerializer::TvxSerializer(bool lIncludeDeclaration) : TvxXmlWriter(lIncludeDeclaration) {
    SetIndent(true);
}

void TvxSerializer::AddCommandParameter(const String& lElementName, const TXMLNodeDef& lDef) {
    Guarded(this, u"AddCommandParameter", [&] {
        WriteStartElement(lElementName);
        // Attributes belong to the start tag, so they have to be written before any content.
        for (int32_t i = 0; i < lDef.FAttrList->GetCount(); ++i) {
            String name, value;
            lDef.FAttrList->Split(i, name, value);
            WriteAttribute(name, value);
        }
        if (lDef.FValueType == TXMLNodeDef::cText) {
            // A binary definition with a null or empty stream matches neither branch and yields an
            // element without content.
            WriteContent(lDef.FValueString);
        } else if (lDef.FValueType == TXMLNodeDef::cBinary && lDef.FValueMemStream &&
                   lDef.FValueMemStream->GetSize() > 0) {
            const auto* data = static_cast<const uint8_t*>(lDef.FValueMemStream->Memory());
            WriteContentBinary(TBytes(data, data + lDef.FValueMemStream->GetSize()));
        }
        WriteEndElement();
    });
}

// Uses up the parameter list: each definition is moved out and destroyed once written, so pointers
// returned by TvxParamList::Add dangle afterwards. Items already taken give null and are skipped,
// so the same list cannot be sent twice. A null lParamList writes a command with attributes only.
TBytes TvxSerializer::Serialize(const TvxAttributeList& lAttrList, TvxParamList* lParamList) {
    return Guarded(this, u"Serialize", TBytes(), [&] {
        Reset(true);
        WriteStartElement(u"command");
        for (int32_t i = 0; i < lAttrList.GetCount(); ++i) {
            String name, value;
            lAttrList.Split(i, name, value);
            WriteAttribute(name, value);
        }
        if (lParamList)
            for (int32_t i = 0; i < lParamList->GetCount(); ++i)
                if (std::unique_ptr<TXMLNodeDef> def = lParamList->TakeNodeDef(i))
                    AddCommandParameter(lParamList->GetStrings(i), *def);
        WriteEndElement();
        return AsXml();
    });
}

// ---------------------------------------------------------------- deserializer

void CheckCommandXml(const TBytes& lXml) {
    // Keeps a stack of the open element names. For `<a><b/></a>` it pushes a and b, the nameless
    // end pops b, and `</a>` must then match a. A mismatch, a surplus end or a leftover name
    // throws.
    TvxXmlReader reader;
    reader.SetXml(lXml);
    std::vector<std::string> open;
    while (reader.Read()) {
        if (reader.GetNodeType() == ntElement) {
            open.emplace_back(reader.NameBytes());
        } else if (reader.GetNodeType() == ntEndElement) {
            // This test must come before open.back(), which is undefined on an empty vector.
            if (open.empty()) throw EInvalidOperation(u"Invalid XML document: end element without start");
            // "/>" has no name of its own.
            const std::string_view name = reader.NameBytes();
            if (!name.empty() && name != open.back())
                throw EInvalidOperation(u"Invalid XML document: end element does not match");
            open.pop_back();
        }
    }
    if (!open.empty()) throw EInvalidOperation(u"Invalid XML document: element not closed");
}

// A result of 0 does not prove that the message loaded: it also stands for a missing root and for
// an errorCode that is absent or not a number. The structure is checked before LoadFromXml so that
// a badly nested message never reaches the document.
int32_t TvxDeserializer::Deserialize(const TBytes& lXml) {
    try {
        CheckCommandXml(lXml);
        LoadFromXml(lXml);
    } catch (const std::exception&) {
        // A message that does not load leaves the document as it is; the caller sees no root.
    }
    return DeserializeError();
}

int32_t TvxDeserializer::Deserialize(TStream& lStream) {
    return Guarded(this, u"Deserialize", 0, [&] {
        // Takes what remains from the current position: size 100 at position 40 reads 60 bytes.
        // The clamp keeps a position past the end from becoming a huge unsigned size.
        TBytes bytes(size_t(std::max<int64_t>(lStream.GetSize() - lStream.GetPosition(), 0)));
        lStream.ReadBuffer(bytes.data(), int64_t(bytes.size()));
        CheckCommandXml(bytes);
        LoadFromXml(bytes);
        return DeserializeError();
    });
}

int32_t TvxDeserializer::DeserializeError() {
    return Guarded(this, u"DeserializeError", 0, [&] {
        const TvxXmlElement* root = GetRoot();
        if (!root) return 0;
        return StrToIntDef(root->GetAttributeAsString(u"errorCode"), 0);
    });
}

// Searches depth first in document order and returns the first match, testing a child before its
// descendants. lElement itself is never tested. The element name must match exactly, whereas the
// `name` attribute is compared through SameText, which ignores case.
const TvxXmlElement* FindNamedElement(const TvxXmlElement* lElement, const String& lElementName, const String& lName) {
    if (!lElement) return nullptr;
    for (const TvxXmlElement* child : *lElement) {
        if (child->GetName() == lElementName && SameText(child->GetAttributeAsString(u"name"), lName)) return child;
        if (const TvxXmlElement* found = FindNamedElement(child, lElementName, lName)) return found;
    }
    return nullptr;
}

const TvxXmlElement* TvxDeserializer::FindNode(const TvxXmlElement* lCurrentNode, const String& lName) const {
    return FindNamedElement(lCurrentNode, FNodeName, lName);
}

int32_t TvxDeserializer::GetNodeValueAsInteger(const TvxXmlElement* lCurrentNode, const String& lName) {
    return Guarded(this, u"GetNodeValueAsInteger", 0, [&] {
        const TvxXmlElement* node = FindNode(lCurrentNode, lName);
        // A missing node, text that is not a number and a real 0 all give 0, so callers cannot
        // tell them apart.
        return node ? StrToIntDef(node->GetContentAsString(), 0) : 0;
    });
}

String TvxDeserializer::GetNodeValueAsString(const TvxXmlElement* lCurrentNode, const String& lName) {
    return Guarded(this, u"GetNodeValueAsString", String(), [&] {
        const TvxXmlElement* node = FindNode(lCurrentNode, lName);
        return node ? node->GetContentAsString() : String();
    });
}

bool TvxDeserializer::GetNodeValueAsBool(const TvxXmlElement* lCurrentNode, const String& lName) {
    return Guarded(this, u"GetNodeValueAsBool", false, [&] {
        const TvxXmlElement* node = FindNode(lCurrentNode, lName);
        // The null test comes first, so a missing node counts as false and nothing is decoded.
        return node && TvxXmlReader::XmlDecodeBoolean(node->GetContentAsString());
    });
}

double TvxDeserializer::GetNodeValueAsFloat(const TvxXmlElement* lCurrentNode, const String& lName) {
    return Guarded(this, u"GetNodeValueAsFloat", 0.0, [&] {
        const TvxXmlElement* node = FindNode(lCurrentNode, lName);
        return node ? node->GetContentAsDateTime().Value() : 0.0;
    });
}

TDateTime TvxDeserializer::GetNodeValueAsDateTime(const TvxXmlElement* lCurrentNode, const String& lName) {
    // Unlike the other getters this one has no Guarded wrapper, so an exception from
    // EncodeDateTime reaches the caller.
    const TvxXmlElement* node = FindNode(lCurrentNode, lName);
    const String text = node ? node->GetContentAsString() : String();
    if (text.empty()) return TDateTime();
    // Fixed places: yyyy-mm-ddThh:nn:ss.zzz; a field that is not a number counts as 0.
    auto field = [&](size_t lFrom, size_t lCount) {
        // The length test matters because substr throws when it starts past the end. Text that
        // stops after the day has 10 characters, so all the time fields become 0 and the result is
        // midnight.
        return lFrom < text.size() ? StrToIntDef(text.substr(lFrom, lCount), 0) : 0;
    };
    return EncodeDateTime(field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2),
                          field(20, 3));
}

bool TvxDeserializer::GetNodeValueAsStream(const TvxXmlElement* lCurrentNode, const String& lName,
                                           TMemoryStream& lStream) {
    return Guarded(this, u"GetNodeValueAsStream", false, [&] {
        // Clearing first means a missing node leaves an empty stream rather than the previous
        // content.
        lStream.Clear();
        const TvxXmlElement* node = FindNode(lCurrentNode, lName);
        if (!node) return false;
        const TBytes data = node->GetContentAsBinary();
        if (!data.empty()) lStream.WriteBuffer(data.data(), int64_t(data.size()));
        // Rewinds so the caller reads from the first byte. A node without content still returns
        // true, with an empty stream.
        lStream.SetPosition(0);
        return true;
    });
}
