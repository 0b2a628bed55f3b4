// The meeting modes: the meeting's mode templates sorted into the four presets and the custom modes, the
// selected mode's kind, and a mode applied as engine commands in a fixed order (audio, video, resolution,
// layout, privileges, default role, the selected id). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "client/logic/Shared.Mode.h"
#include "common/vxConferenceTypes.h"
#include "platform/rtl/Classes.h"

class TModeTemplate;
class TvxConference;
class TAttendeeLogic;
class TConferenceLogic;
class TAudioLogic;
class TVideoLogic;
class TvxLayoutManager;

// One custom mode over its template, which stays the meeting record's.
class THXMode : public ISharedMode {
  public:
    explicit THXMode(const TModeTemplate* OriginalData) : FOriginalData(OriginalData) {}
    TGUID GetID() const override;
    String GetName() const override;

  private:
    const TModeTemplate* const FOriginalData;
};

// Whom the modes talk to; unset members take the process's singletons.
struct TModeLinks {
    TvxConference* Conference = nullptr;
    TAttendeeLogic* Attendees = nullptr;
    TConferenceLogic* ConferenceLogic = nullptr;
    TAudioLogic* AudioLogic = nullptr;
    TVideoLogic* VideoLogic = nullptr;
    TvxLayoutManager* LayoutManager = nullptr;
};

class TMode : public TObject {
  public:
    static const TGUID cMeetingID;
    static const TGUID cCollaborationID;
    static const TGUID cPresentationID;
    static const TGUID cBoardroomID;

    explicit TMode(TModeLinks lLinks = {}) : FLinks(lLinks) {}

    TPresetModeType GetSelectedModeType() const { return FSelectedModeType; }
    const TGUID& GetMeetingID() const { return FMeetingID; }
    const TGUID& GetCollaborationID() const { return FCollaborationID; }
    const TGUID& GetPresentationID() const { return FPresentationID; }
    const TGUID& GetBoardroomID() const { return FBoardroomID; }
    const std::vector<std::shared_ptr<THXMode>>& GetCustomModes() const { return FCostomModeList; }

    // Re-reads the meeting's templates (when the local user has entered the meeting).
    void Initialize();
    bool HasCustomModes() const { return !FCostomModeList.empty(); }
    // Nothing happens for an id no template has.
    void ChangeMode(const TGUID& lID);

  private:
    const TModeTemplate* GetModeFromID(const TGUID& lID);
    TPresetModeType GetModeType(const TGUID& lID);
    void ChangeAudio(const TModeTemplate& lMode);
    void ChangeVideo(const TModeTemplate& lMode);
    void ChangeVideoResolution(const TModeTemplate& lMode);
    void ChangeLayout(const TModeTemplate& lMode);
    void ChangePrivileges(const TModeTemplate& lMode);
    void ChangeDefaultRole(const TModeTemplate& lMode);
    // Whether the attendee is the local user or the meeting's owner.
    bool IsExempt(const String& lUserDN);
    TvxConference* Engine() const;
    TAttendeeLogic* Attendees() const;
    TConferenceLogic* Conference() const;
    TAudioLogic* Audio() const;
    TVideoLogic* Video() const;
    TvxLayoutManager* Layout() const;

    const TModeLinks FLinks;
    TPresetModeType FSelectedModeType = pmtUnknown;
    TGUID FMeetingID{};
    TGUID FCollaborationID{};
    TGUID FPresentationID{};
    TGUID FBoardroomID{};
    std::vector<std::shared_ptr<THXMode>> FCostomModeList;
};
