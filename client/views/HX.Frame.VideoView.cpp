/*
 * Shows one attendee's video with a name bar, buttons that appear under the mouse, a pause mark
 * and a frame for the speaker. Requests to repaint end in PaintVideo, which takes the current
 * frame from the video logic, fits or crops it to the box and reports back where the picture lies.
 * The source size is cached in FSourceWidth and FSourceHeight, refreshed before a paint and passed
 * to the container. Floating, docking and removal go through that container, whose pointer may be
 * null. ReleaseView ends the view, but waits while the attendee menu is open.
 */
#include "client/views/HX.Frame.VideoView.h"

#include <cmath>

#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Audio.h"
#include "client/views/HX.Common.PopupMenus.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/HX.VideoViews.Logic.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxMultiImageButton.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/rtl/Threads.h"

namespace {

// Holds a button with the margins of its strip: 3 above, 24 for the button and 7 below make 34.
constexpr float cBarHeight = 34;
constexpr float cButtonSize = 24;
// The alpha byte 0xAD is 173 of 255, so the dark end of the bar covers about 68% of the picture
// under it.
constexpr TAlphaColor cGradationDark = 0xAD000000;
constexpr TAlphaColor cVoiceColor = 0xFF33CC66;
constexpr TAlphaColor cVoiceWithAudioColor = 0xFFFF3434;
const String cButtonStyle = u"ImageButtonWithoutBackgroundStyle";
// The debug overlay's box at the picture's top-left: taller for the local user's five lines.
constexpr float cStatisticsWidth = 190;
constexpr float cStatisticsSelfHeight = 80;
constexpr float cStatisticsOtherHeight = 50;
constexpr float cStatisticsFontSize = 10;

// Runs from the dark colour to full transparency. The header has the dark end at the top and the
// name bar at the bottom, so both fade out towards the middle of the picture.
TBrush Gradation(bool lDarkAtTop) {
    TBrush b(TBrushKind::Gradient, 0);
    b.Gradient.Points = {{lDarkAtTop ? cGradationDark : TAlphaColor(0), 0},
                         {lDarkAtTop ? TAlphaColor(0) : cGradationDark, 1}};
    return b;
}

// An outline that lies over its parent without taking layout space. It has no fill and no hit
// test, so the picture stays visible and the mouse still reaches the paint box. It starts hidden.
TRectangle* Frame(TFmxObject* lParent, TAlphaColor lColor) {
    auto* r = new TRectangle(lParent);
    r->SetParent(lParent);
    r->SetAlign(TAlignLayout::Contents);
    r->SetFill(TBrush(TBrushKind::None, 0));
    r->SetStrokeColor(lColor);
    r->SetStrokeThickness(2);
    r->SetHitTest(false);
    r->SetVisible(false);
    return r;
}

// Round half to even, as the crop rule counts.
float RoundEven(double v) {
    // In the default rounding mode a tie goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    // std::round would give 3 for the first and move a crop edge by a pixel.
    return float(std::nearbyint(v));
}

} // namespace

// Finds the largest rectangle with the source's proportions that fits into the clip, and centres
// it. A 640 x 480 source in a 320 x 180 clip keeps the height and becomes 240 wide, with bars of
// 40 at the left and right. A 1280 x 720 source in 320 x 240 would be about 427 wide, so the width
// is held at 320, the height becomes 180 and the bars of 30 lie above and below.
TRectF VideoLetterboxRect(const TRectF& lClip, float lSourceWidth, float lSourceHeight) {
    // An unknown source size gives the whole clip and avoids a division by zero.
    if (lSourceWidth <= 0 || lSourceHeight <= 0) return lClip;
    const float ratio = lSourceWidth / lSourceHeight;
    float h = lClip.Height(), w = h * ratio;
    if (w > lClip.Width()) {
        w = lClip.Width();
        h = w / ratio;
    }
    const float l = lClip.Left + (lClip.Width() - w) / 2, t = lClip.Top + (lClip.Height() - h) / 2;
    return {l, t, l + w, t + h};
}

// The counterpart of VideoLetterboxRect: the clip is filled completely, and the result is the part
// of the source to show. What is too much is cut in equal parts from two opposite sides. With an
// empty clip or source nothing is cut.
TRectF VideoCropSource(const TRectF& lClip, float lSourceWidth, float lSourceHeight) {
    TRectF src(0, 0, lSourceWidth, lSourceHeight);
    if (lSourceWidth <= 0 || lSourceHeight <= 0 || lClip.Width() <= 0 || lClip.Height() <= 0) return src;
    const double r = double(lSourceWidth) / double(lSourceHeight);
    const double w = RoundEven(lClip.Height() * r);
    // Source wider than the clip. For 1280 x 720 in a 240 x 240 clip, w is 427 and the cut is 1280
    // * 187 * 0.5 / 427, rounded to 280, so columns 280 to 1000 remain: a 720 x 720 square. The
    // clip's width is above zero here, so w is too.
    if (w >= lClip.Width()) {
        const float cut = RoundEven(lSourceWidth * (w - lClip.Width()) * 0.5 / w);
        src.Left += cut;
        src.Right -= cut;
    } else {
        // Source taller than the clip. For 640 x 480 in a 320 x 180 clip, h is 240 and the cut is
        // 480 * 60 * 0.5 / 240 = 60, so rows 60 to 420 remain.
        const double h = RoundEven(lClip.Width() / r);
        const float cut = RoundEven(lSourceHeight * (h - lClip.Height()) * 0.5 / h);
        src.Top += cut;
        src.Bottom -= cut;
    }
    return src;
}

// The controls are created before the guarded part, because the update calls in it write to the
// buttons, labels and menu.
TVideoView::TVideoView(TComponent* AOwner, IContainerOfFloatableVideo* lContainer, const String& lUserDN,
                       TCommonCustomForm*)
    : TFrame(AOwner), FContainer(lContainer), FUserDN(lUserDN) {
    SetWidth(320);
    SetHeight(240);
    UILanguage().RegisterComponent(this, false);
    CreateControls();
    Guarded(this, u"Create", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        const char16_t* device = nullptr;
        switch (a.GetAttendeeTerminalType(FUserDN)) {
        case attPC:
            device = u"ImageVideoPC";
            break;
        case attMobile:
            device = u"ImageVideoMobile";
            break;
        case attSIP:
            device = u"ImageVideoRoomSystem";
            break;
        default:
            break;
        }
        // Other terminal types leave the picture beside the name empty.
        if (device)
            if (const TBitmap* b = GetFrameImageList()->GetBitmap(device)) ImageDeviceType->GetBitmap().Assign(*b);
        FUserCN = a.GetCN(FUserDN);
        LabelName->SetText(FUserCN);
        UpdateMyUserLevel();
        UpdatePrivileges();
        UpdateShowNames();
        SetAudioState(a.GetUserAudioState(FUserDN));
        const double now = AnimationNow();
        // Hit moves a window on by one second at a time. A window that began far behind the clock
        // would close at each hit until it had caught up, and would show wrong rates until then.
        for (TRateCounter* r : {&FPaintEventRate, &FEventDrawingRate, &FActualDrawingRate})
            r->WindowStart = now;
    });
}

TVideoView::~TVideoView() {
    // FContainer is cleared before Remove, so calls that come back into this view during the
    // removal find no container. After ReleaseView it is already null, and the view is not removed
    // twice.
    if (FContainer) {
        IContainerOfFloatableVideo* c = FContainer;
        FContainer = nullptr;
        Guarded(this, u"Destroy", [&] { c->Remove(this); });
    }
    UILanguage().UnregisterComponent(this);
}

// The view owns the button, while lParent only places it. With the margins of 4 on both sides a
// button takes 4 + 24 + 4 = 32 across.
TvxImageButton* TVideoView::MakeButton(TFmxObject* lParent, const String& lName, const String& lHint,
                                       TAlignLayout lAlign) {
    auto* b = new TvxImageButton(this);
    b->SetName(lName);
    b->SetParent(lParent);
    b->SetStyleLookup(cButtonStyle);
    b->SetAlign(lAlign);
    b->SetSize(cButtonSize, cButtonSize);
    b->GetMargins().SetRect({4, 0, 4, 0});
    b->GetHint().SetText(lHint);
    return b;
}

void TVideoView::SetButtonImage(TvxImageButton* lButton, const char16_t* lImage) {
    // Static, so that the pointer given to SetBitmap stays valid after this method returns. A null
    // or unknown image name sets this empty picture, so the button does not keep its former one.
    static const TBitmap empty;
    const TBitmap* b = lImage ? GetFrameImageList()->GetBitmap(lImage) : nullptr;
    lButton->SetBitmap(b ? b : &empty);
}

// The paint box fills the view, and the bars and frames are its children, so they lie over the
// picture. The layouts take no hits themselves; clicks beside the buttons fall through to the
// paint box.
void TVideoView::CreateControls() {
    PaintBox = new TPaintBox(this);
    PaintBox->SetName(u"PaintBox");
    PaintBox->SetParent(this);
    PaintBox->SetAlign(TAlignLayout::Client);
    PaintBox->SetHitTest(true);
    // PaintVideo covers the whole box: the picture, the bars beside it, or the background where there is none.
    PaintBox->SetPaintsOpaque(true);
    PaintBox->OnPaint = MakeMethod(this, &TVideoView::PaintVideo);
    PaintBox->OnDblClick = MakeMethod(this, &TVideoView::PaintBoxDblClick);
    PaintBox->OnMouseUp = MakeMethod(this, &TVideoView::PaintBoxMouseUp);
    PaintBox->OnMouseEnter = MakeMethod(this, &TVideoView::PaintBoxMouseEnter);
    PaintBox->OnMouseLeave = MakeMethod(this, &TVideoView::PaintBoxMouseLeave);
    PaintBox->OnResize = MakeMethod(this, &TVideoView::PaintBoxResize);

    CommonPopupMenus = new TCommonPopupMenus(this);
    CommonPopupMenus->SetVisible(false);
    // The menus ask for the attendee through these callbacks when they need one.
    CommonPopupMenus->OnGetUserDN = MakeMethod(this, &TVideoView::GetSelectedUserDN);
    CommonPopupMenus->OnGetUserDNs = MakeMethod(this, &TVideoView::GetSelectedUserDNs);
    CommonPopupMenus->PopupMenuAttendee->OnPopup = MakeMethod(this, &TVideoView::PopupMenuAttendeePopup);
    CommonPopupMenus->PopupMenuAttendee->OnCloseUp = MakeMethod(this, &TVideoView::PopupMenuAttendeeCloseUp);

    LayoutHeader = new TLayout(this);
    LayoutHeader->SetHitTest(false);
    LayoutHeader->SetParent(PaintBox);
    LayoutHeader->SetAlign(TAlignLayout::Top);
    LayoutHeader->SetHeight(cBarHeight);
    RectangleGradationTop = new TRectangle(this);
    RectangleGradationTop->SetParent(LayoutHeader);
    RectangleGradationTop->SetAlign(TAlignLayout::Contents);
    RectangleGradationTop->SetFill(Gradation(true));
    RectangleGradationTop->SetStroke(TStrokeBrush());
    RectangleGradationTop->SetStrokeThickness(0);
    RectangleGradationTop->SetHitTest(false);
    // The top gradient and the button strip stay hidden until the mouse enters the paint box.
    RectangleGradationTop->SetVisible(false);
    FlowLayoutButtons = new TLayout(this);
    FlowLayoutButtons->SetName(u"FlowLayoutButtons");
    FlowLayoutButtons->SetHitTest(false);
    FlowLayoutButtons->SetParent(LayoutHeader);
    FlowLayoutButtons->SetAlign(TAlignLayout::Right);
    // Starts with room for all the buttons; UpdateButtonStripWidth narrows it when some are
    // hidden.
    FlowLayoutButtons->SetSize(cButtonStripWidth, cButtonSize);
    FlowLayoutButtons->GetMargins().SetRect({0, 3, 4, 7});
    FlowLayoutButtons->SetVisible(false);
    // Right to left: each Right-aligned button goes left of the ones before it.
    ButtonMore = MakeButton(FlowLayoutButtons, u"ButtonMore", u"Change the attendee's actions.", TAlignLayout::Right);
    ButtonMic = MakeButton(FlowLayoutButtons, u"ButtonMic", u"Mute/Unmute the microphone.", TAlignLayout::Right);
    ButtonVideo = MakeButton(FlowLayoutButtons, u"ButtonVideo", u"Play/Stop the video.", TAlignLayout::Right);
    ButtonControlFocus =
        MakeButton(FlowLayoutButtons, u"ButtonControlFocus", u"ON/OFF Sync view.", TAlignLayout::Right);
    ButtonMore->OnMouseUp = MakeMethod(this, &TVideoView::ButtonMoreMouseUp);
    ButtonMic->OnClick = MakeMethod(this, &TVideoView::ButtonMicClick);
    ButtonVideo->OnClick = MakeMethod(this, &TVideoView::ButtonVideoClick);
    ButtonControlFocus->OnClick = MakeMethod(this, &TVideoView::ButtonControlFocusClick);
    SetButtonImage(ButtonMore, u"ImageVideoMore");
    // The buttons report a leave to the same handler as the paint box, so moving the mouse from a
    // button straight out of the view hides the strip too.
    for (TvxImageButton* b : {ButtonMore, ButtonMic, ButtonVideo, ButtonControlFocus})
        b->OnMouseLeave = MakeMethod(this, &TVideoView::PaintBoxMouseLeave);
    RectanglePause = new TRectangle(this);
    RectanglePause->SetParent(LayoutHeader);
    RectanglePause->SetAlign(TAlignLayout::Left);
    RectanglePause->SetWidth(50);
    RectanglePause->SetFill(TBrush(TBrushKind::None, 0));
    RectanglePause->SetStrokeThickness(0);
    RectanglePause->SetHitTest(false);
    // PaintVideo shows and hides the mark, so a change of state becomes visible with the next
    // paint.
    RectanglePause->SetVisible(false);
    ImagePause = new TImage(this);
    ImagePause->SetParent(RectanglePause);
    ImagePause->SetBounds(8, 7, 16, 16);
    if (const TBitmap* b = GetFrameImageList()->GetBitmap(u"ImageVideoVideoPause")) ImagePause->GetBitmap().Assign(*b);

    LayoutBottom = new TLayout(this);
    LayoutBottom->SetHitTest(false);
    LayoutBottom->SetParent(PaintBox);
    LayoutBottom->SetAlign(TAlignLayout::Bottom);
    LayoutBottom->SetHeight(cBarHeight);
    RectangleGradationBottom = new TRectangle(this);
    RectangleGradationBottom->SetParent(LayoutBottom);
    RectangleGradationBottom->SetAlign(TAlignLayout::Contents);
    RectangleGradationBottom->SetFill(Gradation(false));
    RectangleGradationBottom->SetStrokeThickness(0);
    RectangleGradationBottom->SetHitTest(false);
    LayoutScreenName = new TLayout(this);
    LayoutScreenName->SetHitTest(false);
    LayoutScreenName->SetParent(LayoutBottom);
    LayoutScreenName->SetAlign(TAlignLayout::Client);
    LayoutScreenName->GetMargins().SetRect({8, 7, 4, 3});
    ImageDeviceType = new TImage(this);
    ImageDeviceType->SetParent(LayoutScreenName);
    ImageDeviceType->SetAlign(TAlignLayout::Left);
    ImageDeviceType->SetWidth(16);
    ImageDeviceType->GetMargins().SetRect({0, 4, 4, 4});
    ImageDeviceType->SetHitTest(false);
    ButtonDock = MakeButton(LayoutScreenName, u"ButtonDock", u"Dock video window", TAlignLayout::Right);
    ButtonDock->SetVisible(false);
    ButtonDock->OnMouseUp = MakeMethod(this, &TVideoView::ButtonDockMouseUp);
    ButtonDock->OnMouseLeave = MakeMethod(this, &TVideoView::PaintBoxMouseLeave);
    SetButtonImage(ButtonDock, u"ImageVideoDock");
    LabelName = new TvxLabel(this);
    LabelName->SetName(u"LabelName");
    LabelName->SetParent(LayoutScreenName);
    LabelName->SetAlign(TAlignLayout::Client);
    LabelName->SetStyleLookup(u"labelstyle");
    LabelName->SetWordWrap(false);
    LabelName->SetFontColor(TAlphaColors::White);
    TFont f = LabelName->GetFont();
    f.Style = TFontStyles{fsBold};
    LabelName->SetFont(f);
    LabelName->SetHitTest(false);

    RectangleVoiceActivation = Frame(PaintBox, cVoiceColor);
    RectangleVoiceActivationWithAudio = Frame(PaintBox, cVoiceWithAudioColor);

    // FTimerPaint owns the timer and TimerPaint is a plain pointer to it. SetVideoState switches
    // it on for a paused video only.
    FTimerPaint = std::make_unique<TTimer>();
    TimerPaint = FTimerPaint.get();
    TimerPaint->SetEnabled(false);
    TimerPaint->SetInterval(cPausedRepaintMs);
    TimerPaint->OnTimer = MakeMethod(this, &TVideoView::TimerPaintTimer);
}

bool TVideoView::IsSelfTile() {
    return FUserDN == AttendeeLogic()->GetMyDN();
}

// ---------------------------------------------------------------- IViewVideo

void TVideoView::SetUserCN(const String& lName) {
    Guarded(this, u"SetUserCN", [&] {
        FUserCN = lName;
        // The container is told as well, so that a name it shows for this view stays the same as
        // the label.
        if (FContainer) FContainer->UpdateUserCN(this, lName);
        LabelName->SetText(lName);
    });
}

void TVideoView::SetVideoState(TVideoState lState) {
    Guarded(this, u"SetVideoState", [&] {
        FVideoState = lState;
        // Off for every state and on again for vsPaused alone, so no way out of the pause can
        // leave the timer running.
        TimerPaint->SetEnabled(false);
        const char16_t* image = nullptr;
        switch (lState) {
        case vsStopped:
        case vsPlaying:
            image = lState == vsStopped ? u"ImageVideoVideoOff" : u"ImageVideoVideoOn";
            // Closing the menu can lead through PopupMenuAttendeeCloseUp to ReleaseView when a
            // release was waiting. The view is freed later from the main loop, so the steps below
            // can still use it.
            if (CommonPopupMenus->PopupMenuAttendee->GetIsOpen()) CommonPopupMenus->PopupMenuAttendee->CloseMenu();
            break;
        case vsPaused:
            image = u"ImageVideoVideoPause";
            CommonPopupMenus->UpdateControl(FUserDN);
            // Keeps the paused picture repainted at the cPausedRepaintMs interval, without any
            // call to PaintView.
            TimerPaint->SetEnabled(true);
            break;
        default:
            break;
        }
        // A state without an image gets the empty picture; for vsUnknown the button disappears as
        // well and gives up its slot in the strip.
        SetButtonImage(ButtonVideo, image);
        ButtonVideo->SetVisible(lState != vsUnknown);
        UpdateButtonStripWidth();
        PaintBox->Repaint();
    });
}

// Decides whether the microphone button is shown, and with which picture. The first kind of user
// that matches counts, in the order room system, VoIP, phone; for anyone else the button is
// hidden. The state is stored before that, so UpdateAudioType can run the same decision again when
// only the type has changed.
void TVideoView::SetAudioState(TAudioState lState) {
    Guarded(this, u"SetAudioState", [&] {
        FAudioState = lState;
        TAudioLogic& au = *AudioLogic();
        TAttendeeLogic& a = *AttendeeLogic();
        const char16_t* image = nullptr;
        bool visible = false, known = true;
        // Sets image as a side effect and returns whether the state has one. A state other than
        // muted or unmuted gives null, and with it a hidden button.
        const auto mic = [&] {
            image = lState == asMuted ? u"ImageVideoMicOff" : lState == asUnmuted ? u"ImageVideoMicOn" : nullptr;
            return image != nullptr;
        };
        if (au.IsRoomSystemUser(FUserDN))
            visible = au.IsRoomSystemVoipUser(FUserDN) && mic();
        else if (au.IsVoIPUser(FUserDN))
            visible = mic() && au.IsExistingUserRecordingDevice(FUserDN);
        else if (au.IsCallUser(FUserDN)) {
            known = false;
            // Of the phone users only these get a button. Its picture follows the attendee logic
            // and not lState. Phone users leave known false, so the menu is not updated for them.
            if (au.IsDialMeUser(FUserDN)) {
                if (a.IsUserAudioStateMuted(FUserDN))
                    image = u"ImageVideoPhoneOff";
                else if (a.GetUserAudioState(FUserDN) == asUnmuted)
                    image = u"ImageVideoPhoneOn";
                visible = image != nullptr;
            }
        } else
            known = false;
        if (known) CommonPopupMenus->UpdateControl(FUserDN);
        // The mic lambda may have set an image before a later test failed, so it is dropped here.
        if (!visible) image = nullptr;
        ButtonMic->SetVisible(visible);
        SetButtonImage(ButtonMic, image);
        UpdateButtonStripWidth();
    });
}

// The meaning of the result depends on where the view is: screen coordinates while it floats, the
// parent's coordinates while it is docked.
TRect TVideoView::GetBounds() {
    return Guarded(this, u"GetBounds", TRect{}, [&] {
        if (IsFloating()) {
            const TPointF p = LocalToScreen({0, 0});
            return TRect{int32_t(p.X), int32_t(p.Y), int32_t(p.X) + int32_t(GetWidth()),
                         int32_t(p.Y) + int32_t(GetHeight())};
        }
        // Position and size are cut to whole numbers separately, so a fractional position does not
        // change the size: left 10.6 and width 320.5 give 10 to 330.
        const TRectF r = GetBoundsRect();
        return TRect{int32_t(r.Left), int32_t(r.Top), int32_t(r.Left) + int32_t(r.Width()),
                     int32_t(r.Top) + int32_t(r.Height())};
    });
}

TRect TVideoView::GetClientBounds() {
    return TRect{0, 0, int32_t(GetWidth()), int32_t(GetHeight())};
}

int32_t TVideoView::GetMonitorIndex() {
    return Guarded(this, u"GetMonitorIndex", 0, [&] {
        // The middle of the view decides, so a window that lies across two monitors belongs to the
        // one under its centre. Where no monitor is found the answer is 0.
        const TPointF c = LocalToScreen({GetWidth() / 2, GetHeight() / 2});
        TvxMonitor* m = vxPlatform().GetMonitor(int(c.X), int(c.Y));
        return m ? m->GetMonitorNum() : 0;
    });
}

bool TVideoView::IsFloating() {
    // Without a container the view counts as docked.
    return Guarded(this, u"IsFloating", false, [&] { return FContainer && FContainer->IsFloat(this); });
}

TPoint TVideoView::GetScreenPosition() {
    return Guarded(this, u"GetScreenPosition", TPoint{}, [&] {
        const TPointF p = LocalToScreen({0, 0});
        return TPoint{int32_t(p.X), int32_t(p.Y)};
    });
}

void TVideoView::TRateCounter::Hit(double lNow) {
    // Rate is the number of hits in the last closed one-second window, and a hit closes the
    // window. With a start of 10, the hits up to 10.9 are only counted; one at 11.05 publishes
    // that count, moves the start to 11 and becomes the first of the new window. The start moves
    // by exactly 1 and not to lNow, so late hits do not stretch the windows. When the hits stop,
    // the old rate stays.
    if (lNow - WindowStart >= 1) {
        Rate = Count;
        Count = 0;
        WindowStart += 1;
    }
    ++Count;
}

void TVideoView::PaintView() {
    Guarded(this, u"PaintView", [&] {
        // Debug mode separates requested paints from others: this counts the request, and the flag
        // lets PaintVideo count the paint that answers it. Several requests before one paint count
        // there as one.
        if (VideoViewsLogic().IsDebugMode()) {
            FPaintEventPending = true;
            FPaintEventRate.Hit(AnimationNow());
        }
        PaintBox->Repaint();
    });
}

// May be called more than once. The first call without an open menu does the work, and FReleased
// turns later ones away.
void TVideoView::ReleaseView() {
    Guarded(this, u"ReleaseView", [&] {
        // Set before the test, so that a call made while the menu is open is remembered;
        // PopupMenuAttendeeCloseUp sees it and calls again.
        FReleasing = true;
        if (FPopupShowing || FReleased) return;
        FReleased = true;
        if (IContainerOfFloatableVideo* c = FContainer) {
            c->Remove(this);
            // Cleared so that the destructor does not remove the view from the container a second
            // time.
            FContainer = nullptr;
        }
        // Freed from the main loop once the event that released it has returned.
        Release();
    });
}

void TVideoView::Float(bool lForce, TRect& lBounds) {
    Guarded(this, u"Float", [&] {
        if (FContainer) FContainer->Float(this, lForce, lBounds);
    });
}

void TVideoView::Dock() {
    Guarded(this, u"Dock", [&] {
        if (FContainer) FContainer->Dock(this);
    });
}

// Unlike PrepareForPaint this also takes over a size of zero, after which PaintVideo shows only
// the background.
void TVideoView::UpdateSourceSize() {
    Guarded(this, u"UpdateSourceSize", [&] {
        const TSize s = VideoViewsLogic().GetUserVideoDimensions(FUserDN);
        // Nothing is sent for an unchanged size, so the container has no needless layout to do.
        if (float(s.cx) == FSourceWidth && float(s.cy) == FSourceHeight) return;
        FSourceWidth = float(s.cx);
        FSourceHeight = float(s.cy);
        if (FContainer) FContainer->UpdateSourceSize(this, s.cx, s.cy);
    });
}

void TVideoView::UpdateMyUserLevel() {
    Guarded(this, u"UpdateMyUserLevel", [&] {
        CommonPopupMenus->UpdateControl(FUserDN);
        // These calls enable or disable the buttons, but do not hide them: a user without the
        // right still sees the state.
        ButtonMic->SetEnabled(AudioLogic()->IsAudioControlEnabled(FUserDN));
        ButtonVideo->SetEnabled(VideoViewsLogic().IsVideoControlEnabled(FUserDN));
        ButtonControlFocus->SetEnabled(AttendeeLogic()->IsChangePrivilegesEnabled(FUserDN));
        UpdateButtonStripWidth();
    });
}

void TVideoView::UpdateMyPrivileges() {
    Guarded(this, u"UpdateMyPrivileges", [&] { CommonPopupMenus->UpdateControl(FUserDN); });
}

void TVideoView::UpdatePrivileges() {
    Guarded(this, u"UpdatePrivileges", [&] {
        SetButtonImage(ButtonControlFocus, AttendeeLogic()->IsSyncViewingEnabled(FUserDN)
                                               ? u"ImageVideoControlFocusOn"
                                               : u"ImageVideoControlFocusOff");
    });
}

void TVideoView::UpdateShowNames() {
    Guarded(this, u"UpdateShowNames", [&] {
        const bool show = VideoViewsLogic().GetShowNames();
        LayoutScreenName->SetVisible(show);
        // The gradient also lies behind the dock button, so it stays while that button is visible.
        // For this reason the method has to run after each change of ButtonDock's visibility.
        RectangleGradationBottom->SetVisible(show || ButtonDock->GetVisible());
    });
}

void TVideoView::UpdateAudioType(TAudioType, bool) {
    Guarded(this, u"UpdateAudioType", [&] {
        // The change concerns the local user's own audio, so the other attendees' views ignore it.
        if (!IsSelfTile()) return;
        CommonPopupMenus->UpdateControl(FUserDN);
        ButtonMic->SetEnabled(AudioLogic()->IsAudioControlEnabled(FUserDN));
        // The state is the same, but the audio type decides whether there is a button at all, so
        // the choice is made again.
        SetAudioState(FAudioState);
        UpdateButtonStripWidth();
    });
}

void TVideoView::UpdateVideoType(TVideoType, bool) {
    Guarded(this, u"UpdateVideoType", [&] {
        if (!IsSelfTile()) return;
        CommonPopupMenus->UpdateControl(FUserDN);
        ButtonVideo->SetEnabled(VideoViewsLogic().IsVideoControlEnabled(FUserDN));
        UpdateButtonStripWidth();
    });
}

void TVideoView::UpdateAudioConferenceType(TAudioConferenceType) {
    // Read anew from the attendee logic, since the stored FAudioState may be from before the
    // change.
    Guarded(this, u"UpdateAudioConferenceType", [&] { SetAudioState(AttendeeLogic()->GetUserAudioState(FUserDN)); });
}

void TVideoView::UpdateIntercallState(bool lMuted) {
    Guarded(this, u"UpdateIntercallState", [&] {
        // Only phone users are concerned.
        if (!AudioLogic()->IsCallUser(FUserDN)) return;
        SetAudioState(lMuted ? asMuted : asUnmuted);
        const String cn = AttendeeLogic()->GetCN(FUserDN);
        // The name is compared without regard to case, so a difference in case alone does not
        // cause an update of the label and the container.
        if (!SameText(cn, LabelName->GetText())) SetUserCN(cn);
    });
}

// ---------------------------------------------------------------- painting

void TVideoView::UpdateButtonStripWidth() {
    // Each hidden button gives up one slot: with two hidden, the strip is cButtonStripWidth less 2
    // * cButtonSlot. It has to be called after a button's visibility changes, or the strip keeps a
    // gap or is too narrow.
    int hidden = 0;
    for (TvxImageButton* b : {ButtonVideo, ButtonControlFocus, ButtonMore, ButtonMic})
        if (!b->GetVisible()) ++hidden;
    FlowLayoutButtons->SetWidth(cButtonStripWidth - cButtonSlot * float(hidden));
}

void TVideoView::PrepareForPaint() {
    Guarded(this, u"PrepareForPaint", [&] {
        const TSize s = VideoViewsLogic().GetUserVideoDimensions(FUserDN);
        // Catches a size that changed without a call to UpdateSourceSize. A size of zero is passed
        // over, so the last known size remains for the paint.
        if ((float(s.cx) != FSourceWidth || float(s.cy) != FSourceHeight) && s.cx > 0 && s.cy > 0) {
            FSourceWidth = float(s.cx);
            FSourceHeight = float(s.cy);
            if (FContainer) FContainer->UpdateSourceSize(this, s.cx, s.cy);
        }
    });
    TFrame::PrepareForPaint();
}

// Paints in a fixed order: background, picture, then the statistics over it. The paint box is
// declared opaque, so each path has to cover the whole of ARect.
void TVideoView::PaintVideo(TObject*, TCanvas* Canvas, const TRectF& ARect) {
    Guarded(this, u"PaintVideo", [&] {
        ++FPaintCount;
        IVideoViewsLogic& logic = VideoViewsLogic();
        const bool debug = logic.IsDebugMode();
        if (debug) {
            const double now = AnimationNow();
            FActualDrawingRate.Hit(now);
            // Only a paint that answers PaintView counts as an event drawing; FActualDrawingRate
            // also counts those caused by the timer, a resize or an uncovered window.
            if (FPaintEventPending) {
                FPaintEventPending = false;
                FEventDrawingRate.Hit(now);
            }
        }
        Canvas->Fill = TBrush(TBrushKind::Solid, cBackground);
        // No source size is known yet. Returning here also keeps the scaling further down from
        // dividing by zero.
        if (FSourceWidth * FSourceHeight == 0) {
            Canvas->FillRect(ARect, 1);
            return;
        }
        const bool cropped = IsCroppedAspect(logic.GetAspectRatio());
        // Cropping fills the whole box with a part of the source; otherwise the whole source goes
        // into a centred rectangle with bars beside it.
        const TRectF dst = cropped ? ARect : VideoLetterboxRect(ARect, FSourceWidth, FSourceHeight);
        const TRectF src =
            cropped ? VideoCropSource(ARect, FSourceWidth, FSourceHeight) : TRectF(0, 0, FSourceWidth, FSourceHeight);
        const float opacity = GetAbsoluteOpacity();
        const bool highSpeed = logic.IsHighSpeedDrawing();
        // An opaque picture hides what is under it: only the bars beside it get the background, each reaching
        // a pixel under the picture (also where there is no bar), so that no edge pixel keeps an older frame.
        const bool opaque = opacity >= 1;
        if (opaque) {
            // For a box of 320 x 240 and a picture from 30 to 210, the top strip covers 0 to 31
            // and the bottom one 209 to 240. There are no side bars, so the other two are one
            // pixel wide, 0 to 1 and 319 to 320.
            Canvas->FillRect(TRectF(ARect.Left, ARect.Top, ARect.Right, dst.Top + 1), 1);
            Canvas->FillRect(TRectF(ARect.Left, dst.Bottom - 1, ARect.Right, ARect.Bottom), 1);
            Canvas->FillRect(TRectF(ARect.Left, dst.Top, dst.Left + 1, dst.Bottom), 1);
            Canvas->FillRect(TRectF(dst.Right - 1, dst.Top, ARect.Right, dst.Bottom), 1);
        } else {
            // The background shows through a translucent picture, so it is needed under all of it.
            Canvas->FillRect(ARect, 1);
        }
        bool drawn = false;
        logic.GetUserVideoBitmap(FUserDN, [&](TvxBitmap& b) {
            TBitmapData d;
            if (!b.Map(TMapAccess::Read, d)) return;
            // The frame may have changed size since the layout: scale the source rectangle to it.
            const float sx = float(d.Width) / FSourceWidth, sy = float(d.Height) / FSourceHeight;
            // If the layout knew 1280 columns and the frame has 640, sx is 0.5 and a crop of 280
            // to 1000 becomes 140 to 500.
            const TRectF s(src.Left * sx, src.Top * sy, src.Right * sx, src.Bottom * sy);
            Canvas->DrawRawBitmap(d.Data, d.Width, d.Height, d.Pitch, s, dst, opacity, highSpeed);
            b.Unmap(d);
            drawn = true;
        });
        // No frame came, or it could not be mapped. The strips above left the middle unpainted, so
        // it is filled now; in the translucent case it already was.
        if (opaque && !drawn) Canvas->FillRect(dst, 1);
        FLastPictureRect = dst;
        // Reports the place of the picture itself, without the bars, in whole pixels of the paint
        // box.
        logic.SetDisplayBounds(FUserDN,
                               TRect{int32_t(dst.Left), int32_t(dst.Top), int32_t(dst.Right), int32_t(dst.Bottom)});
        if (debug) PaintStatistics(*Canvas, dst);
        RectanglePause->BringToFront();
        RectanglePause->SetVisible(FVideoState == vsPaused);
        const bool speaking = AudioLogic()->IsUserAudioAcitve(FUserDN);
        RectangleVoiceActivation->SetVisible(speaking);
        RectangleVoiceActivationWithAudio->SetVisible(false);
    });
}

void TVideoView::PaintStatistics(TCanvas& Canvas, const TRectF& lPicture) {
    // "Encode" is the cached source size and "Display" the size of the drawn picture. In the frame
    // rate line the figures after the first two are the requests to paint, the paints that
    // answered them and, in brackets, all paints.
    const IVideoViewsLogic::TVideoStatistics st = VideoViewsLogic().GetVideoStatistics(FUserDN);
    const int32_t sw = int32_t(FSourceWidth), sh = int32_t(FSourceHeight);
    const int32_t dw = int32_t(lPicture.Width()), dh = int32_t(lPicture.Height());
    const bool self = IsSelfTile();
    if (self)
        FStatisticsText = Format(u"Capture: %d x %d : %d fps\r\nEncode: %d x %d : %d fps\r\nDisplay: %d x %d\r\n"
                                 u"Bitrate: High %d kbps/ Low %d kbps\r\nFramerate: %d/ %d/ %d/ %d (%d) fps",
                                 {st.CaptureWidth, st.CaptureHeight, st.CaptureRate, sw, sh, st.EncodeRate, dw, dh,
                                  st.HighQualityKbps, st.LowQualityKbps, st.FrameRate, st.PaintRate,
                                  FPaintEventRate.Rate, FEventDrawingRate.Rate, FActualDrawingRate.Rate});
    else
        FStatisticsText = Format(u"Encode: %d x %d\r\nDisplay: %d x %d\r\nFramerate: %d/ %d/ %d/ %d (%d) fps",
                                 {sw, sh, dw, dh, st.FrameRate, st.PaintRate, FPaintEventRate.Rate,
                                  FEventDrawingRate.Rate, FActualDrawingRate.Rate});
    // The box has a fixed size and does not shrink with the picture. Less the margins of 2, the
    // heights leave 76 for five lines or 46 for three, about 15 a line.
    const TRectF box(lPicture.Left, lPicture.Top, lPicture.Left + cStatisticsWidth,
                     lPicture.Top + (self ? cStatisticsSelfHeight : cStatisticsOtherHeight));
    // The canvas belongs to the caller, so its fill and font are put back at the end.
    const TBrush fill = Canvas.Fill;
    const TFont font = Canvas.Font;
    Canvas.Fill = TBrush(TBrushKind::Solid, TAlphaColors::Black);
    Canvas.FillRect(box, 3, 3, AllCorners, 0.5f);
    Canvas.Fill = TBrush(TBrushKind::Solid, TAlphaColors::White);
    Canvas.Font.Size = cStatisticsFontSize;
    Canvas.FillText(TRectF(box.Left + 4, box.Top + 2, box.Right - 4, box.Bottom - 2), FStatisticsText, false, 1, {},
                    TTextAlign::Leading, TTextAlign::Leading);
    Canvas.Font = font;
    Canvas.Fill = fill;
}

// Reports the new picture rectangle at once and does not wait for the next paint. It must use the
// same choice of crop or letterbox as PaintVideo, or the two would report different places for one
// size.
void TVideoView::PaintBoxResize(TObject*) {
    Guarded(this, u"PaintBoxResize", [&] {
        IVideoViewsLogic& logic = VideoViewsLogic();
        const TSize s = logic.GetUserVideoDimensions(FUserDN);
        // Without a video there is no picture to place, and the last reported bounds stay.
        if (s.cx == 0 || s.cy == 0) return;
        const TRectF clip = PaintBox->GetLocalRect();
        const TRectF dst =
            IsCroppedAspect(logic.GetAspectRatio()) ? clip : VideoLetterboxRect(clip, float(s.cx), float(s.cy));
        logic.SetDisplayBounds(FUserDN,
                               TRect{int32_t(dst.Left), int32_t(dst.Top), int32_t(dst.Right), int32_t(dst.Bottom)});
    });
}

void TVideoView::TimerPaintTimer(TObject*) {
    PaintBox->Repaint();
}

// ---------------------------------------------------------------- input

void TVideoView::OpenContextMenu() {
    // Updated before it opens, so that the entries match the attendee's present state.
    CommonPopupMenus->UpdateControl(FUserDN);
    const std::shared_ptr<IFMXMouseService> mouse = MouseService();
    // The menu opens at the mouse in screen coordinates, or at 0, 0 where there is no mouse
    // service.
    const TPointF p = mouse ? mouse->GetMousePos() : TPointF{0, 0};
    CommonPopupMenus->PopupMenuAttendee->Popup(p.X, p.Y);
}

void TVideoView::PaintBoxMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y) {
    Guarded(this, u"PaintBoxMouseUp", [&] {
        // The view may be gone when the menu returns, so the weak reference is tested before
        // OnMouseUp, a member, is read.
        TWeak<TVideoView> self(this);
        if (Button == mbRight) OpenContextMenu();
        if (self.Get() && OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
    });
}

void TVideoView::ButtonMoreMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"ButtonMoreMouseUp", [&] { OpenContextMenu(); });
}

void TVideoView::ButtonMicClick(TObject*) {
    // Only asks for the change. The button's picture follows when SetAudioState is called.
    Guarded(this, u"ButtonMicClick", [&] { AudioLogic()->ChangeUserAudio(FUserDN); });
}

void TVideoView::ButtonVideoClick(TObject*) {
    Guarded(this, u"ButtonVideoClick", [&] { VideoViewsLogic().ChangeUserVideo(FUserDN); });
}

void TVideoView::ButtonControlFocusClick(TObject*) {
    Guarded(this, u"ButtonControlFocusClick", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        // Switches to the opposite of the present setting; UpdatePrivileges sets the button's
        // picture from the logic.
        a.SetSyncViewing(FUserDN, !a.IsSyncViewingEnabled(FUserDN));
    });
}

void TVideoView::ButtonDockMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    Guarded(this, u"ButtonDockMouseUp", [&] {
        // Docking hands control to the container, which may release this view; CheckHover runs
        // only if it still exists.
        TWeak<TVideoView> self(this);
        Dock();
        if (self.Get()) CheckHover();
    });
}

void TVideoView::PaintBoxDblClick(TObject*) {
    Guarded(this, u"PaintBoxDblClick", [&] {
        // A floating view keeps the double click to itself; only a docked one passes it on.
        if (!IsFloating() && OnDblClick) OnDblClick(this);
    });
}

void TVideoView::PaintBoxMouseEnter(TObject*) {
    Guarded(this, u"PaintBoxMouseEnter", [&] {
        FlowLayoutButtons->SetVisible(true);
        RectangleGradationTop->SetVisible(true);
        ButtonDock->SetVisible(!VideoViewsLogic().IsVideoFloatEnable(FUserDN) && IsFloating());
        // Called after the line above, because the bottom gradient depends on whether the dock
        // button is visible.
        UpdateShowNames();
    });
}

void TVideoView::PaintBoxMouseLeave(TObject*) {
    Guarded(this, u"PaintBoxMouseLeave", [&] { CheckHover(); });
}

// The buttons stay while the mouse is over the picture or one of them: leaving the picture for a button
// is a leave of the picture only.
void TVideoView::CheckHover() {
    const std::shared_ptr<IFMXMouseService> mouse = MouseService();
    bool inside = false;
    // Without a mouse service, or when the box is in no scene, the mouse counts as outside and the
    // buttons are hidden.
    if (mouse && PaintBox->GetScene()) {
        const TPointF m = mouse->GetMousePos();
        const TPointF tl = PaintBox->LocalToScreen({0, 0});
        // Mouse and box are compared in screen coordinates. For a box of 320 x 240 at 100, 100 a
        // mouse at 400, 110 is inside, even if a button lies there.
        inside = TRectF(tl, PaintBox->GetWidth(), PaintBox->GetHeight()).Contains(m);
    }
    FlowLayoutButtons->SetVisible(inside);
    RectangleGradationTop->SetVisible(inside);
    ButtonDock->SetVisible(inside && IsFloating());
    UpdateShowNames();
}

void TVideoView::PopupMenuAttendeePopup(TObject*) {
    // From here until the menu closes, ReleaseView only notes the request, so the menu does not
    // lose its view while it is open.
    FPopupShowing = true;
    UpdateMyPrivileges();
}

void TVideoView::PopupMenuAttendeeCloseUp(TObject*) {
    Guarded(this, u"PopupMenuAttendeeCloseUp", [&] {
        // The mouse may have left the view while the menu was open, so the hover state is worked
        // out again.
        CheckHover();
        // Has to be cleared before ReleaseView, which would otherwise put the release off once
        // more, with no later event to take it up.
        FPopupShowing = false;
        if (FReleasing) ReleaseView();
    });
}
