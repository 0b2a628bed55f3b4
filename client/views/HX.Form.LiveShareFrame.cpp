/*
 * Draws the frame around a live share: border, small or large header, annotation tool bar and
 * settings menu, all in one borderless window cut to the shape of those parts. FTargetBounds, the
 * shared area in screen coordinates, is what the parts are placed from. Changes of area, header
 * size, controller or tool bar end in LayoutFrame, which fits the header, sets the window's bounds
 * and grips and has ApplyWindowShape cut the window. The three kinds differ in where the area
 * comes from: given once, dragged by the user, or read from another window by a timer. Annotating
 * needs SetAnnotateMode before SetEditMode; SetViewMode undoes both.
 */
#include "client/views/HX.Form.LiveShareFrame.h"

#include <algorithm>
#include <cmath>

#include "client/logic/HX.Logic.Conference.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxCommonSysInfo.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "common/vxNotificationCenter.h"
#include "conference/vxConference.h"
#include "controls/FMX.vxPlatform.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/rtl/Threads.h"
#include "platform/screen/Windows.h"
#include "share/annotation/FMX.frmAnnotationTool.h"
#include "share/annotation/FMX.vxAnnotationOverlay.h"
#include "share/annotation/vxAnnotator.h"

namespace {

// The header width below comes to 3 * 30 + 120 + 2 * 10 = 230. LayoutFrame adds another 30 while
// somebody has control and the stop-control button is wanted.
constexpr float cButtonWidth = 30, cLabelWidth = 120, cMargin = 10;
// The large header with its label and the annotation, settings and close buttons, without the stop-control one.
constexpr int32_t cHeaderWidth = 3 * int32_t(cButtonWidth) + int32_t(cLabelWidth) + 2 * int32_t(cMargin);

TvxConference& ConferenceOf(const TLiveShareFrameParams& lParams) {
    if (!lParams.Conference) throw EArgumentException(u"No conference.");
    return *lParams.Conference;
}

// The participant's system as the "Give Control" rule asks for it: only desktop systems take control.
TvxOperatingSystemType SystemOf(TvxConference& lConference, const String& lDN) {
    // The terminal type is all that is asked: uttPC is passed on as osWindows and every other type
    // as osUnknown, and GiveControlItems gets no finer answer than that.
    return lConference.GetUserTerminalType(lDN) == uttPC ? osWindows : osUnknown;
}

} // namespace

// Picks the class by the kind of share; applications and web browsers both get the one that
// follows a window. An unsupported type throws instead of returning null.
std::unique_ptr<ILiveShareFrame> TFormLiveShareFrame::CreateForm(const TLiveShareFrameParams& lParams) {
    switch (lParams.ShareType) {
    case shDesktop:
        return std::make_unique<TFormDesktopLiveShareFrame>(lParams);
    case shApplication:
    case shWebBrowser:
        return std::make_unique<TFormApplicationLiveShareFrame>(lParams);
    case shRegion: {
        auto frame = std::make_unique<TFormRegionLiveShareFrame>(lParams);
        // Done once here and lasting, since UpdateSettingsMenu leaves this item's visibility alone
        // when it refreshes the menu.
        frame->MenuItemShareAudio->SetVisible(false);
        return frame;
    }
    default:
        throw EArgumentException(u"Don't support this sharetype.");
    }
}

TFormLiveShareFrame::TFormLiveShareFrame(const TLiveShareFrameParams& lParams)
    : TForm(nullptr), FConference(ConferenceOf(lParams)), FShareDN(lParams.ShareDN), FShareType(lParams.ShareType),
      FParams(lParams) {
    // Null when the params carry no annotator or one of another class. FAllowAnnotate is then
    // false below, which disables both annotation buttons and makes SetAnnotateMode return at
    // once.
    FAnnotator = dynamic_cast<TvxAnnotator*>(lParams.Annotator);
    SetCaption(lParams.WindowName);
    SetBorderStyle(TFormBorderStyle::None);
    SetFormStyle(TFormStyle::StayOnTop);
    SetShowActivated(false);
    BuildControls();
    BuildMenu();
    FAnnotationTool = std::make_unique<TFormAnnotationTool>(nullptr);
    FAnnotationTool->OnButtonCloseClick = [this](TObject*) { SetViewMode(); };
    // The header drags the tool bar inside the frame's window, not a window of its own.
    FAnnotationTool->OnIsMoveForm = [this](TObject*, const TPointF&) { return FIsAnnotationMode; };
    FAnnotationTool->OnMoveForm = [this](TObject*, const TPointF& lDelta) { MoveTool(lDelta); };
    // Needs both the tool bar made above and RectangleAnnotationToolBody from BuildControls, the
    // new parent of the contents.
    TakeToolContents();
    FAllowAnnotate = lParams.AllowAnnotate && FAnnotator;
    ButtonAnnotationModeOff->SetEnabled(FAllowAnnotate);
    ButtonAnnotationModeOn->SetEnabled(FAllowAnnotate);
    FTargetBounds = lParams.RegionBounds;
    // Whole until the first layout measures the frame.
    FHeaderRoom = LiveShareHeaderRoom(cHeaderWidth + TLiveShareHeaderRoom::cHeaderSlack, cHeaderWidth,
                                      int32_t(cLabelWidth), 0, int32_t(cSmallHeaderWidth));
    // Comes after the tool bar and FHeaderRoom are set, because a change of scheme colours the
    // tool bar's header and sizes the frame's header parts from that room.
    UpdateScheme();
}

TFormLiveShareFrame::~TFormLiveShareFrame() {
    Guarded(this, u"Destroy", [&] {
        // The overlay's callback reads FTargetBounds through this frame, so the overlay goes
        // first, while the frame is still whole.
        if (FOverlay) FOverlay->CloseOverlay();
        FOverlay.reset();
        // Each window frees the controls it holds: the contents go back to the tool bar that owns them.
        GiveToolContentsBack();
        FAnnotationTool.reset();
    });
}

void TFormLiveShareFrame::BuildControls() {
    // Placed by the layout, as the border and the tool bar are.
    auto* headerRow = LayoutHeader = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::None, cHeaderHeight);
    // The small tab shows the state alone; the pointer over it brings the large one with the buttons.
    RectangleSmallHeader =
        Make<TvxRectangle>(this, headerRow, u"RectangleSmallHeader", TAlignLayout::None, cSmallHeaderHeight);
    RectangleSmallHeader->SetWidth(cSmallHeaderWidth);
    RectangleSmallHeader->OnMouseEnter = [this](TObject*) { SetLargeSize(true); };
    RectangleLargeHeader =
        Make<TvxRectangle>(this, headerRow, u"RectangleLargeHeader", TAlignLayout::None, cHeaderHeight);
    RectangleLargeHeader->SetWidth(float(cHeaderWidth));
    RectangleLargeHeader->SetVisible(false);
    RectangleLargeHeader->OnMouseDown = MakeMethod(this, &TFormLiveShareFrame::HeaderMouseDown);
    RectangleLargeHeader->OnMouseMove = MakeMethod(this, &TFormLiveShareFrame::HeaderMouseMove);
    RectangleLargeHeader->OnMouseUp = MakeMethod(this, &TFormLiveShareFrame::HeaderMouseUp);
    const auto button = [&](const char16_t* lName, const String& lText, const String& lHint) {
        auto* b = Make<TvxSpeedButton>(this, RectangleLargeHeader, lName, TAlignLayout::Left);
        b->SetWidth(cButtonWidth);
        b->SetText(lText);
        b->GetHint().SetText(lHint);
        return b;
    };
    // Two buttons for one place: UpdateScheme shows one or the other, which is why the header's
    // width counts a single annotation button. The three large labels share one place in the same
    // way.
    ButtonAnnotationModeOff = button(u"ButtonAnnotationModeOff", u"\u270E", Tr(u"Annotaion Mode"));
    ButtonAnnotationModeOn = button(u"ButtonAnnotationModeOn", u"\u270E", Tr(u"Annotaion Mode"));
    ButtonAnnotationModeOff->OnClick = MakeMethod(this, &TFormLiveShareFrame::AnnotationButtonClick);
    ButtonAnnotationModeOn->OnClick = MakeMethod(this, &TFormLiveShareFrame::AnnotationButtonClick);
    const auto label = [&](const char16_t* lName, const String& lText) {
        auto* l = Make<TvxLabel>(this, RectangleLargeHeader, lName, TAlignLayout::Left);
        l->SetWidth(cLabelWidth);
        l->SetText(lText);
        l->SetFontColor(0xFFFFFFFF);
        l->GetMargins().SetRect({cMargin, 0, 0, 0});
        // Lets the pointer through to the header rectangle, so that a drag can begin on the label
        // too.
        l->SetHitTest(false);
        return l;
    };
    LabelLargeNowShared = label(u"LabelLargeNowShared", Tr(u"Now Sharing"));
    LabelLargeNotShared = label(u"LabelLargeNotShared", Tr(u"Not Shared"));
    LabelLargeAnnotationOn = label(u"LabelLargeAnnotationOn", Tr(u"Annotation: ON"));
    const auto small = [&](const char16_t* lName, const String& lText) {
        auto* l = Make<TvxLabel>(this, RectangleSmallHeader, lName, TAlignLayout::Client);
        l->SetText(lText);
        l->SetFontColor(0xFFFFFFFF);
        l->GetMargins().SetRect({cMargin, 0, cMargin, 0});
        // The label fills the small header; if it took the pointer, the rectangle's OnMouseEnter
        // would not bring the large header.
        l->SetHitTest(false);
        return l;
    };
    LabelSmallNowShared = small(u"LabelSmallNowShared", Tr(u"Now Sharing"));
    LabelSmallNotShared = small(u"LabelSmallNotShared", Tr(u"Not Shared"));
    LabelSmallAnnotationOn = small(u"LabelSmallAnnotationOn", Tr(u"Annotation: ON"));
    ButtonStopControl = button(u"ButtonStopControl", u"\u25A0", Tr(u"Stop Control"));
    ButtonStopControl->OnClick = [this](TObject*) {
        if (OnStopControl) OnStopControl();
    };
    ButtonLiveShareSetting = button(u"ButtonLiveShareSetting", u"\u2699", Tr(u"Sharing settings"));
    ButtonLiveShareSetting->OnClick = MakeMethod(this, &TFormLiveShareFrame::SettingsButtonClick);
    ButtonClose = button(u"ButtonClose", u"\u2715", u"");
    ButtonClose->OnClick = MakeMethod(this, &TFormLiveShareFrame::CloseButtonClick);
    // Placed by the layout: as wide as the area and its border, though the header may be wider.
    RectangleFrame = Make<TvxRectangle>(this, this, u"RectangleFrame", TAlignLayout::None);
    // A copy of the brush: the change counts only once SetFill hands it back.
    TBrush none = RectangleFrame->GetFill();
    none.Kind = TBrushKind::None;
    RectangleFrame->SetFill(none);
    RectangleFrame->SetStrokeThickness(cBorderWidth);
    // The border itself takes no clicks; the grips made next are its children and take them where
    // resizing is allowed.
    RectangleFrame->SetHitTest(false);
    BuildGrips();
    LayoutAnnotationTool = Make<TvxLayout>(this, this, u"LayoutAnnotationTool", TAlignLayout::None);
    LayoutAnnotationTool->SetSize(float(TFormAnnotationTool::cWidth), float(TFormAnnotationTool::cHeight));
    LayoutAnnotationTool->SetVisible(false);
    RectangleAnnotationToolBody =
        Make<TvxRectangle>(this, LayoutAnnotationTool, u"RectangleAnnotationToolBody", TAlignLayout::Client);
    RectangleAnnotationToolBody->SetFillColor(0xFFF0F0F0);
    RectangleAnnotationToolBody->SetStrokeColor(0xFF808080);
    RectangleAnnotationToolBody->SetStrokeThickness(1);
    // Clicks between the buttons stay on the tool bar.
    RectangleAnnotationToolBody->SetHitTest(true);
}

TSize TFormLiveShareFrame::ToolRoom() {
    // The room kept on one side of the area: the tool bar with a margin before and after it. In
    // window layout LayoutFrame adds it on all four sides, so the bar can be dragged round the
    // area without the window changing size.
    return TSize{TFormAnnotationTool::cWidth + 2 * cToolMargin, TFormAnnotationTool::cHeight + 2 * cToolMargin};
}

void TFormLiveShareFrame::TakeToolContents() {
    TControl* contents = FAnnotationTool->LayoutContents;
    // Read before SetParent replaces it. GiveToolContentsBack needs this parent and has to run
    // before the tool bar is freed.
    FOriginalParentOfAnnotationToolContents = contents->GetParent();
    contents->SetParent(RectangleAnnotationToolBody);
    contents->SetPosition(TPointF{0, 0});
    FAnnotationToolContents = contents;
}

void TFormLiveShareFrame::GiveToolContentsBack() {
    if (!FAnnotationToolContents) return;
    FAnnotationToolContents->SetParent(FOriginalParentOfAnnotationToolContents);
    // Cleared so that a second call does nothing.
    FAnnotationToolContents = nullptr;
}

TRect TFormLiveShareFrame::ToolScreenRect() const {
    // The offset counts from the area's top left, so the tool bar moves along with the area. An
    // area at 100, 200 and an offset of -20, 30 put it at 80, 230.
    const int32_t x = FTargetBounds.Left + FToolOffset.X, y = FTargetBounds.Top + FToolOffset.Y;
    return TRect{x, y, x + TFormAnnotationTool::cWidth, y + TFormAnnotationTool::cHeight};
}

// The first time beside the area on its left (at the area's top left in the full-screen layout), then where the
// user left it; always inside the frame's window and on the monitor the area lies on most.
void TFormLiveShareFrame::PlaceTool() {
    const int32_t b = int32_t(cBorderWidth);
    // The mark is looked for in X alone. SetFullScreen swaps in the other layout's offset, and if
    // that still holds the mark, the bar gets a first place for that layout here.
    if (FToolOffset.X == cToolNotPlaced)
        FToolOffset = FIsFullScreen ? TPoint{0, 0} : TPoint{-b - TFormAnnotationTool::cWidth - cToolMargin, -b};
    const TRect& t = FTargetBounds;
    const TSize room = ToolRoom();
    // The window-layout limits repeat the window rectangle LayoutFrame computes, so the two must
    // change together: a tool bar outside the window would be cut off. LayoutFrame's window may
    // reach further right, when the header is wider than the area, but not less far.
    TRect limits = FIsFullScreen
                       ? t
                       : TRect{t.Left - b - room.cx, t.Top - b - int32_t(cHeaderHeight) - FTitleBarHeight - room.cy,
                               t.Right + b + room.cx, t.Bottom + b + room.cy};
    // Finds the monitor with the largest overlap; on a tie the first one stays. An area from 1000
    // to 2500 across monitors 0 to 1920 and 1920 to 3840 overlaps them by 920 and 580 columns, so
    // at equal heights the first is taken.
    int64_t most = 0;
    TRect monitor;
    for (int32_t i = 0; i < vxPlatform().GetMonitorCount(); ++i) {
        const TRect& m = vxPlatform().GetMonitorByIndex(i)->GetBoundsRect();
        const int64_t w = std::min(m.Right, t.Right) - std::max(m.Left, t.Left),
                      h = std::min(m.Bottom, t.Bottom) - std::max(m.Top, t.Top);
        if (w > 0 && h > 0 && w * h > most) {
            most = w * h;
            monitor = m;
        }
    }
    // An area that touches no monitor leaves the limits as they are, instead of cutting them to an
    // empty rectangle.
    if (most > 0)
        limits = TRect{std::max(limits.Left, monitor.Left), std::max(limits.Top, monitor.Top),
                       std::min(limits.Right, monitor.Right), std::min(limits.Bottom, monitor.Bottom)};
    const TRect r = ToolScreenRect();
    // The outer max lets left and top win when the limits are smaller than the bar. For limits 0
    // to 100 and a bar 200 wide, min gives at most -100 and max brings it to 0, so the bar
    // overhangs on the right.
    const int32_t x = std::max(limits.Left, std::min(r.Left, limits.Right - TFormAnnotationTool::cWidth));
    const int32_t y = std::max(limits.Top, std::min(r.Top, limits.Bottom - TFormAnnotationTool::cHeight));
    FToolOffset = TPoint{x - t.Left, y - t.Top};
}

void TFormLiveShareFrame::MoveTool(const TPointF& lDelta) {
    Guarded(this, u"MoveTool", [&] {
        if (!LayoutAnnotationTool->GetVisible()) return;
        // The limits are left to PlaceTool, which LayoutFrame calls while the bar shows and which
        // writes the limited offset back. Movement past a limit is therefore dropped, not saved
        // up, and the bar follows again with the first step back.
        FToolOffset.X += int32_t(std::lround(lDelta.X));
        FToolOffset.Y += int32_t(std::lround(lDelta.Y));
        LayoutFrame();
    });
}

void TFormLiveShareFrame::ShowTool(bool lValue) {
    if (lValue) PlaceTool();
    LayoutAnnotationTool->SetVisible(lValue);
    // Comes after SetVisible: LayoutFrame reads the visibility to size the full-screen window and
    // to cut the shape, and in the other order a bar just shown would be left out of both.
    LayoutFrame();
}

// Grips on the border: the edges, and at each corner a square as deep as three border widths that moves both
// of its sides. The top edge gives way where the header lies above it.
void TFormLiveShareFrame::BuildGrips() {
    const uint8_t directions[] = {rdN, rdS, rdW, rdE, rdN | rdW, rdN | rdE, rdS | rdW, rdS | rdE};
    for (const uint8_t d : directions) {
        auto* grip = Make<TvxLayout>(this, RectangleFrame, nullptr, TAlignLayout::None);
        // The Tag is where a grip keeps its direction bits; LayoutGrips and GripMouseDown read
        // them back from it.
        grip->SetTag(d);
        grip->SetHitTest(true);
        // The pointer easily outruns a grip as thin as the border. Capture keeps the moves and the
        // release coming to the grip the drag began on.
        grip->SetAutoCapture(true);
        grip->SetVisible(false);
        grip->OnMouseDown = MakeMethod(this, &TFormLiveShareFrame::GripMouseDown);
        grip->OnMouseMove = MakeMethod(this, &TFormLiveShareFrame::GripMouseMove);
        grip->OnMouseUp = MakeMethod(this, &TFormLiveShareFrame::GripMouseUp);
        grip->OnMouseEnter = [this](TObject*) { SetLargeSize(false); };
        FGrips.push_back(grip);
    }
}

void TFormLiveShareFrame::LayoutGrips() {
    // If the border were 4 wide, z would be 12: in a frame of 300 by 200 the west grip covers 0,
    // 12 to 4, 188 and the south-east corner 288, 188 to 300, 200. Edges stop where corners begin,
    // so the two do not overlap.
    const float w = RectangleFrame->GetWidth(), h = RectangleFrame->GetHeight(), b = cBorderWidth, z = 3 * b;
    // Header and border start at the same x in window layout, so the header's width is also the x
    // at which the top edge becomes free. With a header of 230 in that frame of 300 the north grip
    // runs from 230 to 288.
    const float header = RectangleLargeHeader->GetWidth();
    const auto cursorOf = [](uint8_t d) {
        if (d == rdN || d == rdS) return crSizeNS;
        if (d == rdW || d == rdE) return crSizeWE;
        return d == (rdN | rdW) || d == (rdS | rdE) ? crSizeNWSE : crSizeNESW;
    };
    for (TvxLayout* grip : FGrips) {
        uint8_t d = uint8_t(grip->GetTag());
        TRectF r;
        switch (d) {
        case rdN:
            r = {std::max(z, header), 0, w - z, b};
            break;
        case rdS:
            r = {z, h - b, w - z, h};
            break;
        case rdW:
            r = {0, z, b, h - z};
            break;
        case rdE:
            r = {w - b, z, w, h - z};
            break;
        case rdN | rdW:
            r = {0, 0, z, z};
            break;
        case rdN | rdE:
            r = {w - z, 0, w, z};
            break;
        case rdS | rdW:
            r = {0, h - z, z, h};
            break;
        default:
            r = {w - z, h - z, w, h};
            break;
        }
        // Under the header the top edge does not move.
        const uint8_t moves = (d & rdN) && r.Left < header ? uint8_t(d & ~rdN) : d;
        // The cursor shows the sides that really move. The north-west corner starts at 0, under
        // the header, so it loses rdN and shows the west-east cursor; the north-east corner does
        // so when the frame is hardly wider than the header.
        grip->SetCursor(cursorOf(moves));
        // A header reaching past the north-east corner gives the north grip a negative width: it
        // is held at 0 here, and the next line hides the grip.
        grip->SetBounds(r.Left, r.Top, std::max(0.0f, r.Width()), std::max(0.0f, r.Height()));
        grip->SetVisible(FAllowResize && !FIsFullScreen && moves != 0 && r.Width() > 0 && r.Height() > 0);
    }
}

void TFormLiveShareFrame::SetAllowResize(bool lValue) {
    FAllowResize = lValue;
    LayoutGrips();
}

void TFormLiveShareFrame::GripMouseDown(TObject* Sender, TMouseButton Button, TShiftState, float X, float Y) {
    auto* grip = dynamic_cast<TControl*>(Sender);
    if (Button != mbLeft || !grip || !FAllowResize) return;
    const uint8_t d = uint8_t(grip->GetTag());
    // The same rule as in LayoutGrips, taken from the grip's position. The two must agree, or the
    // cursor would promise a side that does not move.
    FResizeDirection =
        (d & rdN) && grip->GetPosition().GetX() < RectangleLargeHeader->GetWidth() ? uint8_t(d & ~rdN) : d;
    // Kept in screen coordinates, because the grip travels with the frame during the drag and
    // local ones would change under a resting pointer.
    FResizeStart = grip->LocalToScreen(TPointF{X, Y});
    // Each move is worked out from these bounds and not from the previous step, so rounding does
    // not add up and a side held at the minimum meets the pointer again on the way back.
    FResizeStartBounds = FTargetBounds;
}

// The sides the grip holds follow the pointer, the others stay; the area never gets smaller than the minimum.
void TFormLiveShareFrame::GripMouseMove(TObject* Sender, TShiftState, float X, float Y) {
    auto* grip = dynamic_cast<TControl*>(Sender);
    if (!FResizeDirection || !grip) return;
    Guarded(this, u"Resize", [&] {
        const TPointF now = grip->LocalToScreen(TPointF{X, Y});
        const int32_t dx = int32_t(std::lround(now.X - FResizeStart.X)),
                      dy = int32_t(std::lround(now.Y - FResizeStart.Y));
        TRect r = FResizeStartBounds;
        // The moving side stops at the minimum distance from the fixed one. Were the minimum 200,
        // a west side at 100 dragged by 350 in an area ending at 500 would give min(450, 300) =
        // 300.
        if (FResizeDirection & rdW) r.Left = std::min(r.Left + dx, r.Right - cMinResizeWidth);
        if (FResizeDirection & rdE) r.Right = std::max(r.Right + dx, r.Left + cMinResizeWidth);
        if (FResizeDirection & rdN) r.Top = std::min(r.Top + dy, r.Bottom - cMinResizeHeight);
        if (FResizeDirection & rdS) r.Bottom = std::max(r.Bottom + dy, r.Top + cMinResizeHeight);
        SetTargetBounds(r);
    });
}

void TFormLiveShareFrame::GripMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    // Zero is what GripMouseMove takes as no drag going on. The release of any button sets it.
    FResizeDirection = 0;
}

void TFormLiveShareFrame::BuildMenu() {
    PopupMenuLiveShareSetting = new TvxPopupMenu(this);
    PopupMenuLiveShareSetting->SetName(u"PopupMenuLiveShareSetting");
    PopupMenuLiveShareSetting->SetParent(this);
    // The form owns each item, while lParent decides the level it appears on: the three quality
    // items hang under Share Quality and so form its submenu.
    const auto item = [&](TFmxObject* lParent, const char16_t* lName, const String& lText) {
        auto* i = new TvxMenuItem(this);
        i->SetName(lName);
        i->SetText(lText);
        i->SetParent(lParent);
        return i;
    };
    // Starts without entries; UpdateSettingsMenu fills in one per participant who can be given
    // control.
    MenuItemGiveControl = item(PopupMenuLiveShareSetting, u"MenuItemGiveControl", Tr(u"Give Control"));
    MenuItemStopControl = item(PopupMenuLiveShareSetting, u"MenuItemStopControl", Tr(u"Stop Control"));
    MenuItemStopControl->OnClick = [this](TObject*) {
        if (OnStopControl) OnStopControl();
    };
    MenuItemShareAudio = item(PopupMenuLiveShareSetting, u"MenuItemShareAudio", Tr(u"Share Audio"));
    MenuItemShareAudio->OnClick = [this](TObject*) {
        const bool enable = !MenuItemShareAudio->GetIsChecked();
        // The tick follows the handler's answer. Without a handler or after a refusal it stays
        // off; switching off clears it whatever the answer, because enable is then false.
        const bool allowed = OnSelectAudio ? OnSelectAudio(enable, u"") : false;
        MenuItemShareAudio->SetIsChecked(enable && allowed);
    };
    MenuItemShareQuality = item(PopupMenuLiveShareSetting, u"MenuItemShareQuality", Tr(u"Share Quality"));
    MenuItemHighQuality = item(MenuItemShareQuality, u"MenuItemHighQuality", Tr(u"High quality / High bandwidth"));
    MenuItemBalanced = item(MenuItemShareQuality, u"MenuItemBalanced", Tr(u"Balanced"));
    MenuItemLowQuality = item(MenuItemShareQuality, u"MenuItemLowQuality", Tr(u"Low quality / Low bandwidth"));
    for (TvxMenuItem* i : {MenuItemHighQuality, MenuItemBalanced, MenuItemLowQuality})
        i->OnClick = MakeMethod(this, &TFormLiveShareFrame::QualityClick);
    MenuItemSnapShot = item(PopupMenuLiveShareSetting, u"MenuItemSnapShot", Tr(u"Snapshot"));
    MenuItemSave = item(PopupMenuLiveShareSetting, u"MenuItemSave", Tr(u"Save"));
    MenuItemPrint = item(PopupMenuLiveShareSetting, u"MenuItemPrint", Tr(u"Print"));
    for (TvxMenuItem* i : {MenuItemSnapShot, MenuItemSave, MenuItemPrint})
        i->OnClick = MakeMethod(this, &TFormLiveShareFrame::CaptureClick);
}

uint32_t TFormLiveShareFrame::GetWindow() {
    // 0 while the window has no handle, which KeepFrameAbove takes to mean that there is nothing
    // to keep above.
    return GetHandle() ? uint32_t(GetHandle()->NativeId()) : 0;
}

void TFormLiveShareFrame::Show() {
    Guarded(this, u"Show", [&] {
        LayoutFrame();
        TForm::Show();
        // LayoutFrame above may have run before the window had a handle, and ApplyWindowShape then
        // returns without cutting anything, so it is called again once the window shows.
        ApplyWindowShape();
    });
}

void TFormLiveShareFrame::SetShowActive(bool lActive) {
    Guarded(this, u"SetShowActive", [&] {
        FActive = lActive;
        // Going inactive closes the overlay but keeps the object and the annotation mode, so that
        // becoming active again can simply reopen it.
        if (FOverlay && FIsAnnotationMode) {
            if (lActive)
                FOverlay->Open();
            else
                FOverlay->CloseOverlay();
        }
        UpdateScheme();
    });
}

void TFormLiveShareFrame::SetControlDN(const String& lControlDN) {
    Guarded(this, u"SetControlDN", [&] {
        FControlDN = lControlDN;
        // An empty name means that nobody has control. A full layout is needed and not just a
        // change of visibility, because the stop-control button alters the header's width and with
        // it the window and the grips.
        LayoutFrame();
    });
}

void TFormLiveShareFrame::UpdateScheme() {
    // Inactive outranks annotation: a frame still in annotation mode shows "Not Shared" until it
    // is active again, and then returns to the annotation scheme.
    const TScheme scheme = FActive ? (FIsAnnotationMode ? TScheme::Annotate : TScheme::Active) : TScheme::Inactive;
    if (scheme == FScheme) return;
    FScheme = scheme;
    const TAlphaColor color = scheme == TScheme::Annotate ? cAnnotateColor
                              : scheme == TScheme::Active ? cActiveColor
                                                          : cInactiveColor;
    RectangleLargeHeader->SetFillColor(color);
    RectangleLargeHeader->SetStrokeColor(color);
    RectangleSmallHeader->SetFillColor(color);
    RectangleSmallHeader->SetStrokeColor(color);
    RectangleFrame->SetStrokeColor(color);
    LabelSmallNowShared->SetVisible(scheme == TScheme::Active);
    LabelSmallNotShared->SetVisible(scheme == TScheme::Inactive);
    LabelSmallAnnotationOn->SetVisible(scheme == TScheme::Annotate);
    ButtonAnnotationModeOff->SetVisible(scheme != TScheme::Annotate);
    ButtonAnnotationModeOn->SetVisible(scheme == TScheme::Annotate);
    FAnnotationTool->RectangleHeader->SetFillColor(color);
    ShowHeaderParts();
}

// The large header's label of the scheme and the stop-control button, each where the frame leaves it room.
void TFormLiveShareFrame::ShowHeaderParts() {
    // A room of 0 hides its part. All three labels get the width, since a later change of scheme
    // may show any of them.
    const int32_t label = FHeaderRoom.Label, stop = FHeaderRoom.StopControl;
    for (TvxLabel* l : {LabelLargeNowShared, LabelLargeNotShared, LabelLargeAnnotationOn})
        l->SetWidth(float(label));
    LabelLargeNowShared->SetVisible(label > 0 && FScheme == TScheme::Active);
    LabelLargeNotShared->SetVisible(label > 0 && FScheme == TScheme::Inactive);
    LabelLargeAnnotationOn->SetVisible(label > 0 && FScheme == TScheme::Annotate);
    ButtonStopControl->SetWidth(float(stop));
    ButtonStopControl->SetVisible(stop > 0 && !FControlDN.empty());
    // LayoutGrips reads this width to find where the top edge is free, so LayoutFrame calls this
    // method before it places the grips.
    RectangleLargeHeader->SetWidth(float(FHeaderRoom.LargeHeader));
    RectangleSmallHeader->SetWidth(float(FHeaderRoom.SmallHeader));
}

void TFormLiveShareFrame::SetFullScreen(bool lValue) {
    // Each layout keeps the tool bar where the user left it in that layout.
    if (lValue != FIsFullScreen) std::swap(FToolOffset, FLastAnnotationToolPosOnPrevMode);
    // Changes the flag but lays nothing out: the caller has to follow with SetTargetBounds or
    // Show. Calling it with the present value leaves the tool bar's offset alone, as the swap
    // above is skipped.
    FIsFullScreen = lValue;
}

void TFormLiveShareFrame::SetTargetBounds(const TRect& lBounds) {
    // Pointer moves that change nothing cost no layout. It also means that a change of the
    // full-screen flag alone is not laid out through here.
    if (lBounds == FTargetBounds) return;
    FTargetBounds = lBounds;
    LayoutFrame();
}

// Window layout: the border around the area, the header above it, and room on every side for the tool bar.
// Full screen: the header alone, centred at the top of the area, with the tool bar while it shows.
void TFormLiveShareFrame::LayoutFrame() {
    Guarded(this, u"LayoutFrame", [&] {
        const TRect& t = FTargetBounds;
        const int32_t b = int32_t(cBorderWidth), header = int32_t(cHeaderHeight);
        // A frame narrower than its large header gives way: first the label, then the stop-control button.
        const int32_t stop = FControlDN.empty() ? 0 : int32_t(cButtonWidth);
        // The width on offer includes the border in window layout but not in full screen, where no
        // border is drawn. With the sizes above the wanted width is 230, or 260 while somebody has
        // control.
        FHeaderRoom = LiveShareHeaderRoom(FIsFullScreen ? t.Width() : t.Width() + 2 * b, cHeaderWidth + stop,
                                          int32_t(cLabelWidth), stop, int32_t(cSmallHeaderWidth));
        ShowHeaderParts();
        RectangleFrame->SetVisible(!FIsFullScreen);
        RectangleLargeHeader->SetVisible(FIsLargeSize);
        RectangleSmallHeader->SetVisible(!FIsLargeSize);
        RectangleLargeHeader->SetPosition(TPointF{0, 0});
        // A tab on the area's top edge: in window layout it stands on the border, in full screen it hangs from
        // the top of the area.
        RectangleSmallHeader->SetPosition(TPointF{0, FIsFullScreen ? 0 : cHeaderHeight - cSmallHeaderHeight});
        const bool tool = LayoutAnnotationTool->GetVisible();
        // Kept inside the window and the screen also when the area changed or the layout did.
        if (tool) PlaceTool();
        // Read after PlaceTool, which may just have changed the offset. While the bar is hidden
        // the result does no more than position the hidden control.
        const TRect toolAt = ToolScreenRect();
        TRect window;
        if (FIsFullScreen) {
            const int32_t w = FIsLargeSize ? FHeaderRoom.LargeHeader : FHeaderRoom.SmallHeader;
            const int32_t h = int32_t(FIsLargeSize ? cHeaderHeight : cSmallHeaderHeight);
            // Centred on the area: a header 230 wide over an area from 0 to 1920 starts at (1920 -
            // 230) / 2 = 845 and ends at 1075.
            const TRect at{t.Left + (t.Width() - w) / 2, t.Top, t.Left + (t.Width() - w) / 2 + w, t.Top + h};
            window = at;
            if (tool) {
                // From the area's top left, so that a drag of the tool bar does not move the window under the
                // pointer. A borderless window as large as a monitor counts as a full-screen program to the
                // window manager, which puts it above the menus while it has the focus: it leaves a column free.
                window = TRect{t.Left, t.Top, std::max(at.Right, toolAt.Right), std::max(at.Bottom, toolAt.Bottom)};
                // The column is given up only where the tool bar does not start in it, as the bar
                // would otherwise lose its left edge.
                if (window == t && toolAt.Left > t.Left) window.Left = t.Left + 1;
            }
            // Places inside the window are screen places less the window's corner, so this waits
            // until the window is final. With the column left free the window starts at 1, and the
            // header at 845 gets 844 and stays where it was on screen.
            LayoutHeader->SetBounds(float(at.Left - window.Left), float(at.Top - window.Top), float(w), cHeaderHeight);
        } else {
            const TSize room = ToolRoom();
            // Uses the large header's width even while the small one shows, so that changing
            // between the headers does not resize the window in this layout.
            const int32_t width = std::max(t.Width() + 2 * b, FHeaderRoom.LargeHeader);
            const int32_t title = FTitleBarHeight;
            // From the top down: tool room, header, title bar, border, area. With 60, 30, 25 and 4
            // for the first four, an area at 500 gives a window at 381; the border, placed 60 + 30
            // + 25 = 115 down in it, lies at 496, which is 4 above the area.
            window = TRect{t.Left - b - room.cx, t.Top - b - header - title - room.cy, t.Left - b + width + room.cx,
                           t.Bottom + b + room.cy};
            LayoutHeader->SetBounds(float(room.cx), float(room.cy), float(width), cHeaderHeight);
            RectangleFrame->SetBounds(float(room.cx), float(room.cy + header + title), float(t.Width() + 2 * b),
                                      float(t.Height() + 2 * b));
        }
        SetBounds(window.Left, window.Top, window.Width(), window.Height());
        LayoutAnnotationTool->SetPosition(TPointF{float(toolAt.Left - window.Left), float(toolAt.Top - window.Top)});
        LayoutGrips();
        // Comes last, because the shape is read from the bounds and visibility set above.
        ApplyWindowShape();
    });
}

// Only the header, the border and the tool bar are part of the window: the shared windows beneath show and take
// the clicks everywhere else.
void TFormLiveShareFrame::ApplyWindowShape() {
    if (!GetHandle()) return;
    TPathData path;
    path.AddRectangle((FIsLargeSize ? RectangleLargeHeader : RectangleSmallHeader)->GetAbsoluteRect());
    if (!FIsFullScreen) {
        const TRectF f = RectangleFrame->GetAbsoluteRect();
        const float b = cBorderWidth;
        // Four strips in place of a full rectangle keep the middle out of the shape. The side
        // strips leave out the corners, which the top and bottom ones already cover.
        path.AddRectangle(TRectF{f.Left, f.Top, f.Right, f.Top + b});
        path.AddRectangle(TRectF{f.Left, f.Bottom - b, f.Right, f.Bottom});
        path.AddRectangle(TRectF{f.Left, f.Top + b, f.Left + b, f.Bottom - b});
        path.AddRectangle(TRectF{f.Right - b, f.Top + b, f.Right, f.Bottom - b});
    }
    if (LayoutAnnotationTool->GetVisible()) path.AddRectangle(LayoutAnnotationTool->GetAbsoluteRect());
    SetWindowShape(path);
}

// ---------------------------------------------------------------- annotation mode

void TFormLiveShareFrame::AnnotationButtonClick(TObject*) {
    Guarded(this, u"AnnotationButtonClick", [&] {
        if (FIsAnnotationMode) {
            SetViewMode();
        } else {
            // When annotating is not allowed this returns with the mode unchanged, and SetEditMode
            // then finds the mode off and opens no overlay.
            SetAnnotateMode();
            SetEditMode();
        }
    });
}

void TFormLiveShareFrame::SetAnnotateMode() {
    Guarded(this, u"SetAnnotateMode", [&] {
        if (FIsAnnotationMode || !FAllowAnnotate) return;
        FIsAnnotationMode = true;
        // Handed over each time the mode is entered, since ReleaseAnnotator takes the annotator
        // from the tool bar on the way out. It has to be there before the two actions below.
        FAnnotationTool->UpdateAnnotator(FAnnotator, FParams.OnToolbarAction, FParams.OnToolbarError);
        ShowTool(true);
        UpdateScheme();
        FAnnotationTool->DoAction(ataSetAnnotateMode);
        FAnnotationTool->DoAction(ataStartAnnotateMode);
        // Stored before it is changed, for SetViewMode to restore. The early return above matters
        // here: entering twice would store the changed setting over the user's own.
        FConference.StoreShareLiveCaptureLayeredWindows();
        FConference.SetShareLiveCaptureLayeredWindows(false, false);
    });
}

void TFormLiveShareFrame::SetEditMode() {
    Guarded(this, u"SetEditMode", [&] {
        if (!FIsAnnotationMode || !FAnnotator) return;
        // Made anew after each ReleaseAnnotator, which destroys it. The area is passed as a
        // callback, so the overlay can ask for the present bounds when it needs them and not keep
        // those of the moment it was made.
        if (!FOverlay)
            FOverlay = std::make_unique<TFormAnnotationOverlay>(*FAnnotator, [this] { return FTargetBounds; });
        FOverlay->Open();
        KeepOverlayAbove();
        // In the full-screen layout the tool bar lies over the area, so the overlay opened over it goes below.
        if (FIsFullScreen) BringToFront();
    });
}

void TFormLiveShareFrame::KeepOverlayAbove() {
    if (FOverlay) FOverlay->KeepAbove(OverlaidWindow());
}

void TFormLiveShareFrame::SetViewMode() {
    Guarded(this, u"SetViewMode", [&] {
        if (FIsAnnotationMode) {
            FIsAnnotationMode = false;
            ShowTool(false);
            // The tool bar still has the annotator at this point; after ReleaseAnnotator below the
            // action would have none to work on.
            FAnnotationTool->DoAction(ataSetViewMode);
            FConference.RestoreShareLiveCaptureLayeredWindows();
        }
        // Outside the condition on purpose: the annotator is let go even if the frame was not in
        // annotation mode.
        ReleaseAnnotator();
        UpdateScheme();
    });
}

void TFormLiveShareFrame::SetAnnotationsHidden(bool lHidden) {
    Guarded(this, u"SetAnnotationsHidden", [&] {
        if (!FOverlay || !FOverlay->IsOpen()) return;
        FOverlay->SetVisible(!lHidden);
    });
}

// ---------------------------------------------------------------- the settings menu

void TFormLiveShareFrame::SettingsButtonClick(TObject*) {
    Guarded(this, u"SettingsButtonClick", [&] {
        // Control, quality and privileges may have changed since the menu was last open, so its
        // items are brought up to date before each opening.
        UpdateSettingsMenu();
        const TPointF at = ButtonLiveShareSetting->LocalToScreen(TPointF{0, ButtonLiveShareSetting->GetHeight()});
        // The frame may be gone by the time Popup returns, so nothing of it is touched afterwards
        // unless the weak pointer still holds.
        TWeak<TFormLiveShareFrame> self(this);
        PopupMenuLiveShareSetting->Popup(at.X, at.Y);
        // The open menu kept the large header while the pointer went to it: with the pointer off the header now,
        // the small one comes back.
        if (self) LargeHeaderLeft(ObjectAtPoint(FmxPlatform::CursorPos()));
    });
}

void TFormLiveShareFrame::UpdateSettingsMenu() {
    Guarded(this, u"UpdateSettingsMenu", [&] {
        MenuItemStopControl->SetVisible(!FControlDN.empty());
        // One item per participant who can take control, in the meeting's order.
        std::vector<TGiveControlParticipant> people;
        if (const std::unique_ptr<TStringList> dns = FConference.GetUserDNs())
            for (int i = 0; i < dns->GetCount(); ++i) {
                const String dn = dns->Get(i);
                people.push_back(
                    {dn, FConference.GetUserCN(dn), FConference.GetUserKind(dn), SystemOf(FConference, dn)});
            }
        const std::vector<TGiveControlItem> items = GiveControlItems(people, FConference.GetDN(), FControlDN);
        // Entries are reused and not rebuilt. Going from five to three deletes items 4 and 3 from
        // the end; deleting an item takes it out of its parent, which is what lets the loop
        // finish.
        while (MenuItemGiveControl->GetItemsCount() > int(items.size()))
            delete MenuItemGiveControl->GetItem(MenuItemGiveControl->GetItemsCount() - 1);
        for (size_t i = 0; i < items.size(); ++i) {
            TMenuItem* entry =
                int(i) < MenuItemGiveControl->GetItemsCount() ? MenuItemGiveControl->GetItem(int(i)) : nullptr;
            if (!entry) {
                auto* made = new TvxMenuItem(this);
                made->SetParent(MenuItemGiveControl);
                made->OnClick = MakeMethod(this, &TFormLiveShareFrame::GiveControlClick);
                entry = made;
            }
            entry->SetText(items[i].CN);
            // GiveControlClick reads the participant from here, because the shown name need not be
            // unique.
            entry->SetTagString(items[i].DN);
            entry->SetIsChecked(items[i].Checked);
        }
        MenuItemGiveControl->SetEnabled(!items.empty());
        const TLiveShareQualityItem quality = LiveShareQualityItem(FConference.GetShareLiveQuality());
        MenuItemHighQuality->SetIsChecked(quality == TLiveShareQualityItem::High);
        MenuItemBalanced->SetIsChecked(quality == TLiveShareQualityItem::Balanced);
        MenuItemLowQuality->SetIsChecked(quality == TLiveShareQualityItem::Low);
        const TPrivileges mine = FConference.GetUserPrivileges(FConference.GetDN());
        const bool logic = HasConferenceLogic();
        // Both the meeting's feature and the user's own privilege are needed, and without a
        // conference logic neither item shows. The snapshot has no condition of its own and goes
        // with saving.
        const bool save = logic && ConferenceLogic()->IsFeatureSaveShareAvailable() && mine.Contains(prSave);
        const bool print = logic && ConferenceLogic()->IsFeaturePrintShareAvailable() && mine.Contains(prPrint);
        MenuItemSnapShot->SetVisible(save);
        MenuItemSave->SetVisible(save);
        MenuItemPrint->SetVisible(print);
    });
}

void TFormLiveShareFrame::QualityClick(TObject* Sender) {
    Guarded(this, u"QualityClick", [&] {
        auto* item = dynamic_cast<TMenuItem*>(Sender);
        if (!item || item->GetIsChecked()) return;
        const TLiveShareQualityItem chosen = item == MenuItemHighQuality ? TLiveShareQualityItem::High
                                             : item == MenuItemBalanced  ? TLiveShareQualityItem::Balanced
                                                                         : TLiveShareQualityItem::Low;
        FConference.SetShareLiveQuality(LiveShareQualityOf(chosen));
        // Reads the quality back from the conference, so the tick shows what is in force and not
        // merely what was clicked.
        UpdateSettingsMenu();
        if (FConference.OnShareLiveOptionsChanged) FConference.OnShareLiveOptionsChanged(&FConference);
    });
}

void TFormLiveShareFrame::GiveControlClick(TObject* Sender) {
    Guarded(this, u"GiveControlClick", [&] {
        auto* item = dynamic_cast<TMenuItem*>(Sender);
        if (!item) return;
        const String dn = item->GetTagString();
        // Choosing the participant who already has control sends nothing; the names are compared
        // without regard to case.
        if (!dn.empty() && !SameText(dn, FControlDN)) FConference.SetShareAllowControl(FShareDN, dn);
    });
}

// The overlay cannot be kept out of a capture: the frame leaves annotation mode for it and comes back after.
void TFormLiveShareFrame::CaptureClick(TObject* Sender) {
    Guarded(this, u"CaptureClick", [&] {
        // Remembered before SetViewMode clears the mode, for NotifyCaptureCompleted to go back to
        // it.
        FWasInAnnotationMode = FIsAnnotationMode;
        if (FIsAnnotationMode) SetViewMode();
        const String dn = FShareDN;
        // The queued call gets copies and the conference's address instead of this frame, so it
        // still works if the frame has gone by then. The conference has to outlive it.
        TvxConference* conference = &FConference;
        const auto request = Sender == MenuItemSnapShot ? &TvxConference::RequestShareLiveSnapshot
                             : Sender == MenuItemPrint  ? &TvxConference::RequestShareLivePrint
                                                        : nullptr;
        // After the current event, as the menu closes.
        TThread::ForceQueue(nullptr, [conference, dn, request] {
            // A null request stands for the save item, which is neither of the two compared above.
            if (request)
                (conference->*request)(dn);
            else
                conference->RequestShareLiveSave(dn);
        });
    });
}

void TFormLiveShareFrame::NotifyCaptureCompleted() {
    Guarded(this, u"NotifyCaptureCompleted", [&] {
        if (!FWasInAnnotationMode) return;
        // Cleared before the mode is entered again, so that a second notice does not bring
        // annotation back after the user has left it.
        FWasInAnnotationMode = false;
        SetAnnotateMode();
        SetEditMode();
    });
}

TPointF TFormLiveShareFrame::GetNotifierScreenPosistion() {
    auto* at = dynamic_cast<TControl*>(GetObjectAtNotifierPosistion());
    // The middle of the control's lower edge, then 5 down: a control of 30 by 28 at 100, 50 gives
    // 115, 83. The cast above relies on both possible objects being controls.
    const TPointF p = at->LocalToScreen(TPointF{at->GetWidth() / 2, at->GetHeight()});
    return TPointF{p.X, p.Y + 5};
}

TObject* TFormLiveShareFrame::GetObjectAtNotifierPosistion() {
    // Follows the header that is showing, as the settings button lies on the large one and is
    // hidden along with it.
    if (FIsLargeSize) return ButtonLiveShareSetting;
    return RectangleSmallHeader;
}

// ---------------------------------------------------------------- the two headers

void TFormLiveShareFrame::SetLargeSize(bool lValue) {
    Guarded(this, u"SetLargeSize", [&] {
        // While the header is fixed large, a request for the small one counts as a request for the
        // large one and so changes nothing.
        const bool large = lValue || FAlwaysLargeSize;
        if (large == FIsLargeSize) return;
        FIsLargeSize = large;
        LayoutFrame();
    });
}

void TFormLiveShareFrame::SetAlwaysLargeSize(bool lValue) {
    // Set before the call, which reads it: turning the setting off with the old value still in
    // place would leave the header large.
    FAlwaysLargeSize = lValue;
    SetLargeSize(lValue);
}

// The pointer moved off the large header (off its buttons too): the small one comes back, unless a drag of the
// header goes on or its menu is open below it.
void TFormLiveShareFrame::LargeHeaderLeft(TControl* lUnder) {
    if (!FIsLargeSize || FDragging || PopupMenuLiveShareSetting->GetIsOpen()) return;
    // Climbs from the control under the pointer, so a button counts as part of the header it lies
    // on. Null, which MouseLeave passes, skips the loop and brings the small header back.
    for (TFmxObject* o = lUnder; o; o = o->GetParent())
        if (o == RectangleLargeHeader) return;
    SetLargeSize(false);
}

void TFormLiveShareFrame::MouseMove(TShiftState Shift, float X, float Y) {
    TForm::MouseMove(Shift, X, Y);
    LargeHeaderLeft(ObjectAtPoint(ClientToScreen(TPointF{X, Y})));
}

void TFormLiveShareFrame::MouseLeave() {
    TForm::MouseLeave();
    LargeHeaderLeft(nullptr);
}

// ---------------------------------------------------------------- closing and moving

void TFormLiveShareFrame::CloseButtonClick(TObject*) {
    // Nothing on the frame changes here: the conference is asked to stop the share, and hiding the
    // frame is left to CloseFrame.
    Guarded(this, u"CloseButtonClick", [&] { FConference.ShareLiveStopWithConfirmation(FShareDN); });
}

void TFormLiveShareFrame::CloseFrame() {
    Guarded(this, u"CloseFrame", [&] {
        FIsAnnotationMode = false;
        ShowTool(false);
        ReleaseAnnotator();
        // Hides and does not free: the frame belongs to the holder of the pointer that CreateForm
        // returned.
        Hide();
    });
}

// The engine's share owns the annotator and may free it before this frame goes: outside annotation mode
// neither the tool bar nor the overlay holds it.
void TFormLiveShareFrame::ReleaseAnnotator() {
    if (FOverlay) FOverlay->CloseOverlay();
    // Closing is not enough, since the overlay was built on this annotator. SetEditMode makes a
    // new one when it finds none.
    FOverlay.reset();
    FAnnotationTool->UpdateAnnotator(nullptr, nullptr, nullptr);
}

bool TFormLiveShareFrame::IsMovable() const {
    // A region is the one area the user places by hand; the desktop's stays as given, and an
    // application's follows its window.
    return FShareType == shRegion;
}

void TFormLiveShareFrame::HeaderMouseDown(TObject*, TMouseButton Button, TShiftState, float X, float Y) {
    if (Button != mbLeft || !IsMovable()) return;
    FDragging = true;
    // In screen coordinates for the same reason as with the grips: the header moves along with the
    // frame.
    FDragStart = RectangleLargeHeader->LocalToScreen(TPointF{X, Y});
    FDragStartBounds = FTargetBounds;
}

void TFormLiveShareFrame::HeaderMouseMove(TObject*, TShiftState, float X, float Y) {
    if (!FDragging) return;
    const TPointF now = RectangleLargeHeader->LocalToScreen(TPointF{X, Y});
    // Counted from where the drag began, so the fractions cut off here do not add up. All four
    // sides get the same offsets, which keeps the area's size.
    const int32_t dx = int32_t(now.X - FDragStart.X), dy = int32_t(now.Y - FDragStart.Y);
    const TRect& s = FDragStartBounds;
    SetTargetBounds(TRect{s.Left + dx, s.Top + dy, s.Right + dx, s.Bottom + dy});
}

void TFormLiveShareFrame::HeaderMouseUp(TObject*, TMouseButton, TShiftState, float, float) {
    FDragging = false;
}

// ---------------------------------------------------------------- the three kinds

TFormDesktopLiveShareFrame::TFormDesktopLiveShareFrame(const TLiveShareFrameParams& lParams)
    : TFormLiveShareFrame(lParams) {
    SetFullScreen(true);
}

TFormRegionLiveShareFrame::TFormRegionLiveShareFrame(const TLiveShareFrameParams& lParams)
    : TFormLiveShareFrame(lParams) {
    // A region given too small grows to the right and downwards and keeps its top left corner. The
    // field is set directly because the first Show lays the frame out anyway.
    if (FTargetBounds.Width() < cMinWidth) FTargetBounds.Right = FTargetBounds.Left + cMinWidth;
    if (FTargetBounds.Height() < cMinResizeHeight) FTargetBounds.Bottom = FTargetBounds.Top + cMinResizeHeight;
    SetAllowResize(true);
}

TFormApplicationLiveShareFrame::TFormApplicationLiveShareFrame(const TLiveShareFrameParams& lParams)
    : TFormLiveShareFrame(lParams), FTargetWindow(lParams.Target) {
    TRect shown;
    // If the window cannot be seen yet, the bounds from the params stay until SyncTarget finds it.
    if (XVisibleWindowRect(uint32_t(FTargetWindow), shown)) {
        FTargetBounds = shown;
        SetFullScreen(CoversItsScreen(shown));
    }
    // The header goes above the window's title bar, which the window manager draws outside the window.
    FTitleBarHeight = XWindowFrameExtents(uint32_t(FTargetWindow)).Top;
    FTimerSync = std::make_unique<TTimer>();
    FTimerSync->SetInterval(cSyncMs);
    FTimerSync->OnTimer = [this](TObject*) { SyncTarget(); };
    FTimerSync->SetEnabled(true);
}

TFormApplicationLiveShareFrame::~TFormApplicationLiveShareFrame() {
    FKeeper.reset();
    // The handler holds this frame, so the timer is stopped and unhooked before the members go.
    FTimerSync->SetEnabled(false);
    FTimerSync->OnTimer = nullptr;
}

void TFormApplicationLiveShareFrame::KeepFrameAbove() {
    // A hidden frame and one without a handle both give 0, and the keeper is then dropped; a later
    // call makes it again.
    const uint32_t id = GetVisible() ? GetWindow() : 0;
    if (!id || !FTargetWindow) {
        FKeeper.reset();
        return;
    }
    // Runs on the timer's ticks, so the keeper is made anew only when one of its two windows has
    // become another.
    if (!FKeeper || FKeeper->Window() != id || FKeeper->Other() != uint32_t(FTargetWindow))
        FKeeper = std::make_unique<TXKeepAbove>(id, uint32_t(FTargetWindow));
}

// The frame follows the shared window; the share itself ends when the window goes or stays out of sight.
void TFormApplicationLiveShareFrame::SyncTarget() {
    Guarded(this, u"SyncTarget", [&] {
        // A window set to replace the shared one is taken over on the next tick, and clearing the
        // field makes that happen once. Its title bar may have another height, and the overlay has
        // to be put above the new window.
        if (FNewWindow != 0) {
            FTargetWindow = FNewWindow;
            FNewWindow = 0;
            FTitleBarHeight = XWindowFrameExtents(uint32_t(FTargetWindow)).Top;
            KeepOverlayAbove();
        }
        TRect shown;
        if (!XVisibleWindowRect(uint32_t(FTargetWindow), shown)) {
            // A window out of sight normally leaves the frame as it is. While a next window is
            // awaited the frame hides, and the flag marks this hiding as one to undo when a window
            // shows, unlike a hiding by CloseFrame.
            if (FNeedWaitingForNextWindow && GetVisible()) {
                FHiddenForNextWindow = true;
                Hide();
            }
            return;
        }
        if (!(shown == FTargetBounds)) {
            // Maximised, or as large as a monitor's work area: the frame is its header alone.
            const bool full = CoversItsScreen(shown);
            // Comes before SetTargetBounds, whose layout reads the flag. That layout is certain to
            // follow, because the bounds are known to differ here.
            if (full != FIsFullScreen) SetFullScreen(full);
            SetTargetBounds(shown);
        }
        // Shown again without taking the activation from the window the user works in.
        if (FHiddenForNextWindow) {
            FHiddenForNextWindow = false;
            Show();
        }
        // Left to the end, when the frame's visibility and the target window are settled for this
        // tick.
        KeepFrameAbove();
    });
}

bool TFormApplicationLiveShareFrame::CoversItsScreen(const TRect& lShown) const {
    if (XWindowMaximized(uint32_t(FTargetWindow))) return true;
    // The match has to be exact: with a work area from 0, 27 to 1920, 1080, a window one pixel
    // short of it keeps the bordered layout.
    for (int32_t i = 0; i < vxPlatform().GetMonitorCount(); ++i)
        if (vxPlatform().GetMonitorByIndex(i)->GetWorkAreaRect() == lShown) return true;
    return false;
}

void RegisterLiveShareFrames(TvxConference& lConference) {
    // The maker captures nothing and reads the conference to work with from the params, so it
    // holds on to no object of its own. The address given beside it names the conference it is
    // registered for.
    SetProgramLiveShareFrameMaker(
        &lConference, [](const TLiveShareFrameParams& lParams) { return TFormLiveShareFrame::CreateForm(lParams); });
}
