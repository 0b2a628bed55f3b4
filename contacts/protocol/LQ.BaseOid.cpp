// The base records of the contact model.
#include "contacts/protocol/LQ.BaseOid.h"

void TGroupRights::SetCode(int32_t lCode) {
    if (lCode < 0 || lCode > 3) return;
    Owner = (lCode & 2) != 0;
    Invisible = (lCode & 1) != 0;
}

void TBaseOid::Assign(const TBaseOid* Source) {
    if (!Source || Source == this) return;
    FOid = Source->FOid;
    FCN = Source->FCN;
    FOidType = Source->FOidType;
    FOidsList = Source->FOidsList;
    // The rights objects are owned by this record, so each one is cloned after the old ones are
    // dropped; the node pointers in FOidsList are not owned and can be copied as they are.
    FGroupRightsList.clear();
    for (const auto& [key, rights] : Source->FGroupRightsList)
        FGroupRightsList[key] = std::make_unique<TGroupRights>(*rights);
    // The tree nodes themselves belong to the tree; only the link is shared.
    if (FUINode && Source->FUINode) FUINode = Source->FUINode;
}

void TBaseOid::AddOidToList(const TGUID& lKey, int32_t lRightsCode) {
    TGroupRights* rights = nullptr;
    // Both maps use the same key. A key that is linked but has no rights yet gets a null entry
    // from the lookup, which is filled before use.
    if (FOidsList.count(lKey) != 0) {
        auto& held = FGroupRightsList[lKey];
        if (!held) held = std::make_unique<TGroupRights>();
        rights = held.get();
    } else {
        FOidsList[lKey] = nullptr;
        auto fresh = std::make_unique<TGroupRights>();
        rights = fresh.get();
        FGroupRightsList[lKey] = std::move(fresh);
    }
    rights->SetCode(lRightsCode);
}

TBaseOid* TOidList::Add() {
    // Each record has its own allocation, so the returned pointer survives growth of the vector
    // and ends with Clear or Assign.
    FOids.push_back(std::make_unique<TBaseOid>());
    return FOids.back().get();
}

void TOidList::Assign(const TOidList* Source) {
    if (!Source || Source == this) return;
    FOids.clear();
    for (const auto& o : Source->FOids) {
        TBaseOid* copy = Add();
        copy->Assign(o.get());
    }
}

std::unique_ptr<std::vector<TGUID>> TOidList::ToGuidsList() const {
    auto r = std::make_unique<std::vector<TGUID>>();
    for (const auto& o : FOids)
        r->push_back(o->FOid);
    return r;
}

String TOidList::ToString() const {
    String r;
    for (const auto& o : FOids) {
        // The separator depends on the text so far: "A", "", "B" gives "A; ; B", while "", "A"
        // gives just "A".
        if (!r.empty()) r += u"; ";
        r += o->FCN;
    }
    return r;
}
