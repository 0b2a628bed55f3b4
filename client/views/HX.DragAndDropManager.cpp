/*
 * Runs a drag as a small state machine over mouse events. A left press is remembered in
 * FPressedControl, a move past the threshold makes StartDrag create FDraggedForm, and a release or
 * the snapshot's deactivation leads to Drop. Drop hands the form over to FAnimatedDragedForm,
 * where it is either released at once or slid back and then released by ReturnFinished. The next
 * StartDrag or Drop frees a slide that is still under way, so one snapshot at most is sliding.
 */
#include "client/views/HX.DragAndDropManager.h"

#include <algorithm>
#include <cmath>

#include "client/views/HX.MovingAnimation.h"
#include "controls/HX.View.Layout.h"
#include "platform/rtl/Threads.h"

namespace {
// Synchronize returns only after lProc has run on the main thread. The callers rely on that, since
// their lambdas capture parameters by reference.
void OnMain(const TProc& lProc) {
    TThread::Synchronize(nullptr, lProc);
}
} // namespace

TvxDragAndDropManager::TvxDragAndDropManager() = default;

// A snapshot left behind would stay on the screen, and a slide still running would call back into this
// object; registered controls are left alone, since the manager cannot tell whether they still exist.
TvxDragAndDropManager::~TvxDragAndDropManager() {
    delete FDraggedForm;
    delete FAnimatedDragedForm;
}

bool TvxDragAndDropManager::IsRegistered(const TControl* lControl) const {
    return std::find(FControls.begin(), FControls.end(), lControl) != FControls.end();
}

void TvxDragAndDropManager::AddControl(TControl* lControl) {
    OnMain([&] {
        // A second registration is ignored, so one erase in RemoveControl is enough to forget the
        // control.
        if (!lControl || IsRegistered(lControl)) return;
        FControls.push_back(lControl);
        lControl->OnMouseEnter = MakeMethod(this, &TvxDragAndDropManager::ControlMouseEnter);
        lControl->OnMouseMove = MakeMethod(this, &TvxDragAndDropManager::ControlMouseMove);
        lControl->OnMouseLeave = MakeMethod(this, &TvxDragAndDropManager::ControlMouseLeave);
        lControl->OnMouseDown = MakeMethod(this, &TvxDragAndDropManager::ControlMouseDown);
        lControl->OnMouseUp = MakeMethod(this, &TvxDragAndDropManager::ControlMouseUp);
    });
}

void TvxDragAndDropManager::RemoveControl(TControl* lControl) {
    OnMain([&] {
        if (FDraggedForm && lControl == FDraggedControl) {
            // The drag ends here, with no drop and no OnDragEnd.
            FDraggedForm->Close();
            delete FDraggedForm;
            FDraggedForm = nullptr;
            FDraggedControl = nullptr;
        }
        // Without this a later move could compare against, or drag, a control that is no longer
        // registered.
        if (lControl == FPressedControl) FPressedControl = nullptr;
        const auto at = std::find(FControls.begin(), FControls.end(), lControl);
        if (at == FControls.end()) return;
        FControls.erase(at);
        lControl->OnMouseEnter = nullptr;
        lControl->OnMouseMove = nullptr;
        lControl->OnMouseLeave = nullptr;
        lControl->OnMouseDown = nullptr;
        lControl->OnMouseUp = nullptr;
    });
}

void TvxDragAndDropManager::SetOpacityOnDrag(float v) {
    OnMain([&] {
        FOpacityOnDrag = v;
        // A snapshot already following the mouse changes at once; otherwise StartDrag applies the
        // stored value.
        if (FDraggedForm) FDraggedForm->SetOpacity(v);
    });
}

void TvxDragAndDropManager::SetFrameSizeOnDrag(int v) {
    OnMain([&] {
        FFrameSizeOnDrag = v;
        if (FDraggedForm) FDraggedForm->SetFrameSize(v);
    });
}

void TvxDragAndDropManager::SetFrameColorOnDrag(TAlphaColor v) {
    OnMain([&] {
        FFrameColorOnDrag = v;
        if (FDraggedForm) FDraggedForm->SetFrameColor(v);
    });
}

void TvxDragAndDropManager::SetUseOverwrappedFrame(bool v) {
    // Read only in StartDrag, so a change during a drag shows from the next one.
    OnMain([&] { FUseOverwrappedFrame = v; });
}

float TvxDragAndDropManager::GetThresholdOfStartingDrag() const {
    // The field holds the square, which spares the move handler a root: the initial 100 is a
    // threshold of 10.
    return std::sqrt(FSqrThresholdOfStartingDrag);
}

void TvxDragAndDropManager::ControlMouseEnter(TObject* Sender) {
    if (auto* c = dynamic_cast<TControl*>(Sender); c && OnMouseEnter) OnMouseEnter(this, c);
}

void TvxDragAndDropManager::ControlMouseLeave(TObject* Sender) {
    if (auto* c = dynamic_cast<TControl*>(Sender); c && OnMouseLeave) OnMouseLeave(this, c);
}

void TvxDragAndDropManager::ControlMouseDown(TObject* Sender, TMouseButton Button, TShiftState, float X, float Y) {
    auto* c = dynamic_cast<TControl*>(Sender);
    if (!c || Button != mbLeft) return;
    FPressedControl = c;
    FPressedPos = {X, Y};
}

void TvxDragAndDropManager::ControlMouseMove(TObject* Sender, TShiftState Shift, float X, float Y) {
    auto* c = dynamic_cast<TControl*>(Sender);
    if (!c) return;
    const TPointF screen = c->LocalToScreen({X, Y});
    if (c == FPressedControl) {
        const float dx = X - FPressedPos.X, dy = Y - FPressedPos.Y;
        // With the threshold at 10, a move by (6, 8) gives 100 and does not start a drag, while
        // (7, 8) gives 113 and does. The press position stays fixed, so slow moves add up.
        if (dx * dx + dy * dy > FSqrThresholdOfStartingDrag) StartDrag(*c, screen);
    }
    // Also reached in the move that has just started the drag, so OnDrag follows OnDragStart with
    // the same mouse position. While a snapshot is shown, OnMouseMove is not raised.
    if (FDraggedForm) {
        // Subtracting the offset keeps the pressed point under the mouse: pressed at (5, 5) with
        // the mouse at (300, 200), the corner goes to (295, 195).
        FDraggedForm->SetBounds(int(screen.X - FDraggedOffset.X), int(screen.Y - FDraggedOffset.Y),
                                FDraggedForm->GetWidth(), FDraggedForm->GetHeight());
        if (OnDrag) OnDrag(this, FDraggedControl, GetControlScreenBounds(FDraggedControl), screen);
    } else if (OnMouseMove) {
        OnMouseMove(this, c, Shift, X, Y);
    }
}

void TvxDragAndDropManager::StartDrag(TControl& lControl, const TPointF& lScreenPoint) {
    // A snapshot still sliding back goes first, so the new drag does not share the screen with it.
    FreeAnimatedForm();
    delete FDraggedForm;
    auto* form = new TwControlImageForm(Application);
    form->SetFrameSize(FFrameSizeOnDrag);
    form->SetFrameColor(FFrameColorOnDrag);
    form->SetUseOverwrappedFrame(FUseOverwrappedFrame);
    form->OnDeactivate = MakeMethod(this, &TvxDragAndDropManager::DraggedFormDeactivate);
    form->SetOpacity(FOpacityOnDrag);
    FDraggedForm = form;
    // Placed under the mouse with its content's size before it shows, so it never flashes at the screen's corner
    // and the window system's first report of its size (which may come after later moves) is already the right
    // one.
    form->SetBounds(int(lScreenPoint.X - FPressedPos.X), int(lScreenPoint.Y - FPressedPos.Y), 1, 1);
    form->SetContent(&lControl);
    form->Show();
    FDraggedOffset = FPressedPos;
    FDraggedControl = &lControl;
    if (OnDragStart) OnDragStart(this, &lControl, GetControlScreenBounds(&lControl), lScreenPoint);
    // The press has been used up; left set, the next move past the threshold would start the drag
    // again.
    FPressedControl = nullptr;
}

void TvxDragAndDropManager::ControlMouseUp(TObject* Sender, TMouseButton, TShiftState, float X, float Y) {
    auto* c = dynamic_cast<TControl*>(Sender);
    if (!c) return;
    if (c == FDraggedControl)
        Drop(c->LocalToScreen({X, Y}));
    else
        FPressedControl = nullptr;
}

// Losing activation ends the drag like a release. The event brings no position, so the current
// mouse position is taken.
void TvxDragAndDropManager::DraggedFormDeactivate(TObject*) {
    Drop(GetMousePos());
}

void TvxDragAndDropManager::Drop(const TPointF& lScreenPoint) {
    // A release and a deactivation can both report the end of one drag; the second finds the
    // fields cleared and does nothing.
    if (!FDraggedForm || !FDraggedControl) return;
    // Taken before OnDragEnd runs, so the handler gets the place where the snapshot was let go.
    const TRectF screenRect = FormBoundsRect(FDraggedForm);
    TControl* control = FDraggedControl;
    FreeAnimatedForm();
    FAnimatedDragedForm = FDraggedForm;
    // Cleared before the handler and before the form closes, so a deactivation raised by either
    // does not drop a second time.
    FDraggedForm = nullptr;
    FDraggedControl = nullptr;
    if (auto* scene = control->GetScene()) scene->SetCaptured(nullptr);
    bool returnAnimation = false;
    // The handler may set returnAnimation; without a handler, or for a control no longer
    // registered, it stays false and the snapshot just closes.
    if (IsRegistered(control) && OnDragEnd) OnDragEnd(this, control, screenRect, lScreenPoint, returnAnimation);
    // The handler can itself bring about a call to FreeAnimatedForm, for instance through another
    // drag, which leaves nothing to animate.
    if (!FAnimatedDragedForm) return;
    if (returnAnimation) {
        TvxMovingAnimation* slide = TvxMovingAnimation::CreateAnimation(FAnimatedDragedForm);
        slide->SetStartFromCurrent(true);
        // Read after OnDragEnd, so a control the handler has moved is met at its new place. The
        // snapshot keeps its own width and height and only its position slides.
        const TRectF target = GetControlScreenBounds(control);
        slide->SetStopValue(
            TRectF(target.TopLeft(), float(FAnimatedDragedForm->GetWidth()), float(FAnimatedDragedForm->GetHeight())));
        slide->Duration = cReturnDuration;
        slide->OnFinish = MakeMethod(this, &TvxDragAndDropManager::ReturnFinished);
        slide->Start();
    } else {
        FAnimatedDragedForm->Close();
        FAnimatedDragedForm->Release();
        FAnimatedDragedForm = nullptr;
    }
}

void TvxDragAndDropManager::ReturnFinished(TObject* Sender) {
    // The form owns the animation and frees it with itself, after this handler returned.
    if (auto* slide = dynamic_cast<TFmxObject*>(Sender)) slide->SetParent(nullptr);
    FreeAnimatedForm();
}

// Uses Release instead of delete because ReturnFinished comes here from an animation the form
// owns, and the form has to outlive that handler. Clearing the field makes a repeated call
// harmless.
void TvxDragAndDropManager::FreeAnimatedForm() {
    if (!FAnimatedDragedForm) return;
    FAnimatedDragedForm->Hide();
    FAnimatedDragedForm->Release();
    FAnimatedDragedForm = nullptr;
}
