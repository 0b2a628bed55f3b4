// The meeting list's logic: the user's meetings by day and in order, the next one, new meetings and
// templates with their defaults, a meeting read for editing, and invitations sent through the service's mail.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "client/logic/pipes/Shared.ContactList.h"
#include "contacts/protocol/LQ.ConferenceData.h"

enum TConferenceDateType : uint8_t { cdtNeverEnd, cdtToday, cdtTomorrow, cdtOther };

class TScheduleLogic : public TObject {
  public:
    // The class of a meeting as the local clock lNow sees it.
    static TConferenceDateType ConferenceDateType(TLQConferenceData& lConference, TDateTime lNow);
    // Below 0 when lL comes first: rooms first, then by local start, then by CN.
    static int32_t CompareConferences(TLQConferenceData& lL, TLQConferenceData& lR);
    // A bare time of day (no whole days) becomes 0.
    static TDateTime FixDateTime(TDateTime lValue);

    // The process-wide meeting list's meetings of that class, in order; the list owns them.
    std::vector<TLQConferenceData*> GetConferenceList(TConferenceDateType lDateType);
    TLQConferenceData* GetUpComingConference();
    void InitConference(TLQConferenceData& ConferenceData);
    // False for a meeting the server does not answer: the object is freed and the variable null.
    bool EditConference(const String& lDN, std::unique_ptr<TLQConferenceData>& ConferenceData);
    bool InitMeetingMode(const String& lDN, TLQConferenceData& ConferenceData);
    void DiscardAdvancedScheduleData(const TLQConferenceData& lSourceData, TLQConferenceData& lDestData);
    int32_t GetMeetingInvitationTemplate(const TGUID& lConferenceID, const TGUID& lTemplateID,
                                         TMessageTemplate& lTemplate, TConferenceMessageType lType);
    int32_t SendInvitationByQVMail(const TGUID& lConferenceID, const TGUID& lMessageTemplateID, const String& lMessage,
                                   const String& lSubject, const String& lReplyTo, int32_t lContentType,
                                   const String& lEMails, bool lEMailToSelf, bool& SendResult);
    // Invitations allowed, the selection expanded into lSendList, and a group only where group
    // communication is allowed.
    bool ValidateAndFillInvite(const std::vector<TSharedBaseContact*>& lList, std::vector<TSharedContact*>& lSendList);

    // The local clock; Now() unless a test sets another.
    std::function<TDateTime()> FNow;

  private:
    TDateTime LocalNow() const;
    void ApplyDialInFlags(TLQConferenceData& lConference);
};

TScheduleLogic& ScheduleLogic();
