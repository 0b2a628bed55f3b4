/*
 * Gives the views free functions over controls, forms, the printer and the clipboard, with no
 * state of its own between calls. Printing measures each line before drawing it, so that page
 * breaks fall between lines. The paired setters work on a control and then on whatever its tag
 * object turns out to be, found by a dynamic cast. The coordinate helpers climb from a control to
 * its form and add or subtract the form's position. Most functions accept a null control and then
 * do nothing or answer a neutral value.
 */
#include "controls/HX.View.Layout.h"

#include <algorithm>
#include <cmath>

#include "common/vxCommonShell.h"
#include "common/vxLog.h"
#include "controls/FMX.vxImageCheckbox.h"
#include "platform/fmx/FMX.Menus.h"
#include "platform/fmx/FMX.Platform.Services.h"
#include "platform/fmx/FMX.Platform.h"
#include "platform/fmx/FMX.Printer.h"
#include "platform/screen/Windows.h"

namespace {
constexpr int cPrintDpi = 1200;
// For example, a page of 9000 by 12000 pixels gets a margin of 90 on all four sides.
constexpr float cMarginShare = 0.01f; // of the page's smaller side

// Climbs to the topmost parent, which counts only if it is a form. A null control, or one whose
// topmost parent is something else, gives null, so callers need no null check of their own.
TCommonCustomForm* FormOf(const TControl* c) {
    TFmxObject* o = const_cast<TControl*>(c);
    while (o && o->GetParent())
        o = o->GetParent();
    return dynamic_cast<TCommonCustomForm*>(o);
}
} // namespace

bool PrintStrings(const TStrings& lStrings) {
    TPrinter& printer = Printer();
    printer.SetDPI(cPrintDpi);
    printer.Title.clear();
    if (!printer.BeginDoc()) return false;
    // The canvas and page size are taken only once BeginDoc has succeeded.
    TCanvas& canvas = *printer.GetCanvas();
    const float w = float(printer.GetPageWidth()), h = float(printer.GetPageHeight());
    const float m = std::min(w, h) * cMarginShare;
    const TRectF area(m, m, w - m, h - m);
    canvas.Fill = TBrush(TBrushKind::Solid, TAlphaColors::Black);
    // This height serves blank lines only; lines with text are measured one by one, since wrapping
    // can make them taller.
    const float lineHeight = canvas.TextHeight(u"Xy");
    float y = area.Top;
    for (int i = 0; i < lStrings.GetCount(); ++i) {
        const String line = lStrings.Get(i);
        // A blank line never starts a page itself. If it pushes y past the bottom, the next line
        // with text breaks the page and starts at the top, without the leftover space.
        if (Trim(line).empty()) {
            y += lineHeight;
            continue;
        }
        // The huge height leaves room for any number of wrapped rows; MeasureText then reduces r
        // to what the text needs. FillText must use the same width and wrapping, or the measured
        // height would not match.
        TRectF r(area.Left, 0, area.Right, 1e7f);
        canvas.MeasureText(r, line, true, {}, TTextAlign::Leading, TTextAlign::Leading);
        const float height = r.Height();
        // A line taller than a whole page starts at the top of one and is cut there, rather than
        // leaving blank pages behind.
        if (y + height > area.Bottom && y > area.Top) {
            printer.NewPage();
            y = area.Top;
        }
        canvas.FillText(TRectF(area.Left, y, area.Right, y + height), line, true, 1, {}, TTextAlign::Leading,
                        TTextAlign::Leading);
        y += height;
    }
    printer.EndDoc();
    return true;
}

void SetControlAndTagEnabled(TControl* lControl, bool lValue) {
    if (!lControl) return;
    lControl->SetEnabled(lValue);
    // The cast gives null both for a missing tag and for one that is not a control, so either is
    // skipped.
    if (auto* tag = dynamic_cast<TControl*>(lControl->GetTagObject())) tag->SetEnabled(lValue);
}

void SetControlAndTagVisible(TControl* lControl, bool lValue) {
    if (!lControl) return;
    lControl->SetVisible(lValue);
    if (auto* tag = dynamic_cast<TControl*>(lControl->GetTagObject())) tag->SetVisible(lValue);
}

namespace {

// A menu item is checked, a button that stays pressed is pressed; other controls have no such state.
bool SetCheckedState(TObject* lObject, bool lValue) {
    if (auto* item = dynamic_cast<TMenuItem*>(lObject)) {
        item->SetIsChecked(lValue);
        return true;
    }
    if (auto* button = dynamic_cast<TCustomButton*>(lObject); button && button->StaysPressed) {
        button->SetIsPressed(lValue);
        return true;
    }
    return false;
}

} // namespace

void SetControlAndTagChecked(TControl* lControl, bool lValue) {
    if (!lControl) return;
    SetCheckedState(lControl, lValue);
    if (auto* tag = dynamic_cast<TControl*>(lControl->GetTagObject())) SetCheckedState(tag, lValue);
}

// The answer is the source's own state, whether or not a matching tag exists to receive it. A null
// control fails both casts and gives false.
bool SyncMenuItemButtonCheck(TControl* lControl) {
    if (auto* item = dynamic_cast<TMenuItem*>(lControl)) {
        const bool value = item->GetIsChecked();
        if (auto* button = dynamic_cast<TCustomButton*>(item->GetTagObject()); button && button->StaysPressed)
            button->SetIsPressed(value);
        return value;
    }
    if (auto* button = dynamic_cast<TCustomButton*>(lControl)) {
        const bool value = button->GetIsPressed();
        if (auto* tagItem = dynamic_cast<TMenuItem*>(button->GetTagObject())) tagItem->SetIsChecked(value);
        return value;
    }
    return false;
}

// Per axis: no scrolling when everything fits, the offset kept while the viewport lies inside the content,
// otherwise the content's far end at the viewport's far end.
void RealignScrollBox(TScrollBox* lScrollBox) {
    if (!lScrollBox) return;
    // The content is updated first, so that the bounds read below reflect children that were
    // resized or moved.
    lScrollBox->UpdateContent();
    const TSizeF client = lScrollBox->GetViewportSize();
    const TRectF content = lScrollBox->GetContentBounds();
    const TPointF old = lScrollBox->GetViewportPosition();
    auto axis = [](float lOffset, float lClient, float lContent) {
        if (lClient >= lContent) return 0.f;
        if (lOffset + lClient <= lContent) return lOffset;
        // With a viewport of 100, content of 300 and an offset of 250, the end at 350 lies past
        // the content, so the offset becomes 200.
        return lContent - lClient;
    };
    const TPointF wanted(axis(old.X, client.Width, content.Width()), axis(old.Y, client.Height, content.Height()));
    // The position is set only when an axis really changed.
    if (wanted.X != old.X || wanted.Y != old.Y) lScrollBox->SetViewportPosition(wanted);
}

void ApplyMessageTemplateToMemo(TCustomMemo* lMemo, const TMessageTemplate* lTemplate) {
    if (!lMemo || !lTemplate || lTemplate->GetContentType() == ctHTML) return;
    lMemo->SetText(lTemplate->GetMessage());
    lMemo->GoToTextBegin();
}

namespace {

// Zero stands for no window: a null form or one without a handle.
uint32_t NativeWindow(const TCommonCustomForm* lForm) {
    const TWindowHandle* handle = lForm ? lForm->GetHandle() : nullptr;
    return handle ? uint32_t(handle->NativeId()) : 0;
}

} // namespace

void FlashWindow(bool lFlag, const TCommonCustomForm* lForm) {
    GuardedRoutine(u"FlashWindow", [&] {
        // The hint stays set until cleared, as the task bar's flashing repeats until it is stopped.
        if (const uint32_t window = NativeWindow(lForm)) XSetWindowUrgency(window, lFlag);
    });
}

bool IsForeground(const TCommonCustomForm* lForm) {
    return GuardedRoutine(u"IsForeground", false, [&] {
        // A hidden or minimised form is ruled out before the display is asked.
        if (!lForm || !lForm->GetVisible() || lForm->GetWindowState() == TWindowState::wsMinimized) return false;
        // Without a window manager's answer (no display, no manager, or windows that are not on the display,
        // as offscreen ones) the form's own activation counts.
        const uint32_t active = FmxPlatform::WindowsOnXDisplay() ? XActiveWindow() : 0;
        if (active == 0) return lForm->GetActive();
        return active == NativeWindow(lForm);
    });
}

void SetBadgePositionWithMultiImageButton(TControl* lBadge, float lX, float lY) {
    GuardedRoutine(u"SetBadgePositionWithMultiImageButton", [&] {
        // The position is computed in the check box's coordinates, so the badge must be its direct
        // child.
        auto* box = lBadge ? dynamic_cast<TvxImageCheckbox*>(lBadge->GetParent()) : nullptr;
        if (!box) return;
        const TBitmap* picture = box->GetNotSelectedBitmaps().First();
        // Without a picture the size is zero, and the badge is placed as if on an empty picture at
        // the same alignment.
        const float w = picture ? float(picture->GetWidth()) : 0, h = picture ? float(picture->GetHeight()) : 0;
        const float p = float(box->GetImagePaddingLeftTop()), badge = lBadge->GetWidth();
        const float boxW = box->GetWidth(), boxH = box->GetHeight();
        TPointF at;
        switch (box->GetImageAlign()) {
        case TAlignLayout::None:
        case TAlignLayout::Top:
            // A centred picture's right edge is at (boxW - w) / 2 + w, which equals (w + boxW) /
            // 2. With w 24, boxW 81, badge 10 and lX 2, that is 52 after truncation, less 9,
            // giving 43.
            at = {std::trunc((w + boxW) / 2) - (badge - lX + 1), p - lY};
            break;
        case TAlignLayout::Left:
            at = {w + p - (badge - lX + 1), std::trunc((boxH - h) / 2) - lY};
            break;
        case TAlignLayout::Center:
            // The centred case leaves out the extra pixel, so the same numbers give 44 here.
            at = {std::trunc((w + boxW) / 2) - (badge - lX), std::trunc((boxH - h) / 2) - lY};
            break;
        // Other alignments keep the default point, which moves the badge to the box's top left
        // corner.
        default:
            break;
        }
        lBadge->SetPosition(at);
    });
}

int32_t OpenDocument(const String& lText) {
    // The active form is cleared before the shell is called; without a Screen object only the
    // shell call remains.
    if (Screen) Screen->SetActiveForm(nullptr);
    return ShellOpen(lText, String(), String());
}

bool SetClipboardText(const String& lText) {
    const auto clipboard = ClipboardService();
    // An empty text leaves the clipboard's present content alone rather than clearing it.
    if (lText.empty() || !clipboard) return false;
    clipboard->SetText(lText);
    return true;
}

String GetClipboardText() {
    const auto clipboard = ClipboardService();
    return clipboard ? clipboard->GetText() : String();
}

TPointF ScreenToControlPoint(const TControl* lControl, float lX, float lY) {
    const TCommonCustomForm* form = FormOf(lControl);
    if (!form) return {lX, lY};
    // The control's origin within the form already includes the offsets of all its parents. For a
    // form at 100 and an origin at 15, screen x 116 becomes 1.
    const TPointF origin = lControl->LocalToAbsolute(TPointF());
    return {lX - float(form->GetLeft()) - origin.X, lY - float(form->GetTop()) - origin.Y};
}

TPointF ControlToScreenPoint(const TControl* lControl, float lX, float lY) {
    const TCommonCustomForm* form = FormOf(lControl);
    if (!form) return {lX, lY};
    // The reverse way: local x 1 plus 15 for the parents and 100 for the form gives 116.
    const TPointF p = lControl->LocalToAbsolute(TPointF(lX, lY));
    return {float(form->GetLeft()) + p.X, float(form->GetTop()) + p.Y};
}

bool PointInSplitter(const TControl* s, const TPointF& p) {
    if (!s) return false;
    // Position is relative to the parent, so p must be in the parent's coordinates, not the
    // splitter's own.
    const float x = s->GetPosition().GetX(), y = s->GetPosition().GetY();
    return p.X >= x && p.X <= x + s->GetWidth() && p.Y >= y && p.Y <= y + s->GetHeight();
}

TRectF GetControlScreenBounds(const TControl* lControl) {
    if (!lControl) return {};
    const TPointF o = lControl->LocalToScreen(TPointF());
    return TRectF(o.X, o.Y, o.X + lControl->GetWidth(), o.Y + lControl->GetHeight());
}

TRectF GetRectangleScreenBounds(const TRectangle* lRectangle) {
    return GetControlScreenBounds(lRectangle);
}

TPointF GetMousePos() {
    const auto mouse = MouseService();
    return mouse ? mouse->GetMousePos() : TPointF();
}

TRectF FormBoundsRect(const TCommonCustomForm* lForm) {
    if (!lForm) return {};
    // Right and bottom are the position plus the size: left 100 and width 400 give right 500.
    return TRectF(float(lForm->GetLeft()), float(lForm->GetTop()), float(lForm->GetLeft() + lForm->GetWidth()),
                  float(lForm->GetTop() + lForm->GetHeight()));
}

TFormPosition NoticeFormPosition() {
    return TFormPosition::MainFormCenter;
}
