// The proxy credentials prompt.
#include "client/views/HX.Form.UserNamePassword.h"

#include "client/views/HX.Form.Credentials.h"
#include "common/Shared.CommonSettings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxTaskControls.h"
#include "controls/vxCommonDPI.h"
#include "platform/fmx/FMX.Build.h"

// The language registration is the last step of the constructor and the first of the destructor,
// so the language object knows this form only while its controls exist.
TFormUserNamePassword::TFormUserNamePassword(TComponent* AOwner) : TForm(AOwner) {
    SetUpCredentialsForm(*this, u"FormUserNamePassword", u"Warning", 371, 285);
    BuildControls();
    UILanguage().RegisterComponent(this, true);
}

TFormUserNamePassword::~TFormUserNamePassword() {
    UILanguage().UnregisterComponent(this);
}

// The shared builders create the header and the boxes and hand back their pointers. They are
// copied into the form's own fields because GetUserNamePassword fills and reads the boxes through
// those fields.
void TFormUserNamePassword::BuildControls() {
    const TCredentialsLook look{12, 32, 10, 80, 26, 6};
    const TCredentialsHeader h = MakeCredentialsHeader(*this, look, u"Proxy authentication required");
    ImageIcon = h.Icon;
    // The picture is copied only when there is one; without it the image control stays as the
    // builder left it.
    if (const TBitmap* icon = TaskIconImage(itWarning, false)) ImageIcon->GetBitmap().Assign(*icon);
    LabelHeader = h.Title;
    LayoutButtons = h.LayoutButtons;
    ButtonOK = h.ButtonOK;
    ButtonCancel = h.ButtonCancel;
    // Client alignment gives the check box the room that the buttons leave in the same layout.
    CheckBoxVerification = Make<TvxCheckBox>(this, LayoutButtons, u"CheckBoxVerification", TAlignLayout::Client);
    CheckBoxVerification->SetText(u"Remember credentials");
    const TCredentialsBoxes b = MakeCredentialsBoxes(*this, look, u"Enter your network credentials", u"LabelUserName",
                                                     u"EditUserName", u"User name");
    RectangleClient = b.Client;
    LabelInstruction = b.Instruction;
    LabelUserName = b.LabelName;
    EditUserName = b.EditName;
    LabelPassword = b.LabelPassword;
    EditPassword = b.EditPassword;
    SetActiveControl(EditUserName);
}

bool GetUserNamePassword(TComponent* lOwner, TXMLCommonSettings* lSettings, String& lUserName, String& lPassword,
                         bool& lRemember) {
    // Cleared before anything can fail or be cancelled, so a caller's old values don't pass for an
    // answer.
    lUserName.clear();
    lPassword.clear();
    lRemember = false;
    return GuardedRoutine(u"GetUserNamePassword", false, [&] {
        // The form goes with this pointer on each way out of the lambda, so the texts must be
        // copied to the caller before the return.
        auto form = std::make_unique<TFormUserNamePassword>(lOwner);
        RegisterGdiPlusEditTextControls({form->EditUserName, form->EditPassword});
        form->RectangleClient->Repaint();
        if (lSettings) {
            const String user = lSettings->GetProxyUser().GetValue();
            const String password = lSettings->GetProxyPassword().GetValue();
            form->EditUserName->SetText(user);
            form->EditPassword->SetText(password);
            // A stored user name with an empty password still fills its box but leaves the tick
            // off.
            form->CheckBoxVerification->SetIsChecked(!user.empty() && !password.empty());
        }
        if (form->ShowModal() != mrOk) return false;
        lUserName = form->EditUserName->GetText();
        lPassword = form->EditPassword->GetText();
        lRemember = form->CheckBoxVerification->GetIsChecked();
        // OK with the box unticked only hands the values to the caller; credentials stored earlier
        // are neither changed nor erased.
        if (lSettings && lRemember) {
            lSettings->GetProxyUser().SetValue(lUserName);
            // Stored protected: the secret service, else the user's private file; never the settings file.
            lSettings->GetProxyPassword().SetValue(lPassword);
        }
        return true;
    });
}
