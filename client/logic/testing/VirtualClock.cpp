// The virtual clock: a table of timers by id, fired by due time.
#include "client/logic/testing/VirtualClock.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Threads.h"

namespace {
constexpr double cMsPerDay = 86400000.0;
}

TVirtualClock::TVirtualClock(TDateTime lStartUTC) : FStartUTC(lStartUTC) {}

TDateTime TVirtualClock::GetUTCNow() {
    // Ticks are milliseconds while a TDateTime counts days, so 43200000 ticks add 0.5, half a day.
    return FStartUTC + double(FNow) / cMsPerDay;
}

int TVirtualClock::StartTimer(uint32_t lIntervalMs, TProc lOnTimer) {
    // A timer of no interval would fire for ever within one Advance.
    if (lIntervalMs == 0) throw EArgumentException(u"A virtual timer needs an interval");
    // Ids count up from 1 and are not reused, so the map's order by id is also the order of
    // starting. At tick 1000 an interval of 250 is first due at 1250.
    FTimers.emplace(++FLastId, TTimer{lIntervalMs, FNow + lIntervalMs, std::move(lOnTimer)});
    return FLastId;
}

void TVirtualClock::StopTimer(int lTimerId) {
    FTimers.erase(lTimerId);
}

std::map<int, TVirtualClock::TTimer>::iterator TVirtualClock::NextDue() {
    auto lFirst = FTimers.end();
    // The strict comparison keeps the lower id when two timers share a due time.
    for (auto lTimer = FTimers.begin(); lTimer != FTimers.end(); ++lTimer)
        if (lFirst == FTimers.end() || lTimer->second.Due < lFirst->second.Due) lFirst = lTimer;
    return lFirst;
}

void TVirtualClock::Fire(std::map<int, TTimer>::iterator lTimer) {
    FNow = lTimer->second.Due;
    // The next due time is set before the call, because the call may erase this timer and leave
    // lTimer dangling.
    lTimer->second.Due += lTimer->second.Interval;
    // The call may stop this timer or others, or start new ones: it runs on a copy.
    const TProc lOnTimer = lTimer->second.OnTimer;
    lOnTimer();
    // FAdvancing is still set here, so a pumped call that tries to advance the clock throws as
    // well.
    if (FPumpMainLoop) ::ProcessMessages();
}

void TVirtualClock::Advance(int64_t lMs) {
    if (FAdvancing) throw EInvalidOperation(u"TVirtualClock.Advance called from a timer");
    FAdvancing = true;
    try {
        const int64_t lEnd = FNow + lMs;
        // The callbacks may change the table, so the next timer is looked up afresh after each
        // one, against a fixed end.
        for (auto lTimer = NextDue(); lTimer != FTimers.end() && lTimer->second.Due <= lEnd; lTimer = NextDue())
            Fire(lTimer);
        FNow = lEnd;
    } catch (...) {
        FAdvancing = false;
        throw;
    }
    FAdvancing = false;
}

bool TVirtualClock::FireNext() {
    if (FAdvancing) throw EInvalidOperation(u"TVirtualClock.FireNext called from a timer");
    const auto lTimer = NextDue();
    if (lTimer == FTimers.end()) return false;
    FAdvancing = true;
    try {
        Fire(lTimer);
    } catch (...) {
        FAdvancing = false;
        throw;
    }
    FAdvancing = false;
    return true;
}

std::vector<uint32_t> TVirtualClock::GetTimerIntervals() const {
    std::vector<uint32_t> lIntervals;
    for (const auto& [lId, lTimer] : FTimers)
        lIntervals.push_back(lTimer.Interval);
    return lIntervals;
}

// FClock is declared before FPrevious and so exists by the time it is installed.
TVirtualClockScope::TVirtualClockScope()
    : FClock(std::make_shared<TVirtualClock>()), FPrevious(SetLogicClock(FClock)) {}

// Nested scopes have to end in reverse order, or an older clock is put back too early.
TVirtualClockScope::~TVirtualClockScope() {
    SetLogicClock(std::move(FPrevious));
}
