// The user's actions on contacts that need the presence server or the per-contact extra data, and the
// user's permanent meeting room.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "contacts/logic/LQ.OIDs.h"
#include "contacts/protocol/LQ.ConferenceData.h"
#include "contacts/protocol/LQ.OidXtra.h"

// The contact list's selection as the contact logic asks for it.
class IViewContactList {
  public:
    virtual ~IViewContactList() = default;
    virtual bool GetSelectedOids(std::vector<TGUID>& lOids) = 0;
    // The filter box takes a text; an empty one gives it its hint back.
    virtual void SetTextToEditSearch(const String&) {}
};

using TEnumerateOidsCallback = std::function<void(TObject* Sender, const std::vector<TSharedContact*>& lContacts,
                                                  const std::vector<TSharedContactGroup*>& lGroups)>;
using TAccountResults = TGuidMap<std::unique_ptr<TAccountData>>;

class TContactLogic : public TObject {
  public:
    // The favourites and groups the conference client asks for over the pipe (offline contacts hidden,
    // the user left out).
    void EnumerateOids(bool lIncludeSelf, const TEnumerateOidsCallback& lCallback);
    std::unique_ptr<std::vector<TGUID>> GetSelectedGuidList(const std::vector<TSharedBaseContact*>* List);
    bool HasAvailableContacts(const std::vector<TSharedBaseContact*>* List);
    bool IsContactInMyContacts(const std::vector<TSharedBaseContact*>& List);
    bool IsSubscriptionContactDuplicated(const TAccountResults& ResultList);
    bool IsGroupExpanded(const TGUID& lContactID);
    void SetGroupExpanded(const TGUID& lContactID, bool lExpand);
    void RemoveFromMyContacts(const std::vector<TGUID>& List);
    void SearchContactsWithText(const String& lText, TAccountResults& ResultList);
    // One request per chosen account in order, up to the first refusal; answers the last result.
    int32_t SendSubscription(const TAccountResults& ResultList, const String& lPassword, const String& lIntroMessage,
                             bool lInvisible);
    void SetPriorityLevel(uint8_t lLevel);
    // True when no group was selected.
    bool ValidateAndFillRemoveContacts(const std::vector<TSharedBaseContact*>& lList,
                                       std::vector<TSharedContact*>& lSendList);

    // The per-contact extra data (the settings loading sets it) and the contact list's selection.
    TXMLOidXtraData* FOidXtraData = nullptr;
    IViewContactList* FViewContactList = nullptr;
    IViewContacts* FViewContacts = nullptr;
};

TContactLogic& ContactLogic();

using TUpdateMeetingRoomUIEvent = std::function<void(TObject* Sender, TLQConferenceData* lRoom, bool lFound)>;

class TMeetingRoom : public TObject {
  public:
    // Invites the OIDs into the user's meeting room and enters it; false in every case.
    bool EnterMeetingRoom();
    bool EnterMeetingRoom(const std::vector<TGUID>& lSendList);
    void SetSelfMeetingRoom(const String& v);
    void UpdateMeetingRoom(TLQConferenceData* lRoom);

    TUpdateMeetingRoomUIEvent FOnUpdateMeetingRoomUI;
};
