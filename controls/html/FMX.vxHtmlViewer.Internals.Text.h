// The viewer's light collections, the nullable rectangle, text runs into a source string, base64 and the
// character tests the parser and the word splitter share.
#pragma once

#include <algorithm>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fmx/FMX.Types.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

// A list of values searched linearly; the viewer keeps a handful to a few hundred items per box.
template <typename T> class TvxSimpleList {
  public:
    void Initialize() { FItems.clear(); }
    void Finalize() { FItems = {}; }
    void Clear() { FItems.clear(); }
    void Reserve(int count) { FItems.reserve(static_cast<size_t>(count)); }
    int Count() const { return static_cast<int>(FItems.size()); }
    T& operator[](int index) { return FItems[static_cast<size_t>(index)]; }
    const T& operator[](int index) const { return FItems[static_cast<size_t>(index)]; }
    void Add(const T& item) { FItems.push_back(item); }
    void Add(T&& item) { FItems.push_back(std::move(item)); }
    void AddRange(const std::vector<T>& items) { FItems.insert(FItems.end(), items.begin(), items.end()); }
    void Insert(int index, const T& item) { FItems.insert(FItems.begin() + index, item); }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    int IndexOf(const T& item) const {
        auto it = std::find(FItems.begin(), FItems.end(), item);
        return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
    }
    bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    T& First() { return FItems.front(); }
    T& Last() { return FItems.back(); }
    auto begin() { return FItems.begin(); }
    auto end() { return FItems.end(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

  private:
    std::vector<T> FItems;
};

// A list that owns its objects: deleting an item frees it, extracting hands it back.
template <typename T> class TvxSimpleObjectList {
  public:
    void Initialize() { FItems.clear(); }
    void Finalize() { FItems = {}; }
    void Clear() { FItems.clear(); }
    void Reserve(int count) { FItems.reserve(static_cast<size_t>(count)); }
    int Count() const { return static_cast<int>(FItems.size()); }
    T* operator[](int index) const { return FItems[static_cast<size_t>(index)].get(); }
    void Add(std::unique_ptr<T> item) { FItems.push_back(std::move(item)); }
    void Insert(int index, std::unique_ptr<T> item) { FItems.insert(FItems.begin() + index, std::move(item)); }
    void Delete(int index) { FItems.erase(FItems.begin() + index); }
    int IndexOf(const T* item) const {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == item) return static_cast<int>(i);
        return -1;
    }
    bool Contains(const T* item) const { return IndexOf(item) >= 0; }
    void Remove(const T* item) {
        if (int i = IndexOf(item); i >= 0) Delete(i);
    }
    std::unique_ptr<T> Extract(const T* item) {
        int i = IndexOf(item);
        if (i < 0) return nullptr;
        std::unique_ptr<T> result = std::move(FItems[static_cast<size_t>(i)]);
        FItems.erase(FItems.begin() + i);
        return result;
    }
    // Hands every item over and leaves the list empty.
    std::vector<std::unique_ptr<T>> ExtractAll() { return std::exchange(FItems, {}); }
    T* First() const { return FItems.front().get(); }
    T* Last() const { return FItems.back().get(); }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

  private:
    std::vector<std::unique_ptr<T>> FItems;
};

struct TvxSameTextKey {
    bool operator()(const String& a, const String& b) const { return SameText(a, b); }
};
// The hash that goes with TvxSameTextKey: letters A-Z hash as their lower case.
struct TvxSameTextHash {
    size_t operator()(const String& a) const {
        size_t h = 14695981039346656037ull;
        for (Char c : a)
            h = (h ^ size_t(c >= u'A' && c <= u'Z' ? c + 32 : c)) * 1099511628211ull;
        return h;
    }
};

// Key/value pairs in insertion order; `Equal` decides which keys match. With a `Hash`, an index finds the
// keys once there are more than a handful, so a source with thousands of attributes or declarations is still
// read in linear time; without one (keys of the layout's few boxes) they are searched.
template <typename K, typename V, typename Equal = std::equal_to<K>, typename Hash = void> class TvxSimpleDictionary {
  public:
    using TPair = std::pair<K, V>;
    void Initialize() { Clear(); }
    void Finalize() {
        FItems = {};
        FIndex = {};
    }
    void Clear() {
        FItems.clear();
        FIndex = {};
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    const K& Keys(int index) const { return FItems[static_cast<size_t>(index)].first; }
    const V& Values(int index) const { return FItems[static_cast<size_t>(index)].second; }
    void Add(const K& key, const V& value) {
        FItems.emplace_back(key, value);
        if constexpr (cIndexed) {
            if (!FIndex.empty())
                FIndex.emplace(key, FItems.size() - 1);
            else if (FItems.size() > cIndexFrom)
                for (size_t i = 0; i < FItems.size(); ++i)
                    FIndex.emplace(FItems[i].first, i); // of equal keys the first stays the one found
        }
    }
    void AddOrSetValue(const K& key, const V& value) {
        if (int i = IndexOf(key); i >= 0)
            FItems[static_cast<size_t>(i)].second = value;
        else
            Add(key, value);
    }
    bool TryGetValue(const K& key, V& value) const {
        int i = IndexOf(key);
        value = i >= 0 ? FItems[static_cast<size_t>(i)].second : V{};
        return i >= 0;
    }
    int IndexOf(const K& key) const {
        if constexpr (cIndexed) {
            if (!FIndex.empty()) {
                const auto it = FIndex.find(key);
                return it == FIndex.end() ? -1 : static_cast<int>(it->second);
            }
        }
        for (size_t i = 0; i < FItems.size(); ++i)
            if (Equal{}(FItems[i].first, key)) return static_cast<int>(i);
        return -1;
    }
    bool ContainsKey(const K& key) const { return IndexOf(key) >= 0; }
    V GetFirstValueOrDefault() const { return FItems.empty() ? V{} : FItems.front().second; }
    V GetFirstValueOrDefault(const V& def) const { return FItems.empty() ? def : FItems.front().second; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

  private:
    static constexpr bool cIndexed = !std::is_void_v<Hash>;
    static constexpr size_t cIndexFrom = 16;
    struct TNoIndex {};
    std::vector<TPair> FItems;
    std::conditional_t<
        cIndexed, std::unordered_map<K, size_t, std::conditional_t<cIndexed, Hash, std::hash<int>>, Equal>, TNoIndex>
        FIndex;
};

// CSS properties: names compare exactly.
using TvxSimpleStringDictionary = TvxSimpleDictionary<String, String, std::equal_to<String>, std::hash<String>>;
// HTML attributes: names compare ignoring the case of letters.
using TvxSimpleCIStringDictionary = TvxSimpleDictionary<String, String, TvxSameTextKey, TvxSameTextHash>;

template <typename T> class Nullable {
  public:
    Nullable() = default;
    Nullable(const T& value) : FValue(value), FHasValue(true) {} // NOLINT: implicit as the records convert
    Nullable(std::nullptr_t) {}                                  // NOLINT
    // Only nil converts: any other pointer raises EInvalidOperation.
    Nullable(const void* APointer) { // NOLINT
        if (APointer) throw EInvalidOperation(u"Cannot assigned non-null pointer to nullable type.");
    }
    static Nullable Create(const T& value) { return Nullable(value); }
    bool HasValue() const { return FHasValue; }
    T GetValueOrDefault() const { return FHasValue ? FValue : T{}; }
    T GetValueOrDefault(const T& def) const { return FHasValue ? FValue : def; }
    // Raises EInvalidOperation when empty.
    T Value() const {
        if (!FHasValue) throw EInvalidOperation(u"Invalid operation, Nullable type has no value.");
        return FValue;
    }
    explicit operator T() const { return Value(); }
    bool Equals(const Nullable& other) const {
        if (FHasValue != other.FHasValue) return false;
        return !FHasValue || FValue == other.FValue;
    }
    bool operator==(const Nullable& other) const { return Equals(other); }

  private:
    T FValue{};
    bool FHasValue = false;
};

// A run of text inside a longer string; the full string is shared, not copied.
class TvxSubString {
  public:
    TvxSubString() = default;
    explicit TvxSubString(const String& s);
    TvxSubString(const String& s, int start, int length);
    // Runs of one document share its source: no run copies it.
    TvxSubString(std::shared_ptr<const String> s, int start, int length)
        : FFullString(std::move(s)), FStartIdx(start), FLength(length) {}
    const std::shared_ptr<const String>& SharedString() const { return FFullString; }
    // An empty full string means no text at all (an element box rather than a text box).
    bool HasText() const { return FFullString && !FFullString->empty(); }
    const String& FullString() const;
    int StartIdx() const { return FStartIdx; }
    int Length() const { return FLength; }
    Char operator[](int index) const { return (*FFullString)[static_cast<size_t>(FStartIdx + index)]; }
    bool IsEmpty() const { return FLength < 1; }
    bool IsEmptyOrWhitespace() const;
    bool IsWhitespace() const { return FLength > 0 && IsEmptyOrWhitespace(); }
    String CutSubstring() const;
    // The run in place: the characters CutSubstring copies.
    std::u16string_view View() const;
    String Substring(int start, int length) const;

  private:
    std::shared_ptr<const String> FFullString;
    int FStartIdx = 0;
    int FLength = 0;
};

// Unicode white space: space, 9 to 13, U+0085, U+00A0 and the space, line and paragraph separators.
bool IsUnicodeWhiteSpace(Char c);

// Standard base64 with "=" padding.
TBytes EncodeBase64Bytes(const TBytes& bytes);
// Groups of four; a "=" in a group's third or fourth place ends the text with that group's bytes. A character
// outside the alphabet (white space, line breaks) ends it too: the bytes before it are kept, nothing is raised.
TBytes DecodeBase64Bytes(const TBytes& text);

// Whether the two texts are equal ignoring the case of the letters A to Z, as SameText compares, without a copy.
bool SameTextAs(std::u16string_view a, std::u16string_view b);
// Whether text[start, start + length) equals word ignoring case; false past the text's end.
bool SubTextEquals(const String& text, int start, int length, const String& word);
// Skips white space from start; the following non-white run, or start -1 when the text ends first.
void NextWordSpan(const String& text, int start, int& wordStart, int& wordLength);
bool IsCjkCharacter(Char c);
bool IsDigitChar(Char c, bool hex);
int DigitValue(Char c);
TSizeF LargerSize(const TSizeF& a, const TSizeF& b);
