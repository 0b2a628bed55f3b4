// The base of the contact model's records (accounts, the user, groups) and the owned list of records that
// addresses a message.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/rtl/Classes.h"

// Orders GUIDs field by field, for the records' dictionaries.
struct TGUIDLess {
    bool operator()(const TGUID& a, const TGUID& b) const {
        if (a.D1 != b.D1) return a.D1 < b.D1;
        if (a.D2 != b.D2) return a.D2 < b.D2;
        if (a.D3 != b.D3) return a.D3 < b.D3;
        return std::memcmp(a.D4, b.D4, sizeof a.D4) < 0;
    }
};
template <class V> using TGuidMap = std::map<TGUID, V, TGUIDLess>;

enum TOidType : uint8_t { otAccount, otGroup, otSelf, otSubscription, otUnknown };

// One link between a group and a member.
struct TGroupRights {
    bool Owner = false;
    bool Invisible = false;
    // The protocol's rights code: 0 neither, 1 invisible, 2 owner, 3 both; any other code leaves the flags.
    void SetCode(int32_t lCode);
};

class TBaseOid : public TObject {
  public:
    TBaseOid() = default;
    TBaseOid(const TGUID& lOid, TOidType lOidType) : FOid(lOid), FOidType(lOidType) {}
    ~TBaseOid() override = default;
    TBaseOid(const TBaseOid&) = delete;
    TBaseOid& operator=(const TBaseOid&) = delete;

    virtual void Assign(const TBaseOid* Source);
    const String& GetCN() const { return FCN; }
    virtual void SetCN(const String& v) { SetFCN(v); }
    void SetFCN(const String& v) { FCN = v; }
    void InternalSetCN(const String& v) { SetCN(v); }
    // Links lKey (a member of this group, or a group of this member) with no node, or updates the rights
    // of an existing link.
    void AddOidToList(const TGUID& lKey, int32_t lRightsCode);

    TGUID FOid;
    String FCN;
    TOidType FOidType = otAccount;
    TObject* FUINode = nullptr;   // not owned
    TGuidMap<TObject*> FOidsList; // values (tree nodes) not owned
    TGuidMap<std::unique_ptr<TGroupRights>> FGroupRightsList;
};

// An owned list of records, the addressees of a message.
class TOidList : public TObject {
  public:
    TBaseOid* Add();
    void Clear() { FOids.clear(); }
    void Assign(const TOidList* Source);
    int32_t Count() const { return int32_t(FOids.size()); }
    TBaseOid* GetOid(int32_t lIndex) const { return FOids.at(size_t(lIndex)).get(); }
    std::unique_ptr<std::vector<TGUID>> ToGuidsList() const;
    // The records' names joined by "; ".
    String ToString() const;

  private:
    std::vector<std::unique_ptr<TBaseOid>> FOids;
};
