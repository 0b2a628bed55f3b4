/*
 * Drives timers and a stopwatch by a virtual clock and compares what they did with exact expected
 * times. Each test that uses virtual time makes its TVirtualClockScope first, so the scope is
 * destroyed last, after the timers that depend on it. Ticks go as "name@time" entries into one log
 * per test, so a single comparison checks both order and time. The last test makes no scope and
 * runs a timer on the real message loop.
 */
#include "client/logic/HX.Logic.Clock.h"

#include <gtest/gtest.h>

#include "client/logic/testing/VirtualClock.h"
#include "platform/rtl/Threads.h"

namespace {

using TLog = std::vector<String>;

// Several tickers share one log, which makes the order between different timers visible. The log
// and the clock are held by reference and must outlive the ticker.
class TTicker : public TObject {
  public:
    TTicker(String lName, TLog& lLog, TVirtualClock& lClock) : FName(std::move(lName)), FLog(lLog), FClock(lClock) {
        Timer.OnTimer = MakeMethod(this, &TTicker::Tick);
    }
    TLogicTimer Timer;
    std::function<void()> OnTick;

  private:
    void Tick(TObject* Sender) {
        EXPECT_EQ(Sender, &Timer);
        FLog.push_back(FName + u"@" + IntToStr(FClock.GetTickCount()));
        // Comes last because the callback may free this ticker; no member may be touched after it
        // returns.
        if (OnTick) OnTick();
    }
    const String FName;
    TLog& FLog;
    TVirtualClock& FClock;
};

TEST(VirtualClock, TimersFireInOrderOfTheirDueTimes) {
    TVirtualClockScope lClock;
    TLog lLog;
    TTicker lFast(u"fast", lLog, lClock.Clock()), lSlow(u"slow", lLog, lClock.Clock());
    lFast.Timer.SetInterval(500);
    lSlow.Timer.SetInterval(1000);
    lClock->Advance(499);
    EXPECT_TRUE(lLog.empty());
    // 499 + 1501 = 2000, so the advance ends exactly on a due time, and the ticks due at 2000
    // still belong to it.
    lClock->Advance(1501);
    // At 1000 both are due: the one started first fires first, and a new interval restarted the fast one.
    EXPECT_EQ(lLog, (TLog{u"fast@500", u"slow@1000", u"fast@1000", u"fast@1500", u"slow@2000", u"fast@2000"}));
    EXPECT_EQ(lClock->GetTickCount(), 2000);
}

TEST(VirtualClock, TimerChangesInsideACallTakeEffectAtOnce) {
    TVirtualClockScope lClock;
    TLog lLog;
    TTicker lOneShot(u"once", lLog, lClock.Clock()), lStarter(u"starter", lLog, lClock.Clock());
    auto lLater = std::make_unique<TTicker>(u"later", lLog, lClock.Clock());
    // Only the starter's tick may set this timer going: started at 300 with an interval of 50, it
    // fires at 350, inside the same Advance.
    lLater->Timer.SetEnabled(false);
    lOneShot.Timer.SetInterval(100);
    lOneShot.OnTick = [&] { lOneShot.Timer.SetEnabled(false); };
    lStarter.Timer.SetInterval(300);
    lStarter.OnTick = [&] {
        lStarter.Timer.SetEnabled(false);
        lLater->Timer.SetInterval(50);
        lLater->Timer.SetEnabled(true);
    };
    lLater->OnTick = [&] { lLater.reset(); }; // frees its own timer from its call
    lClock->Advance(1000);
    EXPECT_EQ(lLog, (TLog{u"once@100", u"starter@300", u"later@350"}));
    EXPECT_EQ(lClock->GetTimerCount(), 0u);
}

TEST(VirtualClock, StopwatchAndUTCFollowVirtualTime) {
    TVirtualClockScope lClock;
    const TDateTime lStart = lClock->GetUTCNow();
    TLogicStopwatch lWatch;
    EXPECT_FALSE(lWatch.IsRunning());
    lWatch.Start();
    lClock->Advance(60000);
    EXPECT_EQ(lWatch.GetElapsedMilliseconds(), 60000);
    lWatch.Stop();
    lClock->Advance(5000);
    EXPECT_EQ(lWatch.GetElapsedMilliseconds(), 60000);
    // A second Start continues from the 60000 ms already counted, so one more millisecond gives
    // 60001.
    lWatch.Start();
    lClock->Advance(1);
    EXPECT_EQ(lWatch.GetElapsedMilliseconds(), 60001);
    lWatch.Reset();
    EXPECT_EQ(lWatch.GetElapsedMilliseconds(), 0);
    // 60000 + 5000 + 1 ms is 65.001 s; the date difference is in days, hence the factor 86400.
    EXPECT_NEAR((lClock->GetUTCNow() - lStart) * 86400.0, 65.001, 1e-6);
}

TEST(VirtualClock, FireNextJumpsToTheNextTimer) {
    TVirtualClockScope lClock;
    EXPECT_FALSE(lClock->FireNext());
    TLog lLog;
    TTicker lT(u"t", lLog, lClock.Clock());
    lT.Timer.SetInterval(15000);
    EXPECT_TRUE(lClock->FireNext());
    EXPECT_EQ(lLog, (TLog{u"t@15000"}));
    EXPECT_EQ(lClock->GetTimerIntervals(), (std::vector<uint32_t>{15000}));
}

TEST(LogicTimer, RunsOnTheMainLoopWithoutAVirtualClock) {
    int lTicks = 0;
    TLogicTimer lTimer;
    lTimer.SetInterval(1);
    lTimer.OnTimer = [&](TObject*) { ++lTicks; };
    EXPECT_TRUE(RunUntil([&] { return lTicks >= 2; }, 10000));
    lTimer.SetEnabled(false);
    const int lSeen = lTicks;
    // Gives a tick that is still queued the chance to arrive, which would show that disabling came
    // too late.
    ProcessMessages();
    EXPECT_EQ(lTicks, lSeen);
}

} // namespace
