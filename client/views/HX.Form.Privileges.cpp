/*
 * Lets a host edit one attendee's privileges as a column of check boxes built from the
 * cPrivilegeBoxes table. SetUserDN chooses the attendee and must come before ShowPrivileges, which
 * reloads the boxes and then blocks in the modal loop. Ticking is local to the dialog: two of the
 * boxes pass a snapshot of the whole set through a rule function and put the result back, and
 * nothing reaches the attendee logic until OK. The table index ties it together, being the index
 * into FCheckBoxes and into the state arrays alike.
 */
#include "client/views/HX.Form.Privileges.h"

#include "client/logic/HX.Logic.Attendee.h"
#include "client/views/HX.Frame.Build.h"
#include "client/views/shared/Shared.Frame.TwoButtonsFooter.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {
constexpr float cHeaderHeight = 26, cBoxHeight = 26, cIndent = 20, cSectionGap = 4;
constexpr TAlphaColor cHeaderFill = 0xFFEEEEEE;
} // namespace

TFormPrivileges::TFormPrivileges(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormPrivileges");
    SetCaption(u"Privileges:");
    SetBorderStyle(TFormBorderStyle::ToolWindow);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::MainFormCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(380);
    SetClientHeight(574);
    BuildControls();
    // Registered once the controls exist; the destructor takes the same pointer back out.
    UILanguage().RegisterComponent(this, true);
}

TFormPrivileges::~TFormPrivileges() {
    UILanguage().UnregisterComponent(this);
}

// The footer comes first, docked at the bottom, so that the client-aligned content gets the height
// that is left. A non-null Section in a table row starts a new group with a header above that
// row's box.
void TFormPrivileges::BuildControls() {
    Frame2ButtonsFooter = new TFrame2ButtonsFooter(this);
    Frame2ButtonsFooter->SetAlign(TAlignLayout::Bottom);
    Frame2ButtonsFooter->GetPadding().SetRight(14);
    Frame2ButtonsFooter->GetButtonOK().ModalResult = mrOk;
    Frame2ButtonsFooter->GetButtonCancel().ModalResult = mrCancel;
    Frame2ButtonsFooter->GetButtonOK().OnClick = MakeMethod(this, &TFormPrivileges::Frame2ButtonsFooterButtonOKClick);
    Frame2ButtonsFooter->GetButtonCancel().OnClick =
        MakeMethod(this, &TFormPrivileges::Frame2ButtonsFooterButtonCancelClick);
    Frame2ButtonsFooter->SetParent(this);

    auto* content = Make<TvxLayout>(this, this, u"LayoutContent", TAlignLayout::Client);
    content->GetPadding().SetRect({14, 10, 14, 0});
    // Top-aligned controls stack in the order they are added, each below the one before.
    float top = 0;
    for (size_t i = 0; i < cPrivilegeBoxCount; ++i) {
        const TPrivilegeBox& box = cPrivilegeBoxes[i];
        if (box.Section) {
            auto* header = Make<TvxRectangle>(this, content, nullptr, TAlignLayout::Top, cHeaderHeight);
            // The offset grows by 30 for a header and 26 for a box: a header at 0 puts its first
            // box at 30 and the next at 56.
            header->SetPosition({0, top});
            header->SetFillColor(cHeaderFill);
            header->SetStroke(TStrokeBrush(TBrushKind::None, TAlphaColors::Null));
            header->GetMargins().SetTop(i == 0 ? 0 : cSectionGap);
            auto* label = Make<TvxLabel>(this, header, nullptr, TAlignLayout::Client);
            label->GetMargins().SetLeft(8);
            label->SetText(box.Section);
            TFont bold = label->GetFont();
            bold.Style = {TFontStyle::fsBold};
            label->SetFont(bold);
            top += cHeaderHeight + cSectionGap;
        }
        auto* check = Make<TvxCheckBox>(this, content, box.Name, TAlignLayout::Top, cBoxHeight);
        check->SetPosition({0, top});
        // Indent counts levels of 20 on top of the base margin of 8, so a box at level 1 starts at
        // 28.
        check->GetMargins().SetLeft(8 + cIndent * float(box.Indent));
        check->SetText(box.Text);
        top += cBoxHeight;
        FCheckBoxes[i] = check;
    }
    // Connected after the loop because both entries must already exist. The pb constants index the
    // table, so reordering its rows means changing them too.
    FCheckBoxes[pbSyncView]->OnChange = MakeMethod(this, &TFormPrivileges::CheckBoxSyncViewChange);
    FCheckBoxes[pbViewAnyPage]->OnChange = MakeMethod(this, &TFormPrivileges::CheckBoxViewAnyPageChange);
}

TPrivilegeBoxStates TFormPrivileges::States() const {
    TPrivilegeBoxStates s;
    for (size_t i = 0; i < cPrivilegeBoxCount; ++i) {
        s.Checked[i] = FCheckBoxes[i]->GetIsChecked();
        s.Enabled[i] = FCheckBoxes[i]->GetEnabled();
    }
    return s;
}

// Setting a box can raise its change handler, which would take a snapshot of a half-written set
// and call Apply again; FApplying stops that.
void TFormPrivileges::Apply(const TPrivilegeBoxStates& lStates) {
    FApplying = true;
    for (size_t i = 0; i < cPrivilegeBoxCount; ++i) {
        FCheckBoxes[i]->SetIsChecked(lStates.Checked[i]);
        FCheckBoxes[i]->SetEnabled(lStates.Enabled[i]);
    }
    FApplying = false;
}

void TFormPrivileges::ShowPrivileges() {
    Guarded(this, u"ShowPrivileges", [&] {
        UpdatePrivileges(FUserDN);
        ShowModal();
    });
}

// Updates for other attendees are dropped, with case ignored in the comparison. An update for the
// shown attendee reloads the whole set, so ticks not yet confirmed with OK are replaced.
void TFormPrivileges::UpdatePrivileges(const String& lUserDN) {
    Guarded(this, u"UpdatePrivileges", [&] {
        if (!SameText(lUserDN, FUserDN)) return;
        TAttendeeLogic& a = *AttendeeLogic();
        SetCaption(DefaultGettextInstance().GetText(u"Privileges") + u": " + a.GetCN(FUserDN));
        Apply(PrivilegeBoxesFor(a.GetUserPrivileges(FUserDN), a.IsUserLevelHost(FUserDN)));
    });
}

void TFormPrivileges::SetUserDN(const String& lUserDN) {
    // Stored first, since UpdatePrivileges ignores a DN that differs from FUserDN.
    FUserDN = lUserDN;
    UpdatePrivileges(lUserDN);
}

// The rule works on a plain copy of the boxes and may change both ticks and enabled flags, so the
// whole copy is applied afterwards.
void TFormPrivileges::CheckBoxSyncViewChange(TObject*) {
    if (FApplying) return;
    TPrivilegeBoxStates s = States();
    PrivilegeSyncViewChanged(s);
    Apply(s);
}

void TFormPrivileges::CheckBoxViewAnyPageChange(TObject*) {
    if (FApplying) return;
    TPrivilegeBoxStates s = States();
    PrivilegeViewAnyPageChanged(s);
    Apply(s);
}

// Disabled boxes are written as well, with the tick they show. The mrOk result set on the button
// closes the dialog, not this handler.
void TFormPrivileges::Frame2ButtonsFooterButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        TAttendeeLogic& a = *AttendeeLogic();
        for (size_t i = 0; i < cPrivilegeBoxCount; ++i)
            a.SetUserPrivilege(FUserDN, cPrivilegeBoxes[i].Privilege, FCheckBoxes[i]->GetIsChecked());
    });
}

// Nothing to undo: ticks live in the boxes until OK, and mrCancel closes the dialog.
void TFormPrivileges::Frame2ButtonsFooterButtonCancelClick(TObject*) {}
