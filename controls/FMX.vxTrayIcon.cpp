/*
 * Puts the program's icon into the desktop's status area through a platform tray object and turns
 * that object's mouse reports into the component's own events. Two images are kept: FIcon is the
 * configured one and FCurrentIcon the displayed one, and Refresh sends only the latter to the
 * tray. The setters for the image change FCurrentIcon first and refresh afterwards. The timer is
 * started only when the icon is visible, animated and has frames, and each tick then moves
 * FIconIndex through a list that the component borrows.
 */
#include "controls/FMX.vxTrayIcon.h"

#include "common/vxLog.h"
#include "platform/fmx/FMX.Forms.h"
#include "platform/fmx/FMX.TrayIcon.h"
#include "platform/screen/Input.h"

namespace {

// The program has no icon resource of its own: a plain square in its colour stands for it.
constexpr TAlphaColor cDefaultIconColor = 0xFF00A8C1;
constexpr uint16_t cVkShift = 16, cVkControl = 17, cVkMenu = 18;

// Text exactly at the limit passes whole: with lMax 127, a text of 127 stays as it is and one of
// 200 keeps its first 127.
String Cut(const String& lText, size_t lMax) {
    return lText.size() <= lMax ? lText : lText.substr(0, lMax);
}

TShiftStateItem ButtonShift(TMouseButton lButton) {
    switch (lButton) {
    case TMouseButton::mbRight:
        return ssRight;
    case TMouseButton::mbMiddle:
        return ssMiddle;
    default:
        return ssLeft;
    }
}

} // namespace

TvxTrayIcon::TvxTrayIcon(TComponent* AOwner) : TComponent(AOwner), FTray(std::make_unique<TPlatformTrayIcon>()) {
    FTimer.SetEnabled(false);
    FTimer.SetInterval(1000);
    FTimer.OnTimer = MakeMethod(this, &TvxTrayIcon::AnimateTick);
    FTray->OnMouse = [this](TPlatformTrayIcon::TMouseAction lAction, TMouseButton lButton, int X, int Y) {
        GuardedRoutine(u"TvxTrayIcon.WndProc", [&] {
            switch (lAction) {
            case TPlatformTrayIcon::TMouseAction::Down:
                HandleMouseDown(lButton, X, Y);
                break;
            case TPlatformTrayIcon::TMouseAction::Up:
                HandleMouseUp(lButton, X, Y);
                break;
            case TPlatformTrayIcon::TMouseAction::DoubleClick:
                HandleDoubleClick();
                break;
            }
        });
    };
    // The tip starts as the application's title.
    SetHint(Application->GetTitle());
    Refresh();
}

TvxTrayIcon::~TvxTrayIcon() {
    FTimer.SetEnabled(false);
    FPopupMenu.reset();
    // The handler captures this, so it is dropped before Hide: a report arriving during the
    // removal then finds no way into a component being destroyed.
    FTray->OnMouse = {};
    FTray->Hide();
}

// The tray reports only the button and the position, so the modifier keys are read from the
// keyboard while the event is handled.
TShiftState TvxTrayIcon::KeyShift() const {
    TShiftState shift;
    if (IsXKeyDown(cVkShift)) shift.Include(ssShift);
    if (IsXKeyDown(cVkMenu)) shift.Include(ssAlt);
    if (IsXKeyDown(cVkControl)) shift.Include(ssCtrl);
    return shift;
}

void TvxTrayIcon::Refresh() {
    FTray->SetIcon(FCurrentIcon->GetImage());
}

void TvxTrayIcon::SetVisible(bool Value) {
    if (Value == FVisible) return;
    FVisible = Value;
    // Outside an animation the configured icon is put back on each change of visibility; during
    // one the current frame is kept, unless there is none yet.
    if (!FAnimate || FCurrentIcon->GetEmpty()) SetDefaultIcon();
    if (Value) {
        if (!FTray->Show()) {
            // Taken back before the throw, so that a later SetVisible(true) tries again instead of
            // returning at the equality check.
            FVisible = false;
            throw EOutOfResources(u"Cannot create shell notification icon");
        }
    } else {
        FTray->Hide();
    }
    if (FAnimate) FTimer.SetEnabled(FVisible && FIconList && !FIconList->empty());
}

void TvxTrayIcon::SetDefaultIcon() {
    if (FIcon->GetEmpty()) {
        TBitmap square(TvxIcon::cIconSize, TvxIcon::cIconSize);
        square.Clear(cDefaultIconColor);
        FCurrentIcon->SetImage(square);
    } else {
        FCurrentIcon->Assign(*FIcon);
    }
    Refresh();
}

void TvxTrayIcon::SetIcon(const TvxIcon& Value) {
    FIcon->Assign(Value);
    // During an animation this image lasts only until a tick selects a frame.
    FCurrentIcon->Assign(Value);
    Refresh();
}

void TvxTrayIcon::SetIcons(const std::vector<TvxIcon*>* Value) {
    // Only the pointer is kept, so the vector and its frames must live as long as the icon uses
    // them. If FIconIndex lies outside the new list, or the list is empty, the displayed image
    // stays; null brings the default back.
    FIconList = Value;
    if (FIconList && FIconIndex >= 0 && FIconIndex < int32_t(FIconList->size()))
        FCurrentIcon->Assign(*(*FIconList)[size_t(FIconIndex)]);
    else if (!FIconList)
        SetDefaultIcon();
    Refresh();
}

void TvxTrayIcon::SetIconIndex(int32_t Value) {
    if (Value == FIconIndex) return;
    // An index outside the list is stored all the same, and the image stays. With 7 stored and
    // three frames, the next tick goes to 0.
    FIconIndex = Value;
    if (FIconList && Value >= 0 && Value < int32_t(FIconList->size()))
        FCurrentIcon->Assign(*(*FIconList)[size_t(Value)]);
    Refresh();
}

void TvxTrayIcon::SetAnimate(bool Value) {
    if (Value == FAnimate) return;
    FAnimate = Value;
    // Tells the OnAnimate handler at the next tick that the animation was switched; AnimateTick
    // clears it after that tick.
    FAnimEventArgs.Reset = true;
    if (FIconList && !FIconList->empty() && FVisible) FTimer.SetEnabled(Value);
    // The frame shown when the animation stops stays the icon.
    if (!Value && !FCurrentIcon->GetEmpty()) FIcon->Assign(*FCurrentIcon);
}

void TvxTrayIcon::AnimateTick(TObject*) {
    GuardedRoutine(u"TvxTrayIcon.OnTimer", [&] {
        FAnimEventArgs.Handled = false;
        if (OnAnimate && FVisible) OnAnimate(this, FAnimEventArgs);
        FAnimEventArgs.Reset = false;
        // A handler that sets Handled takes over the step: the index is not advanced, but the
        // Refresh below still shows what the handler changed.
        if (!FAnimEventArgs.Handled) {
            const int32_t count = FIconList ? int32_t(FIconList->size()) : 0;
            // With three frames, index 0 gives 1, while index 2 gives 0 because 2 + 1 is not below
            // 3. A null or empty list gives 0 as well.
            const int32_t next = count > 0 && FIconIndex + 1 < count ? FIconIndex + 1 : 0;
            // Set even when unchanged, so a list of one frame shows that frame.
            FIconIndex = -1;
            SetIconIndex(next);
        }
        Refresh();
    });
}

void TvxTrayIcon::SetHint(const String& Value) {
    // An empty text is not skipped even when FHint is empty already, so the constructor's first
    // call reaches the tray whatever the title is.
    if (Value == FHint && !FHint.empty()) return;
    FHint = Value;
    FTray->SetToolTip(Cut(Value, cMaxHint));
    Refresh();
}

String TvxTrayIcon::GetTip() const {
    return FTray->GetToolTip();
}

void TvxTrayIcon::SetBalloonHint(const String& Value) {
    FBalloonHint = Cut(Value, cMaxBalloonHint);
}

void TvxTrayIcon::SetBalloonTitle(const String& Value) {
    FBalloonTitle = Cut(Value, cMaxBalloonTitle);
}

void TvxTrayIcon::ShowBalloonHint() {
    // Indexed by the flag's value, so the order must follow TBalloonFlags: bfWarning is 2 and
    // picks Warning.
    static const TPlatformTrayIcon::TMessageIcon cIcons[] = {
        TPlatformTrayIcon::TMessageIcon::None, TPlatformTrayIcon::TMessageIcon::Information,
        TPlatformTrayIcon::TMessageIcon::Warning, TPlatformTrayIcon::TMessageIcon::Critical};
    FTray->ShowMessage(FBalloonTitle, FBalloonHint, cIcons[FBalloonFlags], FBalloonTimeout);
}

void TvxTrayIcon::ImportMenuFromTvxPopupMenu(TPopupMenu* lMenu) {
    if (!lMenu) return;
    // The tray icon alone owns it (the menu's owner keeps only the emptied menu).
    auto menu = std::make_unique<TvxTrayIconPopupMenu>(nullptr);
    menu->SetName(lMenu->GetName() + u"_1");
    // Each SetParent takes an item out of lMenu, so item 0 is the next one every time; an
    // advancing index would skip items.
    while (lMenu->GetItemsCount() > 0)
        lMenu->GetItem(0)->SetParent(menu.get());
    menu->OnPopup = lMenu->OnPopup;
    // Frees the menu of an earlier import, so a pointer taken from GetPopupMenu before is no
    // longer valid.
    FPopupMenu = std::move(menu);
}

bool TvxTrayIcon::GetHidden() {
    // Asks the platform, since FVisible records only what SetVisible was told.
    FHidden = !FTray->GetVisible();
    return FHidden;
}

TRect TvxTrayIcon::GetIconRect() {
    FIconRect = FTray->GetGeometry();
    return FIconRect;
}

void TvxTrayIcon::HandleMouseDown(TMouseButton lButton, int X, int Y) {
    TShiftState shift = KeyShift();
    shift.Include(ButtonShift(lButton));
    if (OnMouseDown) OnMouseDown(this, lButton, shift, float(X), float(Y));
    if (lButton == TMouseButton::mbLeft) FIsClicked = true;
}

void TvxTrayIcon::HandleMouseUp(TMouseButton lButton, int X, int Y) {
    TShiftState shift = KeyShift();
    shift.Include(ButtonShift(lButton));
    if (lButton == TMouseButton::mbLeft) {
        // Only a press that began on the icon makes a click.
        if (FIsClicked && OnClick) OnClick(this);
        // Cleared on a left release whether or not it clicked, so a second release needs a new
        // press.
        FIsClicked = false;
    }
    if (OnMouseUp) OnMouseUp(this, lButton, shift, float(X), float(Y));
    // The menu opens at the pointer; the menu keeps itself inside the work area.
    if (lButton == TMouseButton::mbRight && FPopupMenu) {
        if (TCommonCustomForm* main = Application->GetMainForm()) main->BringToFront();
        Application->ProcessMessages();
        FPopupMenu->Popup(float(X), float(Y));
    }
}

void TvxTrayIcon::HandleDoubleClick() {
    if (OnDblClick) OnDblClick(this);
}
