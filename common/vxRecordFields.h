// Records as data: a record describes its fields once, as a table of (key, member, kind), and that table
// drives ToData, FromData, Clear, Assign and IsDifferent, so the five cannot drift apart.
//   static const TvxRecordField<TFoo> cFields[] = {
//       VxField<fkText, &TFoo::FName>(cFooName),
//       VxField<fkInteger, &TFoo::FLevel>(cFooLevel),
//   };
//   TBytes TFoo::ToData() const { return RecordToData(std::span(cFields), *this); }
// Each field costs one small function per operation; the record's own code stays a table.
#pragma once

#include <span>
#include <type_traits>
#include <vector>

#include "common/vxExtensibleStrings.h"

// How a member travels in the extensible string.
enum TvxFieldKind : uint8_t {
    fkInteger,  // int32_t or an enumeration, by ordinal
    fkBoolean,  // bool
    fkText,     // String, as UTF-8 text
    fkGUID,     // TGUID
    fkDateTime, // TDateTime
    fkBytes,    // TBytes
    fkSet,      // a TSet of up to 16 members, by its bit mask as an integer
    fkTextList, // std::vector<String>, one entry per item under the same key
};

// Which of the table's operations a field takes part in (where a record's rules leave a field out of one).
// fuApplyAlways: RecordApplyPresent reads the field even when its key is absent (a rule for the absence).
enum TvxFieldUse : uint8_t { fuClear = 1, fuAssign = 2, fuCompare = 4, fuAll = 7, fuApplyAlways = 8 };

template <class R> struct TvxRecordField {
    int32_t Key;
    uint8_t Use;
    void (*Write)(const R& lRecord, TvxExtensibleStringSetter& lWriter, int32_t lKey);
    void (*Read)(R& lRecord, const TvxExtensibleStringGetter& lReader, int32_t lKey);
    void (*Clear)(R& lRecord);
    void (*Copy)(R& lRecord, const R& lSource);
    bool (*Differs)(const R& lRecord, const R& lOther);
};

namespace vxRecordDetail {

template <auto M> struct TMemberOf;
template <class R, class T, T R::*M> struct TMemberOf<M> {
    using Record = R;
    using Type = T;
};

template <TvxFieldKind K, class T> void Write(TvxExtensibleStringSetter& w, int32_t key, const T& v) {
    if constexpr (K == fkInteger)
        w.SetInteger(key, int32_t(v));
    else if constexpr (K == fkBoolean)
        w.SetBoolean(key, v);
    else if constexpr (K == fkText)
        w.SetUnicodeString(key, v);
    else if constexpr (K == fkGUID)
        w.SetGUID(key, v);
    else if constexpr (K == fkDateTime)
        w.SetDateTime(key, v);
    else if constexpr (K == fkBytes)
        w.SetByteArray(key, v);
    else if constexpr (K == fkSet)
        w.SetInteger(key, int32_t(v.Mask()));
    else
        for (const String& item : v)
            w.SetUnicodeString(key, item);
}

template <TvxFieldKind K, class T> T Read(const TvxExtensibleStringGetter& r, int32_t key) {
    if constexpr (K == fkInteger)
        return T(r.GetInteger(key));
    else if constexpr (K == fkBoolean)
        return r.GetBoolean(key);
    else if constexpr (K == fkText)
        return r.GetUnicodeString(key);
    else if constexpr (K == fkGUID)
        return r.GetGUID(key);
    else if constexpr (K == fkDateTime)
        return T(r.GetDateTime(key));
    else if constexpr (K == fkBytes)
        return r.GetByteArray(key);
    else if constexpr (K == fkSet)
        return T::FromMask(uint16_t(r.GetInteger(key)));
    else {
        T items;
        const int32_t count = r.GetTypeCount(key);
        for (int32_t i = 0; i < count; ++i)
            items.push_back(r.GetUnicodeString(key, i));
        return items;
    }
}

template <class T, class D> T DefaultOf(D lDefault) {
    if constexpr (std::is_invocable_v<D>)
        return T(lDefault());
    else if constexpr (std::is_pointer_v<D>)
        return T(*lDefault);
    else
        return T(lDefault);
}

} // namespace vxRecordDetail

// Keys below zero mark a field that Clear, Assign and IsDifferent cover but the data does not carry.
inline constexpr int32_t cNotInData = -1;

// Clear gives the member its value-initialised state (0, false, empty), or the default D when one is given:
// a value for numbers, enumerations and Booleans, the address of a static object for texts and sets, or a
// function that makes the value (fresh ids, facts of the computer such as its time zone).
template <class R, TvxFieldKind K, auto M, auto... D>
constexpr TvxRecordField<R> VxRecordField(int32_t lKey, uint8_t lUse = fuAll) {
    using T = typename vxRecordDetail::TMemberOf<M>::Type;
    static_assert(sizeof...(D) <= 1, "one default at most");
    return {lKey,
            lUse,
            [](const R& r, TvxExtensibleStringSetter& w, int32_t key) { vxRecordDetail::Write<K>(w, key, r.*M); },
            [](R& r, const TvxExtensibleStringGetter& g, int32_t key) { r.*M = vxRecordDetail::Read<K, T>(g, key); },
            [](R& r) {
                if constexpr (sizeof...(D) == 0)
                    r.*M = T{};
                else
                    r.*M = vxRecordDetail::DefaultOf<T>(D...);
            },
            [](R& r, const R& s) { r.*M = s.*M; },
            [](const R& r, const R& o) { return !(r.*M == o.*M); }};
}

// A field of the record that declares the member. A record's table may name members of its base classes
// with VxRecordField<TRecord, ...>.
template <TvxFieldKind K, auto M, auto... D>
constexpr TvxRecordField<typename vxRecordDetail::TMemberOf<M>::Record> VxField(int32_t lKey, uint8_t lUse = fuAll) {
    return VxRecordField<typename vxRecordDetail::TMemberOf<M>::Record, K, M, D...>(lKey, lUse);
}

// A key whose reading is the record's own rule (it reads further keys or has a condition); it takes part
// in reading only.
template <class R>
constexpr TvxRecordField<R> VxRule(int32_t lKey, void (*lRead)(R&, const TvxExtensibleStringGetter&, int32_t),
                                   uint8_t lUse = 0) {
    return {lKey,
            uint8_t(lUse & fuApplyAlways),
            [](const R&, TvxExtensibleStringSetter&, int32_t) {},
            lRead,
            [](R&) {},
            [](R&, const R&) {},
            [](const R&, const R&) { return false; }};
}

// A field table as the span the operations below take (template arguments are not deduced through the conversion).
template <class R, size_t N> std::span<const TvxRecordField<R>> FieldTable(const TvxRecordField<R> (&lFields)[N]) {
    return lFields;
}

// The fields with a key, in table order (the order decides the bytes).
template <class R> TBytes RecordToData(std::span<const TvxRecordField<R>> lFields, const R& lRecord) {
    TvxExtensibleStringSetter w;
    for (const auto& f : lFields)
        if (f.Key >= 0) f.Write(lRecord, w, f.Key);
    return w.ToByteArray();
}
// Every field with a key takes its value from the data; a missing entry gives the getter's default.
template <class R> void RecordFromData(std::span<const TvxRecordField<R>> lFields, R& lRecord, const TBytes& lData) {
    const TvxExtensibleStringGetter r(lData);
    for (const auto& f : lFields)
        if (f.Key >= 0) f.Read(lRecord, r, f.Key);
}
// Only the fields whose key the data holds (and the fuApplyAlways rules) read; the others keep their values.
template <class R>
void RecordApplyPresent(std::span<const TvxRecordField<R>> lFields, R& lRecord,
                        const TvxExtensibleStringGetter& lReader) {
    for (const auto& f : lFields)
        if (f.Key >= 0 && ((f.Use & fuApplyAlways) || lReader.GetTypeExist(f.Key))) f.Read(lRecord, lReader, f.Key);
}
template <class R> void RecordClear(std::span<const TvxRecordField<R>> lFields, R& lRecord) {
    for (const auto& f : lFields)
        if (f.Use & fuClear) f.Clear(lRecord);
}
template <class R> void RecordAssign(std::span<const TvxRecordField<R>> lFields, R& lRecord, const R& lSource) {
    for (const auto& f : lFields)
        if (f.Use & fuAssign) f.Copy(lRecord, lSource);
}
template <class R>
bool RecordIsDifferent(std::span<const TvxRecordField<R>> lFields, const R& lRecord, const R& lOther) {
    for (const auto& f : lFields)
        if ((f.Use & fuCompare) && f.Differs(lRecord, lOther)) return true;
    return false;
}
