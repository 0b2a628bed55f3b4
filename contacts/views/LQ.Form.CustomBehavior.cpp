#include "contacts/views/LQ.Form.CustomBehavior.h"

#include "common/vxLanguage.h"
#include "common/vxLog.h"
#include "contacts/logic/LQ.SettingsPages.h"
#include "contacts/views/LQ.View.Build.h"

namespace {

using lqviews::Make;
using lqviews::Tr;

} // namespace

TCustomBehaviorValues ReadCustomBehavior(TXMLOidXtraData& x, const TGUID& lOid) {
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

void WriteCustomBehavior(TXMLOidXtraData& x, const std::vector<TGUID>& lOids, const TCustomBehaviorValues& v) {
    for (const TGUID& oid : lOids) {
        x.SetOid(oid);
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
    SetClientWidth(460);
    SetClientHeight(490);
    SetBorderStyle(TFormBorderStyle::Single);
    GetFill() = TBrush(TBrushKind::Solid, 0xFFF8F8F8);
    auto* footer = Make<TvxLayout>(this, this, u"LayoutFooter", TAlignLayout::Bottom, 44);
    footer->GetPadding().SetRect({10, 10, 10, 10});
    ButtonCancel = Make<TvxButton>(this, footer, u"ButtonCancel", TAlignLayout::Right, 85);
    ButtonOK = Make<TvxButton>(this, footer, u"ButtonOK", TAlignLayout::Right, 85);
    ButtonOK->GetMargins().SetRight(8);
    ButtonOK->SetText(Tr(u"OK"));
    ButtonCancel->SetText(Tr(u"Cancel"));
    ButtonOK->OnClick = MakeMethod(this, &TFormCustomBehavior::ButtonOKClick);
    ButtonCancel->OnClick = [this](TObject*) { SetModalResult(mrCancel); };
    auto* body = Make<TvxLayout>(this, this, u"LayoutBody", TAlignLayout::Client);
    body->GetPadding().SetRect({14, 8, 14, 0});
    auto* title = Make<TvxLabel>(this, body, u"LabelTitle", TAlignLayout::Top, 24);
    TFont bold = title->GetFont();
    bold.Style = TFontStyles{TFontStyle::fsBold};
    title->SetFont(bold);
    title->SetText(Tr(u"How do you want to be notified?"));
    auto* text = Make<TvxLabel>(this, body, u"LabelText", TAlignLayout::Top, 44);
    text->SetWordWrap(true);
    text->SetText(Tr(u" Specify a custom notification for when the selected contacts or groups come online, go "
                     u"offline or send you a message or request."));
    const auto section = [&](const char16_t* lName, const char16_t* lCaption) {
        auto* label = Make<TvxLabel>(this, body, lName, TAlignLayout::Top, 24);
        label->GetMargins().SetTop(6);
        label->SetFont(bold);
        label->SetText(Tr(lCaption));
    };
    const auto check = [&](const char16_t* lName, const char16_t* lCaption) {
        auto* box = Make<TvxCheckBox>(this, body, lName, TAlignLayout::Top, 22);
        box->SetText(Tr(lCaption));
        return box;
    };
    const auto combo = [&](const char16_t* lName, TNotificationType lKind) {
        auto* box = Make<TComboBox>(this, body, lName, TAlignLayout::Top, 24);
        box->GetMargins().SetRect({0, 2, 200, 2});
        for (const String& item : lqsettings::DisplayItems(lKind))
            box->AddItem(item);
        box->SetItemIndex(lqsettings::InitialDisplayItem(lKind));
        return box;
    };
    section(u"LabelOnline", u"Contact comes online or goes offline");
    CheckBoxShowBalloon = check(u"CheckBoxShowBalloon", u"Show notification");
    CheckBoxOnlinePlaySound = check(u"CheckBoxOnlinePlaySound", u"Play sound");
    section(u"LabelChat", u"Chat");
    ComboBoxChatNotification = combo(u"ComboBoxChatNotification", ntChat);
    CheckBoxChatPlaySound = check(u"CheckBoxChatPlaySound", u"Play sound");
    CheckBoxShowChat = check(u"CheckBoxShowChat", u"Show chat window");
    section(u"LabelMessage", u"Message");
    ComboBoxMessageNotification = combo(u"ComboBoxMessageNotification", ntPopup);
    CheckBoxMessagePlaySound = check(u"CheckBoxMessagePlaySound", u"Play sound");
    section(u"LabelInvitation", u"Invitation and request");
    ComboBoxInvitationNotification = combo(u"ComboBoxInvitationNotification", ntInvite);
    CheckBoxInvitationPlaySound = check(u"CheckBoxInvitationPlaySound", u"Play sound");

    Guarded(this, u"Create", [&] {
        if (FGuidList.empty()) return;
        FLoaded = ReadCustomBehavior(*FXMLOidXtraData, FGuidList.front());
        CheckBoxOnlinePlaySound->SetIsChecked(FLoaded.SoundOnPresence);
        CheckBoxChatPlaySound->SetIsChecked(FLoaded.SoundOnChat);
        CheckBoxMessagePlaySound->SetIsChecked(FLoaded.SoundOnPopup);
        CheckBoxInvitationPlaySound->SetIsChecked(FLoaded.SoundOnMessage);
        CheckBoxShowBalloon->SetIsChecked(FLoaded.PresenceDuration != -1);
        CheckBoxShowChat->SetIsChecked(FLoaded.ShowChat);
        const std::pair<TComboBox*, std::pair<TNotificationType, int32_t>> combos[] = {
            {ComboBoxChatNotification, {ntChat, FLoaded.ChatDuration}},
            {ComboBoxMessageNotification, {ntPopup, FLoaded.PopupDuration}},
            {ComboBoxInvitationNotification, {ntInvite, FLoaded.MessageDuration}}};
        for (const auto& [box, value] : combos)
            box->SetItemIndex(lqsettings::DisplayItemOf(value.first, value.second, box->GetItemIndex()));
    });
}

TFormCustomBehavior::~TFormCustomBehavior() = default;

TCustomBehaviorValues TFormCustomBehavior::GetValues() const {
    TCustomBehaviorValues v = FLoaded;
    v.SoundOnPresence = CheckBoxOnlinePlaySound->GetIsChecked();
    v.SoundOnChat = CheckBoxChatPlaySound->GetIsChecked();
    v.SoundOnPopup = CheckBoxMessagePlaySound->GetIsChecked();
    v.SoundOnMessage = CheckBoxInvitationPlaySound->GetIsChecked();
    v.PresenceDuration = lqsettings::PresenceDurationOf(CheckBoxShowBalloon->GetIsChecked());
    v.ChatDuration = lqsettings::DisplayDurationOfItem(ntChat, ComboBoxChatNotification->GetItemIndex());
    v.PopupDuration = lqsettings::DisplayDurationOfItem(ntPopup, ComboBoxMessageNotification->GetItemIndex());
    v.MessageDuration = lqsettings::DisplayDurationOfItem(ntInvite, ComboBoxInvitationNotification->GetItemIndex());
    v.ShowChat = CheckBoxShowChat->GetIsChecked();
    return v;
}

void TFormCustomBehavior::ButtonOKClick(TObject*) {
    Guarded(this, u"Frame2ButtonsFooterButtonOKClick", [&] {
        WriteCustomBehavior(*FXMLOidXtraData, FGuidList, GetValues());
        SetModalResult(mrOk);
    });
}
