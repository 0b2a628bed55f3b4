/*
 * Builds and takes apart the tree of boxes laid out for an HTML document and turns each box's CSS
 * text into the numbers and fonts that layout and painting ask for. A parent owns its children
 * through its child list, so creating, moving and destroying a box all go through that list. Style
 * values arrive as text through the setters, partly copied from the parent by InheritFrom, and are
 * evaluated by the GetActual... methods on first use, then kept. Lengths in ems need the box's own
 * font, so they wait while the box's own rules are applied and are converted by EndOwnRules. Fonts
 * in turn depend on the parent's font, and several walks use a list instead of recursion because
 * the depth of a document is not bounded.
 */
#include "controls/html/FMX.vxHtmlViewer.Internals.Boxes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "controls/html/FMX.vxHtmlViewer.Internals.Fonts.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Paint.h"
#include "controls/html/FMX.vxHtmlViewer.Internals.Words.h"

namespace {

// In points: the size of a box that states none, the parent size assumed for the topmost box, and
// the fallback for unusable sizes.
constexpr float cDefaultPoints = 11;
constexpr float cLineHeightFactor = 0.9f;
// Marks an entry of FUsed as not evaluated yet. NaN equals nothing, itself included, so test for
// it with std::isnan and not with ==.
const float cNotComputed = std::numeric_limits<float>::quiet_NaN();

// The first length (a number directly followed by a unit) in a text from `from` on; empty when there is none.
String FirstLengthText(const String& value, size_t from, size_t* end = nullptr) {
    // Tries each position as the start of a number. In "2px 5px" a search from 0 gives "2px" and
    // sets end to 3; a second search from 3 skips the space and gives "5px".
    for (size_t i = from; i < value.size(); ++i) {
        size_t j = i;
        while (j < value.size() && IsDigitChar(value[j], false))
            ++j;
        if (j < value.size() && value[j] == u'.') {
            ++j;
            const size_t frac = j;
            while (j < value.size() && IsDigitChar(value[j], false))
                ++j;
            // A point needs a digit after it, so "1.em" holds no length, while ".5em" is one.
            if (j == frac) continue;
        }
        // Either no number starts here or fewer than two characters remain for the unit. "50%"
        // fails on the second count and so is no length for this function.
        if (j == i || j + 2 > value.size()) continue;
        // The two letters are tried as a unit by parsing them behind a "1". Lower case is used for
        // the test only; the text returned keeps its own case.
        if (TvxCssLength::Create(u"1" + LowerCase(value.substr(j, 2))).FHasError) continue;
        if (end) *end = j + 2;
        return value.substr(i, j + 2 - i);
    }
    return {};
}

bool HasDigit(const String& value) {
    return std::any_of(value.begin(), value.end(), [](Char c) { return IsDigitChar(c, false); });
}

// Digits, optionally a point and more digits, then a unit in lower case (ems only when AEms); short enough that
// the number always reads as a finite one.
bool IsPlainLength(const String& value, bool AEms) {
    constexpr size_t cMaxPlainLength = 16;
    const size_t n = value.size();
    // The shortest plain length is one digit and a two-letter unit.
    if (n < 3 || n > cMaxPlainLength) return false;
    const TvxCssUnit unit = CssUnitSuffix(value);
    if (unit == TvxCssUnit::None || (unit == TvxCssUnit::Ems && !AEms)) return false;
    size_t i = 0;
    while (i < n - 2 && IsDigitChar(value[i], false))
        ++i;
    // A digit must come first: ".5px" is not plain and takes the longer way through
    // FirstLengthText.
    if (i == 0) return false;
    if (i == n - 2) return true;
    if (value[i] != u'.') return false;
    const size_t frac = ++i;
    while (i < n - 2 && IsDigitChar(value[i], false))
        ++i;
    // For "10.5px" n is 6; the first loop stops at the point at 2, frac is 3 and i ends at 4,
    // which is n - 2, so it is plain. For "12.px" i stays equal to frac and the text is refused.
    return i == n - 2 && i > frac;
}

} // namespace

// References to the same box share the one anchor kept in that box. A null box leaves the anchor
// empty too.
TvxWeakBox::TvxWeakBox(TvxCssBox* ABox) : FBox(ABox) {
    if (!ABox) return;
    // Made with the first weak reference: most boxes never get one.
    if (!ABox->FAnchor) ABox->FAnchor = std::make_shared<char>();
    FAnchor = ABox->FAnchor;
}

// ---------------------------------------------------------------- construction and tree

TvxCssBox::TvxCssBox(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag)
    : FParentBox(AParentBox), FHtmlTag(std::move(ATag)) {
    // Tests the member, not ATag, which has been moved from by now.
    FIsBrElement = FHtmlTag && SameTextAs(FHtmlTag->GetName(), u"br");
    for (float& v : FUsed)
        v = cNotComputed;
    // The parent's list takes ownership of the box from inside the constructor. A box with a
    // parent must therefore be made with new and must not be held by another owner; one without a
    // parent belongs to whoever made it.
    if (FParentBox) FParentBox->FBoxes.Add(std::unique_ptr<TvxCssBox>(this));
}

TvxCssBox::~TvxCssBox() {
    FLineBoxes.Clear();
    // The subtree is freed from a list rather than by recursion: documents from outside may nest deeply.
    std::vector<std::unique_ptr<TvxCssBox>> pending = FBoxes.ExtractAll();
    // Each box hands its children to the list before it is destroyed at the end of its round, so
    // its own destructor finds no children and the call depth stays the same for ten levels or ten
    // thousand.
    while (!pending.empty()) {
        std::unique_ptr<TvxCssBox> box = std::move(pending.back());
        pending.pop_back();
        for (auto& child : box->FBoxes.ExtractAll())
            pending.push_back(std::move(child));
    }
    // Held outside FBoxes, so the loop above does not reach it.
    FListItemBox.reset();
}

// Picks the class by tag name, compared exactly, so the name has to be in lower case to match. The
// name is copied first because ATag is moved into the new box. The raw pointer returned belongs to
// AParentBox when there is one, else to the caller.
TvxCssBox* TvxCssBox::CreateBox(std::shared_ptr<IvxHtmlTag> ATag, TvxCssBox* AParentBox) {
    const String name = ATag ? ATag->GetName() : String();
    if (name == u"img") return new TvxCssBoxImage(AParentBox, std::move(ATag));
    if (name == u"hr") return new TvxCssBoxHr(AParentBox, std::move(ATag));
    return new TvxCssBox(AParentBox, std::move(ATag));
}

// Has no parent, which is why a unique_ptr may own it; handing it to a parent later means
// releasing it first.
std::unique_ptr<TvxCssBox> TvxCssBox::CreateBlock() {
    auto box = std::make_unique<TvxCssBox>(nullptr, nullptr);
    box->SetDisplay(TvxCssDisplay::Block);
    return box;
}

// The constructor appends the box as the last child, and SetBeforeBox then moves it in front of
// ABefore. If ABefore is not a child of this box that call throws, and the new box stays the last
// child.
TvxCssBox* TvxCssBox::CreateChildBox(std::shared_ptr<IvxHtmlTag> ATag, TvxCssBox* ABefore) {
    auto* box = new TvxCssBox(this, std::move(ATag));
    box->InheritFrom();
    if (ABefore) box->SetBeforeBox(ABefore);
    return box;
}

TvxCssBox* TvxCssBox::CreateChildBlock(std::shared_ptr<IvxHtmlTag> ATag, TvxCssBox* ABefore) {
    TvxCssBox* box = CreateChildBox(std::move(ATag), ABefore);
    box->SetDisplay(TvxCssDisplay::Block);
    return box;
}

void TvxCssBox::SetParentBox(TvxCssBox* AValue) {
    // A null parent means deletion: this object is gone after Remove, so the caller must not touch
    // it again. A box that had no parent is left as it is.
    if (!AValue) {
        if (FParentBox) FParentBox->FBoxes.Remove(this); // destroys this box
        return;
    }
    // The box is taken out of its old list without being destroyed. When it had no parent,
    // ownership is assumed here, so no other owner may still hold it.
    std::unique_ptr<TvxCssBox> self = FParentBox ? FParentBox->FBoxes.Extract(this) : std::unique_ptr<TvxCssBox>(this);
    FParentBox = AValue;
    // Moving a box to the parent it already has also ends up here, since it was just taken out of
    // that list; it becomes the last child.
    if (!AValue->FBoxes.Contains(this)) {
        AValue->FBoxes.Add(std::move(self));
        FHtmlContainer = AValue->GetHtmlContainer();
    } else {
        (void)self.release(); // already owned by AValue's list
    }
}

void TvxCssBox::SetBeforeBox(TvxCssBox* ABefore) {
    const int index = FParentBox ? FParentBox->FBoxes.IndexOf(ABefore) : -1;
    // Thrown before anything moves, so the tree is unchanged. A box without a parent gets the same
    // error.
    if (index < 0) throw Exception(u"Before box doesn't exist on parent");
    std::unique_ptr<TvxCssBox> self = FParentBox->FBoxes.Extract(this);
    FParentBox->FBoxes.Insert(std::min(index, FParentBox->FBoxes.Count()), std::move(self));
}

// The nearest container found on the way up wins. SetParentBox stores the result in the box it
// moves, which ends later searches there; a tree with no container gives null.
TvxHtmlContainer* TvxCssBox::GetHtmlContainer() const {
    for (const TvxCssBox* box = this; box; box = box->FParentBox)
        if (box->FHtmlContainer) return box->FHtmlContainer;
    return nullptr;
}

// The nearest ancestor shown as a block or list item, or the topmost box whatever its display. Not
// null: a box without a parent is its own containing block.
TvxCssBox* TvxCssBox::ContainingBlock() {
    if (!FParentBox) return this;
    TvxCssBox* box = FParentBox;
    while (box->FParentBox && box->FDisplay != TvxCssDisplay::Block && box->FDisplay != TvxCssDisplay::ListItem)
        box = box->FParentBox;
    return box;
}

// The words were cut from the old text, so they go with it; the box has none until the new text is
// split again.
void TvxCssBox::SetText(const TvxSubString& AValue) {
    FText = AValue;
    FBoxWords.Clear();
}

String TvxCssBox::GetAttribute(const String& AName, const String& ADefault) const {
    return FHtmlTag ? FHtmlTag->GetAttribute(AName, ADefault) : ADefault;
}

TvxCssBox* TvxCssBox::FindBoxById(TvxCssBox* ABox, const String& AId) {
    if (!ABox || AId.empty()) return nullptr;
    // Depth-first without recursion: documents from outside may nest deeply.
    std::vector<TvxCssBox*> pending{ABox};
    while (!pending.empty()) {
        TvxCssBox* box = pending.back();
        pending.pop_back();
        if (box->FHtmlTag && box->FHtmlTag->HasAttribute(u"id") &&
            SameText(box->FHtmlTag->GetAttribute(u"id", {}), AId))
            return box;
        // Pushed last to first so that the first child is taken next. The search thus runs in
        // document order, and of several elements with the same id the first one is found.
        for (int i = box->FBoxes.Count() - 1; i >= 0; --i)
            pending.push_back(box->FBoxes[i]);
    }
    return nullptr;
}

// Looks at AStart itself first, then upwards, and returns the box around the match, not the match.
// ADefault comes back when nothing matches or the match has no parent.
TvxCssBox* TvxCssBox::FindTagParent(TvxCssBox* ADefault, const String& ATagName, TvxCssBox* AStart) {
    for (TvxCssBox* box = AStart; box; box = box->FParentBox)
        if (box->FHtmlTag && SameText(box->FHtmlTag->GetName(), ATagName))
            return box->FParentBox ? box->FParentBox : ADefault;
    return ADefault;
}

void TvxCssBox::InheritFrom(TvxCssBox* ASource, bool AAll) {
    TvxCssBox* s = ASource ? ASource : FParentBox;
    // Without a source or a parent there is nothing to take over and the box keeps its values.
    if (!s) return;
    // Every box of a document inherits, text runs included: the values are copied as their setters would
    // store them, without taking them apart again where that would give the same text.
    static const String cEmpty;
    // A value the source lacks is passed on as an empty text, so the setter clears whatever this
    // box held before instead of leaving it.
    auto text = [s](TvxCssPropertyName AName) -> const String& {
        const String* value = s->FindPropertyValue(AName);
        return value ? *value : cEmpty;
    };
    if (AAll) {
        FProperties.reserve(FProperties.size() + s->FProperties.size());
    } else {
        // Counts what the setters below will add, to get by with one allocation. The names match
        // the stored texts copied when AAll is false; empty ones are left out because
        // SetPropertyValue does not add them. A wrong count would cost only memory or a further
        // allocation.
        size_t inherited = 0;
        for (const TvxCssProperty& p : s->FProperties)
            inherited += !p.Value.empty() &&
                         (p.Name == TvxCssPropertyName::BorderSpacing || p.Name == TvxCssPropertyName::TextIndent ||
                          p.Name == TvxCssPropertyName::FontFamily || p.Name == TvxCssPropertyName::FontSize ||
                          p.Name == TvxCssPropertyName::LineHeight);
        FProperties.reserve(FProperties.size() + inherited);
    }
    SetBorderSpacing(text(TvxCssPropertyName::BorderSpacing));
    FBorderCollapse = s->FBorderCollapse;
    FActualColor = ColorThroughCssText(s->FActualColor);
    FEmptyCells = s->FEmptyCells;
    FWhiteSpace = s->FWhiteSpace;
    FVisibility = s->FVisibility;
    SetTextIndent(text(TvxCssPropertyName::TextIndent));
    FTextAlign = s->FTextAlign;
    FVerticalAlign = s->FVerticalAlign;
    SetFontFamily(text(TvxCssPropertyName::FontFamily));
    // A size relative to the source's parent ("80%", "larger") is inherited as the points it came to in the
    // source: taken as written it would shrink or grow once more on every level below.
    const String& fontSize = text(TvxCssPropertyName::FontSize);
    // With 11 points in the source's parent, "larger" comes to 13 in the source and is passed on
    // as "13pt"; copied as "larger" it would come to 15 here. Asking for the font also fixes it in
    // the source, so the source's own font values must be final by then.
    if (!fontSize.empty() && (fontSize.back() == u'%' || fontSize == u"larger" || fontSize == u"smaller"))
        SetFontSize(FloatToStrF(FontPointSize(s->GetActualFont()), ffGeneral, 7, 0, CssFormatSettings()) + u"pt");
    else
        SetFontSize(fontSize);
    FFontStyle = s->FFontStyle;
    FFontWeight = s->FFontWeight;
    FListStyleType = s->FListStyleType;
    SetLineHeight(text(TvxCssPropertyName::LineHeight));
    FWordBreak = s->FWordBreak;
    FDirection = s->FDirection;
    // What follows does not pass from parent to child in CSS (backgrounds, borders, box sizes,
    // position) and is copied only for a full copy of the source.
    if (!AAll) return;
    FActualBackgroundColor = ColorThroughCssText(s->FActualBackgroundColor);
    SetBackgroundImage(text(TvxCssPropertyName::BackgroundImage));
    SetBackgroundPosition(text(TvxCssPropertyName::BackgroundPosition));
    FBackgroundRepeat = s->FBackgroundRepeat;
    SetBorderTopWidth(text(TvxCssPropertyName::BorderTopWidth));
    SetBorderRightWidth(text(TvxCssPropertyName::BorderRightWidth));
    SetBorderBottomWidth(text(TvxCssPropertyName::BorderBottomWidth));
    SetBorderLeftWidth(text(TvxCssPropertyName::BorderLeftWidth));
    FActualBorderTopColor = ColorThroughCssText(s->FActualBorderTopColor);
    FActualBorderRightColor = ColorThroughCssText(s->FActualBorderRightColor);
    FActualBorderBottomColor = ColorThroughCssText(s->FActualBorderBottomColor);
    FActualBorderLeftColor = ColorThroughCssText(s->FActualBorderLeftColor);
    FBorderTopStyle = s->FBorderTopStyle;
    FBorderRightStyle = s->FBorderRightStyle;
    FBorderBottomStyle = s->FBorderBottomStyle;
    FBorderLeftStyle = s->FBorderLeftStyle;
    FDisplay = s->FDisplay;
    SetHeight(text(TvxCssPropertyName::Height));
    SetMarginTop(text(TvxCssPropertyName::MarginTop));
    SetMarginRight(text(TvxCssPropertyName::MarginRight));
    SetMarginBottom(text(TvxCssPropertyName::MarginBottom));
    SetMarginLeft(text(TvxCssPropertyName::MarginLeft));
    SetLineHeight(text(TvxCssPropertyName::LineHeight));
    FOverflow = s->FOverflow;
    SetPaddingTop(text(TvxCssPropertyName::PaddingTop));
    SetPaddingRight(text(TvxCssPropertyName::PaddingRight));
    SetPaddingBottom(text(TvxCssPropertyName::PaddingBottom));
    SetPaddingLeft(text(TvxCssPropertyName::PaddingLeft));
    FTextDecoration = s->FTextDecoration;
    FPosition = s->FPosition;
    SetWidth(text(TvxCssPropertyName::Width));
    SetMaxWidth(text(TvxCssPropertyName::MaxWidth));
    SetWordSpacing(text(TvxCssPropertyName::WordSpacing));
}

// ---------------------------------------------------------------- stored values

String TvxCssBox::GetPropertyValue(TvxCssPropertyName AName) const {
    const String* value = FindPropertyValue(AName);
    return value ? *value : String();
}

// Null means the property was not stored; a stored one may still be empty. The pointer leads into
// FProperties, so adding a property to this box can make it invalid.
const String* TvxCssBox::FindPropertyValue(TvxCssPropertyName AName) const {
    for (const TvxCssProperty& p : FProperties)
        if (p.Name == AName) return &p.Value;
    return nullptr;
}

void TvxCssBox::SetPropertyValue(TvxCssPropertyName AName, const String& AValue) {
    // An existing entry is overwritten even by an empty text, which is how a value is cleared.
    for (TvxCssProperty& p : FProperties)
        if (p.Name == AName) {
            p.Value = AValue;
            return;
        }
    // An empty value for an unknown property is not stored: reading it gives an empty text anyway,
    // and the list stays short.
    if (!AValue.empty()) FProperties.push_back({AName, AValue});
}

// Defines one setter for each name in the list. These only store the text; the setters defined
// after them also discard the evaluated number, where u##Name builds the index into FUsed, as
// PaddingTop would give uPaddingTop.
#define VX_DEFINE_PLAIN(Name)                                                                                          \
    void TvxCssBox::Set##Name(const String& AValue) {                                                                  \
        SetPropertyValue(TvxCssPropertyName::Name, AValue);                                                            \
    }
VX_BOX_PLAIN_STRINGS(VX_DEFINE_PLAIN)
#undef VX_DEFINE_PLAIN

#define VX_DEFINE_RESET(Name)                                                                                          \
    void TvxCssBox::Set##Name(const String& AValue) {                                                                  \
        SetPropertyValue(TvxCssPropertyName::Name, AValue);                                                            \
        ResetUsed(u##Name);                                                                                            \
    }
VX_BOX_RESET_STRINGS(VX_DEFINE_RESET)
#undef VX_DEFINE_RESET

void TvxCssBox::ResetUsed(TUsed AUsed) {
    // The next getter that finds the mark evaluates the stored text again.
    FUsed[AUsed] = cNotComputed;
}

void TvxCssBox::SetBackgroundImage(const String& AValue) {
    // An empty text thus stands for no image, and "none" also removes an image set or copied
    // earlier.
    SetPropertyValue(TvxCssPropertyName::BackgroundImage, AValue == u"none" ? String() : AValue);
}

void TvxCssBox::SetFontSize(const String& AValue) {
    // What the steps below store unchanged: a text without digits holds no length, and a plain length
    // ("12pt", "10.5px") in any unit but ems is its own first length.
    if (!HasDigit(AValue) || IsPlainLength(AValue, false))
        return SetPropertyValue(TvxCssPropertyName::FontSize, AValue);
    const String match = FirstLengthText(AValue, 0);
    // Percentages and other texts without a length are kept as written, for ResolveFont to
    // interpret against the parent's size.
    if (match.empty()) return SetPropertyValue(TvxCssPropertyName::FontSize, AValue);
    const TvxCssLength length = TvxCssLength::Create(match);
    if (length.FHasError) return SetPropertyValue(TvxCssPropertyName::FontSize, u"medium");
    // For a font size, ems refer to the parent's font and not to the box's own, so they can be
    // converted at once, even while own rules are applied. This resolves the parent's font and
    // fixes it.
    if (length.FUnits == TvxCssUnit::Ems && FParentBox)
        return SetPropertyValue(TvxCssPropertyName::FontSize,
                                length.ConvertEmToPoints(FontPointSize(FParentBox->GetActualFont())).FLength);
    SetPropertyValue(TvxCssPropertyName::FontSize, length.FLength);
}

void TvxCssBox::SetLineHeight(const String& AValue) {
    // A new value replaces the one that was waiting; if it is in ems it is marked again below.
    FEmWaiting &= ~ewLineHeight;
    if (AValue.empty()) return SetPropertyValue(TvxCssPropertyName::LineHeight, AValue);
    // A bare number counts in ems.
    if (FApplyingOwnRules && CountsInEms(AValue, u"em")) {
        // The font may still change while the box's own rules are applied, as font-size can come
        // after line-height. The text is kept as written, and EndOwnRules sends it through this
        // setter again.
        FEmWaiting |= ewLineHeight;
        return SetPropertyValue(TvxCssPropertyName::LineHeight, AValue);
    }
    // Stored in pixels, so children that inherit the text get this box's line height and do not
    // work it out again from their own font.
    const float pixels = EvaluateLengthWithUnit(AValue, *this, u"em", FSize.Height);
    SetPropertyValue(TvxCssPropertyName::LineHeight, FloatToStrF(pixels, ffGeneral, 7, 0, CssFormatSettings()) + u"px");
}

// Returns the text to store: a length in ems becomes pixels, anything else comes back unchanged.
// The em is GetEmHeight, the line spacing of the box's font, so "2em" with a spacing of 18 gives
// 36 pixels. AWaiting is the bit by which EndOwnRules finds the property again.
String TvxCssBox::NormalizeEmLength(const String& AValue, TEmWaiting AWaiting) {
    FEmWaiting &= ~AWaiting;
    // Only a length in ems changes.
    if (AValue.size() <= 2 || AValue.compare(AValue.size() - 2, 2, u"em") != 0) return AValue;
    const TvxCssLength length = TvxCssLength::Create(AValue);
    if (length.FHasError || length.FUnits != TvxCssUnit::Ems) return AValue;
    // GetEmHeight would resolve the font, and the font is then kept, so it must not be asked for
    // before all own rules are in.
    if (FApplyingOwnRules) {
        FEmWaiting |= AWaiting;
        return AValue;
    }
    return length.ConvertEmToPixels(GetEmHeight()).FLength;
}

void TvxCssBox::SetTextIndent(const String& AValue) {
    SetPropertyValue(TvxCssPropertyName::TextIndent, NormalizeEmLength(AValue, ewTextIndent));
}

void TvxCssBox::SetWordSpacing(const String& AValue) {
    SetPropertyValue(TvxCssPropertyName::WordSpacing, NormalizeEmLength(AValue, ewWordSpacing));
}

void TvxCssBox::EndOwnRules() {
    // Must be cleared first, or the setters below would only mark the values as waiting once more.
    // With the flag off each one converts its stored text with the final font and clears its bit.
    FApplyingOwnRules = false;
    if (!FEmWaiting) return;
    const uint8_t waiting = FEmWaiting;
    if (waiting & ewLineHeight) SetLineHeight(GetLineHeight());
    if (waiting & ewTextIndent) SetTextIndent(GetTextIndent());
    if (waiting & ewWordSpacing) SetWordSpacing(GetWordSpacing());
}

void TvxCssBox::SetBorders(TvxCssBorderStyle AStyle, const String& AWidth, const String& AColor) {
    FBorderTopStyle = FBorderRightStyle = FBorderBottomStyle = FBorderLeftStyle = AStyle;
    // An empty width or colour leaves the stored ones alone; the style is set in either case.
    if (!AWidth.empty()) {
        SetBorderTopWidth(AWidth);
        SetBorderRightWidth(AWidth);
        SetBorderBottomWidth(AWidth);
        SetBorderLeftWidth(AWidth);
    }
    if (!AColor.empty()) {
        SetBorderTopColor(AColor);
        SetBorderRightColor(AColor);
        SetBorderBottomColor(AColor);
        SetBorderLeftColor(AColor);
    }
}

// ---------------------------------------------------------------- geometry

float TvxCssBox::GetAvailableWidth() {
    // The width left for content: a box 200 wide with borders of 1 and paddings of 5 on both sides
    // has 200 - 1 - 5 - 5 - 1 = 188.
    return FSize.Width - GetActualBorderLeftWidth() - GetActualPaddingLeft() - GetActualPaddingRight() -
           GetActualBorderRightWidth();
}

float TvxCssBox::GetClientLeft() {
    return FLocation.X + GetActualBorderLeftWidth() + GetActualPaddingLeft();
}

float TvxCssBox::GetClientTop() {
    return FLocation.Y + GetActualBorderTopWidth() + GetActualPaddingTop();
}

float TvxCssBox::GetClientRight() {
    return GetActualRight() - GetActualPaddingRight() - GetActualBorderRightWidth();
}

float TvxCssBox::GetClientBottom() {
    return GetActualBottom() - GetActualPaddingBottom() - GetActualBorderBottomWidth();
}

TRectF TvxCssBox::GetClientRectangle() {
    return TRectF(GetClientLeft(), GetClientTop(), GetClientRight(), GetClientBottom());
}

// ---------------------------------------------------------------- used values

float TvxCssBox::GetActualHeight() {
    // Worked out from the size at the time of the first call and then kept; a later change of
    // FSize does not show until the entry is reset.
    if (std::isnan(FUsed[uHeight])) FUsed[uHeight] = EvaluateBoxLength(GetHeight(), *this, false, FSize.Height);
    return FUsed[uHeight];
}

float TvxCssBox::GetActualWidth() {
    if (std::isnan(FUsed[uWidth])) FUsed[uWidth] = EvaluateBoxLength(GetWidth(), *this, false, FSize.Width);
    return FUsed[uWidth];
}

// Shared by the four sides. Reads the stored text in place rather than through GetPropertyValue,
// which would copy it on each evaluation.
float TvxCssBox::Padding(TUsed AUsed, TvxCssPropertyName AName) {
    static const String cNone;
    if (std::isnan(FUsed[AUsed])) {
        const String* stored = FindPropertyValue(AName);
        FUsed[AUsed] = EvaluateBoxLength(stored ? *stored : cNone, *this, false, FSize.Width);
    }
    return FUsed[AUsed];
}

float TvxCssBox::GetActualPaddingTop() {
    return Padding(uPaddingTop, TvxCssPropertyName::PaddingTop);
}
float TvxCssBox::GetActualPaddingLeft() {
    return Padding(uPaddingLeft, TvxCssPropertyName::PaddingLeft);
}
float TvxCssBox::GetActualPaddingBottom() {
    return Padding(uPaddingBottom, TvxCssPropertyName::PaddingBottom);
}
float TvxCssBox::GetActualPaddingRight() {
    return Padding(uPaddingRight, TvxCssPropertyName::PaddingRight);
}

float TvxCssBox::Margin(TUsed AUsed, TvxCssPropertyName AName) {
    if (!std::isnan(FUsed[AUsed])) return FUsed[AUsed];
    static const String cNone;
    const String* stored = FindPropertyValue(AName);
    if (stored && *stored == u"auto") {
        // The stored text itself is changed, so once a margin has been asked for, "auto" can no
        // longer be told from "0". Code that centres a box by its auto margins has to look at the
        // text before.
        SetPropertyValue(AName, u"0");
        stored = FindPropertyValue(AName);
    }
    const String& margin = stored ? *stored : cNone;
    // "10%" gives 20 at a width of 200 and, as it is not kept, 30 once the width has become 300.
    const float v = EvaluateBoxLength(margin, *this, false, FSize.Width);
    // A percentage margin follows later changes of the width.
    if (margin.find(u'%') == String::npos) FUsed[AUsed] = v;
    return v;
}

float TvxCssBox::GetActualMarginTop() {
    return Margin(uMarginTop, TvxCssPropertyName::MarginTop);
}
float TvxCssBox::GetActualMarginLeft() {
    return Margin(uMarginLeft, TvxCssPropertyName::MarginLeft);
}
float TvxCssBox::GetActualMarginBottom() {
    return Margin(uMarginBottom, TvxCssPropertyName::MarginBottom);
}
float TvxCssBox::GetActualMarginRight() {
    return Margin(uMarginRight, TvxCssPropertyName::MarginRight);
}

float TvxCssBox::GetCollapsedMarginTop() const {
    // There is no text to evaluate here: the value comes from SetCollapsedMarginTop and reads as 0
    // until that was called.
    return std::isnan(FUsed[uCollapsedMarginTop]) ? 0 : FUsed[uCollapsedMarginTop];
}

void TvxCssBox::SetCollapsedMarginTop(float AValue) {
    FUsed[uCollapsedMarginTop] = AValue;
}

// A side with style none has no width, whatever its width property says. The zero is kept like any
// other result, so the style has to be set before the first call.
float TvxCssBox::BorderWidth(TUsed AUsed, TvxCssPropertyName AName, TvxCssBorderStyle AStyle) {
    if (std::isnan(FUsed[AUsed]))
        FUsed[AUsed] = AStyle == TvxCssBorderStyle::None ? 0 : GetBorderWidthValue(GetPropertyValue(AName), *this);
    return FUsed[AUsed];
}

float TvxCssBox::GetActualBorderTopWidth() {
    return BorderWidth(uBorderTopWidth, TvxCssPropertyName::BorderTopWidth, FBorderTopStyle);
}
float TvxCssBox::GetActualBorderLeftWidth() {
    return BorderWidth(uBorderLeftWidth, TvxCssPropertyName::BorderLeftWidth, FBorderLeftStyle);
}
float TvxCssBox::GetActualBorderBottomWidth() {
    return BorderWidth(uBorderBottomWidth, TvxCssPropertyName::BorderBottomWidth, FBorderBottomStyle);
}
float TvxCssBox::GetActualBorderRightWidth() {
    return BorderWidth(uBorderRightWidth, TvxCssPropertyName::BorderRightWidth, FBorderRightStyle);
}

TvxAlphaColor TvxCssBox::GetActualColor() {
    // Zero means not worked out yet. A colour that itself comes to zero is simply worked out again
    // on the next call, with the same result.
    if (FActualColor == 0) FActualColor = CssColorFromText(GetColor());
    return FActualColor;
}

// Measuring needs a canvas, so this getter cannot evaluate on demand. It reads as 0 until
// ComputeWordSpacing has run; IsWordSpacingComputed tells that apart from a real 0.
float TvxCssBox::GetActualWordSpacing() const {
    return std::isnan(FUsed[uWordSpacing]) ? 0 : FUsed[uWordSpacing];
}

bool TvxCssBox::IsWordSpacingComputed() const {
    return !std::isnan(FUsed[uWordSpacing]);
}

// The :: picks the free function; the member of the same name would hide it.
void TvxCssBox::ComputeWordSpacing(TCanvas& ACanvas) {
    // The word-spacing length counts once: GetActualWordSpacing already adds it to the space.
    FUsed[uWordSpacing] = ::GetActualWordSpacing(ACanvas, *this);
}

float TvxCssBox::GetActualLineHeight() {
    // A line height of 20px is used as 18: the factor is applied here and not to the stored text,
    // so it does not build up when children inherit the text.
    if (std::isnan(FUsed[uLineHeight]))
        FUsed[uLineHeight] = EvaluateBoxLength(GetLineHeight(), *this, false, FSize.Height) * cLineHeightFactor;
    return FUsed[uLineHeight];
}

float TvxCssBox::GetActualTextIndent() {
    if (std::isnan(FUsed[uTextIndent]))
        FUsed[uTextIndent] = EvaluateBoxLength(GetTextIndent(), *this, false, FSize.Width);
    return FUsed[uTextIndent];
}

// Index 0 is horizontal, 1 vertical. "2px 5px" gives 2 and 5; "3px" has no second length, so both
// are 3; a text without any length gives 0.
float TvxCssBox::BorderSpacing(int AIndex) {
    const String spacing = GetBorderSpacing();
    size_t end = 0;
    const String first = FirstLengthText(spacing, 0, &end);
    const String second = first.empty() ? String() : FirstLengthText(spacing, end);
    const String& chosen = AIndex == 1 && !second.empty() ? second : first;
    return chosen.empty() ? 0 : EvaluateBoxLength(chosen, *this, false, 1);
}

float TvxCssBox::GetActualBorderSpacingHorizontal() {
    if (std::isnan(FUsed[uBorderSpacingHorizontal])) FUsed[uBorderSpacingHorizontal] = BorderSpacing(0);
    return FUsed[uBorderSpacingHorizontal];
}

float TvxCssBox::GetActualBorderSpacingVertical() {
    if (std::isnan(FUsed[uBorderSpacingVertical])) FUsed[uBorderSpacingVertical] = BorderSpacing(1);
    return FUsed[uBorderSpacingVertical];
}

TFont& TvxCssBox::GetActualFont() {
    if (FActualFont) return *FActualFont;
    // The parent's font is ready or there is no parent, so ResolveFont goes no deeper than one
    // call.
    if (!FParentBox || FParentBox->FActualFont) {
        ResolveFont();
        return *FActualFont;
    }
    // Ancestors first, top down, without recursion: a deep document must not exhaust the stack.
    std::vector<TvxCssBox*> chain;
    // Collects this box and its ancestors up to the first one that has a font, or to the top.
    for (TvxCssBox* box = this; box && !box->FActualFont; box = box->FParentBox)
        chain.push_back(box);
    // From the topmost box down, so each ResolveFont finds its parent's font in place and does not
    // climb again.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        (*it)->ResolveFont();
    return *FActualFont;
}

void TvxCssBox::ResolveFont() {
    const float parent = FParentBox ? FontPointSize(FParentBox->GetActualFont()) : cDefaultPoints;
    struct TKeyword {
        const char16_t* FName;
        float FPoints;
    };
    // Fixed sizes in points, independent of the parent, unlike "smaller" and "larger" below.
    static constexpr TKeyword keywords[] = {{u"medium", 11}, {u"xx-small", 7}, {u"x-small", 8},  {u"small", 9},
                                            {u"large", 13},  {u"x-large", 14}, {u"xx-large", 15}};
    static const String cNone;
    const String* stored = FindPropertyValue(TvxCssPropertyName::FontSize);
    const String& size = stored ? *stored : cNone;
    // Neighbouring boxes mostly ask the same: the points of the last size and parent are kept.
    thread_local struct {
        String FSize;
        float FParent = 0, FPoints = 0;
        bool FKnown = false;
    } last;
    // Below zero means not decided yet. The kept result is reused only when both the text and the
    // parent's size agree, since "larger" or a percentage gives other points under another parent.
    float points = -1;
    if (last.FKnown && last.FParent == parent && last.FSize == size) {
        points = last.FPoints;
    } else {
        // A missing size means the default and not the parent's size: taking over the parent's
        // size is the work of InheritFrom, which has to run before the font is asked for.
        if (size.empty()) points = cDefaultPoints;
        for (const TKeyword& k : keywords)
            if (size == k.FName) points = k.FPoints;
        // Two points either way: under a parent of 11, "smaller" gives 9 and "larger" 13.
        if (size == u"smaller") points = parent - 2;
        if (size == u"larger") points = parent + 2;
        // In points: a pixel counts three quarters of a point.
        if (points < 0) points = EvaluateLength(size, {}, true, parent, parent, true);
        // Repeated "smaller" or a tiny length would leave no usable font. Under a parent of 3,
        // "smaller" comes to 1 and is replaced by 11.
        if (points <= 1 || !std::isfinite(points)) points = cDefaultPoints;
        last.FSize = size, last.FParent = parent, last.FPoints = points, last.FKnown = true;
    }
    TFontStyles style;
    // Oblique is shown as italic, and below bolder as bold; other weights are drawn as normal.
    if (FFontStyle == TvxCssFontStyle::Italic || FFontStyle == TvxCssFontStyle::Oblique) style.Include(fsItalic);
    if (FFontWeight == TvxCssFontWeight::Bold || FFontWeight == TvxCssFontWeight::Bolder) style.Include(fsBold);
    const String* family = FindPropertyValue(TvxCssPropertyName::FontFamily);
    FActualFont = TvxFontsUtils::GetFont(family ? *family : cNone, style, points);
}

// The topmost box stands in for its own parent.
TFont& TvxCssBox::GetActualParentFont() {
    return FParentBox ? FParentBox->GetActualFont() : GetActualFont();
}

float TvxCssBox::GetEmHeight() {
    // The font, once resolved, stays the box's font, and its line spacing stays the same.
    if (std::isnan(FUsed[uEmHeight])) FUsed[uEmHeight] = TvxFontsUtils::GetLineSpacing(GetActualFont());
    return FUsed[uEmHeight];
}

// ---------------------------------------------------------------- predicates

bool TvxCssBox::GetIsClickable() const {
    // An a element that carries an id does not count as clickable, even when it has an href.
    return FHtmlTag && FHtmlTag->GetName() == u"a" && !FHtmlTag->HasAttribute(u"id");
}

String TvxCssBox::GetHrefLink() const {
    return GetAttribute(u"href");
}

bool TvxCssBox::IsImage() const {
    // Exactly one word that is an image; an image among text does not count.
    return FBoxWords.Count() == 1 && FBoxWords[0]->GetIsImage();
}

bool TvxCssBox::IsSpaceOrEmpty() const {
    // A box without words never enters the loop and so counts as empty.
    for (const IvxCssRect& word : FBoxWords)
        if (!word->GetIsSpaces()) return false;
    return true;
}

int TvxCssBox::GetListItemNumber() const {
    if (!FParentBox) return 0;
    const bool reversed = !FParentBox->GetAttribute(u"reversed").empty();
    int number = 0;
    // A start value that is a number is taken as it is, also for a reversed list. Otherwise
    // counting begins at 1, or for a reversed list at the number of items, so that it ends at 1.
    if (!TryStrToInt(FParentBox->GetAttribute(u"start"), number)) {
        number = 1;
        if (reversed) {
            number = 0;
            for (const auto& child : FParentBox->FBoxes)
                if (child->FDisplay == TvxCssDisplay::ListItem) ++number;
        }
    }
    // Only list items before this box move the number; other children are passed over. In a
    // reversed list of three, the second item gets 3 - 1 = 2; with start 5 and normal order it
    // gets 6.
    for (const auto& child : FParentBox->FBoxes) {
        if (child.get() == this) break;
        if (child->FDisplay == TvxCssDisplay::ListItem) number += reversed ? -1 : 1;
    }
    return number;
}

TvxAlphaColor SelectionBackColor(TvxAlphaColor AContainerColor, bool AForImage) {
    // An opaque colour would hide a selected image, so for images the alpha is capped: 0xFF3399FF
    // becomes 0xB43399FF. A colour that is already more transparent stays as it is, and a
    // container colour of zero means none was given.
    constexpr TvxAlphaColor cMaxImageAlpha = 0xB4;
    TvxAlphaColor color = AContainerColor ? AContainerColor : cDefaultSelectionBackColor;
    if (AForImage && (color >> 24) > cMaxImageAlpha) color = (color & 0xFFFFFF) | (cMaxImageAlpha << 24);
    return color;
}

// Without a selection colour from the document, selected text keeps its own.
TvxAlphaColor SelectionForeColor(TvxAlphaColor AContainerColor, TvxAlphaColor AActualColor) {
    return AContainerColor ? AContainerColor : AActualColor;
}

// ---------------------------------------------------------------- subclasses

TvxCssBoxHr::TvxCssBoxHr(TvxCssBox* AParentBox, std::shared_ptr<IvxHtmlTag> ATag)
    : TvxCssBox(AParentBox, std::move(ATag)) {
    // Set on creation, so a rule takes a line of its own even if no style sheet says so.
    SetDisplay(TvxCssDisplay::Block);
}
