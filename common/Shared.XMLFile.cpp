// Typed XML settings files, their setting objects, and the meeting server's settings applied to them.
#include "common/Shared.XMLFile.h"

#include <cerrno>
#include <type_traits>

#include "common/Shared.ClientSettings.h"
#include "common/vxCommon.h"
#include "common/vxLog.h"

namespace {

// An entry is an option element carrying a name and a value attribute. It sits directly under the
// root, or inside a section element that is picked out by FIndexAttributeName within the
// FListNodeName element. An indexed entry keeps its values in item children, each with its own
// index and value attributes. These words are the stored format, so changing one makes entries in
// existing files unfindable.
const String cFileOption = u"option";
const String cItem = u"item";
const String cFileName = u"name";
const String cFileValue = u"value";
const String cIndex = u"index";

// Element names are compared exactly, attribute values in any ASCII letter case.
TvxXmlElementEx* FirstChild(TvxXmlElementEx* lParent, const String& lElementName, const String& lAttrName,
                            const String& lValue) {
    // The first match in document order wins, so a later sibling with the same name is never
    // reached. The pointer refers into the tree and dangles once that element is deleted.
    for (TvxXmlElementEx* child : *lParent)
        if (child->GetName() == lElementName && SameText(child->GetAttributeAsString(lAttrName), lValue)) return child;
    return nullptr;
}

// The words are tried before numbers: "TRUE" and "7" give true, "false" and "0" give false. Any
// other text returns false and leaves lValue as the caller set it.
bool TextToBoolean(const String& lText, bool& lValue) {
    if (SameText(lText, u"True")) return lValue = true, true;
    if (SameText(lText, u"False")) return lValue = false, true;
    int64_t n;
    if (TryStrToInt64(lText, n)) return lValue = n != 0, true;
    return false;
}

bool TextToCardinal(const String& lText, uint32_t& lValue) {
    int64_t n;
    if (!TryStrToInt64(lText, n)) return false;
    // The number is parsed as 64-bit and cut to its low 32 bits instead of being refused: "-1"
    // becomes 4294967295 and "4294967296" becomes 0.
    lValue = uint32_t(uint64_t(n));
    return true;
}

// Written in the invariant form; read in it or, for files written under another locale, the user's.
bool TextToExtended(const String& lText, Extended& lValue) {
    // Parsing goes through a double, so an Extended read back from the file has at most double
    // precision. A text that both formats accept is taken in the invariant one, because that is
    // tried first.
    double d;
    if (TryStrToFloat(lText, d, TFormatSettings::Invariant()) || TryStrToFloat(lText, d, FormatSettings)) {
        lValue = d;
        return true;
    }
    return false;
}

bool TextToDateTime(const String& lText, TDateTime& lValue) {
    // Text that does not open with four digits, such as "1/2/2020", is refused before it reaches
    // the decoder, and lValue keeps its old content.
    if (lText.size() < 4) return false;
    for (size_t i = 0; i < 4; ++i)
        if (!IsAsciiDigit(lText[i])) return false;
    try {
        // Only EConvertError is turned into a false result here. Another exception type would pass
        // through ReadAs to the caller, since the conversion runs after ReadText's own try block
        // has ended.
        lValue = TvxXmlReader::XmlDecodeDateTime(lText);
        return true;
    } catch (const EConvertError&) {
        return false;
    }
}

// The text form of each value type the file stores. Replacing writes move an entry that equals its default to
// the end of its section; the wider types update their entry in place, as files written before expect.
template <class T> struct TSettingText;
// The parser's result is dropped on purpose of the in-out convention: text that cannot be read
// leaves v unchanged, so the default a caller passed to Read survives a damaged entry.
template <> struct TSettingText<bool> {
    static constexpr bool cUpdatesInPlace = false;
    static String ToText(bool v) { return TvxXmlWriter::XmlEncodeBoolean(v); }
    static void FromText(const String& t, bool& v) { TextToBoolean(t, v); }
};
template <> struct TSettingText<String> {
    static constexpr bool cUpdatesInPlace = false;
    static String ToText(const String& v) { return v; }
    static void FromText(const String& t, String& v) { v = t; }
};
template <> struct TSettingText<int32_t> {
    static constexpr bool cUpdatesInPlace = false;
    static String ToText(int32_t v) { return IntToStr(v); }
    static void FromText(const String& t, int32_t& v) { TryStrToInt(t, v); }
};
template <> struct TSettingText<uint32_t> {
    static constexpr bool cUpdatesInPlace = false;
    static String ToText(uint32_t v) { return UIntToStr(v); }
    static void FromText(const String& t, uint32_t& v) { TextToCardinal(t, v); }
};
template <> struct TSettingText<int64_t> {
    // The flag is consulted by WriteAs for entries without an index. True sends the value to
    // WriteUpdating, which keeps the element and its position; false sends it to WriteReplacing.
    static constexpr bool cUpdatesInPlace = true;
    static String ToText(int64_t v) { return IntToStr(v); }
    static void FromText(const String& t, int64_t& v) { TryStrToInt64(t, v); }
};
template <> struct TSettingText<Extended> {
    static constexpr bool cUpdatesInPlace = true;
    static String ToText(Extended v) { return FloatToStr(v, TFormatSettings::Invariant()); }
    static void FromText(const String& t, Extended& v) { TextToExtended(t, v); }
};
template <> struct TSettingText<TDateTime> {
    static constexpr bool cUpdatesInPlace = true;
    static String ToText(TDateTime v) { return TvxXmlWriter::XmlEncodeDateTime(v); }
    static void FromText(const String& t, TDateTime& v) { TextToDateTime(t, v); }
};

// The error is recognised by its message text, so it is a substring search for three wordings. A
// match makes SaveToFileRetry try again; anything else makes it give up at once.
bool IsSharingViolation(const Exception& E) {
    const String& text = E.Message();
    return ContainsStr(text, cSharingViolationText) || ContainsStr(text, SysErrorMessage(EBUSY)) ||
           ContainsStr(text, SysErrorMessage(ETXTBSY));
}

} // namespace

// ================================================================ settings file

TvxXMLFileEx::TvxXMLFileEx(TvxXmlDocumentEx* lXmlDocumentEx) : FXmlDocumentEx(lXmlDocumentEx) {}

TvxXMLFileEx::~TvxXMLFileEx() {
    // Logged under the class library's destructor name, as the log has always read.
    Guarded(this, u"Destroy", [&] {
        // Without FSaveOnFree, changes made since the last Save are lost here. With it, the
        // document must still be alive at this point, because Save writes it out.
        if (FSaveOnFree) Save();
    });
}

void TvxXMLFileEx::SaveToFile(const String& AFilename) {
    const String folder = ExtractFileDir(AFilename);
    // A bare file name has an empty folder part and needs no directory. For the rest, missing
    // folders are created first, since the document cannot be written into a folder that does not
    // exist.
    if (!folder.empty() && !DirectoryExists(folder)) ForceDirectories(folder);
    FXmlDocumentEx->SaveToFile(AFilename, true);
}

void TvxXMLFileEx::RetryWait(uint32_t lMilliseconds) {
    Sleep(lMilliseconds);
}

// Makes at least one attempt, even for an lRetry of 0, and repeats only after a sharing violation.
// The caller gets no result, so giving up looks the same as success. With an lRetry of 3 and a
// file that stays locked there are three attempts, each followed by a wait of a second or more on
// the calling thread.
void TvxXMLFileEx::SaveToFileRetry(const String& AFilename, int32_t lRetry) {
    for (int32_t attempt = 1;; ++attempt) {
        try {
            SaveToFile(AFilename);
            return;
        } catch (const Exception& E) {
            if (!IsSharingViolation(E)) return;
        } catch (const std::exception&) {
            return;
        }
        // The random part keeps two processes that collided on the file from retrying in step and
        // colliding again.
        RetryWait(1000 + SystemRandomRange(1000));
        if (attempt >= lRetry) return;
    }
}

// Finds or creates: an existing match is returned untouched, so repeated calls do not pile up
// duplicates. A null parent gives null, which lets LookupOption pass on a list it could not
// obtain. The tree owns the returned element.
TvxXmlElementEx* TvxXMLFileEx::NewChildNodeWithAttribute(TvxXmlElementEx* lParentNode, const String& lChildName,
                                                         const String& lAttrName, const String& lValue) {
    try {
        if (!lParentNode) return nullptr;
        if (TvxXmlElementEx* found = FirstChild(lParentNode, lChildName, lAttrName, lValue)) return found;
        TvxXmlElementEx* child = lParentNode->AddElement(lChildName);
        child->SetAttributeAsString(lAttrName, lValue);
        return child;
    } catch (const std::exception& E) {
        LogRoutineException(E, u"NewChildNodeWithAttribute");
        return nullptr;
    }
}

// The DN starts as FCurrentIndex, which the Read and Write methods set just before they look up a
// node. An FOnGetDN handler may replace it, so the section used can differ from the DN passed in.
String TvxXMLFileEx::GetDN() {
    return Guarded<String>(this, u"GetDN", {}, [&]() -> String {
        if (FOnGetDN) {
            String dn = FCurrentIndex;
            FOnGetDN(this, dn);
            return dn;
        }
        return FCurrentIndex;
    });
}

void TvxXMLFileEx::Save() {
    Guarded(this, u"Save", [&] { SaveToFileRetry(FXMLFileName, 3); });
}

TvxXmlElementEx* TvxXMLFileEx::ListNode() const {
    TvxXmlElementEx* root = FXmlDocumentEx ? FXmlDocumentEx->GetRoot() : nullptr;
    if (!root) return nullptr;
    for (TvxXmlElementEx* child : *root)
        if (child->GetName() == FListNodeName) return child;
    return nullptr;
}

TvxXmlElementEx* TvxXMLFileEx::SectionNode(TvxXmlElementEx* lList, const String& lDN) const {
    return lList ? FirstChild(lList, FIndexNodeName, FIndexAttributeName, lDN) : nullptr;
}

// Walks from the root to the list, the section and then the option. With lCreate each missing step
// below the root is added on the way: creating "Volume" for DN "a" in an empty root makes the
// list, a section "a" and the option. The root itself is never created, so a document without one
// yields null.
TvxXmlElementEx* TvxXMLFileEx::LookupOption(const String& lName, bool lIsRootOption, bool lCreate,
                                            const char16_t* lMethod) {
    try {
        TvxXmlElementEx* root = FXmlDocumentEx ? FXmlDocumentEx->GetRoot() : nullptr;
        if (!root) return nullptr;
        // With FWriteDataToRoot set, the DN plays no part: entries of the same name written for
        // two different DNs share a single element under the root.
        if (lIsRootOption || FWriteDataToRoot)
            return lCreate ? NewChildNodeWithAttribute(root, cFileOption, cFileName, lName)
                           : FirstChild(root, cFileOption, cFileName, lName);
        // The DN comes from shared state and not from a parameter, so a caller must have set
        // FCurrentIndex before a section lookup. An empty DN names no section and ends the search,
        // even when creating.
        const String dn = GetDN();
        if (dn.empty()) return nullptr;
        TvxXmlElementEx* list = ListNode();
        if (!list && lCreate) list = root->AddElement(FListNodeName);
        TvxXmlElementEx* section = nullptr;
        if (lCreate)
            section = NewChildNodeWithAttribute(list, FIndexNodeName, FIndexAttributeName, dn);
        else
            section = SectionNode(list, dn);
        if (!section) return nullptr;
        return lCreate ? NewChildNodeWithAttribute(section, cFileOption, cFileName, lName)
                       : FirstChild(section, cFileOption, cFileName, lName);
    } catch (const std::exception& E) {
        LogMethodException(this, E, lMethod);
        return nullptr;
    }
}

TvxXmlElementEx* TvxXMLFileEx::GetPropertyNode(const String& lName, bool lIsRootOption) {
    return LookupOption(lName, lIsRootOption, false, u"GetPropertyNode");
}

TvxXmlElementEx* TvxXMLFileEx::NewPropertyNode(const String& lName, bool lIsRootOption) {
    return LookupOption(lName, lIsRootOption, true, u"GetPropertyNode");
}

// The index is an attribute compared as text, not a position. Deleting item 1 of 0, 1 and 2
// therefore leaves item 2 reachable as 2, while an index stored as "02" is not found for 2.
TvxXmlElementEx* TvxXMLFileEx::FindItem(TvxXmlElementEx* lOption, int32_t lIndex) const {
    return lOption ? FirstChild(lOption, cItem, cIndex, IntToStr(lIndex)) : nullptr;
}

TvxXmlElementEx* TvxXMLFileEx::GetIndexedPropertyNode(const String& lName, int32_t lIndex, bool lIsRootOption) {
    try {
        return FindItem(GetPropertyNode(lName, lIsRootOption), lIndex);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"GetIndexedPropertyNode");
        return nullptr;
    }
}

// Adds an item without looking for an existing one. Callers must search first, as WriteIndexed
// does, because a second item with the same index would stay hidden behind the first.
TvxXmlElementEx* TvxXMLFileEx::NewIndexedPropertyNode(const String& lName, int32_t lIndex, bool lIsRootOption) {
    return Guarded<TvxXmlElementEx*>(this, u"NewIndexedPropertyNode", nullptr, [&]() -> TvxXmlElementEx* {
        TvxXmlElementEx* option = NewPropertyNode(lName, lIsRootOption);
        if (!option) return nullptr;
        TvxXmlElementEx* item = option->AddElement(cItem);
        item->SetAttributeAsString(cIndex, IntToStr(lIndex));
        return item;
    });
}

// The indexes are child positions in the list, the same ones IndexOf returns. Unlike DeleteNode
// and the Write methods, which change only the tree in memory, this saves the file straight away.
void TvxXMLFileEx::MoveNode(int32_t lFromIndex, int32_t lToIndex) {
    Guarded(this, u"MoveNode", [&] {
        TvxXmlElementEx* list = ListNode();
        if (!list) return;
        list->MoveElement(lFromIndex, lToIndex);
        Save();
    });
}

// Removes the whole section with its options. The file on disk keeps it until the next Save.
void TvxXMLFileEx::DeleteNode(const String& lDN) {
    Guarded(this, u"DeleteNode", [&] {
        if (TvxXmlElementEx* section = SectionNode(ListNode(), lDN)) section->Delete();
    });
}

int32_t TvxXMLFileEx::GetCount() {
    return Guarded<int32_t>(this, u"GetCount", 0, [&]() -> int32_t {
        TvxXmlElementEx* list = ListNode();
        return list ? list->GetChildCount() : 0;
    });
}

// Compares the DN exactly, whereas SectionNode ignores ASCII letter case: for a section stored as
// "Alice", IndexOf with "alice" gives -1 although Read finds its entries. Every child of the list
// counts, so the result fits NodeAtIndex and MoveNode.
int32_t TvxXMLFileEx::IndexOf(const String& lDN) {
    return Guarded<int32_t>(this, u"IndexOf", -1, [&]() -> int32_t {
        TvxXmlElementEx* list = ListNode();
        if (!list) return -1;
        for (int32_t i = 0; i < list->GetChildCount(); ++i)
            if (list->GetChildren(i)->GetAttributeAsString(FIndexAttributeName) == lDN) return i;
        return -1;
    });
}

// Valid indexes run from 0 to GetCount() - 1. Outside that range, or without a list element, the
// result is null.
TvxXmlElementEx* TvxXMLFileEx::NodeAtIndex(int32_t lIndex) {
    // Logs as "DNAtIndex", the name its log lines have always carried (kept verbatim).
    return Guarded<TvxXmlElementEx*>(this, u"DNAtIndex", nullptr, [&]() -> TvxXmlElementEx* {
        TvxXmlElementEx* list = ListNode();
        if (!list || lIndex < 0 || lIndex >= list->GetChildCount()) return nullptr;
        return list->GetChildren(lIndex);
    });
}

// ---------------------------------------------------------------- reads

template <class T> T TvxXMLFileEx::ReadAs(const String& lDN, const String& lName, int32_t lIndex, T& lValue) {
    // lValue carries the default in and the result out. With lValue true, a missing entry or the
    // text "abc" gives true, and the text "False" gives false. A caller cannot tell from the
    // result whether an entry was there; Exists answers that.
    String text;
    const bool found = lIndex == cNotIndexed ? ReadText(lDN, lName, text, u"Read")
                                             : ReadIndexedText(lDN, lName, lIndex, text, u"Read");
    if (found) TSettingText<T>::FromText(text, lValue);
    return lValue;
}

// Turns the value into text and picks one of three storage policies. Indexed entries follow the
// updating policy for every type; for the others cUpdatesInPlace decides. The default is compared
// as a typed value, before any text is involved.
template <class T>
void TvxXMLFileEx::WriteAs(const String& lDN, const String& lName, int32_t lIndex, const T& lValue, const T& lDefault,
                           bool lReadOnly) {
    const String text = TSettingText<T>::ToText(lValue);
    const bool isDefault = lValue == lDefault;
    if (lIndex != cNotIndexed)
        WriteIndexed(lDN, lName, lIndex, text, isDefault, lReadOnly, u"Write");
    else if (TSettingText<T>::cUpdatesInPlace)
        WriteUpdating(lDN, lName, text, isDefault, lReadOnly, u"Write");
    else
        WriteReplacing(lDN, lName, text, isDefault, lReadOnly, u"Write");
}

bool TvxXMLFileEx::ReadText(const String& lDN, const String& lName, String& lText, const char16_t* lMethod) {
    try {
        // An empty DN means an entry directly under the root. FCurrentIndex keeps this DN after
        // the call, so methods that take no DN, such as ListCount, work on whichever section was
        // used last.
        FCurrentIndex = lDN;
        TvxXmlElementEx* option = GetPropertyNode(lName, lDN.empty());
        if (!option) return false;
        lText = option->GetAttributeAsString(cFileValue);
        return true;
    } catch (const std::exception& E) {
        LogMethodException(this, E, lMethod);
        return false;
    }
}

bool TvxXMLFileEx::ReadIndexedText(const String& lDN, const String& lName, int32_t lIndex, String& lText,
                                   const char16_t* lMethod) {
    try {
        FCurrentIndex = lDN;
        TvxXmlElementEx* item = GetIndexedPropertyNode(lName, lIndex, lDN.empty());
        if (!item) return false;
        lText = item->GetAttributeAsString(cFileValue);
        return true;
    } catch (const std::exception& E) {
        LogMethodException(this, E, lMethod);
        return false;
    }
}

bool TvxXMLFileEx::Read(const String& lDN, const String& lName, bool& lValue) {
    return ReadAs(lDN, lName, cNotIndexed, lValue);
}

String TvxXMLFileEx::Read(const String& lDN, const String& lName, String& lValue) {
    return ReadAs(lDN, lName, cNotIndexed, lValue);
}

int32_t TvxXMLFileEx::Read(const String& lDN, const String& lName, int32_t& lValue) {
    return ReadAs(lDN, lName, cNotIndexed, lValue);
}

uint32_t TvxXMLFileEx::Read(const String& lDN, const String& lName, uint32_t& lValue) {
    return ReadAs(lDN, lName, cNotIndexed, lValue);
}

int64_t TvxXMLFileEx::Read(const String& lDN, const String& lName, int64_t& lValue) {
    return ReadAs(lDN, lName, cNotIndexed, lValue);
}

Extended TvxXMLFileEx::Read(const String& lDN, const String& lName, Extended& lValue) {
    return ReadAs(lDN, lName, cNotIndexed, lValue);
}

TDateTime TvxXMLFileEx::Read(const String& lDN, const String& lName, TDateTime& lValue) {
    return ReadAs(lDN, lName, cNotIndexed, lValue);
}

// Streams are kept in the element's content, not in its value attribute. A missing or empty entry
// leaves the caller's stream exactly as it was passed in, including its position.
TStream& TvxXMLFileEx::Read(const String& lDN, const String& lName, TStream& lValue) {
    try {
        FCurrentIndex = lDN;
        TvxXmlElementEx* option = GetPropertyNode(lName, lDN.empty());
        if (!option || option->GetContent().empty()) return lValue;
        const TBytes bytes = option->GetContentAsBinary();
        lValue.SetSize(int64_t(bytes.size()));
        lValue.WriteBuffer(bytes.data(), int64_t(bytes.size()));
        // Rewound so that the caller can read from the start without seeking.
        lValue.SetPosition(0);
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Read");
    }
    return lValue;
}

bool TvxXMLFileEx::Read(const String& lDN, const String& lName, int32_t lIndex, bool& lValue) {
    return ReadAs(lDN, lName, lIndex, lValue);
}

String TvxXMLFileEx::Read(const String& lDN, const String& lName, int32_t lIndex, String& lValue) {
    return ReadAs(lDN, lName, lIndex, lValue);
}

int32_t TvxXMLFileEx::Read(const String& lDN, const String& lName, int32_t lIndex, int32_t& lValue) {
    return ReadAs(lDN, lName, lIndex, lValue);
}

uint32_t TvxXMLFileEx::Read(const String& lDN, const String& lName, int32_t lIndex, uint32_t& lValue) {
    return ReadAs(lDN, lName, lIndex, lValue);
}

int64_t TvxXMLFileEx::Read(const String& lDN, const String& lName, int32_t lIndex, int64_t& lValue) {
    return ReadAs(lDN, lName, lIndex, lValue);
}

TDateTime TvxXMLFileEx::Read(const String& lDN, const String& lName, int32_t lIndex, TDateTime& lValue) {
    return ReadAs(lDN, lName, lIndex, lValue);
}

// ---------------------------------------------------------------- writes

// Not read-only: always stored, and a default value moves to the end; read-only: stored only when it
// differs from its default.
void TvxXMLFileEx::WriteReplacing(const String& lDN, const String& lName, const String& lText, bool lIsDefault,
                                  bool lReadOnly, const char16_t* lMethod) {
    try {
        FCurrentIndex = lDN;
        TvxXmlElementEx* option = GetPropertyNode(lName, lDN.empty());
        // The element is gone after Delete, so the pointer must be cleared; that also makes the
        // next step create a fresh one. A writable value that differs from its default skips this
        // branch and is updated where it stands, while a read-only one is recreated at the end.
        if (option && (lIsDefault || lReadOnly)) {
            option->Delete();
            option = nullptr;
        }
        // Example with default 5: writing 5 as writable deletes the old entry and adds a new one,
        // writing 5 as read-only deletes it and adds nothing, and writing 8 leaves an entry either
        // way.
        if (!option && (!lIsDefault || !lReadOnly)) option = NewPropertyNode(lName, lDN.empty());
        if (option) option->SetAttributeAsString(cFileValue, lText);
    } catch (const std::exception& E) {
        LogMethodException(this, E, lMethod);
    }
}

// An existing entry is always updated; a new one is made only for a writable non-default value.
void TvxXMLFileEx::WriteUpdating(const String& lDN, const String& lName, const String& lText, bool lIsDefault,
                                 bool lReadOnly, const char16_t* lMethod) {
    try {
        FCurrentIndex = lDN;
        TvxXmlElementEx* option = GetPropertyNode(lName, lDN.empty());
        // With default 0, writing 0 to a name that has no entry stores nothing. If 9 is already
        // stored, the same call keeps the entry and changes it to 0, so going back to the default
        // does not remove it.
        if (!option && !lIsDefault && !lReadOnly) option = NewPropertyNode(lName, lDN.empty());
        if (option) option->SetAttributeAsString(cFileValue, lText);
    } catch (const std::exception& E) {
        LogMethodException(this, E, lMethod);
    }
}

void TvxXMLFileEx::WriteIndexed(const String& lDN, const String& lName, int32_t lIndex, const String& lText,
                                bool lIsDefault, bool lReadOnly, const char16_t* lMethod) {
    try {
        FCurrentIndex = lDN;
        TvxXmlElementEx* item = GetIndexedPropertyNode(lName, lIndex, lDN.empty());
        // Creation is safe from duplicates because the lookup above came back empty. A default or
        // read-only value creates neither the item nor the option around it.
        if (!item && !lIsDefault && !lReadOnly) item = NewIndexedPropertyNode(lName, lIndex, lDN.empty());
        if (item) item->SetAttributeAsString(cFileValue, lText);
    } catch (const std::exception& E) {
        LogMethodException(this, E, lMethod);
    }
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, bool lValue, bool lDefault, bool lReadOnly) {
    WriteAs<bool>(lDN, lName, cNotIndexed, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, const String& lValue, const String& lDefault,
                         bool lReadOnly) {
    WriteAs<String>(lDN, lName, cNotIndexed, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, int32_t lValue, int32_t lDefault, bool lReadOnly) {
    WriteAs<int32_t>(lDN, lName, cNotIndexed, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, uint32_t lValue, uint32_t lDefault, bool lReadOnly) {
    WriteAs<uint32_t>(lDN, lName, cNotIndexed, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, int64_t lValue, int64_t lDefault, bool lReadOnly) {
    WriteAs<int64_t>(lDN, lName, cNotIndexed, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, Extended lValue, Extended lDefault, bool lReadOnly) {
    WriteAs<Extended>(lDN, lName, cNotIndexed, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, TDateTime lValue, TDateTime lDefault, bool lReadOnly) {
    WriteAs<TDateTime>(lDN, lName, cNotIndexed, lValue, lDefault, lReadOnly);
}

// The old entry is removed before anything else, so writing null acts as a delete. An empty stream
// leaves an option without content: Exists reports it, but Read then does not touch the caller's
// stream.
void TvxXMLFileEx::Write(const String& lDN, const String& lName, TStream* lValue, bool) {
    try {
        FCurrentIndex = lDN;
        if (TvxXmlElementEx* old = GetPropertyNode(lName, lDN.empty())) old->Delete();
        if (!lValue) return;
        TvxXmlElementEx* option = NewPropertyNode(lName, lDN.empty());
        if (!option || lValue->GetSize() == 0) return;
        // The whole stream is stored wherever the caller left its position, and that position is
        // not restored afterwards.
        lValue->SetPosition(0);
        option->SetContentAsBinary(lValue->ReadAllBytes());
    } catch (const std::exception& E) {
        LogMethodException(this, E, u"Write");
    }
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, int32_t lIndex, bool lValue, bool lDefault,
                         bool lReadOnly) {
    WriteAs<bool>(lDN, lName, lIndex, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, int32_t lIndex, const String& lValue,
                         const String& lDefault, bool lReadOnly) {
    WriteAs<String>(lDN, lName, lIndex, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, int32_t lIndex, int32_t lValue, int32_t lDefault,
                         bool lReadOnly) {
    WriteAs<int32_t>(lDN, lName, lIndex, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, int32_t lIndex, uint32_t lValue, uint32_t lDefault,
                         bool lReadOnly) {
    WriteAs<uint32_t>(lDN, lName, lIndex, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, int32_t lIndex, int64_t lValue, int64_t lDefault,
                         bool lReadOnly) {
    WriteAs<int64_t>(lDN, lName, lIndex, lValue, lDefault, lReadOnly);
}

void TvxXMLFileEx::Write(const String& lDN, const String& lName, int32_t lIndex, TDateTime lValue, TDateTime lDefault,
                         bool lReadOnly) {
    WriteAs<TDateTime>(lDN, lName, lIndex, lValue, lDefault, lReadOnly);
}

// ---------------------------------------------------------------- presence and deletion

bool TvxXMLFileEx::Exists(const String& lDN, const String& lName) {
    return Guarded<bool>(this, u"Exists", false, [&]() -> bool {
        // Even this query moves FCurrentIndex and so changes the section seen by later calls that
        // take no DN.
        FCurrentIndex = lDN;
        return GetPropertyNode(lName, lDN.empty()) != nullptr;
    });
}

void TvxXMLFileEx::Delete(const String& lDN, const String& lName) {
    Guarded(this, u"Delete", [&] {
        FCurrentIndex = lDN;
        if (TvxXmlElementEx* option = GetPropertyNode(lName, lDN.empty())) option->Delete();
    });
}

void TvxXMLFileEx::Delete(const String& lName) {
    Guarded(this, u"Delete", [&] {
        if (TvxXmlElementEx* option = GetPropertyNode(lName, lName.empty())) option->Delete();
    });
}

// There is no DN parameter: the item is looked up in the section left in FCurrentIndex by an
// earlier call. The remaining items keep their index numbers.
void TvxXMLFileEx::DeleteIndexed(const String& lName, int32_t lIndex) {
    Guarded(this, u"DeleteIndexed", [&] {
        if (TvxXmlElementEx* item = GetIndexedPropertyNode(lName, lIndex, false)) item->Delete();
    });
}

// Counts the children of the option in the current section, which need not match the highest
// index: items 0 and 7 give 2. Looping from 0 to this count reaches every item only while the
// indexes have no gaps.
int32_t TvxXMLFileEx::ListCount(const String& lName) {
    return Guarded<int32_t>(this, u"ListCount", 0, [&]() -> int32_t {
        TvxXmlElementEx* option = GetPropertyNode(lName, false);
        return option ? option->GetChildCount() : 0;
    });
}

// ---------------------------------------------------------------- loading convention

void LoadXMLFileDocument(TvxXmlDocumentEx& lDocument, const String& lFileName) {
    try {
        lDocument.Clear();
        // A missing file is a normal first start: the document is left cleared, nothing is logged
        // and nothing is set aside.
        if (!FileExists(lFileName)) return;
        // The limit itself is still accepted. The exception is caught just below, so an oversized
        // file is logged and set aside exactly like one that cannot be parsed.
        if (FileSizeOf(lFileName) > cMaxSettingsFileSize)
            throw EInvalidOperation(Format(u"Settings file \"%s\" is too large", {lFileName}));
        lDocument.LoadFromFile(lFileName);
    } catch (const std::exception& E) {
        LogRoutineException(E, u"LoadXMLFileDocument");
        try {
            // Half a tree would mix stored values with defaults; the whole file is kept aside instead.
            lDocument.Clear();
            const String errorName = lFileName + cSettingsErrorSuffix;
            // One set-aside copy is kept per settings file. The previous one is removed first, so
            // that the rename does not meet an existing target.
            if (FileExists(errorName)) DeleteFile(errorName);
            // If the file cannot be renamed it is deleted, so that the next start does not fail on
            // the same content again. In that case its settings are lost.
            if (!RenameFile(lFileName, errorName)) DeleteFile(lFileName);
        } catch (const std::exception& E2) {
            LogRoutineException(E2, u"LoadXMLFileDocument");
        }
    }
}

// ================================================================ setting resolution

namespace {

// Numbers of up to four digits compare by value once left-padded with zeros; longer texts as texts.
int ComparePadded(const String& a, const String& b) {
    // Padding makes "9" compare as "0009" and so rank below "0010", where plain text order would
    // put it above "10". Five digits escape this: "10000" ranks below "9999". An empty text pads
    // to "0000" and ties with "0".
    auto pad = [](const String& s) { return s.size() >= 4 ? s : String(4 - s.size(), u'0') + s; };
    return pad(a).compare(pad(b));
}

String ResolveConsensus(const String& lDefault, const String& lProduct, const String& lProfile, const String& lMeeting,
                        bool lProductAssigned, bool lProfileAssigned, bool lMeetingAssigned, bool lMeetingAllowed) {
    if (!lProductAssigned && !lProfileAssigned && !lMeetingAssigned) return lDefault;
    // An assigned product value other than "1" decides alone. Where the meeting is allowed, a
    // profile value other than "1" does the same before the meeting is asked: product "1", profile
    // "0" and meeting "1" give "0".
    if (lProductAssigned && lProduct != u"1") return u"0";
    if (lMeetingAllowed) {
        if (lProfileAssigned && lProfile != u"1") return u"0";
        if (lMeetingAssigned) return lMeeting == u"1" ? u"1" : u"0";
        return u"1";
    }
    if (lProfileAssigned) return lProfile == u"1" ? u"1" : u"0";
    return u"1";
}

} // namespace

// Merges the built-in default with the product, profile and meeting levels, all in text form so
// that one function serves every setting type. lRule selects how the levels compete, and
// lMeetingAllowed false takes the meeting's value out of the contest.
String ResolveSettingValue(const String& lDefault, const String& lProduct, const String& lProfile,
                           const String& lMeeting, bool lProductAssigned, bool lProfileAssigned, bool lMeetingAssigned,
                           bool lMeetingAllowed, TSettingRule lRule) {
    switch (lRule) {
    case srConsensus:
        return ResolveConsensus(lDefault, lProduct, lProfile, lMeeting, lProductAssigned, lProfileAssigned,
                                lMeetingAssigned, lMeetingAllowed);
    case srCeiling:
    case srFloor: {
        // srCeiling picks the smallest assigned value and srFloor the largest: from "30", "9" and
        // "120" they return "9" and "120". The table holds references to the parameters, so it
        // must not outlive this call.
        const struct {
            const String& Text;
            bool Present;
        } candidates[] = {{lProduct, lProductAssigned},
                          {lProfile, lProfileAssigned},
                          {lMeeting, lMeetingAssigned && lMeetingAllowed}};
        bool any = false;
        String result;
        for (const auto& c : candidates) {
            if (!c.Present) continue;
            const int cmp = ComparePadded(c.Text, result);
            // The first value present is taken whatever the comparison says, because result is
            // still empty then. On a tie the later level wins, which shows only in the spelling,
            // as with "5" and "05".
            if (!any || (lRule == srCeiling ? cmp <= 0 : cmp >= 0)) result = c.Text;
            any = true;
        }
        // The default does not compete: under srCeiling a default of "5" and a product value of
        // "30" give "30".
        return any ? result : lDefault;
    }
    case srIfProduct: {
        // The product level acts as a switch here. "0" forces "0"; any other product value is not
        // used itself, so product "7" with nothing else assigned gives the default.
        if (lProductAssigned && lProduct == u"0") return u"0";
        String result = lDefault;
        if (lProfileAssigned && !lProfile.empty()) result = lProfile;
        if (lMeetingAllowed && lMeetingAssigned && !lMeeting.empty()) result = lMeeting;
        return result;
    }
    default: {
        // Each later level overrides the earlier ones, but an assigned empty text counts as no
        // value. With product "a", an empty profile and no meeting the result is "a".
        String result = lDefault;
        if (lProductAssigned && !lProduct.empty()) result = lProduct;
        if (lProfileAssigned && !lProfile.empty()) result = lProfile;
        if (lMeetingAllowed && lMeetingAssigned && !lMeeting.empty()) result = lMeeting;
        return result;
    }
    }
}

// ================================================================ typed settings

TvxXMLSetting::TvxXMLSetting(TvxXMLFileEx* SettingsData, const String& DataName, bool IsRootValue, bool NoXML,
                             bool lReadOnly, bool ShowVisible, bool AllowAdminControl, TSpecialUse SpecialUse)
    : FDataName(DataName), FIsRootValue(IsRootValue), FShowVisible(ShowVisible), FReadOnly(lReadOnly),
      FAllowAdminControl(AllowAdminControl), FSpecialUse(SpecialUse), FSettingsData(SettingsData), FNoXML(NoXML) {}

// A section value with no current DN has no place in the file: the caller then leaves the file alone.
String TvxXMLSetting::FileDN() const {
    // FSettingsData is used unchecked, so callers test it for null first. An empty result is
    // ambiguous, being also the file's sign for a root entry; callers therefore check FIsRootValue
    // before they treat it as a missing section.
    return FIsRootValue ? String() : FSettingsData->GetDN();
}

bool TvxXMLSetting::GetValueExists() const {
    if (!FSettingsData) return false;
    const String dn = FileDN();
    if (!FIsRootValue && dn.empty()) return false;
    return FSettingsData->Exists(dn, FDataName);
}

// The target ends up with the same file object and the same data name as the source, so from then
// on SetValue on either one changes the same stored entry.
void TvxXMLSetting::AssignCommon(const TvxXMLSetting& lSource) {
    FDataName = lSource.FDataName;
    FIsRootValue = lSource.FIsRootValue;
    FShowVisible = lSource.FShowVisible;
    FReadOnly = lSource.FReadOnly;
    FAllowAdminControl = lSource.FAllowAdminControl;
    FSettingsData = lSource.FSettingsData;
    FNoXML = lSource.FNoXML;
    FNonNil = lSource.FNonNil;
    FSettingRule = lSource.FSettingRule;
    FProductAssigned = lSource.FProductAssigned;
    FProfileAssigned = lSource.FProfileAssigned;
    FMeetingAssigned = lSource.FMeetingAssigned;
}

namespace {

String ToSettingText(const String& v) {
    return v;
}
String ToSettingText(int32_t v) {
    return IntToStr(v);
}
String ToSettingText(uint32_t v) {
    return UIntToStr(v);
}
// Resolution needs "1" and "0", since ResolveConsensus and the srIfProduct rule compare against
// exactly these. The form stored in the file is a separate matter, handled by TSettingText.
String ToSettingText(bool v) {
    return v ? u"1" : u"0";
}

void FromSettingText(const String& s, String& v) {
    v = s;
}
void FromSettingText(const String& s, int32_t& v) {
    v = StrToIntDef(s, 0);
}
void FromSettingText(const String& s, uint32_t& v) {
    // TextToCardinal leaves its target alone on failure, so the zero must be set first. Unreadable
    // text thus ends as 0 here, whereas a file read keeps the default.
    v = 0;
    TextToCardinal(s, v);
}
void FromSettingText(const String& s, bool& v) {
    v = s == u"1";
}

} // namespace

// The memory value starts as the default, so a setting that is switched to NoXML before any value
// was assigned still answers sensibly.
template <class T>
TvxXMLData<T>::TvxXMLData(TvxXMLFileEx* SettingsData, const T& DefaultValue, const String& DataName, bool IsRootValue,
                          bool NoXML, bool lReadOnly, bool ShowVisible, bool AllowAdminControl, TSpecialUse SpecialUse)
    : TvxXMLSetting(SettingsData, DataName, IsRootValue, NoXML, lReadOnly, ShowVisible, AllowAdminControl, SpecialUse),
      FDefaultValue(DefaultValue), FMemoryValue(DefaultValue) {}

template <class T> T TvxXMLData<T>::GetDefaultValue() const {
    return FDefaultValue;
}

// The typed values make a round trip through text. FReadOnly is passed on inverted as
// lMeetingAllowed, so a read-only setting ignores the meeting's value.
template <class T> T TvxXMLData<T>::GetEffectiveValue() const {
    T v{};
    FromSettingText(ResolveSettingValue(ToSettingText(GetDefaultValue()), ToSettingText(FProductValue),
                                        ToSettingText(FProfileValue), ToSettingText(FMeetingValue), FProductAssigned,
                                        FProfileAssigned, FMeetingAssigned, !FReadOnly, TSettingRule(FSettingRule)),
                    v);
    return v;
}

// Sources rank as follows: with FNoXML the memory value alone; otherwise the stored entry, then
// the resolved levels, then the default. With default 10, an assigned profile value 20 and 5 in
// the file the result is 5; if the setting is read-only, the file is not consulted and the result
// is 20.
template <class T> T TvxXMLData<T>::GetValue() const {
    if (FNoXML) return FMemoryValue;
    T v = GetDefaultValue();
    if (FProductAssigned || FProfileAssigned || FMeetingAssigned) v = GetEffectiveValue();
    if (!FReadOnly && FSettingsData) {
        const String dn = FileDN();
        // v goes in holding the fallback, and Read replaces it only if there is a readable entry.
        if (FIsRootValue || !dn.empty()) FSettingsData->Read(dn, FDataName, v);
    }
    return v;
}

template <class T> void TvxXMLData<T>::SetValue(const T& Value) {
    // A read-only setting drops the new value without telling the caller.
    if (FReadOnly) return;
    // Marks that a value was set explicitly, which ApplyServerValue looks at later. Flag and
    // memory value are updated even when there is no file or section to store them in.
    FNonNil = true;
    FMemoryValue = Value;
    if (!FSettingsData) return;
    const String dn = FileDN();
    if (!FIsRootValue && dn.empty()) return;
    // A memory-only setting removes its entry, so an outdated value cannot come back once FNoXML
    // is cleared. Otherwise the value is stored even if it equals the default, so the choice holds
    // when the default changes later.
    if (FNoXML)
        FSettingsData->Delete(dn, FDataName);
    else
        FSettingsData->Write(dn, FDataName, Value, GetDefaultValue(), false);
}

template <class T> void TvxXMLData<T>::Assign(const TvxXMLData<T>& lSource) {
    AssignCommon(lSource);
    FDefaultValue = lSource.GetDefaultValue();
    FMemoryValue = lSource.FMemoryValue;
    FProductValue = lSource.FProductValue;
    FProfileValue = lSource.FProfileValue;
    FMeetingValue = lSource.GetMeetingValue();
}

// The member bodies live in this file, so each usable type must be instantiated here. A further
// type also needs ToSettingText and FromSettingText overloads, matching Read and Write overloads,
// and a branch in ApplyServerSetting.
template class TvxXMLData<String>;
template class TvxXMLData<int32_t>;
template class TvxXMLData<uint32_t>;
template class TvxXMLData<bool>;

// ================================================================ meeting server settings

bool IsAdminControlledSetting(const String& lDataName) {
    // A name qualifies only if the built-in table lists it with XmlOut set. LoadXmlDataFromXml
    // requires this on top of the setting's own GetAllowAdminControl.
    for (const TClientSettingDefault& d : BuiltInClientSettings())
        if (d.XmlOut && SameText(d.Name, lDataName)) return true;
    return false;
}

// The result points into lProperties and is valid only while that vector lives unchanged. Entries
// without the AdminDoc mark are passed over even when the data name fits.
const TvxXMLSettingProperty* FindXmlDataProperty(const String& lName,
                                                 const std::vector<TvxXMLSettingProperty>& lProperties) {
    for (const TvxXMLSettingProperty& p : lProperties)
        if (p.AdminDoc && p.Setting && SameText(p.Setting->GetDataName(), lName)) return &p;
    return nullptr;
}

namespace {

// Override alone cannot tell allowsoverride given as false from the attribute being left out,
// hence Present. NonNil describes the local setting, not the server's message.
struct TServerValue {
    String Content;
    bool Override; // allowsoverride read as true
    bool Present;  // allowsoverride given at all
    bool NonNil;
};

// A forced value (no override) lives in memory only, so the user's own choice in the file survives it.
template <class T> void ApplyServerValue(TvxXMLData<T>& lSetting, const T& lValue, const TServerValue& lServer) {
    // Three outcomes. With override the server merely supplies a new default, and an entry in the
    // file still wins. With an explicit refusal, or when no value was set locally, the server's
    // value is forced. With the attribute left out and a local value set, only booleans are
    // changed, by the branch below.
    if (lServer.Override) {
        lSetting.SetDefaultValue(lValue);
    } else if (lServer.Present || !lServer.NonNil) {
        lSetting.SetNoXML(true);
        lSetting.SetMemoryValue(lValue);
    } else if constexpr (std::is_same_v<T, bool>) {
        // Must be read before SetNoXML(true), after which GetValue would answer from memory. The
        // server can then only switch the option off: a current true and a server false give
        // false, while a current false stays false whatever the server sends.
        const bool current = lSetting.GetValue();
        lSetting.SetNoXML(true);
        lSetting.SetMemoryValue(current && lValue);
    }
}

int32_t ServerInteger(const TServerValue& lServer, int32_t lSpecialUse) {
    if (lSpecialUse == suFont) return ColorTextToInteger(lServer.Content);
    int32_t n;
    // Content that is not a valid 32-bit integer becomes 0 and is applied as such, not skipped.
    return TryStrToInt(lServer.Content, n) ? n : 0;
}

uint32_t ServerCardinal(const TServerValue& lServer, int32_t lSpecialUse) {
    if (lSpecialUse == suFont) return uint32_t(ColorTextToInteger(lServer.Content));
    uint32_t n = 0;
    TextToCardinal(lServer.Content, n);
    return n;
}

// The setting's concrete type decides how the content is parsed. A setting of a type outside these
// four gets no value here.
void ApplyServerSetting(TvxXMLSetting& lSetting, const TServerValue& lServer) {
    const int32_t special = lSetting.GetSpecialUse();
    if (auto* s = dynamic_cast<TvxXMLData<int32_t>*>(&lSetting)) {
        ApplyServerValue(*s, ServerInteger(lServer, special), lServer);
    } else if (auto* c = dynamic_cast<TvxXMLData<uint32_t>*>(&lSetting)) {
        ApplyServerValue(*c, ServerCardinal(lServer, special), lServer);
    } else if (auto* b = dynamic_cast<TvxXMLData<bool>*>(&lSetting)) {
        ApplyServerValue(*b, TvxXmlReader::XmlDecodeBoolean(lServer.Content), lServer);
    } else if (auto* t = dynamic_cast<TvxXMLData<String>*>(&lSetting)) {
        ApplyServerValue(*t, lServer.Content, lServer);
    }
}

// The property name takes precedence over the whole list; only if none fits is the name tried as a
// data name among the entries marked AdminDoc.
TvxXMLSetting* FindServerSetting(const String& lName, const std::vector<TvxXMLSettingProperty>& lProperties) {
    for (const TvxXMLSettingProperty& p : lProperties)
        if (p.Setting && SameText(p.Name, lName)) return p.Setting;
    const TvxXMLSettingProperty* marked = FindXmlDataProperty(lName, lProperties);
    return marked ? marked->Setting : nullptr;
}

} // namespace

// Applies each element of the server's document to the setting it names. An element with
// allowsoverride true and content 50 makes 50 the default, so a stored 30 still reads as 30. With
// allowsoverride false the setting reads as 50, turns read-only, and the stored 30 stays in the
// file.
void LoadXmlDataFromXml(const String& lText, IvxXMLSettingProperties& lSettings) {
    if (lText.empty()) return;
    TvxXmlDocumentEx document;
    // There is no handler here: if parsing throws, the exception reaches the caller before a
    // single setting has been changed.
    document.LoadFromXml(UTF8Bytes(lText));
    TvxXmlElementEx* root = document.GetRoot();
    if (!root) return;
    const std::vector<TvxXMLSettingProperty> properties = lSettings.GetSettingProperties();
    for (TvxXmlElementEx* element : *root) {
        TvxXMLSetting* setting = FindServerSetting(element->GetAttributeAsString(u"name"), properties);
        // Unknown names and settings outside administrative control are skipped silently, and the
        // remaining elements are still applied.
        if (!setting || !setting->GetAllowAdminControl() || !IsAdminControlledSetting(setting->GetDataName())) continue;
        TServerValue server;
        server.Present = element->HasAttribute(u"allowsoverride");
        server.Override =
            server.Present && TvxXmlReader::XmlDecodeBoolean(element->GetAttributeAsString(u"allowsoverride"));
        const bool wasReadOnly = setting->GetReadOnly();
        // Lifted for the duration of the update, because GetValue does not look into the file for
        // a read-only setting, and the boolean merge in ApplyServerValue needs the user's stored
        // choice.
        setting->SetReadOnly(false);
        server.NonNil = setting->GetNonNil();
        server.Content = element->GetContentAsString();
        ApplyServerSetting(*setting, server);
        // A setting that was read-only before stays so even if the server allows an override; one
        // that was writable is locked only by a value without override.
        if (wasReadOnly || !server.Override) setting->SetReadOnly(true);
        // Comes last and settles the flag for both cases: a forced setting answers from memory,
        // and an overridable one goes back to the file even if an earlier message had forced it.
        setting->SetNoXML(!server.Override);
    }
}
