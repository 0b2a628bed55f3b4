/*
 * Checks which handlers a notification reaches, in what order, and when the dispatcher frees
 * itself. Listeners write their calls into a log owned by the test, which is then compared with
 * the calls expected. The dispatcher is one object for the whole process, so a registration left
 * behind would leak into the next test: listeners remove theirs when destroyed, and the threads'
 * plain handlers are removed in their own loop. Handlers that unregister, free objects or throw in
 * the middle of a delivery are driven through the listener's OnCall hook.
 */
#include "client/logic/HX.Logic.EventDispatcher.h"

#include <gtest/gtest.h>

#include <thread>

#include "testing/ExpectLoggedExceptions.h"

namespace {

using TLog = std::vector<String>;

// A registrant that writes "name:DN" for each call and removes what it registered when it goes.
class TListener : public TObject {
  public:
    TListener(String lName, TLog& lLog) : FName(std::move(lName)), FLog(lLog) {}
    // The dispatcher is fetched anew for each key, because a removal that leaves no registration
    // frees it and a kept pointer would dangle.
    ~TListener() override {
        for (const int32_t lKey : FKeys)
            EventDispatcher()->UnRegisterEvent(lKey, Handler());
    }
    // Builds a new delegate on each call, so storing once and removing both rely on two delegates
    // of the same object and method comparing equal.
    TDispatchedEvent Handler() { return MakeMethod(this, &TListener::Handle); }
    void Register(int32_t lKey, const String& lDN = String()) {
        EventDispatcher()->RegisterEvent(lKey, Handler(), lDN);
        // One key is enough for several DNs, since UnRegisterEvent removes the handler from all
        // DNs of the id: chat1, chat1 and chat2 under 200 leave just {200} here.
        if (std::find(FKeys.begin(), FKeys.end(), lKey) == FKeys.end()) FKeys.push_back(lKey);
    }
    void Unregister(int32_t lKey) {
        EventDispatcher()->UnRegisterEvent(lKey, Handler());
        // Without this the destructor would remove the key a second time, and its call of
        // EventDispatcher() would make a new dispatcher if the old one is already gone.
        std::erase(FKeys, lKey);
    }
    std::function<void(const String&)> OnCall;

  private:
    void Handle(TObject*, const String& lNotifyDN) {
        FLog.push_back(FName + u":" + lNotifyDN);
        // Comes last because the hook may free this listener; no member may be touched after it
        // returns.
        if (OnCall) OnCall(lNotifyDN);
    }
    const String FName;
    // Shared by the listeners of a test, so the order of its entries is the order of calls across
    // them. The log must be declared before the listeners.
    TLog& FLog;
    std::vector<int32_t> FKeys;
};

TEST(EventDispatcher, HandlerIsStoredOncePerDNAndCalledOncePerNotification) {
    TLog lLog;
    {
        TListener lA(u"A", lLog);
        lA.Register(200, u"chat1");
        lA.Register(200, u"chat1");
        lA.Register(200, u"chat2");
        // The empty DN covers both chat1 and chat2, yet A is called once and is handed the empty
        // DN, hence "A:". The later calls for chat3 and for id 201 find no registration and add
        // nothing.
        EventDispatcher()->NotifyEvent(nullptr, 200);
        EventDispatcher()->NotifyEvent(nullptr, 200, u"chat1");
        EventDispatcher()->NotifyEvent(nullptr, 200, u"chat2");
        EventDispatcher()->NotifyEvent(nullptr, 200, u"chat3");
        EventDispatcher()->NotifyEvent(nullptr, 201, u"chat1");
    }
    EXPECT_EQ(lLog, (TLog{u"A:", u"A:chat1", u"A:chat2"}));
    EXPECT_FALSE(HasEventDispatcher());
}

TEST(EventDispatcher, NotificationReachesExactDNThenEveryDNRegistrations) {
    TLog lLog;
    TListener lAny(u"any", lLog), lChat1(u"chat1", lLog), lChat2(u"chat2", lLog);
    // Registered first but expected last in the cases below: handlers of the exact DN go before
    // those of the empty DN, whatever the order of registration.
    lAny.Register(200);
    lChat1.Register(200, u"Chat1");
    lChat2.Register(200, u"Chat2");
    const struct {
        const char16_t* DN;
        TLog Called;
    } cCases[] = {
        {u"Chat1", {u"chat1:Chat1", u"any:Chat1"}},
        {u"Chat2", {u"chat2:Chat2", u"any:Chat2"}},
        {u"chat1", {u"any:chat1"}}, // the DN comparison is case-sensitive
        {u"Chat1 ", {u"any:Chat1 "}},
        {u"Other", {u"any:Other"}},
    };
    for (const auto& lCase : cCases) {
        lLog.clear();
        EventDispatcher()->NotifyEvent(nullptr, 200, lCase.DN);
        EXPECT_EQ(lLog, lCase.Called) << String(lCase.DN).size();
    }
    // An empty DN reaches every registration of the id, each once.
    lLog.clear();
    EventDispatcher()->NotifyEvent(nullptr, 200);
    // Sorted because the test fixes only who is called for an empty DN, not the order among the
    // DNs.
    std::sort(lLog.begin(), lLog.end());
    EXPECT_EQ(lLog, (TLog{u"any:", u"chat1:", u"chat2:"}));
}

TEST(EventDispatcher, NotifyWithoutHandlersDoesNothing) {
    TLog lLog;
    TListener lA(u"A", lLog);
    // Keeps a dispatcher in being with a handler under another id, which would show in the log if
    // id 2 reached it.
    lA.Register(1);
    EventDispatcher()->RegisterEvent(2, nullptr); // an unassigned handler is not kept
    EventDispatcher()->NotifyEvent(nullptr, 2, u"x");
    EXPECT_TRUE(lLog.empty());
}

TEST(EventDispatcher, HandlerMayUnregisterOrFreeItselfDuringDelivery) {
    TLog lLog;
    TListener lFirst(u"first", lLog), lLast(u"last", lLog);
    auto lSelfRemoving = std::make_unique<TListener>(u"removing", lLog);
    auto lSelfFreeing = std::make_unique<TListener>(u"freeing", lLog);
    lFirst.Register(1);
    lSelfRemoving->Register(1);
    lSelfFreeing->Register(1);
    // Registered after the two that vanish, so its entry shows that a removal during delivery does
    // not make the next handler be skipped.
    lLast.Register(1);
    lSelfRemoving->OnCall = [&](const String&) { lSelfRemoving->Unregister(1); };
    lSelfFreeing->OnCall = [&](const String&) { lSelfFreeing.reset(); };

    EventDispatcher()->NotifyEvent(nullptr, 1);
    EXPECT_EQ(lLog, (TLog{u"first:", u"removing:", u"freeing:", u"last:"}));
    // The listener was destroyed inside its own handler, and the delivery still went on to "last".
    EXPECT_EQ(lSelfFreeing, nullptr);

    lLog.clear();
    EventDispatcher()->NotifyEvent(nullptr, 1);
    EXPECT_EQ(lLog, (TLog{u"first:", u"last:"}));
}

TEST(EventDispatcher, RegistrationDuringDeliveryCountsFromTheNextNotification) {
    TLog lLog;
    TListener lA(u"A", lLog), lB(u"B", lLog);
    lA.Register(5);
    lA.OnCall = [&](const String&) {
        // A logs before its hook runs, so the size is 1 in the first delivery and B is registered
        // then. In the second it is already 2, and the hook does nothing.
        if (lLog.size() == 1) lB.Register(5);
    };
    EventDispatcher()->NotifyEvent(nullptr, 5);
    EXPECT_EQ(lLog, (TLog{u"A:"}));
    EventDispatcher()->NotifyEvent(nullptr, 5);
    EXPECT_EQ(lLog, (TLog{u"A:", u"A:", u"B:"}));
}

TEST(EventDispatcher, HandlerFreedByAnEarlierHandlerIsNotCalled) {
    TLog lLog;
    TListener lCloser(u"closer", lLog);
    auto lVictim = std::make_unique<TListener>(u"victim", lLog);
    lCloser.Register(1);
    // Registered after the closer, so it is still waiting its turn when the closer frees it. Its
    // destructor unregisters it, and the delivery must notice that before calling into the freed
    // object.
    lVictim->Register(1);
    lCloser.OnCall = [&](const String&) { lVictim.reset(); };
    EventDispatcher()->NotifyEvent(nullptr, 1);
    EXPECT_EQ(lLog, (TLog{u"closer:"}));
}

TEST(EventDispatcher, FreesItselfWithItsLastRegistration) {
    TLog lLog;
    TListener lA(u"A", lLog);
    lA.Register(1, u"x");
    lA.Register(2);
    ASSERT_TRUE(HasEventDispatcher());

    // Removing a handler that an id does not hold, or from an id never registered, changes nothing.
    TListener lStranger(u"stranger", lLog);
    EventDispatcher()->UnRegisterEvent(1, lStranger.Handler());
    EventDispatcher()->UnRegisterEvent(77, lA.Handler());
    EventDispatcher()->NotifyEvent(nullptr, 1, u"x");
    EXPECT_EQ(lLog, (TLog{u"A:x"}));

    // Id 2 still holds a handler, so the dispatcher stays; removing that one ends it.
    lA.Unregister(1);
    ASSERT_TRUE(HasEventDispatcher());
    lA.Unregister(2);
    EXPECT_FALSE(HasEventDispatcher());

    // The next call makes a new, empty dispatcher.
    EXPECT_TRUE(EventDispatcher()->IsEmpty());
    EventDispatcher()->NotifyEvent(nullptr, 1, u"x");
    EXPECT_EQ(lLog, (TLog{u"A:x"}));
    // The dispatcher made above holds nothing, and a registration followed by its removal gets it
    // freed, so none is left for the next test.
    lA.Register(1);
    lA.Unregister(1);
    EXPECT_FALSE(HasEventDispatcher());
}

TEST(EventDispatcher, LastHandlerMayFreeTheDispatcherDuringDelivery) {
    // The shut-down signal: each logic object removes its handler (the last one frees the dispatcher).
    TLog lLog;
    auto lA = std::make_unique<TListener>(u"A", lLog);
    auto lB = std::make_unique<TListener>(u"B", lLog);
    lA->Register(1);
    lB->Register(1);
    lA->OnCall = [&](const String&) { lA.reset(); };
    // By now A is gone, so B's removal is the last one and frees the dispatcher while its
    // NotifyEvent is still running. NotifyEvent must therefore not use the dispatcher's members
    // once the handlers have been called.
    lB->OnCall = [&](const String&) { lB.reset(); };
    EventDispatcher()->NotifyEvent(nullptr, 1);
    EXPECT_EQ(lLog, (TLog{u"A:", u"B:"}));
    EXPECT_FALSE(HasEventDispatcher());
}

TEST(EventDispatcher, HandlerExceptionStopsTheDeliveryAndReleasesTheLock) {
    TLog lLog;
    TListener lA(u"A", lLog), lB(u"B", lLog);
    lA.Register(3);
    lB.Register(3);
    lA.OnCall = [](const String&) { throw EInvalidOperation(u"handler failed"); };
    // B is registered behind A and is never reached, since the exception leaves NotifyEvent at
    // once.
    EXPECT_THROW(EventDispatcher()->NotifyEvent(nullptr, 3), EInvalidOperation);
    EXPECT_EQ(lLog, (TLog{u"A:"}));

    // Another thread can take the lock: it was released.
    std::thread lOther([&] { lB.Unregister(3); });
    // If the lock were still held, this join would hang instead of reporting a failure.
    lOther.join();
    lA.OnCall = nullptr;
    EventDispatcher()->NotifyEvent(nullptr, 3);
    EXPECT_EQ(lLog, (TLog{u"A:", u"A:"}));
}

TEST(EventDispatcher, ThreadsRegisterAndNotifyAtOnce) {
    TLog lLog;
    TListener lKeeper(u"keeper", lLog); // keeps the dispatcher alive throughout
    // Without this registration one thread's removal could free the dispatcher while another
    // thread still uses the pointer it got from EventDispatcher(). Id 9 is never notified, so the
    // unsynchronised log is not written by the threads.
    lKeeper.Register(9);
    // Atomic because handlers run on the notifying thread, here three at once.
    std::atomic<int> lCalls{0};
    constexpr int cThreads = 3, cRounds = 200;
    std::vector<std::thread> lThreads;
    for (int t = 0; t < cThreads; ++t)
        lThreads.emplace_back([&, t] {
            TDispatchedEvent lEvent = [&lCalls](TObject*, const String&) { ++lCalls; };
            const String lDN = u"user" + IntToStr(t);
            for (int i = 0; i < cRounds; ++i) {
                EventDispatcher()->RegisterEvent(10, lEvent, lDN);
                EventDispatcher()->NotifyEvent(nullptr, 10, lDN);
                // Each round registers, notifies and removes, so the list of id 10 keeps growing
                // and shrinking under the other threads. The 3 threads with 200 rounds each give
                // at least 600 calls.
                EventDispatcher()->UnRegisterEvent(10, lEvent);
            }
        });
    for (auto& lThread : lThreads)
        lThread.join();
    // Each thread's own notification finds at least its own handler.
    EXPECT_GE(lCalls.load(), cThreads * cRounds);
    EXPECT_TRUE(lLog.empty());
}

} // namespace
