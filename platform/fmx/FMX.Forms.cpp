// Forms: the root of a control tree, its input routing, painting, modal loops; the application object
// and the screen.
#include "platform/fmx/FMX.Forms.h"

#include <algorithm>
#include <cmath>

#include "platform/fmx/FMX.FormFocus.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/rtl/Threads.h"

namespace {
// The screen outlives the application object, whose forms leave the screen's list when freed.
TScreen gScreen;
// Objects of one source file are destroyed in reverse order of definition, so this one must stay
// below gScreen: a form's destructor still edits the screen's list.
TApplication gApplication;
// Tells the focus listeners that a form lost the focus (defined with the input routing).
void NotifyFormDeactivated(TCommonCustomForm& AForm);
// Called for moves and resizes the window system reports; SetBounds, the program's own way, does
// not call it.
void NotifyFormPositionChanged(TCommonCustomForm& AForm);
} // namespace

TApplication* Application = &gApplication;
TScreen* Screen = &gScreen;

// ---------------------------------------------------------------- TCommonCustomForm

TCommonCustomForm::TCommonCustomForm(TComponent* AOwner) : TFmxObject(AOwner) {
    // Padding narrows the area the children are aligned in, so a change of it lays them out again.
    FPadding.OnChange = [this] { Realign(); };
    Screen->FForms.push_back(this);
}

TCommonCustomForm::~TCommonCustomForm() {
    BeginDestruction();
    // The window goes first, while the form is still in the screen's list and its members are
    // intact.
    FHandle.reset();
    auto& forms = Screen->FForms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
    // Run, Close and ApplyInitialPosition read the main form's pointer, so it must not outlive the
    // form.
    if (Application->GetMainForm() == this) Application->SetMainForm(nullptr);
    // A ShowModal waiting on this form looks at its condition again and finds its weak reference
    // empty.
    FmxPlatform::WakeModalLoops();
}

void TCommonCustomForm::SetCaption(const String& v) {
    FCaption = v;
    if (FHandle) FHandle->SetCaption(v);
}

void TCommonCustomForm::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // Negative sizes count as 0, and they do so before the comparison, so setting -5 on a form of
    // width 0 is no change.
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    const bool resized = AWidth != FWidth || AHeight != FHeight;
    if (!resized && ALeft == FLeft && ATop == FTop) return;
    // The fields are set before the window is told: when the window system repeats these bounds,
    // WindowMoved and WindowResized find them unchanged and stop.
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
    if (FHandle) FHandle->SetBounds(GetBounds());
    if (resized) {
        Realign();
        Invalidate();
        // Last, so that OnResize handlers see the children already aligned to the new size.
        Resize();
    }
}

// The counterpart of SetBounds for sizes that come from the window: the fields follow, and nothing
// is sent back to the handle.
void TCommonCustomForm::WindowResized(int AWidth, int AHeight) {
    if (AWidth == FWidth && AHeight == FHeight) return;
    FWidth = AWidth;
    FHeight = AHeight;
    TFmxWeakRef self(this);
    NotifyFormPositionChanged(*this);
    // A listener may have freed the form, and then no member may be touched any more.
    if (!self.Get()) return;
    Realign();
    Invalidate();
    Resize();
}

void TCommonCustomForm::WindowMoved(int ALeft, int ATop) {
    // The window system repeats positions we set ourselves: only a change is a move.
    if (ALeft == FLeft && ATop == FTop) return;
    FLeft = ALeft;
    FTop = ATop;
    TFmxWeakRef self(this);
    NotifyFormPositionChanged(*this);
    if (self.Get()) Moved();
}

void TCommonCustomForm::SetTrackSystemMoves(bool v) {
    // Kept even without a window, because CreateHandle passes it on when it makes one.
    FTrackSystemMoves = v;
    if (FHandle) FHandle->SetTrackMoves(v);
}

bool TCommonCustomForm::StartSystemMove() {
    return FHandle && FHandle->StartSystemMove();
}

void TCommonCustomForm::WindowActivated(bool AActive) {
    // Repeated reports stop here. Hide, for example, deactivates the form itself, and a later
    // report of the same loss from the window must not run the handlers twice.
    if (AActive == FActive) return;
    FActive = AActive;
    if (AActive) {
        Screen->SetActiveForm(this);
        if (OnActivate) OnActivate(this);
    } else {
        TFmxWeakRef self(this);
        if (OnDeactivate) OnDeactivate(this);
        // OnDeactivate may free the form; the listeners get a reference, so they are told only
        // while it lives.
        if (self.Get()) NotifyFormDeactivated(*this);
    }
}

void TCommonCustomForm::Resize() {
    if (OnResize) OnResize(this);
}

void TCommonCustomForm::SetBorderStyle(TFormBorderStyle v) {
    FBorderStyle = v;
    // Without a window the value just waits: CreateHandle calls UpdateFlags on each new handle.
    // The same holds for the form style, the border icons and the taskbar setting.
    if (FHandle) FHandle->UpdateFlags();
}

void TCommonCustomForm::SetFormStyle(TFormStyle v) {
    FFormStyle = v;
    if (FHandle) FHandle->UpdateFlags();
}

void TCommonCustomForm::SetBorderIcons(TBorderIcons v) {
    FBorderIcons = v;
    if (FHandle) FHandle->UpdateFlags();
}

void TCommonCustomForm::SetTransparency(bool v) {
    if (v == FTransparency) return;
    FTransparency = v;
    // The window's surface format is fixed once it exists: make it again.
    if (FHandle) {
        // A hidden form is left without a handle here; its next Show creates one.
        const bool visible = FVisible;
        FHandle.reset();
        if (visible) {
            CreateHandle();
            // Unlike in Show, activation is not asked for: the form was already on the screen, and
            // swapping its window is no reason to take the focus.
            FHandle->Show(false);
        }
    }
    Invalidate();
}

void TCommonCustomForm::SetShowActivated(bool v) {
    // Read at the next Show, so it changes nothing for a window already shown.
    FShowActivated = v;
}

void TCommonCustomForm::SetSkipTaskbar(bool v) {
    if (v == FSkipTaskbar) return;
    FSkipTaskbar = v;
    if (FHandle) FHandle->UpdateFlags();
}

void TCommonCustomForm::SetWindowShape(const TPathData& APath) {
    FWindowShape = APath;
    if (FHandle) FHandle->SetShape(FWindowShape);
}

void TCommonCustomForm::SetWindowState(TWindowState v) {
    FWindowState = v;
    // State and full screen go to the handle together, since each of the two setters changes only
    // one of them.
    if (FHandle) FHandle->SetWindowState(FWindowState, FFullScreen);
}

void TCommonCustomForm::SetFullScreen(bool v) {
    if (v == FFullScreen) return;
    FFullScreen = v;
    // Marks that reports caused by this call are on their way. The flag survives a quick change
    // back: true, then false before a report arrives, keeps it set, so the late report of true is
    // still taken as the form's own doing and the report of false clears it.
    FAwaitingFullScreenState = FAwaitingFullScreenState || (FHandle && GetVisible() && v != FShownFullScreen);
    if (FHandle) FHandle->SetWindowState(FWindowState, FFullScreen);
}

void TCommonCustomForm::WindowFullScreenReported(bool AFullScreen) {
    // FShownFullScreen is what the window last reported, FFullScreen what the program asked for;
    // the two differ while a change is under way.
    if (AFullScreen == FShownFullScreen) return;
    FShownFullScreen = AFullScreen;
    if (FAwaitingFullScreenState) {
        // Every state before the one asked for belongs to the form's own change.
        if (AFullScreen == FFullScreen) FAwaitingFullScreenState = false;
        return;
    }
    // Nothing was awaited, so the change came from outside the form. With FFullScreen true, a
    // report of false runs OnResize; a later report of true matches the request again and stays
    // silent.
    if (AFullScreen != FFullScreen) Resize();
}

void TCommonCustomForm::WindowStateReported(TWindowState AState) {
    // Reports for a hidden form are dropped, so they cannot overwrite a state the program set
    // before showing it.
    if (GetVisible()) FWindowState = AState;
}

void TCommonCustomForm::CreateHandle() {
    // Safe to call repeatedly. Without a display FHandle stays null, which is why the other
    // methods test it before use.
    if (FHandle || !FmxPlatform::HasDisplay()) return;
    FHandle = FmxPlatform::CreateWindowHandle(*this);
    // From here on the new window receives what the setters stored while there was none.
    FHandle->SetCaption(FCaption);
    FHandle->UpdateFlags();
    FHandle->SetBounds(GetBounds());
    if (!FWindowShape.IsEmpty()) FHandle->SetShape(FWindowShape);
    if (FTrackSystemMoves) FHandle->SetTrackMoves(true);
}

void TCommonCustomForm::ApplyInitialPosition() {
    // Once, at the first show; later shows keep where the user or the code put the form.
    if (FInitiallyPlaced) return;
    // Set whatever FPosition is, so a position chosen after the first show has no effect.
    FInitiallyPlaced = true;
    TRect area;
    const TCommonCustomForm* main = Application->GetMainForm();
    switch (FPosition) {
    case TFormPosition::ScreenCenter:
    case TFormPosition::DesktopCenter:
        area = Screen->GetWorkAreaRect();
        break;
    case TFormPosition::MainFormCenter:
    case TFormPosition::OwnerFormCenter: {
        const auto* owner = dynamic_cast<const TCommonCustomForm*>(GetOwner());
        // An owner that is no form falls back to the main form. With no main form, or when the
        // form would be centred on itself, the work area is used.
        const TCommonCustomForm* ref = FPosition == TFormPosition::OwnerFormCenter && owner ? owner : main;
        area = ref && ref != this ? ref->GetBounds() : Screen->GetWorkAreaRect();
        break;
    }
    default:
        return;
    }
    // With no primary display the work area is empty; the form then keeps its coordinates.
    if (area.IsEmpty()) return;
    // A 400x300 dialog over a form at 100,100 of 800x600 gets 100 + 400 / 2 = 300 and 100 + 300 /
    // 2 = 250. A form larger than the area gets a negative offset and sticks out evenly on both
    // sides.
    int l = area.Left + (area.Width() - FWidth) / 2, t = area.Top + (area.Height() - FHeight) / 2;
    // Centred on a form near the screen's edge, a larger dialog would open partly off the screen: it stays
    // inside the work area (its top left corner first, when it is larger than the area).
    const TRect work = Screen->GetWorkAreaRect();
    if (!work.IsEmpty()) {
        // The order of min and max decides for oversized forms. In a work area from 0 to 1280, a
        // width of 400 at 1100 moves to 880; a width of 1400 gives min = -120, which max lifts to
        // 0. std::clamp would not do, as its lower bound must not exceed the upper one.
        l = std::max(work.Left, std::min(l, work.Right - FWidth));
        t = std::max(work.Top, std::min(t, work.Bottom - FHeight));
    }
    SetBounds(l, t, FWidth, FHeight);
}

void TCommonCustomForm::SetVisible(bool v) {
    if (v)
        Show();
    else
        Hide();
}

void TCommonCustomForm::Show() {
    if (FVisible) {
        BringToFront();
        return;
    }
    // Before CreateHandle, so that the window is made with its final bounds and does not jump
    // after it appears.
    ApplyInitialPosition();
    CreateHandle();
    // Set before the handlers run: a Show from within OnShow then only raises the form, and a Hide
    // from there takes effect.
    FVisible = true;
    Realign();
    DoShow();
    if (FHandle) FHandle->Show(FShowActivated);
    // Open pop-ups (menus, lists) stay in front of a window that shows while they are open, even one that
    // stays on top: else it covers them and takes the clicks meant for their rows.
    if (FFormStyle != TFormStyle::Popup)
        for (int i = 0; i < Screen->GetFormCount(); ++i)
            if (TCommonCustomForm* f = Screen->GetForm(i);
                f != this && f->GetVisible() && f->GetFormStyle() == TFormStyle::Popup)
                f->BringToFront();
    // Without a window no window system will report the activation, so the form reports it to
    // itself.
    if (FShowActivated && !FHandle) WindowActivated(true);
    FocusFirstIfNone();
    Invalidate();
}

void TCommonCustomForm::Hide() {
    if (!FVisible) return;
    // Cleared first, so a Hide called by one of the handlers below returns at once.
    FVisible = false;
    if (FHandle) FHandle->Hide();
    WindowActivated(false);
    // A hidden form gets no mouse release that would end the capture, and a capture left over
    // would take the first mouse events after the next Show.
    if (FCaptured) SetCaptured(nullptr);
    SetHovered(nullptr);
    DoHide();
    // A form hidden by code ends its ShowModal, whose condition also tests FVisible.
    FmxPlatform::WakeModalLoops();
}

void TCommonCustomForm::DoShow() {
    if (OnShow) OnShow(this);
}

void TCommonCustomForm::DoHide() {
    if (OnHide) OnHide(this);
}

void TCommonCustomForm::DoClose(TCloseAction& Action) {
    if (OnClose) OnClose(this, Action);
}

bool TCommonCustomForm::CloseQuery() {
    // With no handler the form may close.
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCommonCustomForm::Close() {
    // For a modal form Close only requests the end: the form is still open when this returns, and
    // a result already chosen is kept.
    if (FModalLevel > 0) {
        // The modal loop asks CloseQuery and OnClose itself.
        if (FModalResult == mrNone) SetModalResult(mrCancel);
        return;
    }
    if (!CloseQuery()) return;
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    // For the main form each action but caNone ends the program, caMinimize and caFree included.
    if (Application->GetMainForm() == this) {
        Hide();
        Application->Terminate();
        return;
    }
    switch (action) {
    case caHide:
        Hide();
        break;
    case caFree:
        Hide();
        Release();
        break;
    case caMinimize:
        SetWindowState(wsMinimized);
        break;
    case caNone:
        break;
    }
}

void TCommonCustomForm::SetModalResult(TModalResult v) {
    FModalResult = v;
    // Outside a modal loop the value is merely stored, and ShowModal resets it to mrNone when it
    // starts.
    if (v != mrNone && FModalLevel > 0) FmxPlatform::WakeModalLoops();
}

TModalResult TCommonCustomForm::ShowModal() {
    // The level is part of this test so that a form already in its modal loop, which is visible
    // too, gets the more fitting message of the next line.
    if (FVisible && FModalLevel == 0) throw EInvalidOperation(u"Cannot make a visible window modal");
    if (FModalLevel > 0) throw EInvalidOperation(u"The form is already modal");
    // Handlers run by the loop may free the form, so each return from the loop starts by asking
    // this reference.
    TFmxWeakRef self(this);
    TModalLoopScope modalLoop;
    ++FModalLevel;
    FModalResult = mrNone;
    // Made here rather than left to Show, so that the window is already modal when it appears.
    CreateHandle();
    if (FHandle) FHandle->SetModal(true);
    Show();
    while (true) {
        // The weak reference is tested first because the other conditions, apart from the last,
        // read the form's members. The loop ends when the form is freed, gets a result, is hidden,
        // or the application terminates.
        FmxPlatform::RunModalLoop(
            [&] { return !self.Get() || FModalResult != mrNone || !FVisible || Application->GetTerminated(); });
        if (!self.Get()) return mrCancel; // freed by a handler inside the loop
        // Termination asks neither CloseQuery nor OnClose, and the result may still be mrNone.
        if (Application->GetTerminated()) break;
        if (FModalResult == mrNone) {
            FModalResult = mrCancel; // hidden by code
            break;
        }
        // The loop ended by a modal result: the form may still refuse to close.
        if (!CloseQuery()) {
            // Without this reset the loop's condition would hold already, and the question would
            // be asked again and again without any input in between.
            FModalResult = mrNone;
            continue;
        }
        TCloseAction action = caHide;
        DoClose(action);
        if (action == caNone) {
            FModalResult = mrNone;
            continue;
        }
        // The lines after the loop still use the form, so Release must not destroy it on the spot.
        if (action == caFree) Release();
        break;
    }
    // Copied before Hide, because an OnHide handler may assign another result.
    const TModalResult result = FModalResult;
    --FModalLevel;
    // Hidden while still modal: the toolkit drops a window from its list of modal windows only when it
    // hides as a modal one, and a window left on that list blocks the input of every other window.
    Hide();
    if (FHandle) FHandle->SetModal(false);
    return result;
}

void TCommonCustomForm::Activate() {
    // With a window this is only a request: FActive changes when WindowActivated is called.
    if (FHandle)
        FHandle->Activate();
    else
        WindowActivated(true);
}

void TCommonCustomForm::Deactivate() {
    // WindowActivated ignores a form that is already inactive, so OnDeactivate is called directly
    // then, without telling the focus listeners.
    if (FActive)
        WindowActivated(false);
    else if (OnDeactivate)
        OnDeactivate(this);
}

void TCommonCustomForm::BringToFront() {
    if (FHandle) FHandle->Raise();
}

// ---------------------------------------------------------------- painting

void TCommonCustomForm::AddUpdateRect(const TRectF& R) {
    // A pixel more on each side: anti-aliased edges reach past the geometry.
    const TRectF r = TRectF::Intersect(R.Inflate(1, 1), GetClientRect());
    // Changes wholly outside the client area need no painting.
    if (r.IsEmpty()) return;
    FUpdateRect = TRectF::Union(FUpdateRect, r);
    // A hidden or windowless form still gathers its update rectangle but has no window to notify.
    if (FHandle && FVisible) {
        // Rounded outwards to whole units so that no partly touched edge is missed: 10.5 to 20.2
        // grows to 9.5 to 21.2 and becomes 9 to 22.
        const TRect ir{int(std::floor(r.Left)), int(std::floor(r.Top)), int(std::ceil(r.Right)),
                       int(std::ceil(r.Bottom))};
        FHandle->Invalidate(ir);
    }
}

void TCommonCustomForm::Invalidate() {
    AddUpdateRect(GetClientRect());
}

float TCommonCustomForm::GetSceneScale() const {
    return FHandle ? FHandle->Scale() : 1;
}

void TCommonCustomForm::PaintBackground(TCanvas& ACanvas, const TRectF& ARect) {
    ACanvas.SetMatrix(TMatrix::Identity());
    if (FTransparency)
        ACanvas.ClearRect(ARect, TAlphaColors::Null);
    else {
        // White lies under the brush, so a translucent or empty fill does not let old pixels show
        // through.
        ACanvas.ClearRect(ARect, TAlphaColors::White);
        const TBrush saved = ACanvas.Fill;
        ACanvas.Fill = FFill;
        // The brush covers the whole client area, not just ARect, so a gradient looks the same in
        // a partial repaint; the clip set by PaintRects limits what is drawn.
        ACanvas.FillRect(GetClientRect(), 1);
        ACanvas.Fill = saved;
    }
}

void TCommonCustomForm::PaintRects(TCanvas& ACanvas, const TRectF& AUpdateRect) {
    const TMatrix base = ACanvas.GetMatrix();
    TCanvasSaveState* state = ACanvas.SaveState();
    ACanvas.IntersectClipRect(AUpdateRect);
    const auto& children = GetChildren();
    // A separate pass over the whole tree before covers are gathered, so these are worked out from
    // prepared controls. The loops go by index because a call that adds children may reallocate
    // the vector and invalidate iterators.
    for (size_t i = 0; i < children.size(); ++i)
        if (TControl* c = children[i]->AsControl()) c->PrepareTree();
    // What opaque controls will cover is painted by them only: the form's background and their parents' own
    // painting leave it out.
    std::vector<std::pair<const TControl*, TRectF>> covers;
    for (size_t i = 0; i < children.size(); ++i)
        if (const TControl* c = children[i]->AsControl()) c->CollectOpaqueCovers(base, 1, AUpdateRect, covers);
    // Must live until the children are painted, as the controls look up the covers during that
    // time.
    const TOpaqueCoversScope scope(covers);
    {
        std::vector<TRectF> holes;
        for (const auto& [control, rect] : covers)
            holes.push_back(rect);
        // The holes apply to the background alone. The clip is restored before the children paint,
        // or the opaque controls could not draw in the very areas left to them.
        TCanvasSaveState* cut = holes.empty() ? nullptr : ACanvas.SaveState();
        if (cut) ACanvas.ExcludeCanvasRects(holes);
        PaintBackground(ACanvas, AUpdateRect);
        if (cut) ACanvas.RestoreState(cut);
    }
    for (size_t i = 0; i < children.size(); ++i)
        if (TControl* c = children[i]->AsControl()) c->PaintInternal(ACanvas, AUpdateRect, base, 1);
    // Painting the children changes the matrix; OnPaint has to draw in form coordinates, on top of
    // them and still clipped to the update rectangle.
    ACanvas.SetMatrix(base);
    if (OnPaint) OnPaint(this, &ACanvas, AUpdateRect);
    ACanvas.RestoreState(state);
}

std::unique_ptr<TBitmap> TCommonCustomForm::MakeScreenshot(float AScale) {
    // Size in pixels: a 300x200 form at scale 1.5 gives 450x300. Painting stays in form units,
    // which the bitmap's scale converts. No window is needed for this.
    auto bmp = std::make_unique<TBitmap>(int(std::lround(FWidth * AScale)), int(std::lround(FHeight * AScale)));
    bmp->SetBitmapScale(AScale);
    TCanvas& c = bmp->Canvas();
    // If the scene cannot begin, the caller still gets a bitmap, one that nothing was painted on.
    if (c.BeginScene()) {
        PaintRects(c, GetClientRect());
        c.EndScene();
    }
    return bmp;
}

// ---------------------------------------------------------------- tree and coordinates

void TCommonCustomForm::Realign() {
    // Aligning moves children, which may ask for a new alignment; the flag stops that recursion.
    if (FAligning || IsDestroying()) return;
    FAligning = true;
    AlignObjects(GetChildren(), float(FWidth), float(FHeight), FPadding.GetRect(), FLastAlignWidth, FLastAlignHeight);
    FAligning = false;
    // Stored after the pass, because AlignObjects takes the size of the previous alignment beside
    // the new one.
    FLastAlignWidth = float(FWidth);
    FLastAlignHeight = float(FHeight);
}

void TCommonCustomForm::ChangeChildren() {
    Realign();
    Invalidate();
}

TPointF TCommonCustomForm::ClientToScreen(const TPointF& P) const {
    return {P.X + float(FLeft), P.Y + float(FTop)};
}

TPointF TCommonCustomForm::ScreenToClient(const TPointF& P) const {
    return {P.X - float(FLeft), P.Y - float(FTop)};
}

namespace {
TControl* FindTargetAt(const std::vector<TFmxObject*>& children, const TPointF& abs) {
    // Children are painted in list order, so the last one lies in front and must be tried first.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (TControl* c = (*it)->AsControl())
            if (TControl* t = c->FindTarget(abs)) return t;
    return nullptr;
}
} // namespace

TControl* TCommonCustomForm::ObjectAtPoint(const TPointF& AScreenPoint) {
    const TPointF p = ScreenToClient(AScreenPoint);
    // Parts of a child that reach past the form's client area are not hit.
    if (!GetClientRect().Contains(p)) return nullptr;
    return FindTargetAt(GetChildren(), p);
}

void TCommonCustomForm::SetFocused(TControl* AControl) {
    if (AControl == FFocused.Get()) return;
    TControl* old = FFocused.Get();
    // Changed before the handlers run, so that DoExit already sees the new focus.
    FFocused = AControl;
    if (old) old->DoExit();
    // DoExit may have moved the focus on or freed the new control. FFocused then no longer equals
    // AControl, and the stale pointer is only compared, not followed.
    if (AControl && FFocused.Get() == AControl) AControl->DoEnter();
}

void TCommonCustomForm::SetCaptured(TControl* AControl) {
    FCaptured = AControl;
}

void TCommonCustomForm::ControlLeaving(TControl* AControl) {
    // Removing a control takes its descendants along, so a reference to one of those is dropped
    // too.
    auto affected = [&](TControl* c) { return c && (c == AControl || AControl->IsChild(c)); };
    if (affected(FFocused.Get())) FFocused = nullptr;
    if (affected(FCaptured.Get())) FCaptured = nullptr;
    if (affected(FPressed.Get())) FPressed = nullptr;
    if (affected(FHovered.Get())) {
        TControl* h = FHovered.Get();
        // Cleared before DoMouseLeave, so handlers no longer find the leaving control as the
        // hovered one. Focus and capture are dropped without a call to the control.
        FHovered = nullptr;
        if (!h->IsDestroying()) h->DoMouseLeave();
    }
}

void TCommonCustomForm::ChildrenChanged() {
    if (!FMouseInside || FHoverCheckPending || FCaptured || IsDestroying()) return;
    // Once per burst of changes (a realign moves many controls), after the change is complete.
    FHoverCheckPending = true;
    // Holds a weak reference because the form may be freed before the queue gets to this.
    TThreadQueue::Main()->Post([self = TFmxWeakRef(this)] {
        if (auto* form = static_cast<TCommonCustomForm*>(self.Get())) form->RecheckHover();
    });
}

void TCommonCustomForm::RecheckHover() {
    // Reset first, so that changes made by the hover handlers below can schedule another check.
    FHoverCheckPending = false;
    // The conditions are tested again: the mouse may have left, or a capture begun, since the
    // check was posted.
    if (FMouseInside && !FCaptured && FVisible) SetHovered(FindTargetAt(GetChildren(), FMousePos));
}

void TCommonCustomForm::SetHovered(TControl* AControl) {
    TControl* old = FHovered.Get();
    if (old == AControl) return;
    FHovered = AControl;
    if (old) old->DoMouseLeave();
    // The leave handler may have changed the hover or freed this control, so it is entered only if
    // it is still the current one.
    if (AControl && FHovered.Get() == AControl) AControl->DoMouseEnter();
    UpdateCursor(FHovered.Get());
}

void TCommonCustomForm::UpdateCursor(TControl* AControl) {
    TCursor cursor = crDefault;
    // A control with crDefault inherits: the first ancestor with another cursor decides, and
    // crDefault remains if there is none.
    for (TControl* c = AControl; c && cursor == crDefault; c = c->GetParentControl())
        cursor = c->GetCursor();
    if (cursor == FShownCursor) return;
    FShownCursor = cursor;
    // Every cursor change passes the cursor service, so a program can put its own cursors in front.
    if (auto service = CursorService()) {
        // Names this form as the target while the service runs, since SetCursor itself carries
        // only the cursor.
        TCursorTargetScope target(this);
        service->SetCursor(cursor);
    } else if (FHandle)
        FHandle->SetCursor(cursor);
}

namespace {
// Controls that take the focus, in tab order: siblings by TabOrder (unset ones after, in child order).
void CollectTabStops(const std::vector<TFmxObject*>& children, std::vector<TControl*>& out) {
    std::vector<TControl*> controls;
    // A hidden or disabled control drops out with its whole subtree, because the recursion below
    // visits only what is gathered here.
    for (TFmxObject* o : children)
        if (TControl* c = o->AsControl(); c && c->GetVisible() && c->GetEnabled()) controls.push_back(c);
    // Must be stable to keep child order among equals: orders -1, 1, 0, -1 come out as 0, 1, then
    // the first and the second -1.
    std::stable_sort(controls.begin(), controls.end(), [](TControl* a, TControl* b) {
        const int ta = a->GetTabOrder() < 0 ? INT32_MAX : a->GetTabOrder();
        const int tb = b->GetTabOrder() < 0 ? INT32_MAX : b->GetTabOrder();
        return ta < tb;
    });
    for (TControl* c : controls) {
        // A parent comes before its children, and one that is no stop itself, such as a plain
        // container, still contributes them.
        if (c->GetCanFocus() && c->GetTabStop()) out.push_back(c);
        CollectTabStops(c->GetChildren(), out);
    }
}
} // namespace

TControl* TCommonCustomForm::FindNextTabStop(TControl* ACurrent, bool GoForward) const {
    std::vector<TControl*> stops;
    CollectTabStops(GetChildren(), stops);
    if (stops.empty()) return nullptr;
    auto it = std::find(stops.begin(), stops.end(), ACurrent);
    // With no current control, or one that is no stop now, the search enters at the end it would
    // come from.
    if (it == stops.end()) return GoForward ? stops.front() : stops.back();
    const size_t i = size_t(it - stops.begin());
    const size_t n = stops.size();
    // Wraps around at both ends. The added n keeps the unsigned index from going below zero:
    // backwards from 0 of 3 gives (0 + 3 - 1) % 3 = 2.
    return stops[GoForward ? (i + 1) % n : (i + n - 1) % n];
}

void TCommonCustomForm::FocusFirstIfNone() {
    // A form shown without activation gets no focused control here either.
    if (!FFocused && FShowActivated)
        if (TControl* first = FindNextTabStop(nullptr, true)) first->SetFocus();
}

// ---------------------------------------------------------------- input routing

namespace {
// Main thread only. Never freed: forms and menus of the application object leave it at exit.
std::vector<IFormInputHook*>& gInputHooks = *new std::vector<IFormInputHook*>;

// Asks the hook added last first and stops at the first that takes the event. The search in the
// live list before each call skips hooks removed meanwhile, whose pointers in the copy may dangle.
template <class F> bool AskInputHooks(F&& ask) {
    const std::vector<IFormInputHook*> hooks = gInputHooks; // a hook may remove itself while asked
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it)
        if (std::find(gInputHooks.begin(), gInputHooks.end(), *it) != gInputHooks.end() && ask(**it)) return true;
    return false;
}

std::vector<IFormFocusListener*>& gFocusListeners = *new std::vector<IFormFocusListener*>;

// Unlike the input hooks, listeners cannot stop the round: each one still registered is told, in
// the order of registration.
void NotifyFormDeactivated(TCommonCustomForm& AForm) {
    const std::vector<IFormFocusListener*> listeners = gFocusListeners; // one may remove itself
    for (IFormFocusListener* l : listeners)
        if (std::find(gFocusListeners.begin(), gFocusListeners.end(), l) != gFocusListeners.end())
            l->FormDeactivated(AForm);
}

void NotifyFormPositionChanged(TCommonCustomForm& AForm) {
    const std::vector<IFormFocusListener*> listeners = gFocusListeners;
    for (IFormFocusListener* l : listeners)
        if (std::find(gFocusListeners.begin(), gFocusListeners.end(), l) != gFocusListeners.end())
            l->FormPositionChanged(AForm);
}
} // namespace

namespace {
// The second value is the first as it stood at the latest key press. With 2 grabs before the key
// was read and one after it they are 3 and 2, and the difference shows that the keyboard was
// grabbed since.
uint64_t gKeyboardGrabs = 0, gKeyboardGrabsAtKeyPress = 0; // main thread only
} // namespace

uint64_t KeyboardGrabCount() {
    return gKeyboardGrabs;
}

uint64_t KeyboardGrabCountAtLastKeyPress() {
    return gKeyboardGrabsAtKeyPress;
}

void NoteKeyboardGrab() {
    ++gKeyboardGrabs;
}

void NoteKeyPressRead() {
    gKeyboardGrabsAtKeyPress = gKeyboardGrabs;
}

void AddFormFocusListener(IFormFocusListener* AListener) {
    // Null and repeated registrations are ignored, so a listener is told once per event and a
    // single removal is enough.
    if (AListener && std::find(gFocusListeners.begin(), gFocusListeners.end(), AListener) == gFocusListeners.end())
        gFocusListeners.push_back(AListener);
}

void RemoveFormFocusListener(IFormFocusListener* AListener) {
    // Removing a listener that was not registered does nothing.
    gFocusListeners.erase(std::remove(gFocusListeners.begin(), gFocusListeners.end(), AListener),
                          gFocusListeners.end());
}

void AddFormInputHook(IFormInputHook* AHook) {
    if (AHook && std::find(gInputHooks.begin(), gInputHooks.end(), AHook) == gInputHooks.end())
        gInputHooks.push_back(AHook);
}

void RemoveFormInputHook(IFormInputHook* AHook) {
    gInputHooks.erase(std::remove(gInputHooks.begin(), gInputHooks.end(), AHook), gInputHooks.end());
}

void TCommonCustomForm::MouseMove(TShiftState Shift, float X, float Y) {
    // A move taken by a hook leaves FMousePos alone, so RecheckHover works with the last position
    // the form itself handled.
    if (AskInputHooks([&](IFormInputHook& h) { return h.FormMouseMove(*this, Shift, X, Y); })) return;
    FMousePos = {X, Y};
    FMouseInside = true;
    if (TControl* cap = FCaptured.Get()) {
        // During a capture the control gets moves outside its area too, in its own coordinates,
        // and the hover stays as it was.
        const TPointF l = cap->AbsoluteToLocal({X, Y});
        cap->MouseMove(Shift, l.X, l.Y);
    } else {
        TControl* t = FindTargetAt(GetChildren(), {X, Y});
        SetHovered(t);
        // Read again instead of reusing t: the enter and leave handlers may have changed the hover
        // or freed the control.
        if ((t = FHovered.Get())) {
            const TPointF l = t->AbsoluteToLocal({X, Y});
            t->MouseMove(Shift, l.X, l.Y);
        }
    }
    if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

namespace {
TControl* DragTarget(TControl* lHit) {
    // The nearest ancestor with a drag handler answers for what lies inside it, so a label on a
    // drop area does not block the drop.
    for (TControl* c = lHit; c; c = c->GetParentControl())
        if (c->OnDragOver || c->OnDragDrop) return c;
    return nullptr;
}
} // namespace

TDragOperation TCommonCustomForm::DragOver(const TDragObject& Data, float X, float Y) {
    // Stays None, a refusal, unless a handler sets something else.
    TDragOperation operation = TDragOperation::None;
    TControl* c = DragTarget(FindTargetAt(GetChildren(), {X, Y}));
    if (c && c->OnDragOver) c->OnDragOver(c, Data, c->AbsoluteToLocal({X, Y}), operation);
    return operation;
}

bool TCommonCustomForm::DragDrop(const TDragObject& Data, float X, float Y) {
    TControl* c = DragTarget(FindTargetAt(GetChildren(), {X, Y}));
    if (!c) return false;
    // A control that says nothing about the drag takes no drop.
    TDragOperation operation = TDragOperation::None;
    const TPointF local = c->AbsoluteToLocal({X, Y});
    // Asked once more at the drop point, so the drop is judged by the handler's current answer and
    // not by an earlier move.
    if (c->OnDragOver) c->OnDragOver(c, Data, local, operation);
    if (operation == TDragOperation::None || !c->OnDragDrop) return false;
    c->OnDragDrop(c, Data, local);
    return true;
}

void TCommonCustomForm::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TFmxWeakRef self(this);
    // A hook may free the form and still report the event as not taken, so both are checked.
    if (AskInputHooks([&](IFormInputHook& h) { return h.FormMouseDown(*this, Button, Shift, X, Y); }) || !self.Get())
        return;
    TControl* t = FCaptured.Get();
    if (!t) {
        t = FindTargetAt(GetChildren(), {X, Y});
        SetHovered(t);
        t = FHovered.Get();
    }
    if (t) {
        // The pressed control, or the nearest parent that can, takes the focus.
        for (TControl* f = t; f; f = f->GetParentControl())
            if (f->GetCanFocus()) {
                f->SetFocus();
                break;
            }
    }
    TWeak<TControl> target(t);
    if (TControl* c = target.Get()) {
        FPressed = c;
        // Captured before the control's own handler runs, so that handler can still release the
        // capture.
        if (c->GetAutoCapture()) SetCaptured(c);
        const TPointF l = c->AbsoluteToLocal({X, Y});
        c->MouseDown(Button, Shift, l.X, l.Y);
    }
    if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TCommonCustomForm::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    if (AskInputHooks([&](IFormInputHook& h) { return h.FormMouseUp(*this, Button, Shift, X, Y); })) return;
    TControl* t = FCaptured.Get();
    if (!t) t = FindTargetAt(GetChildren(), {X, Y});
    TWeak<TControl> target(t);
    if (t) {
        const TPointF l = t->AbsoluteToLocal({X, Y});
        t->MouseUp(Button, Shift, l.X, l.Y);
        // A click needs the control that was pressed, still alive after its MouseUp, with the
        // mouse inside it. Pressing on a button and releasing elsewhere gives none.
        if ((t = target.Get()) && t == FPressed.Get() && t->PointInObjectLocal(l.X, l.Y))
            t->MouseClick(Button, Shift, l.X, l.Y);
    }
    // Cleared only after the click test above has used FPressed.
    FPressed = nullptr;
    FCaptured = nullptr;
    // What lies under the mouse now gets the hover that the capture held back.
    SetHovered(FindTargetAt(GetChildren(), {X, Y}));
    if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TCommonCustomForm::MouseWheel(TShiftState Shift, int WheelDelta, bool& Handled) {
    TWeak<TControl> c(FCaptured.Get() ? FCaptured.Get() : FHovered.Get());
    while (c && !Handled) {
        TControl* cur = c.Get();
        // Fetched before the call, because the handler may free the control. In that case the walk
        // up the parents ends.
        TControl* parent = cur->GetParentControl();
        cur->MouseWheel(Shift, WheelDelta, Handled);
        c = c.Get() ? parent : nullptr;
    }
    if (!Handled && OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, Handled);
}

void TCommonCustomForm::MouseLeave() {
    FMouseInside = false;
    // A capture keeps its hover while the mouse is outside; MouseUp brings it up to date.
    if (!FCaptured) SetHovered(nullptr);
}

void TCommonCustomForm::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // The hooks of open menus first, the focused control, then its parents while the key is not taken,
    // then the tab order, the menus' shortcuts, then the form's own handler.
    if (AskInputHooks([&](IFormInputHook& h) { return h.FormKeyDown(*this, Key, KeyChar, Shift); })) return;
    TWeak<TControl> c(FFocused.Get());
    // Key and KeyChar are references: a handler takes the key by setting both to 0, which ends the
    // walk and skips the later steps.
    while (c && (Key != 0 || KeyChar != 0)) {
        TControl* cur = c.Get();
        TControl* parent = cur->GetParentControl();
        cur->KeyDown(Key, KeyChar, Shift);
        c = c.Get() ? parent : nullptr;
    }
    if (Key == vkTab && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt)) {
        if (TControl* next = FindNextTabStop(FFocused.Get(), !Shift.Contains(ssShift))) next->SetFocus();
        // Tab counts as taken even if there is no control to move to, so it does not reach the
        // shortcuts or OnKeyDown.
        Key = 0;
        KeyChar = 0;
        return;
    }
    if ((Key != 0 || KeyChar != 0) &&
        AskInputHooks([&](IFormInputHook& h) { return h.FormShortCut(*this, Key, KeyChar, Shift); })) {
        Key = 0;
        KeyChar = 0;
        return;
    }
    if ((Key != 0 || KeyChar != 0) && OnKeyDown) OnKeyDown(this, Key, KeyChar, Shift);
}

void TCommonCustomForm::KeyUp(Word& Key, Char& KeyChar, TShiftState Shift) {
    if (AskInputHooks([&](IFormInputHook& h) { return h.FormKeyUp(*this, Key, KeyChar, Shift); })) return;
    // The same route as KeyDown, without tab order and shortcuts.
    TWeak<TControl> c(FFocused.Get());
    while (c && (Key != 0 || KeyChar != 0)) {
        TControl* cur = c.Get();
        TControl* parent = cur->GetParentControl();
        cur->KeyUp(Key, KeyChar, Shift);
        c = c.Get() ? parent : nullptr;
    }
    if ((Key != 0 || KeyChar != 0) && OnKeyUp) OnKeyUp(this, Key, KeyChar, Shift);
}

// ---------------------------------------------------------------- TFrame

TFrame::TFrame(TComponent* AOwner) : TControl(AOwner) {
    SetSize(320, 240);
}

// ---------------------------------------------------------------- TApplication

TApplication::TApplication() = default;

TApplication::~TApplication() {
    // Cleared before the forms are freed, so their destructors find no main form to reset.
    FMainForm = nullptr;
    // Done here, while this object is still whole: the destructors of the forms call back into
    // Application.
    DestroyComponents();
}

void TApplication::Initialize() {
    FmxPlatform::EnsureApplication();
}

bool TApplication::HasDisplay() const {
    return FmxPlatform::HasDisplay();
}

void TApplication::Run() {
    // Lets Run be called again after an earlier Terminate.
    FTerminated = false;
    if (FMainForm && !FMainForm->GetVisible()) FMainForm->Show();
    FmxPlatform::RunEventLoop([this] { return FTerminated; });
}

void TApplication::Terminate() {
    FTerminated = true;
    // Modal loops test the terminated flag as well; woken, they unwind and let Run's own loop end.
    FmxPlatform::WakeModalLoops();
}

void TApplication::ProcessMessages() {
    // Window system events first, then the program's own queue. The :: on the next call matters:
    // without it the method would call itself without end.
    FmxPlatform::ProcessEvents();
    ::ProcessMessages();
}

void TApplication::HandleException(std::exception_ptr E) {
    // A handler replaces the default treatment entirely.
    if (OnException) {
        OnException(this, E);
        return;
    }
    HandleApplicationException(E);
}

// ---------------------------------------------------------------- TScreen

int TScreen::IndexOfForm(const TCommonCustomForm* AForm) const {
    auto it = std::find(FForms.begin(), FForms.end(), AForm);
    return it == FForms.end() ? -1 : int(it - FForms.begin());
}

void TScreen::MoveForm(TCommonCustomForm* AForm, int NewIndex) {
    const int cur = IndexOfForm(AForm);
    if (cur < 0) return;
    FForms.erase(FForms.begin() + cur);
    // The index counts in the list without the form: moving A of A, B, C to 2 leaves B, C and
    // inserts at the end, giving B, C, A. Values out of range go to the nearest end.
    NewIndex = std::clamp(NewIndex, 0, int(FForms.size()));
    FForms.insert(FForms.begin() + NewIndex, AForm);
}

void TScreen::SetActiveForm(TCommonCustomForm* v) {
    FActiveForm = v;
}

int TScreen::GetDisplayCount() const {
    return int(FmxPlatform::Displays().size());
}

TDisplay TScreen::GetDisplay(int Index) const {
    const auto d = FmxPlatform::Displays();
    if (Index < 0 || Index >= int(d.size())) throw EListError(Format(u"List index out of bounds (%d)", {Index}));
    return d[size_t(Index)];
}

namespace {
int64_t Area(const TRect& r) {
    // Widened before multiplying, so large rectangles do not overflow 32 bits.
    return r.IsEmpty() ? 0 : int64_t(r.Width()) * r.Height();
}
TRect IntersectRect(const TRect& a, const TRect& b) {
    // Rectangles that do not meet give a right edge left of the left one, or a bottom above the
    // top; Area counts that as 0.
    return {std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
}
} // namespace

TDisplay TScreen::DisplayFromPoint(const TPointF& P) const {
    const auto ds = FmxPlatform::Displays();
    if (ds.empty()) return {};
    const TDisplay* best = &ds[0];
    double bestDist = 1e300;
    for (const auto& d : ds) {
        const TRect& r = d.BoundsRect;
        // Right and bottom edges are exclusive, so a point on the border of two adjoining displays
        // belongs to just one.
        if (P.X >= r.Left && P.X < r.Right && P.Y >= r.Top && P.Y < r.Bottom) return d;
        // Distance to the nearest edge, 0 within the display's span. For 2000,500 and a display of
        // 1920x1080 at the origin, dx is 80 and dy 0. Squares suffice, as they are only compared.
        const double dx = std::max({double(r.Left) - P.X, 0.0, P.X - double(r.Right)});
        const double dy = std::max({double(r.Top) - P.Y, 0.0, P.Y - double(r.Bottom)});
        if (dx * dx + dy * dy < bestDist) {
            bestDist = dx * dx + dy * dy;
            best = &d;
        }
    }
    return *best;
}

TDisplay TScreen::DisplayFromRect(const TRectF& R) const {
    const auto ds = FmxPlatform::Displays();
    if (ds.empty()) return {};
    const TRect r = R.Round();
    const TDisplay* best = nullptr;
    int64_t bestArea = 0;
    for (const auto& d : ds)
        if (const int64_t a = Area(IntersectRect(d.BoundsRect, r)); a > bestArea) {
            bestArea = a;
            best = &d;
        }
    // Without any overlap the display nearest to the centre is taken.
    return best ? *best : DisplayFromPoint(R.CenterPoint());
}

TDisplay TScreen::DisplayFromForm(const TCommonCustomForm* AForm) const {
    if (!AForm) return DisplayFromPoint({0, 0});
    return DisplayFromRect(RectF(AForm->GetBounds()));
}

TRect TScreen::GetDesktopRect() const {
    TRect r;
    bool first = true;
    for (const auto& d : FmxPlatform::Displays()) {
        // Starts from the first display and not from an empty rectangle, which would pull the
        // origin into the result even where no display covers it.
        if (first) {
            r = d.BoundsRect;
            first = false;
            continue;
        }
        r = {std::min(r.Left, d.BoundsRect.Left), std::min(r.Top, d.BoundsRect.Top),
             std::max(r.Right, d.BoundsRect.Right), std::max(r.Bottom, d.BoundsRect.Bottom)};
    }
    return r;
}

TRect TScreen::GetWorkAreaRect() const {
    for (const auto& d : FmxPlatform::Displays())
        if (d.Primary) return d.WorkareaRect;
    // Empty when no display is primary; ApplyInitialPosition checks for this.
    return {};
}

TPointF TScreen::GetMousePos() const {
    return FmxPlatform::CursorPos();
}
