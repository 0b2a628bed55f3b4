// Opening a pop-up store of 10,000 messages and filling the sent and received grids from its index.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "contacts/logic/LQ.Popups.h"

namespace {

// Fills a temporary folder with a generated pop-up store, then measures opening it and sorting its
// entries into two lists of rows. The fixture writes the messages once, before the timed loop, and
// deletes the folder when the benchmark ends. Each iteration opens a new store on the same base
// path and copies the row fields out by index.
struct TStoreFiles {
    std::filesystem::path Dir = std::filesystem::temp_directory_path() / "lq_popup_store_bench";
    String Base;
    explicit TStoreFiles(int lCount) {
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
        Base = UTF8Decode((Dir / "alice_popups.xml").string());
        TPopupList store(u"alice", Base);
        for (int i = 0; i < lCount; ++i) {
            auto m = std::make_unique<TPopupInfo>();
            // Odd numbers are received and even ones sent, so 10,000 messages give 5,000 rows to
            // each grid.
            m->FPopupType = i % 2 ? ptReceived : ptSent;
            m->FSenderCN = u"Bob Builder";
            m->FSubject = u"Subject of message " + IntToStr(i);
            m->FText = String(200, u'x');
            TBaseOid* to = m->FSendToList->Add();
            to->FOid = TGUID::NewGuid();
            to->FCN = u"Carol";
            store.Add(std::move(m));
        }
    }
    ~TStoreFiles() { std::filesystem::remove_all(Dir); }
};

// One row of a grid: what the messages view shows without loading bodies.
struct TRow {
    String From, To, Subject;
    TDateTime When;
};

void BM_OpenAndFillGrids(benchmark::State& state) {
    TStoreFiles files(int(state.range(0)));
    for (auto _ : state) {
        TPopupList store(u"alice", files.Base);
        std::vector<TRow> sent, received;
        for (int32_t i = 0; i < store.Count(); ++i) {
            const TPopupInfo* p = store.GetPopupByIndex(i);
            (p->FPopupType == ptSent ? sent : received)
                .push_back({p->FSenderCN, p->FSendToStr, p->FSubject, p->FTimeStamp});
        }
        // Keeps the compiler from dropping the row filling, whose result nothing else reads.
        benchmark::DoNotOptimize(sent.data());
        benchmark::DoNotOptimize(received.data());
        // The store is destroyed at the end of the loop body, so its teardown is timed too.
        store.SetAutoPack(false);
    }
}
BENCHMARK(BM_OpenAndFillGrids)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
