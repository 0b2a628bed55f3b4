// Message peepers and the full-screen window state.
#include "controls/FMX.vxApplicationServices.h"

#include <gtest/gtest.h>

#include "controls/vxCommonFullScreenWindowService.h"
#include "platform/fmx/FMX.Offscreen.h"
#include "platform/fmx/FMX.Platform.Services.h"

namespace {

// Keeps the calls in the order they arrive, so a test can check their number and their sequence at
// once.
class TPeeper : public TObject {
  public:
    // The second argument and the point are not recorded, so the expectations do not depend on
    // them.
    void Peep(TPeepState lState, uintptr_t, uint32_t lMsg, uintptr_t lWParam, uintptr_t lLParam, const TPoint&) {
        Seen.push_back({lState, lMsg, lWParam, lLParam});
    }
    struct TSeen {
        TPeepState State;
        uint32_t Msg;
        uintptr_t WParam, LParam;
        // Lets EXPECT_EQ compare whole lists of records.
        bool operator==(const TSeen&) const = default;
    };
    std::vector<TSeen> Seen;
};

TEST(MessagePeepers, ARepeatedPeeperIsCalledOncePerStateAndTheLastRemovalDropsTheList) {
    TPeeper a, b;
    const TPeepProc pa = MakeMethod(&a, &TPeeper::Peep), pb = MakeMethod(&b, &TPeeper::Peep);
    TFMXApplicationServiceHook::RegisterMessagePeeper(WM_KEYDOWN, pa);
    TFMXApplicationServiceHook::RegisterMessagePeeper(WM_KEYDOWN, pa);
    TFMXApplicationServiceHook::RegisterMessagePeeper(WM_KEYDOWN, pb);
    TFMXApplicationServiceHook::RegisterMessagePeeper(WM_CHAR, pa);

    // A key reaching a form's window: the down message raw and translated, then its character.
    NotifyKeyMessage(1, true, 'A', u'a', {});
    NotifyKeyMessage(1, false, 'A', 0, {});
    using S = TPeeper::TSeen;
    // The exact list also shows that registering pa twice under WM_KEYDOWN brings no second call
    // per state.
    EXPECT_EQ(a.Seen, (std::vector<S>{{TPeepState::Raw, WM_KEYDOWN, 'A', 0},
                                      {TPeepState::Translated, WM_KEYDOWN, 'A', 0},
                                      {TPeepState::Translated, WM_CHAR, u'a', 0}}));
    // b watches WM_KEYDOWN alone, so it gets the raw and the translated call but not the
    // character.
    EXPECT_EQ(b.Seen.size(), 2u);

    TFMXApplicationServiceHook::UnregisterMessagePeeper(WM_KEYDOWN, pa);
    EXPECT_TRUE(TFMXApplicationServiceHook::HasPeepers(WM_KEYDOWN));
    // pa was registered twice and removed once. The list is gone after pb leaves, so the repeat
    // left no second entry behind.
    TFMXApplicationServiceHook::UnregisterMessagePeeper(WM_KEYDOWN, pb);
    EXPECT_FALSE(TFMXApplicationServiceHook::HasPeepers(WM_KEYDOWN));
    TFMXApplicationServiceHook::UnregisterMessagePeeper(WM_CHAR, pa);
    EXPECT_FALSE(TFMXApplicationServiceHook::HasPeepers(WM_CHAR));
    a.Seen.clear();
    NotifyKeyMessage(1, true, 'B', u'b', {}); // nobody watches any more
    EXPECT_TRUE(a.Seen.empty());
}

TEST(FullScreenHook, AMaximisedFormGoesFullScreenFromNormalAndIsMaximisedAgainAfter) {
    TFMXFullScreenWindowServiceHook& hook = TFMXFullScreenWindowServiceHook::Current();
    TForm form(nullptr);
    form.SetWindowState(wsMaximized);
    // The hook has to remember the maximised state here, because the form is set to normal while
    // it is full screen.
    hook.SetFullScreen(&form, true);
    EXPECT_TRUE(form.GetFullScreen());
    EXPECT_EQ(form.GetWindowState(), wsNormal);
    hook.SetFullScreen(&form, false);
    EXPECT_FALSE(form.GetFullScreen());
    EXPECT_EQ(form.GetWindowState(), wsMaximized);

    hook.SetFullScreen(nullptr, true); // nothing
    auto* freed = new TForm(nullptr);
    // Left in full screen on purpose, so that the hook holds a record of the form when it is
    // destroyed.
    hook.SetFullScreen(freed, true);
    delete freed; // its record goes with it
    TForm other(nullptr);
    hook.SetFullScreen(&other, false); // not full screen: unchanged
    EXPECT_EQ(other.GetWindowState(), wsNormal);
}

} // namespace
