/*
 * Three settings frames, for outline, fill and font, built on a common base that supplies the
 * title and the captioned rows. Refresh makes a private working copy of the style to show and
 * loads it into the controls with FUpdating set, so that the change handlers ignore it. A user's
 * choice is written into that copy and then sent to the annotator with UpdateSelection.
 * ForceApplyStyle puts the selection's style in front of the annotator's current one until it is
 * called with null.
 */
#include "share/annotation/FMX.vxAnnotationMenus.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "share/annotation/FMX.vxAnnotationToolLogic.h"

namespace {

constexpr float cFrameWidth = TFrameAnnotationSettings::cWidth, cTitleHeight = 22, cRowHeight = 26, cCaptionWidth = 70;

// The style a frame shows: a copy of the forced one, else of the annotator's current one, else the default.
template <class P, class F> P ShownStyle(const P& lForced, const P& lCurrent, F&& lDefault) {
    // Starting from a new default object means the result can be edited freely: a change reaches
    // the annotator only when a frame sends it. With both sources null the default stays as it is.
    P out = lDefault();
    if (lForced)
        out->Assign(*lForced);
    else if (lCurrent)
        out->Assign(*lCurrent);
    return out;
}

} // namespace

// ---------------------------------------------------------------- common

TFrameAnnotationSettings::TFrameAnnotationSettings(TComponent* AOwner, const String& lName, const String& lTitle,
                                                   float lHeight)
    : TLayout(AOwner) {
    SetName(lName);
    SetSize(cFrameWidth, lHeight);
    LabelTitle = new TLabel(this);
    LabelTitle->SetName(u"LabelTitle");
    LabelTitle->SetParent(this);
    LabelTitle->SetBounds(6, 2, cFrameWidth - 12, cTitleHeight - 2);
    LabelTitle->SetText(Tr(lTitle));
    TFont bold = LabelTitle->GetFont();
    bold.Style = TFontStyles{fsBold};
    LabelTitle->SetFont(bold);
}

void TFrameAnnotationSettings::SetAnnotator(TvxAnnotator* lAnnotator) {
    // Stores the pointer without owning it and redraws nothing; the controls show the new
    // annotator's style after the next Refresh.
    FAnnotator = lAnnotator;
}

// Adds a caption and a control side by side, both owned by the frame. The control starts at 6 + 70
// = 76 and keeps a right margin of 6. Rows are 26 apart with controls 22 high, so the outline rows
// start at 22 and 48.
template <class T> T* TFrameAnnotationSettings::AddRow(const String& lName, const String& lCaption, float lTop) {
    auto* caption = new TLabel(this);
    caption->SetParent(this);
    caption->SetBounds(6, lTop, cCaptionWidth, cRowHeight - 4);
    caption->SetText(Tr(lCaption));
    auto* control = new T(this);
    control->SetName(lName);
    control->SetParent(this);
    control->SetBounds(6 + cCaptionWidth, lTop, cFrameWidth - 12 - cCaptionWidth, cRowHeight - 4);
    return control;
}

// ---------------------------------------------------------------- outline

TFrameAnnotationStrokeSettings::TFrameAnnotationStrokeSettings(TComponent* AOwner)
    : TFrameAnnotationSettings(AOwner, u"FrameAnnotationStrokeSettings", u"Outline Style",
                               cTitleHeight + 2 * cRowHeight + 4) {
    ComboColorBoxStrokeColor = AddRow<TvxComboColorBox>(u"ComboColorBoxStrokeColor", u"Color", cTitleHeight);
    ComboBoxStrokeWidth = AddRow<TComboBox>(u"ComboBoxStrokeWidth", u"Width", cTitleHeight + cRowHeight);
    ComboBoxStrokeWidth->DropDownCount = 10;
    ComboColorBoxStrokeColor->OnChange = [this](TObject*) {
        Guarded(this, u"ComboColorBoxStrokeColorChange", [&] {
            if (FUpdating || !FStyle) return;
            const TAlphaColor c = ComboColorBoxStrokeColor->GetColor();
            // An unchanged colour is normally dropped, but when ManyShapes() holds it is sent all
            // the same, because the frame can show just one style for the whole selection.
            if (c == FStyle->GetColor() && !ManyShapes()) return;
            FStyle->SetColor(c);
            Apply();
        });
    };
    ComboBoxStrokeWidth->OnChange = [this](TObject*) {
        Guarded(this, u"ComboBoxStrokeWidthChange", [&] {
            const int index = ComboBoxStrokeWidth->GetItemIndex();
            // The index is checked against FWidths because the box can have no item chosen, and
            // the width is read from that list and not from the item's text.
            if (FUpdating || !FStyle || index < 0 || size_t(index) >= FWidths.size()) return;
            const float w = float(FWidths[size_t(index)]);
            if (w == FStyle->GetWidth() && !ManyShapes()) return;
            FStyle->SetWidth(w);
            Apply();
        });
    };
}

void TFrameAnnotationStrokeSettings::ForceApplyStyle(const PvxAnnotationPen& lStyle) {
    // Null takes the forced style away, and the frame shows the annotator's current style again.
    FForced = lStyle;
    Refresh();
}

void TFrameAnnotationStrokeSettings::Refresh() {
    // Replaces the working copy, so an edit that was not sent to an annotator is lost here.
    // Without an annotator or a forced style it is a black pen of width 3.
    FStyle = ShownStyle(FForced, FAnnotator ? FAnnotator->CurrentLineStyle() : nullptr,
                        [] { return NewAnnotationPen(TAlphaColors::Black, 3); });
    FUpdating = true;
    ComboColorBoxStrokeColor->SetColor(FStyle->GetColor());
    // The choices depend on the mode and the present width, so the list is rebuilt each time.
    // FWidths and the items must keep the same order, since OnChange uses the item index to look
    // up the width.
    FWidths = StrokeWidthChoices(FAnnotator ? FAnnotator->GetAnnotationMode() : amPen, FStyle->GetWidth());
    ComboBoxStrokeWidth->BeginUpdate();
    ComboBoxStrokeWidth->Clear();
    // The second argument is true only for a 20 that ends the list: with 10, 20, 30 the 20 gets
    // false, with 10, 20 it gets true.
    for (size_t i = 0; i < FWidths.size(); ++i)
        ComboBoxStrokeWidth->AddItem(StrokeWidthText(FWidths[i], FWidths[i] == 20 && i + 1 == FWidths.size()));
    ComboBoxStrokeWidth->EndUpdate();
    ComboBoxStrokeWidth->SetItemIndex(StrokeWidthIndex(FWidths, FStyle->GetWidth()));
    FUpdating = false;
}

void TFrameAnnotationStrokeSettings::Close() {
    // DropDown() is called only while the list is open, here to fold it up.
    if (ComboColorBoxStrokeColor->GetDroppedDown()) ComboColorBoxStrokeColor->DropDown();
    ComboBoxStrokeWidth->CloseDropDown();
}

void TFrameAnnotationStrokeSettings::Apply() {
    if (FAnnotator) FAnnotator->UpdateSelection(FStyle.get(), nullptr, nullptr);
}

// ---------------------------------------------------------------- fill

TFrameAnnotationFillSetting::TFrameAnnotationFillSetting(TComponent* AOwner)
    : TFrameAnnotationSettings(AOwner, u"FrameAnnotationFillSetting", u"Fill Style", cTitleHeight + cRowHeight + 4) {
    ComboColorBoxFill = AddRow<TvxComboColorBox>(u"ComboColorBoxFill", u"Color", cTitleHeight);
    ComboColorBoxFill->OnChange = [this](TObject*) {
        Guarded(this, u"ComboColorBoxFillChange", [&] {
            if (FUpdating || !FStyle) return;
            const TAlphaColor c = ComboColorBoxFill->GetColor();
            // Compares with the shown colour, not the stored one. A clear brush may still hold
            // black: GetColor() gives 0 for it, so picking black counts as a change and turns the
            // fill on.
            if (c == GetColor() && !ManyShapes()) return;
            // No colour is no fill.
            FStyle->SetColor(c);
            FStyle->SetStyle(c == 0 ? bsClear : bsSolid);
            if (FAnnotator) FAnnotator->UpdateSelection(nullptr, FStyle.get(), nullptr);
        });
    };
}

TAlphaColor TFrameAnnotationFillSetting::GetColor() const {
    // Colour 0 stands for no fill, and also for a frame that has no style yet.
    return !FStyle || FStyle->GetStyle() == bsClear ? 0 : FStyle->GetColor();
}

void TFrameAnnotationFillSetting::ForceApplyStyle(const PvxAnnotationBrush& lStyle) {
    FForced = lStyle;
    Refresh();
}

void TFrameAnnotationFillSetting::Refresh() {
    // The default brush is set to solid explicitly, so with nothing else to show the box displays
    // black and not an empty fill.
    FStyle = ShownStyle(FForced, FAnnotator ? FAnnotator->CurrentFillStyle() : nullptr, [] {
        PvxAnnotationBrush b = NewAnnotationBrush(TAlphaColors::Black);
        b->SetStyle(bsSolid);
        return b;
    });
    FUpdating = true;
    ComboColorBoxFill->SetColor(GetColor());
    FUpdating = false;
}

void TFrameAnnotationFillSetting::Close() {
    if (ComboColorBoxFill->GetDroppedDown()) ComboColorBoxFill->DropDown();
}

// ---------------------------------------------------------------- font

TFrameAnnotationFontSettings::TFrameAnnotationFontSettings(TComponent* AOwner)
    : TFrameAnnotationSettings(AOwner, u"FrameAnnotationFontSettings", u"Font Style",
                               cTitleHeight + 2 * cRowHeight + 4) {
    ComboColorBoxFontColor = AddRow<TvxComboColorBox>(u"ComboColorBoxFontColor", u"Color", cTitleHeight);
    ComboBoxFontSize = AddRow<TComboBox>(u"ComboBoxFontSize", u"Size", cTitleHeight + cRowHeight);
    ComboBoxFontSize->DropDownCount = 10;
    // The sizes are fixed, so unlike the stroke widths they are filled in once, and an item's
    // index is directly the index into cAnnotationFontSizes.
    for (const int32_t size : cAnnotationFontSizes)
        ComboBoxFontSize->AddItem(StrokeWidthText(size, false));
    ComboColorBoxFontColor->OnChange = [this](TObject*) {
        Guarded(this, u"ComboColorBoxFontColorChange", [&] {
            if (FUpdating || !FFormat) return;
            const TAlphaColor c = ComboColorBoxFontColor->GetColor();
            if (c == FFormat->GetColor() && !ManyShapes()) return;
            FFormat->SetColor(c);
            // A new colour goes to the selection alone; the size handler below passes true and
            // sets the annotator's font style as well.
            Apply(false);
        });
    };
    ComboBoxFontSize->OnChange = [this](TObject*) {
        Guarded(this, u"ComboBoxFontSizeChange", [&] {
            const int index = ComboBoxFontSize->GetItemIndex();
            if (FUpdating || !FFormat || index < 0 || index >= int(std::size(cAnnotationFontSizes))) return;
            const float size = float(cAnnotationFontSizes[index]);
            if (size == FFormat->GetSize() && !ManyShapes()) return;
            FFormat->SetSize(size);
            Apply(true);
        });
    };
}

void TFrameAnnotationFontSettings::ForceApplyStyle(const PvxAnnotationTextFont& lStyle) {
    FForced = lStyle;
    Refresh();
}

void TFrameAnnotationFontSettings::Refresh() {
    FFormat = ShownStyle(FForced, FAnnotator ? FAnnotator->CurrentFontStyle() : nullptr,
                         [] { return NewAnnotationTextFont(); });
    // Setting the colour and the index may raise OnChange, which would otherwise send the style
    // just loaded straight back to the selection.
    FUpdating = true;
    ComboColorBoxFontColor->SetColor(FFormat->GetColor());
    ComboBoxFontSize->SetItemIndex(FontSizeIndex(FFormat->GetSize()));
    FUpdating = false;
}

void TFrameAnnotationFontSettings::Close() {
    if (ComboColorBoxFontColor->GetDroppedDown()) ComboColorBoxFontColor->DropDown();
    ComboBoxFontSize->CloseDropDown();
}

void TFrameAnnotationFontSettings::Apply(bool lSetFontStyle) {
    if (!FAnnotator) return;
    // The whole format is handed over, so a change of size passes on the frame's colour too. It is
    // set before the selection is updated with the same format.
    if (lSetFontStyle) FAnnotator->SetFontStyle(*FFormat);
    FAnnotator->UpdateSelection(nullptr, nullptr, FFormat.get());
}
