/*
 * Asks for a password in a modal dialog, either to join a meeting or to take a role in it. The
 * constructor adds a masked edit field and a help button to the controls inherited from the task
 * dialog. Execute sets the texts for the case at hand on every call, so one form can serve
 * repeated prompts, and empties the field afterwards.
 */
#include "client/views/HX.Form.Password.h"

#include "client/logic/HX.Logic.Conference.h"
#include "common/Shared.DataFolder.h"
#include "common/vxLog.h"
#include "controls/HX.View.Layout.h"
#include "controls/vxCommonDPI.h"

TFormPassword::TFormPassword(TComponent* AOwner) : TFormTaskDialog(AOwner) {
    SetName(u"FormPassword");
    SetCaption(u"Password");
    SetClientWidth(384);
    SetClientHeight(213);
    SetFormStyle(TFormStyle::StayOnTop);
    LabelHeader->SetText(u"Password required");
    LabelContent->SetText(u"");
    LabelContent->SetVisible(false);
    LabelInstruction->SetText(u"Please enter a password to join:");
    LabelInstruction->SetWordWrap(true);
    LabelInstruction->SetHeight(36);

    EditPassword = new TvxEdit(this);
    EditPassword->SetName(u"EditPassword");
    EditPassword->SetAlign(TAlignLayout::Top);
    EditPassword->SetHeight(26);
    EditPassword->GetMargins().SetTop(4);
    EditPassword->SetStyleLookup(u"editstyle");
    EditPassword->SetPassword(true);
    EditPassword->SetParent(PanelClient);

    ButtonOK->SetText(u"Submit");
    ButtonOK->SetWidth(100);
    ButtonCancel->SetWidth(100);
    ButtonInfo = new TvxButton(this);
    ButtonInfo->SetName(u"ButtonInfo");
    ButtonInfo->SetAlign(TAlignLayout::Left);
    ButtonInfo->SetWidth(24);
    ButtonInfo->SetHeight(24);
    ButtonInfo->SetText(u"?");
    ButtonInfo->SetStyleLookup(u"ImageButtonWithoutTextStyle");
    ButtonInfo->OnClick = MakeMethod(this, &TFormPassword::ButtonInfoClick);
    ButtonInfo->SetParent(LayoutButtons);

    RegisterGdiPlusEditTextControls({EditPassword});
    SetActiveControl(EditPassword);
}

// Returns true only when the dialog ends with mrOk. The output is cleared first, so a cancelled
// prompt leaves it empty and not with the caller's old value.
bool TFormPassword::Execute(int32_t lOption, String& lPassword) {
    lPassword.clear();
    return Guarded(this, u"Execute", false, [&] {
        // The refusal is said above the instruction, the window growing by its line.
        const bool refused = lOption == cPasswordMeetingRefused;
        LabelContent->SetText(refused ? u"The password you entered is incorrect. Please try again." : u"");
        LabelContent->SetVisible(refused);
        // Computed from the fixed 213 and not from the current height, so repeated refusals do not
        // add up: with a label 20 high the window is 233 each time.
        SetClientHeight(refused ? 213 + int(LabelContent->GetHeight()) : 213);
        if (lOption == cPasswordMeeting || refused) {
            LabelHeader->SetText(u"Password required");
            LabelInstruction->SetText(u"Enter a password to join:");
            ButtonOK->SetText(u"Submit");
            ButtonInfo->SetVisible(false);
        } else if (lOption == cPasswordRole) {
            LabelHeader->SetText(u"Take host or presenter");
            LabelInstruction->SetText(u"Enter Host or Presenter password, and click Submit.");
            ButtonOK->SetText(u"Submit");
            ButtonInfo->SetVisible(true);
        }
        // Repeated for each prompt, since the previous one may have left the focus on a button.
        SetActiveControl(EditPassword);
        const bool ok = ShowModal() == mrOk;
        // Has to be read before the field is emptied below.
        if (ok) lPassword = EditPassword->GetText();
        // Whatever was typed into a cancelled prompt is not kept either.
        EditPassword->SetText(u"");
        return ok;
    });
}

void TFormPassword::ButtonInfoClick(TObject*) {
    Guarded(this, u"ButtonInfoClick", [&] {
        String url = ConferenceLogic()->WLOnlineManualURL();
        // The conference's own manual address takes precedence; the take-role help topic is used
        // only when that is empty.
        if (url.empty()) url = GetHelpTopicURL(mtTakeRole);
        OpenDocument(url);
    });
}
