/*
 * Builds and paints a message panel with icon, texts, radio buttons, common and custom buttons, a
 * check box, expandable details and a footer. RebuildPanel measures the texts, creates the
 * controls and stacks the parts from top to bottom; the steps leave tops and heights that later
 * steps start from, while FCalculatedSize collects the panel's width and height. The button row is
 * placed last, from the right edge of the final size. Icon, texts and footer line are no controls:
 * Paint draws them where the last rebuild put them. User input is written back to the parts before
 * the matching event is called.
 */
#include "controls/FMX.vxTaskControls.h"

#include <algorithm>
#include <cmath>

#include "common/vxLanguage.h"
#include "controls/FMX.vxPictures.h"
#include "platform/fmx/FMX.Popup.h"
#include "platform/gettext/Gettext.h"

namespace {

// The layout's fixed distances, in logical pixels.
const int cMargin = 14;           // round the panel and between parts
const int cTextLeft = 60;         // texts start right of the icon
// Equals cTextLeft + cMargin, so a text width added to it already includes the free margin at the
// right. Radio buttons also use it as their left edge.
const int cInfoIndent = 74;       // widths of texts are counted from here
const int cMinContentHeight = 95; // room for the icon and instruction even with short texts
const int cShortContent = 53;     // below this the minimum height applies
const int cButtonGap = 8;
const int cExpandButtonHeight = 22;

// Indexed by the TvxTaskButton value, so the rows must keep the order of that enumeration. The
// captions are translated when a button is built, not here.
const TvxTaskButtonInfo cButtons[cTaskButtonCount] = {
    {u"OK", u"BtnOk", mrOk},
    {u"Yes", u"BtnYes", mrYes},
    {u"Yes to All", u"BtnYesToAll", mrYesToAll},
    {u"No", u"BtnNo", mrNo},
    {u"No to All", u"BtnNoToAll", mrNoToAll},
    {u"Cancel", u"BtnCancel", mrCancel},
    {u"Abort", u"BtnAbort", mrAbort},
    {u"Retry", u"BtnRetry", mrRetry},
    {u"Ignore", u"BtnIgnore", mrIgnore},
    {u"All", u"BtnAll", mrAll},
    {u"Help", u"BtnHelp", mrNone},
    {u"Close", u"BtnClose", mrNone},
};

// The icons come from the desktop's theme once per process, in the kind's colour.
const TvxPictureSource cIconSources[] = {
    {u"none", nullptr, nullptr, 0},
    {u"information", u"dialog-information-symbolic", nullptr, 0xFF2F6FEB},
    {u"warning", u"dialog-warning-symbolic", nullptr, 0xFFE3A008},
    {u"error", u"dialog-error-symbolic", nullptr, 0xFFD1242F},
    {u"confirmation", u"dialog-question-symbolic", nullptr, 0xFF2F6FEB},
    {u"shield", u"security-high-symbolic", nullptr, 0xFF1A7F37},
};

// The result is not null even if the picture can't be drawn: a bitmap of the asked size takes its
// place, so callers can read its width and height. The kind is the row in cIconSources.
std::unique_ptr<TBitmap> DrawIcon(TvxTaskIconType lIcon, int lSize) {
    auto b = std::make_unique<TBitmap>();
    if (!DrawPicture(cIconSources[lIcon], lSize, lSize, 1, *b)) *b = TBitmap(lSize, lSize);
    return b;
}

// Both arrays are indexed by the icon kind. Slots that Icons() does not fill stay null: itNone in
// both arrays and itShield in Double.
struct TIconTables {
    std::unique_ptr<TBitmap> Normal[6];
    std::unique_ptr<TBitmap> Double[6];
};

const TIconTables& Icons() {
    // Filled at the first call and kept until the process ends, so pointers handed out by
    // TaskIconImage stay valid and must not be freed by the caller.
    static const TIconTables t = [] {
        TIconTables r;
        for (int i = itInformation; i <= itConfirmation; ++i) {
            r.Normal[i] = DrawIcon(TvxTaskIconType(i), 32);
            r.Double[i] = DrawIcon(TvxTaskIconType(i), 64);
        }
        r.Normal[itShield] = DrawIcon(itShield, 64);
        return r;
    }();
    return t;
}

int CeilInt(float v) {
    // The small allowance keeps rounding noise of the text layout from costing a whole pixel:
    // 100.00005 gives 100, while 100.2 gives 101.
    return int(std::ceil(v - 1e-4f));
}

} // namespace

// The index is not checked, so the caller must pass a value below cTaskButtonCount.
const TvxTaskButtonInfo& TaskButtonInfo(TvxTaskButton lButton) {
    return cButtons[lButton];
}

String TaskIconTitle(TvxTaskIconType lIcon) {
    switch (lIcon) {
    case itInformation:
        return Tr(u"Information");
    case itWarning:
        return Tr(u"Warning");
    case itError:
        return Tr(u"Error");
    case itConfirmation:
        return Tr(u"Confirm");
    default:
        // An empty title tells ApplyToForm to leave the form's caption as it is.
        return {};
    }
}

const TBitmap* TaskIconImage(TvxTaskIconType lIcon, bool lDoubleSize) {
    if (lIcon == itNone || lIcon > itShield) return nullptr;
    const TIconTables& t = Icons();
    // A kind without a double image, such as itShield, falls through to the normal one, so asking
    // for the double size does not by itself give null.
    if (lDoubleSize && t.Double[lIcon]) return t.Double[lIcon].get();
    return t.Normal[lIcon].get();
}

// ---------------------------------------------------------------- the parts

void TvxTaskIcon::Assign(const TvxTaskIcon& o) {
    SetIconType(o.FIconType);
    SetCustomBitmap(o.FCustomBitmap.get());
}

void TvxTaskOptions::Assign(const TvxTaskOptions& o) {
    SetFlags(o.FFlags);
    SetMinimumWidth(o.FMinimumWidth);
    SetMaximumWidth(o.FMaximumWidth);
    SetCustomContentHeight(o.FCustomContentHeight);
    SetDialogTitle(o.FDialogTitle);
    SetDialogPosition(o.FDialogPosition);
}

void TvxTaskButtonArea::EnableButton(TvxTaskButton lButton, bool lEnable) {
    if (lButton >= cTaskButtonCount) return;
    // A button that is already built is switched directly. For one not built yet the wish is kept
    // in FDisabledButtons, and BuildCommonButtons applies it when it creates the control.
    if (FButtons.Contains(lButton) && FControls[lButton])
        FControls[lButton]->SetEnabled(lEnable);
    else
        FDisabledButtons[lButton] = !lEnable;
}

void TvxTaskButtonArea::Assign(const TvxTaskButtonArea& o) {
    SetButtons(o.FButtons);
    SetDefaultButton(o.FDefaultButton);
    SetCancelButton(o.FCancelButton);
    SetVisible(o.FVisible);
    FControls = o.FControls;
    FDisabledButtons = o.FDisabledButtons;
}

// The flag is kept as well as passed on, because a rebuild deletes the control and sets up its
// successor from the flag.
void TvxTaskCustomButton::SetEnabled(bool v) {
    FEnabled = v;
    if (FControl) FControl->SetEnabled(v);
}

void TvxTaskCustomButton::Assign(const TvxTaskCustomButton& o) {
    SetCaption(o.FCaption);
    FNote.Assign(o.FNote);
    SetHint(o.FHint);
    SetIsDefaultButton(o.FIsDefaultButton);
    SetIsCancelButton(o.FIsCancelButton);
    SetEnabled(o.FEnabled);
    SetRequiresElevation(o.FRequiresElevation);
    SetValue(o.FValue);
    SetImageIndex(o.FImageIndex);
    SetModalResult(o.FModalResult);
    FControl = o.FControl;
}

void TvxTaskRadioButton::Assign(const TvxTaskRadioButton& o) {
    SetCaption(o.FCaption);
    SetValue(o.FValue);
    SetChecked(o.FChecked);
    SetEnabled(o.FEnabled);
    FControl = o.FControl;
}

TvxTaskContent::TvxTaskContent(TvxTaskPanel* lPanel) : TvxTaskProperty(lPanel), FIcon(lPanel) {
    FInstructionFont.Size = 18;
    FInstructionFont.Style = {fsBold};
}

void TvxTaskContent::Assign(const TvxTaskContent& o) {
    SetInstruction(o.FInstruction);
    FText.Assign(o.FText);
    FIcon.Assign(o.FIcon);
    FInstructionFont = o.FInstructionFont;
}

void TvxTaskExpandedInformation::Assign(const TvxTaskExpandedInformation& o) {
    FInfo.Assign(o.FInfo);
    SetExpandText(o.FExpandText);
    SetCollapseText(o.FCollapseText);
    SetVisible(o.FVisible);
    SetExpanded(o.FExpanded);
    SetShowInFooter(o.FShowInFooter);
}

void TvxTaskFooter::Assign(const TvxTaskFooter& o) {
    SetText(o.FText);
    SetVisible(o.FVisible);
}

void TvxTaskVerification::Assign(const TvxTaskVerification& o) {
    SetText(o.FText);
    SetVisible(o.FVisible);
    SetChecked(o.FChecked);
}

TvxTaskContainer::TvxTaskContainer(TComponent* AOwner) : TStyledControl(AOwner) {
    SetAlign(TAlignLayout::Client);
}

// ---------------------------------------------------------------- the panel

TvxTaskPanel::TvxTaskPanel(TComponent* AOwner) : TStyledControl(AOwner) {
    SetBounds(0, 0, 320, 240);
}

TvxTaskPanel::~TvxTaskPanel() {
    if (FContainer) FContainer->RemoveFreeNotify(this);
}

// The panel watches the container but does not free it. It signs off from the old container before
// taking the new one, and the destructor signs off too, so that no container later notifies a
// panel that has moved on or is gone.
void TvxTaskPanel::SetContainer(TvxTaskContainer* v) {
    if (FContainer == v) return;
    if (FContainer) FContainer->RemoveFreeNotify(this);
    FContainer = v;
    if (FContainer) FContainer->AddFreeNotify(this);
}

// Once the pointer is null, BuildContent skips the container part instead of touching a deleted
// object.
void TvxTaskPanel::FreeNotification(TObject* AObject) {
    if (AObject == FContainer) FContainer = nullptr;
}

// Looks at the direct parent only. A panel placed inside another control gets null here, so it
// neither resizes a form nor sets a modal result.
TCommonCustomForm* TvxTaskPanel::ParentForm() const {
    return dynamic_cast<TCommonCustomForm*>(GetParent());
}

void TvxTaskPanel::ParentChanged() {
    TStyledControl::ParentChanged();
}

void TvxTaskPanel::ApplyStyle() {
    TStyledControl::ApplyStyle();
    // The colours are read once per style; FreeStyle clears the flag. Black on white are the
    // defaults for a style that lacks the background rectangle or the label's text, which is
    // expected as the first child of the label resource.
    if (FColorsRead) return;
    FColorsRead = true;
    FTextColor = TAlphaColors::Black;
    FBackgroundColor = TAlphaColors::White;
    if (auto* back = dynamic_cast<TRectangle*>(FindStyleResource(u"backgroundstyle")))
        FBackgroundColor = back->GetFill().Color;
    if (auto* label = FindStyleResource(u"labelstyle"))
        if (label->GetChildrenCount() > 0)
            if (auto* text = dynamic_cast<TText*>(label->GetChild(0))) FTextColor = text->GetColor();
}

void TvxTaskPanel::FreeStyle() {
    // A new style is read again at the next lookup.
    FColorsRead = false;
    TStyledControl::FreeStyle();
}

TSize TvxTaskPanel::MeasureText(const String& lText, const TFont* lFont, bool lSingleLine) {
    String text = lText;
    // The text of a string list ends with its line break, which must not add a line.
    if (text.size() > 2 && text.back() < u' ') text.resize(text.size() - 2);
    // Empty text measures 0 by 0, which lets BuildContent leave out the gap between instruction
    // and text when one of them is missing.
    if (text.empty()) return {};
    TTextLayout layout;
    layout.BeginUpdate();
    layout.Text = text;
    // Without a font of its own the text is measured in FFont, the one Paint uses for everything
    // but the instruction. Both must agree or texts would not fit their places.
    layout.Font = lFont ? *lFont : FFont;
    layout.WordWrap = !lSingleLine;
    layout.MaxSize = {0, 0};
    layout.EndUpdate();
    const TRectF r = layout.TextRect();
    return {CeilInt(r.Width()), CeilInt(r.Height())};
}

void TvxTaskPanel::AddToCalculatedSize(int lWidth, int lHeight) {
    // A width of 0 stands for the button row: its width is the buttons, whatever stands at the
    // left and two margins. With buttons of 200 and an expand button of 90 that is 200 + 90 + 28 =
    // 318. Callers with a text add a margin or indent to its width, so they don't pass 0 by
    // accident.
    if (lWidth == 0) {
        float extra = 0;
        if (FExpandedInformation.GetVisible() && FExpandedInformation.FControl)
            extra = FExpandedInformation.FControl->GetWidth();
        else if (FVerification.GetVisible() && FVerification.FControl)
            extra = FVerification.FControl->GetBoundsRect().Right;
        FCalculatedSize.cx =
            std::max(FCalculatedSize.cx, CeilInt(float(FButtonArea.FTotalButtonWidth) + extra + 2 * cMargin));
    } else {
        FCalculatedSize.cx = std::max(FCalculatedSize.cx, lWidth);
    }
    // Heights add up while the width is a maximum, so each part must report its height once, and
    // later growth as the difference only.
    FCalculatedSize.cy += lHeight;
}

void TvxTaskPanel::BuildContent() {
    const TSize instruction = MeasureText(FContent.GetInstruction(), &FContent.FInstructionFont);
    FContent.FInstructionHeight = instruction.cy;
    const TSize text = MeasureText(FContent.FText.GetText());
    int h = instruction.cy + text.cy;
    if (instruction.cy > 0 && text.cy > 0) h += cMargin;
    // An instruction of 30 and a text of 20 give 30 + 20 + 14 = 64, which is not below 53, so the
    // height is 64 + 42 = 106. The instruction alone gives 30 and falls back to the minimum of 95.
    FContent.FHeight = h < cShortContent ? cMinContentHeight : h + 42;
    if (FContainer) {
        const int custom = FOptions.GetCustomContentHeight();
        // A height below 1 means no custom content. Otherwise the container's padding pushes its
        // children below the texts and right of the icon, and the content grows by the custom
        // height and a margin before it is reported.
        if (custom < 1) {
            FContainer->SetVisible(false);
        } else {
            FContainer->SetVisible(true);
            FContainer->GetPadding().SetRect(
                {float(cTextLeft), float(FContent.FHeight), float(cMargin), FContainer->GetPadding().GetBottom()});
            FContent.FContainerTop = FContent.FHeight;
            FContent.FHeight += custom + cMargin;
        }
    }
    AddToCalculatedSize(std::max(text.cx, instruction.cx) + cInfoIndent, FContent.FHeight);

    // Expanded information shown inside the content.
    auto& info = FExpandedInformation;
    // Details meant for the footer are shown in the content if the footer is hidden, so they are
    // not lost. BuildFooterInformation makes the opposite check, so the two steps don't both place
    // them.
    const bool inFooter = info.GetShowInFooter() && FFooter.GetVisible();
    if (IsExpanded() && !inFooter && !info.FInfo.GetText().empty()) {
        const TSize s = MeasureText(info.FInfo.GetText());
        info.FInfoTop = FContent.FHeight;
        FContent.FHeight += s.cy + cMargin;
        // The content height was reported above, so only the growth is added here.
        // FContent.FHeight has to grow too, because the radio buttons and the button row start
        // from it.
        AddToCalculatedSize(s.cx + cInfoIndent, s.cy + cMargin);
    }
}

void TvxTaskPanel::BuildRadioButtons() {
    if (FRadioButtons.Count() == 0) return;
    int y = FContent.FHeight;
    float right = 0;
    for (int i = 0; i < FRadioButtons.Count(); ++i) {
        TvxTaskRadioButton& item = FRadioButtons[i];
        delete item.FControl;
        auto* r = new TRadioButton(this);
        item.FControl = r;
        // The panel's address makes the group name its own, so that choosing a radio button in one
        // panel does not clear one in another panel.
        r->GroupName = u"vxTaskRadio" + IntToStr(intptr_t(this));
        r->SetText(item.GetCaption());
        r->SetTag(item.GetValue());
        r->SetIsChecked(item.GetChecked());
        r->SetEnabled(item.GetEnabled());
        const TSize s = MeasureText(item.GetCaption());
        r->SetBounds(float(cInfoIndent), float(y), float(s.cx + 30), float(s.cy + 8));
        r->SetParent(this);
        if (item.GetChecked()) FSelectedRadioButton = &item;
        // Attached after the initial state is set, so that setting it does not count as a click on
        // this button. The handler holds a reference to the item, which therefore must stay in
        // place as long as the control lives.
        r->OnChange = [this, &item](TObject*) { RadioButtonChanged(item); };
        right = std::max(right, r->GetBoundsRect().Right);
        y += s.cy + 8;
    }
    const int h = y - FContent.FHeight + cMargin;
    AddToCalculatedSize(CeilInt(right) + cMargin, h);
    FContent.FHeight += h;
}

void TvxTaskPanel::BuildCommonButtons() {
    auto& area = FButtonArea;
    // Top and height are set even if the area is hidden, because BuildFooter starts at their sum:
    // with height 0 the footer follows directly below the content.
    area.FTop = FContent.FHeight;
    area.FHeight = 0;
    area.FTotalButtonWidth = 0;
    // The old target may be one of the controls deleted next. It is chosen anew below, and a
    // default custom button, built later, takes precedence over a common one.
    FFocusedControl = nullptr;
    for (TButton*& control : area.FControls) {
        delete control;
        control = nullptr;
    }
    if (!area.GetVisible()) return;
    const TSize wj = MeasureText(u"Wj", nullptr, true);
    // The sizes follow the font. If the sample measures 20 by 16, buttons are 16 * 12 / 8 = 24
    // high, the area is 24 + 28 = 52, and the width starts at 20 * 45 / 8 = 112.
    area.FButtonHeight = (wj.cy * 12) / 8;
    area.FHeight = area.FButtonHeight + 2 * cMargin;
    int width = (wj.cx * 45) / 8;
    int n = 0;
    for (int i = 0; i < cTaskButtonCount; ++i) {
        const auto button = TvxTaskButton(i);
        if (!area.FButtons.Contains(button)) continue;
        const TvxTaskButtonInfo& info = cButtons[i];
        auto* b = new TButton(this);
        area.FControls[i] = b;
        b->SetName(info.Name);
        b->SetText(Tr(info.Caption));
        b->ModalResult = info.ModalResult;
        if (button == area.GetDefaultButton()) FFocusedControl = b;
        b->SetEnabled(!area.FDisabledButtons[i]);
        b->SetTag(i);
        // Left edge and width stay 0 for now: the width depends on the longest caption, and the
        // left edge on the final panel width, which PlaceButtons reads.
        b->SetBounds(0, float(area.FTop + cMargin), 0, float(area.FButtonHeight));
        b->SetParent(this);
        b->OnClick = [this, button](TObject*) { DoButtonClicked(button); };
        width = std::max(width, MeasureText(b->GetText(), nullptr, true).cx + 8);
        ++n;
    }
    for (TButton* b : area.FControls)
        if (b) b->SetWidth(float(width));
    // Three buttons of 112 need 3 * 112 + 2 * 8 = 352, since gaps lie only between them.
    area.FTotalButtonWidth = n > 0 ? n * width + (n - 1) * cButtonGap : 0;
    AddToCalculatedSize(0, area.FHeight);
}

void TvxTaskPanel::BuildVerification() {
    auto& v = FVerification;
    delete v.FControl;
    v.FControl = nullptr;
    // The check box lives in the button area, so without that area it is not built. The old one
    // was deleted before, so FControl is null then.
    if (!v.GetVisible() || !FButtonArea.GetVisible()) return;
    const TSize s = MeasureText(v.GetText());
    const int w = s.cx + 30, h = s.cy + 4;
    auto* c = new TCheckBox(this);
    v.FControl = c;
    c->SetText(v.GetText());
    c->SetIsChecked(v.GetChecked());
    int growth = 0;
    auto& area = FButtonArea;
    // The expand button takes the left end of the row, so the check box moves below it and the
    // area grows. With a box height of 20 and an area of 52 the growth is 20 + 58 - 52 = 26. This
    // must precede BuildFooter, which reads the area's height.
    if (FExpandedInformation.GetVisible()) {
        c->SetBounds(22, float(area.FTop + 40), float(w), float(h));
        growth = h + 58 - area.FHeight;
        area.FHeight += growth;
    } else {
        // Without an expand button the box is centred in the row: a height of 20 in an area of 52
        // puts it (52 - 20 - 4) / 2 = 14 below the top.
        c->SetBounds(float(cMargin), float(area.FTop + (area.FHeight - h - 4) / 2), float(w), float(h));
    }
    c->SetParent(this);
    c->OnChange = [this](TObject*) { VerificationChanged(); };
    AddToCalculatedSize(0, growth);
}

void TvxTaskPanel::BuildFooter() {
    if (!FFooter.GetVisible()) return;
    // Needs the final height of the button area, including what the check box added.
    FFooter.FTop = FButtonArea.FTop + FButtonArea.FHeight;
    const TSize s = MeasureText(FFooter.GetText());
    FFooter.FHeight = s.cy + 2 * cMargin;
    AddToCalculatedSize(s.cx + 2 * cMargin, FFooter.FHeight);
}

void TvxTaskPanel::BuildCustomButtons() {
    for (int i = 0; i < FCustomButtons.Count(); ++i) {
        TvxTaskCustomButton& item = FCustomButtons[i];
        delete item.FControl;
        auto* b = new TButton(this);
        item.FControl = b;
        b->SetText(item.GetCaption());
        if (item.GetIsDefaultButton()) FFocusedControl = b;
        b->ModalResult = item.GetModalResult();
        b->SetTag(item.GetValue());
        b->SetEnabled(item.GetEnabled());
        // Each custom button is as wide as its own caption needs, unlike the common ones, which
        // share one width.
        const int w = MeasureText(item.GetCaption(), nullptr, true).cx + 20;
        b->SetBounds(0, float(FButtonArea.FTop + cMargin), float(w), float(FButtonArea.FButtonHeight));
        b->SetTabOrder(i + 1);
        b->SetParent(this);
        b->OnClick = [this, &item](TObject*) { DoCustomButtonClicked(item); };
        FButtonArea.FTotalButtonWidth += w + cButtonGap;
    }
    // The row got wider after its height was counted, so only the width is checked again.
    AddToCalculatedSize(0, 0);
}

void TvxTaskPanel::BuildExpandButton() {
    auto& info = FExpandedInformation;
    if (!info.GetVisible() || !FButtonArea.GetVisible()) return;
    const String collapse = info.GetCollapseText().empty() ? Tr(u"Collapse") : info.GetCollapseText();
    const String expand = info.GetExpandText().empty() ? Tr(u"Expand") : info.GetExpandText();
    // This button is reused, not recreated like the others: its own click runs the rebuild through
    // ExpandClicked, and deleting it there would destroy the control whose event is still running.
    if (!info.FControl) {
        info.FControl = new TButton(this);
        info.FControl->SetParent(this);
        info.FControl->OnClick = [this](TObject*) { ExpandClicked(); };
    }
    info.FControl->SetText(info.GetExpanded() ? collapse : expand);
    // Both captions are measured, so the button keeps its width when it toggles: texts of 60 and
    // 48 give 100 in either state.
    const int w = std::max(MeasureText(collapse, nullptr, true).cx, MeasureText(expand, nullptr, true).cx) + 40;
    info.FControl->SetBounds(float(cMargin),
                             float(FButtonArea.FTop + cMargin + (FButtonArea.FButtonHeight - cExpandButtonHeight) / 2),
                             float(w), float(cExpandButtonHeight));
    AddToCalculatedSize(0, 0);
}

void TvxTaskPanel::BuildFooterInformation() {
    auto& info = FExpandedInformation;
    if (!IsExpanded() || !info.GetShowInFooter() || !FFooter.GetVisible() || info.FInfo.GetText().empty()) return;
    const TSize s = MeasureText(info.FInfo.GetText());
    // Taken before the footer grows, so the details start right below the footer text and the
    // larger footer then encloses them.
    info.FInfoTop = FFooter.FTop + FFooter.FHeight;
    FFooter.FHeight += s.cy + cMargin;
    AddToCalculatedSize(s.cx + 2 * cMargin, s.cy + cMargin);
}

void TvxTaskPanel::ApplyToForm(bool lKeepPosition) {
    TCommonCustomForm* form = ParentForm();
    // The form is touched only if the option is set and the panel sits directly on it. An explicit
    // title wins over the icon's title; with neither, the caption stays.
    if (!FOptions.GetFlags().Contains(tfAutoUpdateForm) || !form) return;
    form->SetBounds(form->GetLeft(), form->GetTop(), int(GetWidth()), int(GetHeight()));
    if (!lKeepPosition) form->SetPosition(FOptions.GetDialogPosition());
    if (!FOptions.GetDialogTitle().empty())
        form->SetCaption(FOptions.GetDialogTitle());
    else if (const String title = TaskIconTitle(FContent.FIcon.GetIconType()); !title.empty())
        form->SetCaption(title);
}

void TvxTaskPanel::PlaceButtons() {
    // Works leftwards from the right margin, so the panel must have its final width. At 400 with
    // two buttons of 112 the last one starts at 386 - 112 = 274 and the one before it at 266 - 112
    // = 154. Both loops run backwards so that the row reads in index order, with the custom
    // buttons left of the common ones.
    float x = GetWidth() - cMargin;
    const float y = float(FButtonArea.FTop + cMargin);
    auto place = [&](TControl* c) {
        if (!c) return;
        x -= c->GetWidth();
        c->SetPosition({x, y});
        x -= cButtonGap;
    };
    for (int i = cTaskButtonCount - 1; i >= 0; --i)
        place(FButtonArea.FControls[i]);
    for (int i = FCustomButtons.Count() - 1; i >= 0; --i)
        place(FCustomButtons[i].FControl);
}

void TvxTaskPanel::RebuildPanel(bool lKeepPosition) {
    // The minimum width is the starting value and the maximum is applied at the end, so the
    // maximum wins if the two conflict. The height has no limit.
    FCalculatedSize = {FOptions.GetMinimumWidth(), 0};
    BuildContent();
    BuildRadioButtons();
    BuildCommonButtons();
    BuildVerification();
    BuildFooter();
    BuildCustomButtons();
    BuildExpandButton();
    BuildFooterInformation();
    SetSize(float(std::min(FCalculatedSize.cx, FOptions.GetMaximumWidth())), float(FCalculatedSize.cy));
    ApplyToForm(lKeepPosition);
    PlaceButtons();
    FNeedRebuild = false;
    Repaint();
}

void TvxTaskPanel::DoButtonClicked(TvxTaskButton lButton) {
    FClickedButton = lButton;
    // The handler runs with FClickedButton already set and before the form gets its result. The
    // panel is still used afterwards, so the handler must not delete it.
    if (OnButtonClicked) OnButtonClicked(this, lButton);
    if (TCommonCustomForm* form = ParentForm()) form->SetModalResult(cButtons[lButton].ModalResult);
}

void TvxTaskPanel::DoCustomButtonClicked(TvxTaskCustomButton& lButton) {
    FClickedCustomButton = &lButton;
    if (OnCustomButtonClicked) OnCustomButtonClicked(this, &lButton);
    // A custom button without a modal result leaves the form's result alone, so it can act without
    // closing the dialog.
    if (lButton.GetModalResult() != mrNone)
        if (TCommonCustomForm* form = ParentForm()) form->SetModalResult(lButton.GetModalResult());
}

void TvxTaskPanel::RadioButtonChanged(TvxTaskRadioButton& lItem) {
    if (!lItem.FControl) return;
    lItem.FChecked = lItem.FControl->GetIsChecked();
    // Clears the other items' flags at once instead of waiting for their controls to report, so
    // the event handler finds no second checked item.
    if (lItem.FChecked)
        for (int i = 0; i < FRadioButtons.Count(); ++i)
            if (&FRadioButtons[i] != &lItem) FRadioButtons[i].FChecked = false;
    DoRadioButtonClicked(lItem);
}

void TvxTaskPanel::DoRadioButtonClicked(TvxTaskRadioButton& lItem) {
    FSelectedRadioButton = &lItem;
    if (OnRadioButtonClicked) OnRadioButtonClicked(this, &lItem);
}

void TvxTaskPanel::VerificationChanged() {
    if (!FVerification.FControl) return;
    // Stored before the event, so the handler reads the new state and the next rebuild restores
    // it.
    FVerification.FChecked = FVerification.FControl->GetIsChecked();
    if (OnVerificationClicked) OnVerificationClicked(this, &FVerification);
}

void TvxTaskPanel::ExpandClicked() {
    FExpandedInformation.FExpanded = !FExpandedInformation.FExpanded;
    // Keeps the position, so that the form changes its size in place and does not jump under the
    // mouse.
    RebuildPanel(true);
}

void TvxTaskPanel::PaintIcon(TCanvas& lCanvas) {
    const TBitmap* image = FContent.FIcon.GetCustomBitmap();
    const TvxTaskIconType type = FContent.FIcon.GetIconType();
    float w = 0, h = 0;
    // A custom bitmap goes first, one logical unit per pixel. At a scene scale of exactly 2 the 64
    // pixel image is drawn 32 units wide, which keeps the size of the normal icon but uses the
    // finer screen.
    if (image) {
        w = float(image->GetWidth());
        h = float(image->GetHeight());
    } else if (GetScene() && GetScene()->GetSceneScale() == 2 && type >= itInformation && type <= itConfirmation) {
        image = TaskIconImage(type, true);
        w = float(image->GetWidth()) / 2;
        h = float(image->GetHeight()) / 2;
    } else if ((image = TaskIconImage(type, false))) {
        w = float(image->GetWidth());
        h = float(image->GetHeight());
    }
    if (!image) return;
    lCanvas.DrawBitmap(*image, {0, 0, float(image->GetWidth()), float(image->GetHeight())},
                       {float(cMargin), float(cMargin), cMargin + w, cMargin + h}, GetAbsoluteOpacity());
}

void TvxTaskPanel::Paint() {
    if (IsDestroying()) return;
    TCanvas& c = *GetCanvas();
    const float opacity = GetAbsoluteOpacity();
    const float width = GetWidth();
    c.Fill = TBrush(TBrushKind::Solid, FTextColor ? FTextColor : TAlphaColors::Black);
    PaintIcon(c);
    float top = 18;
    if (!FContent.GetInstruction().empty()) {
        c.Font = FContent.FInstructionFont;
        c.FillText({float(cTextLeft), 18, width, float(18 + FContent.FInstructionHeight)}, FContent.GetInstruction(),
                   true, opacity, {}, TTextAlign::Leading, TTextAlign::Leading);
        // This is the start at 18 plus the instruction and a margin of 14: an instruction of 30
        // puts the text at 62. Without one the text itself starts at 18.
        top = float(FContent.FInstructionHeight + 32);
    }
    c.Font = FFont;
    c.FillText({float(cTextLeft), top, width, top + float(FContent.FHeight)}, FContent.FText.GetText(), true, opacity,
               {}, TTextAlign::Leading, TTextAlign::Leading);
    const bool footerShown = FFooter.GetVisible();
    if (footerShown) {
        const TAlphaColor text = c.Fill.Color, back = FBackgroundColor;
        // The line's colour is the average of text and background, channel by channel: FF000000
        // and FFFFFFFF give FF7F7F7F, so it suits dark and light styles alike.
        TAlphaColor mix = 0;
        for (int shift = 0; shift < 32; shift += 8)
            mix |= ((((text >> shift) & 0xFF) + ((back >> shift) & 0xFF)) / 2) << shift;
        c.Stroke.Kind = TBrushKind::Solid;
        c.Stroke.Color = mix;
        c.Stroke.Thickness = 1;
        // The half unit centres the line of thickness 1 on a pixel row, so it is not smeared over
        // two rows at scale 1.
        const float y = float(FFooter.FTop) + 0.5f;
        c.DrawLine({float(cMargin), y}, {width - cMargin, y}, opacity);
        c.FillText(
            {float(2 * cMargin), float(FFooter.FTop + cMargin), width - cMargin, float(FFooter.FTop + FFooter.FHeight)},
            FFooter.GetText(), true, opacity, {}, TTextAlign::Leading, TTextAlign::Leading);
    }
    const auto& info = FExpandedInformation;
    if (IsExpanded() && !info.FInfo.GetText().empty()) {
        // The left edge follows the same choice as the build steps that set FInfoTop: the margin
        // inside the footer, the text column inside the content. The bottom of 9999 only keeps the
        // rectangle from limiting the text.
        const float x = info.GetShowInFooter() && footerShown ? float(cMargin) : float(cTextLeft);
        c.FillText({x, float(info.FInfoTop), width, 9999}, info.FInfo.GetText(), true, opacity, {}, TTextAlign::Leading,
                   TTextAlign::Leading);
    }
}
