// What the contact picker costs with 2,000 contacts in 50 groups: one character typed into the filter box
// (the filter of both trees) and the repaint of the window that follows. Goal: under 50 ms from the
// typed character to the repainted list.
#include <benchmark/benchmark.h>

#include <memory>

#include "client/views/HX.Contacts.h"
#include "client/views/shared/Shared.Form.AddContacts.h"
#include "platform/fmx/FMX.Offscreen.h"

namespace {

constexpr int cGroups = 50, cPerGroup = 40;

struct TPicker {
    THXInvitableContacts Contacts;
    std::unique_ptr<TFormAddContacts> Form;

    TPicker() {
        InitOffscreenApplication(VX_FMX_FONTS_CONF);
        const TSharedContactState states[] = {scsOnline, scsBusy, scsAway, scsOffline, scsUnknown};
        for (int g = 0; g < cGroups; ++g) {
            Contacts.Groups.push_back(std::make_unique<THXContactGroup>(u"Group " + IntToStr(g), scgpNormal));
            Contacts.GroupList.push_back(Contacts.Groups.back().get());
            for (int c = 0; c < cPerGroup; ++c)
                Contacts.Groups.back()->AddContact(new THXContact(TGUID::NewGuid(),
                                                                  u"Contact " + IntToStr(g * cPerGroup + c),
                                                                  u"Department", u"Status", {}, states[c % 5], false));
        }
        Form = std::make_unique<TFormAddContacts>(
            nullptr, &Contacts.Contacts, &Contacts.GroupList, [](std::vector<TSharedBaseContact*>&) {}, false, true,
            false);
        Form->SetBounds(0, 0, 414, 559);
        Form->MakeScreenshot(1);
    }
};

// One iteration: a character typed (the filter narrows to the contacts holding "7"), the window repainted,
// the character deleted and the window repainted again; two filter passes per iteration.
void BM_FilterCharacterToRepaint(benchmark::State& state) {
    TPicker picker;
    TvxEdit& edit = *picker.Form->FrameSharedContactList->EditSearchList;
    for (auto _ : state) {
        edit.SetText(u"7");
        benchmark::DoNotOptimize(picker.Form->MakeScreenshot(1));
        edit.SetText(u"");
        benchmark::DoNotOptimize(picker.Form->MakeScreenshot(1));
    }
    state.counters["per_character_ms"] =
        benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FilterCharacterToRepaint)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

BENCHMARK_MAIN();
