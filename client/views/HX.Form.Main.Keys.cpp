// The main window's keyboard side: the five hot keys loaded into the controller, the key changes (or, where the
// platform reports none, the 50 ms poll) through which the controller watches them and the key states it asks
// for, F11, and full screen with its exit strip.
#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Commands.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.h"
#include "client/model/HX.MainWindow.Layout.h"
#include "client/views/HX.DragAndDropManager.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Video.h"
#include "common/Shared.HXSettings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxHotKey.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/rtl/Threads.h"

namespace {

// The controller's modifier bits from a shortcut's.
uint8_t HotKeyModifiers(uint16_t lShift) {
    uint8_t m = 0;
    // Bits outside these three are dropped: 0x6041 has 0x2000 and 0x4000 set, so it yields
    // cHotKeyShift | cHotKeyCtrl.
    if (lShift & 0x2000) m |= cHotKeyShift;
    if (lShift & 0x8000) m |= cHotKeyAlt;
    if (lShift & 0x4000) m |= cHotKeyCtrl;
    return m;
}

// The way back from HotKeyModifiers, so a stored state can be handed to code that works with
// shortcut bits: cHotKeyAlt gives 0x8000, which HotKeyModifiers turns into cHotKeyAlt again.
uint16_t ShortCutShift(uint8_t lModifiers) {
    uint16_t s = 0;
    if (lModifiers & cHotKeyShift) s |= 0x2000;
    if (lModifiers & cHotKeyAlt) s |= 0x8000;
    if (lModifiers & cHotKeyCtrl) s |= 0x4000;
    return s;
}

} // namespace

// ---------------------------------------------------------------- hot keys

void TFormMain::ApplyHotKeys(TXMLHXSettings& lSettings) {
    Guarded(this, u"ApplyHotKeys", [&] {
        if (!HasHXLogic()) return;
        THXCommands& commands = HXLogic().Commands();
        const std::pair<THotKey, String> entries[] = {
            {hkAudio, lSettings.GetAudioHotKey().GetValue()},
            {hkStopSharing, lSettings.GetHotKeyStopSharing().GetValue()},
            {hkStopControl, lSettings.GetHotKeyStopControl().GetValue()},
            {hkFollowMyLayout, lSettings.GetHotKeyFollowMyLayout().GetValue()},
            {hkApplyMyLayout, lSettings.GetHotKeyApplyMyLayout().GetValue()}};
        // Counted afresh on each load, so that loading the settings twice does not add the same
        // keys twice.
        FHotKeyCount = 0;
        for (const auto& [entry, text] : entries) {
            THotKeyState& state = commands.HotKey(entry);
            // The entry's present values are the starting point, so that a skipped split writes
            // the same key and modifiers back.
            uint16_t key = uint16_t(state.Key), shift = ShortCutShift(state.Shift);
            // Without the platform's key service the split leaves the previous values.
            if (GetKeyTextService()) ShortCutToKeyAndShift(HotKeyTextWinToShortCut(text), key, shift);
            state.Key = key;
            state.Shift = HotKeyModifiers(shift);
            // Key 0 stands for an entry without a hot key. With five such entries the count stays
            // 0 and UpdateHotKeyTimer stops the watching.
            if (state.Key != 0) ++FHotKeyCount;
        }
    });
    // Outside the guarded block, so it also runs when there is no logic yet; the count then keeps
    // its earlier value.
    UpdateHotKeyTimer();
}

// Brings the key watching in line with FHotKeysPolled and FHotKeyCount; calling it again without a
// change does no harm. The platform's watch is preferred, and FKeyWatch is its handle, 0 meaning
// none. The timer runs just when keys are wanted and no handle was given.
void TFormMain::UpdateHotKeyTimer() {
    const bool wanted = FHotKeysPolled && FHotKeyCount > 0;
    if (wanted && !FKeyWatch) {
        const std::weak_ptr<int> alive = FKeyWatchAlive;
        FKeyWatch = vxPlatform().WatchKeys([this, alive] {
            TThreadQueue::Main()->Post([this, alive] {
                // The posted call may run after the window is gone or the watch was dropped. The
                // weak pointer is tested first, because reading FKeyWatch already needs a living
                // window.
                if (alive.lock() && FKeyWatch) TimerHotKeyTimer(nullptr);
            });
        });
    } else if (!wanted && FKeyWatch) {
        vxPlatform().UnwatchKeys(FKeyWatch);
        // Zeroed so that calls still in the queue do nothing and a later call can start a new
        // watch.
        FKeyWatch = 0;
    }
    if (TimerHotKey) TimerHotKey->SetEnabled(wanted && !FKeyWatch);
}

// Both sources of key changes end here: the timer's tick and the call posted by the key watch.
void TFormMain::TimerHotKeyTimer(TObject*) {
    Guarded(this, u"TimerHotKeyTimer", [&] {
        if (HasHXLogic()) HXLogic().Commands().HotKeyTimerExpired();
    });
}

// lApply false: the follow-my-layout hot key; true: the apply-my-layout one.
void TFormMain::HotKeyPressed(bool lApply) {
    Guarded(this, u"HotKeyPressed", [&] {
        if (!lApply) {
            if (MenuItemFollowMyLayout->GetEnabled()) {
                // The hot key has to flip the check itself; a click on the menu entry arrives with
                // the check already flipped by its auto-check.
                const bool checked = !MenuItemFollowMyLayout->GetIsChecked();
                SetControlAndTagChecked(MenuItemFollowMyLayout, checked);
                if (checked) LayoutManager()->ApplyMyLayout();
            }
        } else if (MenuItemApplyMyLayout->GetEnabled())
            LayoutManager()->ApplyMyLayout();
        UpdateControls();
    });
}

bool TFormMain::IsKeyDown(int32_t lVirtualKey) {
    return Guarded(this, u"IsKeyDown", false, [&] { return vxPlatform().IsKeyDown(Word(lVirtualKey)); });
}

void TFormMain::FormKeyDown(TObject*, Word& Key, Char&, TShiftState) {
    Guarded(this, u"FormKeyDown", [&] {
        if (Key != cFullScreenKey) return;
        // A zeroed key counts as handled in FMX, so F11 goes no further.
        Key = 0;
        SetFullScreen(!LayoutManager()->IsFullScreen());
    });
}

// ---------------------------------------------------------------- full screen

bool TFormMain::IsFullScreenBarVisible() {
    return RectangleFullScreen && RectangleFullScreen->GetVisible();
}

void TFormMain::SetFullScreen(bool lOn) {
    Guarded(this, u"SetFullScreen", [&] {
        // Set before the switch, so that the platform's notice of this very change already reaches
        // FullScreenChanging.
        vxPlatform().OnFullScreenChanging = MakeMethod(this, &TFormMain::FullScreenChanging);
        vxPlatform().SetFullScreen(this, lOn);
        LayoutManager()->ReloadLayout({});
        EventDispatcher()->NotifyEvent(this, lOn ? cEventFullScreenOn : cEventFullScreenOff);
    });
}

void TFormMain::FullScreenChanging(TCommonCustomForm* lForm, bool lFullScreen) {
    Guarded(this, u"FullScreenChanging", [&] {
        if (lForm != this) return;
        PanelHeader->SetVisible(!lFullScreen);
        PanelFooter->SetVisible(!lFullScreen);
        ButtonLeaveMeetingRed->SetVisible(!lFullScreen);
        LayoutFullScreen->SetVisible(lFullScreen);
        RectangleFullScreen->SetVisible(lFullScreen);
        // Off first and on again below: entering full screen starts a full five seconds, and
        // leaving it stops a countdown still running.
        TimerFullScreenButton->SetEnabled(false);
        // Undoes an earlier collapse, which leaves a changed bottom margin and buttons that take
        // no mouse.
        RectangleFullScreen->GetMargins().SetBottom(0);
        for (TvxButton* b : {ButtonExitFullScreen, ButtonMinimize})
            b->SetHitTest(true);
        if (lFullScreen) TimerFullScreenButton->SetEnabled(true);
    });
}

void TFormMain::MenuItemFullScreenClick(TObject*) {
    Guarded(this, u"MenuItemFullScreenClick", [&] { LayoutManager()->SwitchFullScreen(); });
}

void TFormMain::ButtonExitFullScreenClick(TObject*) {
    Guarded(this, u"ButtonExitFullScreenClick", [&] {
        // Queued, so the strip with this button is not hidden while the button's own click still
        // runs. FinalizeLayout removes a call still waiting.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormMain::DeferredExitFullScreen), TValue());
    });
}

void TFormMain::DeferredExitFullScreen(const TValue&) {
    Guarded(this, u"DeferredExitFullScreen", [&] { LayoutManager()->ExitFullScreen(); });
}

void TFormMain::ButtonMinimizeClick(TObject*) {
    Guarded(this, u"ButtonMinimizeClick", [&] { vxPlatform().MinimizeApp(); });
}

void TFormMain::TimerFullScreenButtonTimer(TObject*) {
    Guarded(this, u"TimerFullScreenButtonTimer", [&] {
        // Makes the timer fire once for each time it is enabled.
        TimerFullScreenButton->SetEnabled(false);
        for (TvxButton* b : {ButtonExitFullScreen, ButtonMinimize})
            b->SetHitTest(false);
        // A child of the strip, which is how RectangleFullScreenMouseEnter finds it and stops it.
        auto* a = new TFloatAnimation(RectangleFullScreen);
        a->SetParent(RectangleFullScreen);
        a->PropertyName = u"Margins.Bottom";
        a->Duration = cFullScreenStripCollapseSeconds;
        a->Interpolation = TInterpolationType::Linear;
        a->StartFromCurrent = true;
        a->StopValue = cFullScreenStripCollapsedMargin;
        // Freed once finished, unless its control went first and took it along.
        a->OnFinish = [a](TObject*) {
            // Deleting it right here would destroy the animation inside its own event, so the
            // deletion waits in the main thread's queue.
            TThread::ForceQueue(nullptr, [weak = TWeak<TFloatAnimation>(a)] { delete weak.Get(); });
        };
        a->Start();
    });
}

void TFormMain::RectangleFullScreenMouseEnter(TObject*) {
    Guarded(this, u"RectangleFullScreenMouseEnter", [&] {
        TimerFullScreenButton->SetEnabled(false);
        for (TFmxObject* child : RectangleFullScreen->GetChildren())
            if (auto* a = dynamic_cast<TFloatAnimation*>(child)) a->StopAtCurrent();
        // After the animations are stopped, as a running one would overwrite the margin on its
        // next step.
        RectangleFullScreen->GetMargins().SetBottom(0);
        for (TvxButton* b : {ButtonExitFullScreen, ButtonMinimize})
            b->SetHitTest(true);
    });
}

void TFormMain::RectangleFullScreenMouseLeave(TObject*) {
    Guarded(this, u"RectangleFullScreenMouseLeave", [&] {
        if (IsFullScreenBarVisible()) TimerFullScreenButton->SetEnabled(true);
    });
}

void TFormMain::FinalizeLayout() {
    Guarded(this, u"Destroy", [&] {
        // Cleared only while it still points to this window, so a handler set by someone else
        // stays.
        if (vxPlatform().OnFullScreenChanging == MakeMethod(this, &TFormMain::FullScreenChanging))
            vxPlatform().OnFullScreenChanging = nullptr;
        // Queued notifications hold a pointer to this window and must not be left to run after it
        // is gone.
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormMain::DeferredExitFullScreen));
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormMain::DeferredUpdateVideos));
        if (FDDManager) FDDManager->RemoveControl(FFrameVideo);
        FDDManager.reset();
        // The floating windows hand their panels back before they go with the window.
        if (FFloatedVideoAreaForm) FFloatedVideoAreaForm->OnClose = nullptr;
        if (FFloatedChatAreaForm) FFloatedChatAreaForm->OnClose = nullptr;
    });
}
