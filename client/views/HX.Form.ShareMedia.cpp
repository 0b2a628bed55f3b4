/*
 * Shows one media share of a conference in a tab of its own, either as its presenter with playback
 * controls or as a viewer with the picture and volume. The form is the render target of the share:
 * the share asks for a repaint, the paint box calls the share's Paint, and that hands the picture
 * back through DrawBitmap. The share is looked up by its DN at each use, so nearly every method
 * copes with its absence. Layout waits for the first paint, and playback for Start. Closing runs
 * through CloseAndRelease, which lets go of the share before the tab and the form.
 */
#include "client/views/HX.Form.ShareMedia.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/model/HX.MediaSharePicture.h"
#include "client/model/HX.SharePicture.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Form.MediaSettings.h"
#include "client/views/HX.Form.Share.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ShareMenus.h"
#include "client/views/HX.ShareTab.h"
#include "common/Shared.Settings.h"
#include "common/vxBitmap.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "conference/vxMediaShares.h"
#include "platform/fmx/FMX.PixelCanvas.h"
#include "platform/rtl/SysUtils.h"

namespace {

constexpr float cFooterHeight = 45;
// The position display is refreshed ten times a second.
constexpr uint32_t cUpdateMs = 100;

} // namespace

// The order matters: BuildLayout makes the controls that the handlers and volume need, and
// CreateTab makes the tab whose close button UpdateControls sets.
TFormShareMedia::TFormShareMedia(TvxConference* lConference, const String& lShareDN,
                                 const TMediaTabDeleteEvent& lTabDeleteEvent,
                                 const TMediaTabMouseEvent& lTabItemShareMouseDown, TvxClosableTabControl* lTabControl,
                                 TForm* lMainForm)
    : TForm(Application), FConference(lConference), FShareDN(lShareDN), FTabControl(lTabControl), FMainForm(lMainForm) {
    SetCaption(u"Share Media");
    Guarded(this, u"Create", [&] {
        UILanguage().RegisterComponent(this, false);
        BuildLayout();
        FrameShareMenus->HideUnnecessaryMenus(true);
        FrameShareMenus->OnChangeZoom = MakeMethod(this, &TFormShareMedia::MenusChangeZoom);
        FrameShareMenus->OnLanguageChanged = [this](TObject*) {
            Guarded(this, u"MenuLanguageChange", [&] {
                // Before the first layout there is nothing to realign; the posted step in
                // LayoutMainPaint does it then.
                if (FLaidOut) FrameShareMenus->FlowLayout->Realign();
            });
        };
        TConferenceMediaShare* share = Share();
        if (share) {
            // A presenter reports the end of its file, a viewer that its picture has begun. Both
            // handlers point at this form, so ReleaseShare takes them off again.
            if (auto* p = dynamic_cast<TConferenceMediaSharePresenter*>(share))
                p->OnEndOfMedia = MakeMethod(this, &TFormShareMedia::EndOfMedia);
            else if (auto* v = dynamic_cast<TConferenceMediaShareViewer*>(share))
                v->OnStarted = MakeMethod(this, &TFormShareMedia::ViewerStarted);
            if (TXMLHXSettings* settings = GetHXSettings()) {
                share->SetVolume(settings->GetShareMediaVolume().GetValue());
                // The bar takes the value read back from the share, so it shows the volume in
                // force rather than the stored one.
                TrackBarVolume->SetValue(float(share->GetVolume()));
                SetMediaShareVolumeToOthers();
            }
        }
        // The medium preset to begin with.
        FrameShareMenus->ComboBoxQuality->OnChange = MakeMethod(this, &TFormShareMedia::QualityChange);
        // The handler is attached first, so that this choice runs QualityChange and really applies
        // preset 1 to a presenter's parameters.
        FrameShareMenus->ComboBoxQuality->SetItemIndex(1);
        CreateTab(lTabItemShareMouseDown);
        FOnTabDelete = lTabDeleteEvent;
        UpdateControls();
        UpdatePlayPauseButton();
        UpdateWarning();
    });
    // Events are registered last, when the controls they act on have been built.
    Guarded(this, u"AfterConstruction", [&] { RegisterEvents(true); });
}

// After CloseAndRelease most of this finds nothing left to do: FConference is null and FClosed is
// set. A form deleted directly does its whole clean-up here.
TFormShareMedia::~TFormShareMedia() {
    FDestroying = true;
    Guarded(this, u"BeforeDestruction", [&] { RegisterEvents(false); });
    Guarded(this, u"Destroy", [&] {
        FTimerUpdate.reset();
        // A settings dialog still waiting in the queue would otherwise be opened on a freed form.
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormShareMedia::ShowMediaSettings));
        ReleaseShare();
        UILanguage().UnregisterComponent(this);
    });
    Guarded(this, u"Destroy", [&] { CloseTab(true); });
}

void TFormShareMedia::RegisterEvents(bool lRegister) {
    // Repeated calls with the same value do nothing, and at the program's end the dispatcher may
    // be gone before this form.
    if (lRegister == FEventsRegistered || (!lRegister && !HasEventDispatcher())) return;
    FEventsRegistered = lRegister;
    // One list serves both directions, so whatever was registered is also what gets unregistered.
    RegisterShareWindowEvents(lRegister,
                              {
                                  {cEventFullScreenOn, MakeMethod(this, &TFormShareMedia::OnFullScreenOn)},
                                  {cEventFullScreenOff, MakeMethod(this, &TFormShareMedia::OnFullScreenOff)},
                                  {cEventConferenceClosed, MakeMethod(this, &TFormShareMedia::OnConferenceClosed)},
                                  {cEventMainFormClosing, MakeMethod(this, &TFormShareMedia::OnMainFormClosing)},
                              });
}

// ---------------------------------------------------------------- construction

void TFormShareMedia::BuildLayout() {
    const TShareTabContent top = MakeShareTabContent(*this, true);
    LayoutMain = top.LayoutMain;
    FrameShareMenus = top.FrameShareMenus;
    RectangleWarning = top.RectangleWarning;
    LabelWarning = top.LabelWarning;
    ButtonCloseWarning = top.ButtonCloseWarning;

    PanelFooter = Make<TvxRectangle>(this, LayoutMain, u"PanelFooter", TAlignLayout::Bottom, cFooterHeight);
    PanelFooter->SetFillColor(0xFFFFFFFF);
    // An alpha of zero makes the outline invisible; the fill above is opaque white.
    PanelFooter->SetStrokeColor(0x00000000);
    TrackBarDuration = Make<TvxTrackBarIndicator>(this, PanelFooter, u"TrackBarDuration", TAlignLayout::Top, 14);
    TrackBarDuration->EnableShowValue = false;
    TrackBarDuration->SetMin(0);
    // The range stays empty and the bar disabled until Start knows the length and whether the file
    // can be sought.
    TrackBarDuration->SetMax(0);
    TrackBarDuration->SetEnabled(false);
    TrackBarDuration->GetMargins().SetRect({8, 0, 8, 0});
    // Attached after the range is set, so that setting up the bar cannot be taken for a seek.
    TrackBarDuration->OnChange = MakeMethod(this, &TFormShareMedia::TrackBarDurationChange);
    TrackBarDuration->OnMouseEnter = MakeMethod(this, &TFormShareMedia::TrackBarDurationMouseEnter);
    TrackBarDuration->OnMouseLeave = MakeMethod(this, &TFormShareMedia::TrackBarDurationMouseLeave);
    LayoutControls = Make<TvxLayout>(this, PanelFooter, u"LayoutControls", TAlignLayout::Client);
    ButtonPlayPause = Make<TvxButton>(this, LayoutControls, u"ButtonPlayPause", TAlignLayout::Left);
    ButtonPlayPause->SetWidth(60);
    ButtonPlayPause->GetMargins().SetRect({8, 2, 4, 2});
    ButtonPlayPause->OnClick = MakeMethod(this, &TFormShareMedia::ButtonPlayPauseClick);
    const auto label = [&](const char16_t* lName, const char16_t* lText, float lWidth, TTextAlign lAlign) {
        auto* l = Make<TvxLabel>(this, LayoutControls, lName, TAlignLayout::Left);
        l->SetWidth(lWidth);
        l->SetText(lText);
        l->SetTextAlign(lAlign);
        return l;
    };
    LabelPosition = label(u"LabelPosition", u"00:00", 60, TTextAlign::Trailing);
    LabelCenter = label(u"LabelCenter", u"/", 14, TTextAlign::Center);
    LabelDuration = label(u"LabelDuration", u"00:00", 60, TTextAlign::Leading);
    TrackBarVolume = Make<TvxTrackBarIndicator>(this, LayoutControls, u"TrackBarVolume", TAlignLayout::Right);
    TrackBarVolume->SetWidth(80);
    TrackBarVolume->GetMargins().SetRect({4, 4, 12, 4});
    TrackBarVolume->ShowValueType = TTrackBarShowValueType::tbAudioVolume;
    TrackBarVolume->SetMin(0);
    TrackBarVolume->SetMax(65535);
    TrackBarVolume->SetValue(65535);
    // Attached after the starting value, so that the full volume of 65535 is not written over the
    // user's stored setting.
    TrackBarVolume->OnChange = MakeMethod(this, &TFormShareMedia::TrackBarVolumeChange);

    RectangleShare = Make<TvxRectangle>(this, LayoutMain, u"RectangleShare", TAlignLayout::Client);
    RectangleShare->SetFillColor(0xFF000000);
    RectangleShare->SetStrokeColor(0x00000000);
    ScrollBoxShare = Make<TScrollBox>(this, RectangleShare, u"ScrollBoxShare", TAlignLayout::Client);
    ScrollBoxShare->ShowScrollBars = false;
    ScrollBoxShare->OnResize = MakeMethod(this, &TFormShareMedia::ScrollBoxShareResize);
    // Not aligned, because UpdateZoom works out its place and size; at 0 by 0 it shows nothing
    // until then.
    PaintBoxShare = Make<TPaintBox>(this, ScrollBoxShare, u"PaintBoxShare", TAlignLayout::None);
    PaintBoxShare->SetSize(0, 0);
    PaintBoxShare->OnPaint = MakeMethod(this, &TFormShareMedia::PaintBoxSharePaint);

    FTimerUpdate = std::make_unique<TvxTimer>();
    FTimerUpdate->SetInterval(cUpdateMs);
    // Only Start switches the timer on, and only for a presenter.
    FTimerUpdate->SetEnabled(false);
    FTimerUpdate->OnTimer = MakeMethod(this, &TFormShareMedia::TimerUpdateTimer);
    LayoutMain->OnPaint = MakeMethod(this, &TFormShareMedia::LayoutMainPaint);
}

// Without a tab control no tab is made and LayoutMain stays where it was built; later uses of
// FTabItem therefore check for null.
void TFormShareMedia::CreateTab(const TMediaTabMouseEvent& lMouseDown) {
    TvxClosableTabControl* control = FTabControl.Get();
    if (!control) return;
    auto* tab = new TvxClosableTabItem(this);
    FTabItem = tab;
    tab->SetName(u"TabItemShareMedia");
    tab->SetStyleLookup(u"ClosableTabItemWithCloseButtonStyle");
    tab->SetParent(control);
    tab->SetText(FConference ? FConference->GetShareMediaCN(FShareDN) : FShareDN);
    // Leads from the tab back to this form for code that only has the tab control.
    tab->SetTagObject(this);
    tab->OnMouseDown = lMouseDown;
    tab->OnCloseTabItem = [this](TObject* Sender) { return TabItemCloseRequest(Sender); };
    control->SetActiveTab(tab);
    // The whole content moves from the form into the tab; the form itself serves as owner and
    // handler.
    LayoutMain->SetParent(tab);
}

void TFormShareMedia::LayoutMainPaint(TObject*, TCanvas*, const TRectF&) {
    Guarded(this, u"LayoutMainPaint", [&] {
        // Removes itself first, so the first layout is posted once however often the tab is
        // painted.
        LayoutMain->OnPaint = nullptr;
        // The rest once this paint is over.
        TvxNotificationCenter::AddNotification(
            [this](const TValue&) {
                Guarded(this, u"FirstLayout", [&] {
                    // From here on a change of language may realign the menus.
                    FLaidOut = true;
                    HideViewerControls();
                    FrameShareMenus->FlowLayout->Realign();
                    UpdateControls();
                    UpdateZoom();
                });
            },
            TValue(), true);
    });
}

// Needs the role of the share, which decides what is shown. The volume bar is not in the list, so
// a viewer keeps it; remote control is hidden for both roles.
void TFormShareMedia::HideViewerControls() {
    TFrameShareMenus& m = *FrameShareMenus;
    const bool presenter = Presenter() != nullptr;
    for (TControl* c : {static_cast<TControl*>(ButtonPlayPause), static_cast<TControl*>(LabelPosition),
                        static_cast<TControl*>(LabelCenter), static_cast<TControl*>(LabelDuration),
                        static_cast<TControl*>(TrackBarDuration)})
        c->SetVisible(presenter);
    m.LayoutQuality->SetVisible(presenter);
    m.ComboBoxQuality->SetVisible(presenter);
    m.LabelQuality->SetVisible(presenter);
    m.LayoutRemoteControl->SetVisible(false);
}

// ---------------------------------------------------------------- the share

TConferenceMediaShare* TFormShareMedia::Share() const {
    // No pointer to the share is stored, since it can vanish while the tab is still open. After
    // ReleaseShare the answer is null, which turns the other methods into no-ops.
    return FConference ? FConference->GetShareMedia(FShareDN) : nullptr;
}

TConferenceMediaSharePresenter* TFormShareMedia::Presenter() const {
    auto* s = Share();
    // The level is checked before the cast, so a viewer's share gives null here.
    return s && s->GetLevel() == slPresenter ? static_cast<TConferenceMediaSharePresenter*>(s) : nullptr;
}

// Not the opposite of Presenter(): when the share is gone, both say no.
bool TFormShareMedia::IsViewer() const {
    auto* s = Share();
    return s && s->GetLevel() == slViewer;
}

// Takes effect once. A viewer gets here from ActivateView, a presenter from the first click on
// Play; the part after the Presenter check sets up the playback controls.
void TFormShareMedia::Start() {
    TConferenceMediaShare* share = Share();
    if (FStarted || !share) return;
    // Set before the share starts, because painting and UpdateZoom do nothing while it is false.
    FStarted = true;
    share->Start(this);
    CheckZoom();
    UpdateZoom();
    TConferenceMediaSharePresenter* p = Presenter();
    if (!p) return;
    FDuration = p->GetDurationInSeconds();
    // The length is rounded to whole seconds: 3725.4 becomes 3725 and shows as 1:02:05.
    LabelDuration->SetText(FormatMediaTime(int32_t(std::lround(FDuration))));
    TrackBarDuration->SetEnabled(p->GetSeekable());
    // Must come before the bar is set to 0: TrackBarDurationChange compares with this number and
    // would otherwise seek.
    FCounter = 0;
    // A negative length gives an empty range; TimerUpdateTimer also does nothing for lengths of 0
    // or less.
    TrackBarDuration->SetMax(float(std::max(0.0, FDuration)));
    TrackBarDuration->SetValue(0);
    FPlaying = true;
    UpdatePlayPauseButton();
    FTimerUpdate->SetEnabled(true);
}

// Places the paint box for the current zoom and area. A picture of 160 by 90 at 100 gets a box of
// just that size, centred if the area is larger.
void TFormShareMedia::UpdateZoom() {
    TConferenceMediaShare* share = Share();
    if (!share || !FStarted) return;
    // A viewer has no picture to measure before it has started; ViewerStarted calls this method
    // again.
    if (auto* v = dynamic_cast<TConferenceMediaShareViewer*>(share); v && !v->GetStarted()) return;
    // As long as no zoom has been chosen, the picture is fitted into the view.
    const int32_t zoom = FZoom == cZoomNotSet ? -1 : FZoom;
    const TSizeF client = ScrollBoxShare->GetViewportSize();
    // Fit in view has no scroll bars: the whole box is the client area.
    const float cw = zoom == -1 ? ScrollBoxShare->GetWidth() : client.Width;
    const float ch = zoom == -1 ? ScrollBoxShare->GetHeight() : client.Height;
    const TMediaPicturePlace place = MediaPicturePlace(share->GetWidth(), share->GetHeight(), cw, ch, zoom);
    ScrollBoxShare->ShowScrollBars = place.ScrollBars;
    // Drops the scroll offset of the previous size before the box is placed anew.
    ScrollBoxShare->SetViewportPosition({0, 0});
    PaintBoxShare->SetBounds(place.X, place.Y, float(place.Width), float(place.Height));
    ScrollBoxShare->UpdateContent();
    // This method also runs on each resize, so the layout manager is told only when the zoom
    // itself has changed.
    if (zoom != FLastZoom) {
        FLastZoom = zoom;
        if (HasLayoutManager()) LayoutManager()->SetMediaZoom();
    }
    PaintBoxShare->Repaint();
}

// Takes zoom entries out of the list at which the picture would outgrow the screen. A picture 1344
// wide on a screen of 1920 keeps 125 % (1680) but loses 150 % (2016).
void TFormShareMedia::CheckZoom() {
    TConferenceMediaShare* share = Share();
    if (!share || !Screen) return;
    const int32_t w = share->GetWidth(), h = share->GetHeight();
    // Without a known picture size no entry can be judged, so the list stays as it is.
    if (w <= 0 || h <= 0) return;
    const TRect screen = Screen->GetDesktopRect();
    FrameShareMenus->RemoveZoomEntriesBeyond(
        [&](int32_t lPercent) { return MediaZoomFitsScreen(lPercent, w, h, screen.Width(), screen.Height()); });
}

void TFormShareMedia::ScrollBoxShareResize(TObject*) {
    Guarded(this, u"ScrollBoxShareResize", [&] { UpdateZoom(); });
}

void TFormShareMedia::MenusChangeZoom(TObject*, int32_t lZoomRate) {
    Guarded(this, u"MenusChangeZoom", [&] {
        // The menu's -3 means actual size and is kept as 100; the fit modes -1 and -2 and real
        // percentages pass through unchanged.
        FZoom = lZoomRate == -3 ? 100 : lZoomRate;
        UpdateZoom();
    });
}

// ---------------------------------------------------------------- painting

int TFormShareMedia::GetWidth() {
    // The render target is the paint box, so this is the picture's width on screen, not the
    // form's; fractions are cut off, 160.9 giving 160.
    return int(PaintBoxShare->GetWidth());
}

int TFormShareMedia::GetHeight() {
    return int(PaintBoxShare->GetHeight());
}

void TFormShareMedia::Repaint() {
    PaintBoxShare->Repaint();
}

void TFormShareMedia::PaintBoxSharePaint(TObject*, TCanvas* Canvas, const TRectF&) {
    Guarded(this, u"PaintBoxSharePaint", [&] {
        TConferenceMediaShare* share = Share();
        if (!share || !FStarted) return;
        // The canvas is valid only during this paint. DrawBitmap, called back from within
        // share->Paint(), finds it here.
        FPaintCanvas = Canvas;
        share->Paint();
        FPaintCanvas = nullptr;
    });
}

// Copies the picture into packed, top-down rows and draws it stretched over the paint box.
void TFormShareMedia::DrawBitmap(const TvxBitmap& lBitmap) {
    // Outside a paint there is nothing to draw on, so the picture is dropped.
    if (!FPaintCanvas) return;
    // Map and Unmap are called on a non-const bitmap; the pixels are only read.
    auto& picture = const_cast<TvxBitmap&>(lBitmap);
    TBitmapData data;
    if (!picture.Map(TMapAccess::Read, data)) return;
    const int w = data.Width, h = data.Height;
    if (w <= 0 || h <= 0) return;
    // Rows top-down (a positive header height keeps them bottom-up).
    std::vector<uint8_t> rows(size_t(w) * 4 * size_t(h));
    // For bottom-up pictures the row order is reversed: with a height of 90, output row 0 takes
    // source row 89 and output row 89 takes row 0.
    const bool bottomUp = picture.HeaderHeight() > 0;
    for (int y = 0; y < h; ++y) {
        const int row = bottomUp ? h - 1 - y : y;
        // Copied row by row because the source's pitch may differ from the packed width: at 160
        // pixels each output row has 640 bytes, so row 2 begins at 1280. The signed offset also
        // allows a negative pitch.
        std::memcpy(&rows[size_t(y) * 4 * size_t(w)], data.Data + ptrdiff_t(row) * data.Pitch, size_t(w) * 4);
    }
    // The copy in rows is complete, so the source can be let go before drawing.
    picture.Unmap(data);
    // The rows outlive this bitmap, which exists only within the if. Without a bitmap nothing is
    // drawn.
    if (std::unique_ptr<TBitmap> b = CreateBitmapOverPixels(rows.data(), w, h, w * 4, true))
        FPaintCanvas->DrawBitmap(*b, TRectF(0, 0, float(w), float(h)),
                                 TRectF(0, 0, PaintBoxShare->GetWidth(), PaintBoxShare->GetHeight()), 1, false);
}

// ---------------------------------------------------------------- playback (presenter)

void TFormShareMedia::UpdatePlayPauseButton() {
    // Reads FPlaying, so callers set that first. The text names what a click will do, not the
    // present state.
    ButtonPlayPause->SetText(FPlaying ? Tr(u"Pause") : Tr(u"Play"));
    ButtonPlayPause->GetHint().SetText(FPlaying ? Tr(u"Pause") : Tr(u"Play"));
}

// One button, three cases: pause while playing, resume after a pause, and start on the first
// click.
void TFormShareMedia::ButtonPlayPauseClick(TObject*) {
    Guarded(this, u"ButtonPlayPauseClick", [&] {
        TConferenceMediaSharePresenter* p = Presenter();
        if (!p) return;
        if (FPlaying) {
            p->Pause();
            FPlaying = false;
        } else {
            if (FStarted)
                p->Resume();
            else
                Start();
            // Start has already set this; the line is needed after Resume.
            FPlaying = true;
        }
        UpdatePlayPauseButton();
    });
}

void TFormShareMedia::TimerUpdateTimer(TObject*) {
    Guarded(this, u"TimerUpdateTimer", [&] {
        if (FDestroying || FDuration <= 0) return;
        TConferenceMediaSharePresenter* p = Presenter();
        if (!p) return;
        const int32_t position = int32_t(std::lround(p->GetCurrentPositionInSeconds()));
        LabelPosition->SetText(FormatMediaTime(position));
        // Stored before the bar moves, so that TrackBarDurationChange recognises the timer's own
        // update and does not seek.
        FCounter = position;
        TrackBarDuration->SetValue(float(position));
    });
}

// Runs for the user's moves and for values set by the code alike; FCounter tells them apart.
void TFormShareMedia::TrackBarDurationChange(TObject*) {
    Guarded(this, u"TrackBarDurationChange", [&] {
        TConferenceMediaSharePresenter* p = Presenter();
        if (!p) return;
        const float value = TrackBarDuration->GetValue();
        // With FCounter at 120 a value of 120.0 is the code's own update and is ignored, while
        // 120.4 also rounds to 120 but is off by 0.4 and therefore seeks.
        if (int32_t(std::lround(value)) == FCounter && std::fabs(value - float(FCounter)) < 1e-3f) return;
        p->SetCurrentPositionInSeconds(value);
        ++FSeekCount;
        LabelPosition->SetText(FormatMediaTime(int32_t(std::lround(value))));
        FCounter = int32_t(std::lround(value));
    });
}

void TFormShareMedia::TrackBarDurationMouseEnter(TObject*) {
    // While the mouse is over the bar the playback must not move it, or it would slip away from
    // the user's hand.
    if (FTimerUpdate) FTimerUpdate->SetEnabled(false);
}

void TFormShareMedia::TrackBarDurationMouseLeave(TObject*) {
    Guarded(this, u"TrackBarDurationMouseLeave", [&] {
        // Before the start the timer has to stay off, even if the mouse has crossed the bar.
        if (!FStarted || !FTimerUpdate || !Screen) return;
        const TPointF at = TrackBarDuration->ScreenToLocal(Screen->GetMousePos());
        // The display resumes only if the pointer is really outside the bar; a leave reported
        // while it is still inside changes nothing.
        if (!TrackBarDuration->GetLocalRect().Contains(at)) FTimerUpdate->SetEnabled(true);
    });
}

// Rewinds and shows the file as paused. FStarted stays true, so the next click on Play resumes
// instead of starting again.
void TFormShareMedia::EndOfMedia(TObject*) {
    Guarded(this, u"EndOfMedia", [&] {
        TConferenceMediaSharePresenter* p = Presenter();
        if (!p) return;
        p->EndOfMedia();
        p->SetCurrentPositionInSeconds(0);
        // Zeroed before the bar is, so that resetting the bar does not seek a second time.
        FCounter = 0;
        TrackBarDuration->SetValue(0);
        LabelPosition->SetText(u"00:00");
        FPlaying = false;
        UpdatePlayPauseButton();
    });
}

void TFormShareMedia::ViewerStarted(TObject*) {
    Guarded(this, u"ViewerStarted", [&] {
        // The zoom list and the picture's place depend on its size, which Start may have been too
        // early to know on a viewer.
        CheckZoom();
        UpdateZoom();
    });
}

// ---------------------------------------------------------------- volume and quality

void TFormShareMedia::TrackBarVolumeChange(TObject*) {
    Guarded(this, u"TrackBarVolumeChange", [&] {
        TConferenceMediaShare* share = Share();
        if (!share) return;
        share->SetVolume(int32_t(TrackBarVolume->GetValue()));
        SetMediaShareVolumeToOthers();
        // Stores the volume the share reports, not the bar's raw value, for the next media share
        // to begin with.
        if (TXMLHXSettings* settings = GetHXSettings()) settings->GetShareMediaVolume().SetValue(share->GetVolume());
    });
}

void TFormShareMedia::SetMediaShareVolumeToOthers() {
    if (!HasShareLogic()) return;
    TShareLogic& logic = *ShareLogic();
    TConferenceMediaShare* share = Share();
    // Only the owner's volume goes out, and only where volume control is allowed; anyone else
    // changes just their own.
    if (share && logic.GetAllowMediaVolumeControl() && logic.IsMediaOwner(FShareDN))
        logic.SetMediaVolumeToOthers(FShareDN, share->GetVolume());
}

void TFormShareMedia::SetVolume(int32_t lVolume) {
    Guarded(this, u"SetVolume", [&] {
        if (!HasShareLogic()) return;
        // The receiving side: the owner ignores it. Moving the bar runs TrackBarVolumeChange,
        // which applies and stores the volume but does not send it on, since this side is not the
        // owner.
        if (ShareLogic()->GetAllowMediaVolumeControl() && !ShareLogic()->IsMediaOwner(FShareDN))
            TrackBarVolume->SetValue(float(lVolume));
    });
}

void TFormShareMedia::QualityChange(TObject*) {
    Guarded(this, u"QualityChange", [&] {
        const int index = FrameShareMenus->ComboBoxQuality->GetItemIndex();
        if (index < 0) return;
        // Entries 0 to 2 are presets; a later one opens the settings dialog.
        if (index <= 2) {
            SetQualityPreset(index);
            return;
        }
        if (FIsShowingQualitySettingForm) return;
        // Keeps a second request from being queued while one is waiting; ShowMediaSettings clears
        // it.
        FIsShowingQualitySettingForm = true;
        // Posted, so the modal dialog does not open inside the combo box's own change handler.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormShareMedia::ShowMediaSettings), TValue(), true);
    });
}

void TFormShareMedia::SetQualityPreset(int lPreset) {
    TConferenceMediaSharePresenter* p = Presenter();
    if (!p) return;
    // Starts from the present parameters, so what a preset does not set survives: "Low" sets the
    // video to 256000 but leaves a quarter resolution as it was.
    TConferenceMediaTranscodeParams params = p->GetTranscodeParams();
    ApplyMediaQualityPreset(lPreset, params);
    p->SetTranscodeParams(params);
    // A share that has started is also told its new video bitrate directly.
    if (FStarted) p->ChangeVideoBitrate(params.VideoBitrate);
}

void TFormShareMedia::ShowMediaSettings(const TValue&) {
    Guarded(this, u"ShowMediaSettings", [&] {
        FIsShowingQualitySettingForm = false;
        // Time has passed since the request was queued, so the share may already have ended.
        TConferenceMediaSharePresenter* p = Presenter();
        if (!p) return;
        auto* form = new TFormMediaSettings(nullptr);
        // FStarted tells the dialog whether playback has begun; the advanced settings are then
        // locked.
        form->Initialize(p, p->GetTranscodeParams(), FStarted);
        if (form->ShowModal() == mrOk) {
            // The share may have gone while the dialog was open.
            if ((p = Presenter())) {
                p->SetTranscodeParams(form->GetParams());
                if (FStarted) p->ChangeVideoBitrate(form->GetParams().VideoBitrate);
            }
        }
        form->Release();
    });
}

// ---------------------------------------------------------------- IViewMediaShare

void TFormShareMedia::CloseView() {
    Guarded(this, u"CloseView", [&] { CloseAndRelease(true); });
}

void TFormShareMedia::Delete() {
    Guarded(this, u"Delete", [&] { CloseAndRelease(true); });
}

void TFormShareMedia::CloseAndRelease(bool lTellMainWindow) {
    // Several causes can end the same share, such as its deletion followed by the end of the
    // conference; only the first one counts.
    if (FReleased) return;
    FReleased = true;
    if (FTimerUpdate) FTimerUpdate->SetEnabled(false);
    // The playback goes now, while the engine is sure to exist; the form is freed later.
    ReleaseShare();
    CloseTab(lTellMainWindow);
    Release();
}

// Can be called twice: the first call clears FConference, so the second finds no share.
void TFormShareMedia::ReleaseShare() {
    if (TConferenceMediaShare* share = Share()) {
        if (auto* p = dynamic_cast<TConferenceMediaSharePresenter*>(share))
            p->OnEndOfMedia = nullptr;
        else if (auto* v = dynamic_cast<TConferenceMediaShareViewer*>(share))
            v->OnStarted = nullptr;
        // The handlers are taken off first, so that stopping cannot call back into a form that is
        // closing.
        share->Stop();
    }
    FConference = nullptr;
}

void TFormShareMedia::CloseTab(bool lTellMainWindow) {
    // The first caller decides whether the main window is told; the destructor's later call with
    // true has no effect after a close with false.
    if (FClosed) return;
    FClosed = true;
    RemoveShareTab(*this, *LayoutMain, FTabControl.Get(), FTabItem, FOnTabDelete, lTellMainWindow);
}

void TFormShareMedia::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        if (!HasShareLogic()) return;
        // The tab can be closed only where the share logic lets this user stop the share.
        const bool stop = ShareLogic()->IsStopMediaShareEnable(FShareDN);
        if (TvxClosableTabItem* tab = FTabItem.Get()) {
            tab->SetCloseButtonVisible(stop);
            tab->UpdateCloseButtonVisible();
        }
    });
}

void TFormShareMedia::ActivateView() {
    Guarded(this, u"ActivateView", [&] {
        // Only the first activation sets the default zoom; coming back to the tab keeps what the
        // user chose.
        if (FZoom == cZoomNotSet) {
            FZoom = -3;
            FrameShareMenus->SetDefaultZoomValue(-3);
        }
        // A viewer plays as soon as its tab is activated, while a presenter waits for the Play
        // button.
        if (IsViewer()) Start();
        TvxClosableTabItem* tab = FTabItem.Get();
        TFormShare::CloseAnnotationTool();
        if (tab && FTabControl) {
            FTabControl->SetActiveTab(tab);
            if (auto* main = dynamic_cast<TFormMain*>(FMainForm)) main->SetActiveSharePage(tab);
        }
    });
}

void TFormShareMedia::UpdateZoomRate(int32_t lZoomRate) {
    // Only passes the rate to the menus; FZoom is not changed here.
    Guarded(this, u"UpdateZoomRate", [&] { FrameShareMenus->UpdateZoomRate(lZoomRate); });
}

bool TFormShareMedia::TabItemCloseRequest(TObject*) {
    Guarded(this, u"TabItemCloseRequest", [&] {
        // The right to stop is asked again at the click, as it may have changed since the button
        // was shown. The returns leave only the lambda, and the method still answers false.
        if (!HasShareLogic() || !ShareLogic()->IsStopMediaShareEnable(FShareDN)) return;
        if (!ConfirmStopSharing(FMainForm, FConference ? FConference->GetShareMediaCN(FShareDN) : String(), true))
            return;
        ShareLogic()->StopMediaShare(FShareDN);
    });
    // The tab stays until the logic lets the share go.
    return false;
}

void TFormShareMedia::UpdateWarning() {
    if (!HasAttendeeLogic()) return;
    const String text =
        AnAttendeeIsOnAndroid() ? Tr(u"This shared item cannot be displayed on Android devices.") : String();
    // An empty text means that there is nothing to warn about.
    ShowShareWarning(*RectangleWarning, *LabelWarning, text);
}

// These texts are chosen in code according to the current state, so they are set again in the new
// language.
void TFormShareMedia::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        UpdateWarning();
        UpdatePlayPauseButton();
    });
}

// ---------------------------------------------------------------- events

void TFormShareMedia::OnFullScreenOn(TObject*, const String&) {
    Guarded(this, u"OnFullScreenOn", [&] { FrameShareMenus->ChangeFullScreenState(true); });
}

void TFormShareMedia::OnFullScreenOff(TObject*, const String&) {
    Guarded(this, u"OnFullScreenOff", [&] { FrameShareMenus->ChangeFullScreenState(false); });
}

void TFormShareMedia::OnConferenceClosed(TObject*, const String&) {
    Guarded(this, u"OnConferenceClosed", [&] { CloseAndRelease(true); });
}

void TFormShareMedia::OnMainFormClosing(TObject*, const String&) {
    // The main window is closing itself, so it is not told about the tab; the other ways to close
    // pass true.
    Guarded(this, u"OnMainFormClosing", [&] { CloseAndRelease(false); });
}
