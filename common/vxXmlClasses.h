// The system's own XML stack: writer, pull reader, the read-only tree (positions into one shared reader)
// and the editable tree (names held once per document) that saves through the writer.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/vxXmlReader.h"
#include "common/vxXmlWriter.h"
#include "platform/rtl/Classes.h"

// Loading refuses deeper documents: the trees are walked recursively, and no file of ours comes close.
inline constexpr int32_t cMaxXmlDepth = 1000;

// Range-for over an element's children (`for (auto* child : *element)`).
template <class TElement, class TIter> class TvxXmlChildIterator {
  public:
    // Wraps a position in the owning child vector and hands out plain pointers, so ownership stays
    // with the parent. It offers just the three operators a range-for needs. Adding, deleting or
    // moving children inside such a loop can invalidate the position.
    explicit TvxXmlChildIterator(TIter lIt) : FIt(lIt) {}
    TElement* operator*() const { return FIt->get(); }
    TvxXmlChildIterator& operator++() {
        ++FIt;
        return *this;
    }
    bool operator!=(const TvxXmlChildIterator& lOther) const { return FIt != lOther.FIt; }

  private:
    TIter FIt;
};

// ---------------------------------------------------------------- read-only tree

class TvxXmlDocument;

// A node keeps positions in the reader's text instead of copies of names and values, so a getter
// looks the text up and converts it when called. FChildren owns the nodes below, while FParent and
// FReader are plain pointers. An element pointer is therefore usable only as long as its document
// holds this tree.
class TvxXmlElement : public TObject {
    using TChildList = std::vector<std::unique_ptr<TvxXmlElement>>;

  public:
    // Elements come from loading a document only; this raises.
    TvxXmlElement();
    ~TvxXmlElement() override;

    // Explicit form of the child loop: MoveNext has to succeed once before GetCurrent may be
    // called, because the index starts in front of the first child. It does not own the element
    // and must not outlive it.
    class TEnumerator {
      public:
        explicit TEnumerator(const TvxXmlElement* lElement) : FElement(lElement) {}
        bool MoveNext();
        TvxXmlElement* GetCurrent() const;

      private:
        int32_t FIndex = -1;
        const TvxXmlElement* FElement;
    };
    TEnumerator GetEnumerator() const { return TEnumerator(this); }
    using iterator = TvxXmlChildIterator<TvxXmlElement, TChildList::const_iterator>;
    iterator begin() const { return iterator(FChildren.begin()); }
    iterator end() const { return iterator(FChildren.end()); }

    TvxXmlElement* GetParent() const { return FParent; }
    int32_t GetChildCount() const { return int32_t(FChildren.size()); }
    TvxXmlElement* GetChildren(int32_t lIndex) const;

    String GetName() const;
    String GetNameOnly() const;
    String GetNamespace() const;

    int32_t GetAttributeCount() const { return int32_t(FAttributePositions.size()); }
    String GetAttributeNames(int32_t lIndex) const;
    String GetAttributeNamesOnly(int32_t lIndex) const;
    String GetAttributeValues(int32_t lIndex) const;
    bool HasAttribute(const String& lName) const;

    // A missing attribute gives an empty string, and text that cannot be converted gives the
    // type's fallback, such as TDateTime() for month 13. Use HasAttribute to tell a missing
    // attribute from an empty one.
    String GetAttributeAsString(const String& lName) const;
    int32_t GetAttributeAsInteger(const String& lName) const;
    double GetAttributeAsDouble(const String& lName) const;
    TDateTime GetAttributeAsDateTime(const String& lName) const;
    TGUID GetAttributeAsGuid(const String& lName) const;
    bool GetAttributeAsBoolean(const String& lName) const;
    String AttributeAsStringDef(const String& lName, const String& lDef) const;
    // The default stands in for a missing attribute, not for a bad one: with lDef 5, an absent
    // attribute gives 5, but one holding abc gives 0.
    int32_t AttributeAsIntegerDef(const String& lName, int32_t lDef) const;
    double AttributeAsDoubleDef(const String& lName, double lDef) const;
    TDateTime AttributeAsDateTimeDef(const String& lName, TDateTime lDef) const;
    TGUID AttributeAsGuidDef(const String& lName, const TGUID& lDef) const;
    bool AttributeAsBooleanDef(const String& lName, bool lDef) const;

    String GetContentAsString() const;
    TBytes GetContentAsByteArray() const;
    int32_t GetContentAsInteger() const;
    int64_t GetContentAsInt64() const;
    uint64_t GetContentAsUInt64() const;
    double GetContentAsDouble() const;
    TDateTime GetContentAsDateTime() const;
    TGUID GetContentAsGuid() const;
    bool GetContentAsBoolean() const;
    // Decodes base64 text, so AQID gives the bytes 1, 2, 3.
    TBytes GetContentAsBinary() const;

    TvxXmlElement* ElementByName(const String& lName) const;
    // The recursive search tries direct children before going deeper. If r holds c, which holds a
    // d, followed by a d of its own, searching r for d finds the second one although it comes
    // later in the text.
    TvxXmlElement* ElementByName(const String& lName, bool lRecursive) const;
    // Null, not an empty list, when no child has that name; the caller owns the list.
    std::unique_ptr<std::vector<TvxXmlElement*>> ElementsByName(const String& lName) const;
    // Returns the first match in document order, going down into a child before moving on to its
    // next sibling, which differs from the recursive ElementByName. Attribute values are compared
    // ignoring case even while the document's name search is case-sensitive.
    TvxXmlElement* ElementByAttribute(const String& lElementName, const String& lAttributeName,
                                      const String& lAttributeValue, bool lRecursive) const;

  private:
    friend class TvxXmlDocument;
    // Private tag that only this class and its friend can name, which keeps the loading
    // constructor apart from the public one that raises.
    struct TLoading {};
    TvxXmlElement(TLoading, TvxXmlReader* lReader, TvxXmlElement* lParent, int32_t lNamePos);

    std::string_view NameAt(int32_t lPos) const;
    bool NameMatches(const std::string& lName) const;
    int32_t FindAttribute(const std::string& lName) const; // index or -1
    // Points the reader at an attribute's value (or at the content); false when there is none.
    bool SelectAttribute(const String& lName) const;
    // The const getters depend on this repositioning: select first, then let the reader convert,
    // with no other selection in between.
    bool SelectContent() const;
    void SelectAttributeAt(int32_t lIndex) const;
    TvxXmlElement* FirstChildNamed(const std::string& lName) const;
    TvxXmlElement* SearchByName(const std::string& lName) const;
    TvxXmlElement* SearchByAttribute(const std::string& lElementName, const std::string& lAttributeName,
                                     const String& lAttributeValue, bool lRecursive) const;

    int32_t FNamePos = -1;
    // Shared with the other elements of the document and repointed by the Select methods, so even
    // const getters change common state. Two threads must not read from one document at the same
    // time.
    TvxXmlReader* FReader = nullptr;
    TvxXmlElement* FParent = nullptr;
    std::vector<int32_t> FAttributePositions;
    TChildList FChildren;
    int32_t FContentPos = -1;
};

// Owns the reader and the root element, and through the root the whole tree. A load that raises
// leaves the elements built so far in place, so callers must not take a non-null root as proof of
// success.
class TvxXmlDocument : public TObject {
  public:
    TvxXmlDocument();
    ~TvxXmlDocument() override;
    // Elements hold raw pointers to this document's reader, so a copied tree would still point at
    // the source's reader.
    TvxXmlDocument(const TvxXmlDocument&) = delete;
    TvxXmlDocument& operator=(const TvxXmlDocument&) = delete;

    void Clear();
    void LoadFromXml(const TBytes& lXml);
    void LoadFromStream(TStream& lStream);
    void LoadFromFile(const String& lFilename);

    TvxXmlElement* GetRoot() const { return FRoot.get(); }
    bool GetIgnoreNamespaces() const { return FReader->GetIgnoreNamespacesWhenSearching(); }
    // The search options live in the reader that the elements share, so a change applies at once
    // to elements already loaded. With namespaces ignored, the attribute p:name is found as name.
    void SetIgnoreNamespaces(bool v) { FReader->SetIgnoreNamespacesWhenSearching(v); }
    bool GetIgnoreCase() const { return FReader->GetIgnoreCaseWhenSearching(); }
    void SetIgnoreCase(bool v) { FReader->SetIgnoreCaseWhenSearching(v); }

  private:
    // Declared before FRoot so that it is destroyed after it: the elements point at this reader.
    std::unique_ptr<TvxXmlReader> FReader;
    std::unique_ptr<TvxXmlElement> FRoot;
};

// ---------------------------------------------------------------- editable tree

class TvxXmlDocumentEx;

// An editable node has no reader behind it; it stores its own values and points at names kept by
// the document. Attribute values are held unescaped and escaped on saving, whereas content is
// escaped when it is set. Code that fills FContent directly must therefore escape first.
class TvxXmlElementEx : public TObject {
    using TChildList = std::vector<std::unique_ptr<TvxXmlElementEx>>;

  public:
    struct TAttribute {
        const std::string* Name; // the document's shared copy
        TBytes Value;            // UTF-8, not escaped
    };

    // Elements come from CreateRoot, AddElement and loading only; this raises.
    TvxXmlElementEx();
    ~TvxXmlElementEx() override;

    class TEnumerator {
      public:
        explicit TEnumerator(const TvxXmlElementEx* lElement) : FElement(lElement) {}
        bool MoveNext();
        TvxXmlElementEx* GetCurrent() const;

      private:
        int32_t FIndex = -1;
        const TvxXmlElementEx* FElement;
    };
    TEnumerator GetEnumerator() const { return TEnumerator(this); }
    using iterator = TvxXmlChildIterator<TvxXmlElementEx, TChildList::const_iterator>;
    iterator begin() const { return iterator(FChildren.begin()); }
    iterator end() const { return iterator(FChildren.end()); }

    TvxXmlDocumentEx* GetOwner() const { return FOwner; }
    TvxXmlElementEx* GetParent() const { return FParent; }

    TvxXmlElementEx* AddElement(const String& lElementName);
    // Joins the two parts with a colon, so x and option become the single name x:option, which is
    // also what lookups compare unless namespaces are ignored.
    TvxXmlElementEx* AddElement(const String& lNamespace, const String& lElementName);
    // A name that is already present gets the new value and keeps its place in the order. An empty
    // value is kept in the tree but left out when saving, so it is lost after a reload.
    void AddAttribute(const String& lAttributeName, const String& lValue);
    void AddAttribute(const String& lNamespace, const String& lAttributeName, const String& lValue);

    String GetAttributeAsString(const String& lName) const;
    void SetAttributeAsString(const String& lName, const String& lValue);
    int32_t GetAttributeAsInteger(const String& lName) const;
    void SetAttributeAsInteger(const String& lName, int32_t lValue);
    uint32_t GetAttributeAsCardinal(const String& lName) const;
    void SetAttributeAsCardinal(const String& lName, uint32_t lValue);
    TDateTime GetAttributeAsDateTime(const String& lName) const;
    void SetAttributeAsDateTime(const String& lName, TDateTime lValue);
    TGUID GetAttributeAsGuid(const String& lName) const;
    void SetAttributeAsGuid(const String& lName, const TGUID& lValue);
    bool GetAttributeAsBoolean(const String& lName) const;
    void SetAttributeAsBoolean(const String& lName, bool lValue);

    int32_t GetAttributeCount() const { return int32_t(FAttributes.size()); }
    String GetAttributeNames(int32_t lIndex) const;
    String GetAttributeNamesOnly(int32_t lIndex) const;
    String GetAttributeValues(int32_t lIndex) const;
    int32_t IndexOfAttribute(const String& lName) const;
    bool FindAttribute(const String& lName, int32_t& lIndex) const;
    bool HasAttribute(const String& lName) const { return IndexOfAttribute(lName) >= 0; }

    int32_t GetChildCount() const { return int32_t(FChildren.size()); }
    TvxXmlElementEx* GetChildren(int32_t lIndex) const;

    String GetName() const;
    void SetName(const String& lName);
    String GetNameOnly() const;
    String GetNamespace() const;

    String GetContentAsString() const;
    void SetContentAsString(const String& lValue);
    int32_t GetContentAsInteger() const;
    void SetContentAsInteger(int32_t lValue);
    uint32_t GetContentAsCardinal() const;
    void SetContentAsCardinal(uint32_t lValue);
    TDateTime GetContentAsDateTime() const;
    void SetContentAsDateTime(TDateTime lValue);
    TGUID GetContentAsGuid() const;
    void SetContentAsGuid(const TGUID& lValue);
    bool GetContentAsBoolean() const;
    void SetContentAsBoolean(bool lValue);
    TBytes GetContentAsBinary() const;
    // Stores a line break followed by base64 in lines of 76 characters, while empty input stores
    // nothing at all. The layout counts towards the size of GetContent.
    void SetContentAsBinary(const TBytes& lValue);
    // The content as stored: escaped for XML.
    const TBytes& GetContent() const { return FContent; }

    TvxXmlElementEx* ElementByName(const String& lName) const;
    std::unique_ptr<std::vector<TvxXmlElementEx*>> ElementsByName(const String& lName) const;
    TvxXmlElementEx* ElementByAttribute(const String& lElementName, const String& lAttributeName,
                                        const String& lAttributeValue, bool lRecursive) const;

    // Removes this element from its parent and frees it; for the root, clears the whole document.
    void Delete();
    // An element that is not a child of this one is ignored without an error, whereas the index
    // overload raises when out of range. Deleting a child frees everything below it, so pointers
    // into that subtree become invalid.
    void DeleteElement(TvxXmlElementEx* lElement);
    void DeleteElement(int32_t lElementIndex);
    // The child ends up in front of the one that stood at lToIndex (last when lToIndex is the count).
    void MoveElement(int32_t lFromIndex, int32_t lToIndex);

  private:
    friend class TvxXmlDocumentEx;
    struct TLoading {};
    TvxXmlElementEx(TLoading, TvxXmlDocumentEx* lOwner, TvxXmlElementEx* lParent, const std::string* lName);

    TvxXmlElementEx* AppendChild(const std::string* lName);
    bool NameMatches(const std::string& lName) const;
    int32_t IndexOfAttributeBytes(const std::string& lName) const;
    void SetAttributeBytes(const std::string& lName, TBytes lValue);
    TvxXmlElementEx* SearchByAttribute(const std::string& lElementName, const std::string& lAttributeName,
                                       const std::string& lAttributeValue, bool lRecursive) const;
    // Calls itself for the children, so stack use grows with the depth of the tree.
    void Save(TvxXmlWriter& lWriter) const;

    TvxXmlDocumentEx* FOwner = nullptr;
    TvxXmlElementEx* FParent = nullptr;
    const std::string* FName = nullptr;
    TChildList FChildren;
    std::vector<TAttribute> FAttributes;
    TBytes FContent;
};

class TvxXmlDocumentEx : public TObject {
  public:
    TvxXmlDocumentEx();
    explicit TvxXmlDocumentEx(const String& lRootName);
    ~TvxXmlDocumentEx() override;
    TvxXmlDocumentEx(const TvxXmlDocumentEx&) = delete;
    TvxXmlDocumentEx& operator=(const TvxXmlDocumentEx&) = delete;

    // Frees the tree, so element pointers obtained earlier must not be used afterwards.
    void Clear();
    TvxXmlElementEx* CreateRoot(const String& lRootName);
    void LoadFromXml(const TBytes& lXml);
    void LoadFromStream(TStream& lStream);
    void LoadFromFile(const String& lFilename);
    // Without a root the result is just the declaration, or empty if that is off too. Turning
    // lIndent off drops the leading spaces but keeps the line breaks, and without a declaration
    // the text begins with a line break.
    TBytes SaveToXml(bool lIndent, bool lIncludeDeclaration) const;
    // Takes no declaration flag: the stream gets the same bytes as SaveToXml with the declaration
    // included.
    void SaveToStream(TStream& lStream, bool lIndent) const;
    // Written to a new file beside the target and renamed over it, so a failed save never leaves half a file.
    void SaveToFile(const String& lFilename, bool lIndent) const;

    TvxXmlElementEx* GetRoot() const { return FRoot.get(); }
    bool GetIgnoreNamespaces() const { return FIgnoreNamespaces; }
    void SetIgnoreNamespaces(bool v) { FIgnoreNamespaces = v; }
    // Number of distinct element and attribute names held.
    int32_t GetSharedStringCount() const { return int32_t(FSharedStrings.size()); }

  private:
    friend class TvxXmlElementEx;
    // Gives the address of the one stored copy, adding the name if it is new. Elements and
    // attributes keep that address, so a name must not be erased from the set while anything in
    // the tree still uses it.
    const std::string* SharedString(std::string_view lName);

    std::unique_ptr<TvxXmlElementEx> FRoot;
    // Sorted by unsigned byte order (shorter first on equal leading bytes); nodes never move.
    std::set<std::string, std::less<>> FSharedStrings;
    // Held here because this tree keeps no reader; elements reach it through FOwner.
    bool FIgnoreNamespaces = false;
};
