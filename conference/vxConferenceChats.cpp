// The chat list under its lock, and the chat commands' payloads as field tables.
#include "conference/vxConferenceChats.h"

#include "common/vxLog.h"
#include "common/vxRecordFields.h"

namespace {

// The field tables and the close payload share these keys, so a chat's DN has key 2200 in each of
// them. A changed number makes payloads written with the old one unreadable here.
enum : int32_t {
    cKeyChatDN = 2200,
    cKeyChatCN = 2201,
    cKeyOwner = 2202,
    cKeySenderDN = 2203,
    cKeySenderCN = 2204,
    cKeyText = 2206,
    cKeyHosts = 2207,
    cKeyPresenters = 2208,
    cKeyParticipants = 2209,
    cKeyUserDNs = 2210,
    cKeyRtf = 2211,
};

// Order matters: the announcement is cut from the front of this table by count, so ChatDN, ChatCN
// and Owner must stay the first three entries. Put new fields at the end, or they slip into what
// the audience receives.
const TvxRecordField<TChatOpenData> cOpenFields[] = {
    VxField<fkText, &TChatOpenData::ChatDN>(cKeyChatDN),
    VxField<fkText, &TChatOpenData::ChatCN>(cKeyChatCN),
    VxField<fkText, &TChatOpenData::Owner>(cKeyOwner),
    VxField<fkBoolean, &TChatOpenData::Hosts>(cKeyHosts),
    VxField<fkBoolean, &TChatOpenData::Presenters>(cKeyPresenters),
    VxField<fkBoolean, &TChatOpenData::Participants>(cKeyParticipants),
    VxField<fkText, &TChatOpenData::UserDNs>(cKeyUserDNs),
};
// The server tells the audience only which chat it is, not who else is in it.
const std::span<const TvxRecordField<TChatOpenData>> cAnnouncementFields(cOpenFields, 3);

// ToData and FromData both go through this one table, which keeps the written and the read keys in
// step.
const TvxRecordField<TChatTextData> cTextFields[] = {
    VxField<fkText, &TChatTextData::ChatDN>(cKeyChatDN),   VxField<fkText, &TChatTextData::UserDN>(cKeySenderDN),
    VxField<fkText, &TChatTextData::UserCN>(cKeySenderCN), VxField<fkText, &TChatTextData::Text>(cKeyText),
    VxField<fkBytes, &TChatTextData::RtfData>(cKeyRtf),
};

} // namespace

TConferenceChat::TConferenceChat(TConferenceChats* lParent, const String& lDN, const String& lCN, const String& lOwner)
    : FConferenceChats(lParent), FDN(lDN), FCN(lCN), FOwner(lOwner) {}

TConferenceChats::TConferenceChats() {
    Guarded(this, u"Create", [&] {
        TLockGuard g(FChatsLock);
        // With ownership on, deleting an entry or clearing the list also frees its
        // TConferenceChat.
        FChats.SetOwnsObjects(true);
        // DNs that differ only in case name the same chat: after "Room1", adding "ROOM1" returns
        // false and the first record keeps its CN and owner.
        FChats.SetCaseSensitive(false);
        // Find does a binary search, so the list has to be sorted before the first lookup.
        FChats.SetSorted(true);
    });
}

TConferenceChats::~TConferenceChats() {
    Guarded(this, u"Destroy", [&] {
        TLockGuard g(FChatsLock);
        FChats.Clear();
    });
}

bool TConferenceChats::Add(const String& lDN, const String& lCN, const String& lOwner) {
    return Guarded(this, u"Add", false, [&] {
        TLockGuard g(FChatsLock);
        int index;
        if (FChats.Find(lDN, index)) return false;
        // The unique_ptr keeps hold of the record until AddObject has returned, so an exception
        // during the insert frees it instead of leaking it.
        auto chat = std::make_unique<TConferenceChat>(this, lDN, lCN, lOwner);
        FChats.AddObject(lDN, chat.get()); // a sorted list inserts at the place Find reported
        chat.release();                    // owned by the list now
        return true;
    });
}

bool TConferenceChats::Delete(const String& lDN) {
    return Guarded(this, u"Delete", false, [&] {
        TLockGuard g(FChatsLock);
        int index;
        if (!FChats.Find(lDN, index)) return false;
        FChats.Delete(index); // frees the record
        return true;
    });
}

String TConferenceChats::GetCN(const String& lDN) {
    return Guarded(this, u"GetCN", String(), [&] {
        TLockGuard g(FChatsLock);
        int index;
        // An unknown DN gives an empty string, the same result as a chat whose CN is empty. The
        // cast relies on Add, which stores only TConferenceChat objects.
        return FChats.Find(lDN, index) ? static_cast<TConferenceChat*>(FChats.GetObject(index))->FCN : String();
    });
}

String TConferenceChats::GetOwner(const String& lDN) {
    return Guarded(this, u"GetOwner", String(), [&] {
        TLockGuard g(FChatsLock);
        int index;
        return FChats.Find(lDN, index) ? static_cast<TConferenceChat*>(FChats.GetObject(index))->FOwner : String();
    });
}

// Hands the caller a separate list of the names without their records, so it can be walked after
// the lock is released; later adds and deletes don't show in it.
std::unique_ptr<TStringList> TConferenceChats::GetDNs() {
    return Guarded(this, u"GetDNs", std::make_unique<TStringList>(), [&] {
        auto list = std::make_unique<TStringList>();
        TLockGuard g(FChatsLock);
        for (int i = 0; i < FChats.GetCount(); ++i)
            list->Add(FChats.Get(i));
        return list;
    });
}

void TConferenceChats::DeleteAll() {
    Guarded(this, u"DeleteAll", [&] {
        // GetDNs and Delete take this lock again on the same thread, so it must be re-entrant.
        TLockGuard g(FChatsLock);
        // Works from a copy of the names because each Delete shifts the later entries down.
        // Walking FChats itself with A, B, C would remove A at 0, then C at 1, and leave B.
        const std::unique_ptr<TStringList> dns = GetDNs();
        for (int i = 0; i < dns->GetCount(); ++i)
            Delete(dns->Get(i));
    });
}

// ---------------------------------------------------------------- payloads

TBytes TChatOpenData::ToData() const {
    return RecordToData(FieldTable(cOpenFields), *this);
}

// Writes keys 2200 to 2202 only; the role flags and UserDNs stay out.
TBytes TChatOpenData::ToAnnouncement() const {
    return RecordToData(cAnnouncementFields, *this);
}

TChatOpenData TChatOpenData::FromData(const TBytes& lData) {
    TChatOpenData d;
    RecordFromData(FieldTable(cOpenFields), d, lData);
    return d;
}

TBytes ChatCloseData(const String& lChatDN) {
    TvxExtensibleStringSetter w;
    w.SetUnicodeString(cKeyChatDN, lChatDN);
    return w.ToByteArray();
}

// Reads back the key that ChatCloseData writes.
String ChatDNOf(const TBytes& lData) {
    return TvxExtensibleStringGetter(lData).GetUnicodeString(cKeyChatDN);
}

TBytes TChatTextData::ToData() const {
    return RecordToData(FieldTable(cTextFields), *this);
}

TChatTextData TChatTextData::FromData(const TBytes& lData) {
    TChatTextData d;
    RecordFromData(FieldTable(cTextFields), d, lData);
    return d;
}
