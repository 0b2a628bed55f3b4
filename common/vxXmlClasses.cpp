// The two element trees: the read-only one keeps positions into its document's reader, the editable one
// owns bytes and refers to one copy of each name per document.
#include "common/vxXmlClasses.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>

#include "common/vxCommonStrUtils.h"

namespace {

// Thrown by the default constructors of both element classes; usable elements come from the
// constructors that take a TLoading tag.
const char16_t* const SCreateElement = u"Do not create an XML element directly";
const char16_t* const SMultipleRootNodes = u"Invalid XML document: document cannot have multiple root nodes";
const char16_t* const SEndWithoutStart = u"Invalid XML document: end element without start element";
const char16_t* const SCutOff = u"Invalid XML document: the document ends inside an element";
const char16_t* const SInvalidData = u"Invalid XML data";
const char16_t* const STooDeep = u"Invalid XML document: elements nested too deeply";
const char16_t* const STooLarge = u"XML document too large";

// The structural rules both trees enforce while loading: one root, a bounded depth (a peer's document must
// not exhaust the stack of recursive walks), and neither an end element nor content outside the root.
class TTreeShape {
  public:
    // Must run before the new element is linked, so that a refused element never enters the tree.
    // The depth is tested before it is raised: were the limit 3, three nested elements would pass
    // and a fourth start would throw with FDepth still 3.
    void StartElement(bool lInsideRoot, bool lHaveRoot) {
        if (!lInsideRoot && lHaveRoot) throw EInvalidOperation(SMultipleRootNodes);
        if (FDepth >= cMaxXmlDepth) throw EInvalidOperation(STooDeep);
        ++FDepth;
    }
    // Callers rely on the throw: right after this call they follow current->FParent, which would
    // be a null dereference if an end arrived with nothing open.
    void EndElement(bool lInsideRoot) {
        if (!lInsideRoot) throw EInvalidOperation(SEndWithoutStart);
        --FDepth;
    }
    // A document cut off in transit still reads as far as it goes: an element left open tells it from a whole
    // one, which every peer's answer must be before it is believed.
    void Finish() const {
        if (FDepth > 0) throw EInvalidOperation(SCutOff);
    }
    // CDATA before or after the root reaches here with no element to hold it.
    static void Content(bool lInsideRoot) {
        if (!lInsideRoot) throw EInvalidOperation(SInvalidData);
    }

  private:
    // Elements open at the moment. Starts raise it and accepted ends lower it, so a value above
    // zero after the last node means that some element was never closed.
    int32_t FDepth = 0;
};

// Being noreturn, it lets the accessors index their vectors straight after the range check,
// without an else branch.
[[noreturn]] void ListIndexError(int32_t lIndex) {
    throw EListError(Format(RtlConsts::SListIndexError, {lIndex}));
}

// With several colons the helpers differ: for "a:b:c" this gives "c", AfterFirstColon gives "b:c"
// and BeforeFirstColon gives "a". A name without a colon comes back whole, and one that ends in a
// colon gives an empty view. The result points into the argument's bytes and copies nothing.
std::string_view AfterLastColon(std::string_view n) {
    const size_t c = n.rfind(':');
    return c == std::string_view::npos ? n : n.substr(c + 1);
}

// The editable tree strips prefixes with this one, the read-only tree with AfterLastColon, so the
// two disagree on names that hold more than one colon.
std::string_view AfterFirstColon(std::string_view n) {
    const size_t c = n.find(':');
    return c == std::string_view::npos ? n : n.substr(c + 1);
}

// A name without a colon has no prefix and gives an empty view, not the name itself.
std::string_view BeforeFirstColon(std::string_view n) {
    const size_t c = n.find(':');
    return c == std::string_view::npos ? std::string_view() : n.substr(0, c);
}

// Names are kept as ANSI bytes in both trees, whereas the editable tree keeps attribute values and
// content as UTF-8; the two must not be decoded with each other's function.
String Ansi(std::string_view n) {
    return AnsiDecode(n);
}

// Compares byte by byte after AsciiUpper, without decoding, so both arguments must be in the same
// encoding. Texts of different length are unequal before any byte is looked at.
bool SameAsciiText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(uint8_t(a[i])) != AsciiUpper(uint8_t(b[i]))) return false;
    return true;
}

// Borrows the bytes: the view is good only while the array lives and is not changed, so use it
// within the expression that makes it.
std::string_view View(const TBytes& b) {
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Meant for text that needs no XML escaping, such as numbers and dates, since it goes into
// FContent as it is.
TBytes AnsiBytes(const String& s) {
    const std::string a = AnsiEncode(s);
    return TBytes(a.begin(), a.end());
}

// Joins prefix and name as they are stored: "x" and "item" give "x:item". An empty namespace adds
// no colon, so the result then equals the plain name.
std::string Qualified(const String& lNamespace, const String& lName) {
    return lNamespace.empty() ? AnsiEncode(lName) : AnsiEncode(lNamespace + u":" + lName);
}

// Only EConvertError is turned into the zero date; other exceptions pass through to the caller.
TDateTime DecodeDateTimeOrZero(const String& s) {
    try {
        return TvxXmlReader::XmlDecodeDateTime(s);
    } catch (const EConvertError&) {
        return TDateTime(); // an impossible date reads as the zero date in the trees
    }
}

// Reads from the start whatever the stream's current position is, and leaves an empty stream's
// position alone. Sizes from INT32_MAX up are refused before memory is taken, because positions in
// the document are held as int32_t.
TBytes ReadWholeStream(TStream& lStream) {
    const int64_t size = lStream.GetSize();
    if (size <= 0) return {};
    if (size >= INT32_MAX) throw EInvalidOperation(STooLarge);
    TBytes bytes(static_cast<size_t>(size));
    lStream.SetPosition(0);
    lStream.ReadBuffer(bytes.data(), size);
    return bytes;
}

} // namespace

// ================================================================ read-only element

TvxXmlElement::TvxXmlElement() {
    throw EInvalidOperation(SCreateElement);
}

// Holds plain pointers to the document's reader and to the parent and owns neither, so an element
// must not be used after its document has been cleared, reloaded or destroyed.
TvxXmlElement::TvxXmlElement(TLoading, TvxXmlReader* lReader, TvxXmlElement* lParent, int32_t lNamePos)
    : FNamePos(lNamePos), FReader(lReader), FParent(lParent) {}

TvxXmlElement::~TvxXmlElement() = default;

// The bound is the last valid index, which is -1 for an element without children, so an index that
// stands before the first child stops there at once. At the end FIndex stays on the last child,
// and further calls keep returning false.
bool TvxXmlElement::TEnumerator::MoveNext() {
    if (FIndex >= FElement->GetChildCount() - 1) return false;
    ++FIndex;
    return true;
}

TvxXmlElement* TvxXmlElement::TEnumerator::GetCurrent() const {
    return FElement->GetChildren(FIndex);
}

// The element keeps ownership of the child; the caller gets a borrowed pointer.
TvxXmlElement* TvxXmlElement::GetChildren(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetChildCount()) ListIndexError(lIndex);
    return FChildren[size_t(lIndex)].get();
}

// Moves the shared reader to the name and reads it there. Although const, this changes state that
// all elements of the document share, so two threads must not query one document at the same time,
// not even different elements of it.
std::string_view TvxXmlElement::NameAt(int32_t lPos) const {
    FReader->FNamePos = lPos;
    return FReader->NameBytes();
}

String TvxXmlElement::GetName() const {
    return Ansi(NameAt(FNamePos));
}
String TvxXmlElement::GetNameOnly() const {
    return Ansi(AfterLastColon(NameAt(FNamePos)));
}
String TvxXmlElement::GetNamespace() const {
    return Ansi(BeforeFirstColon(NameAt(FNamePos)));
}

// Case and namespace handling come from the reader's switches at the time of the search, not of
// the load. When namespaces are ignored the prefix is cut from the stored name alone, so lName
// must come without one: "item" finds "x:item", but "x:item" then finds nothing.
bool TvxXmlElement::NameMatches(const std::string& lName) const {
    std::string_view n = NameAt(FNamePos);
    if (FReader->FIgnoreNamespacesWhenSearching) n = AfterLastColon(n);
    return FReader->FIgnoreCaseWhenSearching ? SameAsciiText(n, lName) : n == lName;
}

String TvxXmlElement::GetAttributeNames(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetAttributeCount()) ListIndexError(lIndex);
    return Ansi(NameAt(FAttributePositions[size_t(lIndex)]));
}

String TvxXmlElement::GetAttributeNamesOnly(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetAttributeCount()) ListIndexError(lIndex);
    return Ansi(AfterLastColon(NameAt(FAttributePositions[size_t(lIndex)])));
}

// Goes by position, so it also reaches an attribute that a search by name would miss because an
// earlier one matches first.
String TvxXmlElement::GetAttributeValues(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetAttributeCount()) ListIndexError(lIndex);
    SelectAttributeAt(lIndex);
    return FReader->GetValue();
}

// Returns the first match in document order, or -1. Each comparison moves the reader's name
// position through NameAt, but the value position is left for SelectAttributeAt to set.
int32_t TvxXmlElement::FindAttribute(const std::string& lName) const {
    const bool ignoreCase = FReader->FIgnoreCaseWhenSearching;
    const bool ignoreNs = FReader->FIgnoreNamespacesWhenSearching;
    for (size_t i = 0; i < FAttributePositions.size(); ++i) {
        std::string_view n = NameAt(FAttributePositions[i]);
        if (ignoreNs) n = AfterLastColon(n);
        if (ignoreCase ? SameAsciiText(n, lName) : n == lName) return int32_t(i);
    }
    return -1;
}

// Points the shared reader at the value so that its GetValue functions can decode it. The opening
// quote, single or double, is also what ends the value, so it is taken from the text itself. The
// index must be valid, as there is no check here.
void TvxXmlElement::SelectAttributeAt(int32_t lIndex) const {
    const int32_t p = FReader->AttributeValuePos(FAttributePositions[size_t(lIndex)]);
    FReader->FNodeType = ntAttribute;
    FReader->FValuePos = p;
    FReader->FValueSeparator = FReader->FXml[size_t(p)];
}

// On true the reader stands on the value, and the caller must read it before anything else selects
// on this document. On false the value state is unchanged.
bool TvxXmlElement::SelectAttribute(const String& lName) const {
    const int32_t i = FindAttribute(AnsiEncode(lName));
    if (i < 0) return false;
    SelectAttributeAt(i);
    return true;
}

// Content runs up to the next '<', hence the fixed separator. The reader is changed even when the
// answer is false: a negative FContentPos means the element has no content, and nothing may be
// read from the reader in that case.
bool TvxXmlElement::SelectContent() const {
    FReader->FNodeType = ntContent;
    FReader->FValuePos = FContentPos;
    FReader->FValueSeparator = '<';
    return FContentPos >= 0;
}

bool TvxXmlElement::HasAttribute(const String& lName) const {
    return FindAttribute(AnsiEncode(lName)) >= 0;
}

String TvxXmlElement::GetAttributeAsString(const String& lName) const {
    return AttributeAsStringDef(lName, {});
}
int32_t TvxXmlElement::GetAttributeAsInteger(const String& lName) const {
    return AttributeAsIntegerDef(lName, 0);
}
double TvxXmlElement::GetAttributeAsDouble(const String& lName) const {
    return AttributeAsDoubleDef(lName, 0);
}
TDateTime TvxXmlElement::GetAttributeAsDateTime(const String& lName) const {
    return AttributeAsDateTimeDef(lName, TDateTime());
}
TGUID TvxXmlElement::GetAttributeAsGuid(const String& lName) const {
    return AttributeAsGuidDef(lName, {});
}
bool TvxXmlElement::GetAttributeAsBoolean(const String& lName) const {
    return AttributeAsBooleanDef(lName, false);
}

// The default stands in for a missing attribute only; one that is present but empty goes through
// the reader's own conversion. The conditional operator guarantees that the selection is done
// before the value is read. The other typed getters below work the same way.
String TvxXmlElement::AttributeAsStringDef(const String& lName, const String& lDef) const {
    return SelectAttribute(lName) ? FReader->GetValue() : lDef;
}
int32_t TvxXmlElement::AttributeAsIntegerDef(const String& lName, int32_t lDef) const {
    return SelectAttribute(lName) ? FReader->GetValueAsInteger() : lDef;
}
double TvxXmlElement::AttributeAsDoubleDef(const String& lName, double lDef) const {
    return SelectAttribute(lName) ? FReader->GetValueAsDouble() : lDef;
}
// An impossible date gives the zero date, not lDef, which is used only when the attribute is
// missing.
TDateTime TvxXmlElement::AttributeAsDateTimeDef(const String& lName, TDateTime lDef) const {
    return SelectAttribute(lName) ? DecodeDateTimeOrZero(FReader->GetValue()) : lDef;
}
TGUID TvxXmlElement::AttributeAsGuidDef(const String& lName, const TGUID& lDef) const {
    return SelectAttribute(lName) ? FReader->GetValueAsGuid() : lDef;
}
bool TvxXmlElement::AttributeAsBooleanDef(const String& lName, bool lDef) const {
    return SelectAttribute(lName) ? FReader->GetValueAsBoolean() : lDef;
}

// The content getters select anew on each call because any other query may have moved the shared
// reader since. An element without content gives an empty or zero value.
String TvxXmlElement::GetContentAsString() const {
    return SelectContent() ? FReader->GetValue() : String();
}
TBytes TvxXmlElement::GetContentAsByteArray() const {
    return SelectContent() ? FReader->GetValueAsByteArray() : TBytes();
}
int32_t TvxXmlElement::GetContentAsInteger() const {
    return SelectContent() ? FReader->GetValueAsInteger() : 0;
}
int64_t TvxXmlElement::GetContentAsInt64() const {
    return SelectContent() ? FReader->GetValueAsInt64() : 0;
}
uint64_t TvxXmlElement::GetContentAsUInt64() const {
    return SelectContent() ? FReader->GetValueAsUInt64() : 0;
}
double TvxXmlElement::GetContentAsDouble() const {
    return SelectContent() ? FReader->GetValueAsDouble() : 0;
}
TDateTime TvxXmlElement::GetContentAsDateTime() const {
    return SelectContent() ? DecodeDateTimeOrZero(FReader->GetValue()) : TDateTime();
}
TGUID TvxXmlElement::GetContentAsGuid() const {
    return SelectContent() ? FReader->GetValueAsGuid() : TGUID{};
}
// The order of the operands matters: the short circuit keeps the reader from being read when there
// is no content.
bool TvxXmlElement::GetContentAsBoolean() const {
    return SelectContent() && FReader->GetValueAsBoolean();
}
TBytes TvxXmlElement::GetContentAsBinary() const {
    return SelectContent() ? FReader->GetValueAsBinary() : TBytes();
}

TvxXmlElement* TvxXmlElement::FirstChildNamed(const std::string& lName) const {
    for (const auto& c : FChildren)
        if (c->NameMatches(lName)) return c.get();
    return nullptr;
}

// Looks at all direct children before it goes deeper, so a near match beats an earlier but nested
// one: with children a (holding b) and b, a search for b returns the second child. Below that it
// finishes one child's whole subtree before the next, so this is not a strict level by level
// search. The element itself is not tested.
TvxXmlElement* TvxXmlElement::SearchByName(const std::string& lName) const {
    if (TvxXmlElement* e = FirstChildNamed(lName)) return e;
    for (const auto& c : FChildren)
        if (TvxXmlElement* e = c->SearchByName(lName)) return e;
    return nullptr;
}

TvxXmlElement* TvxXmlElement::ElementByName(const String& lName) const {
    return FirstChildNamed(AnsiEncode(lName));
}

// lName is encoded once here, so the recursion compares bytes without converting the name again at
// each level.
TvxXmlElement* TvxXmlElement::ElementByName(const String& lName, bool lRecursive) const {
    return lRecursive ? SearchByName(AnsiEncode(lName)) : FirstChildNamed(AnsiEncode(lName));
}

// Returns null, not an empty list, when no direct child matches, so callers must test the result
// before iterating. The caller owns the list, but the elements in it still belong to the tree.
std::unique_ptr<std::vector<TvxXmlElement*>> TvxXmlElement::ElementsByName(const String& lName) const {
    const std::string name = AnsiEncode(lName);
    std::unique_ptr<std::vector<TvxXmlElement*>> list;
    for (const auto& c : FChildren) {
        if (!c->NameMatches(name)) continue;
        if (!list) list = std::make_unique<std::vector<TvxXmlElement*>>();
        list->push_back(c.get());
    }
    return list;
}

// Unlike SearchByName it goes in document order: each child is tested and then its subtree is
// searched before the next sibling. The value is compared without regard to case whatever the
// reader's switches say. Only the first attribute that matches the name is tried for an element.
TvxXmlElement* TvxXmlElement::SearchByAttribute(const std::string& lElementName, const std::string& lAttributeName,
                                                const String& lAttributeValue, bool lRecursive) const {
    for (const auto& c : FChildren) {
        if (c->NameMatches(lElementName)) {
            const int32_t i = c->FindAttribute(lAttributeName);
            if (i >= 0) {
                // The child shares this element's reader, so selecting through the child makes the
                // FReader->GetValue call below return the child's value.
                c->SelectAttributeAt(i);
                if (SameText(FReader->GetValue(), lAttributeValue)) return c.get();
            }
        }
        if (lRecursive)
            if (TvxXmlElement* e = c->SearchByAttribute(lElementName, lAttributeName, lAttributeValue, true)) return e;
    }
    return nullptr;
}

TvxXmlElement* TvxXmlElement::ElementByAttribute(const String& lElementName, const String& lAttributeName,
                                                 const String& lAttributeValue, bool lRecursive) const {
    return SearchByAttribute(AnsiEncode(lElementName), AnsiEncode(lAttributeName), lAttributeValue, lRecursive);
}

// ================================================================ read-only document

TvxXmlDocument::TvxXmlDocument() : FReader(std::make_unique<TvxXmlReader>()) {}

TvxXmlDocument::~TvxXmlDocument() = default;

// Frees the tree and leaves the reader alone, with its search switches; pointers to elements taken
// earlier are dangling afterwards.
void TvxXmlDocument::Clear() {
    FRoot.reset();
}

// Builds the tree in one pass, with current as the innermost open element. For a holding b with
// content 5: a becomes FRoot, b is added to a, the position of 5 is stored in b, and the two ends
// lead back to a and then to null. Empty input leaves an empty document. If the structure is
// refused, the exception leaves the part built so far in FRoot.
void TvxXmlDocument::LoadFromXml(const TBytes& lXml) {
    // The old elements hold positions into the old text, so they must be gone before the reader
    // gets the new one.
    Clear();
    if (lXml.empty()) return;
    TvxXmlReader& r = *FReader;
    r.SetXml(lXml);
    TvxXmlElement* current = nullptr;
    TTreeShape shape;
    while (r.Read()) {
        switch (r.GetNodeType()) {
        case ntElement: {
            shape.StartElement(current != nullptr, FRoot != nullptr);
            std::unique_ptr<TvxXmlElement> e(new TvxXmlElement(TvxXmlElement::TLoading{}, &r, current, r.FNamePos));
            // Taken now because e is empty once it has been moved into the tree.
            TvxXmlElement* added = e.get();
            if (current)
                current->FChildren.push_back(std::move(e)); // geometric growth: many siblings load in linear time
            else
                FRoot = std::move(e);
            current = added;
            break;
        }
        case ntAttribute:
            // Attributes reported while no element is open are dropped, not treated as an error.
            if (current) current->FAttributePositions.push_back(r.FNamePos);
            break;
        case ntEndElement:
            shape.EndElement(current != nullptr);
            current = current->FParent;
            break;
        case ntContent:
            TTreeShape::Content(current != nullptr);
            // Just one position is kept, so if the reader reports content several times for an
            // element, the last one stands.
            current->FContentPos = r.FValuePos;
            break;
        default:
            break;
        }
    }
    shape.Finish();
}

// An empty stream leaves the document as it was, while empty bytes given to LoadFromXml clear it.
void TvxXmlDocument::LoadFromStream(TStream& lStream) {
    TBytes bytes = ReadWholeStream(lStream);
    if (!bytes.empty()) LoadFromXml(bytes);
}

void TvxXmlDocument::LoadFromFile(const String& lFilename) {
    TFileStream stream(lFilename, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

// ================================================================ editable element

TvxXmlElementEx::TvxXmlElementEx() {
    throw EInvalidOperation(SCreateElement);
}

TvxXmlElementEx::TvxXmlElementEx(TLoading, TvxXmlDocumentEx* lOwner, TvxXmlElementEx* lParent, const std::string* lName)
    : FOwner(lOwner), FParent(lParent), FName(lName) {}

TvxXmlElementEx::~TvxXmlElementEx() = default;

bool TvxXmlElementEx::TEnumerator::MoveNext() {
    if (FIndex >= FElement->GetChildCount() - 1) return false;
    ++FIndex;
    return true;
}

TvxXmlElementEx* TvxXmlElementEx::TEnumerator::GetCurrent() const {
    return FElement->GetChildren(FIndex);
}

// Each child is a heap object of its own, so the returned pointer stays valid when FChildren grows
// or siblings are moved. lName must come from the owner's SharedString, because the element keeps
// the pointer and not a copy.
TvxXmlElementEx* TvxXmlElementEx::AppendChild(const std::string* lName) {
    FChildren.push_back(std::unique_ptr<TvxXmlElementEx>(new TvxXmlElementEx(TLoading{}, FOwner, this, lName)));
    return FChildren.back().get();
}

TvxXmlElementEx* TvxXmlElementEx::AddElement(const String& lElementName) {
    return AddElement(String(), lElementName);
}

TvxXmlElementEx* TvxXmlElementEx::AddElement(const String& lNamespace, const String& lElementName) {
    return AppendChild(FOwner->SharedString(Qualified(lNamespace, lElementName)));
}

void TvxXmlElementEx::AddAttribute(const String& lAttributeName, const String& lValue) {
    SetAttributeAsString(lAttributeName, lValue);
}

void TvxXmlElementEx::AddAttribute(const String& lNamespace, const String& lAttributeName, const String& lValue) {
    SetAttributeBytes(Qualified(lNamespace, lAttributeName), UTF8Bytes(lValue));
}

// Always compares case, unlike the read-only tree, which has a switch for it. With namespaces
// ignored, "id" finds the first attribute whose name after the first colon is "id".
int32_t TvxXmlElementEx::IndexOfAttributeBytes(const std::string& lName) const {
    const bool ignoreNs = FOwner->FIgnoreNamespaces;
    for (size_t i = 0; i < FAttributes.size(); ++i) {
        const std::string& n = *FAttributes[i].Name;
        if (ignoreNs ? AfterFirstColon(n) == lName : n == lName) return int32_t(i);
    }
    return -1;
}

// A match keeps its place and its stored name, and only the value changes: with namespaces
// ignored, setting "id" can update "x:id".
void TvxXmlElementEx::SetAttributeBytes(const std::string& lName, TBytes lValue) {
    const int32_t i = IndexOfAttributeBytes(lName);
    if (i >= 0) {
        FAttributes[size_t(i)].Value = std::move(lValue);
        return;
    }
    // Grows the capacity by 4 instead of leaving it to the vector's own policy, which keeps the
    // unused room small in trees with many elements: a first attribute makes room for 4, a fifth
    // for 8.
    if (FAttributes.size() == FAttributes.capacity()) FAttributes.reserve(FAttributes.size() + 4);
    FAttributes.push_back({FOwner->SharedString(lName), std::move(lValue)});
}

int32_t TvxXmlElementEx::IndexOfAttribute(const String& lName) const {
    return IndexOfAttributeBytes(AnsiEncode(lName));
}

bool TvxXmlElementEx::FindAttribute(const String& lName, int32_t& lIndex) const {
    lIndex = IndexOfAttribute(lName);
    return lIndex >= 0;
}

String TvxXmlElementEx::GetAttributeAsString(const String& lName) const {
    const int32_t i = IndexOfAttribute(lName);
    return i < 0 ? String() : UTF8BytesToString(FAttributes[size_t(i)].Value);
}

void TvxXmlElementEx::SetAttributeAsString(const String& lName, const String& lValue) {
    SetAttributeBytes(AnsiEncode(lName), UTF8Bytes(lValue));
}

// Missing, empty or malformed text gives 0, so a result of 0 does not prove that the attribute
// exists; FindAttribute tells the two apart. v is read only after a successful parse.
int32_t TvxXmlElementEx::GetAttributeAsInteger(const String& lName) const {
    int32_t v;
    return TryStrToInt(GetAttributeAsString(lName), v) ? v : 0;
}

void TvxXmlElementEx::SetAttributeAsInteger(const String& lName, int32_t lValue) {
    SetAttributeAsString(lName, IntToStr(lValue));
}

// Parsed as 64 bits because values above 2147483647 do not fit an int32_t. The result is then cut
// to 32 bits: "4294967295" is kept, "-1" gives the same number, and "4294967296" gives 0.
uint32_t TvxXmlElementEx::GetAttributeAsCardinal(const String& lName) const {
    int64_t v;
    return TryStrToInt64(GetAttributeAsString(lName), v) ? uint32_t(v) : 0;
}

void TvxXmlElementEx::SetAttributeAsCardinal(const String& lName, uint32_t lValue) {
    SetAttributeAsString(lName, UIntToStr(lValue));
}

TDateTime TvxXmlElementEx::GetAttributeAsDateTime(const String& lName) const {
    return DecodeDateTimeOrZero(GetAttributeAsString(lName));
}

void TvxXmlElementEx::SetAttributeAsDateTime(const String& lName, TDateTime lValue) {
    SetAttributeAsString(lName, TvxXmlWriter::XmlEncodeDateTime(lValue));
}

TGUID TvxXmlElementEx::GetAttributeAsGuid(const String& lName) const {
    return TvxXmlReader::XmlDecodeGuid(GetAttributeAsString(lName));
}

void TvxXmlElementEx::SetAttributeAsGuid(const String& lName, const TGUID& lValue) {
    SetAttributeAsString(lName, TvxXmlWriter::XmlEncodeGuid(lValue));
}

bool TvxXmlElementEx::GetAttributeAsBoolean(const String& lName) const {
    return TvxXmlReader::XmlDecodeBoolean(GetAttributeAsString(lName));
}

void TvxXmlElementEx::SetAttributeAsBoolean(const String& lName, bool lValue) {
    SetAttributeAsString(lName, TvxXmlWriter::XmlEncodeBoolean(lValue));
}

String TvxXmlElementEx::GetAttributeNames(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetAttributeCount()) ListIndexError(lIndex);
    return Ansi(*FAttributes[size_t(lIndex)].Name);
}

String TvxXmlElementEx::GetAttributeNamesOnly(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetAttributeCount()) ListIndexError(lIndex);
    return Ansi(AfterFirstColon(*FAttributes[size_t(lIndex)].Name));
}

String TvxXmlElementEx::GetAttributeValues(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetAttributeCount()) ListIndexError(lIndex);
    return UTF8BytesToString(FAttributes[size_t(lIndex)].Value);
}

TvxXmlElementEx* TvxXmlElementEx::GetChildren(int32_t lIndex) const {
    if (lIndex < 0 || lIndex >= GetChildCount()) ListIndexError(lIndex);
    return FChildren[size_t(lIndex)].get();
}

String TvxXmlElementEx::GetName() const {
    return Ansi(*FName);
}
// Points to another shared string and never edits the old one, which other elements and attributes
// may be using. The old name stays in the document's set until Clear.
void TvxXmlElementEx::SetName(const String& lName) {
    FName = FOwner->SharedString(AnsiEncode(lName));
}
String TvxXmlElementEx::GetNameOnly() const {
    return Ansi(AfterFirstColon(*FName));
}
String TvxXmlElementEx::GetNamespace() const {
    return Ansi(BeforeFirstColon(*FName));
}

String TvxXmlElementEx::GetContentAsString() const {
    return UTF8BytesToString(TvxXmlReader::XmlDecode(FContent));
}
// FContent is kept in escaped form, since Save passes it to WriteContentRaw. Each setter must
// therefore store text that is ready for the document, and GetContentAsString undoes the escaping.
void TvxXmlElementEx::SetContentAsString(const String& lValue) {
    FContent = TvxXmlWriter::XmlEncode(UTF8Bytes(lValue));
}

// Parses the stored bytes directly, without XmlDecode, as digits and a sign need no escaping; text
// that is not a number gives 0.
int32_t TvxXmlElementEx::GetContentAsInteger() const {
    int32_t v;
    return TryStrToInt(Ansi(View(FContent)), v) ? v : 0;
}
void TvxXmlElementEx::SetContentAsInteger(int32_t lValue) {
    FContent = AnsiBytes(IntToStr(lValue));
}

uint32_t TvxXmlElementEx::GetContentAsCardinal() const {
    int64_t v;
    return TryStrToInt64(Ansi(View(FContent)), v) ? uint32_t(v) : 0;
}
void TvxXmlElementEx::SetContentAsCardinal(uint32_t lValue) {
    FContent = AnsiBytes(UIntToStr(lValue));
}

TDateTime TvxXmlElementEx::GetContentAsDateTime() const {
    return DecodeDateTimeOrZero(GetContentAsString());
}
void TvxXmlElementEx::SetContentAsDateTime(TDateTime lValue) {
    FContent = AnsiBytes(TvxXmlWriter::XmlEncodeDateTime(lValue));
}

TGUID TvxXmlElementEx::GetContentAsGuid() const {
    return TvxXmlReader::XmlDecodeGuid(GetContentAsString());
}
void TvxXmlElementEx::SetContentAsGuid(const TGUID& lValue) {
    FContent = AnsiBytes(TvxXmlWriter::XmlEncodeGuid(lValue));
}

bool TvxXmlElementEx::GetContentAsBoolean() const {
    return TvxXmlReader::XmlDecodeBoolean(FContent);
}
void TvxXmlElementEx::SetContentAsBoolean(bool lValue) {
    FContent = TvxXmlWriter::XmlEncodeBooleanRaw(lValue);
}

TBytes TvxXmlElementEx::GetContentAsBinary() const {
    return TvxXmlReader::XmlDecodeBase64(FContent, 0);
}

// Stores Base64 in lines of 76 characters, with CR LF before the first line and after each one.
// The Base64 alphabet has no character that XML must escape, so the text goes in as it is. An
// empty value gives empty content without any line break.
void TvxXmlElementEx::SetContentAsBinary(const TBytes& lValue) {
    FContent.clear();
    if (lValue.empty()) return;
    constexpr size_t cLine = 76;
    const TBytes text = Base64EncodeBytes(lValue);
    // Room for the text, the leading break and one break per line. 100 bytes make 136 characters
    // in two lines: 136 / 76 is 1, plus 2 is 3 breaks, so 142 bytes in all, which is exact. When
    // the last line is full, one break's room is left over.
    FContent.reserve(text.size() + (text.size() / cLine + 2) * 2);
    FContent.push_back(13);
    FContent.push_back(10);
    for (size_t i = 0; i < text.size(); i += cLine) {
        FContent.insert(FContent.end(), text.begin() + ptrdiff_t(i),
                        text.begin() + ptrdiff_t(std::min(i + cLine, text.size())));
        FContent.push_back(13);
        FContent.push_back(10);
    }
}

bool TvxXmlElementEx::NameMatches(const std::string& lName) const {
    return FOwner->FIgnoreNamespaces ? AfterFirstColon(*FName) == lName : *FName == lName;
}

TvxXmlElementEx* TvxXmlElementEx::ElementByName(const String& lName) const {
    const std::string name = AnsiEncode(lName);
    for (const auto& c : FChildren)
        if (c->NameMatches(name)) return c.get();
    return nullptr;
}

// Null when nothing matches, as in the read-only tree; the caller owns the list but not the
// elements.
std::unique_ptr<std::vector<TvxXmlElementEx*>> TvxXmlElementEx::ElementsByName(const String& lName) const {
    const std::string name = AnsiEncode(lName);
    std::unique_ptr<std::vector<TvxXmlElementEx*>> list;
    for (const auto& c : FChildren) {
        if (!c->NameMatches(name)) continue;
        if (!list) list = std::make_unique<std::vector<TvxXmlElementEx*>>();
        list->push_back(c.get());
    }
    return list;
}

// Searches in document order, each child and then its subtree. The value is compared on its stored
// UTF-8 bytes through SameAsciiText, so nothing is decoded during the walk.
TvxXmlElementEx* TvxXmlElementEx::SearchByAttribute(const std::string& lElementName, const std::string& lAttributeName,
                                                    const std::string& lAttributeValue, bool lRecursive) const {
    for (const auto& c : FChildren) {
        if (c->NameMatches(lElementName)) {
            const int32_t i = c->IndexOfAttributeBytes(lAttributeName);
            if (i >= 0 && SameAsciiText(View(c->FAttributes[size_t(i)].Value), lAttributeValue)) return c.get();
        }
        if (lRecursive)
            if (TvxXmlElementEx* e = c->SearchByAttribute(lElementName, lAttributeName, lAttributeValue, true))
                return e;
    }
    return nullptr;
}

TvxXmlElementEx* TvxXmlElementEx::ElementByAttribute(const String& lElementName, const String& lAttributeName,
                                                     const String& lAttributeValue, bool lRecursive) const {
    // The names are encoded as ANSI but the value as UTF-8, matching how each is stored; with the
    // wrong encoding, text beyond ASCII would not be found.
    return SearchByAttribute(AnsiEncode(lElementName), AnsiEncode(lAttributeName), UTF8Encode(lAttributeValue),
                             lRecursive);
}

// Either way this object is destroyed before the call returns, so neither this method nor its
// caller may touch the element afterwards. Deleting the root empties the whole document, shared
// names included.
void TvxXmlElementEx::Delete() {
    if (!FParent) {
        FOwner->Clear(); // frees this element
        return;
    }
    FParent->DeleteElement(this);
}

// Looks among the direct children only; a pointer that is not one of them is ignored without an
// error. The return straight after the erase is needed because the erase invalidates the iterator.
void TvxXmlElementEx::DeleteElement(TvxXmlElementEx* lElement) {
    for (auto it = FChildren.begin(); it != FChildren.end(); ++it)
        if (it->get() == lElement) {
            FChildren.erase(it);
            return;
        }
}

void TvxXmlElementEx::DeleteElement(int32_t lElementIndex) {
    if (lElementIndex < 0 || lElementIndex >= GetChildCount()) ListIndexError(lElementIndex);
    FChildren.erase(FChildren.begin() + lElementIndex);
}

// lToIndex is a gap in the list as it stands before the move, from 0 to count, where count means
// the end. With A B C D, moving 0 to 3 gives B C A D, and moving 3 to 1 gives A D B C. Moving an
// element to its own index or to the one after it changes nothing.
void TvxXmlElementEx::MoveElement(int32_t lFromIndex, int32_t lToIndex) {
    const int32_t count = GetChildCount();
    if (lFromIndex < 0 || lFromIndex >= count || lToIndex < 0 || lToIndex > count)
        throw EArgumentOutOfRangeException(RtlConsts::SArgumentOutOfRange);
    // Taken out first, so that the erase below destroys an empty pointer and not the element with
    // its subtree.
    std::unique_ptr<TvxXmlElementEx> moved = std::move(FChildren[size_t(lFromIndex)]);
    FChildren.erase(FChildren.begin() + lFromIndex);
    // Removing the element shifts everything behind it down by one, so a later target must follow:
    // from 0 to 3 inserts at 2.
    const int32_t target = lFromIndex < lToIndex ? lToIndex - 1 : lToIndex;
    FChildren.insert(FChildren.begin() + target, std::move(moved));
}

// Writes the content before the children, so text that stood after a child in a loaded document
// comes out ahead of it. FContent goes out as stored, which is why the setters keep it escaped.
void TvxXmlElementEx::Save(TvxXmlWriter& lWriter) const {
    lWriter.StartElement(*FName);
    for (const TAttribute& a : FAttributes)
        lWriter.Attribute(*a.Name, a.Value.data(), a.Value.size());
    lWriter.WriteContentRaw(FContent);
    for (const auto& c : FChildren)
        c->Save(lWriter);
    lWriter.WriteEndElement();
}

// ================================================================ editable document

TvxXmlDocumentEx::TvxXmlDocumentEx() = default;

TvxXmlDocumentEx::TvxXmlDocumentEx(const String& lRootName) {
    CreateRoot(lRootName);
}

TvxXmlDocumentEx::~TvxXmlDocumentEx() = default;

// The elements go first because they point to the shared strings; pointers to either are dangling
// afterwards.
void TvxXmlDocumentEx::Clear() {
    FRoot.reset();
    FSharedStrings.clear();
}

// Gives one address per distinct name for as long as the document is not cleared. Elements keep
// these pointers and LoadFromXml compares names by address, so the container must never move its
// strings when it grows.
const std::string* TvxXmlDocumentEx::SharedString(std::string_view lName) {
    auto it = FSharedStrings.find(lName);
    if (it == FSharedStrings.end()) it = FSharedStrings.emplace(lName).first;
    return &*it;
}

// Any existing tree is dropped. The name must be shared after Clear, which would otherwise free it
// again.
TvxXmlElementEx* TvxXmlDocumentEx::CreateRoot(const String& lRootName) {
    Clear();
    FRoot.reset(new TvxXmlElementEx(TvxXmlElementEx::TLoading{}, this, nullptr, SharedString(AnsiEncode(lRootName))));
    return FRoot.get();
}

// Same walk as the read-only load, but names and values are copied out, so a local reader is
// enough and the tree does not depend on it later. If the structure is refused, the part built so
// far stays in FRoot.
void TvxXmlDocumentEx::LoadFromXml(const TBytes& lXml) {
    Clear();
    if (lXml.empty()) return;
    TvxXmlReader r;
    r.SetXml(lXml);
    TvxXmlElementEx* current = nullptr;
    TTreeShape shape;
    // Repeated attribute names replace the earlier value; an index keeps that linear for huge start tags.
    constexpr size_t cIndexFrom = 8;
    // Maps a name to its place in the current element's attributes. Keying by address works
    // because SharedString returns the same pointer for equal names. It stays empty for elements
    // with up to 8 attributes.
    std::unordered_map<const std::string*, size_t> attributeIndex;
    while (r.Read()) {
        switch (r.GetNodeType()) {
        case ntElement: {
            shape.StartElement(current != nullptr, FRoot != nullptr);
            const std::string* name = SharedString(r.NameBytes());
            if (current) {
                current = current->AppendChild(name);
            } else {
                FRoot.reset(new TvxXmlElementEx(TvxXmlElementEx::TLoading{}, this, nullptr, name));
                current = FRoot.get();
            }
            // The places in the index belong to the previous element and would lead to wrong
            // attributes in the new one.
            attributeIndex.clear();
            break;
        }
        case ntAttribute: {
            if (!current) break;
            const std::string* name = SharedString(r.NameBytes());
            auto& attributes = current->FAttributes;
            // A value equal to the size means "not there yet" and leads to the push_back below.
            size_t found = attributes.size();
            if (attributes.size() < cIndexFrom) {
                for (size_t i = 0; i < attributes.size(); ++i)
                    if (attributes[i].Name == name) found = i;
            } else {
                // Filled on the first attribute that arrives when 8 are present: the existing ones
                // get places 0 to 7, and a new name is entered with 8, the place push_back is
                // about to give it.
                if (attributeIndex.empty())
                    for (size_t i = 0; i < attributes.size(); ++i)
                        attributeIndex.emplace(attributes[i].Name, i);
                auto it = attributeIndex.find(name);
                if (it != attributeIndex.end())
                    found = it->second;
                else
                    attributeIndex.emplace(name, attributes.size());
            }
            if (found < attributes.size())
                attributes[found].Value = r.GetValueAsByteArray();
            else
                attributes.push_back({name, r.GetValueAsByteArray()});
            break;
        }
        case ntEndElement:
            shape.EndElement(current != nullptr);
            current = current->FParent;
            break;
        case ntContent:
            TTreeShape::Content(current != nullptr);
            // Decoded and encoded again, so FContent has the writer's form of escaping whichever
            // form the source used. Later content of the same element replaces earlier content.
            current->FContent = TvxXmlWriter::XmlEncode(r.GetValueAsByteArray());
            break;
        default:
            break;
        }
    }
    shape.Finish();
}

// An empty stream keeps the present tree, as in the read-only document.
void TvxXmlDocumentEx::LoadFromStream(TStream& lStream) {
    TBytes bytes = ReadWholeStream(lStream);
    if (!bytes.empty()) LoadFromXml(bytes);
}

void TvxXmlDocumentEx::LoadFromFile(const String& lFilename) {
    TFileStream stream(lFilename, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

// Without a root no element is written, and the result is what the writer gives for an empty
// document.
TBytes TvxXmlDocumentEx::SaveToXml(bool lIndent, bool lIncludeDeclaration) const {
    TvxXmlWriter writer(lIncludeDeclaration);
    writer.SetIndent(lIndent);
    if (FRoot) FRoot->Save(writer);
    return writer.AsXml();
}

// Writes at the stream's current position and always includes the declaration; SaveToXml lets the
// caller leave it out.
void TvxXmlDocumentEx::SaveToStream(TStream& lStream, bool lIndent) const {
    lStream.WriteBytes(SaveToXml(lIndent, true));
}

// Writes a temporary file beside the target and renames it over the target once all bytes are
// written. The same folder keeps both on one file system, where rename replaces the name in one
// step, so a reader opens either the old document or the new one. The new file carries the
// owner-only permissions that mkstemp sets.
void TvxXmlDocumentEx::SaveToFile(const String& lFilename, bool lIndent) const {
    // Built before the temporary file exists, so an exception while serialising leaves nothing
    // behind on disk.
    const TBytes xml = SaveToXml(lIndent, true);
    std::string temp = ToNativePath(lFilename) + ".XXXXXX";
    // mkstemp overwrites the six X characters in place, so from here on temp holds the real name.
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw EFCreateError(Format(RtlConsts::SFCreateErrorEx, {lFilename, SysErrorMessage(errno)}));
    size_t done = 0;
    int error = 0;
    while (done < xml.size()) {
        // write may take fewer bytes than asked, so the loop goes on from done; a call interrupted
        // by a signal is simply repeated.
        const ssize_t n = write(fd, xml.data() + done, xml.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A result of 0 does not set errno, so EIO is used to make sure the failure is not
            // taken for success.
            error = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    // Some file systems report a failed write only at close, so its result counts too. An earlier
    // error is kept, as it is the cause.
    if (close(fd) != 0 && !error) error = errno;
    if (!error && rename(temp.c_str(), ToNativePath(lFilename).c_str()) != 0) error = errno;
    // The code was saved in error because unlink may change errno before the message is made. On
    // failure the temporary file is removed and the previous target is untouched.
    if (error) {
        unlink(temp.c_str());
        throw EFCreateError(Format(RtlConsts::SFCreateErrorEx, {lFilename, SysErrorMessage(error)}));
    }
}
