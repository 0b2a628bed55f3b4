/*
 * Asks the user to join or decline a chat, reports the answer through FOnConfirmationAction and
 * then frees itself. The constructor builds the controls, copies what it needs from the
 * notification and starts a one-second timer that watches for the window coming to the foreground.
 * Either button composes a reply, marks the form as answered, raises the callback and closes the
 * form; FormClose then asks for the form to be freed, and the destructor raises FOnFree. A window
 * closed without a button raises FOnFree but no answer.
 */
#include "contacts/views/LQ.Form.ConfirmChat.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/views/LQ.Frame.ChatListContactItem.h"
#include "controls/HX.View.Layout.h"
#include "platform/fmx/FMX.Build.h"

namespace {} // namespace

TFormConfirmChat::TFormConfirmChat(TComponent* AOwner, const TChatNotifyData& lData) : TForm(AOwner) {
    SetName(u"FormConfirmChat");
    SetCaption(u"Request From:");
    SetClientWidth(420);
    SetClientHeight(230);
    // The controls must exist before the block below, which fills the picture, the reply box and
    // the texts through their pointers.
    BuildControls();
    Guarded(this, u"Create", [&] {
        ImageIcon->SetPicture(lData.fPicture, false, true);
        // Stored before OnChangeLanguage is called below, because the invitation sentence begins
        // with this name. The name and the chat id are members since they are still needed after
        // the constructor, when lData may be gone.
        FChatNotifyDataCN = lData.fCN;
        FChatID = lData.fChatID;
        EditReply->SetText(Placeholder());
        OnChangeLanguage(this);
    });
    UILanguage().RegisterComponent(this, true);
    FTimerFlashWindow.OnTimer = MakeMethod(this, &TFormConfirmChat::TimerFlashWindowTimer);
    FTimerFlashWindow.SetInterval(1000);
    FTimerFlashWindow.SetEnabled(true);
    OnShow = MakeMethod(this, &TFormConfirmChat::FormShow);
    OnClose = MakeMethod(this, &TFormConfirmChat::FormClose);
}

TFormConfirmChat::~TFormConfirmChat() {
    // Stopped first, so that no tick reaches the form while FOnFree runs and the members are torn
    // down.
    FTimerFlashWindow.SetEnabled(false);
    if (FOnFree) FOnFree();
    UILanguage().UnregisterComponent(this);
}

String TFormConfirmChat::Placeholder() {
    return Tr(u"Enter reply message");
}

// The heights are fitted to the client height of 230: less the footer's 44 and the body's margins
// of 10 and 6, 170 remain. The title (24), the middle row (6 + 104) and the reply box (8 + 26) use
// 168 of them, so a taller row needs a taller form.
void TFormConfirmChat::BuildControls() {
    auto* body = Make<TvxLayout>(this, this, u"LayoutBody", TAlignLayout::Client);
    body->GetMargins().SetRect({14, 10, 14, 6});
    LabelTitle = Make<TvxLabel>(this, body, u"LabelTitle", TAlignLayout::Top);
    LabelTitle->SetHeight(24);
    TFont bold;
    bold.Style = TFontStyles{fsBold};
    bold.Size = 14;
    LabelTitle->SetFont(bold);
    LabelTitle->SetText(u"Chat invitation");
    auto* middle = Make<TvxLayout>(this, body, u"LayoutMiddle", TAlignLayout::Top);
    middle->SetHeight(104);
    middle->GetMargins().SetTop(6);
    ImageIcon = Make<TChatRoundPicture>(this, middle, u"ImageIcon", TAlignLayout::Left);
    ImageIcon->SetWidth(100);
    LabelMessage = Make<TvxLabel>(this, middle, u"LabelMessage", TAlignLayout::Client);
    LabelMessage->GetMargins().SetLeft(12);
    LabelMessage->SetWordWrap(true);
    EditReply = Make<TvxEdit>(this, body, u"EditReply", TAlignLayout::Top);
    EditReply->SetHeight(26);
    EditReply->GetMargins().SetTop(8);
    EditReply->OnEnter = MakeMethod(this, &TFormConfirmChat::EditReplyEnter);
    EditReply->OnExit = MakeMethod(this, &TFormConfirmChat::EditReplyExit);
    auto* footer = Make<TvxLayout>(this, this, u"Frame2ButtonsFooter", TAlignLayout::Bottom);
    footer->SetHeight(44);
    footer->GetPadding().SetRect({0, 6, 14, 10});
    ButtonCancel = Make<TvxButton>(this, footer, u"ButtonCancel", TAlignLayout::Right);
    ButtonCancel->SetWidth(90);
    ButtonCancel->GetMargins().SetLeft(8);
    ButtonCancel->OnClick = MakeMethod(this, &TFormConfirmChat::ButtonCancelClick);
    ButtonOK = Make<TvxButton>(this, footer, u"ButtonOK", TAlignLayout::Right);
    ButtonOK->SetWidth(90);
    ButtonOK->OnClick = MakeMethod(this, &TFormConfirmChat::ButtonOKClick);
}

void TFormConfirmChat::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] {
        // The translated part starts with a space that separates it from the name, so a
        // translation has to keep it.
        LabelMessage->SetText(FChatNotifyDataCN + Tr(u" has invited you to a Chat Meeting. Do you want to join?"));
        ButtonOK->SetText(Tr(u"Accept"));
        ButtonCancel->SetText(Tr(u"Decline"));
    });
}

bool TFormConfirmChat::HoldsPlaceholder() const {
    // SameText ignores case, so a user who types the placeholder's own words in any case counts as
    // having typed nothing.
    return SameText(EditReply->GetText(), Placeholder());
}

void TFormConfirmChat::EditReplyEnter(TObject*) {
    Guarded(this, u"EditReplyEnter", [&] {
        if (HoldsPlaceholder()) EditReply->SetText(u"");
    });
}

void TFormConfirmChat::EditReplyExit(TObject*) {
    Guarded(this, u"EditReplyExit", [&] {
        // Only a truly empty box gets the placeholder back; typed text, even a single space,
        // stays.
        if (EditReply->GetText().empty()) EditReply->SetText(Placeholder());
    });
}

void TFormConfirmChat::ButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        if (FAnswered) return;
        const String reply = HoldsPlaceholder() ? String() : EditReply->GetText();
        // Set before the callback, so a second click on either button that arrives while it runs
        // finds the question answered and returns.
        FAnswered = true;
        if (FOnConfirmationAction) FOnConfirmationAction(true, FChatID, reply);
        Close();
    });
}

void TFormConfirmChat::ButtonCancelClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonCancelClick", [&] {
        if (FAnswered) return;
        // A declined chat has a reply even if nothing was typed: the bare prefix. With "busy" in
        // the box it becomes "[Declined chat] busy", in the language's own wording of the prefix.
        String reply = Tr(u"[Declined chat] ");
        if (!HoldsPlaceholder()) reply += EditReply->GetText();
        FAnswered = true;
        if (FOnConfirmationAction) FOnConfirmationAction(false, FChatID, reply);
        Close();
    });
}

void TFormConfirmChat::FormShow(TObject*) {
    Guarded(this, u"FormShow", [&] {
        // Flashing starts only if the window opens behind another one; the timer ends it.
        if (!IsForeground(this)) FlashWindow(true, this);
    });
}

void TFormConfirmChat::FormClose(TObject*, TCloseAction& Action) {
    // Closing destroys the form, so a pointer to it must not be used after FOnFree.
    Action = caFree;
}

void TFormConfirmChat::TimerFlashWindowTimer(TObject*) {
    Guarded(this, u"TimerFlashWindowTimer", [&] {
        // While the window is in the background the timer just keeps polling. The first tick that
        // finds it in front ends the flashing and switches the timer off for good.
        if (!IsForeground(this)) return;
        FlashWindow(false, this);
        FTimerFlashWindow.SetEnabled(false);
    });
}
