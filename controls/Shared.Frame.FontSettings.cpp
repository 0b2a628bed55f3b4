/*
 * Builds the chooser's rows in code and keeps three things in step: the stored colour, size and
 * style set, the controls that show them, and the height of the frame. A user's choice goes from a
 * control's event to the matching setter, which stores the value, writes it back to the controls
 * under FUpdating and then calls the change event. Values set by the program take the same
 * setters, so they are reported as well. Which rows are shown is held in two selection sets, and
 * each change there ends in UpdateLayoutSelections, which sums the visible rows into a new height.
 */
#include "controls/Shared.Frame.FontSettings.h"

#include <cmath>

#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

constexpr float cRowHeight = 32;
constexpr float cTitleHeight = 24;

} // namespace

// The controls must exist before anything else, since the setters touch them without a null check.
// The three values are assigned directly rather than through their setters, so UpdateControls has
// to carry them to the controls, and FillSizes must run before it or there would be no size row to
// select.
TFrameFontSettings::TFrameFontSettings(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameFontSettings");
    BuildControls();
    SetShowSample(false);
    SetFontPropertySelections(TFontPropertySelections{fpsSize, fpsColor});
    SetFontStyleSelections(TFontStyleSelections{fssBold, fssItalic, fssUnderline});
    FFontColor = TFontSettings::DefaultFontColor;
    FFontSize = TFontSettings::DefaultFontSize;
    FFontStyles = TFontStyles();
    FillSizes();
    UpdateControls();
    // Registered last, when the size list that OnChangeLanguage refills is already there.
    UILanguage().RegisterComponent(this, true);
}

TFrameFontSettings::~TFrameFontSettings() {
    UILanguage().UnregisterComponent(this);
}

// The position is set before the alignment because among top-aligned siblings lTop decides only
// the order; the alignment then sets the real place. The row is added to PanelMain, so that panel
// must have been created.
TvxLayout* TFrameFontSettings::AddRow(const char16_t* lName, float lTop) {
    auto* row = new TvxLayout(this);
    row->SetName(lName);
    row->SetParent(PanelMain);
    row->SetPosition({0, lTop});
    row->SetAlign(TAlignLayout::Top);
    row->SetHeight(cRowHeight);
    row->GetPadding().SetRect({32, 4, 4, 4});
    return row;
}

// Makes one style row and hands its three controls back through the reference parameters. lName
// must begin with the 11 characters of "LayoutStyle": "LayoutStyleBold" gives the part "Bold" and
// so the names "ImageCheckBoxBold" and "LabelStyleBold".
void TFrameFontSettings::AddStyleRow(TvxLayout*& lRow, TvxCheckBox*& lBox, TvxLabel*& lLabel, const char16_t* lName,
                                     const char16_t* lText, TFontStyle lStyle, float lTop) {
    lRow = AddRow(lName, lTop);
    // The row's name less "LayoutStyle" names its parts.
    const String part = String(lName).substr(11);
    lBox = new TvxCheckBox(this);
    lBox->SetName(u"ImageCheckBox" + part);
    lBox->SetParent(lRow);
    lBox->SetAlign(TAlignLayout::Left);
    lBox->SetWidth(24);
    // The tag carries the style, so one StyleCheckChange serves all four boxes.
    lBox->SetTag(int(lStyle));
    lBox->OnChange = MakeMethod(this, &TFrameFontSettings::StyleCheckChange);
    lLabel = new TvxLabel(this);
    lLabel->SetName(u"LabelStyle" + part);
    lLabel->SetParent(lRow);
    lLabel->SetAlign(TAlignLayout::Client);
    lLabel->GetMargins().SetLeft(6);
    lLabel->SetText(lText);
    // A label takes no mouse input by default; without this its OnClick would not come.
    lLabel->SetHitTest(true);
    // StyleLabelClick finds the box to toggle through this link.
    lLabel->SetTagObject(lBox);
    lLabel->OnClick = MakeMethod(this, &TFrameFontSettings::StyleLabelClick);
}

void TFrameFontSettings::BuildControls() {
    SetSize(176, 311);
    PanelMain = new TvxPanel(this);
    PanelMain->SetName(u"PanelMain");
    PanelMain->SetParent(this);
    PanelMain->SetAlign(TAlignLayout::Client);
    const auto title = [&](TvxRectangle*& lRect, TvxLabel*& lLabel, const char16_t* lName, const char16_t* lText,
                           float lTop) {
        lRect = new TvxRectangle(this);
        lRect->SetName(String(u"Rectangle") + lName);
        lRect->SetParent(PanelMain);
        lRect->SetPosition({0, lTop});
        lRect->SetAlign(TAlignLayout::Top);
        lRect->SetHeight(cTitleHeight);
        // Fill and outline share one colour, so the title bar shows no border.
        lRect->SetFillColor(0xFFE5E5E5);
        lRect->SetStrokeColor(0xFFE5E5E5);
        lLabel = new TvxLabel(this);
        lLabel->SetName(String(u"Label") + lName);
        lLabel->SetParent(lRect);
        lLabel->SetAlign(TAlignLayout::Client);
        lLabel->GetMargins().SetLeft(6);
        lLabel->SetText(lText);
        TFont bold = lLabel->GetFont();
        bold.Style = TFontStyles{fsBold};
        lLabel->SetFont(bold);
    };
    // Top-aligned rows keep the order of their positions.
    float order = 0;
    // Yields 0, 100, 200 and so on, one value for each title or row, so the order of the calls
    // below is the order on screen. The step of 100 is no height: a title is 24 and a row 32 high.
    const auto next = [&] { return 100 * order++; };
    title(RectangleFontTitle, LabelFontTitle, u"FontTitle", u"Font", next());
    LayoutFontFamily = AddRow(u"LayoutFontFamily", next());
    ComboBoxFontFamily = new TvxComboBox(this);
    ComboBoxFontFamily->SetName(u"ComboBoxFontFamily");
    ComboBoxFontFamily->SetParent(LayoutFontFamily);
    ComboBoxFontFamily->SetAlign(TAlignLayout::Client);
    ComboBoxFontFamily->OnClosePopup = MakeMethod(this, &TFrameFontSettings::ComboBoxFontSizeClosePopup);
    LayoutFontSize = AddRow(u"LayoutFontSize", next());
    ComboBoxFontSize = new TvxComboBox(this);
    ComboBoxFontSize->SetName(u"ComboBoxFontSize");
    ComboBoxFontSize->SetParent(LayoutFontSize);
    ComboBoxFontSize->SetAlign(TAlignLayout::Client);
    ComboBoxFontSize->SetStyleLookup(u"comboboxstyle");
    ComboBoxFontSize->OnClosePopup = MakeMethod(this, &TFrameFontSettings::ComboBoxFontSizeClosePopup);
    LayoutFontColor = AddRow(u"LayoutFontColor", next());
    ComboColorBoxFontColor = new TvxComboColorBox(this);
    ComboColorBoxFontColor->SetName(u"ComboColorBoxFontColor");
    ComboColorBoxFontColor->SetParent(LayoutFontColor);
    ComboColorBoxFontColor->SetAlign(TAlignLayout::Client);
    // Set before the handler is attached, so this first colour does not run
    // ComboColorBoxFontColorChange while FFontColor is still 0.
    ComboColorBoxFontColor->SetColor(TFontSettings::DefaultFontColor);
    ComboColorBoxFontColor->OnChange = MakeMethod(this, &TFrameFontSettings::ComboColorBoxFontColorChange);
    title(RectangleStyleTitle, LabelStyleTitle, u"StyleTitle", u"Style", next());
    LabelStyleTitle->SetStyleLookup(u"LabelStyleTitle");
    AddStyleRow(LayoutStyleBold, ImageCheckBoxBold, LabelStyleBold, u"LayoutStyleBold", u"Bold", fsBold, next());
    AddStyleRow(LayoutStyleItalic, ImageCheckBoxItalic, LabelStyleItalic, u"LayoutStyleItalic", u"Italic", fsItalic,
                next());
    AddStyleRow(LayoutStyleUnderline, ImageCheckBoxUnderline, LabelStyleUnderline, u"LayoutStyleUnderline",
                u"Underline", fsUnderline, next());
    AddStyleRow(LayoutStyleStrikeOut, ImageCheckBoxStrikeOut, LabelStyleStrikeOut, u"LayoutStyleStrikeOut",
                u"Strike Out", fsStrikeOut, next());
    RectangleSampleText = new TvxRectangle(this);
    RectangleSampleText->SetName(u"RectangleSampleText");
    RectangleSampleText->SetParent(PanelMain);
    // Takes what the top-aligned rows leave free, so it needs no position of its own.
    RectangleSampleText->SetAlign(TAlignLayout::Client);
    RectangleSampleText->SetFillColor(0xFFE5E5E5);
    LabelSample = new TvxLabel(this);
    LabelSample->SetName(u"LabelSample");
    LabelSample->SetParent(RectangleSampleText);
    LabelSample->SetAlign(TAlignLayout::Client);
    LabelSample->SetTextAlign(TTextAlign::Center);
    LabelSample->SetWordWrap(false);
    LabelSample->SetText(u"Sample Text");
}

// Rebuilds the list with translated texts. Clearing loses the selection, so its index is saved
// first and restored afterwards; the sizes come in the same order each time, so the index still
// means the same size.
void TFrameFontSettings::FillSizes() {
    const int selected = ComboBoxFontSize->GetItemIndex();
    ComboBoxFontSize->Clear();
    // Both ends are included. The setters use the table's index directly as the row's index, which
    // holds only while the lowest table index is 0.
    for (int32_t i = TFontSettings::GetMinFontSizeIndex(); i <= TFontSettings::GetMaxFontSizeIndex(); ++i) {
        const int32_t size = TFontSettings::GetFontSizeByIndex(i);
        TListBoxItem* item = ComboBoxFontSize->AddItem(IntToStr(size) + u" " + TLanguage::TranslateText(u"Points"));
        // The handler reads the size from the tag, so the translated text never has to be parsed.
        item->SetTag(size);
    }
    if (selected >= 0) ComboBoxFontSize->SetItemIndex(selected);
}

void TFrameFontSettings::OnChangeLanguage(TObject* /*Sender*/) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // The former value is restored instead of false, so an update nested in another one does
        // not end the outer one early.
        const bool updating = FUpdating;
        FUpdating = true;
        FillSizes();
        FUpdating = updating;
    });
}

// An equal colour returns at once, without an event. Otherwise the field is stored before the
// event is raised, so a listener calling GetFontColor already gets the new colour.
void TFrameFontSettings::SetFontColor(TAlphaColor v) {
    Guarded(this, u"SetFontColor", [&] {
        if (v == FFontColor) return;
        FFontColor = v;
        const bool updating = FUpdating;
        FUpdating = true;
        ComboColorBoxFontColor->SetColor(v);
        FUpdating = updating;
        if (OnChangeFontColor) OnChangeFontColor(this, v);
    });
}

// Stores the exact size and shows it in the sample; only the choice of the list row works with a
// rounded value. The event carries the unrounded size.
void TFrameFontSettings::SetFontSize(float v) {
    Guarded(this, u"SetFontSize", [&] {
        if (v == FFontSize) return;
        FFontSize = v;
        TFont font = LabelSample->GetFont();
        font.Size = v;
        LabelSample->SetFont(font);
        // Halves round away from zero: 10.4 is looked up as 10, 10.5 as 11.
        const int32_t index = TFontSettings::IndexOfFontSize(int32_t(std::lround(v)));
        // Without a matching row the list keeps its selection, while the new size is still stored
        // and reported.
        if (index >= 0 && index < ComboBoxFontSize->GetCount()) {
            const bool updating = FUpdating;
            FUpdating = true;
            ComboBoxFontSize->SetItemIndex(index);
            FUpdating = updating;
        }
        if (OnChangeFontSize) OnChangeFontSize(this, v);
    });
}

// Replaces the whole set at once and raises a single event, however many styles differ.
void TFrameFontSettings::SetFontStyles(TFontStyles v) {
    Guarded(this, u"SetFontStyles", [&] {
        if (v == FFontStyles) return;
        FFontStyles = v;
        TFont font = LabelSample->GetFont();
        font.Style = v;
        LabelSample->SetFont(font);
        const bool updating = FUpdating;
        // The boxes change one after another; the mark makes StyleCheckChange ignore them, so none
        // of these steps is taken for a click.
        FUpdating = true;
        ImageCheckBoxBold->SetIsChecked(v.Contains(fsBold));
        ImageCheckBoxItalic->SetIsChecked(v.Contains(fsItalic));
        ImageCheckBoxUnderline->SetIsChecked(v.Contains(fsUnderline));
        ImageCheckBoxStrikeOut->SetIsChecked(v.Contains(fsStrikeOut));
        FUpdating = updating;
        if (OnChangeFontStyle) OnChangeFontStyle(this, v);
    });
}

namespace {

// Returns the set with one member added or removed: {fssBold, fssItalic} with fssItalic off gives
// {fssBold}. It works on a copy, and must: the selection setters compare the new set with their
// field and would see no change if the field itself had been altered.
template <class S, class E> S With(S lSet, E lMember, bool lOn) {
    return lOn ? lSet.Include(lMember) : lSet.Exclude(lMember);
}

} // namespace

void TFrameFontSettings::SetShowFontFamily(bool v) {
    SetFontPropertySelections(With(FFontPropertySelections, fpsFamily, v));
}

void TFrameFontSettings::SetShowFontSize(bool v) {
    SetFontPropertySelections(With(FFontPropertySelections, fpsSize, v));
}

void TFrameFontSettings::SetShowFontColor(bool v) {
    SetFontPropertySelections(With(FFontPropertySelections, fpsColor, v));
}

void TFrameFontSettings::SetShowBold(bool v) {
    SetFontStyleSelections(With(FFontStyleSelections, fssBold, v));
}

void TFrameFontSettings::SetShowItalic(bool v) {
    SetFontStyleSelections(With(FFontStyleSelections, fssItalic, v));
}

void TFrameFontSettings::SetShowUnderline(bool v) {
    SetFontStyleSelections(With(FFontStyleSelections, fssUnderline, v));
}

void TFrameFontSettings::SetShowStrikeOut(bool v) {
    SetFontStyleSelections(With(FFontStyleSelections, fssStrikeOut, v));
}

// Unlike the selection setters it does not stop at an equal value, so the height is computed again
// on each call.
void TFrameFontSettings::SetShowSample(bool v) {
    Guarded(this, u"SetShowSample", [&] {
        FShowSample = v;
        RectangleSampleText->SetVisible(v);
        UpdateLayoutSelections();
    });
}

// The visibility of the rows has to be set before UpdateLayoutSelections, which reads it back from
// the rows and not from the set. An empty set hides the "Font" title too.
void TFrameFontSettings::SetFontPropertySelections(TFontPropertySelections v) {
    Guarded(this, u"SetFontPropertySelections", [&] {
        if (v == FFontPropertySelections) return;
        FFontPropertySelections = v;
        LayoutFontFamily->SetVisible(v.Contains(fpsFamily));
        LayoutFontSize->SetVisible(v.Contains(fpsSize));
        LayoutFontColor->SetVisible(v.Contains(fpsColor));
        UpdateLayoutSelections();
    });
}

void TFrameFontSettings::SetFontStyleSelections(TFontStyleSelections v) {
    Guarded(this, u"SetFontStyleSelections", [&] {
        if (v == FFontStyleSelections) return;
        FFontStyleSelections = v;
        LayoutStyleBold->SetVisible(v.Contains(fssBold));
        LayoutStyleItalic->SetVisible(v.Contains(fssItalic));
        LayoutStyleUnderline->SetVisible(v.Contains(fssUnderline));
        LayoutStyleStrikeOut->SetVisible(v.Contains(fssStrikeOut));
        UpdateLayoutSelections();
    });
}

// Adds up the visible rows and gives the sum to the frame and its panel. A title counts, and is
// shown, only while its group has a visible row. With the constructor's choice that is 3 * 32 + 24
// for the styles, 2 * 32 + 24 for size and colour, and 4 more: 212.
void TFrameFontSettings::UpdateLayoutSelections() {
    float height = 0;
    bool anyStyle = false;
    for (TvxLayout* row : {LayoutStyleBold, LayoutStyleItalic, LayoutStyleUnderline, LayoutStyleStrikeOut})
        if (row->GetVisible()) {
            height += row->GetHeight();
            anyStyle = true;
        }
    RectangleStyleTitle->SetVisible(anyStyle);
    if (anyStyle) height += RectangleStyleTitle->GetHeight();
    bool anyFont = false;
    for (TvxLayout* row : {LayoutFontFamily, LayoutFontSize, LayoutFontColor})
        if (row->GetVisible()) {
            height += row->GetHeight();
            anyFont = true;
        }
    RectangleFontTitle->SetVisible(anyFont);
    if (anyFont) height += RectangleFontTitle->GetHeight();
    if (RectangleSampleText->GetVisible()) height += RectangleSampleText->GetHeight();
    height += 4;
    SetHeight(height);
    PanelMain->SetHeight(height);
}

void TFrameFontSettings::Close() {
    Guarded(this, u"Close", [&] {
        if (ComboColorBoxFontColor->GetDroppedDown()) ComboColorBoxFontColor->DropDown();
        if (ComboBoxFontSize->GetDroppedDown()) ComboBoxFontSize->CloseDropDown();
    });
}

// Carries the stored values to the controls without reporting anything. The sample label is left
// as it is.
void TFrameFontSettings::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] {
        const bool updating = FUpdating;
        FUpdating = true;
        ComboColorBoxFontColor->SetColor(FFontColor);
        const int32_t index = TFontSettings::IndexOfFontSize(int32_t(std::lround(FFontSize)));
        // The size list may hold no row for this size; the selection then stays unchanged.
        if (index >= 0 && index < ComboBoxFontSize->GetCount()) ComboBoxFontSize->SetItemIndex(index);
        ImageCheckBoxBold->SetIsChecked(FFontStyles.Contains(fsBold));
        ImageCheckBoxItalic->SetIsChecked(FFontStyles.Contains(fsItalic));
        ImageCheckBoxUnderline->SetIsChecked(FFontStyles.Contains(fsUnderline));
        ImageCheckBoxStrikeOut->SetIsChecked(FFontStyles.Contains(fsStrikeOut));
        FUpdating = updating;
    });
}

// Runs when the list closes, whether or not another row was picked: SetFontSize drops an unchanged
// size, and without a selected row nothing happens.
void TFrameFontSettings::ComboBoxFontSizeClosePopup(TObject* /*Sender*/) {
    Guarded(this, u"ComboBoxFontSizeClosePopup", [&] {
        if (const TListBoxItem* item = ComboBoxFontSize->GetSelected()) SetFontSize(float(item->GetTag()));
    });
}

void TFrameFontSettings::ComboColorBoxFontColorChange(TObject* /*Sender*/) {
    Guarded(this, u"ComboColorBoxFontColorChange", [&] {
        // Only a colour picked by the user passes; one written by SetFontColor or UpdateControls
        // arrives with FUpdating set.
        if (!FUpdating) SetFontColor(ComboColorBoxFontColor->GetColor());
    });
}

void TFrameFontSettings::StyleCheckChange(TObject* Sender) {
    Guarded(this, u"StyleCheckChange", [&] {
        if (FUpdating) return;
        const auto* box = dynamic_cast<TvxCheckBox*>(Sender);
        if (!box) return;
        // Only the style of this box changes and the others stay: {fsBold} with the italic box
        // checked becomes {fsBold, fsItalic}. A style whose row is hidden is kept as well.
        SetFontStyles(With(FFontStyles, TFontStyle(box->GetTag()), box->GetIsChecked()));
    });
}

// Toggles the box only; its change event then leads through StyleCheckChange to SetFontStyles, so
// label and box share one path. A sender that is no label, or has no box linked, is ignored.
void TFrameFontSettings::StyleLabelClick(TObject* Sender) {
    Guarded(this, u"StyleLabelClick", [&] {
        const auto* label = dynamic_cast<TvxLabel*>(Sender);
        if (auto* box = label ? dynamic_cast<TvxCheckBox*>(label->GetTagObject()) : nullptr)
            box->SetIsChecked(!box->GetIsChecked());
    });
}
