// The guidance overlay: its frame lays out the five steps from the main window's buttons, its form
// covers the main window while the tips are open.
#include "client/views/HX.Form.Guidance.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/views/HX.Form.Main.h"
#include "common/Shared.Settings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "platform/fmx/FMX.Build.h"

namespace {

// Set just before ShowModal and cleared when it returns, so a non-null value means an overlay is
// open or opening. The static methods reach the overlay through it, and ShowGuidance refuses to
// open a second one while it is set.
TFormGuidance* gGuidance = nullptr;
// The main window the overlay was shown automatically for: at most once in its life (one per run in the
// program); a weak reference, so a later main window (tests) starts afresh.
TFmxWeakRef& ShownAutomaticallyFor() {
    static TFmxWeakRef main;
    return main;
}

constexpr float cCoverOpacity = 0.65f;
constexpr float cBubbleOpacity = 0.2f;
// The arrow meets the bubble this far from its left edge.
constexpr float cLineAnchorX = 150;
// Five rings at a gap of 2 make the border reach 10 units beyond the hole on each side;
// UpdateControls computes that from these two constants.
constexpr int cBorderRings = 5;
constexpr float cBubbleGap = 8;
constexpr float cBorderRingGap = 2;
// How often the overlay checks that it still covers the main window (moved, maximised late).
constexpr uint32_t cFollowMs = 100;

// A rectangle with no width or no height counts as empty, negative sizes included. StepData uses
// this to drop a step whose button has no area.
bool IsEmptyRect(const TRectF& r) {
    return r.Width() <= 0 || r.Height() <= 0;
}

// Steps count from 0 in the code but from 1 in control names: N(u"Layout", 0, u"Border") gives
// "Layout1Border".
String N(const char16_t* lPrefix, int lStep, const char16_t* lSuffix = u"") {
    return String(lPrefix) + IntToStr(lStep + 1) + lSuffix;
}

} // namespace

// The dimmed cover: black over the whole frame but for the visible holes, cut by one even-odd path.
class TGuidanceCover : public TRectangle {
  public:
    explicit TGuidanceCover(TFrameGuidance& lFrame) : TRectangle(&lFrame), FFrame(lFrame) {}

  protected:
    void Paint() override {
        // A point inside a hole lies in two rectangles of the path, the frame's and the hole's, so
        // the even-odd rule leaves it unpainted. The hole bounds can be used as they are because
        // the cover fills LayoutBase, which is also the parent of the holes.
        TPathData path;
        path.AddRectangle(GetLocalRect());
        for (TvxLayout* hole : FFrame.Layouts)
            if (hole && hole->GetVisible()) path.AddRectangle(hole->GetBoundsRect());
        GetCanvas()->Fill = TBrush(TBrushKind::Solid, TAlphaColors::Black);
        // FillPath takes its opacity as an argument, so the cover's own opacity has to be handed
        // over here or the black would be solid.
        GetCanvas()->FillPath(path, GetAbsoluteOpacity());
    }

  private:
    TFrameGuidance& FFrame;
};

// The main window painted under the cover, so its buttons show through the holes on any desktop.
class TGuidanceBackdrop : public TControl {
  public:
    using TControl::TControl;
    // Not owned. Nothing is painted while it is null, which is the state until SetBackdrop is
    // called.
    TCommonCustomForm* Form = nullptr;

  protected:
    void Paint() override {
        if (!Form) return;
        TCanvas& c = *GetCanvas();
        c.Fill = Form->GetFill();
        c.FillRect(GetLocalRect(), 1);
        // Painting a child may leave another matrix on the canvas, so the backdrop's own is kept
        // and put back after each child; otherwise the next child could be drawn displaced.
        const TMatrix saved = c.GetMatrix();
        for (TFmxObject* child : Form->GetChildren())
            if (TControl* control = child->AsControl(); control && control->GetVisible()) {
                control->PaintTo(c, GetLocalRect());
                c.SetMatrix(saved);
            }
    }
};

// Works on plain numbers only. For a 40 by 40 target at (20, 30) and offset (8, 359), the hole is
// (20, 30, 60, 70), the bubble starts at (28, 429), and the line runs between x 40 and 178 and y
// 70 and 429, with PositiveLine false because 40 is left of 178.
TGuidanceStepPlace GuidanceStepPlace(float x0, float y0, float w, float h, const TPointF& lOffset) {
    TGuidanceStepPlace p;
    // A bubble never starts left of or above the frame.
    const float dx = std::max(lOffset.X, -x0), dy = std::max(lOffset.Y, -y0);
    p.Hole = TRectF(x0, y0, x0 + w, y0 + h);
    // The offset counts from the target's bottom-left corner, after the limit above. With x0 = 300
    // and an offset X of -525, dx becomes -300 and the bubble starts at 0.
    p.Bubble = TRectF(x0 + dx, y0 + h + dy, x0 + dx + TFrameGuidance::cBubbleWidth,
                      y0 + h + dy + TFrameGuidance::cBubbleHeight);
    // cx is the middle of the target and tx the point where the arrow meets the bubble; either may
    // lie further left, hence the min and fabs in the next line.
    const float cx = x0 + w / 2, tx = x0 + dx + cLineAnchorX;
    // The height equals dy, so the line needs a dy that is not negative. The offsets from StepData
    // all have a positive Y, and UpdateControls only ever increases it.
    p.Line = TRectF(std::min(cx, tx), y0 + h, std::min(cx, tx) + std::fabs(tx - cx), y0 + h + dy);
    p.PositiveLine = cx >= tx;
    return p;
}

// ---------------------------------------------------------------- the frame

TFrameGuidance::TFrameGuidance(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameGuidance");
    BuildControls();
    UILanguage().RegisterComponent(this, true);
    // Runs after BuildControls because it needs CheckBoxShow. With no stored answer the box keeps
    // the checked state it was built with.
    Guarded(this, u"Create", [&] {
        const THXSettingsDao& dao = GetSettingsDao();
        if (dao.ExistGuidanceVerification()) CheckBoxShow->SetIsChecked(dao.GetGuidanceVerification());
    });
}

TFrameGuidance::~TFrameGuidance() {
    UILanguage().UnregisterComponent(this);
}

void TFrameGuidance::BuildControls() {
    // Creation order is drawing order, later siblings on top: main window, dark cover, borders,
    // bubbles with arrows, then the check box and button. Moving a block in this method changes
    // what covers what.
    FBackdrop = Make<TGuidanceBackdrop>(this, this, u"Backdrop", TAlignLayout::Contents);
    LayoutBase = Make<TvxLayout>(this, this, u"LayoutBase", TAlignLayout::Contents);
    LayoutBase->OnResize = MakeMethod(this, &TFrameGuidance::LayoutBaseResize);
    // Owned by the frame but parented to LayoutBase, so that cover and holes share one coordinate
    // system.
    RectangleBase = new TGuidanceCover(*this);
    RectangleBase->SetName(u"RectangleBase");
    RectangleBase->SetAlign(TAlignLayout::Contents);
    RectangleBase->SetOpacity(cCoverOpacity);
    RectangleBase->SetHitTest(false);
    RectangleBase->SetParent(LayoutBase);
    for (int i = 0; i < cSteps; ++i) {
        // These layouts draw nothing themselves. They only hold the bounds and visibility that the
        // cover and the borders read.
        Layouts[size_t(i)] = Make<TvxLayout>(this, LayoutBase, N(u"Layout", i).c_str(), TAlignLayout::None);
        Layouts[size_t(i)]->SetVisible(false);
    }

    // The two providers are shared by the five lines, so a change to one shows on every line using
    // it. UpdateControls picks one per step.
    BezierLinePropertyProviderPositive = new TvxBezierLinePropertyProvider(this);
    BezierLinePropertyProviderNegative = new TvxBezierLinePropertyProvider(this);
    for (auto* provider : {BezierLinePropertyProviderPositive, BezierLinePropertyProviderNegative}) {
        TStrokeBrush stroke(TBrushKind::Solid, TAlphaColors::White);
        stroke.Thickness = 2;
        provider->SetStroke(stroke);
        provider->SetArrowLength(14);
    }
    // Positive: from the bubble (bottom-left) up to the hole (top-right). Negative, turned 180 degrees:
    // from the bubble (bottom-right) up to the hole (top-left).
    BezierLinePropertyProviderPositive->SetDir(TBezierLineDir::Positive);
    BezierLinePropertyProviderPositive->SetStartAngle(90);
    BezierLinePropertyProviderPositive->SetEndAngle(270);
    BezierLinePropertyProviderNegative->SetDir(TBezierLineDir::Negative);
    BezierLinePropertyProviderNegative->SetStartAngle(270);
    BezierLinePropertyProviderNegative->SetEndAngle(90);

    LayoutBorderContainer = Make<TvxLayout>(this, this, u"LayoutBorderContainer", TAlignLayout::Contents);
    LayoutBorderContainer->SetOpacity(cCoverOpacity);
    LayoutBorderContainer->SetHitTest(false);
    LayoutContents = Make<TvxLayout>(this, this, u"LayoutContents", TAlignLayout::Contents);
    LayoutContents->SetHitTest(false);
    for (int i = 0; i < cSteps; ++i) {
        const size_t s = size_t(i);
        TvxLayout* border =
            Make<TvxLayout>(this, LayoutBorderContainer, N(u"Layout", i, u"Border").c_str(), TAlignLayout::None);
        border->SetVisible(false);
        // Each rectangle becomes the parent of the next, so opacities multiply down the chain: 0.2
        // for the first, 0.04 for the second, and so on, all further reduced by the container's
        // 0.65.
        TControl* ring = border;
        for (int r = 0; r < cBorderRings; ++r) {
            auto* rect = Make<TvxRectangle>(this, ring, (N(u"Rectangle", i, u"Border") + IntToStr(r + 1)).c_str(),
                                            TAlignLayout::Client);
            rect->SetOpacity(cBubbleOpacity);
            // The fill is copied, changed and set back, which keeps its other properties. Without
            // a fill the button inside the border stays visible.
            TBrush noFill = rect->GetFill();
            noFill.Kind = TBrushKind::None;
            rect->SetFill(noFill);
            rect->SetStrokeColor(TAlphaColors::White);
            rect->SetStrokeThickness(cBorderRingGap);
            rect->SetHitTest(false);
            ring = rect;
        }
        LayoutBorder[s] = border;

        LayoutLine[s] = Make<TvxLayout>(this, LayoutContents, N(u"LayoutLine", i).c_str(), TAlignLayout::None);
        LayoutLine[s]->SetVisible(false);
        BezierLine[s] = Make<TvxBezierLine>(this, LayoutLine[s], N(u"vxBezierLine", i).c_str(), TAlignLayout::Client);
        BezierLine[s]->SetHitTest(false);

        auto* bubble = Make<TvxRectangle>(this, LayoutContents, N(u"LayoutContent", i).c_str(), TAlignLayout::None);
        bubble->SetVisible(false);
        // The alpha byte comes first: 0x33 is 51 of 255, a black at 20 percent. Setting it in the
        // colour and not as the control's opacity keeps the white labels inside at full strength.
        bubble->SetFillColor(0x33000000);
        TStrokeBrush noStroke = bubble->GetStroke();
        noStroke.Kind = TBrushKind::None;
        bubble->SetStroke(noStroke);
        bubble->XRadius = bubble->YRadius = 6;
        bubble->GetPadding().SetRect({16, 10, 16, 10});
        bubble->SetHitTest(false);
        LayoutContentN[s] = bubble;
        // Only the first three steps can carry a number. LabelNo has three entries to match, so
        // code that loops over the steps must check its size before indexing.
        if (i < 3) {
            auto* number = Make<TvxLabel>(this, bubble, N(u"Label", i, u"No").c_str(), TAlignLayout::Left);
            number->SetStyleLookup(u"ExLargeLabelStyle");
            number->SetFontColor(TAlphaColors::White);
            number->SetWidth(36);
            LabelNo[s] = number;
        }
        auto* message = Make<TvxLabel>(this, bubble, N(u"Label", i, u"Message").c_str(), TAlignLayout::Client);
        message->SetStyleLookup(u"LargeLabelStyle");
        message->SetFontColor(TAlphaColors::White);
        message->SetWordWrap(true);
        LabelMessage[s] = message;
    }

    LayoutAction = Make<TvxLayout>(this, this, u"LayoutAction", TAlignLayout::None);
    // Only the size is fixed here; UpdateControls sets the position, since it depends on the
    // frame's size.
    LayoutAction->SetSize(420, 40);
    CheckBoxShow = Make<TvxCheckBox>(this, LayoutAction, u"CheckBoxShow", TAlignLayout::Client);
    CheckBoxShow->SetText(u"Do not show this again");
    CheckBoxShow->SetFontColor(TAlphaColors::White);
    CheckBoxShow->SetIsChecked(true);
    ButtonClose = Make<TvxButton>(this, LayoutAction, u"ButtonClose", TAlignLayout::Right);
    ButtonClose->SetWidth(120);
    ButtonClose->GetMargins().SetRect({0, 4, 0, 4});
    ButtonClose->SetText(u"Close Tips");
    ButtonClose->OnClick = MakeMethod(this, &TFrameGuidance::ButtonCloseClick);
}

void TFrameGuidance::SetBackdrop(TCommonCustomForm* lForm) {
    // Only the pointer is kept, so the form must outlive the frame or be replaced before it goes.
    FBackdrop->Form = lForm;
    FBackdrop->Repaint();
}

// The border is not touched here: UpdateControls copies its visibility from the hole once all
// steps are done.
void TFrameGuidance::HideStep(int lStep) {
    const size_t s = size_t(lStep);
    Layouts[s]->SetVisible(false);
    LayoutContentN[s]->SetVisible(false);
    LayoutLine[s]->SetVisible(false);
    if (s < LabelNo.size()) LabelNo[s]->SetVisible(false);
}

void TFrameGuidance::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        // Moving controls can raise a resize, which calls this method again through
        // LayoutBaseResize. The nested call is dropped so that it can't disturb the pass under
        // way.
        if (FUpdating) return;
        FUpdating = true;
        // Clears the flag on every way out, exceptions included. If it stayed set, each later
        // update would return at once.
        struct TDone {
            bool& Flag;
            ~TDone() { Flag = false; }
        } done{FUpdating};
        // Starts again at 0 on each pass and is handed from step to step by reference, so the
        // steps must be asked in ascending order.
        int32_t counter = 0;
        for (int i = 0; i < cSteps; ++i) {
            const size_t s = size_t(i);
            TRectF target;
            TPointF offset;
            String message;
            bool shown = false;
            // A failing step hides that step only.
            Guarded(this, u"UpdateControls", [&] {
                // The handler is tested first because calling an empty std::function throws; a
                // step without one is simply hidden.
                shown = OnGuidanceGetButtonData[s] && OnGuidanceGetButtonData[s](target, counter, offset, message);
            });
            if (!shown) {
                HideStep(i);
                continue;
            }
            // The target comes in main-window coordinates. They serve as absolute ones here
            // because the overlay form lies exactly over the main window's client area.
            const TPointF topLeft = LayoutBase->AbsoluteToLocal(target.TopLeft());
            TGuidanceStepPlace place = GuidanceStepPlace(topLeft.X, topLeft.Y, target.Width(), target.Height(), offset);
            // The offsets were chosen for the buttons' designed places; where ours put a bubble over one
            // shown before, it moves down below that one, so no text lies on another.
            for (int j = 0; j < i; ++j) {
                const TvxRectangle* earlier = LayoutContentN[size_t(j)];
                if (!earlier->GetVisible()) continue;
                const TRectF e = earlier->GetBoundsRect();
                if (TRectF::Intersect(e, place.Bubble).IsEmpty()) continue;
                // With an earlier bubble ending at 539 and this one starting at 500, the offset
                // grows by 539 + 8 - 500 = 47 and the bubble moves to 547. An overlap means the
                // top is above the earlier bottom, so each move goes down and the repeated search
                // comes to an end.
                offset.Y += e.Bottom + cBubbleGap - place.Bubble.Top;
                // The whole place is computed anew, not just the bubble, so that the arrow
                // stretches to the new position.
                place = GuidanceStepPlace(topLeft.X, topLeft.Y, target.Width(), target.Height(), offset);
                j = -1; // check the earlier ones again at the new place
            }
            Layouts[s]->SetBoundsRect(place.Hole);
            LayoutContentN[s]->SetBoundsRect(place.Bubble);
            LayoutLine[s]->SetBoundsRect(place.Line);
            BezierLine[s]->SetPropertyProvider(place.PositiveLine ? BezierLinePropertyProviderPositive
                                                                  : BezierLinePropertyProviderNegative);
            // The turn must match the provider chosen above: the negative one is set up for a line
            // rotated by 180 degrees.
            BezierLine[s]->SetRotationAngle(place.PositiveLine ? 0 : 180);
            Layouts[s]->SetVisible(true);
            LayoutContentN[s]->SetVisible(true);
            LayoutLine[s]->SetVisible(true);
            if (s < LabelNo.size()) {
                // A count of 0 means the step is unnumbered, which is how StepData answers for
                // participants.
                LabelNo[s]->SetVisible(counter > 0);
                LabelNo[s]->SetText(IntToStr(counter));
            }
            LabelMessage[s]->SetText(message);
        }
        // A separate pass, so hidden steps, which leave the loop above early, get their borders
        // hidden too. A 40 by 40 hole gets a 60 by 60 border.
        for (int i = 0; i < cSteps; ++i) {
            const size_t s = size_t(i);
            const float ring = cBorderRings * cBorderRingGap;
            LayoutBorder[s]->SetBoundsRect(Layouts[s]->GetBoundsRect().Inflate(ring, ring));
            LayoutBorder[s]->SetVisible(Layouts[s]->GetVisible());
        }
        // Centred, 24 above the bottom edge: in a 1000 by 700 frame the bar goes to (290, 636).
        LayoutAction->SetPosition(
            {(GetWidth() - LayoutAction->GetWidth()) / 2, GetHeight() - LayoutAction->GetHeight() - 24});
        LayoutBase->Repaint();
        Repaint();
    });
}

void TFrameGuidance::ShowGuidance() {
    Guarded(this, u"ShowGuidance", [&] {
        // Laid out before it becomes visible, so the frame never appears with old positions. A
        // call on a frame already showing only refreshes the layout.
        UpdateControls();
        if (GetVisible()) return;
        SetVisible(true);
        if (OnShowGuidance) OnShowGuidance(this);
    });
}

void TFrameGuidance::HideGuidance() {
    Guarded(this, u"HideGuidance", [&] {
        // Makes a repeated hide do nothing, so the answer is stored and OnHideGuidance raised once
        // per showing.
        if (!GetVisible()) return;
        SetVisible(false);
        // Stored on every way of hiding, also when an event and not the button closes the tips,
        // and before the handler that ends the modal state.
        GetSettingsDao().SetGuidanceVerification(CheckBoxShow->GetIsChecked());
        if (OnHideGuidance) OnHideGuidance(this);
    });
}

void TFrameGuidance::LayoutBaseResize(TObject*) {
    UpdateControls();
}

void TFrameGuidance::ButtonCloseClick(TObject*) {
    HideGuidance();
}

// ---------------------------------------------------------------- the form

TFormGuidance::TFormGuidance(TFormMain* lMainForm)
    : TForm(lMainForm), FMainForm(lMainForm), FWindowState(lMainForm->GetWindowState()) {
    SetName(u"FormGuidance");
    SetCaption(u"Tips");
    SetBorderStyle(TFormBorderStyle::None);
    SetFormStyle(TFormStyle::StayOnTop);
    FrameGuidance = new TFrameGuidance(this);
    FrameGuidance->SetAlign(TAlignLayout::Client);
    // Must start hidden: ShowGuidance returns early for a visible frame and would not raise
    // OnShowGuidance.
    FrameGuidance->SetVisible(false);
    FrameGuidance->SetParent(this);
    FrameGuidance->SetBackdrop(lMainForm);
    Guarded(this, u"Create", [&] {
        // The tips explain the window as it stands: not in full screen, in front, maximised.
        LayoutManager()->SetFullScreen(false);
        // FWindowState was read in the initialiser list, before these changes, so FrameHide can
        // restore the state the user had.
        FMainForm->SetWindowState(wsNormal);
        FMainForm->BringToFront();
        FMainForm->SetWindowState(wsMaximized);
    });
    UILanguage().RegisterComponent(this, true);
    Guarded(this, u"Create", [&] {
        // Either event closes the tips. The destructor must unregister the same pairs, since the
        // handlers point to this form.
        for (const int32_t event : {cEventFullScreenOn, cEventConferenceClosed})
            EventDispatcher()->RegisterEvent(event, MakeMethod(this, &TFormGuidance::DispatcherHide), String());
        // The handlers are in place before DoShow, which asks for the step data for the first
        // visible layout.
        FrameGuidance->OnHideGuidance = MakeMethod(this, &TFormGuidance::FrameHide);
        for (int i = 0; i < TFrameGuidance::cSteps; ++i)
            FrameGuidance->OnGuidanceGetButtonData[size_t(i)] =
                [this, i](TRectF& t, int32_t& c, TPointF& o, String& m) { return StepData(i, t, c, o, m); };
    });
    FFollowTimer = std::make_unique<TTimer>();
    FFollowTimer->SetInterval(cFollowMs);
    FFollowTimer->OnTimer = MakeMethod(this, &TFormGuidance::FollowMainForm);
    // Called once directly so that the form has its bounds before it is shown, without waiting for
    // the first timer tick.
    FollowMainForm(this);
}

TFormGuidance::~TFormGuidance() {
    // Needed when ShowModal throws, because the line clearing the pointer is then skipped. The
    // comparison matters as well: a form deleted late must not clear the pointer to a newer
    // overlay.
    if (gGuidance == this) gGuidance = nullptr;
    // Stopped first, so no tick can reach a form that is partly torn down.
    FFollowTimer.reset();
    UILanguage().UnregisterComponent(this);
    if (HasEventDispatcher())
        for (const int32_t event : {cEventFullScreenOn, cEventConferenceClosed})
            EventDispatcher()->UnRegisterEvent(event, MakeMethod(this, &TFormGuidance::DispatcherHide));
}

void TFormGuidance::DoShow() {
    TForm::DoShow();
    FrameGuidance->ShowGuidance();
}

// Covers the main window's client area, and lays the steps out again when it moved or changed size.
void TFormGuidance::FollowMainForm(TObject*) {
    Guarded(this, u"FollowMainForm", [&] {
        const TPointF position = FMainForm->ClientToScreen({0, 0});
        const TSizeF size{float(FMainForm->GetClientWidth()), float(FMainForm->GetClientHeight())};
        // The timer calls this about ten times a second, so an unchanged window must cost no new
        // layout.
        if (position == FMainFormPosition && size == FMainFormSize) return;
        FMainFormPosition = position;
        FMainFormSize = size;
        SetBounds(int(position.X), int(position.Y), int(size.Width), int(size.Height));
        // A hidden frame is skipped because ShowGuidance lays it out anyway.
        if (FrameGuidance->GetVisible()) FrameGuidance->UpdateControls();
    });
}

void TFormGuidance::FrameHide(TObject*) {
    Guarded(this, u"HideGuidance", [&] {
        // The timer stops before the window state is restored, so the closing overlay does not
        // follow the main window as it changes size. The result mrOk also lets ShowGuidance count
        // an automatic showing as done.
        FFollowTimer->SetEnabled(false);
        SetModalResult(mrOk);
        FMainForm->SetWindowState(FWindowState);
    });
}

void TFormGuidance::DispatcherHide(TObject*, const String&) {
    // Takes the same route as the close button, so the answer is stored and the modal state ends
    // in the same way.
    FrameGuidance->HideGuidance();
}

bool TFormGuidance::StepData(int lStep, TRectF& lTarget, int32_t& lCounter, TPointF& lOffset, String& lMessage) {
    // On a failure the answer is false, and UpdateControls hides the step.
    return Guarded(this, u"GuidanceGetButtonData", false, [&] {
        const TUserLevel level = AttendeeLogic()->GetMyUserLevel();
        // Everyone who is neither host nor presenter gets the participant's buttons and texts,
        // without numbers.
        const bool participant = level != ulHost && level != ulPresenter;
        const auto tr = [](const char16_t* t) { return UILanguage().Translate(t); };
        TFormMain& m = *FMainForm;
        switch (lStep) {
        case 0:
            lTarget = m.GetGuidanceSideMenuButtonRect();
            lCounter = participant ? 0 : 1;
            lMessage = participant ? tr(u"Display your chats and access shared handouts.")
                       : level == ulPresenter
                           ? tr(u"Enable chat and save & share handouts.")
                           : tr(u"Control attendee settings, enable chat and save & share handouts.");
            lOffset = {8, 359};
            break;
        case 1:
            lTarget = participant ? m.GetGuidanceChatButtonRect() : m.GetGuidanceInviteButtonRect();
            // Needs lTarget from the line above. A missing button does not use up a number:
            // without an invite button the count stays 1 and the share step becomes 2.
            lCounter = participant ? 0 : lCounter + (IsEmptyRect(lTarget) ? 0 : 1);
            lMessage = participant ? tr(u"Start a new chat with attendees.") : tr(u"Invite attendees to the meeting.");
            lOffset = participant ? TPointF{-525, 107} : TPointF{107, 240};
            break;
        case 2:
            lTarget = participant ? m.GetGuidanceRaiseHandButtonRect() : m.GetGuidanceShareButtonRect();
            lCounter = participant ? 0 : lCounter + (IsEmptyRect(lTarget) ? 0 : 1);
            lMessage = participant ? tr(u"Get the host's attention by raising your hand.")
                                   : tr(u"Share your desktop or other applications with attendees.");
            lOffset = participant ? TPointF{-274, 243} : TPointF{-100, 124};
            break;
        case 3:
            // For host and presenter the empty rectangle makes the result false, so this step
            // appears for participants only.
            lTarget = participant ? m.GetGuidanceMyDevicesButtonRect() : TRectF();
            lCounter = 0;
            lMessage = participant ? tr(u"Adjust your video/audio settings.") : String();
            lOffset = {-268, 125};
            break;
        // Stands for the last step, which both roles get. It has no number label, so the count is
        // 0.
        default:
            lTarget = m.GetGuidanceMyAudioSettingButtonRect();
            lCounter = 0;
            lMessage = participant ? tr(u"Switch the audio mode you want to use (VoIP or phone).")
                                   : tr(u"Choose your audio preference between VoIP and Dial-In.");
            lOffset = {-392, 374};
            break;
        }
        return !IsEmptyRect(lTarget);
    });
}

void TFormGuidance::ShowGuidance(TFormMain* lMainForm, bool lAutomatic) {
    GuardedRoutine(u"ShowGuidance", [&] {
        // Nothing happens without a main window, while an overlay is open, or when an automatic
        // showing was already recorded for this window. A request that is not automatic ignores
        // that record.
        if (!lMainForm || gGuidance || (lAutomatic && ShownAutomaticallyFor().Get() == lMainForm)) return;
        auto form = std::make_unique<TFormGuidance>(lMainForm);
        // Set before the modal loop starts, because CloseGuidance and UpdateGuidance are called
        // while ShowModal is still running.
        gGuidance = form.get();
        const TModalResult result = form->ShowModal();
        // Cleared before the deletion is queued, so a new overlay can open while the old one
        // waits. The queue holds a weak reference because the main form owns the overlay and may
        // free it first.
        gGuidance = nullptr;
        // Freed after the messages its closing left, not inside the click that closed it.
        TThread::ForceQueue(nullptr, [gone = TFmxWeakRef(form.release())] { delete gone.Get(); });
        // Recorded only after the showing, and not when it ended with mrCancel, so the next
        // automatic request then shows the tips again.
        if (lAutomatic && result != mrCancel) ShownAutomaticallyFor().Assign(lMainForm);
    });
}

void TFormGuidance::CloseGuidance() {
    if (IsShown()) gGuidance->FrameGuidance->HideGuidance();
}

bool TFormGuidance::IsShown() {
    // Also asks for the modal state: the pointer is already set shortly before the modal loop
    // runs, and CloseGuidance does nothing in that time.
    return gGuidance && gGuidance->IsModal();
}

void TFormGuidance::UpdateGuidance() {
    GuardedRoutine(u"UpdateGuidance", [&] {
        // Unlike CloseGuidance this does not wait for the modal state; a new layout does no harm
        // before the frame is visible, as ShowGuidance repeats it.
        if (gGuidance) gGuidance->FrameGuidance->UpdateControls();
    });
}

TFormGuidance* TFormGuidance::Current() {
    return gGuidance;
}
