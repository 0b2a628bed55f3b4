// The proxy credentials prompt.
#include "client/views/HX.Form.UserNamePassword.h"

#include "common/Shared.CommonSettings.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "controls/FMX.vxTaskControls.h"
#include "controls/vxCommonDPI.h"
#include "platform/fmx/FMX.Build.h"

namespace {} // namespace

TFormUserNamePassword::TFormUserNamePassword(TComponent* AOwner) : TForm(AOwner) {
    SetName(u"FormUserNamePassword");
    SetCaption(u"Warning");
    SetBorderStyle(TFormBorderStyle::Single);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetPosition(TFormPosition::ScreenCenter);
    SetFormStyle(TFormStyle::StayOnTop);
    SetClientWidth(371);
    SetClientHeight(285);
    BuildControls();
    UILanguage().RegisterComponent(this, true);
}

TFormUserNamePassword::~TFormUserNamePassword() {
    UILanguage().UnregisterComponent(this);
}

void TFormUserNamePassword::BuildControls() {
    auto* header = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top);
    header->SetHeight(56);
    header->GetPadding().SetRect({16, 12, 16, 12});
    ImageIcon = Make<TvxImage>(this, header, u"ImageIcon", TAlignLayout::Left);
    ImageIcon->SetWidth(32);
    if (const TBitmap* icon = TaskIconImage(itWarning, false)) ImageIcon->GetBitmap().Assign(*icon);
    LabelHeader = Make<TvxLabel>(this, header, u"LabelHeader", TAlignLayout::Client);
    LabelHeader->GetMargins().SetLeft(10);
    LabelHeader->SetStyleLookup(u"ExLargeLabelStyle");
    LabelHeader->SetText(u"Proxy authentication required");

    LayoutButtons = Make<TvxLayout>(this, this, u"LayoutButtons", TAlignLayout::Bottom);
    LayoutButtons->SetHeight(48);
    LayoutButtons->GetPadding().SetRect({16, 10, 16, 10});
    ButtonCancel = Make<TvxButton>(this, LayoutButtons, u"ButtonCancel", TAlignLayout::Right);
    ButtonCancel->SetWidth(80);
    ButtonCancel->SetText(u"Cancel");
    ButtonCancel->ModalResult = mrCancel;
    ButtonOK = Make<TvxButton>(this, LayoutButtons, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetWidth(80);
    ButtonOK->GetMargins().SetRight(8);
    ButtonOK->SetText(u"OK");
    ButtonOK->ModalResult = mrOk;
    CheckBoxVerification = Make<TvxCheckBox>(this, LayoutButtons, u"CheckBoxVerification", TAlignLayout::Client);
    CheckBoxVerification->SetText(u"Remember credentials");

    RectangleClient = Make<TvxRectangle>(this, this, u"RectangleClient", TAlignLayout::Client);
    RectangleClient->SetFillColor(TAlphaColors::White);
    TStrokeBrush noStroke = RectangleClient->GetStroke();
    noStroke.Kind = TBrushKind::None;
    RectangleClient->SetStroke(noStroke);
    RectangleClient->GetPadding().SetRect({16, 12, 16, 12});
    // Top-aligned controls stack in the order they are added.
    LabelInstruction = Make<TvxLabel>(this, RectangleClient, u"LabelInstruction", TAlignLayout::Top);
    LabelInstruction->SetHeight(26);
    LabelInstruction->SetText(u"Enter your network credentials");
    LabelUserName = Make<TvxLabel>(this, RectangleClient, u"LabelUserName", TAlignLayout::Top);
    LabelUserName->SetHeight(20);
    LabelUserName->GetMargins().SetTop(6);
    LabelUserName->SetText(u"User name");
    EditUserName = Make<TvxEdit>(this, RectangleClient, u"EditUserName", TAlignLayout::Top);
    EditUserName->SetHeight(26);
    EditUserName->SetStyleLookup(u"editstyle");
    LabelPassword = Make<TvxLabel>(this, RectangleClient, u"LabelPassword", TAlignLayout::Top);
    LabelPassword->SetHeight(20);
    LabelPassword->GetMargins().SetTop(8);
    LabelPassword->SetText(u"Password");
    EditPassword = Make<TvxEdit>(this, RectangleClient, u"EditPassword", TAlignLayout::Top);
    EditPassword->SetHeight(26);
    EditPassword->SetStyleLookup(u"editstyle");
    EditPassword->SetPassword(true);
    SetActiveControl(EditUserName);
}

bool GetUserNamePassword(TComponent* lOwner, TXMLCommonSettings* lSettings, String& lUserName, String& lPassword,
                         bool& lRemember) {
    lUserName.clear();
    lPassword.clear();
    lRemember = false;
    return GuardedRoutine(u"GetUserNamePassword", false, [&] {
        auto form = std::make_unique<TFormUserNamePassword>(lOwner);
        RegisterGdiPlusEditTextControls({form->EditUserName, form->EditPassword});
        form->RectangleClient->Repaint();
        if (lSettings) {
            const String user = lSettings->GetProxyUser().GetValue();
            const String password = lSettings->GetProxyPassword().GetValue();
            form->EditUserName->SetText(user);
            form->EditPassword->SetText(password);
            form->CheckBoxVerification->SetIsChecked(!user.empty() && !password.empty());
        }
        if (form->ShowModal() != mrOk) return false;
        lUserName = form->EditUserName->GetText();
        lPassword = form->EditPassword->GetText();
        lRemember = form->CheckBoxVerification->GetIsChecked();
        if (lSettings && lRemember) {
            lSettings->GetProxyUser().SetValue(lUserName);
            // Stored protected: the secret service, else the user's private file; never the settings file.
            lSettings->GetProxyPassword().SetValue(lPassword);
        }
        return true;
    });
}
