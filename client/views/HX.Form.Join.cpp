/*
 * Builds the window from the shared credentials helpers, keeping the control pointers they return,
 * and runs a finished window either through the installed answer or with ShowModal. The answer
 * sits in one static shared by all join windows, so setting it affects each later ExecuteFormJoin
 * until it is replaced.
 */
#include "client/views/HX.Form.Join.h"

#include "client/views/HX.Form.Credentials.h"
#include "common/vxLanguage.h"
#include "controls/vxCommonDPI.h"

namespace {

TFormJoinAnswer& JoinAnswer() {
    // Made on first use, so an answer can be set even while another source file's statics are
    // being initialised.
    static TFormJoinAnswer answer;
    return answer;
}

} // namespace

TFormJoin::TFormJoin(TComponent* AOwner) : TForm(AOwner) {
    SetUpCredentialsForm(*this, u"FormJoin", u"Join Meeting", 370, 300);
    BuildControls();
    UILanguage().RegisterComponent(this, true);
    // Needs BuildControls to have run: until then both edit pointers are null.
    RegisterGdiPlusEditTextControls({EditId, EditPassword});
}

TFormJoin::~TFormJoin() {
    UILanguage().UnregisterComponent(this);
}

void TFormJoin::BuildControls() {
    const TCredentialsLook look{8, 40, 8, 100, 28, 8};
    const TCredentialsHeader h = MakeCredentialsHeader(*this, look, u"Join a meeting");
    LayoutHeader = h.Layout;
    ImageIcon = h.Icon;
    LabelHeader = h.Title;
    LayoutButtons = h.LayoutButtons;
    ButtonOK = h.ButtonOK;
    ButtonCancel = h.ButtonCancel;
    const TCredentialsBoxes b =
        MakeCredentialsBoxes(*this, look, u"Enter meeting settings", u"LabelID", u"EditId", u"Meeting ID");
    RectangleClient = b.Client;
    LabelInstruction = b.Instruction;
    LabelID = b.LabelName;
    EditId = b.EditName;
    LabelPassword = b.LabelPassword;
    EditPassword = b.EditPassword;
}

void SetFormJoinAnswer(TFormJoinAnswer lAnswer) {
    JoinAnswer() = std::move(lAnswer);
}

TModalResult ExecuteFormJoin(TFormJoin& lForm) {
    return JoinAnswer() ? JoinAnswer()(lForm) : lForm.ShowModal();
}
