/*
 * Shows the monitors of a computer as a scaled picture of its desktop and lets the user choose
 * from them for sharing, remote control or recording. TvxMonitorInfo holds one monitor with its
 * thumbnail, TvxMonitorSelector lays the monitors out and turns mouse events into selections, and
 * TFormSelectMonitor adds texts and buttons for the functions at the end that open it. The
 * monitors come from this computer or from bytes that BuildMonitorConfig packed on another one, so
 * the writing and reading code must agree on keys and thumbnail size. A monitor can be drawn or
 * clicked only after Resize has given it a rectangle.
 */
#include "client/views/HX.Form.SelectMonitor.h"

#include <algorithm>
#include <cmath>

#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/Shared.Frame.TwoButtonsWithCheckBoxFooter.h"
#include "common/desktop/vxBitmap.Desktop.h"
#include "common/vxExtensibleStrings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxControls.h"
#include "controls/FMX.vxPlatform.h"
#include "controls/FMX.vxResizeManager.h"
#include "platform/fmx/FMX.Graphics.h"
#include "platform/fmx/FMX.Objects.h"
#include "share/capture/vxScreenCapture.h"
#include "share/codec/vxBitmapCodec.h"

using namespace MonitorConfigKeys;

namespace {

constexpr TAlphaColor cChosenColor = 0xFF00A8C1, cHotColor = 0xFFBFE9EF, cPlainColor = 0xFF787878;
constexpr int cThumbnailQuality = 50;
constexpr int cMaxThumbSide = 500;

// Halves to even, as the layout wants.
int RoundEven(double v) {
    // Under the default rounding mode a half goes to the even neighbour: 2.5 becomes 2 and 3.5
    // becomes 4.
    return int(std::nearbyint(v));
}

// Brings a received side into the range 1 to lMax. The lower bound matters to Resize, which
// divides by the desktop's width and height.
int32_t ClampSide(int32_t v, int32_t lMax = cMaxSide) {
    return std::clamp(v, 1, lMax);
}

} // namespace

// ---------------------------------------------------------------- one monitor

TvxMonitorInfo::TvxMonitorInfo(TvxMonitorSelector* lSelector, const TvxMonitor& lMonitor) : FSelector(lSelector) {
    const TRect& r = lMonitor.GetBoundsRect();
    // A side of at least 10 pixels gives a thumbnail side of at least 1 after the division by 10
    // below; a 1920 by 1080 monitor gets one of 192 by 108.
    FBounds = Rect(r.Left, r.Top, r.Left + std::max(r.Width(), 10), r.Top + std::max(r.Height(), 10));
    // The primary monitor starts as the selected one; the selector's constructor may replace that
    // choice.
    FSelected = lMonitor.GetPrimary();
    FThumbSize = TSize{FBounds.Width() / 10, FBounds.Height() / 10};
    FThumbnail = std::make_unique<TvxBitmap>(FThumbSize.cx, FThumbSize.cy);
    Guarded(this, u"Create", [&] {
        TvxScreenCapture capture;
        // Without a capture the monitor still takes part with its bounds and can be chosen; only
        // its picture lacks the screen's content.
        if (!capture.Ready()) return;
        capture.SetScreenBounds(FBounds, FThumbSize);
        capture.Capture();
        capture.ToBitmap(*FThumbnail);
        // Captured pixels may carry an alpha of 0, which would make the picture draw as
        // see-through.
        FThumbnail->MakeOpaque();
    });
    MakeThumbnail();
}

// Another computer's description: sides are kept within 1 to cMaxMonitorSide pixels, and the picture is
// decoded only when its frame fits the thumbnail's size.
TvxMonitorInfo::TvxMonitorInfo(TvxMonitorSelector* lSelector, const TBytes& lConfig) : FSelector(lSelector) {
    TvxExtensibleStringGetter g(lConfig);
    // A field that the getter does not fill keeps its zero here, and a width or height of 0 then
    // becomes 1.
    int32_t left = 0, top = 0, width = 0, height = 0;
    bool selected = false;
    g.TryGetBoolean(cSelected, selected);
    g.TryGetInteger(cLeft, left);
    g.TryGetInteger(cTop, top);
    g.TryGetInteger(cWidth, width);
    g.TryGetInteger(cHeight, height);
    // The position is limited before the side is added to it; a left near the end of the int32
    // range would overflow in the sum.
    left = std::clamp(left, -cMaxSide, cMaxSide);
    top = std::clamp(top, -cMaxSide, cMaxSide);
    FBounds = Rect(left, top, left + ClampSide(width, cMaxMonitorSide), top + ClampSide(height, cMaxMonitorSide));
    FSelected = selected;
    // The same division by 10 as on the sending side, so the decoder's frame size matches the
    // sender's picture. A side under 10 gives 0 here, and such a monitor gets no picture.
    FThumbSize = TSize{FBounds.Width() / 10, FBounds.Height() / 10};
    FThumbnail = std::make_unique<TvxBitmap>(FThumbSize.cx, FThumbSize.cy);
    TBytes picture;
    if (FThumbSize.cx > 0 && FThumbSize.cy > 0 && g.TryGetByteArray(cThumbnail, picture) && !picture.empty())
        Guarded(this, u"Create", [&] {
            TBitmapData data;
            if (!FThumbnail->Map(TMapAccess::Write, data)) return;
            TvxBitmapDecoder decoder(false);
            // The decoder writes straight into the mapped bitmap. Pitch is in bytes and a pixel
            // takes 4 of them, so the division gives the row length in pixels.
            decoder.InitDecoder(FThumbSize.cx, FThumbSize.cy, data.Pitch / 4);
            decoder.Decode(picture.data(), int(picture.size()), reinterpret_cast<uint32_t*>(data.Data));
            FThumbnail->Unmap(data);
        });
    MakeThumbnail();
}

TvxMonitorInfo::~TvxMonitorInfo() = default;

// Turns the thumbnail into the toolkit bitmap that Draw uses. The old picture is dropped first, so
// FPicture is null unless this copy succeeds, and Draw then shows the frame alone.
void TvxMonitorInfo::MakeThumbnail() {
    Guarded(this, u"MakeThumbnail", [&] {
        FPicture.reset();
        if (FThumbSize.cx <= 0 || FThumbSize.cy <= 0) return;
        auto picture = std::make_unique<TBitmap>();
        if (CopyToToolkitBitmap(*FThumbnail, *picture)) FPicture = std::move(picture);
    });
}

// Writes the fields that the TBytes constructor reads. Selection and bounds go in before the
// picture is tried, so a monitor whose thumbnail cannot be mapped or encoded is still described.
TBytes TvxMonitorInfo::SaveConfig() {
    TvxExtensibleStringSetter w;
    w.SetBoolean(cSelected, FSelected);
    w.SetInteger(cLeft, FBounds.Left);
    w.SetInteger(cTop, FBounds.Top);
    w.SetInteger(cWidth, FBounds.Width());
    w.SetInteger(cHeight, FBounds.Height());
    Guarded(this, u"SaveConfig", [&] {
        TBitmapData data;
        if (FThumbSize.cx <= 0 || FThumbSize.cy <= 0 || !FThumbnail->Map(TMapAccess::Read, data)) return;
        TvxBitmapEncoder encoder(false);
        encoder.InitEncoder(FThumbSize.cx, FThumbSize.cy, 32);
        encoder.SetQuality(cThumbnailQuality);
        const int size = encoder.Encode(data.Data, true, data.Pitch);
        FThumbnail->Unmap(data);
        // The encoded bytes are read from the encoder and not from the bitmap, so the bitmap can
        // be unmapped before this.
        if (size > 0 && encoder.GetOutput()) w.SetByteArray(cThumbnail, encoder.GetOutput(), size);
    });
    return w.ToByteArray();
}

// The right and bottom edges are outside, so a point on the border of two neighbours hits one of
// them: with thumbnails at 0 to 100 and 100 to 200, X = 100 belongs to the second. A monitor with
// an empty rectangle is never hit.
bool TvxMonitorInfo::Contains(float X, float Y) const {
    return !FThumbRect.IsEmpty() && X >= float(FThumbRect.Left) && X < float(FThumbRect.Right) &&
           Y >= float(FThumbRect.Top) && Y < float(FThumbRect.Bottom);
}

void TvxMonitorInfo::InvalidateThumb() {
    // The selector is null for the monitors that BuildMonitorConfig makes, and an empty rectangle
    // means there is nothing on screen to redraw.
    if (FSelector && !FThumbRect.IsEmpty())
        FSelector->InvalidateRect(
            TRectF(float(FThumbRect.Left), float(FThumbRect.Top), float(FThumbRect.Right), float(FThumbRect.Bottom)));
}

void TvxMonitorInfo::SetHot(bool v) {
    // Leaving early when nothing changes avoids a redraw for each mouse move over the same
    // monitor; the two setters below do the same.
    if (FHot == v) return;
    FHot = v;
    InvalidateThumb();
}

void TvxMonitorInfo::SetSelected(bool v) {
    if (FSelected == v) return;
    FSelected = v;
    InvalidateThumb();
}

void TvxMonitorInfo::SetEntireDesktop(bool v) {
    if (FEntireDesktop == v) return;
    FEntireDesktop = v;
    InvalidateThumb();
}

// Tells whether the point hit this monitor, even if its selection stayed the same. A plain click
// selects and a click in multiple mode toggles; clearing the other monitors is left to the
// selector, which knows them all.
bool TvxMonitorInfo::MouseUp(float X, float Y, bool lMulti) {
    if (!Contains(X, Y)) return false;
    SetSelected(lMulti ? !FSelected : true);
    return true;
}

// A chosen or hovered monitor has a 5-pixel frame of its colour round the picture; the others a thin grey
// outline one pixel outside it.
void TvxMonitorInfo::Draw(TCanvas& lCanvas) {
    if (FThumbRect.IsEmpty()) return;
    // The entire desktop marks a monitor as chosen without touching FSelected, so the single
    // selection shows again once that choice is taken back.
    const bool chosen = FSelected || FEntireDesktop;
    const TAlphaColor color = chosen ? cChosenColor : FHot ? cHotColor : cPlainColor;
    const auto shrunk = [](const TRectF& r, float d) {
        return TRectF(r.Left + d, r.Top + d, r.Right - d, r.Bottom - d);
    };
    // The half pixel puts the one-pixel outline on pixel centres, which keeps it sharp. For a
    // rectangle from 10 to 110 the fill covers 11.5 to 109.5, the outline runs at 15.5 to 105.5
    // and the picture fills 16.5 to 104.5.
    TRectF r(float(FThumbRect.Left) + 0.5f, float(FThumbRect.Top) + 0.5f, float(FThumbRect.Right) + 0.5f,
             float(FThumbRect.Bottom) + 0.5f);
    r = shrunk(r, 1);
    if (chosen || FHot) {
        // The whole area is filled and the picture drawn over it, so the frame is the rim that
        // stays uncovered. Without a picture the area stays in the solid colour.
        lCanvas.Fill = TBrush(TBrushKind::Solid, color);
        lCanvas.FillRect(r, 1);
    }
    r = shrunk(r, 4);
    if (!chosen && !FHot) {
        lCanvas.Stroke = TStrokeBrush(TBrushKind::Solid, color);
        lCanvas.Stroke.Thickness = 1;
        lCanvas.DrawRect(r, 1);
    }
    r = shrunk(r, 1);
    if (FPicture) lCanvas.DrawBitmap(*FPicture, TRectF(0, 0, float(FThumbSize.cx), float(FThumbSize.cy)), r, 1, false);
}

// ---------------------------------------------------------------- the selector

TvxMonitorSelector::TvxMonitorSelector(TComponent* AOwner, int32_t lDefaultMonitorForRecording, const TBytes& lConfig)
    : TControl(AOwner) {
    SetName(u"MonitorSelector");
    SetHitTest(true);
    Guarded(this, u"Create", [&] {
        // Bytes given mean another computer's monitors; empty bytes mean this computer's own.
        if (!lConfig.empty())
            GetMonitorsFromConfig(lConfig);
        else
            GetMonitorsFromSystem();
        // A valid index makes that monitor the only selected one. Any other value keeps the flags
        // the monitors came with, and the first one is selected only if none is, so the dialog
        // opens with a choice made.
        if (lDefaultMonitorForRecording >= 0 && lDefaultMonitorForRecording < GetMonitorCount()) {
            for (int32_t i = 0; i < GetMonitorCount(); ++i)
                FMonitors[size_t(i)]->SetSelected(i == lDefaultMonitorForRecording);
        } else if (!FMonitors.empty() && GetSelectedMonitor() < 0) {
            FMonitors.front()->SetSelected(true);
        }
    });
}

TvxMonitorSelector::~TvxMonitorSelector() = default;

void TvxMonitorSelector::GetMonitorsFromConfig(const TBytes& lData) {
    TvxExtensibleStringGetter g(lData);
    int32_t left = 0, top = 0, width = 0, height = 0, count = 0;
    g.TryGetInteger(cDesktopLeft, left);
    g.TryGetInteger(cDesktopTop, top);
    g.TryGetInteger(cDesktopWidth, width);
    g.TryGetInteger(cDesktopHeight, height);
    g.TryGetInteger(cMonitorCount, count);
    left = std::clamp(left, -cMaxSide, cMaxSide);
    top = std::clamp(top, -cMaxSide, cMaxSide);
    FDesktopRect = Rect(left, top, left + ClampSide(width), top + ClampSide(height));
    // The count comes from the other side, so it is limited before it drives the loop.
    count = std::clamp(count, 0, cMaxMonitors);
    int64_t pixels = 0;
    for (int32_t i = 0; i < count; ++i) {
        TBytes entry;
        if (!g.TryGetByteArray(cFirstMonitor + i, entry) || entry.empty()) continue;
        auto monitor = std::make_unique<TvxMonitorInfo>(this, entry);
        // Summed in 64 bits, since the areas of several large monitors can exceed an int32; one of
        // 1920 by 1080 adds 2,073,600. The monitor that passes the limit is dropped together with
        // those after it, which bounds the memory spent on thumbnails.
        pixels += int64_t(monitor->GetWidth()) * monitor->GetHeight();
        if (pixels > cMaxMonitorPixels) break;
        FMonitors.push_back(std::move(monitor));
    }
}

// A monitor's index is its place in the platform's array, the same order in which
// BuildMonitorConfig numbers its entries.
void TvxMonitorSelector::GetMonitorsFromSystem() {
    FDesktopRect = vxPlatform().GetDesktopRect();
    for (const auto& monitor : vxPlatform().GetMonitorArray())
        FMonitors.push_back(std::make_unique<TvxMonitorInfo>(this, *monitor));
}

void TvxMonitorSelector::SetEntireDesktop(bool v) {
    if (FEntireDesktop == v) return;
    FEntireDesktop = v;
    // The monitors' own selections are left alone, so clearing the box brings them back.
    for (auto& m : FMonitors)
        m->SetEntireDesktop(v);
    Repaint();
}

// The lowest selected index, or -1 if none is selected; with several selected the others show only
// in GetSelectedMonitors.
int32_t TvxMonitorSelector::GetSelectedMonitor() const {
    for (size_t i = 0; i < FMonitors.size(); ++i)
        if (FMonitors[i]->GetSelected()) return int32_t(i);
    return -1;
}

std::vector<int32_t> TvxMonitorSelector::GetSelectedMonitors() const {
    std::vector<int32_t> chosen;
    for (size_t i = 0; i < FMonitors.size(); ++i)
        if (FMonitors[i]->GetSelected()) chosen.push_back(int32_t(i));
    return chosen;
}

void TvxMonitorSelector::Resize() {
    TControl::Resize();
    Guarded(this, u"Resize", [&] {
        // Nothing to lay out without monitors, and a desktop without width or height would mean a
        // division by zero below.
        if (FMonitors.empty() || FDesktopRect.Width() <= 0 || FDesktopRect.Height() <= 0) return;
        const float w = GetWidth(), h = GetHeight();
        // The smaller ratio makes the desktop fit both ways, and the factor leaves a quarter of
        // the tighter direction free. For a 3840 by 1080 desktop in an 800 by 400 control the
        // scale is 800 / 3840 * 0.75 = 0.15625, so the desktop is drawn 600 wide and dx is 100.
        const float scale = std::min(w / float(FDesktopRect.Width()), h / float(FDesktopRect.Height())) * 0.75f;
        const int dx = RoundEven((double(w) - double(FDesktopRect.Width()) * double(scale)) / 2);
        const int dy = RoundEven((double(h) - double(FDesktopRect.Height()) * double(scale)) / 2);
        for (auto& m : FMonitors) {
            TRect r;
            // Positions count from the desktop's own corner, as monitors left of or above the
            // primary have negative coordinates. In the example above, with a desktop starting at
            // -1920, the monitor at -1920 lands at 100 and the one at 0 at 400.
            r.Left = RoundEven(double(m->GetLeft() - FDesktopRect.Left) * double(scale)) + dx;
            r.Top = RoundEven(double(m->GetTop() - FDesktopRect.Top) * double(scale)) + dy;
            // The size is rounded by itself and then added to the rounded corner, so monitors of
            // equal size get thumbnails of equal size wherever they stand.
            r.Right = RoundEven(double(m->GetWidth()) * double(scale)) + r.Left;
            r.Bottom = RoundEven(double(m->GetHeight()) * double(scale)) + r.Top;
            // An empty rectangle takes the monitor out of both drawing and hit testing.
            if (r.Width() > cMaxThumbSide || r.Height() > cMaxThumbSide) r = TRect{};
            m->SetThumbRect(r);
        }
        Repaint();
    });
}

void TvxMonitorSelector::Paint() {
    Guarded(this, u"Paint", [&] {
        if (TCanvas* canvas = GetCanvas())
            for (auto& m : FMonitors)
                m->Draw(*canvas);
    });
}

void TvxMonitorSelector::MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) {
    Guarded(this, u"MouseDown", [&] {
        // A double click belongs to the left button only.
        if (Button != mbLeft) Shift -= TShiftState{ssDouble};
        TControl::MouseDown(Button, Shift, X, Y);
        if (FEntireDesktop || Button != mbLeft) return;
        // With Ctrl in multiple mode the press is not passed on to the monitors; the toggle
        // happens in MouseUp.
        if (FMultiSelect && Shift.Contains(ssCtrl)) return;
        for (auto& m : FMonitors)
            m->MouseDown(X, Y);
    });
}

void TvxMonitorSelector::MouseMove(TShiftState Shift, float X, float Y) {
    TControl::MouseMove(Shift, X, Y);
    Guarded(this, u"MouseMove", [&] {
        // While the entire desktop is chosen, single monitors react neither to hovering nor to
        // clicks.
        if (FEntireDesktop) return;
        for (auto& m : FMonitors)
            m->MouseMove(X, Y);
    });
}

void TvxMonitorSelector::MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) {
    TControl::MouseUp(Button, Shift, X, Y);
    Guarded(this, u"MouseUp", [&] {
        if (FEntireDesktop || Button != mbLeft) return;
        const bool multi = FMultiSelect && Shift.Contains(ssCtrl);
        TvxMonitorInfo* hit = nullptr;
        // Each monitor is asked, without stopping at the first hit. If rectangles overlap, as with
        // mirrored screens, the last one hit counts and the step below clears the others.
        for (auto& m : FMonitors)
            if (m->MouseUp(X, Y, multi)) hit = m.get();
        // The others are cleared only after a hit, so a click on the empty area keeps the
        // selection.
        if (!multi && hit)
            for (auto& m : FMonitors)
                if (m.get() != hit) m->SetSelected(false);
    });
}

void TvxMonitorSelector::DoMouseLeave() {
    TControl::DoMouseLeave();
    // No mouse move arrives once the pointer is outside, so the hover colour has to be cleared
    // here.
    Guarded(this, u"DoMouseLeave", [&] {
        for (auto& m : FMonitors)
            m->SetHot(false);
    });
}

// ---------------------------------------------------------------- the dialog

TFormSelectMonitor::TFormSelectMonitor(TComponent* AOwner, const TBytes& lMonitorConfig,
                                       int32_t lDefaultMonitorForRecording)
    : TForm(AOwner) {
    SetName(u"FormSelectMonitor");
    SetCaption(u"Select monitor to share");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(650);
    SetClientHeight(450);

    auto* header = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top, 52);
    header->GetPadding().SetRect({16, 10, 16, 10});
    ImageHeader = Make<TImage>(this, header, u"ImageHeader", TAlignLayout::Left);
    ImageHeader->SetWidth(32);
    // If the image list has no such picture, the header image is left as it was made.
    if (const TFixedMultiResBitmap* picture = GetFrameImageList()->GetMultiResBitmap(u"ImageNotificationDesktopShare"))
        ImageHeader->GetMultiResBitmap() = *picture;
    LabelHeader = Make<TvxLabel>(this, header, u"LabelHeader", TAlignLayout::Client);
    LabelHeader->SetStyleLookup(u"ExLargeLabelStyle");
    LabelHeader->GetMargins().SetLeft(10);
    TFont bold = LabelHeader->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    LabelHeader->SetFont(bold);
    LabelHeader->SetText(u"Share Desktop");

    Footer = new TFrame2ButtonsWithCheckBoxFooter(this);
    Footer->SetAlign(TAlignLayout::Bottom);
    Footer->SetParent(this);
    Footer->ButtonOK->ModalResult = mrOk;
    Footer->ButtonCancel->ModalResult = mrCancel;
    Footer->CheckBoxDoNotShow->SetWidth(360);
    Footer->CheckBoxDoNotShow->SetText(u"Share entire desktop (not recommended)");
    // The handler uses FSelector, which is made further down; the box must not change its state
    // before that.
    Footer->CheckBoxDoNotShow->OnChange = [this](TObject*) {
        Guarded(this, u"CheckBoxDoNotShowChange",
                [&] { FSelector->SetEntireDesktop(Footer->CheckBoxDoNotShow->GetIsChecked()); });
    };

    PanelClient = Make<TvxPanel>(this, this, u"PanelClient", TAlignLayout::Client);
    PanelClient->GetPadding().SetRect({30, 10, 30, 6});
    // This alignment covers the whole panel, padding included, and takes no room from the labels
    // and the selector on top of it.
    auto* background = Make<TvxRectangle>(this, PanelClient, u"RectangleClient", TAlignLayout::Contents);
    background->SetFillColor(TAlphaColors::White);
    background->SetStroke(TStrokeBrush(TBrushKind::None, TAlphaColors::Null));
    LabelInstruction = Make<TvxLabel>(this, PanelClient, u"LabelInstruction", TAlignLayout::Top, 24);
    LabelInstruction->SetStyleLookup(u"LargeLabelStyle");
    TFont instruction = LabelInstruction->GetFont();
    instruction.Style = TFontStyles{TFontStyle::fsBold};
    LabelInstruction->SetFont(instruction);
    LabelInstruction->SetFontColor(0xFF0072D2);
    LabelContent = Make<TvxLabel>(this, PanelClient, u"LabelContent", TAlignLayout::Top, 64);
    LabelContent->SetWordWrap(true);
    LabelContent->GetMargins().SetTop(4);
    LayoutContainer = Make<TvxLayout>(this, PanelClient, u"LayoutContainer", TAlignLayout::Client);

    FSelector = new TvxMonitorSelector(this, lDefaultMonitorForRecording, lMonitorConfig);
    FSelector->SetAlign(TAlignLayout::Client);
    FSelector->SetParent(LayoutContainer);
    // A double click accepts the dialog at once; the first click of the pair has already selected
    // the monitor.
    FSelector->OnDblClick = [this](TObject*) { SetModalResult(mrOk); };
    FResizeManager = std::make_unique<TvxResizeManager>();
    OnPaint = MakeMethod(this, &TFormSelectMonitor::FormPaint);
    UILanguage().RegisterComponent(this, true);
    // The mode follows from the arguments: an index other than cNotForRecording means recording,
    // otherwise a non-empty config means remote control, and neither means sharing this computer's
    // desktop.
    const bool record = lDefaultMonitorForRecording != cNotForRecording;
    SetModeTexts(record, !record && !lMonitorConfig.empty());
}

TFormSelectMonitor::~TFormSelectMonitor() {
    UILanguage().UnregisterComponent(this);
}

void TFormSelectMonitor::SetModeTexts(bool lRecord, bool lRemote) {
    // Points at one of the local strings below, so it is valid only inside this method. Each
    // branch must set it, since SetCaption reads through it.
    const String* caption;
    String header, instruction, content, box, ok;
    bool showInstruction = true, showBox = true;
    int height = 450;
    if (lRecord) {
        header = u"Select monitor";
        instruction = u"Select monitor to record";
        content = u"If your computer has multiple monitors, then click on the monitor you want to use for recording.";
        // Recording takes a single monitor, so the box for the entire desktop is not offered.
        showBox = false;
        ok = u"Select";
        caption = &instruction;
    } else if (lRemote) {
        header = u"Remote Control";
        instruction = u"Select monitor you want to control";
        content = u"The computer you want to control has multiple monitors. Click on the monitor you want to "
                  u"control.\r\nYou can also choose to control the entire desktop. However, this is not recommended "
                  u"since this will increase the bandwidth considerably and may decrease performance.\r\nPress "
                  u"'Ctrl' and select to control multiple monitors.";
        box = u"Remote control entire desktop (not recommended)";
        ok = u"Remote Control";
        caption = &instruction;
    } else if (FSelector->GetMonitorCount() <= 1) {
        // With at most one monitor there is nothing to choose: the instruction and the box are
        // hidden, the window is lower, and the header's text also serves as the caption.
        header = u"Share Desktop";
        content = u"When you share your desktop, other attendees will be able to see everything that is visible on "
                  u"your screen, as you can see in the example below.";
        showInstruction = false;
        showBox = false;
        ok = u"Share";
        height = 382;
        caption = &header;
    } else {
        header = u"Share Desktop";
        instruction = u"Select monitor to share";
        content = u"Your system has multiple monitors. Click on the monitor you want to share with other "
                  u"attendees.\r\nYou can also choose to share your entire desktop. However, this is not "
                  u"recommended since this will increase the bandwidth considerably and may decrease performance.";
        box = u"Share entire desktop (not recommended)";
        ok = u"Share";
        caption = &instruction;
    }
    SetCaption(Tr(*caption));
    LabelHeader->SetText(Tr(header));
    LabelInstruction->SetText(Tr(instruction));
    LabelInstruction->SetVisible(showInstruction);
    LabelContent->SetText(Tr(content));
    Footer->CheckBoxDoNotShow->SetText(Tr(box));
    Footer->CheckBoxDoNotShow->SetVisible(showBox);
    Footer->ButtonOK->SetText(Tr(ok));
    Footer->ButtonCancel->SetText(Tr(u"Cancel"));
    SetClientHeight(height);
}

void TFormSelectMonitor::FormPaint(TObject*, TCanvas*, const TRectF&) {
    if (FFirstResizeDone) return;
    // Set before the work, so that a paint caused by the resizing cannot start it again.
    FFirstResizeDone = true;
    Guarded(this, u"FormPaint", [&] {
        FResizeManager->SetFMXObjInitialMemory(Footer);
        FResizeManager->Execute(Footer);
    });
}

int32_t TFormSelectMonitor::GetSelectedMonitor() const {
    return FSelector->GetSelectedMonitor();
}
std::vector<int32_t> TFormSelectMonitor::GetSelectedMonitors() const {
    return FSelector->GetSelectedMonitors();
}
bool TFormSelectMonitor::GetMultiSelect() const {
    return FSelector->GetMultiSelect();
}
void TFormSelectMonitor::SetMultiSelect(bool v) {
    FSelector->SetMultiSelect(v);
}
bool TFormSelectMonitor::GetEntireDesktopChecked() const {
    // A hidden box counts as unchecked, so recording and sharing a single monitor always give a
    // monitor index and never the entire desktop.
    return Footer->CheckBoxDoNotShow->GetVisible() && Footer->CheckBoxDoNotShow->GetIsChecked();
}

// ---------------------------------------------------------------- openers

bool SelectMonitorToShare(int32_t& lIndex) {
    // The empty config selects this computer's monitors and the sharing texts.
    return SelectMonitor(TBytes(), lIndex);
}

bool SelectMonitor(const TBytes& lMonitorConfig, int32_t& lIndex) {
    // Set first, so that cancelling leaves -1 too. The caller tells the cases apart by the result:
    // true with -1 is the entire desktop, or no monitor selected, and false is no choice at all.
    lIndex = -1;
    return Guarded(nullptr, u"SelectMonitor", false, [&] {
        std::unique_ptr<TFormSelectMonitor> form =
            std::make_unique<TFormSelectMonitor>(nullptr, lMonitorConfig, TFormSelectMonitor::cNotForRecording);
        const bool ok = form->ShowModal() == mrOk;
        if (ok && !form->GetEntireDesktopChecked()) lIndex = form->GetSelectedMonitor();
        return ok;
    });
}

bool SelectMonitors(const TBytes& lMonitorConfig, std::vector<int32_t>& lIndexes) {
    // Follows the same rule as SelectMonitor: a single -1 together with true means the entire
    // desktop.
    lIndexes = {-1};
    return Guarded(nullptr, u"SelectMonitors", false, [&] {
        std::unique_ptr<TFormSelectMonitor> form =
            std::make_unique<TFormSelectMonitor>(nullptr, lMonitorConfig, TFormSelectMonitor::cNotForRecording);
        // Has to come before ShowModal, which returns only when the choice has been made.
        form->SetMultiSelect(true);
        const bool ok = form->ShowModal() == mrOk;
        if (ok && !form->GetEntireDesktopChecked()) lIndexes = form->GetSelectedMonitors();
        return ok;
    });
}

bool SelectMonitorToRecord(int32_t& lIndex) {
    // lIndex goes both ways: on entry it is the monitor to preselect, and it changes only after
    // OK. It must not be cNotForRecording, which would open the dialog with the sharing texts. An
    // index past the last monitor falls back to the default selection.
    return Guarded(nullptr, u"SelectMonitorToRecord", false, [&] {
        std::unique_ptr<TFormSelectMonitor> form = std::make_unique<TFormSelectMonitor>(nullptr, TBytes(), lIndex);
        const bool ok = form->ShowModal() == mrOk;
        if (ok) lIndex = form->GetSelectedMonitor();
        return ok;
    });
}

void BuildMonitorConfig(TBytes& lBytes) {
    Guarded(nullptr, u"BuildMonitorConfig", [&] {
        TvxExtensibleStringSetter w;
        const TRect desktop = vxPlatform().GetDesktopRect();
        const TvxMonitorArray monitors = vxPlatform().GetMonitorArray();
        w.SetInteger(cDesktopLeft, desktop.Left);
        w.SetInteger(cDesktopTop, desktop.Top);
        w.SetInteger(cDesktopWidth, desktop.Width());
        w.SetInteger(cDesktopHeight, desktop.Height());
        w.SetInteger(cMonitorCount, int32_t(monitors.size()));
        for (size_t i = 0; i < monitors.size(); ++i) {
            // A short-lived object without a selector, used for its constructor, which takes the
            // screen capture, and for SaveConfig.
            TvxMonitorInfo info(nullptr, *monitors[i]);
            // The entry's key is cFirstMonitor plus the index, which is how GetMonitorsFromConfig
            // looks it up.
            w.SetByteArray(cFirstMonitor + int32_t(i), info.SaveConfig());
        }
        // Assigned last, so lBytes keeps its former content if a step before this throws.
        lBytes = w.ToByteArray();
    });
}
