// What the attendee panel costs with 500 attendees: a host's window joined to a meeting of the local meeting
// server (TLS, the test certificates), on the offscreen platform, learns of 500 attendees; then a panel of
// its own places them one by one (the time per arrival), and a full rebuild (a new panel placing all of
// them) and a refresh of every row are timed. Goals: under 5 ms per arrival, under 200 ms per rebuild.
// One iteration of BM_ArrivalOneByOne is the rebuild; its time over the 500 items is the time per arrival.
#include <benchmark/benchmark.h>

#include <memory>

#include "client/logic/HX.DataModule.Conference.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Attendees.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxTestScopes.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "testing/TestPki.h"
#include "testing/TestSupport.h"
#include "testing/meeting_server/vxMeetingServer.h"

namespace {

constexpr int cAttendees = 500;
constexpr uint32_t cWaitMs = 120000;

String DN(int i) {
    return u"cn=user" + IntToStr(i) + u",o=example";
}

// One joined window for every benchmark of the run.
struct TMeeting {
    vxtest::TempDir Home;
    vxtest::DataFolderScope Data{Home.Path()};
    TvxMeetingServer Server;
    std::unique_ptr<vxtest::ProgramArgumentsScope> Arguments;
    std::unique_ptr<TFormMain> Main;
    bool Ok = false;

    TMeeting() {
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        const vxtest::TTestPki& pki = vxtest::TestPki();
        if (!pki.Ok || !Server.SetCertificate(pki.Read("server.crt"), pki.Read("server.key"), pki.Read("ca.crt")))
            return;
        TvxMeetingState::TMeetingConfig meeting;
        meeting.DN = u"m1";
        meeting.CN = u"Weekly";
        meeting.Hosts = {u"ada"};
        Server.Meetings().AddMeeting(meeting);
        const int port = Server.AddPort(TvxMeetingServer::pmTLS);
        Arguments = std::make_unique<vxtest::ProgramArgumentsScope>(std::vector<std::string>{
            "hx", "/URL=http://127.0.0.1/join?dn=m1&ports=" + std::to_string(port) + "&userid=ada&usercn=Ada"});
        Main = std::make_unique<TFormMain>(nullptr);
        if (!RunUntil([&] { return HasHXLogic() && HXLogic().GetConferenceHasOpened(); }, cWaitMs)) return;
        int connection = -1;
        for (const auto& c : Server.Connections())
            if (c.SessionType == 0 && !c.Closed) connection = c.Id;
        for (int i = 0; i < cAttendees; ++i) {
            TvxExtensibleStringSetter w;
            w.SetUnicodeString(1000, DN(i));
            w.SetUnicodeString(1001, u"User " + IntToStr(i));
            w.SetInteger(1007, int32_t(TUserKinds{ukWeb}.Mask()));
            w.SetInteger(1003, i % 10 == 0 ? ulPresenter : ulParticipant);
            Server.Send(connection, 1007, w.ToByteArray());
        }
        TvxConference& engine = DataModuleConference()->GetConference();
        Ok = RunUntil([&] { return engine.GetUsers().Exists(DN(cAttendees - 1)); }, cWaitMs);
    }
};

TMeeting& Meeting() {
    static TMeeting meeting;
    return meeting;
}

// A panel of the benchmark's own, not the window's view, so the logic's calls do not reach it.
std::unique_ptr<TFrameAttendees> NewPanel() {
    auto panel = std::make_unique<TFrameAttendees>(nullptr);
    panel->SetParent(Meeting().Main.get());
    panel->SetSize(300, 600);
    return panel;
}

void BM_ArrivalOneByOne(benchmark::State& state) {
    if (!Meeting().Ok) return state.SkipWithError("no meeting");
    for (auto _ : state) {
        state.PauseTiming();
        auto panel = NewPanel();
        state.ResumeTiming();
        for (int i = 0; i < cAttendees; ++i)
            panel->UpdateUserLevel(DN(i));
        state.PauseTiming();
        panel.reset();
        state.ResumeTiming();
    }
    // One iteration is a full rebuild; an arrival is the iteration's time divided by the items.
    state.SetItemsProcessed(state.iterations() * cAttendees);
}
BENCHMARK(BM_ArrivalOneByOne)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every row refreshed from the logic, as a language change or an empty-DN repaint does.
void BM_RefreshAllRows(benchmark::State& state) {
    if (!Meeting().Ok) return state.SkipWithError("no meeting");
    auto panel = NewPanel();
    for (int i = 0; i < cAttendees; ++i)
        panel->UpdateUserLevel(DN(i));
    for (auto _ : state)
        panel->PaintUser(String());
}
BENCHMARK(BM_RefreshAllRows)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// The window closes before the process's static objects go, as the program's own end does.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (Meeting().Main) {
        Meeting().Main->CloseMainForm(true);
        Meeting().Main.reset();
    }
    benchmark::Shutdown();
    return 0;
}
