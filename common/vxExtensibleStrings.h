// The extensible string: the tagged-value encoding of conference payloads and stored records.
// Each entry is a 16-bit header (13-bit type id, 2-bit width n of the length field, Boolean bit),
// n length bytes and the value; readers look entries up by type id and skip what they do not know.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/vxCommonByteUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Rect.h"
#include "platform/rtl/SysUtils.h"

// Every Set method appends one entry; the payload is taken with ToByteArray.
class TvxExtensibleStringSetter : public TvxByteArrayBuilder {
  public:
    using TvxByteArrayBuilder::TvxByteArrayBuilder;

    void SetBoolean(int32_t lType, bool lData);
    void SetInteger(int32_t lType, int32_t lData);
    void SetReal(int32_t lType, double lData);
    void SetSingle(int32_t lType, float lData);
    void SetDateTime(int32_t lType, TDateTime lData);
    void SetGUID(int32_t lType, const TGUID& lData);
    void SetRect(int32_t lType, const TRect& lData);
    void SetUnicodeString(int32_t lType, const String& lData);
    void SetWideString(int32_t lType, const String& lData);
    void SetByteArray(int32_t lType, const TBytes& lData);
    void SetByteArray(int32_t lType, const void* lData, int32_t lSize);
    // Header and length field of an entry of L value bytes; the caller appends the value.
    // L beyond the 3-byte length field raises ERangeError.
    void WriteTagHeader(int32_t lType, int32_t L);

  private:
    void AppendEntry(int32_t lType, const void* lValue, int32_t L);
};

struct TvxExtensibleStringGetterIndexEntry {
    int32_t FType;
    int32_t FSize;
    int32_t FPos; // offset of the value; for a bare header the Boolean: -1 true, 0 false
};

class TvxExtensibleStringGetter : public TObject {
  public:
    TvxExtensibleStringGetter() = default;
    explicit TvxExtensibleStringGetter(const TBytes& lData);
    explicit TvxExtensibleStringGetter(std::shared_ptr<const TBytes> lData);

    // The same shared array again keeps the index; any other array (even with equal bytes) is indexed.
    void Initialize(std::shared_ptr<const TBytes> lData);
    void Initialize(const TBytes& lData);
    void Initialize(TBytes&& lData);

    bool FindEntry(int32_t lType, int32_t& lSize, int32_t& lPos) const;
    bool FindEntry(int32_t lType, int32_t lIndex, int32_t& lSize, int32_t& lPos) const;

    bool GetBoolean(int32_t lType, int32_t lIndex = 0) const;
    int32_t GetInteger(int32_t lType, int32_t lIndex = 0) const;
    double GetReal(int32_t lType, int32_t lIndex = 0) const;
    float GetSingle(int32_t lType, int32_t lIndex = 0) const;
    TDateTime GetDateTime(int32_t lType, int32_t lIndex = 0) const;
    TGUID GetGUID(int32_t lType, int32_t lIndex = 0) const;
    TRect GetRect(int32_t lType, int32_t lIndex = 0) const;
    String GetUnicodeString(int32_t lType, int32_t lIndex = 0) const;
    String GetUnicodeStringOrWideString(int32_t lType) const;
    String GetWideString(int32_t lType, int32_t lIndex = 0) const;
    TBytes GetByteArray(int32_t lType, int32_t lIndex = 0) const;
    TBytes GetByteArrayEx(int32_t lType, int32_t lExtraBytes) const;
    TBytes GetByteArrayEx(int32_t lType, int32_t lExtraBytes, int32_t lIndex) const;
    void GetStream(int32_t lType, TStream& lStream) const;
    void GetStream(int32_t lType, int32_t lIndex, TStream& lStream) const;
    std::unique_ptr<TMemoryStream> GetStream(int32_t lType, int32_t lIndex = 0) const;

    bool TryGetBoolean(int32_t lType, bool& lValue) const;
    bool TryGetInteger(int32_t lType, int32_t& lValue) const;
    bool TryGetReal(int32_t lType, double& lValue) const;
    bool TryGetSingle(int32_t lType, float& lValue) const;
    bool TryGetDateTime(int32_t lType, TDateTime& lValue) const;
    bool TryGetGUID(int32_t lType, TGUID& lValue) const;
    bool TryGetUnicodeString(int32_t lType, String& lValue) const;
    bool TryGetByteArray(int32_t lType, TBytes& lValue) const;

    int32_t GetTypeCount(int32_t lType) const;
    bool GetTypeExist(int32_t lType) const;
    // Whether the index reached the end of the data: false when a truncated entry ended it early.
    bool IsComplete() const { return FComplete; }

    // Text with the UTF-8 byte-order mark as UTF-8, anything else in the ANSI code page.
    static String DecodeStringValue(const uint8_t* lData, size_t lSize);

  private:
    const TvxExtensibleStringGetterIndexEntry* Find(int32_t lType, int32_t lIndex) const;
    const uint8_t* Value(const TvxExtensibleStringGetterIndexEntry& e) const { return FData->data() + e.FPos; }
    bool ReadBoolean(const TvxExtensibleStringGetterIndexEntry* e) const;
    int32_t ReadInteger(const TvxExtensibleStringGetterIndexEntry* e) const;
    double ReadReal(const TvxExtensibleStringGetterIndexEntry* e) const;
    float ReadSingle(const TvxExtensibleStringGetterIndexEntry* e) const;
    TDateTime ReadDateTime(const TvxExtensibleStringGetterIndexEntry* e) const;
    TGUID ReadGUID(const TvxExtensibleStringGetterIndexEntry* e) const;
    TRect ReadRect(const TvxExtensibleStringGetterIndexEntry* e) const;
    String ReadUnicodeString(const TvxExtensibleStringGetterIndexEntry* e) const;
    String ReadWideString(const TvxExtensibleStringGetterIndexEntry* e) const;
    TBytes ReadByteArray(const TvxExtensibleStringGetterIndexEntry* e, int32_t lExtraBytes) const;
    void ReadStream(const TvxExtensibleStringGetterIndexEntry* e, TStream& lStream) const;
    void BuildIndex();

    std::shared_ptr<const TBytes> FData;
    std::vector<TvxExtensibleStringGetterIndexEntry> FIndex; // its size is FCapacity
    int32_t FCapacity = 0;
    int32_t FCount = 0;
    bool FComplete = true;
};
