/*
 * Shows a task dialog modally and turns the user's answer into a result code, a radio index and a
 * check state. The shorter dialog functions supply defaults and forward to TaskMessageDlgEx, which
 * makes a form for the call, copies its arguments into the form's panel, builds the panel and then
 * runs the modal loop. That order has to be kept: the panel is filled before it is built, and the
 * answers are read after the loop ends, while the form still exists. Link texts are split into
 * shown text and target, and the target travels in the label's TagString until a click opens it.
 */
#include "controls/FMX.vxTaskForms.h"

#include <cmath>

#include "common/vxCommonShell.h"

namespace {

// Shared by the custom buttons as their modal result; TaskMessageDlgEx swaps it for the clicked
// button's own value, so it has to differ from what the common buttons return.
const TModalResult cCustomModalResult = 99;
// A custom button's value is this plus its index in the captions, so the second caption answers
// 101.
const int cFirstCustomValue = 100;
// Added to a radio item's index on the way in and subtracted on the way out: index 2 is stored as
// 202.
const int cFirstRadioValue = 200;

} // namespace

TvxTaskForm::TvxTaskForm(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"vxTaskForm");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons({biSystemMenu});
    SetPosition(TFormPosition::ScreenCenter);
    SetBounds(GetLeft(), GetTop(), 350, 148);
    FRectangleBackground = new TRectangle(this);
    FRectangleBackground->SetName(u"RectangleBackground");
    FRectangleBackground->SetAlign(TAlignLayout::Contents);
    FRectangleBackground->SetFillColor(0xFFF8F8F8);
    TStrokeBrush none;
    none.Kind = TBrushKind::None;
    FRectangleBackground->SetStroke(none);
    // The background takes no mouse input, so it cannot catch clicks meant for the form.
    FRectangleBackground->SetHitTest(false);
    // Parented before the panel, so it is drawn behind it.
    FRectangleBackground->SetParent(this);
    FTaskPanel = new TvxTaskPanel(this);
    FTaskPanel->SetName(u"TaskPanel");
    FTaskPanel->SetBounds(0, 0, 350, 148);
    FTaskPanel->SetParent(this);
    auto* container = new TvxTaskContainer(this);
    container->SetName(u"TaskPanel_Container");
    container->GetPadding().SetRect({8, 108, 8, 0});
    container->SetVisible(false);
    container->SetParent(FTaskPanel);
    // AddLinkLabel finds the container through the panel; without this call it would return null
    // and no link would appear.
    FTaskPanel->SetContainer(container);
    // The test against this covers a task form that is itself the main form. A minimized main
    // window is restored before the dialog opens over it.
    if (TCommonCustomForm* main = Application->GetMainForm(); main && main != this && main->GetHandle()) {
        SetFormStyle(TFormStyle::StayOnTop);
        if (main->GetWindowState() == wsMinimized) main->SetWindowState(wsNormal);
    }
    // Over a window that stays on top the dialog must stay on top too, or it opens hidden behind its owner.
    if (auto* owner = dynamic_cast<TCommonCustomForm*>(AOwner); owner && owner->GetFormStyle() == TFormStyle::StayOnTop)
        SetFormStyle(TFormStyle::StayOnTop);
}

void TvxTaskForm::KeyDown(Word& Key, Char& KeyChar, TShiftState Shift) {
    // The inherited handler goes first; if it clears Key, the Escape handling below is skipped.
    TForm::KeyDown(Key, KeyChar, Shift);
    // The cancel button answers Escape, as in any message box.
    if (Key == vkEscape) {
        TvxTaskButtonArea& area = FTaskPanel->GetButtonArea();
        // A button disabled itself or through a parent counts as missing here. With a usable
        // cancel button modifier keys don't matter, while the close branch asks for a bare Escape.
        if (TButton* cancel = area.GetControl(area.GetCancelButton()); cancel && cancel->GetAbsoluteEnabled()) {
            Key = 0;
            cancel->Click();
        } else if (Shift.Empty()) {
            // Without one it is answered as by the close box, which no answer button stands for.
            Key = 0;
            Close();
        }
    }
}

// Handles the first opening and the first closing tag. "See <a href='x'>this</a> now" has open at
// 4 and close at 20; the tag is 12 characters long, its part after '=' is 'x' in quotes, and the
// result is "See this now" with target x.
TvxLinkText ParseLinkText(const String& lText) {
    const size_t open = lText.find(u"<a ");
    const size_t close = lText.find(u"</a>");
    // A missing tag, or a closing one that comes first, returns the text unchanged with no target.
    if (open == String::npos || close == String::npos || open > close) return {lText, {}};
    String text = lText;
    // The closing tag goes first: it lies behind the opening one, so open stays valid.
    text.erase(close, 4);
    String target;
    const size_t end = text.find(u'>', open);
    // A '>' at or past the old closing position belongs to the text after the link, not to the
    // opening tag.
    if (end != String::npos && end < close) {
        const String tag = text.substr(open, end + 1 - open);
        text.erase(open, tag.size());
        if (const size_t eq = tag.find(u'='); eq != String::npos) {
            // The length leaves out '=' and the final '>'. As the tag ends in '>', '=' sits at
            // size - 2 at the latest and the length cannot drop below zero.
            target = tag.substr(eq + 1, tag.size() - eq - 2);
            auto isQuote = [](Char c) { return c == u'\'' || c == u'"'; };
            if (!target.empty() && isQuote(target.front())) target.erase(0, 1);
            // Checked for empty again, because a target of one lone quote was used up by the line
            // before.
            if (!target.empty() && isQuote(target.back())) target.pop_back();
        }
    }
    return {text, target};
}

// Returns null when the panel has no container. The container owns the label, so the caller must
// not delete it.
TLabel* AddLinkLabel(TvxTaskPanel& lPanel, const String& lText, TNotifyEvent lOnClick) {
    TvxTaskContainer* container = lPanel.GetContainer();
    if (!container) return nullptr;
    const TvxLinkText link = ParseLinkText(lText);
    auto* label = new TLabel(container);
    label->SetStyleLookup(u"urllabelstyle");
    label->SetAlign(TAlignLayout::Top);
    label->SetPosition({0, 0});
    label->SetWordWrap(true);
    // This is a copy; the underline reaches the label only through SetFont.
    TFont font = label->GetFont();
    font.Style.Include(fsUnderline);
    label->SetFont(font);
    label->SetAutoSize(true);
    label->SetText(link.Text);
    // Without a target the label is plain text: no mouse input, no hand cursor, no handler.
    label->SetHitTest(!link.Target.empty());
    if (!link.Target.empty()) {
        label->SetCursor(crHandPoint);
        label->SetTagString(link.Target);
        label->OnClick = lOnClick;
    }
    label->SetParent(container);
    // Parent and style come before the height is read, since both affect how the text wraps.
    label->ApplyStyleLookup();
    lPanel.GetOptions().SetCustomContentHeight(int(std::lround(label->GetHeight())));
    return label;
}

// A sender of another type, a null one or one without a target is ignored.
void OpenLinkLabel(TObject* lSender) {
    if (auto* label = dynamic_cast<TFmxObject*>(lSender); label && !label->GetTagString().empty())
        ShellOpen(label->GetTagString(), {}, {});
}

// Returns the modal result of a common button or 100 plus the index of a custom one. lRadioIndex
// and lVerificationChecked are read to preset the dialog and written when it ends.
int TaskMessageDlgEx(TvxTaskIconType lIconType, const String& lInstruction, const String& lText,
                     const std::vector<String>& lRadioCaptions, int& lRadioIndex, const String& lExpandedText,
                     const String& lVerificationText, bool& lVerificationChecked, const String& lFooterText,
                     const std::vector<String>& lCustomCaptions, TvxTaskButtons lCommonButtons, int lPosition,
                     TComponent* lOwner, const String& lLinkText, int) {
    const std::unique_ptr<TvxTaskForm> form = std::make_unique<TvxTaskForm>(lOwner);
    const auto position = TFormPosition(lPosition);
    if (auto* owner = dynamic_cast<TCommonCustomForm*>(lOwner); owner && position == TFormPosition::OwnerFormCenter) {
        // The dialog's designed size: the panel is not built yet.
        form->SetPosition(TFormPosition::Designed);
        // Centre minus half the dialog: an owner at left 100 and 800 wide with a dialog 350 wide
        // gives 100 + 400 - 175 = 325.
        form->SetBounds(
            owner->GetLeft() + int(std::lround(owner->GetWidth() / 2.0)) - int(std::lround(form->GetWidth() / 2.0)),
            owner->GetTop() + int(std::lround(owner->GetHeight() / 2.0)) - int(std::lround(form->GetHeight() / 2.0)),
            form->GetWidth(), form->GetHeight());
    } else {
        form->SetPosition(position);
    }
    TvxTaskPanel& panel = form->GetTaskPanel();
    panel.GetContent().GetIcon().SetIconType(lIconType);
    if (lIconType == itNone) panel.GetOptions().SetDialogTitle(Application->GetTitle());
    panel.GetContent().SetInstruction(lInstruction);
    panel.GetContent().GetText().SetText(lText);
    for (size_t i = 0; i < lRadioCaptions.size(); ++i) {
        TvxTaskRadioButton& item = panel.GetRadioButtons().Add();
        item.SetValue(cFirstRadioValue + int(i));
        item.SetCaption(lRadioCaptions[i]);
        // An index that matches no caption, such as -1, leaves the items unchecked.
        item.SetChecked(int(i) == lRadioIndex);
    }
    for (size_t i = 0; i < lCustomCaptions.size(); ++i) {
        TvxTaskCustomButton& item = panel.GetCustomButtons().Add();
        item.SetValue(cFirstCustomValue + int(i));
        item.SetModalResult(cCustomModalResult);
        item.SetCaption(lCustomCaptions[i]);
    }
    TvxTaskExpandedInformation& info = panel.GetExpandedInformation();
    if (!lExpandedText.empty()) {
        info.SetVisible(true);
        // Only the first two bars split: "a|b|c|d" gives information a, expand text b and collapse
        // text "c|d".
        if (const size_t bar = lExpandedText.find(u'|'); bar != String::npos) {
            info.GetInfo().SetText(lExpandedText.substr(0, bar));
            const String rest = lExpandedText.substr(bar + 1);
            if (const size_t second = rest.find(u'|'); second != String::npos) {
                info.SetExpandText(rest.substr(0, second));
                info.SetCollapseText(rest.substr(second + 1));
            } else {
                info.SetExpandText(rest);
            }
        } else {
            info.GetInfo().SetText(lExpandedText);
        }
    }
    TvxTaskVerification& verification = panel.GetVerification();
    if (!lVerificationText.empty()) {
        verification.SetVisible(true);
        verification.SetText(lVerificationText);
        verification.SetChecked(lVerificationChecked);
    }
    if (!lFooterText.empty()) {
        panel.GetFooter().SetVisible(true);
        // The information is visible only if an expanded text was given, so the footer placement
        // is set just for that case.
        if (info.GetVisible()) info.SetShowInFooter(true);
        panel.GetFooter().SetText(lFooterText);
    }
    // Has to precede the build, as it sets the custom content height in the panel's options.
    if (!lLinkText.empty()) AddLinkLabel(panel, lLinkText, OpenLinkLabel);
    panel.GetButtonArea().SetButtons(lCommonButtons);
    panel.BuildPanel();
    if (TControl* focus = panel.GetFocusedControl()) focus->SetFocus();

    int result = form->ShowModal();
    // 99 says only that some custom button was clicked; the panel knows which one.
    if (result == cCustomModalResult && panel.GetClickedCustomButton())
        result = panel.GetClickedCustomButton()->GetValue();
    // With nothing selected the caller's index stays as it came.
    if (TvxTaskRadioButton* radio = panel.GetSelectedRadioButton()) lRadioIndex = radio->GetValue() - cFirstRadioValue;
    // Without a verification text the caller's flag is left alone.
    if (!lVerificationText.empty()) lVerificationChecked = verification.GetChecked();
    return result;
}

// The radio index and check state exist only to bind the reference parameters; with no captions
// and no verification text they carry nothing back.
int TaskMessageDlg(TvxTaskIconType lIconType, const String& lInstruction, const String& lText,
                   const std::vector<String>& lCustomCaptions, TvxTaskButtons lCommonButtons, int lPosition,
                   TComponent* lOwner, int) {
    int radio = -1;
    bool checked = false;
    return TaskMessageDlgEx(lIconType, lInstruction, lText, {}, radio, {}, {}, checked, {}, lCustomCaptions,
                            lCommonButtons, lPosition, lOwner, {});
}

// Drops the unnamed number in fifth place. The call passes eight arguments, so it resolves to the
// shorter overload and not to this one.
int TaskMessageDlg(TvxTaskIconType lIconType, const String& lInstruction, const String& lText,
                   const std::vector<String>& lCustomCaptions, int, TvxTaskButtons lCommonButtons, int lPosition,
                   TComponent* lOwner, int lIgnored) {
    return TaskMessageDlg(lIconType, lInstruction, lText, lCustomCaptions, lCommonButtons, lPosition, lOwner, lIgnored);
}

// The flag is passed on by reference, so it both presets the check box and receives its final
// state; the radio index is a dummy.
int TaskMessageDlgWithVerification(TvxTaskIconType lIconType, const String& lInstruction, const String& lText,
                                   const String& lVerificationText, bool& lVerificationChecked,
                                   const std::vector<String>& lCustomCaptions, TvxTaskButtons lCommonButtons,
                                   int lPosition, TComponent* lOwner) {
    int radio = -1;
    return TaskMessageDlgEx(lIconType, lInstruction, lText, {}, radio, {}, lVerificationText, lVerificationChecked, {},
                            lCustomCaptions, lCommonButtons, lPosition, lOwner, {});
}
