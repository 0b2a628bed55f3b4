/*
 * Shows the meeting modes on two pages and reports the user's choice through two events. The
 * constructor builds one block for each entry of cPresetBlocks, and the entry's index ties block,
 * check box and mode type together. Checking a box raises OnPresetModeSelect but leaves the other
 * boxes alone; the marks follow when UpdateCheckBox is called with the mode that applies. Custom
 * rows are made from FModeList by UpdateControls and carry the mode's ID as text, which a click
 * turns back into a GUID for OnCustomModeSelect.
 */
#include "client/views/Shared.Frame.ModeSelect.h"

#include "client/views/HX.Frame.Build.h"
#include "client/views/HX.Frame.ImageList.h"
#include "client/views/Shared.Frame.CommonIconCell.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

constexpr float cBlockWidth = 380, cBlockHeight = 150, cGap = 12;

// The mode's ID as the list keeps it: 36 hexadecimal characters with hyphens, no braces.
String ModeIDText(const TGUID& lID) {
    // GUIDToString gives 38 characters with the braces; dropping the first and the last leaves 36.
    // ColoredCustomizedListBoxClick puts the braces back before it parses the text.
    const String braced = GUIDToString(lID);
    return braced.substr(1, braced.size() - 2);
}

TFixedMultiResBitmap* Picture(const char16_t* lName) {
    // The cast only drops the const of the image list's pointer; the picture remains the list's
    // and must not be changed or freed through it.
    return const_cast<TFixedMultiResBitmap*>(GetFrameImageList()->GetMultiResBitmap(lName));
}

} // namespace

TFrameShareModeSelect::TFrameShareModeSelect(TComponent* AOwner) : TFrame(AOwner) {
    SetName(u"FrameShareModeSelect");
    SetSize(800, 400);
    LayoutTab = Make<TvxLayout>(this, this, u"LayoutTab", TAlignLayout::Top, 32);
    ButtonPresets = Make<TvxButton>(this, LayoutTab, u"ButtonPresets", TAlignLayout::Left);
    ButtonPresets->SetWidth(120);
    ButtonPresets->SetText(u"Presets");
    ButtonCustomized = Make<TvxButton>(this, LayoutTab, u"ButtonCustomized", TAlignLayout::Left);
    ButtonCustomized->SetWidth(120);
    ButtonCustomized->GetMargins().SetLeft(4);
    ButtonCustomized->SetText(u"Custom Mode");
    ImageCustomMeetingMode = Make<TImage>(this, LayoutTab, u"ImageCustomMeetingMode", TAlignLayout::None);
    // Stays hidden: it only holds the picture that RefreshMeetingModeList hands to each custom
    // row.
    ImageCustomMeetingMode->SetVisible(false);
    if (const TFixedMultiResBitmap* icon = GetFrameImageList()->GetMultiResBitmap(u"ImageGeneralStorage"))
        ImageCustomMeetingMode->GetMultiResBitmap() = *icon;
    ButtonPresets->OnClick = [this](TObject*) { SetCurrentPageState(cpsPreset); };
    ButtonCustomized->OnClick = [this](TObject*) { SetCurrentPageState(cpsCustom); };

    LayoutPresets = Make<TvxLayout>(this, this, u"LayoutPresets", TAlignLayout::Client);
    LabelPresetsMessage = Make<TvxLabel>(this, LayoutPresets, u"LabelPresetsMessage", TAlignLayout::Top, 20);
    LabelPresetsMessage->SetVisible(false);
    FlowLayoutPresetContents = Make<TvxLayout>(this, LayoutPresets, u"FlowLayoutPresetContents", TAlignLayout::Client);
    for (size_t i = 0; i < cPresetBlockCount; ++i) {
        const TPresetBlock& b = cPresetBlocks[i];
        auto* block = Make<TvxLayout>(this, FlowLayoutPresetContents, b.Layout, TAlignLayout::None);
        block->SetSize(cBlockWidth, cBlockHeight);
        auto* check = Make<TvxImageCheckbox>(this, block, b.CheckBox, TAlignLayout::Left);
        check->SetWidth(32);
        check->SetNotSelectedBitmaps(Picture(u"ImageUserControlFocusOff"));
        check->SetSelectedBitmaps(Picture(u"ImageUserControlFocusOn"));
        // The tag is the index into cPresetBlocks, from which PresetCheckBoxChange finds the mode
        // type.
        check->SetTag(int(i));
        check->OnChange = MakeMethod(this, &TFrameShareModeSelect::PresetCheckBoxChange);
        auto* title = Make<TvxLabel>(this, block, nullptr, TAlignLayout::Top, 24);
        title->SetText(b.Title);
        title->SetStyleLookup(u"LargeLabelStyle");
        title->GetMargins().SetLeft(8);
        auto* text = Make<TvxLabel>(this, block, nullptr, TAlignLayout::Client);
        text->SetText(b.Description);
        text->SetWordWrap(true);
        text->GetMargins().SetLeft(8);
        // The hidden button of the block chooses it as its box does.
        auto* button = Make<TvxButton>(this, block, nullptr, TAlignLayout::None);
        button->SetVisible(false);
        button->OnClick = [check](TObject*) { check->SetIsChecked(true); };
        PresetLayouts[i] = block;
        PresetCheckBoxes[i] = check;
    }
    LayoutCustomized = Make<TvxLayout>(this, this, u"LayoutCustomized", TAlignLayout::Client);
    RectangleListBox = Make<TvxRectangle>(this, LayoutCustomized, u"RectangleListBox", TAlignLayout::Client);
    RectangleListBox->SetFillColor(TAlphaColors::White);
    RectangleListBox->SetStrokeColor(0xFFB9B9B9);
    ColoredCustomizedListBox =
        Make<TvxColoredListBox>(this, RectangleListBox, u"ColoredCustomizedListBox", TAlignLayout::Client);
    ColoredCustomizedListBox->OnClick = MakeMethod(this, &TFrameShareModeSelect::ColoredCustomizedListBoxClick);
    // Goes through PresetLayouts, so it must come after the loop that fills them. The page call
    // below takes effect because the state is still cpsUnknown, and it hides the custom page,
    // which fills the same area as the presets.
    SetVerticalType(vmNone);
    SetCurrentPageState(cpsPreset);
    UILanguage().RegisterComponent(this, false);
}

TFrameShareModeSelect::~TFrameShareModeSelect() {
    UILanguage().UnregisterComponent(this);
}

void TFrameShareModeSelect::SetCurrentPageState(TCurrentPageState lState) {
    if (lState == FCurrentPageState) return;
    FCurrentPageState = lState;
    // Unknown is recorded but leaves the last page on show. Because it is recorded, a later call
    // with that page's state is not taken for a repeat and sets the controls again.
    if (lState == cpsUnknown) return;
    const bool presets = lState == cpsPreset;
    LayoutPresets->SetVisible(presets);
    LayoutCustomized->SetVisible(!presets);
    ButtonPresets->SetIsPressed(presets);
    // The pressed tab takes no clicks, so only the tab of the other page can be clicked.
    ButtonPresets->SetHitTest(!presets);
    ButtonCustomized->SetIsPressed(!presets);
    ButtonCustomized->SetHitTest(presets);
}

void TFrameShareModeSelect::SetPageState(TPresetModeType lModeType) {
    SetCurrentPageState(PageStateOf(lModeType));
}

void TFrameShareModeSelect::SetVerticalType(TVerticalMarket lValue) {
    FVerticalType = lValue;
    // The shown blocks stand in two columns, in their order.
    int shown = 0;
    for (size_t i = 0; i < cPresetBlockCount; ++i) {
        // Hidden blocks do not count in shown, so the visible ones close up without gaps. The
        // check marks are not touched here; UpdateCheckBox sets them for the blocks that are
        // visible when it is called.
        const bool visible = PresetBlockVisible(i, lValue);
        PresetLayouts[i]->SetVisible(visible);
        if (!visible) continue;
        // A column is 380 + 12 = 392 wide and a row 150 + 12 = 162 high. The fourth visible block
        // has shown = 3, so it stands in column 1 and row 1, at (392, 162).
        PresetLayouts[i]->SetPosition(
            {float(shown % 2) * (cBlockWidth + cGap), float(shown / 2) * (cBlockHeight + cGap)});
        ++shown;
    }
}

void TFrameShareModeSelect::UpdateCheckBox(TPresetModeType lSelectedPresetMode) {
    // Changing the boxes from code runs PresetCheckBoxChange too; the flag makes it return early,
    // so that OnPresetModeSelect reports only choices and a handler may call this method without
    // starting a loop.
    FUpdating = true;
    for (size_t i : VisiblePresetBlocks(FVerticalType)) {
        const bool checked = cPresetBlocks[i].Type == lSelectedPresetMode;
        PresetCheckBoxes[i]->SetIsChecked(checked);
        // A checked preset cannot be unchecked by a click on it.
        PresetCheckBoxes[i]->SetHitTest(!checked);
    }
    FUpdating = false;
}

void TFrameShareModeSelect::PresetCheckBoxChange(TObject* Sender) {
    auto* check = dynamic_cast<TvxImageCheckbox*>(Sender);
    // A box that loses its mark also reports a change; only the one that gains it is a choice.
    if (FUpdating || !check || !check->GetIsChecked()) return;
    if (OnPresetModeSelect) OnPresetModeSelect(this, cPresetBlocks[size_t(check->GetTag())].Type);
}

void TFrameShareModeSelect::ColoredCustomizedListBoxClick(TObject*) {
    Guarded(this, u"ColoredCustomizedListBoxClick", [&] {
        TListBoxItem* item = ColoredCustomizedListBox->GetSelected();
        TGUID id;
        // The row's tag string has no braces, which the parser expects. With no row selected, or a
        // text that is no GUID, no event is raised.
        if (OnCustomModeSelect && item && TryStringToGUID(u"{" + item->GetTagString() + u"}", id))
            OnCustomModeSelect(this, id);
    });
}

void TFrameShareModeSelect::UpdateControls() {
    Guarded(this, u"UpdateControls", [&] { RefreshMeetingModeList(); });
}

void TFrameShareModeSelect::RefreshMeetingModeList() {
    for (const std::shared_ptr<ISharedMode>& mode : FModeList) {
        auto* item = new TvxColoredListBoxItem(this);
        item->SetHeight(42);
        auto* cell = new TFrameCommonIconCell(this);
        const String id = ModeIDText(mode->GetID());
        cell->SetTagString(id);
        // The ID goes on both the cell and the row; the click handler reads it from the row.
        item->SetTagString(id);
        cell->ImageIcon->SetAlign(TAlignLayout::MostLeft);
        cell->ImageIcon->SetSize(24, 24);
        // The margins of 9 above and below the 24-pixel icon add up to the row's height of 42.
        cell->ImageIcon->GetMargins().SetRect({11, 9, 6, 9});
        // Passed as not freeable, because the picture is part of ImageCustomMeetingMode and shared
        // by all the rows; a cell that freed it would break the others.
        cell->SetMultiResBitmapIcon(&ImageCustomMeetingMode->GetMultiResBitmap(), false);
        cell->SetText(mode->GetName());
        cell->LabelText->SetAlign(TAlignLayout::Left);
        cell->LabelText->SetWidth(600);
        cell->LabelText->GetMargins().SetTop(13);
        cell->LabelText->GetMargins().SetBottom(12);
        cell->LineBorder->SetVisible(true);
        item->SetParent(ColoredCustomizedListBox);
        item->SetFrame(cell);
    }
}
