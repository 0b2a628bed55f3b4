/*
 * Holds one share in a tab of the main window: menus, picture, annotation layer and live pointer,
 * with the user's input passed on to the share logic. The constructor builds and wires the
 * controls and makes the tab; the first paint starts a timer that does the first lay-out, and
 * until then ShowPage merely remembers the page asked for. InvalidateShare fits the controls to
 * the picture size the engine chose, while SetZoom and the scroll box's resize ask the engine for
 * a size. FAllowScrollResize, FAllowPagesChange and FScrolling part the program's own changes from
 * the user's.
 */
#include "client/views/HX.Form.Share.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/logic/HX.LayoutManager.h"
#include "client/logic/HX.Logic.Attendee.h"
#include "client/logic/HX.Logic.Conference.h"
#include "client/logic/HX.Logic.EventDispatcher.h"
#include "client/logic/HX.Logic.Share.h"
#include "client/logic/HX.Logic.h"
#include "client/logic/HX.Share.h"
#include "client/logic/Shared.View.Dialog.h"
#include "client/model/HX.SharePicture.h"
#include "client/views/HX.Form.Main.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.PopupPageSetting.h"
#include "client/views/HX.Frame.ShareMenus.h"
#include "client/views/HX.ShareTab.h"
#include "common/Shared.Settings.h"
#include "common/desktop/vxBitmap.Desktop.h"
#include "common/vxBitmap.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "conference/vxShares.h"
#include "controls/FMX.vxHotKey.h"
#include "controls/FMX.vxResizeManager.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.ListBox.h"
#include "platform/fmx/FMX.PixelCanvas.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/rtl/SysUtils.h"
#include "platform/screen/Windows.h"
#include "share/annotation/vxAnnotator.h"

namespace {

// Side of the glow's square layout; half of it, 12, is the corner radius in BuildLayout, which
// turns the square into a circle.
constexpr float cHaloSize = 24;
// An entry of the open page list: the page's thumbnail (at most 128 on a side) with a margin of 4.
constexpr float cPageItemHeight = 136, cPageItemMargin = 4;

// The share windows that exist, in the order they were made.
std::vector<const TFormShare*>& LiveShareForms() {
    static std::vector<const TFormShare*> forms;
    return forms;
}

bool IsAppOrBrowser(TShareType lType) {
    return lType == shApplication || lType == shWebBrowser;
}

} // namespace

// The pointer is compared with the list and not followed, so the question may be asked about a
// window that has been freed. The constructor enters a window as one of its last steps, and the
// destructor takes it out.
bool TFormShare::IsLive(const TFormShare* lForm) {
    const auto& forms = LiveShareForms();
    return std::find(forms.begin(), forms.end(), lForm) != forms.end();
}

// Controls and tab come first, listeners and the clipboard timer second, each step guarded on its
// own. FShareDN is a copy, so the share can still be named after ReleaseShareView or
// CloseAndRelease has set FShare to null.
TFormShare::TFormShare(TvxConference* lConference, TShare* lShare, TvxClosableTabControl* lTabControl,
                       const TabItemMouseDownEvent& lTabItemShareMouseDown, const TTabDeleteEvent& lTabDeleteEvent,
                       TForm* lMainForm)
    : TForm(Application), FConference(lConference), FShare(lShare), FShareDN(lShare ? lShare->GetShareDN() : String()),
      FTabControl(lTabControl), FMainForm(lMainForm) {
    SetCaption(u"Share");
    Guarded(this, u"Create", [&] {
        UILanguage().RegisterComponent(this, false);
        BuildLayout();
        FrameShareMenus->HideUnnecessaryMenus(false);
        FAllowScrollResize = true;
        FAllowAnnotate = true;
        WireMenus();
        // Fit in view while the window is made (which stores it for the share type) before the stored zoom.
        FrameShareMenus->ImageCheckboxFitSize->SetIsChecked(true);
        if (FrameShareMenus->GetZoomPercent() != szrFitView) FrameShareMenus->SetDefaultZoomValue(cShareZoomFitInView);
        FrameShareMenus->ButtonRequestRemoteControl->SetText(Tr(u"Request Control"));
        FrameShareMenus->MenuItemRemoteCotrol->SetText(Tr(u"Request Control"));
        // Keys, Tab and clipboard text are passed to a controlled screen depending on this box's
        // focus, so it has to be able to take it.
        PaintBoxShare->SetCanFocus(true);
        // Comes before CreateTab, whose ActivateShare may already raise or lower the shared
        // window: the state given back at the end has to be the one found here.
        if (OwnsApplicationShare()) StoreWindowStatus();
        CreateTab(lTabItemShareMouseDown);
        FOnTabDelete = lTabDeleteEvent;
        if (ShareType() != shDocument) ShowDefaultFit();
        UpdateWarning();
        PrepareAnnotator();
        TimerAnnotator = std::make_unique<TTimer>();
        TimerAnnotator->SetInterval(1000);
        TimerAnnotator->OnTimer = MakeMethod(this, &TFormShare::TimerAnnotatorTimer);
        TimerAnnotator->SetEnabled(true);
    });
    // After construction.
    Guarded(this, u"AfterConstruction", [&] {
        FCurrentPage = pgShare;
        TvxKeyWatcher::AddListener(MakeMethod(this, &TFormShare::KeyWatcherKey));
        RegisterEvents(true);
        LiveShareForms().push_back(this);
        // Taking the present text as already known keeps the first tick from sending what was on
        // the clipboard before the window opened.
        FClipboardText = ::GetClipboardText();
        FClipboardTimer = std::make_unique<TvxTimer>();
        FClipboardTimer->SetInterval(cClipboardMs);
        FClipboardTimer->OnTimer = MakeMethod(this, &TFormShare::ClipboardTimerTimer);
        FClipboardTimer->SetEnabled(true);
    });
}

TFormShare::~TFormShare() {
    *FAlive = false;
    // Later keeps weak references, so from this line on a queued call finds nothing to lock and
    // does nothing. It stands first because the members such a call would use go next.
    FAlive.reset();
    Guarded(this, u"BeforeDestruction", [&] {
        TimerAnnotator.reset();
        // A save still waiting for its timer is dropped with the record that owns the timer, so
        // its tick does not reach this window afterwards.
        FPendingSaves.clear();
        if (GetAnnotationToolOwner() == this) ReleaseAnnotationTool();
        // The annotator belongs to the share and not to the window, so the callback into this
        // object is taken off it.
        if (TvxAnnotator* a = Annotator()) a->OnUpdatePointerPos = nullptr;
        TvxKeyWatcher::RemoveListener(MakeMethod(this, &TFormShare::KeyWatcherKey));
        RegisterEvents(false);
        FClipboardTimer.reset();
        auto& forms = LiveShareForms();
        forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    });
    Guarded(this, u"Destroy", [&] {
        FResizeTimer.reset();
        UILanguage().UnregisterComponent(this);
        // ShareLiveStopWithConfirmation queues a plain method without the FAlive flag; its
        // notification therefore has to be withdrawn by hand before the object is gone.
        TvxNotificationCenter::RemoveNotifications(false, MakeMethod(this, &TFormShare::DelayedStopSharing));
    });
    // The tab goes with the window, also when the window goes without closing (the program's end).
    Guarded(this, u"Destroy", [&] { CloseWindow(); });
}

void TFormShare::RegisterEvents(bool lRegister) {
    // Asking for the state already held does nothing, so a repeated call cannot enter a handler
    // twice. When the dispatcher has gone before the window there is nothing to take the handlers
    // off.
    if (lRegister == FEventsRegistered || (!lRegister && !HasEventDispatcher())) return;
    FEventsRegistered = lRegister;
    RegisterShareWindowEvents(lRegister,
                              {
                                  {cEventFullScreenOn, MakeMethod(this, &TFormShare::OnFullScreenOn)},
                                  {cEventFullScreenOff, MakeMethod(this, &TFormShare::OnFullScreenOff)},
                                  {cEventConferenceClosed, MakeMethod(this, &TFormShare::OnConferenceClosed)},
                                  // The main window's closing: the tab goes before the window that holds it.
                                  {cEventMainFormClosing, MakeMethod(this, &TFormShare::OnMainFormClosing)},
                                  {cEventSharePageChanged, MakeMethod(this, &TFormShare::OnPopupPageChanged)},
                              });
}

// ---------------------------------------------------------------- construction

void TFormShare::BuildLayout() {
    const TShareTabContent top = MakeShareTabContent(*this, false);
    LayoutMain = top.LayoutMain;
    FrameShareMenus = top.FrameShareMenus;
    RectangleWarning = top.RectangleWarning;
    LabelWarning = top.LabelWarning;
    ButtonCloseWarning = top.ButtonCloseWarning;

    RectangleBackground = Make<TvxRectangle>(this, LayoutMain, u"RectangleBackground", TAlignLayout::Client);
    RectangleBackground->SetFillColor(0xFFF3F3F3);
    RectangleBackground->SetStrokeColor(0x00000000);
    // The pages lie over one another in the same area and start hidden; ShowPage makes one of them
    // visible once the lay-out is done.
    const auto page = [&](const char16_t* lName) {
        auto* p = Make<TvxLayout>(this, RectangleBackground, lName, TAlignLayout::Contents);
        p->SetVisible(false);
        return p;
    };
    PageLoading = page(u"PageLoading");
    LabelLoading = Make<TvxLabel>(this, PageLoading, u"LabelLoading", TAlignLayout::Center);
    LabelLoading->SetSize(200, 30);
    LabelLoading->SetText(u"Loading...");
    PageProgress = page(u"PageProgress");
    LayoutProgress = Make<TvxLayout>(this, PageProgress, u"LayoutProgress", TAlignLayout::Center);
    LayoutProgress->SetSize(200, 58);
    LabelReceiving = Make<TvxLabel>(this, LayoutProgress, u"LabelReceiving", TAlignLayout::Top, 24);
    ProgressBar = Make<TvxProgressBar>(this, LayoutProgress, u"ProgressBar", TAlignLayout::Top, 20);
    ProgressBar->SetMax(100);
    PageNoLoopback = page(u"PageNoLoopback");
    LabelNoLoopback = Make<TvxLabel>(this, PageNoLoopback, u"LabelNoLoopback", TAlignLayout::Client);
    LabelNoLoopback->GetMargins().SetRect({50, 50, 50, 50});
    LabelNoLoopback->SetWordWrap(true);
    PageShare = page(u"PageShare");
    ScrollBoxShare = Make<TScrollBox>(this, PageShare, u"ScrollBoxShare", TAlignLayout::Client);
    ScrollBoxShare->ShowScrollBars = true;
    ScrollBoxShare->OnResize = MakeMethod(this, &TFormShare::ScrollBoxShareResize);
    ScrollBoxShare->OnViewportPositionChange = MakeMethod(this, &TFormShare::ScrollBoxViewportChange);
    FScrollBoxObserver = std::make_unique<TScrollBarObserver>(FShareDN);
    // The scroll box measures this layout, which is given the size of the turned picture, while
    // the layers inside keep the unturned size and are rotated. Without it the scroll range would
    // follow the picture before turning.
    LayoutRotated = Make<TvxLayout>(this, ScrollBoxShare, u"LayoutRotated", TAlignLayout::None);
    LayoutRotated->SetSize(0, 0);
    PaintBoxShare = Make<TPaintBox>(this, LayoutRotated, u"PaintBoxShare", TAlignLayout::None);
    PaintBoxShare->SetSize(0, 0);
    PaintBoxShare->OnPaint = MakeMethod(this, &TFormShare::PaintBoxSharePaint);
    PaintBoxShare->OnMouseDown = MakeMethod(this, &TFormShare::PaintBoxShareMouseDown);
    PaintBoxShare->OnMouseMove = MakeMethod(this, &TFormShare::PaintBoxShareMouseMove);
    PaintBoxShare->OnMouseUp = MakeMethod(this, &TFormShare::PaintBoxShareMouseUp);
    for (TControl* c : {static_cast<TControl*>(PaintBoxShare)})
        c->GetRotationCenter().SetPoint({0, 0});
    PaintBoxAnnotator = Make<TPaintBox>(this, LayoutRotated, u"PaintBoxAnnotator", TAlignLayout::None);
    // Lies over the picture with hit testing off, so the mouse still reaches PaintBoxShare
    // beneath. A change of its size marks the annotator for a reset, since its drawing was made
    // for the old size.
    PaintBoxAnnotator->SetVisible(false);
    PaintBoxAnnotator->SetHitTest(false);
    PaintBoxAnnotator->OnResize = [this](TObject*) { FResetAnnotator = true; };
    PaintBoxAnnotator->GetRotationCenter().SetPoint({0, 0});
    LayoutLiveSharePointerContainer =
        Make<TvxLayout>(this, LayoutRotated, u"LayoutLiveSharePointerContainer", TAlignLayout::None);
    LayoutLiveSharePointerContainer->SetHitTest(false);
    LayoutLiveSharePointer =
        Make<TvxLayout>(this, LayoutLiveSharePointerContainer, u"LayoutLiveSharePointer", TAlignLayout::None);
    LayoutLiveSharePointer->SetHitTest(false);
    LayoutLiveSharePointer->SetVisible(false);
    LayoutLiveSharePointerHalo =
        Make<TvxLayout>(this, LayoutLiveSharePointer, u"LayoutLiveSharePointerHalo", TAlignLayout::None);
    LayoutLiveSharePointerHalo->SetSize(cHaloSize, cHaloSize);
    // The leading byte of the colours is the opacity: 0x40 is about a quarter and 0x80 about a
    // half, so the picture shows through both. They share one place and UpdateLiveSharePointer
    // shows one of the two, by the state of the button.
    for (auto [halo, name, colour] :
         {std::tuple{&ImageLiveSharePointerHaloUp, u"ImageLiveSharePointerHaloUp", TAlphaColor(0x40FFC000)},
          std::tuple{&ImageLiveSharePointerHaloDown, u"ImageLiveSharePointerHaloDown", TAlphaColor(0x80FF4000)}}) {
        *halo = Make<TvxRectangle>(this, LayoutLiveSharePointerHalo, name, TAlignLayout::Contents);
        (*halo)->SetFillColor(colour);
        (*halo)->SetStrokeColor(0);
        // A round glow about the hot spot, not a square behind the pointer.
        (*halo)->XRadius = cHaloSize / 2;
        (*halo)->YRadius = cHaloSize / 2;
        (*halo)->SetHitTest(false);
    }
    ImageLiveSharePointer =
        Make<TPaintBox>(this, LayoutLiveSharePointer, u"ImageLiveSharePointer", TAlignLayout::Contents);
    ImageLiveSharePointer->SetHitTest(false);
    ImageLiveSharePointer->OnPaint = MakeMethod(this, &TFormShare::LivePointerPaint);
    // The first paint is the starting signal for the lay-out; LayoutMainPaint takes this handler
    // off again.
    LayoutMain->OnPaint = MakeMethod(this, &TFormShare::LayoutMainPaint);
}

void TFormShare::WireMenus() {
    TFrameShareMenus& m = *FrameShareMenus;
    m.OnChangeZoom = MakeMethod(this, &TFormShare::MenusChangeZoom);
    m.OnLanguageChanged = MakeMethod(this, &TFormShare::MenuLanguageChange);
    // FShare is looked at when the click comes, not when the handler is made: the menus can
    // outlast the share, whose pointer is set to null while the window waits to be freed.
    m.OnClickMenuItemPageFirst = [this](TObject*) {
        Guarded(this, u"PageFirst", [&] {
            if (FShare) FShare->GoToFirstPage();
        });
    };
    m.OnClickMenuItemPagePrevious = [this](TObject*) {
        Guarded(this, u"PagePrevious", [&] {
            if (FShare) FShare->GoToPreviousPage();
        });
    };
    m.OnClickMenuItemPageNext = [this](TObject*) {
        Guarded(this, u"PageNext", [&] {
            if (FShare) FShare->GoToNextPage();
        });
    };
    m.OnClickMenuItemPageLast = [this](TObject*) {
        Guarded(this, u"PageLast", [&] {
            if (FShare) FShare->GoToLastPage();
        });
    };
    m.OnClickMenuItemRemoteCotrol = MakeMethod(this, &TFormShare::RemoteControlClick);
    m.OnClickMenuItemStopSharing = MakeMethod(this, &TFormShare::ButtonStopSharingClick);
    m.OnClickMenuItemSave = MakeMethod(this, &TFormShare::ButtonSaveClick);
    m.OnClickMenuItemPrint = MakeMethod(this, &TFormShare::ButtonPrintClick);
    m.OnClickMenuItemSnapshot = MakeMethod(this, &TFormShare::ButtonSnapshotClick);
    m.ImageCheckboxAnnotation->OnChange = MakeMethod(this, &TFormShare::AnnotationCheckboxChange);
    m.OnClickMenuItemRotateClockwise = [this](TObject*) { RotateClick(true); };
    m.OnClickMenuItemRotateCounterclockwise = [this](TObject*) { RotateClick(false); };
    m.ImageCheckboxStayOnTop->OnChange = MakeMethod(this, &TFormShare::StayOnTopChange);
    // Opening the list, a key or the wheel announces that the next change of the item is the
    // user's. ComboBoxPageChange goes to a page with that permission alone, so filling the list or
    // SetPage does not send the share anywhere.
    m.ComboBoxPage->OnChange = MakeMethod(this, &TFormShare::ComboBoxPageChange);
    m.ComboBoxPage->OnPopup = MakeMethod(this, &TFormShare::ComboBoxPageUser);
    m.ComboBoxPage->OnKeyDown = MakeMethod(this, &TFormShare::ComboBoxPageKeyDown);
    m.ComboBoxPage->OnMouseWheel = [this](TObject*, TShiftState, int, bool&) { FAllowPagesChange = true; };
}

void TFormShare::CreateTab(const TabItemMouseDownEvent& lMouseDown) {
    TvxClosableTabControl* control = FTabControl.Get();
    if (!control) return;
    auto* tab = new TvxClosableTabItem(this);
    FTabItem = tab;
    tab->SetName(u"TabItemShare");
    tab->SetStyleLookup(u"ClosableTabItemWithCloseButtonStyle");
    tab->SetParent(control);
    tab->SetText(HasShareLogic() ? ShareLogic()->GetTranslatedShareCN(FShareDN) : FShareDN);
    tab->SetTagObject(this);
    const bool stop = HasShareLogic() && ShareLogic()->IsStopShareEnable(FShareDN);
    tab->SetCloseButtonVisible(stop);
    tab->UpdateCloseButtonVisible();
    FrameShareMenus->ChangeStopSharingEnable(stop);
    tab->OnMouseDown = lMouseDown;
    control->SetActiveTab(tab);
    LayoutMain->SetParent(tab);
    if (FShare) FShare->ActivateLiveShare();
    ActivateShare();
    // The tab never closes itself: the stop sequence runs, and the tab goes when the presenter lets go.
    tab->OnCloseTabItem = [this](TObject* Sender) {
        ButtonStopSharingClick(Sender);
        return false;
    };
}

// ---------------------------------------------------------------- first lay-out

void TFormShare::LayoutMainPaint(TObject*, TCanvas*, const TRectF&) {
    Guarded(this, u"LayoutMainPaint", [&] {
        // The manager doubles as the mark that the first paint has happened. The lay-out itself
        // waits for a timer of 1 ms, as moving and resizing controls in the middle of their own
        // painting would disturb it.
        if (FResizeManager) return;
        FResizeManager = new TvxResizeManager(this);
        FResizeManager->SetFMXObjInitialMemory(LayoutMain);
        LayoutMain->OnPaint = nullptr;
        FResizeTimer = std::make_unique<TTimer>();
        FResizeTimer->SetInterval(1);
        FResizeTimer->OnTimer = MakeMethod(this, &TFormShare::ResizeTimerTimer);
        FResizeTimer->SetEnabled(true);
        if (ShareType() == shWhiteboard && HasShareLogic() && ShareLogic()->IsOwner(FShareDN))
            FrameShareMenus->SetIsAnnotation(true);
    });
}

void TFormShare::ResizeTimerTimer(TObject*) {
    Guarded(this, u"ResizeTimerTimer", [&] {
        if (FLaidOut) return;
        // The timer stays, disabled, until the window goes: it is inside its own handler here.
        FResizeTimer->SetEnabled(false);
        FResizeManager->Execute(FrameShareMenus->FlowLayout);
        // Set before the calls that follow: ShowPage and UpdateControls leave pages and menus as
        // they are while the window is not laid out.
        FLaidOut = true;
        // A document returns to the page asked for in the meantime, such as the download's
        // progress; the other types go straight to the picture.
        ShowPage(ShareType() == shDocument ? FCurrentPage : pgShare);
        DoResize();
        FrameShareMenus->LayoutQuality->SetVisible(false);
        UpdateControls();
    });
}

// ---------------------------------------------------------------- IViewShare

void TFormShare::ReleaseShareView() {
    Guarded(this, u"ReleaseShareView", [&] {
        TvxKeyWatcher::RemoveListener(MakeMethod(this, &TFormShare::KeyWatcherKey));
        if (GetAnnotationToolOwner() == this) ReleaseAnnotationTool();
        // Both marks are set before CloseWindow so that handlers running during the closing find
        // them: ShowVisiblePart and KeyWatcherKey stop at FReleased, the page commands at a null
        // FShare.
        FReleased = true;
        FShare = nullptr;
        if (FResizeTimer) FResizeTimer->SetEnabled(false);
        CloseWindow();
        // Freed once the presenter's call is over.
        Release();
    });
}

void TFormShare::CloseWindow(bool lTellMainWindow) {
    // ReleaseShareView, CloseAndRelease and the destructor all end here, and the flag lets the
    // first of them do the work. It is set before the work, so a call that comes back in while the
    // tab is removed returns at once.
    if (FClosed) return;
    FClosed = true;
    RestoreWindowStatus();
    RemoveShareTab(*this, *LayoutMain, FTabControl.Get(), FTabItem, FOnTabDelete, lTellMainWindow);
}

void TFormShare::ActivateShare() {
    Guarded(this, u"ActivateShare", [&] {
        TvxClosableTabItem* tab = FTabItem.Get();
        if (tab && FTabControl) {
            tab->SetVisible(true);
            FTabControl->SetActiveTab(tab);
            if (auto* main = dynamic_cast<TFormMain*>(FMainForm)) main->SetActiveSharePage(tab);
            UpdateControls();
        }
        if (FShare) FShare->ShowCurrentPage();
        if (OwnsApplicationShare()) StayOnTop(FrameShareMenus->ImageCheckboxStayOnTop->GetIsChecked());
        UpdateAnnotationToolVisibility();
        PaintBoxShare->Repaint();
    });
}

// Without a share the answer is shDocument, not an error; a caller for which that matters has to
// test FShare itself, as OwnsApplicationShare does.
TShareType TFormShare::ShareType() {
    return FShare ? FShare->GetShareType() : shDocument;
}

int32_t TFormShare::RotateAngle() {
    return FShare ? FShare->GetRotateAngle(-1) : 0;
}

void TFormShare::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        // A share still open while the main window closes: the attendee logic may have gone first.
        if (!HasShareLogic() || !HasAttendeeLogic()) return;
        // The annotation tool has one owner among the share windows, so a window whose share is
        // not the active one leaves it alone, unless it is still loading.
        if (ShareLogic()->GetShares()->GetActiveShareDN() == FShareDN || PageLoading->GetVisible())
            UpdateAnnotationToolVisibility();
        if (IsLaidOut()) {
            SetupShareMenus();
            FrameShareMenus->UpdateControls();
        }
        const String me = AttendeeLogic()->GetMyDN();
        // All of these must hold: the user's privilege, the conference's feature and a share that
        // is a document or a live view. A null FShare therefore switches annotating off.
        AllowAnnotate(AttendeeLogic()->GetUserPrivileges(me).Contains(prAnnotate) &&
                      ConferenceLogic()->GetConferenceFeatures().FAnnotate && FShare &&
                      (FShare->GetIsDocumentShare() || FShare->GetIsLiveView()));
        const bool stop = ShareLogic()->IsStopShareEnable(FShareDN);
        if (TvxClosableTabItem* tab = FTabItem.Get()) {
            tab->SetCloseButtonVisible(stop);
            tab->UpdateCloseButtonVisible();
        }
        FrameShareMenus->ChangeStopSharingEnable(stop);
    });
}

// Uses the share and attendee logic untested, so a check such as the one at the top of
// UpdateControls has to come before the call.
void TFormShare::SetupShareMenus() {
    TFrameShareMenus& m = *FrameShareMenus;
    TShareLogic& logic = *ShareLogic();
    const String me = AttendeeLogic()->GetMyDN();
    const TShareType type = ShareType();
    const bool live = FShare && FShare->GetIsLiveShare();
    // Ownership counts for live shares alone. The presenter of a live share loses saving, printing
    // and annotating here, while the one who shared a document keeps them if the logic allows.
    const bool owner = live && SameText(logic.GetOwner(FShareDN), me);
    // A whiteboard is not a document in this method, unlike in Print, so it gets no page or
    // rotation buttons.
    const bool document = type == shDocument;
    const bool save = !owner && logic.IsShareSaveAvailable() && logic.IsShareSaveEnable();
    const bool print = !owner && logic.IsSharePrintAvailable() && logic.IsSharePrintEnable();
    const bool annotate =
        !owner && ConferenceLogic()->IsFeatureAnnotationAvailable() && AttendeeLogic()->IsAnnotationEnable(me);
    SetControlAndTagVisible(m.ImageCheckboxAnnotation, annotate);
    for (TControl* c : {static_cast<TControl*>(m.ButtonPageFirst), static_cast<TControl*>(m.ButtonPagePrevious),
                        static_cast<TControl*>(m.ComboBoxPage), static_cast<TControl*>(m.ButtonPageNext),
                        static_cast<TControl*>(m.ButtonPageLast), static_cast<TControl*>(m.PanelSeparatorPage)})
        SetControlAndTagVisible(c, document);
    for (TControl* c :
         {static_cast<TControl*>(m.ButtonZoomSmall), static_cast<TControl*>(m.ComboBoxZoom),
          static_cast<TControl*>(m.ButtonZoomBig), static_cast<TControl*>(m.PanelSeparatorZoom),
          static_cast<TControl*>(m.ImageCheckboxFitSize), static_cast<TControl*>(m.ImageCheckboxFitWidth),
          static_cast<TControl*>(m.ImageCheckboxFitOriginal), static_cast<TControl*>(m.PanelSeparatorFit)})
        SetControlAndTagVisible(c, true);
    SetControlAndTagVisible(m.ImageCheckboxScroll, live && !owner);
    SetControlAndTagVisible(m.PanelSeparatorScroll, live && !owner);
    SetControlAndTagVisible(m.ImageCheckboxStayOnTop, owner && IsAppOrBrowser(type));
    SetControlAndTagVisible(m.PanelStayOnTop, owner && IsAppOrBrowser(type));
    const bool remote = live && !owner && logic.IsRemoteControlAvailable();
    SetControlAndTagVisible(m.ButtonRequestRemoteControl, remote);
    SetControlAndTagVisible(m.PanelRemoteControl, remote);
    if (remote)
        SetControlAndTagEnabled(m.ButtonRequestRemoteControl, logic.IsRemoteControlEnable(logic.GetOwner(FShareDN)));
    SetControlAndTagVisible(m.ButtonSave, save);
    SetControlAndTagVisible(m.ButtonSnapshot, save);
    SetControlAndTagVisible(m.ButtonPrint, print);
    SetControlAndTagVisible(m.ButtonRotateCW, document);
    SetControlAndTagVisible(m.ButtonRotateCCW, document);
    SetControlAndTagVisible(m.PanelSeperatorRotateRight, document);
    m.MenuItemSeperatorPrint->SetVisible(save || print);
    if (!document) m.MenuItemSeperatorRotate->SetVisible(false);
    if (document) UpdatePageControls();
    // The caption is looked at for live shares alone, and the row of menus is laid out again when
    // the text has changed, since a longer text needs a wider button.
    if (live && UpdateRemoteControlCaption() && FResizeManager) FResizeManager->Execute(m.FlowLayout);
}

void TFormShare::UpdatePageControls() {
    TFrameShareMenus& m = *FrameShareMenus;
    const String me = AttendeeLogic()->GetMyDN();
    const bool sync = AttendeeLogic()->IsSyncViewingEnabled(me);
    const bool navigate = sync || AttendeeLogic()->IsViewAnyPageEnable(me);
    // The index counts from 0. With 5 pages, index 4 gives 4 + 1 < 5 false and the two forward
    // buttons go off; index 0 switches the two backward ones off. An empty list has index -1 and
    // count 0, which disables all four.
    const int index = m.ComboBoxPage->GetItemIndex(), count = m.ComboBoxPage->GetCount();
    SetControlAndTagEnabled(m.ButtonPageFirst, navigate && index > 0);
    SetControlAndTagEnabled(m.ButtonPagePrevious, navigate && index > 0);
    SetControlAndTagEnabled(m.ButtonPageNext, navigate && index + 1 < count);
    SetControlAndTagEnabled(m.ButtonPageLast, navigate && index + 1 < count);
    SetControlAndTagEnabled(m.ComboBoxPage, navigate && (AttendeeLogic()->IsViewThumbnailsEnable(me) || sync));
}

bool TFormShare::UpdateRemoteControlCaption() {
    const String caption =
        Tr(HasShareLogic() && ShareLogic()->IsOnRemoteControl(FShareDN) ? u"Stop Control" : u"Request Control");
    TvxButton* button = FrameShareMenus->ButtonRequestRemoteControl;
    if (button->GetText() == caption) return false;
    button->SetText(caption);
    FrameShareMenus->MenuItemRemoteCotrol->SetText(caption);
    return true;
}

void TFormShare::ShowPage(TSharePage lPage) {
    Guarded(this, u"ShowPage", [&] {
        // Remembered even when nothing can be shown yet; ResizeTimerTimer comes back to it for a
        // document.
        FCurrentPage = lPage;
        TControl* target = lPage == pgLoading ? PageLoading : lPage == pgProgress ? PageProgress : PageShare;
        // For the presenter of a live share a page of text takes the place of the picture. The
        // text is built anew first, because the hotkey may have been changed since the last time.
        if (lPage == pgShare && HasShareLogic() && FShare && FShare->GetIsLiveShare() &&
            ShareLogic()->IsOwner(FShareDN)) {
            UpdateNoLoopbackMessage();
            target = PageNoLoopback;
        }
        if (!IsLaidOut() || target->GetVisible()) return;
        for (TControl* p : {static_cast<TControl*>(PageLoading), static_cast<TControl*>(PageProgress),
                            static_cast<TControl*>(PageNoLoopback), static_cast<TControl*>(PageShare)})
            p->SetVisible(p == target);
        UpdateControls();
    });
}

void TFormShare::UpdateNoLoopbackMessage() {
    // The key as the settings' hot-key box shows it, not the text it is stored under.
    const String stored = GetHXSettings() ? GetHXSettings()->GetHotKeyStopSharing().GetValue() : String();
    // Two steps, from the stored text to a key code and on to the text for display. Either a
    // missing setting or a text that gives no display form ends as Not Assigned.
    String key = stored.empty() ? String() : ShortCutToDisplayText(HotKeyTextWinToShortCut(stored));
    if (key.empty()) key = Tr(u"Not Assigned");
    const String product = HasHXLogic() ? HXLogic().GetProductName() : String(u"Quorvane");
    // The two %s are filled in this order, product and then key; a translation has to keep both
    // and their order.
    LabelNoLoopback->SetText(
        Format(Tr(u"This screen is blank for the presenter (you). The other attendees see your shared content "
                  u"now.\r\nTo stop sharing :\r\n\r\n- Mouse-over the green \"Now Sharing\" fly-out menu located at "
                  u"the top border of the application being shared and click the x icon.\r\n- Bring up %s and click "
                  u"the x icon, stop sharing button located at the top of the sharing tabs.\r\n- Press your stop "
                  u"sharing hotkey [%s]"),
               {product, key}));
}

void TFormShare::UpdateWarning() {
    if (!HasAttendeeLogic()) return;
    const bool android = AnAttendeeIsOnAndroid();
    String text;
    const TShareType type = ShareType();
    if (android) {
        if (type == shWhiteboard || type == shFile)
            text = Tr(u"This shared item cannot be displayed on Android devices.");
        else if (type != shMedia)
            text = Tr(u"Depending on the OS that the user shared on, Android may not show the annotation.");
    }
    // The lines add up: a presentation with somebody on Android shows three, the Android one
    // first, and the break before the presentation's lines is put in when there is a line above
    // them. An empty text is passed on too, not skipped.
    if (type == shPresentation) {
        if (!text.empty()) text += u"\r\n";
        text += Tr(u"If you change the focus to another shared item, the Room System will stop transmitting this "
                   u"share.") +
                u"\r\n" + Tr(u"Room system attendees will not see annotations you make on this shared item.");
    }
    ShowShareWarning(*RectangleWarning, *LabelWarning, text);
}

void TFormShare::DownloadProgress(int32_t lPercent, const String&) {
    Guarded(this, u"DownloadProgress", [&] {
        LabelReceiving->SetText(Tr(u"Receiving") + u" " + IntToStr(lPercent) + u"%");
        ProgressBar->SetValue(float(lPercent));
    });
}

void TFormShare::DownloadEnd(const String&, int32_t lPageCount) {
    Guarded(this, u"DownloadEnd", [&] {
        // The same list is filled for the menu bar and for the popup, whose box may be null.
        for (TComboBox* box :
             {static_cast<TComboBox*>(FrameShareMenus->ComboBoxPage), FrameShareMenus->GetPoupupComboBoxPage()}) {
            if (!box) continue;
            box->BeginUpdate();
            const bool was = FAllowPagesChange;
            // Clearing and filling can raise change events; with the permission withdrawn
            // ComboBoxPageChange does not take them for a choice of page. The earlier value is put
            // back, so a choice already announced is not lost.
            FAllowPagesChange = false;
            box->Clear();
            const String of = Tr(u"of"), total = IntToStr(lPageCount);
            for (int32_t i = 1; i <= lPageCount; ++i) {
                TListBoxItem* item = box->AddItem(u" " + Tr(u"Page") + u" " + IntToStr(i) + u" " + of + u" " + total);
                item->SetTagString(IntToStr(i));
                // The closed box shows the item's text; the open list shows the page itself over it.
                item->SetHeight(cPageItemHeight);
                // Owned by its item, so it goes when the list is cleared, and the item pointer
                // held in its paint handler does not outlive the item.
                auto* picture = new TPaintBox(item);
                picture->SetParent(item);
                picture->SetAlign(TAlignLayout::Contents);
                picture->SetHitTest(false);
                picture->OnPaint = [this, item, box](TObject*, TCanvas* Canvas, const TRectF& R) {
                    ComboBoxPageItemPaint(*box, *item, *Canvas, R);
                };
            }
            FAllowPagesChange = was;
            box->EndUpdate();
        }
    });
}

void TFormShare::ComboBoxPageItemPaint(const TComboBox& lBox, const TListBoxItem& lItem, TCanvas& lCanvas,
                                       const TRectF& lRect) {
    Guarded(this, u"ComboBoxPageItemPaint", [&] {
        lCanvas.Fill = TBrush(TBrushKind::Solid, lItem.GetIsSelected() ? 0xFFCCE4F7 : TAlphaColors::White);
        lCanvas.FillRect(lRect, 1);
        const int32_t page = StrToIntDef(lItem.GetTagString(), 0);
        int32_t w = 0, h = 0;
        // A thumbnail may not be there; the row then shows its number alone on the background.
        if (TvxBitmap* thumbnail = FConference ? FConference->GetSharePageThumbnail(FShareDN, page, w, h) : nullptr) {
            TBitmap picture;
            if (CopyToToolkitBitmap(*thumbnail, picture)) {
                const float x = lRect.Left + cPageItemMargin, y = lRect.Top + cPageItemMargin;
                // The thumbnail is drawn in its own size, not stretched: at most 128 and a margin
                // of 4 on both sides make the 136 of cPageItemHeight.
                const TRectF at(x, y, x + float(picture.GetWidth()), y + float(picture.GetHeight()));
                lCanvas.DrawBitmap(picture, TRectF(0, 0, float(picture.GetWidth()), float(picture.GetHeight())), at, 1);
                // A white page shows its edge on the white list.
                lCanvas.Stroke = TStrokeBrush(TBrushKind::Solid, 0xFFBDC5D2);
                // Half a pixel outwards puts the line of width 1 around the picture instead of
                // over its outermost pixels.
                lCanvas.DrawRect(at.Inflate(0.5f, 0.5f), 1);
            }
        }
        lCanvas.Fill = TBrush(TBrushKind::Solid, lBox.GetEnabled() ? 0xFF000000 : 0x99000000);
        lCanvas.FillText(TRectF(lRect.Left, lRect.Top + cPageItemMargin, lRect.Right - cPageItemMargin,
                                lRect.Top + cPageItemMargin + 20),
                         IntToStr(page), false, 1, {}, TTextAlign::Trailing, TTextAlign::Leading);
    });
}

void TFormShare::SetPage(int32_t lPage) {
    Guarded(this, u"SetPage", [&] {
        // This call reports the page now shown, so the box must follow without asking for a page
        // in turn. Page 3 is item 2, as items count from 0.
        FAllowPagesChange = false;
        FrameShareMenus->ComboBoxPage->SetItemIndex(lPage - 1);
        FAllowPagesChange = false;
        UpdateControls();
        FrameShareMenus->PageChangedNotify(lPage);
    });
}

void TFormShare::ComboBoxPageUser(TObject*) {
    FAllowPagesChange = true;
}

void TFormShare::ComboBoxPageKeyDown(TObject*, Word& Key, Char&, TShiftState) {
    const int index = FrameShareMenus->ComboBoxPage->GetItemIndex();
    // A key at the end of the list gives no permission, as no change will follow to use it up: at
    // the first page Up would otherwise leave the flag set, and the next change made by the
    // program would pass for the user's.
    const bool previous = index > 0, next = index + 1 < FrameShareMenus->ComboBoxPage->GetCount();
    switch (Key) {
    case vkPrior:
    case vkHome:
    case vkLeft:
    case vkUp:
        FAllowPagesChange = previous;
        break;
    case vkNext:
    case vkEnd:
    case vkRight:
    case vkDown:
        FAllowPagesChange = next;
        break;
    default:
        FAllowPagesChange = false;
    }
}

void TFormShare::ComboBoxPageChange(TObject*) {
    Guarded(this, u"ComboBoxPageChange", [&] {
        if (FAllowPagesChange && FShare) {
            // The permission is spent before the call, so a change of the box that GoToPage brings
            // about does not lead to a second one.
            FAllowPagesChange = false;
            FShare->GoToPage(FrameShareMenus->ComboBoxPage->GetItemIndex() + 1, 1);
        }
        UpdateControls();
    });
}

void TFormShare::OnPopupPageChanged(TObject* Sender, const String&) {
    Guarded(this, u"OnPopupPageChanged", [&] {
        // Share windows all listen to this event, so this one looks whether the sender is the page
        // list in its own popup. Setting the item below then runs ComboBoxPageChange, which does
        // the actual turning of the page.
        if (!Sender || Sender != static_cast<TObject*>(FrameShareMenus->GetFramePage())) return;
        FAllowPagesChange = true;
        FrameShareMenus->ComboBoxPage->SetItemIndex(FrameShareMenus->GetPopupPageNum());
        if (FrameShareMenus->PopupMenuShare->GetIsOpen()) FrameShareMenus->PopupMenuShare->CloseMenu();
    });
}

// ---------------------------------------------------------------- the picture

void TFormShare::DoResize() {
    if (!FConference) return;
    TConferenceShares& shares = FConference->GetShares();
    // The engine has chosen this size in answer to a zoom or fit; the controls follow it here and
    // no request goes out.
    const float w = float(shares.GetResampleWidth(FShareDN)), h = float(shares.GetResampleHeight(FShareDN));
    // A new content size can bring scroll bars in or out and so resize the scroll box. With the
    // flag down ScrollBoxShareResize does not answer that with another fit, which could go back
    // and forth without end.
    FAllowScrollResize = false;
    bool changed = false;
    // Whole pixels are compared, so a fraction in the control's size does not count as a change
    // and a new picture of the same size costs no lay-out.
    if (int32_t(PaintBoxShare->GetWidth()) != int32_t(w)) {
        for (TControl* c : {static_cast<TControl*>(PaintBoxShare), static_cast<TControl*>(PaintBoxAnnotator),
                            static_cast<TControl*>(LayoutLiveSharePointerContainer)})
            c->SetWidth(w);
        changed = true;
    }
    if (int32_t(PaintBoxShare->GetHeight()) != int32_t(h)) {
        for (TControl* c : {static_cast<TControl*>(PaintBoxShare), static_cast<TControl*>(PaintBoxAnnotator),
                            static_cast<TControl*>(LayoutLiveSharePointerContainer)})
            c->SetHeight(h);
        changed = true;
    }
    FAllowScrollResize = true;
    if (changed) {
        // Placing the turned picture again; the zoom needs no new request for a size the engine chose.
        const int32_t angle = RotateAngle();
        // Turning is about the top left corner: a 200 x 100 picture turned 90 degrees clockwise
        // covers x from -100 to 0, out of view to the left. The offset moves it back in, and the
        // outer layout becomes 100 x 200.
        const TPointF offset = ShareRotationOffset(angle, w, h);
        const TSizeF size = ShareRotatedSize(angle, w, h);
        LayoutRotated->SetSize(size.Width, size.Height);
        for (TControl* c : {static_cast<TControl*>(PaintBoxShare), static_cast<TControl*>(PaintBoxAnnotator),
                            static_cast<TControl*>(LayoutLiveSharePointerContainer)}) {
            c->GetRotationCenter().SetPoint({0, 0});
            c->SetRotationAngle(float(angle));
            c->SetPosition(offset);
        }
        ScrollBoxShare->UpdateContent();
    }
}

void TFormShare::PaintBoxSharePaint(TObject*, TCanvas* Canvas, const TRectF& ARect) {
    Guarded(this, u"PaintBoxSharePaint", [&] {
        if (!FConference) return;
        FConference->GetShares().DrawResampleBitmap(FShareDN, Canvas, ARect);
        // After the user's zoom or rotation the annotator's reset waits for the next paint of the
        // picture, so that it follows the drawing and does not run ahead of it. The flag goes down
        // before the call, so the work is done once for one request.
        if (FResetAnnotatorImmediately) {
            FResetAnnotator = true;
            FResetAnnotatorImmediately = false;
            UpdateAnnotatorAndPointer();
        }
    });
}

void TFormShare::InvalidateShare() {
    Guarded(this, u"InvalidateShare", [&] {
        if (!FConference) return;
        // The size is settled first because the changed area is given in the pixels of the new
        // picture; pointer and visible part depend on the placing too.
        DoResize();
        UpdateLiveSharePointer();
        ShowVisiblePart();
        TConferenceShares& shares = FConference->GetShares();
        const TRect changed = shares.GetResampleInvalidateRect(FShareDN);
        // The changed area goes through two steps, from the unturned to the turned picture and
        // from there to the scroll box by taking off the scroll position: a left edge at 300 with
        // the view scrolled to 250 is redrawn from 50.
        const TRect r = ShareRotatedRect(changed, RotateAngle(), shares.GetResampleWidth(FShareDN),
                                         shares.GetResampleHeight(FShareDN));
        if (r.IsEmpty()) return;
        const TPointF at = ScrollBoxShare->GetViewportPosition();
        ScrollBoxShare->InvalidateRect(
            {float(r.Left) - at.X, float(r.Top) - at.Y, float(r.Right) - at.X, float(r.Bottom) - at.Y});
    });
}

void TFormShare::UpdateLiveSharePointer() {
    // A picture still queued when the main window closed comes after the meeting's logic ended.
    if (!FConference || !HasShareLogic() || !HasAttendeeLogic()) return;
    // The facts are collected here and LiveSharePointerPlace decides from them whether and where
    // the pointer shows. For a share that is not live they keep their initial values.
    TLiveSharePointerFacts f;
    f.IsLiveShare = ShareLogic()->IsLiveShare(FShareDN);
    if (f.IsLiveShare) {
        TvxBitmap* cursor = FConference->GetShareLiveCursorImage(FShareDN);
        f.OwnerUsesAnnotationPointer =
            ShareLogic()->IsUsingAnnotationPointer(FShareDN, ShareLogic()->GetOwner(FShareDN));
        f.HasCursorImage = cursor != nullptr;
        f.CursorEmpty = TShareLogic::IsLiveShareCursorEmpty(cursor);
        f.Position = FConference->GetShareLivePointerPosition(FShareDN);
        f.HotSpot = FConference->GetShareLiveCursorHotSpot(FShareDN);
        f.Down = FConference->GetShareLivePointerDown(FShareDN);
        if (cursor) LayoutLiveSharePointer->SetSize(float(cursor->Width()), float(cursor->Height()));
    }
    const TLiveSharePointerPlace place = LiveSharePointerPlace(f);
    LayoutLiveSharePointer->SetVisible(place.Visible);
    if (!place.Visible) return;
    LayoutLiveSharePointer->SetPosition(place.At);
    LayoutLiveSharePointerHalo->SetPosition(place.Halo);
    ImageLiveSharePointerHaloDown->SetVisible(place.HaloDown);
    ImageLiveSharePointerHaloUp->SetVisible(!place.HaloDown);
    LayoutLiveSharePointerContainer->Repaint();
}

void TFormShare::LivePointerPaint(TObject*, TCanvas* Canvas, const TRectF&) {
    Guarded(this, u"LivePointerPaint", [&] {
        TvxBitmap* cursor = FConference ? FConference->GetShareLiveCursorImage(FShareDN) : nullptr;
        TBitmapData data;
        if (!cursor || !cursor->Map(TMapAccess::Read, data)) return;
        std::vector<uint8_t> rows(size_t(data.Width) * 4 * size_t(data.Height));
        const bool bottomUp = cursor->HeaderHeight() > 0;
        for (int y = 0; y < data.Height; ++y)
            std::copy_n(data.Data + ptrdiff_t(bottomUp ? data.Height - 1 - y : y) * data.Pitch, size_t(data.Width) * 4,
                        rows.data() + size_t(y) * 4 * size_t(data.Width));
        cursor->Unmap(data);
        // The bitmap is made over the memory of rows, which is declared earlier and so is freed
        // later.
        if (auto bitmap = CreateBitmapOverPixels(rows.data(), data.Width, data.Height, data.Width * 4, false))
            Canvas->DrawBitmap(*bitmap, TRectF(0, 0, float(data.Width), float(data.Height)),
                               TRectF(0, 0, float(data.Width), float(data.Height)), 1, true);
    });
}

int32_t TFormShare::GetZoom() {
    return Guarded(this, u"GetZoom", 0, [&]() -> int32_t {
        const int index = FrameShareMenus->ComboBoxZoom->GetItemIndex();
        switch (ShareZoomEntryRate(index)) {
        case szrFitView:
            return cShareZoomFitInView;
        case szrFitWidth:
            return cShareZoomFitToWidth;
        case szr100:
            return cShareZoomActualSize;
        default:
            return ShareZoomEntryTag(index);
        }
    });
}

void TFormShare::ApplyResampleRequest(const TShareResampleRequest& r) {
    if (!FConference || r.Kind == TShareResampleKind::None) return;
    // A view not laid out yet has no room to fit into; its first size fits it again.
    if (r.Kind != TShareResampleKind::Zoom &&
        (r.Width <= 0 || (r.Kind == TShareResampleKind::FitInView && r.Height <= 0)))
        return;
    TConferenceShares& shares = FConference->GetShares();
    if (r.Redraw) shares.SetResampleRedraw(FShareDN);
    if (r.ScrollHome) SetScroll(0, 0);
    switch (r.Kind) {
    case TShareResampleKind::Zoom:
        shares.SetResampleFitToZoom(FShareDN, r.Width);
        break;
    case TShareResampleKind::FitInView:
        // A live share's picture (its shared window or region) keeps its proportions too.
        shares.SetResampleFitInView(FShareDN, 0, r.Width, r.Height, true);
        break;
    case TShareResampleKind::FitToWidth:
        shares.SetResampleFitToWidth(FShareDN, r.Width);
        break;
    case TShareResampleKind::FitToHeight:
        // Fitting to one side needs one length, and it travels in Width for the height as well.
        shares.SetResampleFitToHeight(FShareDN, r.Width);
        break;
    case TShareResampleKind::None:
        break;
    }
    FResetAnnotator = true;
}

void TFormShare::StoreZoom(int32_t lZoom) {
    if (TXMLHXSettings* settings = GetHXSettings()) settings->SetShareZoom(ShareType(), lZoom);
}

void TFormShare::TellLayoutManagerZoom() {
    if (HasLayoutManager()) LayoutManager()->SetZoom();
}

void TFormShare::StopFitting() {
    TFrameShareMenus& m = *FrameShareMenus;
    // Takes the tick off a fit box whose entry is no longer the chosen zoom: at a zoom of 150 none
    // of the three matches, so whichever was ticked is cleared. A box that still agrees is left.
    for (TvxImageCheckbox* c : {m.ImageCheckboxFitSize, m.ImageCheckboxFitWidth, m.ImageCheckboxFitOriginal})
        if (c->GetIsChecked() && m.GetZoomPercent() != (c == m.ImageCheckboxFitSize    ? szrFitView
                                                        : c == m.ImageCheckboxFitWidth ? szrFitWidth
                                                                                       : szr100))
            c->SetIsChecked(false);
}

void TFormShare::SetZoom(int32_t lZoomRate) {
    Guarded(this, u"SetZoom", [&] {
        DoResize();
        FrameShareMenus->UpdateZoomRate(lZoomRate);
        // For the three fit values the tick is right as it is; for a plain number it has to go,
        // and the menu has already been given the new rate, which StopFitting compares with.
        if (lZoomRate != cShareZoomActualSize && lZoomRate != cShareZoomFitInView && lZoomRate != cShareZoomFitToWidth)
            StopFitting();
        const bool owner = HasShareLogic() && ShareLogic()->IsLiveShareOwner(FShareDN);
        const TSizeF client = ScrollBoxShare->GetViewportSize();
        ApplyResampleRequest(ShareZoomRequest(lZoomRate, owner, RotateAngle(), client.Width, client.Height));
        StoreZoom(lZoomRate);
        TellLayoutManagerZoom();
    });
}

void TFormShare::MenusChangeZoom(TObject*, int32_t lZoomRate) {
    SetZoom(lZoomRate);
    FResetAnnotatorImmediately = true;
}

void TFormShare::ShowDefaultFit() {
    Guarded(this, u"ShowDefaultFit", [&] {
        if (TXMLHXSettings* settings = GetHXSettings())
            FrameShareMenus->SetDefaultZoomValue(settings->GetShareZoom(ShareType()));
    });
}

void TFormShare::ScrollBoxShareResize(TObject*) {
    Guarded(this, u"ScrollBoxShareResize", [&] {
        ShowVisiblePart();
        if (!FAllowScrollResize) return;
        const bool owner = HasShareLogic() && ShareLogic()->IsLiveShareOwner(FShareDN);
        // The presenter of a live share sees a text and no picture, so there is nothing to fit.
        if (owner) return;
        TShareResampleRequest r =
            ShareKeepFitRequest(FrameShareMenus->GetIsFitWidth(), FrameShareMenus->GetIsFitSize(), RotateAngle(),
                                ScrollBoxShare->GetWidth(), ScrollBoxShare->GetHeight());
        ApplyResampleRequest(r);
    });
}

void TFormShare::SetRotation(int32_t lAngle) {
    Guarded(this, u"SetRotation", [&] {
        // Width and height are those of the unturned picture, as the boxes keep them whatever the
        // angle.
        const float w = PaintBoxShare->GetWidth(), h = PaintBoxShare->GetHeight();
        const TPointF offset = ShareRotationOffset(lAngle, w, h);
        const TSizeF size = ShareRotatedSize(lAngle, w, h);
        LayoutRotated->SetSize(size.Width, size.Height);
        for (TControl* c : {static_cast<TControl*>(PaintBoxShare), static_cast<TControl*>(PaintBoxAnnotator),
                            static_cast<TControl*>(LayoutLiveSharePointerContainer)}) {
            c->BeginUpdate();
            c->GetRotationCenter().SetPoint({0, 0});
            c->SetRotationAngle(float(lAngle));
            c->SetPosition(offset);
            c->EndUpdate();
        }
        ScrollBoxShare->UpdateContent();
        // The annotator turns the others' pointer sprites with the picture.
        if (TvxAnnotator* annotator = Annotator()) annotator->ChangeViewRotate(lAngle);
        // The same zoom is asked for again because turning changes what has to fit: after 90
        // degrees the picture's height runs across the window, so fit to width has to be worked
        // out from the other side.
        SetZoom(GetZoom());
    });
}

void TFormShare::RotateClick(bool lClockwise) {
    Guarded(this, u"RotateClick", [&] {
        if (!HasShareLogic()) return;
        // The turn is asked for at the shares and not done on the controls here; SetRotation
        // places the layers. The flag has the annotator follow at the next paint.
        TShares* shares = ShareLogic()->GetShares();
        if (lClockwise)
            shares->RotateCW(FShareDN, -1);
        else
            shares->RotateCCW(FShareDN, -1);
        if (HasLayoutManager()) LayoutManager()->SetRotate();
        FResetAnnotatorImmediately = true;
    });
}

bool TFormShare::IsScrollChecked() {
    return FrameShareMenus->GetIsScroll();
}

void TFormShare::GetScrollInfo(TShareScrollInfo& lHorizontal, TShareScrollInfo& lVertical) {
    Guarded(this, u"GetScrollInfo", [&] {
        const TRectF content = ScrollBoxShare->GetContentBounds();
        const TSizeF client = ScrollBoxShare->GetViewportSize();
        const TPointF at = ScrollBoxShare->GetViewportPosition();
        lHorizontal = {content.Width(), client.Width, at.X};
        lVertical = {content.Height(), client.Height, at.Y};
    });
}

void TFormShare::SetScroll(float lX, float lY) {
    Guarded(this, u"SetScroll", [&] {
        const TPointF at = ScrollBoxShare->GetViewportPosition();
        // ScrollBy takes a distance: from 40 to 100 it gets 60. FScrolling is up for that call
        // alone, so ScrollBoxViewportChange does not report the program's scrolling as the user's.
        FScrolling = true;
        ScrollBoxShare->ScrollBy(lX - at.X, lY - at.Y);
        FScrolling = false;
        const TSizeF client = ScrollBoxShare->GetViewportSize();
        const float w = ScrollBoxShare->GetWidth(), h = ScrollBoxShare->GetHeight();
        // The bars redraw at once after a scroll the program made.
        ScrollBoxShare->InvalidateRect(TRectF(0, client.Height, w, h));
        ScrollBoxShare->InvalidateRect(TRectF(client.Width, 0, w, h));
    });
}

// The user's own scrolling: the presenter takes the next position as the local user's.
void TFormShare::ShowVisiblePart() {
    if (!FConference || !FShare || FReleased) return;
    TRect visible; // the whole picture while it is turned
    // Corners of the view go by way of the screen into the picture's coordinates, so scroll
    // position and any offset are accounted for. Rounding outwards plus one pixel keeps the edges:
    // 10.4 to 200.2 becomes 9 to 202. A turned picture sends the empty rectangle.
    if (RotateAngle() == 0) {
        const TSizeF view = ScrollBoxShare->GetViewportSize();
        const TPointF a = PaintBoxShare->ScreenToLocal(ScrollBoxShare->LocalToScreen({0, 0}));
        const TPointF b = PaintBoxShare->ScreenToLocal(ScrollBoxShare->LocalToScreen({view.Width, view.Height}));
        visible = Rect(int32_t(std::floor(std::min(a.X, b.X))) - 1, int32_t(std::floor(std::min(a.Y, b.Y))) - 1,
                       int32_t(std::ceil(std::max(a.X, b.X))) + 1, int32_t(std::ceil(std::max(a.Y, b.Y))) + 1);
    }
    FConference->GetShares().SetResampleVisibleRect(FShareDN, 0, visible);
}

void TFormShare::ScrollBoxViewportChange(TObject*) {
    Guarded(this, u"ScrollBoxViewportChange", [&] {
        ShowVisiblePart();
        if (!FScrolling && FShare && FScrollBoxObserver) FScrollBoxObserver->PosChanged();
    });
}

void TScrollBarObserver::PosChanged() {
    // The share is looked up by its DN at the moment of use, so the observer holds no pointer that
    // could go stale.
    if (HasShareLogic()) ShareLogic()->GetShares()->WithShare(FShareDN, [](TShare& s) { s.ClearScrollOriginator(); });
}

// ---------------------------------------------------------------- input

void TFormShare::PaintBoxShareMouseDown(TObject*, TMouseButton Button, TShiftState Shift, float X, float Y) {
    Guarded(this, u"PaintBoxShareMouseDown", [&] {
        // The click gives the picture the focus on which KeyWatcherKey, IsHandleTab and the
        // clipboard timer depend.
        PaintBoxShare->SetFocus();
        if (HasShareLogic()) ShareLogic()->HandleMouseDown(FShareDN, int32_t(X), int32_t(Y), Button, Shift);
    });
}

void TFormShare::PaintBoxShareMouseMove(TObject*, TShiftState, float X, float Y) {
    Guarded(this, u"PaintBoxShareMouseMove", [&] {
        if (HasShareLogic()) ShareLogic()->HandleMouseMove(FShareDN, int32_t(X), int32_t(Y));
    });
}

void TFormShare::PaintBoxShareMouseUp(TObject*, TMouseButton Button, TShiftState Shift, float X, float Y) {
    Guarded(this, u"PaintBoxShareMouseUp", [&] {
        if (!HasShareLogic()) return;
        ShareLogic()->HandleMouseUp(FShareDN, int32_t(X), int32_t(Y), Button, Shift);
        // Right clicks belong to the controlled screen while this user controls it.
        if (Button != TMouseButton::mbRight || ShareLogic()->IsControlEnable(FShareDN)) return;
        FrameShareMenus->InitializePopupMenu();
        const TPointF at = PaintBoxShare->LocalToScreen({X, Y});
        FrameShareMenus->PopupMenuShare->Popup(at.X, at.Y);
    });
}

bool TFormShare::IsHandleTab() {
    return Guarded(this, u"IsHandleTab", false, [&] {
        // True while the picture has the focus and this user controls the screen, so Tab can go
        // there instead of moving the focus.
        return PaintBoxShare->GetIsFocused() && HasShareLogic() && ShareLogic()->IsOnRemoteControl(FShareDN);
    });
}

void TFormShare::RemoteControlClick(TObject*) {
    Guarded(this, u"RemoteControlClick", [&] {
        if (!FShare || !HasShareLogic()) return;
        if (ShareLogic()->IsOnRemoteControl(FShareDN)) {
            FShare->StopControl();
        } else {
            FShare->RequestControl();
            if (const auto& show = AttendeeLogic()->Hooks().ShowRemoteRequestStatus)
                show(Tr(u"Remote Control"), AttendeeLogic()->GetCN(ShareLogic()->GetOwner(FShareDN)));
        }
        UpdateControls();
    });
}

void TFormShare::StayOnTopChange(TObject*) {
    Guarded(this, u"StayOnTopChange", [&] {
        if (OwnsApplicationShare()) StayOnTop(FrameShareMenus->ImageCheckboxStayOnTop->GetIsChecked());
        FrameShareMenus->ChangeStayOnTopState();
    });
}

bool TFormShare::OwnsApplicationShare() {
    const TShareType type = ShareType();
    return FShare && (type == shApplication || type == shWebBrowser) && HasShareLogic() &&
           ShareLogic()->IsOwner(FShareDN);
}

void TFormShare::StoreWindowStatus() {
    Guarded(this, u"StoreWindowStatus", [&] {
        const uint32_t window = FConference ? uint32_t(FConference->GetShareLiveWindow(FShareDN)) : 0;
        // The state is read once for a window. StayOnTop calls this at its start, and reading
        // again would store the place it has set itself instead of the one found at first, which
        // RestoreWindowStatus needs.
        if (window == FWindowState.FWindow) return;
        FWindowState.FWindow = window;
        FWindowState.FStayOnTop = window && XWindowAbove(window);
    });
}

// While the share is annotated the shared window gives up its place on top, so the annotation lies over it;
// the other participants' pointers stay above it as the box says.
void TFormShare::StayOnTop(bool lValue) {
    Guarded(this, u"StayOnTop", [&] {
        StoreWindowStatus();
        const uint32_t window = FWindowState.FWindow;
        TvxAnnotator* annotator = Annotator();
        if (annotator && annotator->GetEditMode()) {
            if (window) XSetWindowAbove(window, false);
            annotator->SetKeepPointerOnTop(lValue, window);
            return;
        }
        if (!lValue) {
            if (window) XSetWindowAbove(window, false);
            if (annotator) annotator->SetKeepPointerOnTop(false);
            return;
        }
        if (!window) return;
        // The order counts: the shared window is activated and raised, and after that the share's
        // focus window is activated, so it is the one left active.
        XActivateWindow(window);
        XSetWindowAbove(window, true);
        if (const uintptr_t focus = FConference->GetShareLiveFocusWindow(FShareDN)) XActivateWindow(uint32_t(focus));
        if (annotator) annotator->SetKeepPointerOnTop(true, window);
    });
}

void TFormShare::RestoreWindowStatus() {
    Guarded(this, u"RestoreWindowStatus", [&] {
        // Called by the stop sequence and again by CloseWindow; the emptied state makes the second
        // call return here, so a place the shared window has got since is not overwritten.
        if (!FWindowState.FWindow) return;
        XSetWindowAbove(FWindowState.FWindow, FWindowState.FStayOnTop);
        FWindowState = {};
        if (TvxAnnotator* annotator = Annotator()) annotator->SetKeepPointerOnTop(false);
    });
}

void TFormShare::KeyWatcherKey(TvxKeyWatcher::TKeyEventType lEventType, bool, Word lKeyCode, Char, TShiftState) {
    Guarded(this, u"KeyWatcherKey", [&] {
        // Text an input method composed has no key to pass on here.
        if (FReleased || lKeyCode == cInputMethodProcessKey || !PaintBoxShare->GetIsFocused() || !HasShareLogic())
            return;
        if (lEventType == TvxKeyWatcher::TKeyEventType::Down)
            ShareLogic()->GetShares()->KeyDown(FShareDN, lKeyCode);
        else
            ShareLogic()->GetShares()->KeyUp(FShareDN, lKeyCode);
    });
}

// ---------------------------------------------------------------- clipboard

void TFormShare::ClipboardTimerTimer(TObject*) {
    Guarded(this, u"ClipboardTimerTimer", [&] {
        // Another program's text goes to a screen this user controls only while the picture has the focus (a
        // change made meanwhile goes once it has); the owner's own text goes to the one who controls it.
        if (!HasShareLogic() || (!ShareLogic()->IsOwner(FShareDN) && !PaintBoxShare->GetIsFocused())) return;
        const String text = ::GetClipboardText();
        if (SameText(text, FClipboardText)) return;
        // Remembered before it is sent, and SetClipboardText remembers a text that came in the
        // same way; that keeps a text received from the other side from being sent straight back
        // at the next tick.
        FClipboardText = text;
        if (HasShareLogic()) ShareLogic()->GetShares()->Clipboard(FShareDN, text);
    });
}

void TFormShare::SetClipboardText(const String& lText) {
    Guarded(this, u"SetClipboardText", [&] {
        if (SameText(lText, FClipboardText)) return;
        if (::SetClipboardText(lText)) FClipboardText = lText;
    });
}

// ---------------------------------------------------------------- stopping

void TFormShare::ShareLiveStopWithConfirmation() {
    Guarded(this, u"ShareLiveStopWithConfirmation", [&] {
        // The question opens a box, so it is put from the queue, after the caller has returned.
        TvxNotificationCenter::AddNotification(MakeMethod(this, &TFormShare::DelayedStopSharing), TValue(), true);
    });
}

void TFormShare::DelayedStopSharing(const TValue&) {
    ButtonStopSharingClick(this);
}

void TFormShare::ButtonStopSharingClick(TObject*) {
    Guarded(this, u"ButtonStopSharingClick", [&] {
        if (!HasShareLogic() || !FShare || !ShareLogic()->IsStopShareEnable(FShareDN)) return;
        if (!ConfirmStopSharing(FMainForm, ShareLogic()->GetCN(FShareDN),
                                AttendeeLogic()->IsMyUserLevelHost() || ShareLogic()->IsOwner(FShareDN)))
            return;
        // Window place, tool and annotator are given back while the share still exists; StopShare
        // comes last. The tab is not removed here: that happens when ReleaseShareView is called.
        RestoreWindowStatus();
        if (GetAnnotationToolOwner() == this) ReleaseAnnotationTool();
        HideAnnotator();
        const bool stored = FShare->GetIsStored();
        // A stored share is judged by who owns the conference, any other by who owns the share;
        // the answer goes to ConfirmCSAction together with the action the share carries.
        const bool owner =
            stored ? AttendeeLogic()->IsConferenceOwner(AttendeeLogic()->GetMyDN()) : ShareLogic()->IsOwner(FShareDN);
        const TCSAction action = ShareLogic()->ConfirmCSAction(stored, FShare->GetCSAction(), owner);
        FShare->SetCSActionConfirmed(true);
        ShareLogic()->StopShare(FShareDN, stored, action);
    });
}

// ---------------------------------------------------------------- events

void TFormShare::OnFullScreenOn(TObject*, const String&) {
    Guarded(this, u"OnFullScreenOn", [&] { FrameShareMenus->ChangeFullScreenState(true); });
}

void TFormShare::OnFullScreenOff(TObject*, const String&) {
    Guarded(this, u"OnFullScreenOff", [&] { FrameShareMenus->ChangeFullScreenState(false); });
}

void TFormShare::OnConferenceClosed(TObject*, const String&) {
    // The main window is told here and not in OnMainFormClosing, where it is on its way out
    // itself.
    Guarded(this, u"OnConferenceClosed", [&] { CloseAndRelease(true); });
}

void TFormShare::OnMainFormClosing(TObject*, const String&) {
    Guarded(this, u"OnMainFormClosing", [&] { CloseAndRelease(false); });
}

void TFormShare::CloseAndRelease(bool lTellMainWindow) {
    // Both closing events can arrive, also after ReleaseShareView; whichever comes later stops
    // here.
    if (FReleased) return;
    // The tool window lets go of the annotator before the engine frees it with the share.
    if (GetAnnotationToolOwner() == this) ReleaseAnnotationTool();
    FReleased = true;
    FShare = nullptr;
    CloseWindow(lTellMainWindow);
    Release();
}

void TFormShare::MenuLanguageChange(TObject*) {
    Guarded(this, u"MenuLanguageChange", [&] {
        // Before the first paint there is nothing to redo, as the first lay-out will measure the
        // menus in the new language.
        if (!FResizeManager) return;
        // The drop button is detached while the row is measured and put back afterwards, so the
        // lay-out runs without it.
        FrameShareMenus->FlowLayout->SetDropButton(nullptr);
        FResizeManager->Execute(FrameShareMenus->FlowLayout);
        FrameShareMenus->FlowLayout->SetDropButton(FrameShareMenus->ButtonFlowLayoutDrop);
        FrameShareMenus->FlowLayout->Repaint();
    });
}

void TFormShare::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // The texts below are put together in code, with values or a state in them, so translating
        // the controls does not reach them and they are built again.
        UpdateNoLoopbackMessage();
        UpdateRemoteControlCaption();
        UpdateWarning();
        MenuLanguageChange(this);
    });
}
