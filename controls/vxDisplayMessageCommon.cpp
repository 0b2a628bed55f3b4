/*
 * Turns the record into tagged entries and back through one constant table, which saving and
 * reading share, so a field is described in a single place. The helpers take the standard entry
 * for a member and replace its writer, so that empty values leave no entry behind.
 */
#include "controls/vxDisplayMessageCommon.h"

#include "common/vxRecordFields.h"

// The record's tags, the entry's type id being the tag.
struct TvxDisplayMessageFields {
    using R = TvxDisplayMessageCommon;
    using TField = TvxRecordField<R>;

    // Numbers and enumerations are written only when not 0; the one-byte fields keep the low byte.
    template <auto M> static constexpr TField Number(int32_t lKey) {
        using T = typename vxRecordDetail::TMemberOf<M>::Type;
        // The member is a template argument and the tag arrives as a parameter, so the lambdas
        // below need no captures.
        TField f = VxRecordField<R, fkInteger, M>(lKey);
        f.Write = [](const R& r, TvxExtensibleStringSetter& w, int32_t key) {
            // Only 0 is skipped: an image index of -1 is written.
            if (int32_t(r.*M) != 0) w.SetInteger(key, int32_t(r.*M));
        };
        // Only enumerations get the narrowing reader, where 260 comes back as 4; plain integers
        // keep the standard one.
        if constexpr (std::is_enum_v<T>)
            f.Read = [](R& r, const TvxExtensibleStringGetter& g, int32_t key) {
                r.*M = T(uint8_t(g.GetInteger(key)));
            };
        return f;
    }
    // Texts are written only when not empty.
    template <auto M> static constexpr TField Text(int32_t lKey) {
        TField f = VxRecordField<R, fkText, M>(lKey);
        f.Write = [](const R& r, TvxExtensibleStringSetter& w, int32_t key) {
            if (!(r.*M).empty()) w.SetUnicodeString(key, r.*M);
        };
        return f;
    }
    // The check box's state travels with its text, false included, and never without it.
    static constexpr TField Checked(int32_t lKey) {
        // Only the writer is replaced, so a reader accepts this tag even when the text's tag is
        // absent.
        TField f = VxRecordField<R, fkBoolean, &R::FVerificationChecked>(lKey);
        f.Write = [](const R& r, TvxExtensibleStringSetter& w, int32_t key) {
            if (!r.FVerification.empty()) w.SetBoolean(key, r.FVerificationChecked);
        };
        return f;
    }

    // These numbers are the stored format: changing or reusing one makes existing records read
    // into the wrong field.
    static inline const TField cFields[] = {
        Number<&R::FMessageType>(1),
        Number<&R::FIconType>(2),
        Text<&R::FHeader>(3),
        Text<&R::FMessage>(4),
        Text<&R::FAssociate>(5),
        Text<&R::FButton>(6),
        Number<&R::FDuration>(7),
        Number<&R::FPosition>(8),
        Number<&R::FImageIndex>(9),
        Text<&R::FVerification>(10),
        Checked(11),
        Number<&R::FMessageID>(12),
        Text<&R::FHyperlink>(13),
    };
};

TvxDisplayMessageCommon TvxDisplayMessageCommon::LoadFromByteArray(const TBytes& lValue) {
    TvxDisplayMessageCommon m;
    m.ReadFromByteArray(lValue);
    return m;
}

void TvxDisplayMessageCommon::ReadFromByteArray(const TBytes& lValue) {
    RecordFromData(FieldTable(TvxDisplayMessageFields::cFields), *this, lValue);
}

TBytes TvxDisplayMessageCommon::SaveToByteArray() const {
    return RecordToData(FieldTable(TvxDisplayMessageFields::cFields), *this);
}
