// The video requests of the meeting stage: a participant asks another one's camera to play, pause, stop
// (1202) or start again (1205); the server passes the request to the participant it names. A camera's state
// (1201) goes into its owner's record, which everyone gets as a change (and a newcomer with the rest of
// the record). And smart video:
// each participant tells where it shows the others' videos (2800), and the server asks each camera for the
// tallest height it is shown at on screen (2801), whenever that changes.
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "common/vxExtensibleStrings.h"
#include "testing/meeting_server/vxMeetingRelays.h"
#include "testing/meeting_server/vxMeetingState.h"

namespace {

constexpr int32_t cUserDN = 1000;
constexpr int32_t cUserSelfChange = 1009;
constexpr int32_t cVideoState = 1300;
constexpr int32_t cDisplayHeight = 1351;
constexpr int32_t cOnScreen = 1353;
constexpr int32_t cRequestedHeight = 1308;
constexpr uint16_t cShownVideos = 2800;
constexpr uint16_t cRequestHeight = 2801;

void AddRequest(TvxMeetingState& lState, uint16_t lCommand) {
    lState.AddHandler(lCommand, [lCommand](TvxMeetingState& s, int, TvxMeetingState::TParticipant* lFrom,
                                           const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TvxMeetingState::TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        if (!m || lFrom->State != TvxMeetingState::psEntered) return true;
        if (TvxMeetingState::TParticipant* p = s.FindParticipant(*m, r.GetUnicodeString(cUserDN)))
            s.SendTo(p->Connection, lCommand, s.CurrentData());
        return true;
    });
}

void AddVideoState(TvxMeetingState& lState) {
    lState.AddHandler(1201, [](TvxMeetingState& s, int, TvxMeetingState::TParticipant* lFrom,
                               const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TvxMeetingState::TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        if (!m || lFrom->State != TvxMeetingState::psEntered) return true;
        const int32_t state = r.GetInteger(cVideoState);
        if (state < vsUnknown || state > vsPlaying) return true;
        lFrom->VideoState = TVideoState(state);
        TvxExtensibleStringSetter w;
        w.SetUnicodeString(cUserDN, lFrom->DN);
        w.SetBoolean(cUserSelfChange, true);
        w.SetInteger(cVideoState, state);
        s.Broadcast(*m, 1007, w.ToByteArray());
        return true;
    });
}

} // namespace

// The heights each viewer last reported, by (viewer, shown participant), lower-cased DNs; and what each
// camera was last asked for. Used under the state's lock only.
struct TShownVideos {
    std::map<std::pair<String, String>, int32_t> Heights;
    std::map<String, int32_t> Asked;
};

void AddSmartVideo(TvxMeetingState& lState) {
    auto shown = std::make_shared<TShownVideos>();
    lState.AddHandler(cShownVideos, [shown](TvxMeetingState& s, int, TvxMeetingState::TParticipant* lFrom,
                                            const TvxExtensibleStringGetter& r) VX_NO_THREAD_SAFETY_ANALYSIS {
        TvxMeetingState::TMeeting* m = lFrom ? s.MeetingOf(lFrom->Connection) : nullptr;
        if (!m || lFrom->State != TvxMeetingState::psEntered) return true;
        const String viewer = LowerCase(lFrom->DN);
        std::erase_if(shown->Heights, [&](const auto& e) { return e.first.first == viewer; });
        for (int32_t i = 0; i < r.GetTypeCount(cUserDN); ++i)
            if (r.GetBoolean(cOnScreen, i) && r.GetInteger(cDisplayHeight, i) > 0)
                shown->Heights[{viewer, LowerCase(r.GetUnicodeString(cUserDN, i))}] = r.GetInteger(cDisplayHeight, i);
        for (const TvxMeetingState::TParticipant& p : m->Participants) {
            const String dn = LowerCase(p.DN);
            int32_t tallest = 0;
            for (const auto& [key, height] : shown->Heights)
                if (key.second == dn) tallest = std::max(tallest, height);
            if (tallest == 0 || shown->Asked[dn] == tallest) continue;
            shown->Asked[dn] = tallest;
            TvxExtensibleStringSetter w;
            w.SetInteger(cRequestedHeight, tallest);
            s.SendTo(p.Connection, cRequestHeight, w.ToByteArray());
        }
        return true;
    });
}

void AddVideoRelays(TvxMeetingState& lState) {
    AddRequest(lState, 1202);
    AddRequest(lState, 1205);
    AddVideoState(lState);
    AddSmartVideo(lState);
}
