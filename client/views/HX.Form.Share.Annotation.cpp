// The share window's annotation: the annotator's styles from the settings, the one annotation tool window of
// the program and its actions, the annotator's scale and the places of the other participants' pointers.
#include <algorithm>
#include <cmath>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Share.h"
#include "client/views/HX.Form.Share.h"
#include "client/views/HX.Frame.ShareMenus.h"
#include "common/Shared.HXSettings.h"
#include "common/Shared.Settings.h"
#include "common/vxCommon.h"
#include "common/vxLog.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/HX.View.Layout.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/annotation/FMX.vxAnnotationToolLogic.h"
#include "share/annotation/vxAnnotator.h"

namespace {

// Ties a share window to the annotator of the share it displays and to a floating tool window that
// all share windows have in common. The annotation box, or an action sent back by the tool,
// decides whether annotation is shown; showing binds the tool to this window's annotator and
// handlers, and hiding or closing unbinds them again. The tool and its owner are static state, so
// whichever window shows the tool last takes it over. Scale updates are requested by raising
// FResetAnnotator before calling UpdateAnnotator, which otherwise returns early. The annotator
// also calls back here to have pointers converted from its virtual grid to screen positions.
constexpr float cUnsetPoint = 2147483647.0f;
constexpr int32_t cMinimizedPointer = -30000;
constexpr float cVirtualSize = 4096;

// The program's one annotation tool window, while there is one.
TFormAnnotationTool*& ProgramTool() {
    // Starts as null and is returned by reference, so ShowAnnotationTool can store a new tool in
    // it and the tool's OnClose handler can set it back to null.
    static TFormAnnotationTool* tool = nullptr;
    return tool;
}

// Joins the colour text and the opacity into one alpha colour and turns read-only settings into
// locks. The lock set is built from empty on each call, so a setting that is no longer read-only
// is unlocked again. The width arrives as a plain number without a read-only flag and therefore
// gets no lock.
void ApplyPen(IvxAnnotationPen& lPen, double lWidth, TvxXMLString& lColor, TvxXMLInteger& lOpacity) {
    lPen.SetWidth(float(lWidth));
    lPen.SetColor(ColorTextToAlphaColor(lColor.GetValue(), lOpacity.GetValue()));
    TvxAnnotationPenLocks locks;
    if (lColor.GetReadOnly()) locks.Include(plColor);
    if (lOpacity.GetReadOnly()) locks.Include(plOpacity);
    lPen.SetLocks(locks);
}

// The share window whose handlers the tool currently calls. It is a plain pointer that keeps
// nothing alive, so it has to be cleared when that window or the tool goes.
TFormShare*& ToolOwner() {
    static TFormShare* owner = nullptr;
    return owner;
}

} // namespace

TFormAnnotationTool* TFormShare::GetAnnotationTool() {
    return ProgramTool();
}

TFormShare* TFormShare::GetAnnotationToolOwner() {
    // Without a tool the answer is null, whatever ToolOwner still holds.
    return ProgramTool() ? ToolOwner() : nullptr;
}

void TFormShare::CloseAnnotationTool() {
    TFormAnnotationTool* tool = ProgramTool();
    if (!tool || !tool->GetVisible()) return;
    // The tool lets go of the annotator and its callbacks before it closes, since closing frees
    // the window through the OnClose handler set in ShowAnnotationTool.
    tool->UpdateAnnotator(nullptr, nullptr, nullptr);
    tool->Close();
}

// Looks the annotator up by FShareDN on each call instead of keeping a pointer, so a replaced or
// removed one is noticed. The result is null after release, without a conference or share, or when
// the object is of another type, and callers have to test it.
TvxAnnotator* TFormShare::Annotator() {
    if (!FConference || !FShare || FReleased) return nullptr;
    return dynamic_cast<TvxAnnotator*>(FConference->GetShares().GetAnnotator(FShareDN));
}

// True for a live share that the conference also lists as live under FShareDN. ShowAnnotator and
// UpdateAnnotator then return early and leave this window's overlay alone.
bool TFormShare::IsCapturedHere() {
    return FConference && FShare && FShare->GetIsLiveShare() && FConference->GetShareLiveExists(FShareDN);
}

void TFormShare::PrepareAnnotator() {
    Guarded(this, u"PrepareAnnotator", [&] {
        TvxAnnotator* a = Annotator();
        if (!a) return;
        // For the owner's own live share the pointer callback is not set, so this window does not
        // place the pointers there.
        const bool ownLive = FShare->GetIsLiveShare() && HasShareLogic() && ShareLogic()->IsOwner(FShareDN);
        if (!ownLive)
            a->OnUpdatePointerPos = [this](TvxAnnotator* s, TvxAnnotatorUpdatePointerPosArgs& lArgs) {
                AnnotatorUpdatePointerPos(s, lArgs);
            };
        AnnotationToolLogic().EnterViewMode(a);
        a->SetOwnerLayerOfPointer(FMainForm);
        TXMLHXSettings* hx = GetHXSettings();
        // Missing settings leave the annotator's own pens and brush in place. The callback, view
        // mode and owner layer are set before this point because they do not depend on the
        // settings.
        if (!hx) return;
        ApplyPen(*a->LineStylePen(), hx->GetAnnotatorPenWidth(), hx->GetAnnotatorPenColorRGB(),
                 hx->GetAnnotatorPenOpacity());
        ApplyPen(*a->LineStyleHighlighter(), hx->GetAnnotatorHighlighterWidth(), hx->GetAnnotatorHighlighterColorRGB(),
                 hx->GetAnnotatorHighlighterOpacity());
        ApplyPen(*a->LineStyleShape(), hx->GetAnnotatorShapeLineWidth(), hx->GetAnnotatorShapeLineColorRGB(),
                 hx->GetAnnotatorShapeLineOpacity());
        IvxAnnotationBrush& fill = *a->FillStyleShape();
        fill.SetColor(ColorTextToAlphaColor(hx->GetAnnotatorShapeFillColorRGB().GetValue(),
                                            hx->GetAnnotatorShapeFillOpacity().GetValue()));
        // The stored number is limited to 0..2 before the cast, so a setting of 7 becomes 2 and -1
        // becomes 0 instead of an undefined style.
        fill.SetStyle(TvxAnnotationBrushStyle(std::clamp(hx->GetAnnotatorShapeFillStyle().GetValue(), 0, 2)));
        TvxAnnotationBrushLocks locks;
        if (hx->GetAnnotatorShapeFillStyle().GetReadOnly()) locks.Include(blStyle);
        if (hx->GetAnnotatorShapeFillColorRGB().GetReadOnly()) locks.Include(blColor);
        if (hx->GetAnnotatorShapeFillOpacity().GetReadOnly()) locks.Include(blOpacity);
        fill.SetLocks(locks);
    });
}

void TFormShare::AllowAnnotate(bool lValue) {
    Guarded(this, u"AllowAnnotate", [&] {
        if (lValue == FAllowAnnotate) return;
        FAllowAnnotate = lValue;
        if (!lValue) HideAnnotationTool();
        SetControlAndTagVisible(FrameShareMenus->ImageCheckboxAnnotation, lValue);
        RedrawAndActivate();
        // Without this flag UpdateAnnotator would normally return without refreshing the scale.
        FResetAnnotator = true;
        UpdateAnnotator();
        UpdateControls();
    });
}

void TFormShare::RedrawAndActivate() {
    if (FConference) FConference->GetShares().SetResampleRedraw(FShareDN);
    if (FShare) FShare->ActivateLiveShare();
}

// Annotation needs a visible box, a tick in it and a layout that shows the share. Without a layout
// manager the layout counts as showing it.
bool TFormShare::IsAnnotationWanted() {
    TvxImageCheckbox* box = FrameShareMenus->ImageCheckboxAnnotation;
    const bool layoutShowsShare = !HasLayoutManager() || LayoutManager()->GetLayout() != loVideo;
    return box->GetVisible() && layoutShowsShare && box->GetIsChecked();
}

void TFormShare::UpdateAnnotationToolVisibility() {
    Guarded(this, u"UpdateAnnotationToolVisibility", [&] {
        if (FReleased) return;
        if (IsAnnotationWanted())
            ShowAnnotationTool();
        else
            HideAnnotationTool();
    });
}

void TFormShare::AnnotationCheckboxChange(TObject*) {
    // Tag 1 means SetAnnotationChecked is changing the box from code. Reacting to that would show
    // or hide the tool a second time, in the middle of an action that already does so itself.
    if (FrameShareMenus->ImageCheckboxAnnotation->GetTag() == 1) return;
    UpdateAnnotationToolVisibility();
}

void TFormShare::SetAnnotationChecked(bool lValue) {
    // In the video layout the tick is left as it was, so it still holds the user's choice when the
    // share comes back.
    if (HasLayoutManager() && LayoutManager()->GetLayout() == loVideo) return;
    TvxImageCheckbox* box = FrameShareMenus->ImageCheckboxAnnotation;
    // The tag has to surround the change, because the change event may run inside SetIsChecked. It
    // ends at 0 whatever it was before.
    box->SetTag(1);
    box->SetIsChecked(lValue);
    box->SetTag(0);
}

void TFormShare::ShowAnnotationTool() {
    Guarded(this, u"ShowAnnotationTool", [&] {
        TFormAnnotationTool*& tool = ProgramTool();
        // The tool is created on first use and again after each close, because the OnClose handler
        // empties the shared pointer.
        if (!tool) tool = new TFormAnnotationTool(nullptr, nullptr);
        if (TvxAnnotator* a = Annotator()) {
            if (FConference) FConference->GetShares().SetResampleRedraw(FShareDN);
            ShowAnnotator();
            // From here the tool belongs to this window. The callbacks set below replace those of
            // a window that used it before, and they capture this, so ReleaseAnnotationTool must
            // remove them before the window is destroyed.
            ToolOwner() = this;
            tool->UpdateAnnotator(
                a, [this](TObject* s, TAnnotationToolbarAction lAction) { AnnotationToolAction(s, lAction); },
                [](TObject*, int32_t, const String&) {});
            tool->OnIsMoveForm = [this](TObject* s, const TPointF& p) { return IsAnnotationToolMoveForm(s, p); };
            tool->OnMoveForm = [this](TObject* s, const TPointF& d) { OnAnnotationToolMoveForm(s, d); };
            tool->OnButtonCloseClick = [this](TObject* s) { OnAnnotationToolButtonCloseClick(s); };
            // Captures nothing, unlike the other handlers, so it stays valid when the share window
            // that set it has gone.
            tool->OnClose = [](TObject* s, TCloseAction& lAction) {
                // Has the form freed after closing, which is why the shared pointers must be
                // cleared below.
                lAction = caFree;
                Guarded(nullptr, u"AnnotationToolFormClose", [&] {
                    TFormAnnotationTool*& t = ProgramTool();
                    // A tool that is no longer the program's current one must not clear the
                    // pointers of its successor.
                    if (t != s) return;
                    t->UpdateAnnotator(nullptr, nullptr, nullptr);
                    t->OnIsMoveForm = nullptr;
                    t->OnMoveForm = nullptr;
                    t->OnButtonCloseClick = nullptr;
                    t = nullptr;
                    ToolOwner() = nullptr;
                });
            };
            tool->Show();
        }
        // A size of 0 is not taken over, so the last usable width and height stay in force.
        if (tool->GetWidth() != 0) FAnnotationSize.X = tool->GetWidth();
        if (tool->GetHeight() != 0) FAnnotationSize.Y = tool->GetHeight();
        // A coordinate that is not below cUnsetPoint means there is no remembered place. The tool
        // then opens 20 units to the right of the share area's top left corner; otherwise it
        // returns to where OnAnnotationToolMoveForm last put it.
        if (FAnnotationPoint.X < cUnsetPoint && FAnnotationPoint.Y < cUnsetPoint) {
            tool->SetBounds(int(std::trunc(FAnnotationPoint.X)), int(std::trunc(FAnnotationPoint.Y)), FAnnotationSize.X,
                            FAnnotationSize.Y);
        } else {
            const TPointF at = ScrollBoxShare->LocalToScreen({20, 0});
            tool->SetBounds(int(at.X), int(at.Y), FAnnotationSize.X, FAnnotationSize.Y);
        }
    });
}

void TFormShare::ShowAnnotator() {
    Guarded(this, u"ShowAnnotator", [&] {
        if (IsCapturedHere()) return;
        TvxAnnotator* a = Annotator();
        if (!a) return;
        PaintBoxAnnotator->SetVisible(true);
        a->Show(PaintBoxAnnotator, false);
        a->ShowAnnotations();
        FResetAnnotator = true;
        UpdateAnnotator();
    });
}

void TFormShare::HideAnnotator() {
    Guarded(this, u"HideAnnotator", [&] {
        if (TvxAnnotator* a = Annotator()) a->Hide();
        // Runs even when there is no annotator, so the overlay disappears and stops taking mouse
        // input in either case.
        PaintBoxAnnotator->SetVisible(false);
        PaintBoxAnnotator->SetHitTest(false);
    });
}

void TFormShare::HideAnnotationTool() {
    Guarded(this, u"HideAnnotationTool", [&] {
        const bool ownLive = FShare && FShare->GetIsLiveShare() && HasShareLogic() && ShareLogic()->IsOwner(FShareDN);
        // The owner's own live share keeps its annotator showing; just the tool window is closed.
        if (!ownLive) HideAnnotator();
        if (TFormAnnotationTool* tool = ProgramTool()) {
            TvxAnnotator* mine = Annotator();
            // A tool bound to some other annotator is detached here, before closing. One bound to
            // this window's annotator is detached by its OnClose handler.
            if (tool->GetAnnotator() != mine) tool->UpdateAnnotator(nullptr, nullptr, nullptr);
            tool->Close();
        }
        if (FConference) FConference->GetShares().SetResampleRedraw(FShareDN);
    });
}

// The window goes: the tool window lets go of this share's annotator and closes.
void TFormShare::ReleaseAnnotationTool() {
    Guarded(this, u"ReleaseAnnotationTool", [&] {
        // The timer stops first, so no further tick reaches the annotator while the window is
        // being taken down.
        if (TimerAnnotator) TimerAnnotator->SetEnabled(false);
        TFormAnnotationTool* tool = ProgramTool();
        ToolOwner() = nullptr;
        if (!tool) return;
        tool->UpdateAnnotator(nullptr, nullptr, nullptr);
        // These handlers capture this window and would dangle after it is destroyed. OnClose stays
        // set on purpose: it captures nothing and is what resets ProgramTool when Close runs.
        tool->OnIsMoveForm = nullptr;
        tool->OnMoveForm = nullptr;
        tool->OnButtonCloseClick = nullptr;
        tool->Close();
    });
}

bool TFormShare::IsAnnotationToolMoveForm(TObject*, const TPointF&) {
    return true;
}

void TFormShare::OnAnnotationToolMoveForm(TObject*, const TPointF& lDPoint) {
    Guarded(this, u"OnAnnotationToolMoveForm", [&] {
        TFormAnnotationTool* tool = ProgramTool();
        if (!tool) return;
        // The movement is cut towards zero to whole pixels: from 100, a step of 3.7 gives 103 and
        // a step of -3.7 gives 97. The resulting place is stored in FAnnotationPoint for the next
        // time the tool is shown.
        const int left = tool->GetLeft() + int(std::trunc(lDPoint.X));
        const int top = tool->GetTop() + int(std::trunc(lDPoint.Y));
        tool->SetBounds(left, top, tool->GetWidth(), tool->GetHeight());
        FAnnotationPoint = TPointF(float(left), float(top));
    });
}

// The tool window's Close ends annotation on the window as its Close action does: a tool window closed
// alone would leave the box ticked and the picture taken by the editor.
void TFormShare::OnAnnotationToolButtonCloseClick(TObject* Sender) {
    AnnotationToolAction(Sender, ataClose);
}

void TFormShare::AnnotationToolAction(TObject*, TAnnotationToolbarAction lAction) {
    Guarded(this, u"AnnotationToolAction", [&] {
        if (FReleased) return;
        switch (lAction) {
        case ataClose:
            // Clears the tick without starting the change handler, so the hiding and closing are
            // done once, by the lines below.
            SetAnnotationChecked(false);
            HideAnnotator();
            if (TFormAnnotationTool*& tool = ProgramTool()) {
                tool->UpdateAnnotator(nullptr, nullptr, nullptr);
                tool->Close();
            }
            RedrawAndActivate();
            UpdateControls();
            break;
        case ataSetEditMode:
            SetAnnotationChecked(true);
            // An annotator already in edit mode is not shown again. ShowAnnotator uses up
            // FResetAnnotator in its own update, so the flag is raised again below to refresh the
            // scale after the redraw.
            if (TvxAnnotator* a = Annotator(); a && !a->GetEditMode()) ShowAnnotator();
            RedrawAndActivate();
            FResetAnnotator = true;
            UpdateAnnotator();
            UpdateControls();
            break;
        // Does the same as closing, except that the tool window stays open and bound, ready to
        // switch back to editing.
        case ataSetViewMode:
            SetAnnotationChecked(false);
            HideAnnotator();
            RedrawAndActivate();
            UpdateControls();
            break;
        case ataSetAnnotateMode:
            if (FConference) FConference->GetShares().SetResampleRedraw(FShareDN);
            break;
        case ataStartAnnotateMode:
        case ataStartFileChoise:
        case ataEndFileChoice:
            break;
        }
    });
}

void TFormShare::UpdateAnnotator() {
    Guarded(this, u"UpdateAnnotator", [&] {
        if (!FConference || IsCapturedHere()) return;
        // Either flag lets the update through. FResetAnnotator is used up by one call, while
        // FResetAnnotatorImmediately is not cleared here, so each call refreshes as long as it is
        // set.
        if (!FResetAnnotator && !FResetAnnotatorImmediately) return;
        FResetAnnotator = false;
        float x = 0, y = 0;
        TConferenceShares& shares = FConference->GetShares();
        // The scale is passed on just when the conference can supply a zoom for this share; x and
        // y have no meaning otherwise.
        if (shares.GetResampleZoom(FShareDN, x, y)) shares.UpdateAnnotator(FShareDN, x, y);
    });
}

void TFormShare::UpdateAnnotatorAndPointer() {
    Guarded(this, u"UpdateAnnotatorAndPointer", [&] {
        // Pointers are refreshed on every call, but the scale follows just when a reset was
        // requested.
        if (TvxAnnotator* a = Annotator()) a->UpdatePointers();
        UpdateAnnotator();
    });
}

void TFormShare::TimerAnnotatorTimer(TObject*) {
    UpdateAnnotatorAndPointer();
}

void TFormShare::AnnotatorUpdatePointerPos(TvxAnnotator*, TvxAnnotatorUpdatePointerPosArgs& lArgs) {
    Guarded(this, u"AnnotatorUpdatePointerPos", [&] {
        const bool owner = HasShareLogic() && ShareLogic()->IsOwner(FShareDN);
        // Decided before the minimized check, so a loopback request gets its answer even when the
        // position is parked off screen.
        if (lArgs.InForLoopback) lArgs.OutShowInLoopback = !owner;
        if (vxPlatform().IsMinimizedApp()) {
            // With the program minimized there is no picture to point at, so both coordinates go
            // far outside the screen area.
            lArgs.OutScreenX = lArgs.OutScreenY = cMinimizedPointer;
            return;
        }
        const int32_t angle = HasShareLogic() ? ShareLogic()->GetShares()->GetRotate(FShareDN, -1) : 0;
        TPointF source(lArgs.InX, lArgs.InY);
        // A quarter turn swaps the axes: at 90 or 270 degrees an input of (1000, 3000) becomes
        // (3000, 1000). Other angles keep the order.
        if (angle == 90 || angle == 270) source = TPointF(lArgs.InY, lArgs.InX);
        if (FShare && FrameShareMenus->GetIsScroll() && FConference) {
            TConferenceShares& shares = FConference->GetShares();
            const float rw = float(shares.GetResampleWidth(FShareDN)), rh = float(shares.GetResampleHeight(FShareDN));
            // In scroll mode the share also receives the position in picture pixels. The virtual
            // grid is 4096 wide, so X 2048 on a picture 1920 pixels wide gives 1920 * 2048 / 4096
            // = 960.
            FShare->SetPointerPosition(int32_t(std::lround(rw * source.X / cVirtualSize)),
                                       int32_t(std::lround(rh * source.Y / cVirtualSize)), lArgs.UserID);
        }
        // The picture's rectangle on the screen, whichever way it is turned.
        const TPointF a = PaintBoxShare->LocalToScreen({0, 0});
        const TPointF b = PaintBoxShare->LocalToScreen({PaintBoxShare->GetWidth(), PaintBoxShare->GetHeight()});
        // Rotation can put the local origin at any corner, so the rectangle comes from the smaller
        // coordinates and the absolute differences. Corners (900, 100) and (100, 700) give left
        // 100, top 100, width 800 and height 600.
        const float left = std::min(a.X, b.X), top = std::min(a.Y, b.Y);
        const float width = std::abs(b.X - a.X), height = std::abs(b.Y - a.Y);
        const TPoint at = TvxAnnotator::VirtualToView(source, int32_t(std::floor(left)), int32_t(std::floor(top)),
                                                      int32_t(std::ceil(width)), int32_t(std::ceil(height)));
        // Kept inside the part of the picture the view shows.
        const TSizeF view = ScrollBoxShare->GetViewportSize();
        const TPointF v1 = ScrollBoxShare->LocalToScreen({0, 0});
        const TPointF v2 = ScrollBoxShare->LocalToScreen({view.Width, view.Height});
        // A pointer on a part that is scrolled away rests at the nearest edge: with a view from
        // 200 to 1000, an X of 1200 becomes 1000. Rounding the near corner down and the far one up
        // keeps the lower bound from passing the upper one, as std::clamp requires.
        lArgs.OutScreenX = std::clamp(at.X, int32_t(std::floor(v1.X)), int32_t(std::ceil(v2.X)));
        lArgs.OutScreenY = std::clamp(at.Y, int32_t(std::floor(v1.Y)), int32_t(std::ceil(v2.Y)));
    });
}
