// The property table: one row per property name and class, with a setter from a value and, where
// animations read it, a getter.
#include "platform/fmx/FMX.Properties.h"

#include <array>
#include <functional>
#include <map>
#include <vector>

#include "platform/fmx/FMX.Ani.h"
#include "platform/fmx/FMX.Effects.h"
#include "platform/fmx/FMX.StdCtrls.h"

namespace {

// The kind tells ParseValue which field of TValue to fill from a text, and tells the float and
// colour functions which rows they may use. Bounds and Point rows are reached only through
// SetPropertyText, because the typed functions refuse them.
enum class TKind : uint8_t { Float, Color, Bool, Text, Bounds, Point };

// Carries one value between a caller and a row. It is not a union: the row's kind decides which
// field counts, and the others keep their defaults. Bounds uses all of R, Point only R.Left and
// R.Top, and a Bool that can be read as a number uses F as well as B.
struct TValue {
    float F = 0;
    TAlphaColor C = 0;
    bool B = false;
    String S;
    TRectF R;
};

// One property of one class. Several rows may share a name, such as "Enabled" for controls,
// animations and effects; the class test inside each row sorts them out.
struct TProp {
    String Name;
    TKind Kind;
    // Both answer false when the object is not of the row's class (or a text value is no member).
    std::function<bool(TFmxObject&, const TValue&)> Set;
    // GetFloatProperty takes its result from F even on a Bool row, so a Bool getter has to fill F
    // as well as B.
    std::function<bool(const TFmxObject&, TValue&)> Get;
    // Whether the object is of the row's class.
    std::function<bool(const TFmxObject&)> Applies;
};

// Wraps a setter and a getter written for class T so that they can be called on any TFmxObject.
// The dynamic_cast also accepts classes derived from T, so a TControl row serves its descendants
// too. On an object of another class the typed lambda is not run and the answer is false, which
// lets the search go on to the next row.
template <class T, class S, class G> TProp Row(const char16_t* AName, TKind AKind, S ASet, G AGet) {
    // AName is copied into the row's String, and ASet and AGet are captured by value, since the
    // row outlives this call.
    return {AName, AKind,
            [ASet](TFmxObject& o, const TValue& v) {
                auto* t = dynamic_cast<T*>(&o);
                return t && ASet(*t, v);
            },
            [AGet](const TFmxObject& o, TValue& v) {
                auto* t = dynamic_cast<const T*>(&o);
                return t && AGet(*t, v);
            },
            [](const TFmxObject& o) { return dynamic_cast<const T*>(&o) != nullptr; }};
}

// Getter for properties that can be set but not read back; its false makes GetFloatProperty and
// GetColorProperty treat the row as no match.
const auto cNoGet = [](const auto&, TValue&) { return false; };

// The position of the name in the array is cast straight to the enum, so each array must list its
// names in the order of the enum's values, without gaps. With cAligns, "left" matches index 2 and
// gives TAlignLayout(2). AValue is left alone when no name matches.
template <class E, size_t N>
bool EnumFrom(const std::array<const char16_t*, N>& ANames, const String& AText, E& AValue) {
    for (size_t i = 0; i < N; ++i)
        if (SameText(AText, ANames[i])) {
            AValue = E(i);
            return true;
        }
    return false;
}

// Member names in declaration order.
constexpr std::array<const char16_t*, 20> cAligns{
    u"None",       u"Top",       u"Left",   u"Right",    u"Bottom",  u"MostTop",    u"MostBottom",
    u"MostLeft",   u"MostRight", u"Client", u"Contents", u"Center",  u"VertCenter", u"HorzCenter",
    u"Horizontal", u"Vertical",  u"Scale",  u"Fit",      u"FitLeft", u"FitRight"};
// Shared by the horizontal and the vertical alignment, so the names are "Leading" and "Trailing"
// for both; "Top" or "Left" would be refused.
constexpr std::array<const char16_t*, 3> cTextAligns{u"Center", u"Leading", u"Trailing"};
constexpr std::array<const char16_t*, 3> cTrimmings{u"None", u"Character", u"Word"};
constexpr std::array<const char16_t*, 5> cBrushKinds{u"None", u"Solid", u"Gradient", u"Bitmap", u"Resource"};
constexpr std::array<const char16_t*, 6> cDashes{u"Solid", u"Dash", u"Dot", u"DashDot", u"DashDotDot", u"Custom"};
constexpr std::array<const char16_t*, 11> cInterpolations{u"Linear",  u"Quadratic",  u"Cubic",       u"Quartic",
                                                          u"Quintic", u"Sinusoidal", u"Exponential", u"Circular",
                                                          u"Elastic", u"Back",       u"Bounce"};
constexpr std::array<const char16_t*, 3> cAnimationTypes{u"In", u"Out", u"InOut"};
constexpr std::array<const char16_t*, 5> cLineTypes{u"Diagonal", u"Top", u"Left", u"Bottom", u"Right"};
constexpr std::array<const char16_t*, 4> cCalloutPositions{u"Top", u"Left", u"Bottom", u"Right"};
constexpr std::array<const char16_t*, 4> cPathWraps{u"Original", u"Fit", u"Stretch", u"Tile"};
// Longer than cPathWraps: "Center" and "Place" are values of WrapMode on a TImage but are refused
// on a TPath.
constexpr std::array<const char16_t*, 6> cImageWraps{u"Original", u"Fit", u"Stretch", u"Tile", u"Center", u"Place"};
constexpr std::array<const char16_t*, 4> cFlowJustify{u"Left", u"Center", u"Right", u"Justify"};
constexpr std::array<const char16_t*, 2> cOrientations{u"Horizontal", u"Vertical"};

// Builds a row for an enum property. Its kind is Text, so the numeric and colour functions pass it
// by and only SetPropertyText sets it.
template <class T, class E, size_t N, class F>
TProp EnumRow(const char16_t* AName, const std::array<const char16_t*, N>& ANames, F AApply) {
    // ANames is captured by reference, so it must live as long as the table; the arrays at
    // namespace scope do, a local array would not. AApply runs only after the name has been
    // recognised, so an unknown name leaves the object as it was.
    return Row<T>(
        AName, TKind::Text,
        [&ANames, AApply](T& o, const TValue& v) {
            E e{};
            if (!EnumFrom(ANames, v.S, e)) return false;
            AApply(o, e);
            return true;
        },
        cNoGet);
}

// A set of names separated by commas ("TopLeft,TopRight"); an empty text is the empty set.
template <class E, size_t N>
bool SetFrom(const std::array<const char16_t*, N>& ANames, const String& AText, TSet<E>& ASet) {
    // Starting from the empty set makes the text replace the earlier members instead of adding to
    // them.
    ASet = TSet<E>();
    size_t pos = 0;
    while (pos < AText.size()) {
        size_t end = AText.find(u',', pos);
        if (end == String::npos) end = AText.size();
        const String item = Trim(AText.substr(pos, end - pos));
        // When no comma is left, end is the text's length, so pos moves past it and the loop ends.
        pos = end + 1;
        // Empty items are skipped, so "TopLeft,,TopRight" and a trailing comma are accepted.
        if (item.empty()) continue;
        size_t i = 0;
        while (i < N && !SameText(item, ANames[i]))
            ++i;
        if (i == N) return false;
        // As in EnumFrom, the index is the enum value: "TopLeft, BottomRight" with cCorners
        // includes values 0 and 3.
        ASet.Include(E(i));
    }
    return true;
}
constexpr std::array<const char16_t*, 4> cCorners{u"TopLeft", u"TopRight", u"BottomLeft", u"BottomRight"};
// The order here is Top, Left, Bottom, Right, not the Left, Top, Right, Bottom used for margins
// and padding. The index becomes the enum value, so the two orders must not be mixed up.
constexpr std::array<const char16_t*, 4> cSides{u"Top", u"Left", u"Bottom", u"Right"};
constexpr std::array<const char16_t*, 4> cFontStyles{u"Bold", u"Italic", u"Underline", u"StrikeOut"};

// A bitmap file named by a style: only a plain name inside the style's folder is read.
bool LoadBitmap(const String& AFolder, const String& AName, TBitmap& ABitmap) {
    // A name that differs from its own file name part carries a folder and is refused. "." and
    // ".." have no separator and would pass that comparison, so they are tested by themselves.
    if (AName.empty() || AName != ExtractFileName(AName) || AName == u"." || AName == u"..") return false;
    return ABitmap.LoadFromFile(IncludeTrailingPathDelimiter(AFolder) + AName);
}

// Lists the rows that Table later indexes by name. Where two rows share a name and both fit an
// object, the earlier one is tried first, so the order of the calls matters for classes that
// derive from each other. A new property needs one more row here, and a getter only if it is to be
// read by GetFloatProperty or GetColorProperty.
std::vector<TProp> BuildTable() {
    std::vector<TProp> t;
    auto add = [&](TProp p) { t.push_back(std::move(p)); };
    // ---- every control
    add(Row<TControl>(
        u"Opacity", TKind::Float, [](TControl& o, const TValue& v) { return o.SetOpacity(v.F), true; },
        [](const TControl& o, TValue& v) { return v.F = o.GetOpacity(), true; }));
    // The setters return nothing useful, so the comma operator calls them and then yields true,
    // meaning that the value was taken.
    add(Row<TControl>(
        u"Width", TKind::Float, [](TControl& o, const TValue& v) { return o.SetWidth(v.F), true; },
        [](const TControl& o, TValue& v) { return v.F = o.GetWidth(), true; }));
    add(Row<TControl>(
        u"Height", TKind::Float, [](TControl& o, const TValue& v) { return o.SetHeight(v.F), true; },
        [](const TControl& o, TValue& v) { return v.F = o.GetHeight(), true; }));
    add(Row<TControl>(
        u"Position.X", TKind::Float, [](TControl& o, const TValue& v) { return o.GetPosition().SetX(v.F), true; },
        [](const TControl& o, TValue& v) { return v.F = o.GetPosition().GetX(), true; }));
    add(Row<TControl>(
        u"Position.Y", TKind::Float, [](TControl& o, const TValue& v) { return o.GetPosition().SetY(v.F), true; },
        [](const TControl& o, TValue& v) { return v.F = o.GetPosition().GetY(), true; }));
    add(Row<TControl>(
        u"RotationAngle", TKind::Float, [](TControl& o, const TValue& v) { return o.SetRotationAngle(v.F), true; },
        [](const TControl& o, TValue& v) { return v.F = o.GetRotationAngle(), true; }));
    // A Point arrives in R.Left and R.Top: the text "120,40" gives a width of 120 and a height of
    // 40.
    add(Row<TControl>(
        u"Size", TKind::Point, [](TControl& o, const TValue& v) { return o.SetSize(v.R.Left, v.R.Top), true; },
        cNoGet));
    add(Row<TControl>(
        u"Position", TKind::Point,
        [](TControl& o, const TValue& v) {
            return o.SetPosition({v.R.Left, v.R.Top}), true;
        },
        cNoGet));
    // The whole rectangle can only be set; single sides can also be read, through the rows added
    // in the loop below.
    add(Row<TControl>(
        u"Margins", TKind::Bounds, [](TControl& o, const TValue& v) { return o.GetMargins().SetRect(v.R), true; },
        cNoGet));
    add(Row<TControl>(
        u"Padding", TKind::Bounds, [](TControl& o, const TValue& v) { return o.GetPadding().SetRect(v.R), true; },
        cNoGet));
    // Adds a margin row and a padding row for each side. The lambdas take side by value, because
    // they run long after the loop has ended.
    for (int side = 0; side < 4; ++side) {
        static const std::array<const char16_t*, 4> names{u"Left", u"Top", u"Right", u"Bottom"};
        auto get = [side](const TRectF& r) {
            return side == 0 ? r.Left : side == 1 ? r.Top : side == 2 ? r.Right : r.Bottom;
        };
        // Takes the rectangle by value, replaces one side and returns the copy, so the other three
        // sides survive. For side 1, (1, 2, 3, 4) with 9 becomes (1, 9, 3, 4).
        auto with = [side](TRectF r, float f) {
            (side == 0 ? r.Left : side == 1 ? r.Top : side == 2 ? r.Right : r.Bottom) = f;
            return r;
        };
        add(Row<TControl>((String(u"Margins.") + names[size_t(side)]).c_str(), TKind::Float,
                          [with](TControl& o, const TValue& v) {
                              return o.GetMargins().SetRect(with(o.GetMargins().GetRect(), v.F)), true;
                          },
                          [get](const TControl& o, TValue& v) {
                              // The const_cast only serves to call GetMargins on the const object;
                              // the rectangle is read and not changed.
                              return v.F = get(const_cast<TControl&>(o).GetMargins().GetRect()), true;
                          }));
        t.back().Name = String(u"Margins.") + names[size_t(side)];
        add(Row<TControl>(
            u"", TKind::Float,
            [with](TControl& o, const TValue& v) {
                return o.GetPadding().SetRect(with(o.GetPadding().GetRect(), v.F)), true;
            },
            [get](const TControl& o, TValue& v) {
                return v.F = get(const_cast<TControl&>(o).GetPadding().GetRect()), true;
            }));
        // The padding row is created with an empty name and gets its real one here. This has to
        // happen before Table files the rows, since the name becomes the key.
        t.back().Name = String(u"Padding.") + names[size_t(side)];
    }
    // The getter fills F with 1 or 0 next to B, so that GetFloatProperty can read the visibility
    // as a number. In the other direction SetFloatProperty turns its number into B.
    add(Row<TControl>(
        u"Visible", TKind::Bool, [](TControl& o, const TValue& v) { return o.SetVisible(v.B), true; },
        [](const TControl& o, TValue& v) { return v.B = o.GetVisible(), v.F = v.B ? 1.0f : 0.0f, true; }));
    // Without a getter GetFloatProperty fails for this name, though SetFloatProperty can still set
    // it.
    add(Row<TControl>(
        u"Enabled", TKind::Bool, [](TControl& o, const TValue& v) { return o.SetEnabled(v.B), true; }, cNoGet));
    add(Row<TControl>(
        u"HitTest", TKind::Bool, [](TControl& o, const TValue& v) { return o.SetHitTest(v.B), true; }, cNoGet));
    add(Row<TControl>(
        u"ClipChildren", TKind::Bool, [](TControl& o, const TValue& v) { return o.SetClipChildren(v.B), true; },
        cNoGet));
    add(EnumRow<TControl, TAlignLayout>(u"Align", cAligns, [](TControl& o, TAlignLayout a) { o.SetAlign(a); }));
    // ---- shapes
    add(Row<TShape>(
        u"Fill.Color", TKind::Color, [](TShape& o, const TValue& v) { return o.SetFillColor(v.C), true; },
        [](const TShape& o, TValue& v) { return v.C = o.GetFill().Color, true; }));
    add(Row<TShape>(
        u"Stroke.Color", TKind::Color, [](TShape& o, const TValue& v) { return o.SetStrokeColor(v.C), true; },
        [](const TShape& o, TValue& v) { return v.C = o.GetStroke().Color, true; }));
    add(Row<TShape>(
        u"Stroke.Thickness", TKind::Float, [](TShape& o, const TValue& v) { return o.SetStrokeThickness(v.F), true; },
        [](const TShape& o, TValue& v) { return v.F = o.GetStroke().Thickness, true; }));
    add(EnumRow<TShape, TBrushKind>(u"Fill.Kind", cBrushKinds, [](TShape& o, TBrushKind k) {
        // Works on a copy of the brush and hands it back through SetFill, so the colour and the
        // other brush settings stay as they were. The stroke rows below do the same with
        // SetStroke.
        TBrush b = o.GetFill();
        b.Kind = k;
        o.SetFill(b);
    }));
    add(EnumRow<TShape, TBrushKind>(u"Stroke.Kind", cBrushKinds, [](TShape& o, TBrushKind k) {
        TStrokeBrush b = o.GetStroke();
        b.Kind = k;
        o.SetStroke(b);
    }));
    add(EnumRow<TShape, TStrokeDash>(u"Stroke.Dash", cDashes, [](TShape& o, TStrokeDash d) {
        TStrokeBrush b = o.GetStroke();
        b.Dash = d;
        o.SetStroke(b);
    }));
    // A vertical two-colour gradient "top,bottom".
    add(Row<TShape>(
        u"Fill.Gradient", TKind::Text,
        [](TShape& o, const TValue& v) {
            // Both colours are parsed before the brush is touched, so a bad text leaves the fill
            // unchanged. The split is at the first comma; with "red,green,blue" the second part is
            // "green,blue", which ParseColor refuses.
            const size_t comma = v.S.find(u',');
            TAlphaColor a = 0, b = 0;
            if (comma == String::npos || !ParseColor(Trim(v.S.substr(0, comma)), a) ||
                !ParseColor(Trim(v.S.substr(comma + 1)), b))
                return false;
            TBrush f = o.GetFill();
            f.Kind = TBrushKind::Gradient;
            // A fresh gradient drops the points of an earlier one. "red,blue" then gives red at
            // offset 0 and blue at offset 1, while the brush keeps its Color.
            f.Gradient = TGradient();
            f.Gradient.Points = {{a, 0}, {b, 1}};
            o.SetFill(f);
            return true;
        },
        cNoGet));
    // XRadius is a plain field with no setter behind it, so the row itself asks for the repaint.
    add(Row<TRectangle>(
        u"XRadius", TKind::Float, [](TRectangle& o, const TValue& v) { return o.XRadius = v.F, o.Repaint(), true; },
        [](const TRectangle& o, TValue& v) { return v.F = o.XRadius, true; }));
    add(Row<TRectangle>(
        u"YRadius", TKind::Float, [](TRectangle& o, const TValue& v) { return o.YRadius = v.F, o.Repaint(), true; },
        [](const TRectangle& o, TValue& v) { return v.F = o.YRadius, true; }));
    add(Row<TRectangle>(
        u"Corners", TKind::Text, [](TRectangle& o, const TValue& v) { return SetFrom(cCorners, v.S, o.Corners); },
        cNoGet));
    // TRectangle and TRoundRect each get a row of this name; the cast in Row selects the one that
    // fits the object.
    add(Row<TRoundRect>(
        u"Corners", TKind::Text, [](TRoundRect& o, const TValue& v) { return SetFrom(cCorners, v.S, o.Corners); },
        cNoGet));
    add(Row<TRectangle>(
        u"Sides", TKind::Text, [](TRectangle& o, const TValue& v) { return SetFrom(cSides, v.S, o.Sides); }, cNoGet));
    add(EnumRow<TLine, TLineType>(u"LineType", cLineTypes, [](TLine& o, TLineType l) { o.LineType = l; }));
    add(Row<TPath>(
        u"Data", TKind::Text,
        [](TPath& o, const TValue& v) {
            // The parsed path is thrown away: the parse only checks the text, so that a malformed
            // path is refused before SetDataText replaces the current data.
            TPathData p;
            if (!ParseSvgPath(v.S, p)) return false;
            o.SetDataText(v.S);
            return true;
        },
        cNoGet));
    add(EnumRow<TPath, TPathWrapMode>(u"WrapMode", cPathWraps, [](TPath& o, TPathWrapMode m) { o.WrapMode = m; }));
    add(EnumRow<TCalloutRectangle, TCalloutPosition>(
        u"CalloutPosition", cCalloutPositions,
        [](TCalloutRectangle& o, TCalloutPosition p) { o.CalloutPosition = p; }));
    add(Row<TCalloutRectangle>(
        u"CalloutWidth", TKind::Float, [](TCalloutRectangle& o, const TValue& v) { return o.CalloutWidth = v.F, true; },
        cNoGet));
    add(Row<TCalloutRectangle>(
        u"CalloutLength", TKind::Float,
        [](TCalloutRectangle& o, const TValue& v) { return o.CalloutLength = v.F, true; }, cNoGet));
    // ---- text
    add(Row<TText>(
        u"Text", TKind::Text, [](TText& o, const TValue& v) { return o.SetText(v.S), true; }, cNoGet));
    add(Row<TText>(
        u"Color", TKind::Color, [](TText& o, const TValue& v) { return o.SetColor(v.C), true; },
        [](const TText& o, TValue& v) { return v.C = o.GetColor(), true; }));
    add(Row<TText>(
        u"Font.Size", TKind::Float,
        [](TText& o, const TValue& v) {
            // The font is changed as a copy and set as a whole, which keeps the family and style
            // when only the size changes. Font.Family and Font.Style follow the same pattern.
            TFont f = o.GetFont();
            f.Size = v.F;
            return o.SetFont(f), true;
        },
        [](const TText& o, TValue& v) { return v.F = const_cast<TText&>(o).GetFont().Size, true; }));
    add(Row<TText>(
        u"Font.Family", TKind::Text,
        [](TText& o, const TValue& v) {
            TFont f = o.GetFont();
            f.Family = v.S;
            return o.SetFont(f), true;
        },
        cNoGet));
    add(Row<TText>(
        u"Font.Style", TKind::Text,
        [](TText& o, const TValue& v) {
            TFont f = o.GetFont();
            // The names are read into the copied font, so an unknown style name returns before
            // SetFont and the text keeps its font.
            if (!SetFrom(cFontStyles, v.S, f.Style)) return false;
            return o.SetFont(f), true;
        },
        cNoGet));
    add(EnumRow<TText, TTextAlign>(u"HorzTextAlign", cTextAligns, [](TText& o, TTextAlign a) { o.HorzTextAlign = a; }));
    add(EnumRow<TText, TTextAlign>(u"VertTextAlign", cTextAligns, [](TText& o, TTextAlign a) { o.VertTextAlign = a; }));
    add(EnumRow<TText, TTextTrimming>(u"Trimming", cTrimmings, [](TText& o, TTextTrimming a) { o.Trimming = a; }));
    add(Row<TText>(
        u"WordWrap", TKind::Bool, [](TText& o, const TValue& v) { return o.WordWrap = v.B, true; }, cNoGet));
    // On a TTextControl the text colour is called "FontColor", on a TText "Color"; an animation
    // has to name the one that belongs to its target.
    add(Row<TTextControl>(
        u"FontColor", TKind::Color, [](TTextControl& o, const TValue& v) { return o.SetFontColor(v.C), true; },
        [](const TTextControl& o, TValue& v) { return v.C = o.GetFontColor(), true; }));
    add(Row<TTextControl>(
        u"Text", TKind::Text, [](TTextControl& o, const TValue& v) { return o.SetText(v.S), true; }, cNoGet));
    // ---- images and layouts
    add(EnumRow<TImage, TImageWrapMode>(u"WrapMode", cImageWraps, [](TImage& o, TImageWrapMode m) { o.WrapMode = m; }));
    add(Row<TFlowLayout>(
        u"HorizontalGap", TKind::Float, [](TFlowLayout& o, const TValue& v) { return o.HorizontalGap = v.F, true; },
        cNoGet));
    add(Row<TFlowLayout>(
        u"VerticalGap", TKind::Float, [](TFlowLayout& o, const TValue& v) { return o.VerticalGap = v.F, true; },
        cNoGet));
    add(EnumRow<TFlowLayout, TFlowJustify>(u"Justify", cFlowJustify,
                                           [](TFlowLayout& o, TFlowJustify j) { o.Justify = j; }));
    // ---- controls with values
    add(Row<TProgressBar>(
        u"Value", TKind::Float, [](TProgressBar& o, const TValue& v) { return o.SetValue(v.F), true; },
        [](const TProgressBar& o, TValue& v) { return v.F = o.GetValue(), true; }));
    // "Value" has a row for each of three classes, all going through SetValue rather than writing
    // a field.
    add(Row<TTrackBar>(
        u"Value", TKind::Float, [](TTrackBar& o, const TValue& v) { return o.SetValue(v.F), true; },
        [](const TTrackBar& o, TValue& v) { return v.F = o.GetValue(), true; }));
    add(Row<TScrollBar>(
        u"Value", TKind::Float, [](TScrollBar& o, const TValue& v) { return o.SetValue(v.F), true; },
        [](const TScrollBar& o, TValue& v) { return v.F = o.GetValue(), true; }));
    add(EnumRow<TProgressBar, TOrientation>(u"Orientation", cOrientations,
                                            [](TProgressBar& o, TOrientation d) { o.Orientation = d; }));
    // ---- animations
    add(Row<TAnimation>(
        u"Duration", TKind::Float, [](TAnimation& o, const TValue& v) { return o.Duration = v.F, true; }, cNoGet));
    add(Row<TAnimation>(
        u"Delay", TKind::Float, [](TAnimation& o, const TValue& v) { return o.Delay = v.F, true; }, cNoGet));
    add(Row<TAnimation>(
        u"Loop", TKind::Bool, [](TAnimation& o, const TValue& v) { return o.Loop = v.B, true; }, cNoGet));
    add(Row<TAnimation>(
        u"AutoReverse", TKind::Bool, [](TAnimation& o, const TValue& v) { return o.AutoReverse = v.B, true; }, cNoGet));
    add(Row<TAnimation>(
        u"Inverse", TKind::Bool, [](TAnimation& o, const TValue& v) { return o.Inverse = v.B, true; }, cNoGet));
    add(Row<TAnimation>(
        u"Trigger", TKind::Text, [](TAnimation& o, const TValue& v) { return o.Trigger = v.S, true; }, cNoGet));
    add(Row<TAnimation>(
        u"TriggerInverse", TKind::Text, [](TAnimation& o, const TValue& v) { return o.TriggerInverse = v.S, true; },
        cNoGet));
    // Unlike the plain fields around it, this goes through a method, so setting it runs the
    // animation's own code for being switched on or off.
    add(Row<TAnimation>(
        u"Enabled", TKind::Bool, [](TAnimation& o, const TValue& v) { return o.SetEnabled(v.B), true; }, cNoGet));
    add(EnumRow<TAnimation, TInterpolationType>(u"Interpolation", cInterpolations,
                                                [](TAnimation& o, TInterpolationType i) { o.Interpolation = i; }));
    add(EnumRow<TAnimation, TAnimationType>(u"AnimationType", cAnimationTypes,
                                            [](TAnimation& o, TAnimationType i) { o.AnimationType = i; }));
    // The name is stored without being looked up, so a misspelt one is accepted here and fails
    // only when it is used with the property functions.
    add(Row<TFloatAnimation>(
        u"PropertyName", TKind::Text, [](TFloatAnimation& o, const TValue& v) { return o.PropertyName = v.S, true; },
        cNoGet));
    add(Row<TFloatAnimation>(
        u"StartValue", TKind::Float, [](TFloatAnimation& o, const TValue& v) { return o.StartValue = v.F, true; },
        cNoGet));
    add(Row<TFloatAnimation>(
        u"StopValue", TKind::Float, [](TFloatAnimation& o, const TValue& v) { return o.StopValue = v.F, true; },
        cNoGet));
    add(Row<TColorAnimation>(
        u"PropertyName", TKind::Text, [](TColorAnimation& o, const TValue& v) { return o.PropertyName = v.S, true; },
        cNoGet));
    // TFloatAnimation has a "StartValue" too, but as a number. The row that fits the object
    // decides how the text is parsed: "0.5" is a value for the float animation, "#FF0000" for this
    // one.
    add(Row<TColorAnimation>(
        u"StartValue", TKind::Color, [](TColorAnimation& o, const TValue& v) { return o.StartValue = v.C, true; },
        cNoGet));
    add(Row<TColorAnimation>(
        u"StopValue", TKind::Color, [](TColorAnimation& o, const TValue& v) { return o.StopValue = v.C, true; },
        cNoGet));
    // ---- effects
    add(Row<TShadowEffect>(
        u"Distance", TKind::Float, [](TShadowEffect& o, const TValue& v) { return o.Distance = v.F, true; }, cNoGet));
    add(Row<TShadowEffect>(
        u"Direction", TKind::Float, [](TShadowEffect& o, const TValue& v) { return o.Direction = v.F, true; }, cNoGet));
    add(Row<TShadowEffect>(
        u"Softness", TKind::Float, [](TShadowEffect& o, const TValue& v) { return o.Softness = v.F, true; }, cNoGet));
    // Shares its name with the opacity of controls but acts on the effect's own field; the getter
    // makes it readable through GetFloatProperty as well.
    add(Row<TShadowEffect>(
        u"Opacity", TKind::Float, [](TShadowEffect& o, const TValue& v) { return o.Opacity = v.F, true; },
        [](const TShadowEffect& o, TValue& v) { return v.F = o.Opacity, true; }));
    add(Row<TShadowEffect>(
        u"ShadowColor", TKind::Color, [](TShadowEffect& o, const TValue& v) { return o.ShadowColor = v.C, true; },
        cNoGet));
    add(Row<TColorKeyEffect>(
        u"ColorKey", TKind::Color, [](TColorKeyEffect& o, const TValue& v) { return o.ColorKey = v.C, true; }, cNoGet));
    add(Row<TColorKeyEffect>(
        u"Tolerance", TKind::Float, [](TColorKeyEffect& o, const TValue& v) { return o.Tolerance = v.F, true; },
        cNoGet));
    add(Row<TEffect>(
        u"Enabled", TKind::Bool, [](TEffect& o, const TValue& v) { return o.SetEnabled(v.B), true; }, cNoGet));
    return t;
}

// The rows by lower-case name, in table order: every style object and animation frame looks names up.
const std::multimap<String, TProp>& Table() {
    // Built once, at the first lookup, and not changed afterwards. A multimap keeps equal keys in
    // the order of insertion, which is what preserves the order of BuildTable within one name.
    static const std::multimap<String, TProp> t = [] {
        std::multimap<String, TProp> m;
        // The vector returned by BuildTable lives until the loop ends, so its rows can be moved
        // out. The lower-case key is computed before emplace moves the row, so the name is still
        // there to be read.
        for (TProp& p : BuildTable())
            m.emplace(LowerCase(p.Name), std::move(p));
        return m;
    }();
    return t;
}

// Reads numbers with fixed format settings, so that the user's regional decimal separator does not
// change how a style file is read. Infinities and NaN are refused, and f is written only on
// success.
bool ParseFloat(const String& s, float& f) {
    double d = 0;
    static const TFormatSettings invariant = TFormatSettings::Invariant();
    if (!TryStrToFloat(Trim(s), d, invariant) || !std::isfinite(d)) return false;
    f = float(d);
    return true;
}

// Turns a text into the field of v that belongs to AKind; false means that the text is no value of
// that kind. It knows nothing of the object: a Text value always passes here, and the row's setter
// judges the names or path in it.
bool ParseValue(TKind AKind, const String& AText, TValue& v) {
    switch (AKind) {
    case TKind::Float:
        return ParseFloat(AText, v.F);
    case TKind::Color:
        return ParseColor(AText, v.C);
    case TKind::Bool:
        // Only the two words count, in upper or lower case; "1" or "yes" is refused.
        if (SameText(AText, u"true")) return v.B = true, true;
        if (SameText(AText, u"false")) return v.B = false, true;
        return false;
    case TKind::Text:
        v.S = AText;
        return true;
    case TKind::Bounds:
    case TKind::Point: {
        std::vector<float> parts;
        size_t pos = 0;
        // The condition is <= so that an empty part after a trailing comma is still handed to
        // ParseFloat and not silently dropped. Reading stops after five parts, enough for the
        // counts below to refuse a list that is too long. For "4,8" the parts start at 0 and 2,
        // then pos is 4, past the length of 3, and the loop ends.
        while (pos <= AText.size() && parts.size() < 5) {
            size_t end = AText.find(u',', pos);
            if (end == String::npos) end = AText.size();
            float f = 0;
            if (!ParseFloat(AText.substr(pos, end - pos), f)) return false;
            parts.push_back(f);
            pos = end + 1;
        }
        if (AKind == TKind::Point) {
            // A point needs exactly two numbers; a single one is not doubled.
            if (parts.size() != 2) return false;
            v.R = TRectF(parts[0], parts[1], 0, 0);
            return true;
        }
        // One number applies to all four sides, so "8" means 8 everywhere; four are taken as left,
        // top, right, bottom. Two, three or five parts are refused.
        if (parts.size() == 1)
            v.R = TRectF(parts[0], parts[0], parts[0], parts[0]);
        else if (parts.size() == 4)
            v.R = TRectF(parts[0], parts[1], parts[2], parts[3]);
        else
            return false;
        return true;
    }
    }
    return false;
}

// Calls f on the rows of that name, in table order, until one returns true. f therefore has to
// answer false for a row that does not fit the object or the value. An unknown name gives an empty
// range and so false.
template <class F> bool ForMatching(const TFmxObject& AObject, const String& AName, F&& f) {
    const auto [first, last] = Table().equal_range(LowerCase(AName));
    for (auto i = first; i != last; ++i)
        if (f(i->second)) return true;
    return false;
}

} // namespace

// Tries the names first, then the hexadecimal forms; surrounding blanks are ignored. AColor is
// written only on success, so callers can keep a default in it.
bool ParseColor(const String& AText, TAlphaColor& AColor) {
    const String s = Trim(AText);
    static const std::array<std::pair<const char16_t*, TAlphaColor>, 6> named{{{u"null", TAlphaColors::Null},
                                                                               {u"black", TAlphaColors::Black},
                                                                               {u"white", TAlphaColors::White},
                                                                               {u"red", 0xFFFF0000},
                                                                               {u"green", 0xFF008000},
                                                                               {u"blue", 0xFF0000FF}}};
    for (const auto& [n, c] : named)
        if (SameText(s, n)) return AColor = c, true;
    // Seven characters are "#" and six digits, nine are "#" and eight; shorter forms such as
    // "#F00" are refused.
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != u'#') return false;
    uint32_t v = 0;
    for (size_t i = 1; i < s.size(); ++i) {
        const Char c = s[i];
        const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
        if (d < 0) return false;
        // Each digit pushes the earlier ones up by four bits. Eight digits fill the 32 bits
        // exactly, so none is lost.
        v = v << 4 | uint32_t(d);
    }
    // Six digits carry no alpha, so it is set to opaque: "#FF0000" reads as 0x00FF0000 and becomes
    // 0xFFFF0000. With eight digits the first two are the alpha, as in "#80FF0000".
    AColor = s.size() == 7 ? 0xFF000000u | v : v;
    return true;
}

// Reads a Float property, or a Bool one as 1 or 0. It returns false, leaving AValue alone, when no
// row fits the object or the row that fits has no getter.
bool GetFloatProperty(const TFmxObject& AObject, const String& AName, float& AValue) {
    return ForMatching(AObject, AName, [&](const TProp& p) {
        TValue v;
        if (p.Kind != TKind::Float && p.Kind != TKind::Bool) return false;
        if (!p.Get(AObject, v)) return false;
        AValue = v.F;
        return true;
    });
}

bool SetFloatProperty(TFmxObject& AObject, const String& AName, float AValue) {
    return ForMatching(AObject, AName, [&](const TProp& p) {
        TValue v;
        v.F = AValue;
        // Both fields are filled and the row uses the one for its kind. For a Bool the switch lies
        // at one half: a value running from 0 to 1 on "Visible" shows the control from 0.5 on.
        v.B = AValue >= 0.5f;
        return (p.Kind == TKind::Float || p.Kind == TKind::Bool) && p.Set(AObject, v);
    });
}

bool GetColorProperty(const TFmxObject& AObject, const String& AName, TAlphaColor& AValue) {
    return ForMatching(AObject, AName, [&](const TProp& p) {
        TValue v;
        // The kind is tested first, because only a Color getter fills C.
        if (p.Kind != TKind::Color || !p.Get(AObject, v)) return false;
        AValue = v.C;
        return true;
    });
}

bool SetColorProperty(TFmxObject& AObject, const String& AName, TAlphaColor AValue) {
    return ForMatching(AObject, AName, [&](const TProp& p) {
        TValue v;
        v.C = AValue;
        // Without the kind test a Float row of the same name would be called with F still 0 and
        // would overwrite the property with zero.
        return p.Kind == TKind::Color && p.Set(AObject, v);
    });
}

// Picture names are handled first, as they need the folder and have no rows in the table; all
// others go through the table. AError is written only when the answer is false.
bool SetPropertyText(TFmxObject& AObject, const String& AName, const String& AText, const String& ABaseFolder,
                     String& AError) {
    // Pictures: "Bitmap" is the picture at scale 1, "Bitmap2x" the one at scale 2.
    if (SameText(AName, u"Bitmap") || SameText(AName, u"Bitmap2x")) {
        // An object that is not a TImage fails here and does not go on to the table.
        auto* image = dynamic_cast<TImage*>(&AObject);
        TBitmap b;
        if (!image) return AError = u"no image", false;
        if (!LoadBitmap(ABaseFolder, AText, b)) return AError = u"cannot read the picture " + AText, false;
        // The picture is added under its scale only once it has been read, so a failed load leaves
        // the image's set as it was.
        image->GetMultiResBitmap().Add(SameText(AName, u"Bitmap") ? 1.0f : 2.0f, b);
        return true;
    }
    if (SameText(AName, u"AnimationBitmap")) {
        auto* a = dynamic_cast<TBitmapListAnimation*>(&AObject);
        // The class is tested before the file is read, since the picture is loaded straight into
        // the animation's own bitmap. A wrong class and an unreadable file give the same message.
        if (!a || !LoadBitmap(ABaseFolder, AText, a->AnimationBitmap))
            return AError = u"cannot read the picture " + AText, false;
        return true;
    }
    // Records whether any row fitted the object's class, so that a bad value can be told from a
    // missing property.
    bool known = false;
    const bool done = ForMatching(AObject, AName, [&](const TProp& p) {
        TValue v;
        // Must come before the parse: a row of another class may share the name, and its refusal
        // must not count as a known property.
        if (!p.Applies(AObject)) return false;
        known = true;
        return ParseValue(p.Kind, AText, v) && p.Set(AObject, v);
    });
    if (done) return true;
    // "Value" with the text "abc" on a track bar finds its row but fails in ParseFloat, so the
    // message speaks of the value; a name without a row for this class gets the other wording.
    AError = (known ? u"no such value of " : u"no property or value ") + AName + u" for " + AObject.ClassName();
    return false;
}
