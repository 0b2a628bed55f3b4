// Shapes, text, images, layouts.
#include "platform/fmx/FMX.Objects.h"

#include <algorithm>
#include <cctype>
#include <cmath>

// ---------------------------------------------------------------- shapes

TShape::TShape(TComponent* AOwner) : TControl(AOwner) {
    // A new shape is visible without further setup, with a solid white fill and a solid black
    // stroke; setting either brush's kind to None switches that part off in the Paint methods.
    FFill = TBrush(TBrushKind::Solid, TAlphaColors::White);
    FStroke = TStrokeBrush(TBrushKind::Solid, TAlphaColors::Black);
}

// Takes the whole brush, whatever its kind, and repaints without comparing; the colour shorthand
// below skips the repaint when nothing changes.
void TShape::SetFill(const TBrush& v) {
    FFill = v;
    Repaint();
}

void TShape::SetStroke(const TStrokeBrush& v) {
    FStroke = v;
    Repaint();
}

void TShape::SetFillColor(TAlphaColor c) {
    // The kind is compared as well as the colour, because a brush of another kind may already hold
    // this colour and still has to be turned into a solid one.
    if (FFill.Kind == TBrushKind::Solid && FFill.Color == c) return;
    FFill.Kind = TBrushKind::Solid;
    FFill.Color = c;
    Repaint();
}

void TShape::SetStrokeColor(TAlphaColor c) {
    if (FStroke.Kind == TBrushKind::Solid && FStroke.Color == c) return;
    FStroke.Kind = TBrushKind::Solid;
    FStroke.Color = c;
    Repaint();
}

void TShape::SetStrokeThickness(float v) {
    // Besides the line width this moves the outline of shapes that use GetShapeRect, since the
    // inset there is half the thickness.
    FStroke.Thickness = v;
    Repaint();
}

TRectF TShape::GetShapeRect() const {
    TRectF r = GetLocalRect();
    // A stroke is centred on its path, so half of it would fall outside. With thickness 2, a 100
    // by 50 control gives the rectangle from 1,1 to 99,49; without a stroke the full rectangle is
    // kept.
    if (FStroke.Kind != TBrushKind::None) {
        const float h = FStroke.Thickness / 2;
        r = TRectF(r.Left + h, r.Top + h, r.Right - h, r.Bottom - h);
    }
    return r;
}

// Each Paint calls this before drawing, because the canvas's fill and draw calls take no brush and
// work with the canvas's current Fill and Stroke.
void TShape::PrepareCanvas() {
    GetCanvas()->Fill = FFill;
    GetCanvas()->Stroke = FStroke;
}

void TRectangle::Paint() {
    PrepareCanvas();
    TCanvas& c = *GetCanvas();
    const float o = GetAbsoluteOpacity();
    const TRectF r = GetShapeRect();
    if (GetFill().Kind != TBrushKind::None) c.FillRect(r, XRadius, YRadius, Corners, o);
    if (GetStroke().Kind == TBrushKind::None) return;
    // With all sides on, one outline follows the rounded corners. Otherwise each chosen side is a
    // separate straight line from corner to corner, to which the radii do not apply.
    if (Sides == AllSides) {
        c.DrawRect(r, XRadius, YRadius, Corners, o);
        return;
    }
    if (Sides.Contains(sdTop)) c.DrawLine({r.Left, r.Top}, {r.Right, r.Top}, o);
    if (Sides.Contains(sdBottom)) c.DrawLine({r.Left, r.Bottom}, {r.Right, r.Bottom}, o);
    if (Sides.Contains(sdLeft)) c.DrawLine({r.Left, r.Top}, {r.Left, r.Bottom}, o);
    if (Sides.Contains(sdRight)) c.DrawLine({r.Right, r.Top}, {r.Right, r.Bottom}, o);
}

void TRoundRect::Paint() {
    PrepareCanvas();
    const TRectF r = GetShapeRect();
    // Half the shorter side makes the two short ends full half circles: 100 by 20 gives a radius
    // of 10. It is computed on each paint, so it follows a resize.
    const float radius = std::min(r.Width(), r.Height()) / 2;
    const float o = GetAbsoluteOpacity();
    if (GetFill().Kind != TBrushKind::None) GetCanvas()->FillRect(r, radius, radius, Corners, o);
    if (GetStroke().Kind != TBrushKind::None) GetCanvas()->DrawRect(r, radius, radius, Corners, o);
}

void TEllipse::Paint() {
    PrepareCanvas();
    const float o = GetAbsoluteOpacity();
    if (GetFill().Kind != TBrushKind::None) GetCanvas()->FillEllipse(GetShapeRect(), o);
    if (GetStroke().Kind != TBrushKind::None) GetCanvas()->DrawEllipse(GetShapeRect(), o);
}

void TCircle::Paint() {
    PrepareCanvas();
    const TRectF r = GetShapeRect();
    // The diameter is the shorter side and the rest is split evenly. In a 100 by 40 rectangle d is
    // 40, so the circle spans 30 to 70 across and 0 to 40 down.
    const float d = std::min(r.Width(), r.Height());
    const TRectF c(r.Left + (r.Width() - d) / 2, r.Top + (r.Height() - d) / 2, r.Left + (r.Width() + d) / 2,
                   r.Top + (r.Height() + d) / 2);
    const float o = GetAbsoluteOpacity();
    if (GetFill().Kind != TBrushKind::None) GetCanvas()->FillEllipse(c, o);
    if (GetStroke().Kind != TBrushKind::None) GetCanvas()->DrawEllipse(c, o);
}

void TLine::Paint() {
    PrepareCanvas();
    // Starts from the full local rectangle rather than GetShapeRect, since only the side lines
    // need moving inwards, and only across their own direction: they keep their full length, while
    // the diagonal runs exactly from corner to corner.
    const TRectF r = GetLocalRect();
    const float h = GetStroke().Thickness / 2;
    TPointF a, b;
    switch (LineType) {
    case TLineType::Diagonal:
        a = {r.Left, r.Top}, b = {r.Right, r.Bottom};
        break;
    case TLineType::Top:
        a = {r.Left, r.Top + h}, b = {r.Right, r.Top + h};
        break;
    case TLineType::Bottom:
        a = {r.Left, r.Bottom - h}, b = {r.Right, r.Bottom - h};
        break;
    case TLineType::Left:
        a = {r.Left + h, r.Top}, b = {r.Left + h, r.Bottom};
        break;
    case TLineType::Right:
        a = {r.Right - h, r.Top}, b = {r.Right - h, r.Bottom};
        break;
    }
    GetCanvas()->DrawLine(a, b, GetAbsoluteOpacity());
}

// ---------------------------------------------------------------- paths

namespace {

// A cursor over the path text. It keeps a reference to the string, so the string must outlive the
// reader. ParseSvgPath asks AtEnd, then AtCommand, then reads the numbers the command needs.
class TSvgReader {
  public:
    explicit TSvgReader(const String& s) : FS(s) {}
    void SkipSeparators() {
        while (FPos < FS.size() &&
               (FS[FPos] == u' ' || FS[FPos] == u',' || FS[FPos] == u'\t' || FS[FPos] == u'\n' || FS[FPos] == u'\r'))
            ++FPos;
    }
    bool AtEnd() {
        SkipSeparators();
        return FPos >= FS.size();
    }
    bool AtCommand() {
        SkipSeparators();
        // The mask keeps the argument of isalpha in its valid range, and the test against 0x80
        // then rejects characters that only look like letters once masked. The letter e is left
        // out because it belongs to a number's exponent.
        return FPos < FS.size() && std::isalpha(int(FS[FPos] & 0x7F)) && FS[FPos] < 0x80 && FS[FPos] != u'e' &&
               FS[FPos] != u'E';
    }
    // Reads without a bounds check, so it may only be called right after AtCommand returned true,
    // which also skipped the separators before the letter.
    Char Command() { return FS[FPos++]; }
    // Scans the longest run that has the form of a number, then lets strtof judge it. Numbers need
    // no separator: "10-5" reads as 10 and -5, and "1.5.5" as 1.5 and .5.
    bool Number(float& v) {
        SkipSeparators();
        const size_t start = FPos;
        auto digit = [&](size_t i) { return i < FS.size() && FS[i] >= u'0' && FS[i] <= u'9'; };
        if (FPos < FS.size() && (FS[FPos] == u'-' || FS[FPos] == u'+')) ++FPos;
        while (digit(FPos))
            ++FPos;
        if (FPos < FS.size() && FS[FPos] == u'.') ++FPos;
        while (digit(FPos))
            ++FPos;
        if (FPos < FS.size() && (FS[FPos] == u'e' || FS[FPos] == u'E')) {
            ++FPos;
            if (FPos < FS.size() && (FS[FPos] == u'-' || FS[FPos] == u'+')) ++FPos;
            while (digit(FPos))
                ++FPos;
        }
        // Nothing was consumed, as at the end of the text or on a letter where a number is due.
        if (FPos == start) return false;
        std::string text;
        for (size_t i = start; i < FPos; ++i)
            text += char(FS[i]);
        char* end = nullptr;
        v = std::strtof(text.c_str(), &end);
        // The whole run must convert, so a lone sign or "1e" without exponent digits fails here,
        // as does a value too large for a float, which strtof turns into infinity.
        return end && *end == 0 && std::isfinite(v);
    }
    bool Point(TPointF& p) { return Number(p.X) && Number(p.Y); }

  private:
    const String& FS;
    size_t FPos = 0;
};

} // namespace

// Each pass of the loop handles one segment. cmd stays set between passes, so "L1 2 3 4" draws two
// lines from one letter. Every failure clears the path first, so callers never see half a shape;
// an empty text succeeds with an empty path.
bool ParseSvgPath(const String& AData, TPathData& APath) {
    APath.Clear();
    TSvgReader r(AData);
    TPointF cur, start, lastControl;
    Char cmd = 0;
    Char lastCmd = 0;
    while (!r.AtEnd()) {
        // Numbers without a letter repeat the previous command. Before the first command, or after
        // a close, which takes no numbers, there is nothing to repeat and the text is refused.
        if (r.AtCommand())
            cmd = r.Command();
        else if (cmd == 0 || cmd == u'z' || cmd == u'Z')
            return APath.Clear(), false;
        // Lower-case letters come after the upper-case ones in ASCII, so this one comparison tells
        // relative commands from absolute ones.
        const bool rel = cmd >= u'a';
        // A copy taken before the switch moves cur, so all points of one relative curve are
        // measured from where that segment starts, not from each other.
        const TPointF base = rel ? cur : TPointF{0, 0};
        auto offset = [&](TPointF p) { return TPointF{p.X + base.X, p.Y + base.Y}; };
        TPointF p1, p2, p3;
        float v = 0;
        switch (cmd) {
        case u'M':
        case u'm':
            if (!r.Point(p1)) return APath.Clear(), false;
            // start remembers where the subpath begins, for the close command to return to.
            cur = start = offset(p1);
            APath.MoveTo(cur);
            cmd = rel ? u'l' : u'L'; // further pairs are lines
            break;
        case u'L':
        case u'l':
            if (!r.Point(p1)) return APath.Clear(), false;
            cur = offset(p1);
            APath.LineTo(cur);
            break;
        case u'H':
        case u'h':
            if (!r.Number(v)) return APath.Clear(), false;
            cur.X = rel ? cur.X + v : v;
            APath.LineTo(cur);
            break;
        case u'V':
        case u'v':
            if (!r.Number(v)) return APath.Clear(), false;
            cur.Y = rel ? cur.Y + v : v;
            APath.LineTo(cur);
            break;
        case u'C':
        case u'c':
            if (!r.Point(p1) || !r.Point(p2) || !r.Point(p3)) return APath.Clear(), false;
            // The second control point is kept in absolute coordinates, for a following S or s to
            // mirror.
            lastControl = offset(p2);
            APath.CurveTo(offset(p1), lastControl, offset(p3));
            cur = offset(p3);
            break;
        case u'S':
        case u's': {
            if (!r.Point(p2) || !r.Point(p3)) return APath.Clear(), false;
            const bool smooth = lastCmd == u'C' || lastCmd == u'c' || lastCmd == u'S' || lastCmd == u's';
            // Mirrors the previous curve's second control point about the current point: with cur
            // at 10,10 and the control at 8,4 this gives 12,16. After anything but a C or S curve
            // lastControl is stale, so the current point itself is used.
            p1 = smooth ? TPointF{2 * cur.X - lastControl.X, 2 * cur.Y - lastControl.Y} : cur;
            lastControl = offset(p2);
            APath.CurveTo(p1, lastControl, offset(p3));
            cur = offset(p3);
            break;
        }
        case u'Q':
        case u'q': {
            if (!r.Point(p1) || !r.Point(p2)) return APath.Clear(), false;
            // Both points are made absolute before cur changes. Each cubic control lies two thirds
            // of the way from an end to q: for X values 0, 3 and 6 the controls are at 2 and 4.
            const TPointF q = offset(p1), e = offset(p2);
            // A quadratic curve as the cubic with the same shape.
            APath.CurveTo({cur.X + 2 * (q.X - cur.X) / 3, cur.Y + 2 * (q.Y - cur.Y) / 3},
                          {e.X + 2 * (q.X - e.X) / 3, e.Y + 2 * (q.Y - e.Y) / 3}, e);
            cur = e;
            break;
        }
        case u'Z':
        case u'z':
            APath.ClosePath();
            // After closing, the pen is back at the subpath's first point, so a relative command
            // that follows is measured from there.
            cur = start;
            break;
        default:
            return APath.Clear(), false;
        }
        lastCmd = cmd;
    }
    return true;
}

void TPath::SetDataText(const String& v) {
    // The result can be ignored because a failed parse has already emptied FData, and Paint then
    // draws nothing.
    ParseSvgPath(v, FData);
    Repaint();
}

void TPath::Paint() {
    if (FData.IsEmpty()) return;
    PrepareCanvas();
    // Works on a copy, so the scaling below never accumulates in FData from one paint to the next.
    TPathData p = FData;
    const TRectF b = p.GetBounds();
    const TRectF r = GetShapeRect();
    // A path with no width or no height, such as a single straight horizontal line, cannot be
    // scaled by division and keeps its own coordinates.
    if (WrapMode != TPathWrapMode::Original && b.Width() > 0 && b.Height() > 0) {
        float sx = r.Width() / b.Width();
        float sy = r.Height() / b.Height();
        if (WrapMode == TPathWrapMode::Fit) sx = sy = std::min(sx, sy);
        // The order matters: the bounds go to the origin first, so that scaling does not move
        // them, and are then centred. With Fit, bounds of 10 by 20 in 100 by 100 use scale 5 and
        // start 25 from the left.
        p.Translate(-b.Left, -b.Top);
        p.Scale(sx, sy);
        p.Translate(r.Left + (r.Width() - b.Width() * sx) / 2, r.Top + (r.Height() - b.Height() * sy) / 2);
    }
    const float o = GetAbsoluteOpacity();
    if (GetFill().Kind != TBrushKind::None) GetCanvas()->FillPath(p, o);
    if (GetStroke().Kind != TBrushKind::None) GetCanvas()->DrawPath(p, o);
}

// ---------------------------------------------------------------- callout

TPathData TCalloutRectangle::BuildPath() const {
    // The callout takes its length out of the control's own rectangle: body is what remains for
    // the rounded box, and the tip reaches the edge of full.
    const TRectF full = GetShapeRect();
    const float len = std::max(0.0f, CalloutLength);
    TRectF body = full;
    switch (CalloutPosition) {
    case TCalloutPosition::Top:
        body.Top += len;
        break;
    case TCalloutPosition::Bottom:
        body.Bottom -= len;
        break;
    case TCalloutPosition::Left:
        body.Left += len;
        break;
    case TCalloutPosition::Right:
        body.Right -= len;
        break;
    }
    const bool horizontal = CalloutPosition == TCalloutPosition::Top || CalloutPosition == TCalloutPosition::Bottom;
    const float side = horizontal ? body.Width() : body.Height();
    // Radii are held to half the body, so opposite corners cannot overlap, and the callout's base
    // is held to the straight part between the two corners.
    const float rx = std::min(XRadius, body.Width() / 2);
    const float ry = std::min(YRadius, body.Height() / 2);
    const float w = std::min(CalloutWidth, std::max(0.0f, side - 2 * (horizontal ? rx : ry)));
    // Where the callout's base starts along its side.
    float at = CalloutOffset == 0 ? (side - w) / 2 : CalloutOffset > 0 ? CalloutOffset : side + CalloutOffset - w;
    // Keeps the base clear of the corners. With side 100, radius 5 and width 23, offset 0 gives
    // 38.5, -10 gives 67, and 90 is pulled back to 72. The inner max keeps the upper limit from
    // falling below the lower one, which std::clamp requires.
    at = std::clamp(at, horizontal ? rx : ry, std::max(horizontal ? rx : ry, side - w - (horizontal ? rx : ry)));
    constexpr float k = 0.5523f; // cubic approximation of a quarter circle
    TPathData p;
    const float L = body.Left, T = body.Top, R = body.Right, B = body.Bottom;
    // The outline runs clockwise from the end of the top left corner, adding the callout when it
    // reaches its side. The bottom is walked right to left and the left side upwards, so there the
    // base points come in reverse order.
    p.MoveTo({L + rx, T});
    if (CalloutPosition == TCalloutPosition::Top) {
        p.LineTo({L + at, T});
        p.LineTo({L + at + w / 2, full.Top});
        p.LineTo({L + at + w, T});
    }
    p.LineTo({R - rx, T});
    if (rx > 0 || ry > 0) p.CurveTo({R - rx + rx * k, T}, {R, T + ry - ry * k}, {R, T + ry});
    if (CalloutPosition == TCalloutPosition::Right) {
        p.LineTo({R, T + at});
        p.LineTo({full.Right, T + at + w / 2});
        p.LineTo({R, T + at + w});
    }
    p.LineTo({R, B - ry});
    if (rx > 0 || ry > 0) p.CurveTo({R, B - ry + ry * k}, {R - rx + rx * k, B}, {R - rx, B});
    if (CalloutPosition == TCalloutPosition::Bottom) {
        p.LineTo({L + at + w, B});
        p.LineTo({L + at + w / 2, full.Bottom});
        p.LineTo({L + at, B});
    }
    p.LineTo({L + rx, B});
    if (rx > 0 || ry > 0) p.CurveTo({L + rx - rx * k, B}, {L, B - ry + ry * k}, {L, B - ry});
    if (CalloutPosition == TCalloutPosition::Left) {
        p.LineTo({L, T + at + w});
        p.LineTo({full.Left, T + at + w / 2});
        p.LineTo({L, T + at});
    }
    p.LineTo({L, T + ry});
    if (rx > 0 || ry > 0) p.CurveTo({L, T + ry - ry * k}, {L + rx - rx * k, T}, {L + rx, T});
    p.ClosePath();
    return p;
}

void TCalloutRectangle::Paint() {
    PrepareCanvas();
    const TPathData p = BuildPath();
    const float o = GetAbsoluteOpacity();
    if (GetFill().Kind != TBrushKind::None) GetCanvas()->FillPath(p, o);
    if (GetStroke().Kind != TBrushKind::None) GetCanvas()->DrawPath(p, o);
}

// ---------------------------------------------------------------- text

TText::TText(TComponent* AOwner) : TControl(AOwner) {
    // Text is not a mouse target by itself, unless hit testing is turned on again.
    SetHitTest(false);
}

void TText::SetText(const String& v) {
    if (v == FText) return;
    FText = v;
    AdjustSize();
    Repaint();
}

void TText::SetFont(const TFont& v) {
    // Unlike the text and the colour, the font is not compared, so each call measures and
    // repaints.
    FFont = v;
    AdjustSize();
    Repaint();
}

void TText::SetColor(TAlphaColor v) {
    if (v == FColor) return;
    FColor = v;
    Repaint();
}

void TText::SetAutoSize(bool v) {
    FAutoSize = v;
    // Switching on fits the size at once; switching off leaves the last size in place.
    AdjustSize();
}

TSizeF TText::TextSize() const {
    TTextLayout l;
    l.Font = FFont;
    l.Text = FText;
    l.WordWrap = WordWrap;
    // 1e6 stands for unlimited. The width limits the text only when wrapping and already positive;
    // otherwise a control with no width yet would have no room to measure in.
    l.MaxSize = TSizeF{WordWrap && GetWidth() > 0 ? GetWidth() : 1e6f, 1e6f};
    const TRectF r = l.TextRect();
    return {r.Width(), r.Height()};
}

void TText::AdjustSize() {
    if (!FAutoSize) return;
    const TSizeF s = TextSize();
    // When wrapping, the width is an input to the measurement and is kept, so only the height
    // follows. Rounding up avoids cutting off a fraction of a unit.
    SetSize(WordWrap ? GetWidth() : std::ceil(s.Width), std::ceil(s.Height));
}

void TText::Paint() {
    if (FText.empty()) return;
    TTextLayout l;
    l.BeginUpdate();
    l.Text = FText;
    l.Font = FFont;
    l.Color = FColor;
    l.Opacity = GetAbsoluteOpacity();
    // Here the layout gets the real size, unlike in TextSize, because alignment and trimming need
    // the box the text is placed in.
    l.MaxSize = TSizeF{GetWidth(), GetHeight()};
    l.WordWrap = WordWrap;
    l.HorizontalAlign = HorzTextAlign;
    l.VerticalAlign = VertTextAlign;
    l.Trimming = Trimming;
    l.EndUpdate();
    l.RenderLayout(*GetCanvas());
}

// ---------------------------------------------------------------- images

void TFixedMultiResBitmap::Add(float AScale, const TBitmap& ABitmap) {
    for (TItem& i : FItems)
        if (i.Scale == AScale) {
            i.Bitmap = ABitmap;
            // The scale is set on the stored bitmap after the assignment, so TImage can turn its
            // pixels into logical units.
            i.Bitmap.SetBitmapScale(AScale);
            return;
        }
    FItems.push_back({AScale, ABitmap});
    FItems.back().Bitmap.SetBitmapScale(AScale);
    std::sort(FItems.begin(), FItems.end(), [](const TItem& a, const TItem& b) { return a.Scale < b.Scale; });
}

const TBitmap* TFixedMultiResBitmap::ItemByScale(float AScale) const {
    // Ascending order makes the first match the smallest sufficient one: of 1, 1.5 and 2, scale
    // 1.25 picks 1.5, and 3 falls through to 2. The tolerance lets 1.5004 still count as 1.5.
    // Empty bitmaps are passed over in both loops.
    for (const TItem& i : FItems)
        if (i.Scale >= AScale - 1e-3f && !i.Bitmap.IsEmpty()) return &i.Bitmap;
    for (auto i = FItems.rbegin(); i != FItems.rend(); ++i)
        if (!i->Bitmap.IsEmpty()) return &i->Bitmap;
    return nullptr;
}

float TFixedMultiResBitmap::ScaleOfItemByScale(float AScale) const {
    const TBitmap* b = ItemByScale(AScale);
    for (const TItem& i : FItems)
        if (&i.Bitmap == b) return i.Scale;
    return 0;
}

TBitmap* TFixedMultiResBitmap::ItemOfScale(float AScale) {
    for (TItem& i : FItems)
        if (i.Scale == AScale) return &i.Bitmap;
    return nullptr;
}

TImage::TImage(TComponent* AOwner) : TControl(AOwner) {}

const TBitmap* TImage::BitmapForScale(float AScale) const {
    // The single bitmap also serves when the set has items but all of them are empty.
    if (const TBitmap* b = FMultiResBitmap.ItemByScale(AScale)) return b;
    return FBitmap.IsEmpty() ? nullptr : &FBitmap;
}

void TImage::Paint() {
    const TBitmap* b = BitmapForScale(GetCanvas()->GetScale());
    if (!b) return;
    // Divides pixels by the bitmap's scale to get logical units, so a 96 pixel picture of scale 2
    // measures 48. A scale that is not positive counts as 1.
    const float bs = b->GetBitmapScale() > 0 ? b->GetBitmapScale() : 1;
    const TRectF src(0, 0, float(b->GetWidth()), float(b->GetHeight()));
    const float w = src.Width() / bs, h = src.Height() / bs;
    const TRectF r = GetLocalRect();
    TRectF dst = r;
    switch (WrapMode) {
    case TImageWrapMode::Original:
        dst = TRectF(0, 0, w, h);
        break;
    case TImageWrapMode::Stretch:
    case TImageWrapMode::Tile:
        break;
    case TImageWrapMode::Center:
        dst = TRectF((r.Width() - w) / 2, (r.Height() - h) / 2, (r.Width() + w) / 2, (r.Height() + h) / 2);
        break;
    case TImageWrapMode::Fit:
    case TImageWrapMode::Place: {
        // The smaller ratio keeps the whole picture visible: 48 by 48 in 100 by 60 gets 1.25 and
        // spans 20 to 80 across. Place never enlarges, so there it stays 48 wide, from 26 to 74.
        float s = std::min(r.Width() / w, r.Height() / h);
        if (WrapMode == TImageWrapMode::Place) s = std::min(s, 1.0f);
        dst = TRectF((r.Width() - w * s) / 2, (r.Height() - h * s) / 2, (r.Width() + w * s) / 2,
                     (r.Height() + h * s) / 2);
        break;
    }
    }
    GetCanvas()->DrawBitmap(*b, src, dst, GetAbsoluteOpacity());
}

// ---------------------------------------------------------------- layouts

TLayout::TLayout(TComponent* AOwner) : TControl(AOwner) {
    SetHitTest(false);
}

// Works in two passes: the children are first gathered into rows, because justification needs a
// row's total width, and then each row is positioned. Hidden children take no space.
void TFlowLayout::DoRealign() {
    const TRectF pad = const_cast<TFlowLayout*>(this)->GetPadding().GetRect();
    const float avail = GetWidth() - pad.Left - pad.Right;
    struct TItem {
        TControl* C;
        TRectF M;
        float W, H;
    };
    std::vector<std::vector<TItem>> rows(1);
    float rowWidth = 0;
    for (TFmxObject* o : GetChildren()) {
        TControl* c = o->AsControl();
        if (!c || !c->GetVisible()) continue;
        const bool lBreak = dynamic_cast<TFlowLayoutBreak*>(c) || SameText(c->GetTagString(), u"break");
        const TRectF m = c->GetMargins().GetRect();
        const float w = c->GetWidth() + m.Left + m.Right;
        // The first child of a row is accepted even when wider than the space, or it would never
        // find a row. With 100 available and a gap of 10, three children of 40 give 90 for two,
        // and the third would need 140, so it wraps.
        if (lBreak || (!rows.back().empty() && rowWidth + HorizontalGap + w > avail)) {
            rows.emplace_back();
            rowWidth = 0;
            // A break only ends the row and is itself never placed or measured.
            if (lBreak) continue;
        }
        rowWidth += (rows.back().empty() ? 0 : HorizontalGap) + w;
        rows.back().push_back({c, m, w, c->GetHeight() + m.Top + m.Bottom});
    }
    float y = pad.Top;
    for (size_t ri = 0; ri < rows.size(); ++ri) {
        const auto& row = rows[ri];
        // Rows left empty, as by two breaks in succession, add neither height nor gap.
        if (row.empty()) continue;
        float used = 0, height = 0;
        for (const TItem& i : row)
            used += i.W, height = std::max(height, i.H);
        const float gaps = HorizontalGap * float(row.size() - 1);
        const TFlowJustify j = ri + 1 == rows.size() ? JustifyLastLine : Justify;
        float x = pad.Left;
        float gap = HorizontalGap;
        if (j == TFlowJustify::Center) x += (avail - used - gaps) / 2;
        if (j == TFlowJustify::Right) x += avail - used - gaps;
        // Replaces the gap so that the row fills the width: two children of 40 in 100 get a gap of
        // 20. A single child has no gap to stretch and stays at the left.
        if (j == TFlowJustify::Justify && row.size() > 1) gap = (avail - used) / float(row.size() - 1);
        for (const TItem& i : row) {
            // Item sizes include the margins, so the child is set in by its left and top margin
            // while keeping its own width and height.
            i.C->SetBounds(x + i.M.Left, y + i.M.Top, i.C->GetWidth(), i.C->GetHeight());
            x += i.W + gap;
        }
        y += height + VerticalGap;
    }
    // The loop adds a gap after each row, and the last one is taken off again: two rows of 20 with
    // a gap of 5 and no padding reach 50 and count as 45.
    FContentHeight = y - (y > pad.Top ? VerticalGap : 0) + pad.Bottom;
}
