// What the attendee panel costs with 500 attendees: a host's window joined to a meeting of the local meeting
// server (TLS, the test certificates), on the offscreen platform, learns of 500 attendees; then a panel of
// its own places them one by one (the time per arrival), and a full rebuild (a new panel placing all of
// them), the last arrival on its own and a refresh of every row are timed. Goals: under 5 ms per arrival,
// under 200 ms per rebuild.
// One iteration of BM_ArrivalOneByOne is the rebuild; its time over the 500 items is the time per arrival.
#include <benchmark/benchmark.h>

#include <memory>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/views/HX.Frame.Attendees.h"
#include "client/views/testing/MeetingWindow.h"
#include "conference/vxConference.h"
#include "conference/vxParticipants.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "testing/TestSupport.h"

namespace {

constexpr int cAttendees = 500;
constexpr uint32_t cWaitMs = 120000;

String DN(int i) {
    return u"cn=user" + IntToStr(i) + u",o=example";
}

// One joined window for every benchmark of the run, told of every attendee.
struct TMeeting {
    vxtest::TMeetingWindow Window;
    bool Ok = false;

    TMeeting() {
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        if (!Window.Join(cWaitMs)) return;
        for (int i = 0; i < cAttendees; ++i)
            Window.SendParticipant(DN(i), u"User " + IntToStr(i), i % 10 == 0 ? ulPresenter : ulParticipant,
                                   TUserKinds{ukWeb});
        TvxConference& engine = Window.Engine();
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
    panel->SetParent(Meeting().Window.Main.get());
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

// The last arrival alone: the 500th attendee placed into a panel that shows the other 499 (then taken out
// again, untimed).
void BM_LastArrival(benchmark::State& state) {
    if (!Meeting().Ok) return state.SkipWithError("no meeting");
    auto panel = NewPanel();
    for (int i = 0; i < cAttendees - 1; ++i)
        panel->UpdateUserLevel(DN(i));
    const String last = DN(cAttendees - 1);
    for (auto _ : state) {
        panel->UpdateUserLevel(last);
        state.PauseTiming();
        panel->DeleteUser(last);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LastArrival)->Unit(benchmark::kMicrosecond)->Iterations(50);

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
    Meeting().Window.Close();
    benchmark::Shutdown();
    return 0;
}
