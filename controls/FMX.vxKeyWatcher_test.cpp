// The key watcher gets the keys as the platform's windows report them, with the character each typed.
#include "controls/FMX.vxKeyWatcher.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.TestSupport.h"
#include "platform/rtl/Threads.h"

namespace {

struct TSeen {
    TvxKeyWatcher::TKeyEventType Type;
    bool IME;
    Word Key;
    Char KeyChar;
    bool Alt;
    bool operator==(const TSeen&) const = default;
};

class TRecorder : public TObject {
  public:
    void Key(TvxKeyWatcher::TKeyEventType lType, bool lIME, Word lKey, Char lChar, TShiftState lShift) {
        Seen.push_back({lType, lIME, lKey, lChar, lShift.Contains(ssAlt)});
    }
    std::vector<TSeen> Seen;
};

using K = TvxKeyWatcher::TKeyEventType;

TEST(KeyWatcher, ListenersGetEachKeyOnceWithTheCharacterItTypedAlsoOnItsKeyUp) {
    fmxtest::InitGui();
    TRecorder a, b;
    const TvxKeyWatcher::TListener la = MakeMethod(&a, &TRecorder::Key), lb = MakeMethod(&b, &TRecorder::Key);
    TvxKeyWatcher::AddListener(la);
    TvxKeyWatcher::AddListener(la); // once only
    TvxKeyWatcher::AddListener(lb);
    EXPECT_TRUE(TFMXApplicationServiceHook::HasPeepers(WM_KEYDOWN));

    NotifyKeyMessage(1, true, 'A', u'a', {});
    NotifyKeyMessage(1, false, 'A', 0, {});
    EXPECT_EQ(a.Seen, (std::vector<TSeen>{{K::Down, false, 'A', u'a', false}, {K::Up, false, 'A', u'a', false}}));
    EXPECT_EQ(b.Seen, a.Seen);

    // A key that types nothing is told once the main loop runs on; Alt comes with the system key messages.
    a.Seen.clear();
    NotifyKeyMessage(1, true, 0x74, 0, {ssAlt});
    ProcessMessages();
    NotifyKeyMessage(1, false, 0x74, 0, {ssAlt});
    EXPECT_EQ(a.Seen, (std::vector<TSeen>{{K::Down, false, 0x74, 0, true}, {K::Up, false, 0x74, 0, true}}));

    // Text an input method composed comes as its key with the input-method flag and each character.
    a.Seen.clear();
    NotifyKeyMessage(1, true, cInputMethodProcessKey, u'\u00e9', {});
    NotifyKeyMessage(1, false, cInputMethodProcessKey, 0, {});
    EXPECT_EQ(a.Seen, (std::vector<TSeen>{{K::Down, true, cInputMethodProcessKey, u'\u00e9', false},
                                          {K::Up, true, cInputMethodProcessKey, u'\u00e9', false}}));

    TvxKeyWatcher::RemoveListener(la);
    TvxKeyWatcher::RemoveListener(lb);
    EXPECT_FALSE(TFMXApplicationServiceHook::HasPeepers(WM_KEYDOWN)) << "nobody listens: nothing is peeped";
    a.Seen.clear();
    NotifyKeyMessage(1, true, 'B', u'b', {});
    ProcessMessages();
    EXPECT_TRUE(a.Seen.empty());
    EXPECT_EQ(TvxKeyWatcher::StateToKeyEventType(true), K::Down);
    EXPECT_EQ(TvxKeyWatcher::StateToKeyEventType(false), K::Up);
}

// A program that ends while somebody still listens (a window left open) lets its hook go at exit, after the
// tables the hook unregisters from were made: in a fresh process, so that this test's statics come first.
TEST(KeyWatcher, AListenerLeftAtProgramExitLetsItsHookGoCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fmxtest::InitGui();
            static TRecorder recorder;
            TvxKeyWatcher::AddListener(MakeMethod(&recorder, &TRecorder::Key));
            std::exit(TFMXApplicationServiceHook::HasPeepers(WM_KEYDOWN) ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
