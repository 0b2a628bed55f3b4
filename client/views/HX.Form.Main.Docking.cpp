// The main window's floating windows for the video area and the chat panel, the drag of the video area out
// of its container, and the dock zones a drag or a move of the floating video window lights and drops on.
#include <algorithm>
#include <cmath>

#include "client/logic/HX.LayoutManager.h"
#include "client/model/HX.MainWindow.Layout.h"
#include "client/views/HX.DragAndDropManager.h"
#include "client/views/HX.FloatedForm.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Chats.h"
#include "client/views/HX.Frame.Video.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/rtl/Threads.h"

namespace {

constexpr float cDragFrameSize = 3;
constexpr TAlphaColor cDragFrameColor = 0xFF3399FF;
constexpr float cDragOpacity = 0.5f;
constexpr float cFadeSeconds = 0.1f;
// The side menu's width when the classic layout's videos float away.
constexpr float cSideMenuWidthAfterClassic = 400;

// The point 0,0 in FDragStartPoint means that no drag is under way; the move and drag handlers
// test for it before they measure a distance.
bool IsOrigin(const TPointF& p) {
    return p.X == 0 && p.Y == 0;
}

// Each edge is cut towards zero by itself, so the size can shift by a pixel: a left of 10.9 and a
// right of 110.2 become 10 and 110, a width of 100 instead of 99.3.
TRect TruncRect(const TRectF& r) {
    return {int32_t(r.Left), int32_t(r.Top), int32_t(r.Right), int32_t(r.Bottom)};
}

} // namespace

// ---------------------------------------------------------------- the floating windows

TvxSamplingFloatedForm* TFormMain::CreateFloatingForm(TControl* lControl, const TRect& lClient) {
    auto* f = new TvxSamplingFloatedForm(this);
    f->SetKeepOriginalSizeOnReset(true);
    f->SetFormStyle(TFormStyle::StayOnTop);
    f->SetPosition(TFormPosition::Designed);
    // The panel comes with the size asked for, so the window opens around it at that size.
    if (lClient.Width() > 0 && lClient.Height() > 0) lControl->SetSize(float(lClient.Width()), float(lClient.Height()));
    f->SetControl(lControl);
    f->Show();
    // Placing comes after Show because it works from the outer and client sizes the window has at
    // that moment.
    PlaceFloatingForm(*f, lClient);
    return f;
}

// lClient is the area wanted inside the window, while SetBounds takes the outer bounds, so both
// current sizes go into the conversion.
void TFormMain::PlaceFloatingForm(TvxSamplingFloatedForm& lForm, const TRect& lClient) {
    const TRect r = FloatingWindowBounds(lClient, {lForm.GetWidth(), lForm.GetHeight()},
                                         {lForm.GetClientWidth(), lForm.GetClientHeight()});
    // At least one pixel each way, so an empty rectangle cannot give the window a zero or negative
    // size.
    lForm.SetBounds(r.Left, r.Top, std::max(1, r.Width()), std::max(1, r.Height()));
}

// The first call makes the window, moves the video area into it and switches to loShare. Later
// calls find the window in the field and just minimise it or restore and place it.
void TFormMain::FloatVideos(const TRect& lBounds) {
    Guarded(this, u"FloatVideos", [&] {
        if (!FFloatedVideoAreaForm) {
            TvxSamplingFloatedForm* f = CreateFloatingForm(FFrameVideo, lBounds);
            FFloatedVideoAreaForm = f;
            FFrameVideo->ButtonFloat->SetVisible(false);
            FFrameVideo->ButtonDock->SetVisible(true);
            f->SetCaption(Tr(u"Videos"));
            // The handlers are attached after CreateFloatingForm has shown and placed the window,
            // so that first placement does not reach them.
            f->OnMoveStart = MakeMethod(this, &TFormMain::FloatedVideoMoveStart);
            f->OnMove = MakeMethod(this, &TFormMain::FloatedVideoMove);
            f->OnMoveEnd = MakeMethod(this, &TFormMain::FloatedVideoMoveEnd);
            f->OnClose = MakeMethod(this, &TFormMain::FloatedVideoClose);
            f->SetOnSample(MakeMethod(this, &TFormMain::FloatedVideoSample));
            // Noted before the switch to loShare, since the side menu's width has to be set again
            // after it.
            const bool classic = FCurrentLayout == loClassic;
            if (classic) {
                ButtonSideMenu->SetIsChecked(true);
                LayoutSideMenu->SetWidth(cSideMenuWidthAfterClassic);
            }
            UpdateLayoutMenus();
            LayoutManager()->SetLayout(loShare);
            // The manager's relative width comes back a pixel short after its round trip.
            if (classic && ButtonSideMenu->GetIsChecked()) LayoutSideMenu->SetWidth(cSideMenuWidthAfterClassic);
        }
        // The layout change above runs through the layout manager, and DockVideos clears this
        // field, so it is tested again before use.
        if (!FFloatedVideoAreaForm) return;
        // Such a rectangle carries a request and not a place, so the method returns before
        // PlaceFloatingForm could take it for bounds.
        if (IsMinimizeRequest(lBounds)) {
            FFloatedVideoAreaForm->SetWindowState(wsMinimized);
            return;
        }
        FFloatedVideoAreaForm->SetWindowState(wsNormal);
        PlaceFloatingForm(*FFloatedVideoAreaForm, lBounds);
    });
}

// Works as FloatVideos does, but leaves the main window's layout as it is.
void TFormMain::FloatChats(const TRect& lBounds) {
    Guarded(this, u"FloatChats", [&] {
        if (!FFloatedChatAreaForm) {
            // The panel is hidden while the side menu shows something other than the chat; without
            // this the new window could open with an invisible panel.
            FFrameChats->SetVisible(true);
            TvxSamplingFloatedForm* f = CreateFloatingForm(FFrameChats, lBounds);
            FFloatedChatAreaForm = f;
            FFrameChats->ButtonFloat->SetVisible(false);
            FFrameChats->ButtonDock->SetVisible(true);
            // Stands in the side menu for the chat that has left it, so it shows just while the
            // chat is the active panel there.
            RectangleChatFloating->SetVisible(FSideMenuActiveType == smtChat);
            f->SetCaption(Tr(u"Chats"));
            f->OnMoveEnd = MakeMethod(this, &TFormMain::FloatedChatMoveEnd);
            f->OnClose = MakeMethod(this, &TFormMain::FloatedChatClose);
            f->SetOnSample(MakeMethod(this, &TFormMain::FloatedChatSample));
        }
        if (IsMinimizeRequest(lBounds)) {
            FFloatedChatAreaForm->SetWindowState(wsMinimized);
            return;
        }
        FFloatedChatAreaForm->SetWindowState(wsNormal);
        PlaceFloatingForm(*FFloatedChatAreaForm, lBounds);
    });
}

void TFormMain::DockVideos() {
    Guarded(this, u"DockVideos", [&] {
        if (TvxSamplingFloatedForm* f = FFloatedVideoAreaForm) {
            // Cleared first, so code reached from the steps below sees the videos as docked, and a
            // nested call goes straight to the menu update.
            FFloatedVideoAreaForm = nullptr;
            // Detached before the window is hidden and released, so that its going does not come
            // back as a close, a move or a sample.
            f->OnClose = nullptr;
            f->OnMoveStart = nullptr;
            f->OnMove = nullptr;
            f->OnMoveEnd = nullptr;
            f->SetOnSample(nullptr);
            // The video area must be out of the window before the window is released, or it would
            // go with it as its child.
            f->ResetControl();
            FFrameVideo->SetParent(CurrentVideoContainer());
            FFrameVideo->SetAlign(TAlignLayout::Client);
            FFrameVideo->ButtonFloat->SetVisible(true);
            FFrameVideo->ButtonDock->SetVisible(false);
            // A window closed by its user is freed by that close.
            if (!FFloatedVideoClosing) {
                f->Hide();
                f->Release();
            }
            // The reload comes last, when the area is back in its container and its buttons are
            // switched.
            LayoutManager()->ReloadLayout(TvxLoadLayoutFlags{llDockVideos});
        }
        UpdateLayoutMenus();
    });
}

// Serves the docking that does not start with the window's own close, so it hides and releases the
// window itself. After a close by the user the field is already null and the method returns at
// once.
void TFormMain::DockChats() {
    Guarded(this, u"DockChats", [&] {
        TvxSamplingFloatedForm* f = FFloatedChatAreaForm;
        if (!f) return;
        FFloatedChatAreaForm = nullptr;
        f->OnClose = nullptr;
        f->OnMoveEnd = nullptr;
        f->SetOnSample(nullptr);
        f->ResetControl();
        FFrameChats->SetParent(LayoutSideMenuPanels);
        FFrameChats->SetAlign(TAlignLayout::Client);
        // Docked while another side menu panel is active, the chat stays hidden until it is
        // chosen.
        FFrameChats->SetVisible(FSideMenuActiveType == smtChat);
        FFrameChats->ButtonFloat->SetVisible(true);
        FFrameChats->ButtonDock->SetVisible(false);
        RectangleChatFloating->SetVisible(false);
        f->Hide();
        f->Release();
        LayoutManager()->ReloadLayout(TvxLoadLayoutFlags{llDockChats});
    });
}

// The button does not float or dock the area itself; the layout manager makes the switch and calls
// back into this form.
void TFormMain::FrameVideoSwitchFloat(TObject*) {
    Guarded(this, u"FrameVideoSwitchFloat", [&] { LayoutManager()->SwitchVideoPanelFloat(); });
}

void TFormMain::FrameChatsSwitchFloat(TObject*) {
    Guarded(this, u"FrameChatsSwitchFloat", [&] { LayoutManager()->SwitchChatPanelFloat(); });
}

void TFormMain::ButtonChatFloatingDockClick(TObject*) {
    Guarded(this, u"ButtonChatFloatingDockClick", [&] { LayoutManager()->SwitchChatPanelFloat(); });
}

void TFormMain::FloatedVideoClose(TObject* Sender, TCloseAction& Action) {
    // Set outside the guarded part, so the window is freed even when the code below returns early.
    Action = caFree;
    Guarded(this, u"FloatedVideoClose", [&] {
        if (Sender != FFloatedVideoAreaForm) return;
        // Tells DockVideos to leave out Hide and Release, since this close frees the window. It
        // stays set across both calls that may dock.
        FFloatedVideoClosing = true;
        // The layout manager docks the videos again (DockVideos) and the window returns to its layout.
        LayoutManager()->SwitchVideoPanelFloat();
        // If the switch has not docked the videos, this does, because the window is about to be
        // freed and must not take the area along or stay in the field.
        if (FFloatedVideoAreaForm == Sender) DockVideos();
        FFloatedVideoClosing = false;
        LayoutManager()->SetLayoutForVideoDocking();
    });
}

void TFormMain::FloatedVideoMoveStart(TCommonCustomForm* lSender, const TPointF&) {
    Guarded(this, u"FloatedVideoMoveStart", [&] {
        // Setting the start point arms FloatedVideoMove and FloatedVideoMoveEnd, which do nothing
        // without it.
        if (lSender == FFloatedVideoAreaForm) FDragStartPoint = GetMousePos();
    });
}

void TFormMain::FloatedVideoMove(TCommonCustomForm* lSender, const TPointF&) {
    Guarded(this, u"FloatedVideoMove", [&] {
        if (lSender != FFloatedVideoAreaForm || IsOrigin(FDragStartPoint)) return;
        const TPointF mouse = GetMousePos();
        // The dock zones are compared in the main window's client coordinates, the distance in
        // those of the screen.
        SetVideoDockArea(ScreenToClient(mouse), DragDistance(mouse));
    });
}

void TFormMain::FloatedVideoMoveEnd(TCommonCustomForm* lSender, const TPointF&) {
    Guarded(this, u"FloatedVideoMoveEnd", [&] {
        if (lSender != FFloatedVideoAreaForm || IsOrigin(FDragStartPoint)) return;
        const TPointF mouse = GetMousePos();
        // Measured before the start point is cleared, because DragDistance counts from it.
        const float distance = DragDistance(mouse);
        FDragStartPoint = {};
        // After a drop on a zone the floating window is gone; otherwise the layout manager is told
        // that it has moved.
        if (!HideVideoDockArea(ScreenToClient(mouse), distance)) LayoutManager()->UpdateFloatingVideosPanel();
    });
}

void TFormMain::FloatedVideoSample(TObject* Sender) {
    Guarded(this, u"FloatedVideoSample", [&] {
        if (Sender == FFloatedVideoAreaForm) LayoutManager()->UpdateFloatingVideosPanel();
    });
}

void TFormMain::FloatedChatClose(TObject* Sender, TCloseAction& Action) {
    Action = caFree;
    Guarded(this, u"FloatedChatClose", [&] {
        auto* f = dynamic_cast<TvxSamplingFloatedForm*>(Sender);
        if (!f || f != FFloatedChatAreaForm) return;
        // With the field cleared, a DockChats call coming out of the switch below returns at once.
        // The steps of docking are therefore done here, without Hide and Release, as caFree
        // disposes of the window.
        FFloatedChatAreaForm = nullptr;
        f->ResetControl();
        FFrameChats->ButtonFloat->SetVisible(true);
        FFrameChats->ButtonDock->SetVisible(false);
        FFrameChats->SetParent(LayoutSideMenuPanels);
        FFrameChats->SetAlign(TAlignLayout::Client);
        FFrameChats->SetVisible(FSideMenuActiveType == smtChat);
        RectangleChatFloating->SetVisible(false);
        LayoutManager()->SwitchChatPanelFloat();
    });
}

void TFormMain::FloatedChatMoveEnd(TCommonCustomForm*, const TPointF&) {
    Guarded(this, u"FloatedChatMoveEnd", [&] { LayoutManager()->UpdateFloatingChatPanel(); });
}

void TFormMain::FloatedChatSample(TObject*) {
    Guarded(this, u"FloatedChatSample", [&] { LayoutManager()->UpdateFloatingChatPanel(); });
}

// ---------------------------------------------------------------- dragging the video area

void TFormMain::InitializeDragAndDrop() {
    Guarded(this, u"InitializeDragAndDrop", [&] {
        FDDManager = std::make_unique<TvxDragAndDropManager>();
        FDDManager->SetFrameSizeOnDrag(int(cDragFrameSize));
        FDDManager->SetFrameColorOnDrag(cDragFrameColor);
        FDDManager->SetUseOverwrappedFrame(true);
        FDDManager->SetOpacityOnDrag(cDragOpacity);
        // Keeps the mouse moves coming to the video area after the pointer has left it with the
        // button down.
        FFrameVideo->SetAutoCapture(true);
        // A press on the video area's header, off its buttons, is the area's own: it starts the drag.
        FFrameVideo->PanelHeader->SetHitTest(false);
        FDDManager->AddControl(FFrameVideo);
        FDDManager->OnDragStart = MakeMethod(this, &TFormMain::DDDragStart);
        FDDManager->OnDrag = MakeMethod(this, &TFormMain::DDDrag);
        FDDManager->OnDragEnd = MakeMethod(this, &TFormMain::DDDragEnd);
        FDDManager->OnMouseEnter = MakeMethod(this, &TFormMain::DDMouseEnter);
        FDDManager->OnMouseLeave = MakeMethod(this, &TFormMain::DDMouseLeave);
    });
}

// The straight distance from the start of the drag: from 100,100 to 130,140 it is 50. It means
// something only while a start point is set, which the callers check first.
float TFormMain::DragDistance(const TPointF& lScreen) const {
    return std::hypot(lScreen.X - FDragStartPoint.X, lScreen.Y - FDragStartPoint.Y);
}

void TFormMain::DDDragStart(TObject*, TControl* lControl, const TRectF&, const TPointF& lPoint) {
    Guarded(this, u"DDDragStart", [&] {
        if (lControl != FFrameVideo) return;
        FDragStartPoint = lPoint;
        lControl->SetOpacity(cDragOpacity);
    });
}

void TFormMain::DDDrag(TObject*, TControl* lControl, const TRectF&, const TPointF& lPoint) {
    Guarded(this, u"DDDrag", [&] {
        if (lControl != FFrameVideo || IsOrigin(FDragStartPoint)) return;
        SetVideoDockArea(ScreenToClient(lPoint), DragDistance(lPoint));
    });
}

void TFormMain::DDDragEnd(TObject*, TControl* lControl, const TRectF& lScreenRect, const TPointF& lPoint,
                          bool& lReturnAnimation) {
    // The drop has three outcomes: on a dock zone the layout changes, with the pointer outside the
    // video container the area floats where it was dropped, and otherwise it stays where it is.
    Guarded(this, u"DDDragEnd", [&] {
        if (lControl != FFrameVideo) return;
        if (!IsOrigin(FDragStartPoint)) {
            lReturnAnimation = false;
            const float distance = DragDistance(lPoint);
            FDragStartPoint = {};
            // This call also does the docking. For an area that was not floating, DockVideos
            // merely updates the menus and the new layout does the rest.
            if (!HideVideoDockArea(ScreenToClient(lPoint), distance)) {
                const TRectF window = FormBoundsRect(this);
                // True as soon as one edge passes the main window: a frame reaching to 1250 does
                // so when the window ends at 1000.
                lReturnAnimation = !(lScreenRect.Left >= window.Left && lScreenRect.Top >= window.Top &&
                                     lScreenRect.Right <= window.Right && lScreenRect.Bottom <= window.Bottom);
                const TRectF container = GetControlScreenBounds(CurrentVideoContainer());
                // The pointer decides, not the frame, so a frame that sticks out of the container
                // does not float while the pointer is still inside.
                if (!container.Contains(lPoint)) {
                    FloatVideos(TruncRect(lScreenRect));
                    LayoutManager()->UpdateFloatingVideosPanel();
                }
            }
        }
        // Undoes the half opacity from DDDragStart, whatever the outcome of the drop.
        lControl->SetOpacity(1);
    });
}

void TFormMain::DDMouseEnter(TObject*, TControl* lControl) {
    if (lControl == FFrameVideo) FFrameVideo->FrameMouseEnter(lControl);
}

void TFormMain::DDMouseLeave(TObject*, TControl* lControl) {
    if (lControl == FFrameVideo) FFrameVideo->FrameMouseLeave(lControl);
}

// ---------------------------------------------------------------- the dock zones

namespace {

TRect ZoneRect(const TControl* lZone) {
    // A zone that is missing, or hidden itself or through a parent, yields an empty rectangle.
    if (!lZone || !lZone->ParentedVisible()) return {};
    const TRectF r = lZone->GetAbsoluteRect();
    return {int32_t(r.Left), int32_t(r.Top), int32_t(r.Right), int32_t(r.Bottom)};
}

} // namespace

// Has two uses: with lFromCurrent false it is called on each move and starts a fade only from a
// bar at rest; with true it starts from whatever opacity the bar has, as at the end of a drag.
void TFormMain::FadeDockBar(TvxRectangle* lBar, bool lIn, bool lFromCurrent) {
    const float opacity = lBar->GetOpacity();
    // A bar halfway, say at 0.4, is left alone in both directions, so repeated moves do not
    // restart a running fade.
    if (!lFromCurrent && (lIn ? opacity > 0 : opacity < 1)) return;
    // Earlier animations are halted where they are, so that two never drive the same opacity.
    for (TFmxObject* child : lBar->GetChildren())
        if (auto* running = dynamic_cast<TFloatAnimation*>(child)) running->StopAtCurrent();
    auto* a = new TFloatAnimation(lBar);
    a->SetParent(lBar);
    a->PropertyName = u"Opacity";
    a->Duration = cFadeSeconds;
    a->Interpolation = TInterpolationType::Linear;
    // Read again here, after the halt above. The fixed starts of 0.1 and 0.9 lie just past the
    // resting values 0 and 1, so the test above turns further moves away once the fade has begun.
    a->StartValue = lFromCurrent ? lBar->GetOpacity() : (lIn ? 0.1f : 0.9f);
    a->StopValue = lIn ? 1.0f : 0.0f;
    // Freed once finished, unless its control went first and took it along.
    a->OnFinish = [a](TObject*) {
        // Queued because the animation is still inside its own OnFinish here; if it is gone by
        // then, the delete gets null and does nothing.
        TThread::ForceQueue(nullptr, [weak = TWeak<TFloatAnimation>(a)] { delete weak.Get(); });
    };
    a->Start();
}

void TFormMain::SetVideoDockArea(const TPointF& lPoint, float lDistance) {
    Guarded(this, u"SetVideoDockArea", [&] {
        const TDockZoneRects zones{ZoneRect(LayoutVideoDockTop), ZoneRect(LayoutVideoDockLeft),
                                   ZoneRect(LayoutVideoDockRight), ZoneRect(LayoutSideVideoDockTop)};
        const TDockZoneHits hits = HitDockZones(zones, {lPoint.X, lPoint.Y}, lDistance, FCurrentLayout);
        // Same order as the zones above: hits[i] belongs to bars[i], so a change to one list needs
        // the same change in the other.
        TvxRectangle* const bars[] = {RectangleVideoDockTop, RectangleVideoDockLeft, RectangleVideoDockRight,
                                      RectangleSideVideoDockTop};
        for (size_t i = 0; i < cVideoDockZoneCount; ++i)
            FadeDockBar(bars[i], hits[i], false);
    });
}

// Ends a drag: puts the bars out and, if the drop hits a zone, docks the videos and sets that
// zone's layout. Returns true only when it has docked.
bool TFormMain::HideVideoDockArea(const TPointF& lPoint, float lDistance) {
    return Guarded(this, u"HideVideoDockArea", false, [&] {
        const TDockZoneRects zones{ZoneRect(LayoutVideoDockTop), ZoneRect(LayoutVideoDockLeft),
                                   ZoneRect(LayoutVideoDockRight), ZoneRect(LayoutSideVideoDockTop)};
        const TDockZoneHits hits = HitDockZones(zones, {lPoint.X, lPoint.Y}, lDistance, FCurrentLayout);
        // Fading from the current opacity also catches bars that are still on their way in.
        for (TvxRectangle* bar :
             {RectangleVideoDockTop, RectangleVideoDockLeft, RectangleVideoDockRight, RectangleSideVideoDockTop})
            FadeDockBar(bar, false, true);
        // Filled in by DropDockZone, and read only when that returns true.
        TVideoDockZone zone;
        if (!DropDockZone(hits, zone)) return false;
        // Docking goes first, so the new layout is applied with the video area back in the main
        // window.
        DockVideos();
        LayoutManager()->SetLayout(DockZoneLayout(zone));
        return true;
    });
}
