/*
 * Builds and runs a task dialog that warns about a device. The constructor lays out the fixed
 * parts: the button for taking the device, the verification box and the two link blocks.
 * SetMessage then fits them to one message by hiding what it does not need, computing the content
 * height and building the panel. ShowDeviceMessage ties this together: construct, SetMessage,
 * Execute, then read the verification box and the modal result.
 */
#include "client/views/HX.Form.DeviceMessage.h"

#include <cmath>

#include "client/logic/HX.Logic.Conference.h"
#include "client/model/HX.DeviceSetup.h"
#include "client/views/HX.Frame.Build.h"
#include "common/vxCommonShell.h"
#include "common/vxLanguage.h"
#include "common/vxLog.h"

namespace {

constexpr float cMessageRowHeight = 18;

TLabel* Text(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName, const String& lText, TAlignLayout lAlign) {
    auto* l = Make<TLabel>(lOwner, lParent, lName, lAlign, cMessageRowHeight);
    l->SetText(lText);
    l->SetWordWrap(true);
    return l;
}

// The link starts without text; SetMessage puts the address in, and LinkClick reads it back from
// the label, so the text shown is also the target.
TLabel* Link(TComponent* lOwner, TFmxObject* lParent, const char16_t* lName) {
    TLabel* l = Text(lOwner, lParent, lName, String(), TAlignLayout::Top);
    l->SetStyleLookup(u"urllabelstyle");
    l->SetCursor(crHandPoint);
    l->SetHitTest(true);
    // The font is changed in a copy, so the underline reaches the label through SetFont.
    TFont font = l->GetFont();
    font.Style.Include(fsUnderline);
    l->SetFont(font);
    return l;
}

} // namespace

TFormDeviceMessage::TFormDeviceMessage(TComponent* AOwner) : TvxTaskForm(AOwner) {
    SetName(u"FormDeviceMessage");
    SetCaption(Tr(u"Warning"));
    TvxTaskPanel& panel = GetTaskPanel();
    panel.GetContent().GetIcon().SetIconType(itWarning);
    // The button carries mrOk, the result ShowDeviceMessage turns into true. It is added for every
    // form, and SetMessage removes it again when the message offers no choice.
    TvxTaskCustomButton& select = panel.GetCustomButtons().Add();
    select.SetValue(cSelectDeviceValue);
    select.SetModalResult(mrOk);
    select.SetCaption(Tr(u"Select Device"));
    panel.GetVerification().SetVisible(true);
    panel.GetVerification().SetText(Tr(u"Do not show this message again"));
    TvxTaskContainer* container = panel.GetContainer();
    LayoutMoreInfo = Make<TvxLayout>(this, container, u"LayoutMoreInfo", TAlignLayout::Top, 2 * cMessageRowHeight);
    Text(this, LayoutMoreInfo, u"LabelMoreInfo", Tr(u"For more information, visit:"), TAlignLayout::Top);
    LabelMoreInfoUrl = Link(this, LayoutMoreInfo, u"LabelMoreInfoUrl");
    LayoutDownload = Make<TvxLayout>(this, container, u"LayoutDownload", TAlignLayout::Top, 2 * cMessageRowHeight);
    // Top-aligned controls stack by their vertical position. The values 0, 100 and 200 are there
    // for the order of the blocks, not as final coordinates.
    LayoutDownload->SetPosition({0, 100});
    Text(this, LayoutDownload, u"LabelDownload", Tr(u"To download the latest drivers for this device, visit:"),
         TAlignLayout::Top);
    LabelDownloadUrl = Link(this, LayoutDownload, u"LabelDownloadUrl");
    LabelSelect = Text(this, container, u"LabelSelect", Tr(u"Do you want to select this device?"), TAlignLayout::Top);
    LabelSelect->SetPosition({0, 200});
    for (TLabel* l : {LabelMoreInfoUrl, LabelDownloadUrl})
        l->OnClick = MakeMethod(this, &TFormDeviceMessage::LinkClick);
    // The destructor has to undo this registration, or the language object would keep a pointer to
    // a freed form.
    UILanguage().RegisterComponent(this, false);
}

TFormDeviceMessage::~TFormDeviceMessage() {
    UILanguage().UnregisterComponent(this);
}

// Call this once per form, before Execute: a message without the select button clears the custom
// buttons, and nothing here adds the button back for a later message.
void TFormDeviceMessage::SetMessage(const IvxDeviceMessage& lMessage) {
    TvxTaskPanel& panel = GetTaskPanel();
    const TDeviceMessageLook look = DeviceMessageLook(lMessage.GetMessageType(), lMessage.GetDeviceType());
    panel.GetContent().GetIcon().SetIconType(look.Icon == dmiError ? itError : itWarning);
    if (look.SelectButton) {
        panel.GetButtonArea().SetButtons(TvxTaskButtons{tbCancel});
    } else {
        panel.GetCustomButtons().Clear();
        panel.GetButtonArea().SetButtons(TvxTaskButtons{tbOK});
    }
    panel.GetOptions().SetDialogTitle(Tr(look.Title));
    panel.GetContent().SetInstruction(lMessage.GetDeviceName());
    panel.GetContent().GetText().SetText(lMessage.GetMessageText());
    const String info = lMessage.GetInfoUrl(), download = lMessage.GetDownloadUrl();
    LabelMoreInfoUrl->SetText(info);
    LayoutMoreInfo->SetVisible(!info.empty());
    LabelDownloadUrl->SetText(download);
    LayoutDownload->SetVisible(!download.empty());
    LabelSelect->SetVisible(look.SelectLabel);
    // The height depends on which blocks are visible, so this must follow the SetVisible calls
    // above and precede BuildPanel.
    const float height = DeviceMessageContentHeight(LayoutMoreInfo->GetHeight(), LayoutMoreInfo->GetVisible(),
                                                    LayoutDownload->GetHeight(), LayoutDownload->GetVisible(),
                                                    LabelSelect->GetHeight(), LabelSelect->GetVisible());
    panel.GetOptions().SetCustomContentHeight(int(std::lround(height)));
    panel.BuildPanel();
}

bool TFormDeviceMessage::GetVerificationChecked() {
    return GetTaskPanel().GetVerification().GetChecked();
}

// The meeting's own manual when it has one, else the address shown; only web addresses reach the desktop.
void TFormDeviceMessage::LinkClick(TObject* Sender) {
    Guarded(this, u"ButtonInfoClick", [&] {
        // Counted before the address is judged, so a click that opens nothing is counted too,
        // while FOpenedLink keeps its earlier value.
        ++FLinkClicks;
        const String branded = HasConferenceLogic() ? ConferenceLogic()->WLOnlineManualURL() : String();
        auto* label = dynamic_cast<TLabel*>(Sender);
        const String url = !branded.empty() ? branded : label ? label->GetText() : String();
        if (!IsWebAddress(url)) return;
        FOpenedLink = url;
        ShellOpen(url, {}, {});
    });
}

bool ShowDeviceMessage(const IvxDeviceMessage& lMessage, bool& lDoNotShowAgain) {
    return GuardedRoutine(u"ShowDeviceMessage", false, [&] {
        auto form = std::make_unique<TFormDeviceMessage>(nullptr);
        form->SetMessage(lMessage);
        const TModalResult result = form->Execute();
        // Read inside the lambda, because the form is freed when the lambda ends.
        lDoNotShowAgain = form->GetVerificationChecked();
        return result == mrOk;
    });
}
