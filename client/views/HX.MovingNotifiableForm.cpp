#include "client/views/HX.MovingNotifiableForm.h"

#include "controls/FMX.vxPlatform.h"
#include "platform/rtl/Threads.h"

namespace {
// How often the end of a move without a caption press is looked for.
constexpr uint32_t cQuietCheckMs = 30;

// The form whose move by the window manager waits for its quiet end (main thread only).
TvxMovingNotifiableFormByWindowMessage* GQuietMove = nullptr;

bool ButtonDown() {
    return vxPlatform().IsKeyDown(vkLButton) || vxPlatform().IsKeyDown(vkRButton) || vxPlatform().IsKeyDown(vkMButton);
}

template <class F> void Swallowing(F&& f) {
    try {
        f();
    } catch (...) {
        // A handler's fault must not break the window's event handling.
    }
}
} // namespace

TvxMovingNotifiableFormByWindowMessage::TvxMovingNotifiableFormByWindowMessage(TComponent* AOwner)
    : TvxMovingNotifiableForm(AOwner), FQuietTimer(std::make_unique<TTimer>()) {
    FQuietTimer->SetEnabled(false);
    FQuietTimer->SetInterval(cQuietCheckMs);
    FQuietTimer->OnTimer = MakeMethod(this, &TvxMovingNotifiableFormByWindowMessage::CheckQuiet);
    SetTrackSystemMoves(true);
}

TvxMovingNotifiableFormByWindowMessage::~TvxMovingNotifiableFormByWindowMessage() {
    FQuietTimer->SetEnabled(false);
    if (GQuietMove == this) GQuietMove = nullptr;
}

void TvxMovingNotifiableFormByWindowMessage::NotifyMove(const TFormMoveEvent& lEvent) {
    if (lEvent) lEvent(this, TPointF{float(GetLeft()), float(GetTop())});
}

void TvxMovingNotifiableFormByWindowMessage::EnterSizeMove() {
    Swallowing([&] {
        if (FMovingState == NotMoving) FMovingState = Ready;
    });
}

void TvxMovingNotifiableFormByWindowMessage::MoveMessage() {
    Swallowing([&] {
        if (FMovingState == Ready) {
            FMovingState = Moving;
            NotifyMove(OnMoveStart);
        }
        if (FMovingState == Moving) NotifyMove(OnMove);
    });
}

void TvxMovingNotifiableFormByWindowMessage::ExitSizeMove() {
    Swallowing([&] {
        if (FMovingState == Moving) NotifyMove(OnMoveEnd);
    });
    FMovingState = NotMoving;
    FQuietTimer->SetEnabled(false);
    if (GQuietMove == this) GQuietMove = nullptr;
}

void TvxMovingNotifiableFormByWindowMessage::Moved() {
    TvxMovingNotifiableForm::Moved();
    // One mouse moves one window at a time: another window whose move waits for its quiet end was let go,
    // though its timer (late on a busy machine, and the window's moves reported late) may have seen only the
    // button of the press that moves this one. It ends first, as a move whose release was not seen, so that
    // this move's end is not taken for its own.
    if (TvxMovingNotifiableFormByWindowMessage* other = GQuietMove; other && other != this) {
        other->FEndedUnseen = true;
        other->ExitSizeMove();
        other->FEndedUnseen = false;
    }
    // A move with no loop begun is the window manager moving the frame: its loop begins here.
    EnterSizeMove();
    FLastMove = std::chrono::steady_clock::now();
    FQuietTimer->SetEnabled(true);
    GQuietMove = this;
    MoveMessage();
}

void TvxMovingNotifiableFormByWindowMessage::CheckQuiet(TObject*) {
    if (FMovingState == NotMoving) {
        FQuietTimer->SetEnabled(false);
        return;
    }
    const auto quiet = std::chrono::steady_clock::now() - FLastMove;
    if (quiet < std::chrono::milliseconds(cQuietEndMs)) return;
    if (ButtonDown()) return;
    ExitSizeMove();
}

void TvxMovingNotifiableFormByWindowMessage::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    const bool caption = Button == mbLeft && Y < FCaptionHeight && !ObjectAtPoint(ClientToScreen({X, Y}));
    if (caption && StartSystemMove()) {
        EnterSizeMove();
        FLastMove = std::chrono::steady_clock::now();
        FQuietTimer->SetEnabled(true);
        return;
    }
    TvxMovingNotifiableForm::MouseDown(Button, Shift, X, Y);
}

void TvxMovingNotifiableFormByWindowMessage::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (FMovingState != NotMoving && Button == mbLeft) ExitSizeMove();
    TvxMovingNotifiableForm::MouseUp(Button, Shift, X, Y);
}
