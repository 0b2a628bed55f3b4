/*
 * Edits one set of alert options for several contacts at once. The constructor reads the first
 * contact's options from the TXMLOidXtraData store into the notification frame, and OK collects
 * the frame's controls with GetValues and writes them to every contact in the list.
 * TCustomBehaviorValues carries the options both ways, so a new option has to be added to the
 * read, the write, the filling of the controls and GetValues alike. The store is shared and not
 * owned, and must outlive the form.
 */
#include "contacts/views/LQ.Form.CustomBehavior.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.SettingsPages.h"
#include "platform/fmx/FMX.Build.h"

namespace {} // namespace

TCustomBehaviorValues ReadCustomBehavior(TXMLOidXtraData& x, const TGUID& lOid) {
    // The getters take no contact, so the store has to be pointed at one first. It stays on that
    // contact afterwards; other code using the same store must set its own.
    x.SetOid(lOid);
    TCustomBehaviorValues v;
    v.SoundOnPresence = x.GetCustomSoundOnPresence();
    v.SoundOnChat = x.GetCustomSoundOnChat();
    v.SoundOnPopup = x.GetCustomSoundOnPopup();
    v.SoundOnMessage = x.GetCustomSoundOnMessage();
    v.PresenceDuration = x.GetCustomPresenceAlertDuration();
    v.ChatDuration = x.GetCustomChatAlertDuration();
    v.PopupDuration = x.GetCustomPopupAlertDuration();
    v.MessageDuration = x.GetCustomMessageAlertDuration();
    v.PresenceSound = x.GetCustomPresenceSound();
    v.ChatSound = x.GetCustomChatSound();
    v.PopupSound = x.GetCustomPopupSound();
    v.MessageSound = x.GetCustomMessageSound();
    v.ShowChat = x.GetCustomShowChat();
    return v;
}

// Each contact gets the complete set, not just changed options: if the first shows chats and the
// second doesn't, pressing OK on an untouched window gives the second the first's setting too. An
// empty list writes nothing.
void WriteCustomBehavior(TXMLOidXtraData& x, const std::vector<TGUID>& lOids, const TCustomBehaviorValues& v) {
    for (const TGUID& oid : lOids) {
        x.SetOid(oid);
        // Stored along with the options for each contact, so pressing OK moves all of them to
        // level 4 whatever level they had before.
        x.SetAlertLevel(cCustomAlertLevel);
        x.SetCustomSoundOnPresence(v.SoundOnPresence);
        x.SetCustomSoundOnChat(v.SoundOnChat);
        x.SetCustomSoundOnPopup(v.SoundOnPopup);
        x.SetCustomSoundOnMessage(v.SoundOnMessage);
        x.SetCustomPresenceAlertDuration(v.PresenceDuration);
        x.SetCustomChatAlertDuration(v.ChatDuration);
        x.SetCustomPopupAlertDuration(v.PopupDuration);
        x.SetCustomMessageAlertDuration(v.MessageDuration);
        x.SetCustomPresenceSound(v.PresenceSound);
        x.SetCustomChatSound(v.ChatSound);
        x.SetCustomPopupSound(v.PopupSound);
        x.SetCustomMessageSound(v.MessageSound);
        x.SetCustomShowChat(v.ShowChat);
    }
}

TFormCustomBehavior::TFormCustomBehavior(TComponent* AOwner, TXMLOidXtraData& lXtra,
                                         const std::vector<TGUID>& lGuidList)
    : TForm(AOwner), FXMLOidXtraData(&lXtra), FGuidList(lGuidList) {
    SetName(u"FormCustomBehavior");
    SetCaption(Tr(u"Custom Behavior"));
    SetClientWidth(540);
    SetClientHeight(490);
    SetBorderStyle(TFormBorderStyle::Single);
    GetFill() = TBrush(TBrushKind::Solid, 0xFFF8F8F8);
    auto* footer = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom, 44);
    footer->GetPadding().SetRect({10, 10, 10, 10});
    ButtonCancel = Make<TvxButton>(this, footer, u"ButtonCancel", TAlignLayout::Right, 85);
    ButtonOK = Make<TvxButton>(this, footer, u"ButtonOK", TAlignLayout::Right, 85);
    ButtonOK->GetMargins().SetRight(8);
    ButtonOK->OnClick = MakeMethod(this, &TFormCustomBehavior::ButtonOKClick);
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    auto* header = Make<TvxLayout>(this, this, u"LayoutHeader", TAlignLayout::Top, 76);
    header->GetPadding().SetRect({14, 8, 14, 0});
    LabelTitle = Make<TvxLabel>(this, header, u"LabelTitle", TAlignLayout::Top, 24);
    // Starts from a copy of the label's own font, so only the style changes and the size and
    // family stay.
    TFont bold = LabelTitle->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    LabelTitle->SetFont(bold);
    LabelText = Make<TvxLabel>(this, header, u"LabelText", TAlignLayout::Client);
    LabelText->SetWordWrap(true);
    // Possible only from here on, since it sets the two buttons and both labels; the body below
    // isn't touched by it.
    ApplyTexts();
    auto* scroll = Make<TVertScrollBox>(this, this, u"ScrollBoxBody", TAlignLayout::Client);
    scroll->GetMargins().SetRect({14, 4, 4, 0});
    FrameSettingsNotificationDefinition = Make<TFrameSettingsNotificationDefinition>(
        this, scroll, u"FrameSettingsNotificationDefinition", TAlignLayout::Top);
    Guarded(this, u"Create", [&] {
        // With no contacts the frame keeps its initial state, and OK later finds nothing to write.
        if (FGuidList.empty()) return;
        const TCustomBehaviorValues v = ReadCustomBehavior(*FXMLOidXtraData, FGuidList.front());
        TFrameSettingsNotificationDefinition& f = *FrameSettingsNotificationDefinition;
        f.CheckBoxOnlinePlaySound->SetIsChecked(v.SoundOnPresence);
        f.CheckBoxChatPlaySound->SetIsChecked(v.SoundOnChat);
        // The names cross over here: the popup options belong to the frame's message controls and
        // ntPopup, the message options to its invitation controls and ntInvite. GetValues uses the
        // same pairing, and changing it in one place only would swap the two kinds on saving.
        f.CheckBoxMessagePlaySound->SetIsChecked(v.SoundOnPopup);
        f.CheckBoxInvitationPlaySound->SetIsChecked(v.SoundOnMessage);
        f.SetDisplayDuration(ntChat, v.ChatDuration);
        f.SetDisplayDuration(ntPopup, v.PopupDuration);
        f.SetDisplayDuration(ntInvite, v.MessageDuration);
        // The presence duration is shown only as on or off: -1 clears the balloon box, while
        // another value such as 4000 ticks it.
        f.CheckBoxShowBalloon->SetIsChecked(v.PresenceDuration != -1);
        f.UpdateSoundComboBox(ntPresence, v.PresenceSound);
        f.UpdateSoundComboBox(ntChat, v.ChatSound);
        f.UpdateSoundComboBox(ntPopup, v.PopupSound);
        f.UpdateSoundComboBox(ntInvite, v.MessageSound);
        f.CheckBoxShowChat->SetIsChecked(v.ShowChat);
        // Called once all values are in, so the frame updates itself from the complete set rather
        // than from a half-filled one.
        f.UpdateControls();
    });
    UILanguage().RegisterComponent(this, true);
}

TFormCustomBehavior::~TFormCustomBehavior() {
    UILanguage().UnregisterComponent(this);
}

void TFormCustomBehavior::ApplyTexts() {
    SetCaption(Tr(u"Custom Behavior"));
    ButtonOK->SetText(Tr(u"OK"));
    ButtonCancel->SetText(Tr(u"Cancel"));
    LabelTitle->SetText(Tr(u"How do you want to be notified?"));
    LabelText->SetText(Tr(u" Specify a custom notification for when the selected contacts or groups come online, go "
                          u"offline or send you a message or request."));
}

void TFormCustomBehavior::OnChangeLanguage(TObject*) {
    Guarded(this, u"OnChangeLanguage", [&] { ApplyTexts(); });
}

// Mirrors the filling in the constructor, control by control. It reads the present state of the
// controls and stores nothing, so it can be called at any time while the window is open.
TCustomBehaviorValues TFormCustomBehavior::GetValues() const {
    const TFrameSettingsNotificationDefinition& f = *FrameSettingsNotificationDefinition;
    TCustomBehaviorValues v;
    v.SoundOnPresence = f.CheckBoxOnlinePlaySound->GetIsChecked();
    v.SoundOnChat = f.CheckBoxChatPlaySound->GetIsChecked();
    v.SoundOnPopup = f.CheckBoxMessagePlaySound->GetIsChecked();
    v.SoundOnMessage = f.CheckBoxInvitationPlaySound->GetIsChecked();
    v.PresenceDuration = f.GetDisplayDuration(ntPresence);
    v.ChatDuration = f.GetDisplayDuration(ntChat);
    v.PopupDuration = f.GetDisplayDuration(ntPopup);
    v.MessageDuration = f.GetDisplayDuration(ntInvite);
    v.PresenceSound = f.GetSound(ntPresence);
    v.ChatSound = f.GetSound(ntChat);
    v.PopupSound = f.GetSound(ntPopup);
    v.MessageSound = f.GetSound(ntInvite);
    v.ShowChat = f.CheckBoxShowChat->GetIsChecked();
    return v;
}

void TFormCustomBehavior::ButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        // The result is set only after the write has gone through the whole list; an exception on
        // the way leaves it unset, with the contacts before it already changed in the store.
        WriteCustomBehavior(*FXMLOidXtraData, FGuidList, GetValues());
        SetModalResult(mrOk);
    });
}
